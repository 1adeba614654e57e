// Automode answer-tone detection: tone detectors on the received blocks
// and the two roles' state machines that turn what they hear (and the
// running pump's indication word) into a modulation family.
#include "controller/os/sysdep.h"
#include "controller/stream/strm_services.h"
#include "lowspeed/lowspeed_pumps.h"
#include "lowspeed/tone.h"

namespace
{

// The family reported to the caller.
enum Family : uint16_t {
    FAMILY_V8 = 0,
    FAMILY_V32 = 2,
    FAMILY_V22 = 4,
    FAMILY_BELL103 = 5,
    FAMILY_V21 = 6,
    FAMILY_V23 = 7,
    FAMILY_V8BIS = 8,
    FAMILY_FAX = 9,
    FAMILY_SILENCE = 10
};

// What a block made happen, later sources overriding earlier ones.
enum Event {
    EV_NONE = 0,
    EV_MAIN_TONE = 1,
    EV_INDICATION_2 = 2,
    EV_INDICATION_3 = 3,
    EV_STATE_TIMER = 4,
    EV_V32_AC = 5,
    EV_BELL_ANSWER = 6,
    EV_V21_MARK = 7,
    EV_V8BIS_TONE = 8,
    EV_V23_MARK = 9,
    EV_CALLING_TONE = 10,
    EV_CARRIER_WAIT = 11
};

// The permissions, in their order.
enum { PERMIT_V32, PERMIT_V22, PERMIT_BELL103, PERMIT_V21, PERMIT_V23, PERMITS };

const int32_t kDefaultTimerMs = 255000;
const uint32_t kCarrierWaitSreg = 7;
const int32_t kMainLimit = 8;
const int32_t kV32AcLimit = 7;
const int32_t kV8bisLimit = 5;
const int32_t kBellLimit = 11;
const int32_t kV21Limit = 10;
const int32_t kCallingLimit = 40; // more blocks than this
const int32_t kEmptyBlockLimit = 100;
const uint32_t kLateAnswerIndication = 0x200;
const uint32_t kLateCallIndication = 0x80100;
const uint32_t kCarrierWaitFlags = AMODE_CARRIER_WAIT_EXPIRED | AMODE_DECISION_COMPLETE;
const uint32_t kV8bisFlags = AMODE_V8BIS_HEARD | AMODE_ANSWER_SIGNAL_HEARD;

struct Setting {
    float ratio;
    float energy;
};
const Setting kBase = {0.75f, 1e-5f};
const Setting kMainOriginating = {0.75f, 2e-6f};
const Setting kMainAnswering = {0.7f, 1e-7f};
const Setting kV32Ac = {0.75f, 2e-4f};
const Setting kV32AcRearmed = {0.75f, 9e-7f};
const Setting kV8bis = {0.75f, 5e-6f};
const Setting kBell = {0.8f, 3e-4f};
const Setting kV23 = {0.8f, 1e-5f};

// Two tone detectors on the same block: present only when both detect.
struct TONE2 {
    TONE *first;
    TONE *second;
};

TONE *makeTone(float frequency, const Setting &s)
{
    TONE_CONFIG cfg = TONE_CFG;
    cfg.frequency = frequency;
    cfg.detectionRatio = s.ratio;
    cfg.bandThreshold = s.energy;
    cfg.notchRadius = 0.9375f;
    cfg.prototype = ToneLPF;
    cfg.prototypeLength = 53;
    return TONE_create(nullptr, &cfg);
}

TONE2 *tone2_create(float f1, float f2, const Setting &s)
{
    TONE2 *t = static_cast<TONE2 *>(sysdep_malloc(sizeof(TONE2)));
    if (!t)
        return nullptr;
    t->first = makeTone(f1, s);
    t->second = makeTone(f2, s);
    if (!t->first || !t->second) {
        TONE_delete(t->first);
        TONE_delete(t->second);
        sysdep_free(t);
        return nullptr;
    }
    return t;
}

bool tone2_process(TONE2 *t, const float *samples, int n)
{
    const bool a = TONE_detect(t->first, samples, n) == TONE_PRESENT;
    const bool b = TONE_detect(t->second, samples, n) == TONE_PRESENT;
    return a && b;
}

void tone2_delete(TONE2 *t)
{
    if (!t)
        return;
    TONE_delete(t->first);
    TONE_delete(t->second);
    sysdep_free(t);
}

// A detector with its run of consecutive blocks that heard the tone.
struct Detector {
    TONE *tone;
    TONE2 *pair;
    int32_t count;
    bool off; // replaced by one that never detects
};

void hear(Detector &d, const float *samples, int n)
{
    bool present = false;
    if (d.tone && !d.off)
        present = TONE_detect(d.tone, samples, n) == TONE_PRESENT;
    else if (d.pair)
        present = tone2_process(d.pair, samples, n);
    d.count = present ? d.count + 1 : 0;
}

bool reached(const Detector &d, int32_t limit)
{
    return (d.tone || d.pair) && !d.off && d.count >= limit;
}

void drop(Detector &d)
{
    if (d.tone)
        TONE_delete(d.tone);
    tone2_delete(d.pair);
    d.tone = nullptr;
    d.pair = nullptr;
    d.count = 0;
}

} // namespace

struct AmodeDetector {
    uint32_t role;
    int32_t state;
    int32_t stateTimer; // ms
    int32_t defaultTimer;
    int32_t carrierTimer;
    int32_t blockMs;
    bool callbacks;
    bool early;
    bool permit[PERMITS];
    uint16_t family;
    uint32_t flags;
    Detector main, secondary, v32ac, v8bis, bell, v21, v23, calling;
    int32_t mainLimit; // consecutive blocks of the main tone for its event
    bool secondaryArmed;
    int32_t secondaryMs;
    uint32_t v8bisOption;
    float work[AMODE_BLOCK_MAX];
};

namespace
{

Detector *detectors(AmodeDetector *a, int i)
{
    Detector *all[] = {&a->main, &a->secondary, &a->v32ac, &a->v8bis,
                       &a->bell, &a->v21,       &a->v23,   &a->calling};
    return i < 8 ? all[i] : nullptr;
}

void destroy(AmodeDetector *a)
{
    for (int i = 0; Detector *d = detectors(a, i); ++i)
        drop(*d);
    sysdep_free(a);
}

// Re-tunes the main detector (its run starts again); without memory for
// the new one it stays silent.
void retune(AmodeDetector *a, float frequency, const Setting &s)
{
    drop(a->main);
    a->main.off = false;
    a->main.tone = makeTone(frequency, s);
}

void choose(AmodeDetector *a, uint16_t family, uint32_t bit)
{
    if (a->family != family) {
        a->flags |= bit;
        a->family = family;
    }
}

void go(AmodeDetector *a, int32_t state, int32_t timerMs)
{
    a->state = state;
    a->stateTimer = timerMs;
}

void answeringState14Timer(AmodeDetector *a)
{
    choose(a, FAMILY_V21, AMODE_V21_CHOSEN);
    go(a, 15, 2000);
    retune(a, 980.0f, kBase);
}

void answeringNextState(AmodeDetector *a, int event)
{
    if (event == EV_CALLING_TONE) {
        if (a->family != FAMILY_FAX) {
            a->family = FAMILY_FAX;
            a->flags |= AMODE_CALLING_TONE_HEARD;
        }
        a->flags |= AMODE_DECISION_COMPLETE;
        return;
    }
    if (event == EV_CARRIER_WAIT) {
        a->flags = kCarrierWaitFlags;
        return;
    }
    const bool timer = event == EV_STATE_TIMER;
    switch (a->state) {
    case 18:
        go(a, 0, 2300);
        if (a->family != FAMILY_V8) {
            a->family = FAMILY_V8;
            a->flags |= AMODE_BACK_TO_V8;
        }
        break;
    case 0:
        if (event == EV_INDICATION_3 || timer) {
            a->early = false;
            if (a->permit[PERMIT_V22]) {
                choose(a, FAMILY_V22, AMODE_V22_CHOSEN);
                go(a, 12, 1000);
            } else {
                go(a, 13, 2000);
            }
            retune(a, 1270.0f, kBase);
        } else if (event == EV_INDICATION_2) {
            a->flags |= AMODE_DECISION_COMPLETE;
        } else if (event == EV_MAIN_TONE && a->permit[PERMIT_V32] && a->stateTimer < 3300) {
            const int32_t blocks = a->blockMs ? 150 / a->blockMs : kEmptyBlockLimit;
            if (a->main.count > blocks)
                a->state = 8;
        }
        break;
    case 8:
        if (timer) {
            a->early = false;
            choose(a, FAMILY_V32, AMODE_V32_CHOSEN);
            a->flags |= AMODE_DECISION_COMPLETE;
        }
        break;
    case 12:
    case 13:
        if (timer && a->state == 12) {
            go(a, 13, 2000);
            retune(a, 1270.0f, kBase);
        } else if (timer) {
            if (a->permit[PERMIT_V32]) {
                choose(a, FAMILY_V32, AMODE_V32_CHOSEN);
                go(a, 14, 800);
                retune(a, 1800.0f, kMainAnswering);
            } else {
                answeringState14Timer(a);
            }
        } else if (event == EV_INDICATION_2) {
            a->flags |= AMODE_DECISION_COMPLETE;
            go(a, 5, a->defaultTimer);
            a->callbacks = false;
        } else if (event == EV_MAIN_TONE) {
            a->flags |= AMODE_DECISION_COMPLETE;
            choose(a, FAMILY_BELL103, AMODE_BELL103_CHOSEN);
        }
        break;
    case 14:
        if ((event == EV_MAIN_TONE || event == EV_INDICATION_2) && a->permit[PERMIT_V32])
            a->flags |= AMODE_DECISION_COMPLETE;
        else if (timer)
            answeringState14Timer(a);
        break;
    case 15:
        if (event == EV_MAIN_TONE || (event == EV_INDICATION_2 && a->permit[PERMIT_V21])) {
            a->flags |= AMODE_DECISION_COMPLETE;
        } else if (timer) {
            if (a->permit[PERMIT_V23]) {
                choose(a, FAMILY_V23, AMODE_V23_CHOSEN);
                a->flags |= AMODE_DECISION_COMPLETE;
            } else {
                a->flags |= AMODE_NOTHING_PERMITTED;
            }
        }
        break;
    default:
        break;
    }
}

void originatingNextState(AmodeDetector *a, int event)
{
    if (event == EV_CARRIER_WAIT) {
        a->flags = kCarrierWaitFlags;
        return;
    }
    const bool timer = event == EV_STATE_TIMER;
    switch (a->state) {
    case 9:
        switch (event) {
        case EV_MAIN_TONE:
            if (a->permit[PERMIT_V32]) {
                a->flags |= AMODE_ANSWER_SIGNAL_HEARD;
                go(a, 10, 2500);
            }
            break;
        case EV_V32_AC:
            if (a->permit[PERMIT_V32]) {
                a->flags |= AMODE_ANSWER_SIGNAL_HEARD;
                choose(a, FAMILY_V32, AMODE_V32_CHOSEN);
                a->flags |= AMODE_DECISION_COMPLETE;
                a->early = false;
            }
            break;
        case EV_V8BIS_TONE:
            a->flags |= kV8bisFlags | AMODE_DECISION_COMPLETE;
            a->family = FAMILY_V8BIS;
            break;
        case EV_V21_MARK:
            if (a->permit[PERMIT_V21]) {
                a->flags |= AMODE_ANSWER_SIGNAL_HEARD;
                choose(a, FAMILY_V21, AMODE_V21_CHOSEN);
                a->flags |= AMODE_DECISION_COMPLETE;
                a->early = false;
            }
            break;
        case EV_V23_MARK:
            if (a->permit[PERMIT_V23]) {
                a->early = false;
                a->flags |= AMODE_ANSWER_SIGNAL_HEARD;
                choose(a, FAMILY_V23, AMODE_V23_CHOSEN);
                a->flags |= AMODE_DECISION_COMPLETE;
            }
            break;
        case EV_BELL_ANSWER:
            if (a->permit[PERMIT_V32]) {
                a->early = false;
                a->flags |= AMODE_ANSWER_SIGNAL_HEARD;
                go(a, 16, 3100);
            } else if (a->permit[PERMIT_V22]) {
                a->flags |= AMODE_ANSWER_SIGNAL_HEARD;
                choose(a, FAMILY_V22, AMODE_V22_CHOSEN);
                a->flags |= AMODE_DECISION_COMPLETE;
                a->early = false;
            }
            break;
        case EV_STATE_TIMER:
            if (a->permit[PERMIT_BELL103]) {
                a->early = false;
                choose(a, FAMILY_BELL103, AMODE_BELL103_CHOSEN);
            } else {
                a->flags |= AMODE_NOTHING_PERMITTED;
            }
            a->flags |= AMODE_DECISION_COMPLETE;
            break;
        default:
            break;
        }
        break;
    case 10:
        if (timer && a->permit[PERMIT_V32]) {
            choose(a, FAMILY_V32, AMODE_V32_CHOSEN);
            drop(a->v32ac);
            a->v32ac.pair = tone2_create(600.0f, 3000.0f, kV32AcRearmed);
            a->early = false;
            go(a, 0, a->defaultTimer);
            retune(a, 2225.0f, kBase);
            a->secondaryArmed = true;
            a->secondaryMs = 0;
        } else if (event == EV_INDICATION_2) {
            a->flags |= AMODE_DECISION_COMPLETE;
        }
        break;
    case 0:
        switch (event) {
        case EV_V32_AC:
            if (a->permit[PERMIT_V32])
                a->flags |= AMODE_DECISION_COMPLETE;
            break;
        case EV_INDICATION_2:
            a->flags |= AMODE_DECISION_COMPLETE;
            go(a, 1, a->defaultTimer);
            a->main.off = true;
            a->main.count = 0;
            a->callbacks = false;
            break;
        case EV_V23_MARK:
            if (a->permit[PERMIT_V23]) {
                a->early = false;
                a->flags |= AMODE_ANSWER_SIGNAL_HEARD;
                choose(a, FAMILY_V23, AMODE_V23_CHOSEN);
                a->flags |= AMODE_DECISION_COMPLETE;
            }
            break;
        case EV_V21_MARK:
            if (a->permit[PERMIT_V21]) {
                choose(a, FAMILY_V21, AMODE_V21_CHOSEN);
                a->flags |= AMODE_DECISION_COMPLETE;
            }
            break;
        case EV_MAIN_TONE:
            go(a, 11, 155);
            break;
        default:
            break;
        }
        break;
    case 11:
        if (timer) {
            if (a->secondaryMs <= 800) {
                go(a, 16, 1800);
            } else {
                choose(a, FAMILY_V22, AMODE_V22_CHOSEN);
                a->flags |= AMODE_DECISION_COMPLETE;
            }
        }
        break;
    case 16:
        if (event == EV_V32_AC) {
            choose(a, FAMILY_V32, AMODE_V32_CHOSEN);
            a->flags |= AMODE_DECISION_COMPLETE;
        } else if (timer) {
            choose(a, FAMILY_V22, AMODE_V22_CHOSEN);
            go(a, 17, 1500);
        }
        break;
    case 17:
        if (event == EV_INDICATION_2) {
            a->flags |= AMODE_DECISION_COMPLETE;
        } else if (timer) {
            choose(a, FAMILY_BELL103, AMODE_BELL103_CHOSEN);
            a->flags |= AMODE_DECISION_COMPLETE;
        }
        break;
    default:
        break;
    }
}

int blockEvent(AmodeDetector *a, int n)
{
    const float *x = a->work;
    for (int i = 0; Detector *d = detectors(a, i); ++i)
        if (d != &a->secondary)
            hear(*d, x, n);
    int event = EV_NONE;
    if ((a->calling.tone || a->calling.pair) && a->calling.count > kCallingLimit)
        event = EV_CALLING_TONE;
    if (reached(a->v32ac, kV32AcLimit))
        event = EV_V32_AC;
    if (reached(a->v8bis, kV8bisLimit))
        event = EV_V8BIS_TONE;
    if (reached(a->bell, kBellLimit))
        event = EV_BELL_ANSWER;
    if (reached(a->v21, kV21Limit))
        event = EV_V21_MARK;
    // One second of blocks.
    if (reached(a->v23, n ? 8000 / n : kEmptyBlockLimit))
        event = EV_V23_MARK;
    if (reached(a->main, a->mainLimit))
        event = EV_MAIN_TONE;
    return event;
}

int indicationEvent(const AmodeDetector *a, uint32_t indication, int event)
{
    if (a->early) {
        if (indication == 3)
            return EV_INDICATION_3;
        if (indication == 2 || indication == 6)
            return EV_INDICATION_2;
        return event;
    }
    if (indication & kLateAnswerIndication)
        event = EV_INDICATION_3;
    if (indication & kLateCallIndication)
        event = EV_INDICATION_2;
    return event;
}

} // namespace

extern "C" {

AmodeDetector *amode_create(uint32_t role, uint32_t *mode, uint32_t v8bisOption)
{
    AmodeDetector *a = static_cast<AmodeDetector *>(sysdep_malloc(sizeof(AmodeDetector)));
    if (!a)
        return nullptr;
    sysdep_memset(a, 0, sizeof *a);
    a->role = role;
    a->defaultTimer = kDefaultTimerMs;
    a->carrierTimer = QRBMDM_GetSRegister(0, kCarrierWaitSreg) * 1000;
    a->callbacks = true;
    a->early = true;
    a->mainLimit = kMainLimit;
    a->v8bisOption = v8bisOption;
    for (bool &p : a->permit)
        p = true;

    uint32_t accepted = mode ? *mode : uint32_t(AMODE_MODE_AUTOMODE);
    switch (accepted) {
    case AMODE_MODE_V32BIS:
    case AMODE_MODE_V32:
        a->family = FAMILY_V32;
        a->flags = AMODE_ANSWER_TONE_REQUIRED;
        break;
    case AMODE_MODE_V22BIS:
    case AMODE_MODE_V22:
        a->permit[PERMIT_V32] = false;
        a->family = FAMILY_V22;
        a->flags = AMODE_ANSWER_TONE_REQUIRED;
        break;
    case AMODE_MODE_BELL103:
        a->permit[PERMIT_V32] = a->permit[PERMIT_V22] = false;
        a->family = FAMILY_BELL103;
        break;
    case AMODE_MODE_V21:
        a->permit[PERMIT_V32] = a->permit[PERMIT_V22] = a->permit[PERMIT_BELL103] = false;
        a->family = FAMILY_V21;
        break;
    case AMODE_MODE_V23:
        for (int i = 0; i < PERMIT_V23; ++i)
            a->permit[i] = false;
        a->family = FAMILY_V23;
        break;
    case AMODE_MODE_SILENCE:
        a->family = FAMILY_SILENCE;
        break;
    default:
        accepted = AMODE_MODE_AUTOMODE;
        a->family = FAMILY_V8;
        break;
    }
    if (mode)
        *mode = accepted;

    bool made;
    if (role == 0) {
        a->state = 9;
        a->stateTimer = a->defaultTimer;
        a->main.tone = makeTone(2100.0f, kMainOriginating);
        a->secondary.tone = makeTone(2100.0f, kBase);
        a->v32ac.pair = tone2_create(600.0f, 3000.0f, kV32Ac);
        a->bell.tone = makeTone(2225.0f, kBell);
        a->v21.tone = makeTone(1650.0f, kBase);
        a->v23.tone = makeTone(1300.0f, kV23);
        made = a->main.tone && a->secondary.tone && a->v32ac.pair && a->bell.tone && a->v21.tone &&
               a->v23.tone;
        if (v8bisOption) {
            a->v8bis.pair = tone2_create(1375.0f, 2002.0f, kV8bis);
            made = made && a->v8bis.pair;
        }
    } else {
        a->state = 0;
        a->stateTimer = role == 1 ? 4300 : a->defaultTimer;
        a->main.tone = makeTone(1800.0f, kMainAnswering);
        made = a->main.tone != nullptr;
        if (role == 1 && accepted == AMODE_MODE_SILENCE) {
            a->state = 18;
            a->stateTimer = 4000;
            a->calling.tone = makeTone(1100.0f, kBase);
            made = made && a->calling.tone;
        }
    }
    if (!made) {
        destroy(a);
        return nullptr;
    }
    return a;
}

uint32_t amode_process(AmodeDetector *a, const float *samples, uint32_t *count, uint32_t indication,
                       uint32_t gain)
{
    const uint32_t n = *count;
    if (n > AMODE_BLOCK_MAX) {
        a->flags |= AMODE_BLOCK_REFUSED;
        return a->flags;
    }
    const float scale = static_cast<float>(gain) / 32767.0f;
    for (uint32_t i = 0; i < n; ++i)
        a->work[i] = samples[i] * scale;
    a->blockMs = static_cast<int32_t>(n / 8);
    a->flags = 0;
    if (a->secondaryArmed &&
        TONE_detect(a->secondary.tone, a->work, static_cast<int>(n)) == TONE_PRESENT)
        a->secondaryMs += a->blockMs;
    int event = blockEvent(a, static_cast<int>(n));
    event = indicationEvent(a, indication, event);
    a->carrierTimer -= a->blockMs;
    a->stateTimer -= a->blockMs;
    if (a->carrierTimer < 1)
        event = EV_CARRIER_WAIT;
    else if (a->stateTimer < 1)
        event = EV_STATE_TIMER;
    if (event != EV_NONE && a->callbacks) {
        if (a->role == 0)
            originatingNextState(a, event);
        else
            answeringNextState(a, event);
    }
    return a->flags;
}

void amode_enable_2100_multiple(AmodeDetector *a)
{
    a->mainLimit = kMainLimit;
}

void amode_delete(AmodeDetector *a)
{
    if (a)
        destroy(a);
}
}
