// The call-progress controller as the stream layer's tests script it, linked
// in the controller's place: it acts as the controller does on a silent line.  Listening for dial
// tone it hears none and answers "no dial tone" once the dial-tone wait + 2 s have passed. Dialling
// blind it dials after the blind-dial pause: pulse digits through the dialler's hardware
// operations, one at a time once the last is out and the pulse inter-digit gap has passed, tone
// digits one per block; it answers "dialling" meanwhile, "end of dialling partially" at a ';', "end
// of dialling" at the string's end and "no ring" after the no-answer
// time-out.  In tests it can instead play a list of messages, one per block.
#include "controller/stream/tests/fake_callprog.h"
#include "controller/country/country.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"
#include "lowspeed/callprog.h"

StandinCallProgress g_standinCallProgress;

namespace
{

constexpr uint32_t kRate = 8000;
enum State : uint32_t {
    kNone = 0,
    kWaitDial = 1,
    kDialling = 2,
    kWaitRing = 3,
    kEnd = 6,
    kEndPartially = 7,
};

CallprogControl control;
uint32_t state;
uint32_t samples; // of the state so far
uint32_t timeoutSamples;
int lastMessage;
char dialString[sizeof(g_standinCallProgress.number)];
uint32_t at;
uint32_t pulse; // 1: pulse digits
uint32_t pulsesDialled;
uint32_t gapLeft; // samples of the gap after a pulse digit still to pass

void enter(uint32_t next, uint32_t seconds)
{
    state = next;
    samples = 0;
    timeoutSamples = seconds * kRate;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool morePulseDigits()
{
    for (uint32_t i = at; dialString[i]; ++i)
        if (isDigit(dialString[i]))
            return true;
        else if (dialString[i] == 'T' || dialString[i] == 't' || dialString[i] == ';')
            return false;
    return false;
}

// One block of dialling.
int dialStep(uint32_t n)
{
    if (pulsesDialled && control.isDialerReady && !control.isDialerReady())
        return CALLPROG_DIALING;
    // The exchange tells one pulse digit from the next by the make between
    // them.
    if (gapLeft) {
        gapLeft = gapLeft > n ? gapLeft - n : 0;
        if (gapLeft)
            return CALLPROG_DIALING;
    }
    while (dialString[at]) {
        const char c = dialString[at++];
        if (c == 'P' || c == 'p') {
            pulse = 1;
        } else if (c == 'T' || c == 't') {
            pulse = 0;
        } else if (c == ';') {
            enter(kEndPartially, 0);
            return CALLPROG_END_DIALING_PARTIALLY;
        } else if (isDigit(c) || c == '*' || c == '#') {
            if (pulse && isDigit(c) && control.dialDigit) {
                if (control.setMakeTime)
                    control.setMakeTime(static_cast<uint32_t>(GetPulseDialMakeTime()));
                if (control.setBreakTime)
                    control.setBreakTime(static_cast<uint32_t>(GetPulseDialBreakTime()));
                control.dialDigit(static_cast<uint32_t>(c - '0'));
                ++pulsesDialled;
                if (!morePulseDigits())
                    LastPulseDigitDialed();
                else
                    gapLeft = static_cast<uint32_t>(GetPulseBetweenDigitsInterval()) * 10 *
                              (kRate / 1000);
            }
            char *dialled = g_standinCallProgress.dialled;
            const uint32_t end = static_cast<uint32_t>(sysdep_strlen(dialled));
            if (end + 1 < sizeof(g_standinCallProgress.dialled))
                dialled[end] = c;
            return CALLPROG_DIALING;
        }
    }
    if (pulsesDialled && control.isDialerReady && !control.isDialerReady())
        return CALLPROG_DIALING;
    enter(kWaitRing, control.noAnswerTimeout);
    return CALLPROG_END_DIALING;
}

} // namespace

extern "C" {

int CALLPROG_Create(const CallprogControl *given)
{
    g_standinCallProgress.creates++;
    control = given ? *given : CallprogControl{};
    enter(kWaitDial, 0);
    lastMessage = CALLPROG_NO_MESSAGE;
    return 0;
}

int CALLPROG_Init(int, int)
{
    enter(kWaitDial, 0);
    return 0;
}

int CALLPROG_Dial(const char *number, const CallprogControl *given)
{
    control = given ? *given : CallprogControl{};
    if (!control.readSRegister)
        return 0;
    g_standinCallProgress.dials++;
    sysdep_strncpy(dialString, number ? number : "", sizeof(dialString) - 1);
    dialString[sizeof(dialString) - 1] = 0;
    sysdep_strncpy(g_standinCallProgress.number, dialString, sizeof(dialString));
    g_standinCallProgress.blind = control.blindDial;
    at = 0;
    pulsesDialled = 0;
    gapLeft = 0;
    pulse = STRM_STAT_GetDialMode() == 'P' || STRM_STAT_GetDialMode() == 'p';
    if (state == kEndPartially)
        enter(kDialling, 0);
    else if (control.blindDial)
        enter(kWaitDial, static_cast<uint32_t>(GetBlindDialPause()));
    else
        enter(kWaitDial, static_cast<uint32_t>(GetDialToneWaitTime()) + 2);
    return 0;
}

int CALLPROG_Progress(int16_t *block, int count)
{
    StandinCallProgress &s = g_standinCallProgress;
    s.periods++;
    const uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0;
    sysdep_memset(block, 0, n * sizeof(int16_t));
    if (s.script) {
        const int message = s.scriptAt < s.scriptLength ? s.script[s.scriptAt++] : lastMessage;
        lastMessage = message;
        return message;
    }
    samples += n;
    int message = CALLPROG_NO_MESSAGE;
    switch (state) {
    case kWaitDial:
        if (samples >= timeoutSamples) {
            if (control.blindDial) {
                enter(kDialling, 0);
                message = CALLPROG_DIALING;
            } else {
                enter(kEnd, 0);
                message = CALLPROG_NO_DIAL_TONE;
            }
        }
        break;
    case kDialling:
        message = dialStep(n);
        break;
    case kWaitRing:
        if (samples >= timeoutSamples) {
            enter(kEnd, 0);
            message = CALLPROG_NO_RING;
        }
        break;
    case kEnd:
        message = lastMessage;
        break;
    default:
        break;
    }
    lastMessage = message;
    return message;
}

const char *CALLPROG_Status_string(int message)
{
    static const char *const kNames[CALLPROG_MAX_MESSAGES + 1] = {"CALLPROG_NO_MESSAGE",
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
    return message >= 0 && message <= CALLPROG_MAX_MESSAGES ? kNames[message] : nullptr;
}

void CALLPROG_Delete(void)
{
    g_standinCallProgress.deletes++;
    state = kNone;
}

} // extern "C"
