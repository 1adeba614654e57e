// The call-progress adapter: owns the call-progress controller from a dial
// command to the end of call progress.  The dial command creates it and
// stores the dial string; the first block dials it; every block after runs
// it and turns its message into the stream's line state.  It also gives the
// dialler its hardware operations (pulse timing, pulse digits, hook).
//
// Contexts: create runs in the controller's task (the stream's dial); clear
// runs there too (the hook change) and as the deferred event "Delete
// Callprog"; progress and the monitor run in the sample path (bottom half),
// inside the interrupt path's float section.
#include "controller/country/country.h"
#include "controller/country/events.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"
#include "lowspeed/callprog.h"
#include "lowspeed/float_section.h"

namespace
{

constexpr uint32_t kRunning = 0x2;   // bit of the flag word: call progress runs
constexpr uint32_t kIdleBlock = 512; // silent samples written while nothing runs
constexpr uint32_t kPropPulseRefresh = 35;
constexpr uint32_t kPropPulseMake = 32;
constexpr uint32_t kPropPulseBreak = 33;
constexpr uint32_t kPropPulseDigit = 34;
constexpr uint32_t kPropCallProgress = 102;
constexpr uint32_t kPropLastPulseDigit = 110;

uint32_t callFlags;
uint32_t objectExists;
uint32_t faxBeside;     // the fax pump runs beside call progress
uint32_t dialContinues; // the next dial goes on with this one (after ';')
uint32_t v8bisRequired; // the far end answered with V.8bis
uint32_t blindDial;     // of the last dial
int32_t currentMessage;
int32_t lastMessage;
uint32_t finalTold; // the dial's final message has been acted on

uint32_t sreg(uint16_t n)
{
    return static_cast<uint32_t>(QRBMDM_GetSRegister(STRM_CONTROLLER_ID, n)) & 0xFF;
}

void receptionAttenuation()
{
    HW_SetProp(STRM_HWPROP_RX_ATTEN, static_cast<uintptr_t>(static_cast<intptr_t>(
                                         uSTRM_SREG_GetReceptionAttenuationLevel())));
}

extern "C" void hookOn(void)
{
    HW_SetProp(STRM_HWPROP_HOOK, 1);
}
extern "C" void hookOff(void)
{
    HW_SetProp(STRM_HWPROP_HOOK, 0);
}

void dial()
{
    const uint32_t s56 = sreg(SREG_RESULT_SET);
    blindDial = (s56 == 0 || s56 == 1 || s56 == 3 || GetDialToneWaitTime() == 0) ? 1 : 0;
    CallprogControl control{};
    control.noAnswerTimeout = static_cast<uint32_t>(GetNoAnswerTimeOut());
    control.sreg8 = sreg(8);
    control.sreg16 = sreg(16);
    control.sreg11 = sreg(11);
    control.sreg28 = sreg(28);
    control.sreg24 = sreg(24);
    control.hookOn = hookOn;
    control.hookOff = hookOff;
    control.blindDial = blindDial;
    control.readSRegister = QRBMDM_GetSRegister;
    control.context = 0;
    control.setMakeTime = SetMakeTime;
    control.setBreakTime = SetBreakTime;
    control.dialDigit = DialDigit;
    control.isDialerReady = IsDialerReady;
    HW_SetProp(kPropPulseRefresh, static_cast<uintptr_t>(GetPulseRefresh()));
    finalTold = 0;
    if (SmgrStatus.lineState == STRM_LINE_DIAL_CONTINUES)
        STRM_STAT_SetLineState(STRM_LINE_DIALLING);
    if (objectExists) {
        HW_SetProp(kPropCallProgress, 1);
        // The dialler reads the mode from the string's first character; the
        // stream keeps the mode apart from the number.
        char number[STRM_DIAL_NUMBER_SIZE + 1];
        const char *stored = STRM_STAT_GetDialNum();
        const uint32_t mode = STRM_STAT_GetDialMode();
        uint32_t n = 0;
        number[n++] = mode == 'P' || mode == 'p' ? 'P' : 'T';
        for (uint32_t i = 0; stored[i] && n < STRM_DIAL_NUMBER_SIZE; ++i)
            number[n++] = stored[i];
        number[n] = 0;
        CALLPROG_Dial(number, &control);
    }
}

struct LineStateOfMessage {
    uint32_t state; // STRM_LINE_NONE: unchanged
    bool final;
};

LineStateOfMessage lineStateOf(int32_t message)
{
    switch (message) {
    case CALLPROG_NO_MESSAGE:
    case CALLPROG_ANSWER:
        return {STRM_LINE_NONE, false};
    case CALLPROG_NO_RING:
    case CALLPROG_NO_ANSWER:
        return {STRM_LINE_NO_ANSWER, true};
    case CALLPROG_NO_DIAL_TONE:
        return {STRM_LINE_NO_DIALTONE, true};
    case CALLPROG_DIALING:
    case CALLPROG_END_DIALING:
        return {STRM_LINE_DIALLING, false};
    case CALLPROG_RINGBACK:
        return {STRM_LINE_RINGBACK, false};
    case CALLPROG_MODEM_ANSWER:
    case CALLPROG_VOICE_ANSWER:
    case CALLPROG_V8BIS_MODEM_ANSWER:
        return {STRM_LINE_ANSWERED, true};
    case CALLPROG_BUSY:
    case CALLPROG_CONGESTION:
        return {STRM_LINE_BUSY, true};
    case CALLPROG_ANSWER_STATE_TIMEOUT:
        return {STRM_LINE_NO_CARRIER, true};
    case CALLPROG_END_DIALING_PARTIALLY:
        return {STRM_LINE_DIAL_CONTINUES, false};
    default:
        return {STRM_LINE_LOST, true};
    }
}

} // namespace

extern "C" {

void SetMakeTime(uint32_t ms)
{
    HW_SetProp(kPropPulseMake, ms);
}
void SetBreakTime(uint32_t ms)
{
    HW_SetProp(kPropPulseBreak, ms);
}
void DialDigit(uint32_t pulses)
{
    // The hardware takes ten breaks as digit 0.
    HW_SetProp(kPropPulseDigit, pulses % 10);
}
uint32_t IsDialerReady(void)
{
    return HW_GetProp(kPropPulseDigit) == 0 ? 1 : 0;
}
void LastPulseDigitDialed(void)
{
    HW_SetProp(kPropLastPulseDigit, 1);
}

int32_t STRM_CALL_Create(uint32_t, const char *number, void *context)
{
    const uint32_t *params = static_cast<const uint32_t *>(context);
    const uint32_t mode = params ? params[0] : 0;
    if (dialContinues) {
        STRM_STAT_SetDialNum(number, mode);
        STRM_STAT_SetDialRequest(1);
        return 0;
    }
    {
        uint8_t area[FLOAT_SAVE_AREA_SIZE];
        const unsigned int token = FloatPrefix(area);
        CallprogControl control{};
        control.readSRegister = QRBMDM_GetSRegister;
        control.context = reinterpret_cast<uintptr_t>(context);
        control.v8bisOption = 1;
        CALLPROG_Create(&control);
        {
            StrmIrqMask mask;
            objectExists = 1;
            callFlags |= kRunning;
        }
        CALLPROG_Init(0, 0);
        faxBeside = 0;
        FloatSuffix(token, area);
    }
    STRM_STAT_SetDialNum(number, mode);
    STRM_STAT_SetDialRequest(1);
    SetCallprogressAttenuationMode(1);
    receptionAttenuation();
    return 0;
}

void STRM_CALL_Monitor(int32_t message)
{
    const LineStateOfMessage m = lineStateOf(message);
    if (message == CALLPROG_END_DIALING) {
        if (uSTRM_SREG_GetDataPump() == PUMP_FAX)
            faxBeside = 1;
        if (sreg(SREG_SPEAKER_MODE) == 3)
            HW_SetProp(STRM_HWPROP_SPEAKER, uSTRM_SREG_GetSpeakerLevel());
    } else if (message == CALLPROG_END_DIALING_PARTIALLY) {
        dialContinues = 1;
    } else if (message == CALLPROG_V8BIS_MODEM_ANSWER) {
        v8bisRequired = 1;
    }
    // Call progress repeats its final message on every block until it is
    // deleted: only the first one ends the call.
    if (m.final && finalTold)
        return;
    if (m.final) {
        finalTold = 1;
        event_schedule(EVENT_DELETE_CALLPROG, nullptr);
        STRM_STAT_SetCallProgStarted(0);
        if (faxBeside)
            QRB_HW_StopStream(0);
    }
    lastMessage = message;
    if (m.state != STRM_LINE_NONE) {
        StreamStatus snapshot;
        STRM_STAT_GetSTAT(&snapshot);
        STRM_STAT_ChangeLineState(&snapshot, m.state);
    }
}

void STRM_CALL_Progress(void)
{
    const uintptr_t block = HW_GetProp(STRM_HWPROP_PTC_SIZE);
    // A block the period buffers cannot hold is refused.
    if (block == 0 || block > STRM_PERIOD_SAMPLES_MAX)
        return;
    const uint32_t n = static_cast<uint32_t>(block);
    int16_t *in = nullptr, *out = nullptr;
    GetSamplesBufsADR(&in, &out);
    if (!in || !out)
        return;
    if (!(callFlags & kRunning)) {
        HW_Read(in, n);
        sysdep_memset(out, 0, kIdleBlock * sizeof(int16_t));
        HW_Write(out, kIdleBlock);
        return;
    }
    if (SmgrStatus.dialRequest) {
        currentMessage = lastMessage = CALLPROG_NO_MESSAGE;
        dial();
        STRM_STAT_SetCallProgStarted(1);
        STRM_STAT_SetDialRequest(0);
        dialContinues = 0;
        sysdep_memset(out, 0, n * sizeof(int16_t));
        HW_Write(out, n);
        return;
    }
    int32_t message = CALLPROG_NO_MESSAGE;
    if (STRM_SYNT_bSamplesForDataPumpAvailable(in, out, n) && objectExists)
        message = CALLPROG_Progress(in, static_cast<int>(n));
    currentMessage = message;
    HW_Write(in, n);
    STRM_CALL_Monitor(message);
}

void STRM_CALL_Clear(void *)
{
    HW_SetProp(kPropCallProgress, 0);
    {
        StrmIrqMask mask;
        if (callFlags & kRunning) {
            callFlags &= ~kRunning;
            CALLPROG_Delete();
        }
        objectExists = 0;
        dialContinues = 0;
        finalTold = 0;
        faxBeside = 0;
        SmgrStatus.lineState = STRM_LINE_NONE;
        SmgrStatus.prevLineState = STRM_LINE_NONE;
    }
    STRM_STAT_SetDialRequest(0);
    STRM_STAT_SetCallProgStarted(0);
    SetCallprogressAttenuationMode(0);
    receptionAttenuation();
}

uint32_t IsV8BisRequired(void)
{
    return v8bisRequired;
}

void AcknowledgeV8BisRequirement(void)
{
    v8bisRequired = 0;
}

uint32_t STRM_CALL_IsBlindDial(void)
{
    return blindDial;
}

} // extern "C"
