#include "lowspeed/dialler.h"

#include "controller/country/country.h"
#include "controller/stream/strm_adapters.h"
#include "lowspeed/float_utils.h"

namespace
{

const float kTwoPi = 6.2831853f;
const float kDialLowFreqs[4] = {697, 770, 852, 941};
const float kDialHighFreqs[4] = {1209, 1336, 1477, 1633};

enum State {
    kScan = 0,
    kDigit = 1,
    kGap = 2,
    kFlash = 3,
    kPause = 4,
    kWaitDial = 5,
    kWaitQuiet = 6,
    kWaitBong = 7,
    kCallTone = 8,
    kEndStay = 9,
    kEnd = 10,
};

struct Dialer {
    char number[DIALER_STRING_MAX + 1];
    int32_t grade;
    int32_t lastDigit; // index of the last dialable character, -2 for none
    int32_t state;
    int32_t at; // index of the character last read
    int32_t row, column;
    int32_t left; // samples of the tone, gap or pause
    int32_t commas;
    float lowPhase, highPhase;
    float lowStep, highStep;
    int32_t pulseRunning;
    int32_t pulsesDialled;
    int32_t pulseEndReported;
    int32_t flashRequested;
    DialerConfig cfg;
};

Dialer dialer;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isAbcd(char c)
{
    return (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd');
}

// Length of a string, at most max + 1.
int boundedLength(const char *s, int max)
{
    int n = 0;
    while (n <= max && s[n])
        ++n;
    return n;
}

int degrade(int grade, const DialerConfig &cfg)
{
    const int floor = cfg.modifierTolerance ? DIALER_TOLERABLE : DIALER_INVALID;
    return grade < floor ? grade : floor;
}

void reportPulseEnd()
{
    if (dialer.pulsesDialled && !dialer.pulseEndReported) {
        LastPulseDigitDialed();
        dialer.pulseEndReported = 1;
    }
}

int analyse(const char *number, int store, const DialerConfig &cfg)
{
    int grade = DIALER_VALID;
    int last = -2;
    if (store)
        dialer.lastDigit = -2;
    if (!number)
        return grade;
    const int length = boundedLength(number, DIALER_STRING_MAX);
    if (length > DIALER_STRING_MAX)
        return DIALER_FATAL;
    if (length == 0)
        return grade;
    const char first = number[0];
    const bool tone = first == 'T' || first == 't';
    const bool pulse = first == 'P' || first == 'p';
    if (!tone && !pulse)
        return DIALER_INVALID;
    for (int i = 1; i < length; ++i) {
        const char c = number[i];
        switch (c) {
        case ' ':
        case '$':
        case '(':
        case ')':
        case ',':
        case '-':
        case '@':
        case 'W':
        case 'w':
            break;
        case '*':
        case '#':
        case '!':
            last = i;
            break;
        case 'P':
        case 'p':
            if (tone && cfg.mixedForbidden)
                grade = degrade(grade, cfg);
            break;
        case 'T':
        case 't':
            if (pulse && cfg.mixedForbidden)
                grade = degrade(grade, cfg);
            break;
        case '^':
            if (cfg.callingToneMode == 2)
                grade = degrade(grade, cfg);
            break;
        case ';':
            if (i != length - 1)
                grade = degrade(grade, cfg);
            break;
        default:
            if (isDigit(c))
                last = i;
            else if (isAbcd(c) && !cfg.abcdForbidden)
                last = i;
            else
                grade = degrade(grade, cfg);
            break;
        }
    }
    if (store)
        dialer.lastDigit = last;
    return grade;
}

void keyOf(char c)
{
    static const char kKeys[] = "123A456B789C*0#D";
    if (c >= 'a' && c <= 'd')
        c = static_cast<char>(c - 'a' + 'A');
    for (int k = 0; k < 16; ++k)
        if (kKeys[k] == c) {
            dialer.row = k / 4;
            dialer.column = k % 4;
            return;
        }
}

int nextState()
{
    Dialer &d = dialer;
    d.commas = 1;
    for (;;) {
        const char c = d.number[++d.at];
        if (!c) {
            --d.at; // the end stays the end on every later read
            return kEnd;
        }
        const bool first = d.at == 0;
        switch (c) {
        case '!':
            return kFlash;
        case 'W':
        case 'w':
            return kWaitDial;
        case '@':
            return kWaitQuiet;
        case '$':
            return kWaitBong;
        case ',':
            if (d.number[d.at + 1] != ',')
                return kPause;
            ++d.commas;
            continue;
        case ';':
            if (!d.number[d.at + 1])
                return kEndStay;
            continue;
        case '^':
            if (d.cfg.callingToneMode == 1 || d.cfg.callingToneMode == 3)
                return kCallTone;
            continue;
        case '*':
        case '#':
            if (d.cfg.toneMode) {
                keyOf(c);
                return kDigit;
            }
            continue;
        case 'P':
        case 'p':
            if (first || (d.cfg.toneMode && !d.cfg.mixedForbidden))
                d.cfg.toneMode = 0;
            continue;
        case 'T':
        case 't':
            if (first || (!d.cfg.toneMode && !d.cfg.mixedForbidden))
                d.cfg.toneMode = 1;
            continue;
        default:
            if (isDigit(c) || (isAbcd(c) && d.cfg.toneMode && !d.cfg.abcdForbidden)) {
                keyOf(c);
                return kDigit;
            }
            continue;
        }
    }
}

void enter(int state)
{
    Dialer &d = dialer;
    d.state = state;
    switch (state) {
    case kDigit:
        if (d.cfg.toneMode) {
            d.left = d.cfg.toneMs * 8;
            d.lowPhase = d.highPhase = 0;
            d.lowStep = kDialLowFreqs[d.row] * kTwoPi / 8000.0f;
            d.highStep = kDialHighFreqs[d.column] * kTwoPi / 8000.0f;
        } else {
            d.pulseRunning = 0;
        }
        break;
    case kGap:
        d.left = (d.cfg.toneMode ? d.cfg.toneGapMs : d.cfg.pulseGapMs) * 8;
        break;
    case kFlash:
        d.pulseRunning = 0;
        d.flashRequested = 0;
        break;
    case kPause: {
        int32_t s = d.cfg.pauseS * d.commas;
        if (s > d.cfg.pauseLimitS)
            s = d.cfg.pauseLimitS;
        d.left = s * 8000;
        break;
    }
    default:
        break;
    }
}

float wrap(float phase)
{
    phase = fFltutlFMode(phase, kTwoPi);
    return phase < 0 ? phase + kTwoPi : phase;
}

void zeros(int16_t *block, int *position, int last)
{
    while (*position <= last)
        block[(*position)++] = 0;
}

uint32_t pulsesOf()
{
    const int k = 3 * dialer.row + dialer.column;
    switch (dialer.cfg.pulsePattern) {
    case 1:
    case 3:
        return k == 10 ? 10 : static_cast<uint32_t>(k + 1);
    case 2:
        return k == 10 ? 1 : static_cast<uint32_t>(k + 2);
    default:
        return 0;
    }
}

// True once the digit is complete.
bool generateDigit(int16_t *block, int *position, int last)
{
    Dialer &d = dialer;
    if (d.cfg.toneMode) {
        reportPulseEnd();
        while (*position <= last && d.left > 0) {
            const float v =
                (fltutl_sin(d.lowPhase) * d.cfg.lowAmp + fltutl_sin(d.highPhase) * d.cfg.highAmp) *
                32767.0f;
            // Levels whose sum exceeds full scale saturate rather than wrap.
            int32_t s = FltutlTrunc32(v);
            s = s > 32767 ? 32767 : s < -32767 ? -32767 : s;
            block[(*position)++] = static_cast<int16_t>(s);
            d.lowPhase = wrap(d.lowPhase + d.lowStep);
            d.highPhase = wrap(d.highPhase + d.highStep);
            --d.left;
        }
        return d.left <= 0;
    }
    if (!d.pulseRunning) {
        if (Pulse_IsDialerReady()) {
            Pulse_DialDigit(pulsesOf());
            d.pulseRunning = 1;
        }
        zeros(block, position, last);
        return false;
    }
    if (!Pulse_IsDialerReady()) {
        zeros(block, position, last);
        return false;
    }
    d.pulsesDialled = 1;
    d.pulseEndReported = 0;
    return true;
}

} // namespace

extern "C" {

void GetDialerConfig(DialerConfig *c)
{
    c->toneMs = GetDTMFDialSpeed();
    c->toneGapMs = GetDTMFBetweenDigitsInterval();
    c->highAmp = 0.276f * fDbToMagnitudeValue(6 - GetDTMFHighToneLevel());
    c->lowAmp = c->highAmp * fDbToMagnitudeValue(-GetDTMFHighAndLowToneLevelDifference());
    c->breakMs = GetPulseDialBreakTime();
    c->makeMs = GetPulseDialMakeTime();
    c->pulseGapMs = GetPulseBetweenDigitsInterval() * 10;
    c->pauseS = GetDialPauseTime();
    c->flash10Ms = GetHookFlashTime();
    c->toneMode = GetPulseDialingFlag() ? 1 : 0;
    c->modifierTolerance = GetDialModifierValidation();
    c->abcdForbidden = GetABCDDialingPermittedFlag();
    c->mixedForbidden = GetPulseAndToneDialInSameDialStringPermittedFlag();
    c->callingToneMode = GetCallingToneFlag();
    c->pauseLimitS = GetComaPauseDurationLimit();
    c->pulsePattern = GetPulseDialDigitPattern();
}

int AnalyseDialString(const char *number, int store)
{
    DialerConfig cfg;
    GetDialerConfig(&cfg);
    return analyse(number, store, cfg);
}

int DialerCreate(const char *number)
{
    Dialer &d = dialer;
    GetDialerConfig(&d.cfg);
    d.state = kScan;
    d.at = -1;
    d.row = d.column = 0;
    d.left = 0;
    d.commas = 0;
    d.lowPhase = d.highPhase = d.lowStep = d.highStep = 0;
    d.pulseRunning = d.pulsesDialled = d.pulseEndReported = d.flashRequested = 0;
    d.number[0] = 0;
    Pulse_SetMake(static_cast<uint32_t>(d.cfg.makeMs));
    Pulse_SetBreak(static_cast<uint32_t>(d.cfg.breakMs));
    d.grade = analyse(number, 1, d.cfg);
    if (d.grade != DIALER_TOLERABLE && d.grade != DIALER_VALID)
        return DIALER_REFUSED;
    if (number) {
        const int n = boundedLength(number, DIALER_STRING_MAX);
        for (int i = 0; i < n; ++i)
            d.number[i] = number[i];
        d.number[n] = 0;
    }
    return 0;
}

int DialerProgress(int16_t *block, int *position, int last)
{
    Dialer &d = dialer;
    while (*position <= last) {
        switch (d.state) {
        case kScan:
            enter(nextState());
            break;
        case kDigit:
            if (generateDigit(block, position, last))
                enter(d.at == d.lastDigit ? nextState() : kGap);
            break;
        case kGap:
        case kPause:
            while (*position <= last && d.left > 0) {
                block[(*position)++] = 0;
                --d.left;
            }
            if (d.left <= 0)
                enter(nextState());
            break;
        case kFlash:
            if (!d.flashRequested) {
                if (Pulse_IsDialerReady()) {
                    Pulse_SetMake(0);
                    Pulse_SetBreak(static_cast<uint32_t>(d.cfg.flash10Ms * 10));
                    Pulse_DialDigit(1);
                    d.flashRequested = 1;
                }
                zeros(block, position, last);
            } else if (Pulse_IsDialerReady()) {
                Pulse_SetMake(static_cast<uint32_t>(d.cfg.makeMs));
                Pulse_SetBreak(static_cast<uint32_t>(d.cfg.breakMs));
                d.pulsesDialled = 1;
                d.pulseEndReported = 0;
                d.state = kGap;
                d.left = d.cfg.pulseGapMs * 8;
            } else {
                zeros(block, position, last);
            }
            break;
        case kWaitDial:
        case kWaitQuiet:
        case kWaitBong:
        case kCallTone: {
            const int event = d.state - kWaitDial + DIALER_WAIT_DIAL;
            d.state = kScan;
            return event;
        }
        case kEndStay:
        case kEnd:
            reportPulseEnd();
            return d.state == kEnd ? DIALER_END : DIALER_END_STAY;
        default:
            return DIALER_BAD_STATE;
        }
    }
    return DIALER_FILLED;
}

void DialerAbort(void)
{
    reportPulseEnd();
}

int IsDialStringInvalid(const char *number)
{
    // A configuration of its own: a dial in progress keeps its mode.
    DialerConfig cfg;
    GetDialerConfig(&cfg);
    const int grade = analyse(number, 0, cfg);
    return grade == DIALER_FATAL || grade == DIALER_INVALID ? 1 : 0;
}

int Dialer_IsDialStringInvalid(const char *number)
{
    return IsDialStringInvalid(number);
}

void Pulse_SetMake(uint32_t ms)
{
    SetMakeTime(ms);
}
void Pulse_SetBreak(uint32_t ms)
{
    SetBreakTime(ms);
}
void Pulse_DialDigit(uint32_t pulses)
{
    DialDigit(pulses);
}
uint32_t Pulse_IsDialerReady(void)
{
    return IsDialerReady();
}

} // extern "C"
