#include "lowspeed/callprog.h"

#include "controller/country/country.h"
#include "controller/os/sysdep.h"
#include "lowspeed/bong.h"
#include "lowspeed/cadence.h"
#include "lowspeed/dialler.h"
#include "lowspeed/float_utils.h"
#include "lowspeed/lowspeed_pumps.h"
#include "lowspeed/progress_tables.h"
#include "lowspeed/toneiir.h"

namespace
{

enum State {
    kNoState = 0,
    kWaitDial = 1,
    kDialling = 2,
    kWaitRing = 3,
    kWaitToAnswer = 4,
    kAnswerState = 5,
    kEnd = 6,
    kEndPartially = 7,
    kWaitSilence = 8,
    kWaitBong = 9,
    kStates = 10,
};

enum Event {
    kNoEvent = -1,
    kDialTone = 1,
    kBusyTone = 2,
    kCongestion = 3,
    kRingback1 = 4,
    kRingback2 = 5,
    kUnexpected = 6,
    kBusyGaveUp = 7,
    kEvents = 10,
};

const int kRate = 8000;
const int kBlockMax = 160;
const int kAnswerSubBlock = 40;
const float kRingbackPeriod = 3.195f;
const unsigned short kVoiceRegister = 150;
const int kVoiceMode = 8;

struct Transition {
    int32_t next;
    int32_t message;
};
struct Timeout {
    int32_t next;
    int32_t message;
    float seconds;
};

// Seconds: wait for dial tone, ring, to answer, answer, line clear,
// silence ("@"), bong ("$").
struct Timeouts {
    int32_t waitDial, waitRing, waitToAnswer, answer, lineClear, silence, bong;
};
const Timeouts kDefaultTimeouts = {10, 20, 15, 10, 8, 60, 60};

extern "C" void noHook(void) {}

const CallprogControl kDefaultControl = {
    100, 2, 1, 100, 1, 20, noHook, noHook, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 1};

struct Callprog {
    CADENCE dialDetector;
    CADENCE busyDetector;
    BongDetector bong;
    AmodeDetector *answerDetector;
    IIR_FILTER noiseFilter;
    int32_t noiseFilterApplied;
    uint8_t dialToneHeard;
    Timeouts timeouts;
    CallprogControl control;
    int32_t state, previousState;
    int32_t requested, latched;
    int32_t lastMessage;
    int32_t timeoutCounter; // samples; -10 once it fired
    int32_t lineClearCounter, lineClearLimit, lineClearEnabled;
    int32_t event;
    int32_t silentBlocks;
    int32_t dialResult;
    int32_t callingToneMode, callingToneOn;
    int32_t voice;
    Transition onEvent[kStates][kEvents];
    Timeout onTimeout[kStates];
    Transition onLineClear[kStates];
    uint8_t lineClearOnEntry[kStates];
    uint8_t runsDial[kStates], runsBusy[kStates], runsAnswer[kStates];
    float samples[kBlockMax];
};

Callprog cp;

const char *const kMessageNames[CALLPROG_MAX_MESSAGES + 1] = {"CALLPROG_NO_MESSAGE",
                                                              "CALLPROG_NO_RING",
                                                              "CALLPROG_NO_DIAL_TONE",
                                                              "CALLPROG_DIALING",
                                                              "CALLPROG_END_DIALING",
                                                              "CALLPROG_RINGBACK",
                                                              "CALLPROG_NO_ANSWER",
                                                              "CALLPROG_ANSWER",
                                                              "CALLPROG_MODEM_ANSWER",
                                                              "CALLPROG_VOICE_ANSWER",
                                                              "CALLPROG_BUSY",
                                                              "CALLPROG_CONGESTION",
                                                              "CALLPROG_ERROR",
                                                              "CALLPROG_ANSWER_STATE_TIMEOUT",
                                                              "CALLPROG_END_DIALING_PARTIALLY",
                                                              "CALLPROG_V8BIS_MODEM_ANSWER",
                                                              "CALLPROG_MAX_MESSAGES"};

int sreg(unsigned short n)
{
    return cp.control.readSRegister ? cp.control.readSRegister(0, n) : 0;
}

void fillEventTable()
{
    for (int s = 0; s < kStates; ++s) {
        for (int e = 0; e < kEvents; ++e)
            cp.onEvent[s][e] = {s, CALLPROG_NO_MESSAGE};
        cp.onEvent[s][kBusyTone] = {kEnd, CALLPROG_BUSY};
        cp.onEvent[s][kCongestion] = {kEnd, CALLPROG_CONGESTION};
        cp.onEvent[s][kUnexpected] = {kEnd, CALLPROG_ERROR};
    }
    cp.onEvent[kWaitDial][kDialTone] = {kDialling, CALLPROG_DIALING};
    cp.onEvent[kWaitDial][kRingback1] = cp.onEvent[kWaitDial][kRingback2] = {kEnd, CALLPROG_ERROR};
    for (int s = kWaitRing; s <= kAnswerState; ++s) {
        cp.onEvent[s][kDialTone] = {kEnd, CALLPROG_ERROR};
        const int32_t message = s == kWaitRing ? CALLPROG_RINGBACK : CALLPROG_NO_MESSAGE;
        cp.onEvent[s][kRingback1] = cp.onEvent[s][kRingback2] = {kWaitToAnswer, message};
    }
}

void fillTimeoutTable()
{
    for (int s = 0; s < kStates; ++s)
        cp.onTimeout[s] = {kNoState, CALLPROG_NO_MESSAGE, 0};
    const Timeouts &t = cp.timeouts;
    if (cp.control.blindDial)
        cp.onTimeout[kWaitDial] = {kDialling, CALLPROG_DIALING, float(GetBlindDialPause())};
    else
        cp.onTimeout[kWaitDial] = {kEnd, CALLPROG_NO_DIAL_TONE, float(GetDialToneWaitTime() + 2)};
    cp.onTimeout[kWaitRing] = {kEnd, CALLPROG_NO_RING, float(t.waitRing)};
    cp.onTimeout[kWaitToAnswer] = {kEnd, CALLPROG_NO_ANSWER, float(t.waitToAnswer)};
    cp.onTimeout[kAnswerState] = {kEnd, CALLPROG_ANSWER_STATE_TIMEOUT, float(t.answer)};
    cp.onTimeout[kWaitSilence] = {kEnd, CALLPROG_BUSY, float(t.silence)};
    cp.onTimeout[kWaitBong] = {kEnd, CALLPROG_BUSY, float(t.bong)};
    for (int s = 0; s < kStates; ++s) {
        cp.onLineClear[s] = {kNoState, CALLPROG_NO_MESSAGE};
        cp.lineClearOnEntry[s] = 0;
    }
    cp.onLineClear[kWaitToAnswer] = {kAnswerState, CALLPROG_ANSWER};
    cp.lineClearLimit = t.lineClear * kRate;
    if (cp.voice) {
        cp.onTimeout[kWaitRing] = {kEnd, CALLPROG_VOICE_ANSWER, float(sreg(80) / 10)};
        cp.onLineClear[kWaitToAnswer] = {kEnd, CALLPROG_VOICE_ANSWER};
        cp.lineClearOnEntry[kWaitToAnswer] = 1;
        cp.lineClearLimit = FltutlTrunc32((sreg(79) * 0.1f + kRingbackPeriod) * kRate);
    }
}

void fillDetectorTable()
{
    for (int s = 0; s < kStates; ++s) {
        cp.runsBusy[s] = 1;
        cp.runsDial[s] = 0;
        cp.runsAnswer[s] = s >= kWaitRing && s <= kAnswerState;
    }
    if (cp.control.blindDial)
        cp.runsBusy[kWaitDial] = cp.runsBusy[kDialling] = 0;
    else
        cp.runsDial[kWaitDial] = cp.runsDial[kDialling] = 1;
}

void enter(int32_t state)
{
    cp.state = state;
    cp.timeoutCounter = FltutlTrunc32(cp.onTimeout[state].seconds * kRate);
    if (cp.onLineClear[state].next != kNoState) {
        cp.lineClearEnabled = cp.lineClearOnEntry[state];
        cp.lineClearCounter = 0;
    }
    if (state == kWaitSilence)
        cp.silentBlocks = 0;
}

// The first request of a call wins.
void request(int32_t next)
{
    if (cp.latched || next == kNoState || next == cp.previousState)
        return;
    cp.requested = next;
    cp.latched = 1;
}

void deleteDetectors()
{
    cadence_delete(&cp.dialDetector);
    cadence_delete(&cp.busyDetector);
    bong_delete(&cp.bong);
    if (cp.answerDetector)
        amode_delete(cp.answerDetector);
    cp.answerDetector = nullptr;
    if (cp.noiseFilterApplied)
        _iir_filter_delete(&cp.noiseFilter);
    cp.noiseFilterApplied = 0;
}

int32_t dialBlock(int16_t *block, int n, int32_t message)
{
    int at = 0;
    bool more = true;
    while (more) {
        more = false;
        switch (DialerProgress(block, &at, n - 1)) {
        case DIALER_FILLED:
            if (message == CALLPROG_NO_MESSAGE)
                message = CALLPROG_DIALING;
            break;
        case DIALER_WAIT_DIAL:
            request(kWaitDial);
            cadence_reset(&cp.dialDetector);
            break;
        case DIALER_WAIT_QUIET:
            request(kWaitSilence);
            break;
        case DIALER_WAIT_BONG:
            request(kWaitBong);
            break;
        case DIALER_CALL_TONE:
            cp.callingToneOn = cp.callingToneMode >= 2;
            more = at < n;
            break;
        case DIALER_END_STAY:
            request(kEndPartially);
            message = CALLPROG_END_DIALING_PARTIALLY;
            break;
        case DIALER_END:
            request(kWaitRing);
            message = CALLPROG_END_DIALING;
            break;
        default:
            request(kEnd);
            message = CALLPROG_ERROR;
            break;
        }
    }
    for (int i = at; i < n; ++i)
        block[i] = 0;
    return message;
}

} // namespace

extern "C" {

int CALLPROG_Create(const CallprogControl *control)
{
    deleteDetectors();
    cp.control = control ? *control : kDefaultControl;
    CADENCE_CONFIG cfg = {"DIAL", cp.control.context};
    cadence_create(&cp.dialDetector, &cfg, 0);
    sysdep_memcpy(cfg.type, "BUSY", 5);
    cadence_create(&cp.busyDetector, &cfg, 0);
    bong_create(&cp.bong);
    cp.noiseFilterApplied = MustNoiseFilterBeApplied() ? 1 : 0;
    if (cp.noiseFilterApplied)
        _iir_filter_create(&cp.noiseFilter, 15, 15, CallprogNoiseFeedForward,
                           CallprogNoiseFeedback);
    uint32_t mode = AMODE_MODE_AUTOMODE;
    cp.answerDetector = amode_create(0, &mode, cp.control.v8bisOption);
    if (cp.answerDetector)
        amode_enable_2100_multiple(cp.answerDetector);
    cp.timeouts = kDefaultTimeouts;
    cp.voice = 0;
    cp.dialResult = 0;
    cp.dialToneHeard = 0;
    cp.callingToneMode = cp.callingToneOn = 0;
    cp.lastMessage = CALLPROG_NO_MESSAGE;
    fillEventTable();
    fillTimeoutTable();
    fillDetectorTable();
    cp.lineClearEnabled = 0;
    enter(kWaitDial);
    cp.previousState = kWaitDial;
    return 0;
}

int CALLPROG_Init(int, int)
{
    cp.lineClearEnabled = 0;
    enter(kWaitDial);
    cp.previousState = kWaitDial;
    return 0;
}

int CALLPROG_Dial(const char *number, const CallprogControl *control)
{
    cp.control = control ? *control : kDefaultControl;
    if (!cp.control.readSRegister)
        return 0;
    cp.callingToneMode = GetCallingToneFlag();
    cp.callingToneOn = cp.callingToneMode == 1 || cp.callingToneMode == 2;
    ResetCallingTone();
    cp.dialResult = DialerCreate(number);
    const int32_t noAnswer = GetNoAnswerTimeOut();
    cp.timeouts.waitToAnswer = cp.timeouts.waitRing = cp.timeouts.answer = noAnswer;
    cp.timeouts.lineClear = cp.timeouts.silence = noAnswer;
    cp.voice = sreg(kVoiceRegister) == kVoiceMode;
    fillTimeoutTable();
    fillDetectorTable();
    cp.dialToneHeard = 0;
    cp.lineClearEnabled = 0;
    enter(cp.state == kEndPartially ? kDialling : kWaitDial);
    cp.previousState = cp.state;
    return 0;
}

int CALLPROG_Progress(int16_t *block, int count)
{
    if (count <= 0)
        return cp.lastMessage;
    // A longer block is processed as its first 160 samples; the rest goes
    // out silent.
    const int n = count > kBlockMax ? kBlockMax : count;
    for (int i = n; i < count; ++i)
        block[i] = 0;
    cp.latched = 0;
    cp.event = kNoEvent;
    int32_t message = CALLPROG_NO_MESSAGE;
    float *x = cp.samples;
    for (int i = 0; i < n; ++i)
        x[i] = block[i] / 32767.0f;
    if (cp.noiseFilterApplied && !cp.dialToneHeard)
        _iir_filter_progress(&cp.noiseFilter, n, x);

    if (cp.dialResult == DIALER_REFUSED) {
        if (cp.previousState != kEnd)
            request(kEnd);
        // The received block must not go back to the line.
        for (int i = 0; i < n; ++i)
            block[i] = 0;
        message = CALLPROG_ERROR;
    } else {
        const int32_t state = cp.state;
        for (int i = 0; i < n; ++i) {
            if (cp.runsDial[state] &&
                cadence_progress(&cp.dialDetector, x[i]) == CADENCE_RECOGNISED &&
                cp.event == kNoEvent) {
                cp.event = kDialTone;
                cp.dialToneHeard = 1;
            }
            if (cp.runsBusy[state]) {
                const int r = cadence_progress(&cp.busyDetector, x[i]);
                if (r == CADENCE_RECOGNISED && cp.event == kNoEvent) {
                    cp.event = kBusyTone;
                } else if (r == CADENCE_GAVE_UP) {
                    if (cp.event == kNoEvent)
                        cp.event = kBusyGaveUp;
                    cp.timeoutCounter = 0;
                }
            }
            if (cp.event != kNoEvent) {
                const Transition &t = cp.onEvent[state][cp.event];
                cp.lineClearCounter = 0;
                // An event the table ignores leaves the message alone, so a
                // time-out it forced keeps its message.
                if (t.message != CALLPROG_NO_MESSAGE || t.next != state)
                    message = t.message;
                request(t.next);
            }
            if (cp.timeoutCounter > 0) {
                --cp.timeoutCounter;
            } else if (cp.timeoutCounter == 0 && state != kDialling && state != kEndPartially) {
                cp.timeoutCounter = -10;
                message = cp.onTimeout[state].message;
                request(cp.onTimeout[state].next);
            }
            if (state == kEnd)
                message = cp.lastMessage;
            if (cp.lineClearEnabled && ++cp.lineClearCounter > cp.lineClearLimit) {
                request(cp.onLineClear[state].next);
                message = cp.onLineClear[state].message;
                cp.lineClearEnabled = 0;
            }
        }
        if (cp.runsAnswer[state] && cp.answerDetector) {
            for (int b = 0; b < n / kAnswerSubBlock; ++b) {
                uint32_t sub = kAnswerSubBlock;
                const uint32_t flags =
                    amode_process(cp.answerDetector, x + b * kAnswerSubBlock, &sub, 0, 32767);
                if (flags & AMODE_ANSWER_SIGNAL_HEARD) {
                    request(kEnd);
                    message = flags & AMODE_V8BIS_HEARD ? CALLPROG_V8BIS_MODEM_ANSWER
                                                        : CALLPROG_MODEM_ANSWER;
                }
            }
        }
        if (state == kWaitSilence) {
            float sum = 0;
            for (int i = 0; i < n; ++i)
                sum += float(block[i]) * float(block[i]);
            if (fltutl_sqrt(sum / n) >= 100.0)
                cp.silentBlocks = 0;
            else if (++cp.silentBlocks >= 5 * (kRate / n))
                request(kDialling);
        }
        if (state == kWaitBong && bong_progress(&cp.bong, x, n) == 1)
            request(kDialling);
        if (state == kWaitRing) {
            if (cp.callingToneOn)
                GenerateCallingTone(block, n);
            else
                for (int i = 0; i < n; ++i)
                    block[i] = 0;
        } else if (state == kDialling) {
            message = dialBlock(block, n, message);
        } else {
            for (int i = 0; i < n; ++i)
                block[i] = 0;
        }
    }
    if (cp.latched)
        enter(cp.requested);
    cp.previousState = cp.state;
    cp.lastMessage = message;
    return message;
}

const char *CALLPROG_Status_string(int message)
{
    return message >= 0 && message <= CALLPROG_MAX_MESSAGES ? kMessageNames[message] : nullptr;
}

void CALLPROG_Delete(void)
{
    DialerAbort();
    deleteDetectors();
}

} // extern "C"
