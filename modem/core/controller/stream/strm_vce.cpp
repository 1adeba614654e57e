// The voice adapter: carries out the controller's voice requests, routes the
// card's audio for the line selection (line, handset, speaker, microphone,
// speakerphone), sets the audio levels, owns the voice pump as the entries
// of the voice protocol record, tells the interrupt path which voice
// channel is active, turns the pump's statuses into submodes, stream states
// and DLE codes for the host, and reports handset hook changes.
//
// Contexts: requests come from the controller's task; run, the monitor and
// the handset report from the interrupt path (bottom half).  Pump commands
// and submode changes run with interrupts masked, inside a float section.
#include "controller/registry/general_params.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"
#include "lowspeed/fdsp.h"
#include "lowspeed/float_section.h"
#include "lowspeed/float_utils.h"
#include "lowspeed/voice.h"
#include "lowspeed/white_noise.h"

namespace
{

constexpr uint32_t kBlock = 160;
constexpr uint32_t kBlockBytes = 320;
constexpr int32_t kFrozenChannel = 119;
constexpr uint8_t kDle = 0x10;

// Hardware properties of the audio route.
constexpr uint32_t kPropVoicePath = 16;
constexpr uint32_t kPropLocalDevice = 17;
constexpr uint32_t kPropLocalDevice2 = 18;
constexpr uint32_t kPropInLevel = 19;
constexpr uint32_t kPropOutLevel = 20;
constexpr uint32_t kPropHandsetOffHook = 25;
constexpr uint32_t kPropHandsetLine = STRM_HWPROP_GENERAL_HOOK; // 28

// Stream submodes in voice mode.
constexpr uint32_t kSubNone = 4;
constexpr uint32_t kVoiceModeNone = 4; // a pump mode that changes nothing
constexpr uint32_t kSubOnline = 5;
constexpr uint32_t kSubRecord = 6;
constexpr uint32_t kSubPlay = 7;
constexpr uint32_t kSubDuplex = 8;

VoiceObject *vce_obj;
uint32_t VCESelect;
// No pump mode until a line selection asks for one: a voice call starts
// online.
uint32_t VCESubMode = kVoiceModeNone;
uint32_t StrmVCESubMode;
int32_t AudioOutLevel;
int32_t AudioInLevel;
uint32_t VoiceEnabled;
uint32_t FreezeDataOn;
uint32_t MICIsMute;
uint32_t LastVCEStatus = 14;
int16_t *rxSamples16;
int16_t *txSamples16;
uint32_t whiteNoise;
uint32_t nearEchoDelay, farEchoDelay; // for the speakerphone
constexpr uint32_t kVoiceRecordId = 200;

uint32_t sreg(uint16_t n)
{
    return static_cast<uint32_t>(QRBMDM_GetSRegister(STRM_CONTROLLER_ID, n)) & 0xFF;
}

uintptr_t word(int32_t v)
{
    return static_cast<uintptr_t>(static_cast<intptr_t>(v));
}

// A pump command inside a float section with interrupts masked; -1 without
// a voice object.
int32_t pumpCommand(int command, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0)
{
    if (!vce_obj)
        return -1;
    const uint32_t args[3] = {a, b, c};
    uint8_t area[FLOAT_SAVE_AREA_SIZE];
    const unsigned int token = FloatPrefix(area);
    int result;
    {
        StrmIrqMask mask;
        result = voice_command(vce_obj, command, args);
    }
    FloatSuffix(token, area);
    return result;
}

void levelsToCard()
{
    if (!VoiceEnabled)
        return;
    HW_SetProp(kPropInLevel, word(AudioInLevel));
    HW_SetProp(kPropOutLevel, word(AudioOutLevel));
}

// The whole decibels below full scale of a level word: -trunc(20 log10
// (max(a, 256) / 32767)).
int32_t decibelsBelowFullScale(uint32_t a)
{
    const double ratio = static_cast<double>(a < 256 ? 256 : a) / 32767.0;
    uint8_t area[FLOAT_SAVE_AREA_SIZE];
    const unsigned int token = FloatPrefix(area);
    const int32_t dB = FltutlTrunc32(20.0 * fltutl_log10(ratio));
    FloatSuffix(token, area);
    return -dB;
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// The audio route of a line selection: 1 done, 0 refused.
int SetVCEChannels(uint32_t selection)
{
    if (selection != 1)
        HW_SetProp(kPropHandsetLine, 0);
    switch (selection) {
    case 0:
        HW_SetProp(kPropVoicePath, 0);
        return 1;
    case 1:
        HW_SetProp(kPropVoicePath, 1);
        HW_SetProp(kPropLocalDevice, 9);
        HW_SetProp(kPropLocalDevice2, 3);
        HW_SetProp(kPropHandsetLine, 1);
        return 1;
    case 2:
        HW_SetProp(kPropVoicePath, 1);
        HW_SetProp(kPropLocalDevice, 8);
        HW_SetProp(kPropLocalDevice2, 1);
        return 1;
    case 3:
        HW_SetProp(kPropVoicePath, 1);
        HW_SetProp(kPropLocalDevice, 1);
        HW_SetProp(kPropLocalDevice2, 2);
        return 1;
    case 4:
        HW_SetProp(kPropVoicePath, 1);
        return 1;
    case 6:
        HW_SetProp(kPropVoicePath, 1);
        if (HW_GetProp(kPropHandsetOffHook)) {
            HW_SetProp(kPropLocalDevice, 9);
            HW_SetProp(kPropLocalDevice2, 3);
        } else {
            HW_SetProp(kPropLocalDevice, 1);
            HW_SetProp(kPropLocalDevice2, 1);
        }
        return 1;
    default:
        HW_SetProp(kPropVoicePath, 0);
        return 0;
    }
}

void flushVoiceQueues()
{
    StrmIrqMask mask;
    FlushQueue(&Que[STRM_Q_TX_DATA]);
    FlushQueue(&Que[STRM_Q_RX_DATA]);
}

void restartStream()
{
    QRB_HW_StopStream(0);
    flushVoiceQueues();
    STRM_VCE_Command(14, 0, 0, 0);
    QRB_HW_StartStream(0);
}

void dleToHost(char letter)
{
    const uint8_t bytes[2] = {kDle, static_cast<uint8_t>(letter)};
    PutQue(&Que[STRM_Q_RX_DATA], bytes, sizeof(bytes), 0);
    STRM_MDM_WriteCommPortData(&SmgrStatus, &Que[STRM_Q_RX_DATA]);
}

void streamState(uint32_t code)
{
    StreamStatus snapshot;
    STRM_STAT_GetSTAT(&snapshot);
    STRM_STAT_ChangeStreamState(&snapshot, code);
}

void SetSPKCPars(uint32_t mute, uint32_t speaker, uint32_t microphone)
{
    if (MICIsMute && mute != 0)
        restartStream();
    int32_t in;
    switch (mute) {
    case 0:
        in = -100;
        MICIsMute = 1;
        break;
    case 1: {
        static const int32_t kMic[4] = {0, 6, 9, 12};
        in = microphone < 4 ? kMic[microphone] : static_cast<int32_t>(microphone);
        MICIsMute = 0;
        break;
    }
    case 2:
        in = 50;
        MICIsMute = 0;
        break;
    default:
        in = -1;
        break;
    }
    int32_t out;
    if (mute == 2)
        out = 50;
    else
        out = speaker <= 15 ? static_cast<int32_t>(2 * speaker) : 50;
    AudioOutLevel = out;
    AudioInLevel = in;
    levelsToCard();
}

void speakerphoneFromRegisters()
{
    SetSPKCPars(sreg(88), sreg(89), sreg(90));
}

// 1 done, 0 refused.
int ChannelSelect(uint32_t selection)
{
    const bool handsetOffHook = HW_GetProp(kPropHandsetOffHook) != 0;
    const bool handsetTakesOver =
        (selection == 0 || selection == 4) && VCESelect == 6 && handsetOffHook && vce_obj;
    if (selection == 0 || selection == 4)
        HW_SetProp(STRM_HWPROP_SPEAKER, 0);
    else
        speakerphoneFromRegisters();
    if (selection == VCESelect)
        return 1;
    if (handsetTakesOver)
        HW_SetProp(STRM_HWPROP_HOOK, 1);
    VCESelect = selection;
    QRB_HW_StopStream(0);
    VoiceEnabled = 1;
    bool local = false;
    switch (selection) {
    case 0:
    case 4:
        VCESubMode = StrmVCESubMode = kSubNone;
        VoiceEnabled = 0;
        break;
    case 1:
    case 2:
    case 3:
        local = true;
        break;
    case 6:
        VCESubMode = 3;
        StrmVCESubMode = kSubDuplex;
        if (vce_obj) {
            const int routed = SetVCEChannels(selection);
            levelsToCard();
            if (routed) {
                STRM_STAT_SetMode(STRM_MODE_VOICE);
                STRM_STAT_SetSubmode(kSubDuplex);
                pumpCommand(VOICE_CMD_LINE, selection);
                pumpCommand(VOICE_CMD_MODE, 3);
            }
        }
        break;
    default:
        VoiceEnabled = 0;
        HW_SetProp(kPropVoicePath, 0);
        return 0;
    }
    HW_SetProp(kPropVoicePath, VoiceEnabled);
    StreamStatus status;
    STRM_STAT_GetSTAT(&status);
    if (local) {
        int routed;
        {
            StrmIrqMask mask;
            STRM_STAT_SetSubmode(kSubNone);
            StrmVCESubMode = kSubOnline;
            VCESubMode = 2;
            routed = SetVCEChannels(selection);
        }
        if (!routed)
            return 0;
    } else if (!handsetTakesOver && vce_obj) {
        restartStream();
        HW_SetProp(STRM_HWPROP_HOOK, 0);
    }
    if (status.mode == STRM_MODE_VOICE && status.submode == 0)
        pumpCommand(VOICE_CMD_MODE, VCESubMode);
    return 1;
}

} // namespace

extern "C" {

void SetHookOn(void)
{
    HW_SetProp(STRM_HWPROP_HOOK, 1);
}

void SetHookOff(void)
{
    HW_SetProp(STRM_HWPROP_HOOK, 0);
}

int32_t STRM_VCE_GetCurChannel(void)
{
    if (FreezeDataOn)
        return kFrozenChannel;
    const uint32_t sel = VCESelect;
    switch (SmgrStatus.submode) {
    case kSubNone:
        return 0;
    case kSubOnline:
        return sel == 1 ? 1 : sel == 2 ? 2 : sel == 6 ? -1 : 0;
    case kSubRecord:
        switch (sel) {
        case 0:
            return 0;
        case 1:
            return 19;
        case 3:
            return 3;
        case 4:
            return 21;
        default:
            return -1;
        }
    case kSubPlay:
        switch (sel) {
        case 0:
            return 0;
        case 1:
            return 18;
        case 2:
            return 2;
        case 4:
            return 20;
        default:
            return -1;
        }
    case kSubDuplex:
        return sel == 6 ? 6 : -1;
    default:
        return -1;
    }
}

int32_t STRM_VCE_Command(uint32_t code, uintptr_t a, uintptr_t b, uintptr_t c)
{
    const uint32_t a32 = static_cast<uint32_t>(a);
    switch (code) {
    case STRM_VOICE_DTE_SPEED:
        // The speed of the host port changes nothing in the sample path.
        return 0;
    case STRM_VOICE_TX_LEVEL:
        AudioOutLevel = clamp(decibelsBelowFullScale(a32) - 3, 0, 32);
        if (VoiceEnabled)
            HW_SetProp(kPropOutLevel, word(AudioOutLevel));
        return 0;
    case STRM_VOICE_STREAM: {
        const uint32_t mode = a32 == 1 ? 0 : a32 == 2 ? 1 : a32 == 3 ? 3 : 2;
        if ((a32 == 1 || a32 == 2) && !vce_obj)
            return -1;
        FreezeDataOn = 1;
        flushVoiceQueues();
        return pumpCommand(VOICE_CMD_MODE, mode) < 0 ? -1 : 0;
    }
    case STRM_VOICE_LINE:
        return ChannelSelect(a32) ? 0 : -1;
    case 5:
        return pumpCommand(4, a32) < 0 ? -1 : 0;
    case 6:
        return pumpCommand(VOICE_CMD_ENABLES, a32 & 0xFF, (a32 >> 8) & 0xFF, (a32 >> 16) & 0xFF) < 0
                   ? -1
                   : 0;
    case STRM_VOICE_TONE_MODE:
        return pumpCommand(VOICE_CMD_TIMING, a32) < 0 ? -1 : 0;
    case STRM_VOICE_TONE_PAIR:
        HW_SetProp(STRM_HWPROP_SPEAKER, uSTRM_SREG_GetSpeakerLevel());
        return pumpCommand(VOICE_CMD_BEEP, a32, static_cast<uint32_t>(b),
                           static_cast<uint32_t>(c)) < 0
                   ? -1
                   : 0;
    case STRM_VOICE_TONE: {
        const uint32_t duration = b ? static_cast<uint32_t>(b) : sreg(77);
        return pumpCommand(VOICE_CMD_DTMF, a32, duration) < 0 ? -1 : 0;
    }
    case STRM_VOICE_GAIN:
        return pumpCommand(VOICE_CMD_GAIN, a32) < 0 ? -1 : 0;
    case STRM_VOICE_SPEAKERPHONE:
        speakerphoneFromRegisters();
        return 0;
    case STRM_VOICE_RING_GAIN:
        AudioInLevel = 12 - clamp(decibelsBelowFullScale(a32), 0, 12);
        if (VoiceEnabled)
            HW_SetProp(kPropInLevel, word(AudioInLevel));
        return 0;
    case STRM_VOICE_STOP:
        return pumpCommand(VOICE_CMD_STOP) < 0 ? -1 : 0;
    case 14:
        return pumpCommand(VOICE_CMD_NOTHING) < 0 ? -1 : 0;
    default:
        return 0;
    }
}

} // extern "C"

int32_t STRM_VCE_DP_Create(uint32_t, uint32_t)
{
    {
        uint8_t area[FLOAT_SAVE_AREA_SIZE];
        const unsigned int token = FloatPrefix(area);
        const VoiceCallbacks callbacks = {QRBMDM_GetSRegister, SetHookOn, SetHookOff};
        vce_obj = voice_create(vce_obj, &callbacks);
        voice_set_echo_delays(vce_obj, nearEchoDelay, farEchoDelay);
        FloatSuffix(token, area);
    }
    StrmVCESubMode = kSubNone;
    if (vce_obj) {
        const int routed = SetVCEChannels(VCESelect);
        levelsToCard();
        if (routed) {
            STRM_STAT_SetMode(STRM_MODE_VOICE);
            STRM_STAT_SetSubmode(kSubNone);
            pumpCommand(VOICE_CMD_LINE, VCESelect);
            pumpCommand(VOICE_CMD_MODE, VCESubMode);
        }
    }
    GetSamplesBufsADR(&rxSamples16, &txSamples16);
    whiteNoise = IsVoiceWhiteNoiseAdditionEnabled() ? 1 : 0;
    if (whiteNoise) {
        uint8_t area[FLOAT_SAVE_AREA_SIZE];
        const unsigned int token = FloatPrefix(area);
        whiteNoiseGen_reset();
        const int dB = GetVoiceWhiteNoiseLevelDB();
        whiteNoiseGen_setWhiteNoiseLevel(dB ? fDbToMagnitudeValue(-dB) : 0.0025118864f);
        FloatSuffix(token, area);
    }
    return 0;
}

int32_t STRM_VCE_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                        uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                        uint32_t *unitsToSend)
{
    if (!vce_obj)
        return -1;
    float *rx = static_cast<float *>(rxSamples);
    float *tx = static_cast<float *>(txSamples);
    const int32_t channel = STRM_VCE_GetCurChannel();
    uint32_t hostCount = unitsToSend ? *unitsToSend : 0;
    if (txCount)
        *txCount = kBlock;
    if (channel == 21 && rxSamples16)
        HW_PlayVoice(rxSamples16, kBlock);
    if (FreezeDataOn)
        hostCount = 0;
    if (hostCount == 0 && tx)
        sysdep_memset(tx, 0, kBlock * sizeof(float));
    if (whiteNoise && rx)
        whiteNoiseGen_addWhiteNoise(rx, kBlock);
    // The whole byte area: a block of codes 0x10 doubles them, and the DLE
    // reports follow.
    uint32_t forHost = STRM_BYTE_AREA;
    const int status = voice_modem(vce_obj, reinterpret_cast<const uint8_t *>(txUnits), tx, rx,
                                   reinterpret_cast<uint8_t *>(rxUnits), &hostCount, &forHost);
    if (channel == 20 && txSamples16)
        HW_PlayVoice(txSamples16, kBlock);
    if (rxCount)
        *rxCount = kBlock;
    uint32_t received = forHost, toSend = hostCount;
    switch (channel) {
    case 1:
    case 2:
    case 18:
        received = kBlockBytes;
        break;
    case 3:
    case 19:
        toSend = kBlockBytes;
        break;
    case 6:
        received = toSend = kBlockBytes;
        break;
    default:
        break;
    }
    if (FreezeDataOn)
        received = 0;
    if (unitsReceived)
        *unitsReceived = received;
    if (unitsToSend)
        *unitsToSend = toSend;
    return status;
}

int32_t STRM_VCE_MonitorVCE(int32_t status)
{
    STRM_SREG_ReportDataPumpStatus(static_cast<uint32_t>(status));
    const uint32_t s = static_cast<uint32_t>(status);
    if (s == LastVCEStatus)
        return 1;
    switch (s) {
    case 0:
        break;
    case 1:
        STRM_STAT_PostStreamNotification(STRM_STREAM_VOICE_BEEPS_ENDED);
        break;
    case 2:
    case 8:
        STRM_STAT_SetSubmode(kSubOnline);
        streamState(STRM_STREAM_VOICE_ONLINE);
        FreezeDataOn = 0;
        break;
    case 3:
        STRM_STAT_SetSubmode(kSubPlay);
        streamState(STRM_STREAM_VOICE_PLAY);
        restartStream();
        FreezeDataOn = 0;
        break;
    case 4:
        STRM_STAT_SetSubmode(kSubRecord);
        streamState(STRM_STREAM_VOICE_RECORD);
        restartStream();
        FreezeDataOn = 0;
        break;
    case 5:
        STRM_STAT_SetSubmode(kSubDuplex);
        HW_SetProp(STRM_HWPROP_SPEAKER, 0);
        streamState(STRM_STREAM_VOICE_DUPLEX);
        restartStream();
        FreezeDataOn = 0;
        break;
    case 6: {
        StrmIrqMask mask;
        FlushQueue(&Que[STRM_Q_RX_DATA]);
        break;
    }
    case 9: {
        StrmIrqMask mask;
        FlushQueue(&Que[STRM_Q_TX_DATA]);
        break;
    }
    case 10:
        dleToHost('b');
        break;
    case 11:
        dleToHost('d');
        break;
    case 12:
        dleToHost('c');
        break;
    case 13:
        dleToHost('u');
        break;
    default:
        streamState(STRM_STREAM_VOICE_ERROR);
        break;
    }
    // Once a 0 is stored, every status after it is acted on.
    if (LastVCEStatus != 0)
        LastVCEStatus = s;
    return 1;
}

// Leaves voice: the voice path and the handset line are let go.
void STRM_VCE_Exit(void)
{
    VoiceEnabled = 0;
    HW_SetProp(kPropVoicePath, 0);
    HW_SetProp(kPropHandsetLine, 0);
}

void STRM_VCE_DP_Delete(void)
{
    if (vce_obj) {
        uint8_t area[FLOAT_SAVE_AREA_SIZE];
        const unsigned int token = FloatPrefix(area);
        voice_delete(vce_obj);
        FloatSuffix(token, area);
        vce_obj = nullptr;
    }
    STRM_STAT_SetMode(STRM_MODE_COMMAND);
    STRM_VCE_Exit();
}

extern "C" void STRM_VCE_ReportHandSetHookState(void)
{
    if (sreg(SREG_CLASS) != 8) {
        HW_SetProp(kPropHandsetLine, 0);
        return;
    }
    const bool offHook = HW_GetProp(kPropHandsetOffHook) != 0;
    const int32_t channel = STRM_VCE_GetCurChannel();
    if (offHook && VCESelect != 1 && channel != 18 && channel != 19) {
        HW_SetProp(kPropHandsetLine, 0);
        HW_SetProp(STRM_HWPROP_HOOK, 1);
    }
    if (channel == 6) {
        HW_SetProp(kPropLocalDevice, offHook ? 9 : 1);
        HW_SetProp(kPropLocalDevice2, offHook ? 3 : 1);
    }
    dleToHost(offHook ? 't' : 'h');
}

uint32_t bFDSP_DP_GetDiagnosticsEntry(void *record, uint32_t)
{
    return bFDSP_DP_GetDiagnostics(static_cast<uint32_t *>(record)) ? 1u : 0u;
}

void STRM_VCE_SetEnvironmentalParams(const uint32_t *record)
{
    if (!record || record[1] != kVoiceRecordId)
        return;
    nearEchoDelay = farEchoDelay = record[4] & 0xFFFF;
    voice_set_echo_delays(vce_obj, nearEchoDelay, farEchoDelay);
}

void STRM_VCE_GetEchoDelays(uint32_t *nearDelay, uint32_t *farDelay)
{
    if (nearDelay)
        *nearDelay = nearEchoDelay;
    if (farDelay)
        *farDelay = farEchoDelay;
}
