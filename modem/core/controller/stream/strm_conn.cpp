// Connection control: what the stream layer does when the controller opens
// or closes the modem, starts a connection, dials, changes the hook or sends
// an escape request, and the stream layer's own start and end.
#include "controller/country/country.h"
#include "controller/country/events.h"
#include "controller/country/optmod.h"
#include "controller/registry/general_params.h"
#include "controller/registry/registry.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"
#include "controller/stream/strm_v90.h"
#include "linux24/kernel.h"
#include "lowspeed/dc_remover.h"
#include "lowspeed/dialler.h"
#include "lowspeed/float_section.h"

uint32_t bHasNILDPRun;

namespace
{

constexpr uint32_t kStreamRate = 8000;
constexpr uint32_t kBlockSamples = 160;
constexpr uint32_t kHwNameSize = 256;
constexpr uint32_t kSamplingSchemeIdle = 3;
constexpr uint32_t kFaxSetting = 100;
constexpr int kExitWaits = 100;
constexpr unsigned long kExitWaitMs = 10;

char hwLayerName[kHwNameSize];
uint32_t clockDeviationRead;
// The dial's parameter list for call progress.
uint32_t dialParams[STRM_DIAL_PARAMS];
StreamStatus snapshot;

void refreshSnapshot()
{
    STRM_STAT_GetSTAT(&snapshot);
}

uint32_t sreg(uint16_t n)
{
    return static_cast<uint32_t>(QRBMDM_GetSRegister(STRM_CONTROLLER_ID, n)) & 0xFF;
}

void putSreg(uint16_t n, uint32_t value)
{
    QRBMDM_PutSRegister(STRM_CONTROLLER_ID, n, static_cast<int>(value));
}

uintptr_t level(int32_t dB)
{
    return static_cast<uintptr_t>(static_cast<intptr_t>(dB));
}

// Reads register n, lets the validator correct it and writes back a
// replaced value only.
void validateRegister(uint16_t n, int (*validator)(int *))
{
    int value = static_cast<int>(sreg(n));
    if (validator(&value) != 1)
        putSreg(n, static_cast<uint32_t>(value));
}

bool isModeless(uint32_t record)
{
    return record == STRM_DP_VOICE || record == STRM_DP_CALLER_ID;
}

bool allowsAutomode(uint32_t record)
{
    if (record >= STRM_DP_COUNT)
        return false;
    uint32_t cls = ModemProtocolDataBase[record].automodeClass;
    return cls == 1 || (cls == 2 && bSTRM_SREG_GetAdaptiveAnswerModeSetting());
}

// Float section around code that touches single-precision values.
class FloatSection
{
  public:
    FloatSection() { token_ = FloatPrefix(area_); }
    ~FloatSection() { FloatSuffix(token_, area_); }
    FloatSection(const FloatSection &) = delete;
    FloatSection &operator=(const FloatSection &) = delete;

  private:
    uint32_t token_;
    alignas(8) uint8_t area_[FLOAT_SAVE_AREA_SIZE];
};

void storeClockDeviation()
{
    FloatSection fs;
    float deviation = GetClockDeviation();
    uint32_t bits = 0;
    sysdep_memcpy(&bits, &deviation, sizeof(bits));
    SetRegistryDword(REG_ID_CLOCK_DEVIATION, bits);
    SetRegistryDword(REG_ID_CONNECTION_TYPE, static_cast<unsigned long>(GetConnectionType()));
}

void loadClockDeviation()
{
    FloatSection fs;
    uint32_t bits = static_cast<uint32_t>(GetRegistryDword(REG_ID_CLOCK_DEVIATION, 0));
    float deviation;
    sysdep_memcpy(&deviation, &bits, sizeof(deviation));
    SetClockDeviation(deviation);
}

void startSilentPump()
{
    bHasNILDPRun = 1;
    STRM_SREG_ClearATH1Flag();
    STRM_MDM_CreateDP(STRM_SIDE_ORIGINATE, STRM_DP_NIL);
    STRM_STAT_SetMode(STRM_MODE_DATA);
    STRM_STAT_SetSubmode(STRM_SUBMODE_PUMP);
    STRM_STAT_SetSide(STRM_SIDE_ORIGINATE);
    StrmQueFlush();
    STRM_EVNT_ActivateDataPump();
}

} // namespace

// ---------------------------------------------------------------------------
// Module start and end.

int32_t QRB_INIT_Initialize(void)
{
    STRM_STAT_Init();
    STRM_STAT_SetDataInjectionRoute(0);
    event_scheduler_init();
    InitDriverLoadStates();
    CreateSADPTSXFObject();
    return InitQues() ? 1 : 0;
}

int32_t QRB_INIT_Exit(void)
{
    // Pending events (a notification, a pump replacement) must not run
    // after their tasks are freed: cancel them first.
    event_cancel_all();
    // A queued task cannot be withdrawn: no further notification is
    // posted, and the one still queued is let run before its task is freed.
    // Should it never run, the tasks are kept rather than freed under it.
    SmgrStatus.maskStreamNotify = 0;
    SmgrStatus.maskLineNotify = 0;
    // Module stop runs in process context: every event still queued (pump
    // replacement, ring timer, call-progress deletion) runs now, while its
    // task and the queues are still there.
    flush_scheduled_tasks();
    for (int wait = 0; wait < kExitWaits && STRM_STAT_NotificationPending(); ++wait)
        sysdep_sleep(kExitWaitMs);
    bool drained = !STRM_STAT_NotificationPending();
    STRM_STAT_Init();
    DeleteQues();
    DeleteSADPTSXFObject();
    if (drained)
        event_scheduler_free();
    return 1;
}

// ---------------------------------------------------------------------------
// Open and close.

int32_t CommInit(const QrbMdmData *data)
{
    SelfModemId = data->modemId;
    pQrbMdmFunc = data->func;
    g_strmId.port.baseIo = data->baseIo;
    g_strmId.port.irq = data->irq;
    g_strmId.port.devnode = data->devnode;
    g_strmId.port.portNumber = data->portNumber;
    g_strmId.port.registryPath = data->registryPath;
    g_strmId.registryPath = data->registryPath;
    SetRegistryDevicePath(data->registryPath);
    STRM_MDM_Init();
    g_strmId.perfHandle = data->perfHandle;
    g_strmId.opened = 1;
    return 0;
}

// A direction of the stream opened at rate: its rate and block; the
// receive side (the sample stream) also takes the interrupt callback and
// ring detection.
uint32_t QRB_HW_OpenStream(uint32_t direction, uint32_t rate)
{
    if (direction != STRM_STREAM_SAMPLES && direction != STRM_STREAM_TX_SIDE)
        return 0;
    STRM_STAT_SetStreamRate(direction, rate);
    STRM_STAT_SetStreamSampleNo(direction, kBlockSamples);
    if (direction == STRM_STREAM_SAMPLES) {
        HW_SetProp(STRM_HWPROP_CALLBACK, reinterpret_cast<uintptr_t>(&STRM_IRQ_OnInterrupt));
        HW_SetProp(STRM_HWPROP_RING_ENABLE, 1);
    }
    return 1;
}

// Closing the receive side stops the hardware and lets the callback and
// ring detection go; the transmit side has nothing of its own to let go.
uint32_t QRB_HW_CloseStream(uint32_t direction)
{
    if (direction != STRM_STREAM_SAMPLES && direction != STRM_STREAM_TX_SIDE)
        return 0;
    if (direction == STRM_STREAM_SAMPLES) {
        HW_Stop();
        HW_SetProp(STRM_HWPROP_RING_ENABLE, 0);
        HW_SetProp(STRM_HWPROP_CALLBACK, 0);
    }
    return 1;
}

int32_t CommOpen(void)
{
    GetRegistryString(REG_ID_HAL_NAME, hwLayerName, kHwNameSize);
    if (HW_Init(hwLayerName) != 0)
        return -1;
    validateRegister(45, ValidateSignalTransmissionLevel);
    STRM_STAT_ModemInit();
    STRM_STAT_SetMode(STRM_MODE_COMMAND);
    STRM_STAT_SetSubmode(STRM_SUBMODE_IDLE);
    LoadGeneralDataFromRegistry();
    LoadCountryDataFromRegistry();
    STRM_RING_Init();
    STRM_IRQ_Init();
    QRB_HW_OpenStream(STRM_STREAM_TX_SIDE, kStreamRate);
    QRB_HW_OpenStream(STRM_STREAM_SAMPLES, kStreamRate);
    refreshSnapshot();
    STRM_MDM_InitStatistics();
    return 0;
}

int32_t CommClose(void)
{
    STRM_RING_Close();
    QRB_HW_CloseStream(STRM_STREAM_SAMPLES);
    STRM_IRQ_Close();
    STRM_STAT_ModemInit();
    STRM_MDM_RemoveDPNow();
    // A session kept across pumps ends with the stream.
    STRM_MDM_DeleteV42Session();
    refreshSnapshot();
    STRM_MDM_InitStatistics();
    sysdep_memset(dialParams, 0, sizeof(dialParams));
    g_strmId.perfHandle = 0;
    HW_SetProp(STRM_HWPROP_GENERAL_HOOK, 0);
    HW_Release();
    g_strmId.opened = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Start.

uint32_t STRM_RecordForProtocol(uint32_t protocol, uint32_t side)
{
    switch (protocol) {
    case PUMP_CALLER_ID:
        return STRM_DP_CALLER_ID;
    case PUMP_V21:
        return STRM_DP_V21;
    case PUMP_V22:
    case PUMP_BELL212:
        return STRM_DP_V22;
    case PUMP_V23:
        return STRM_DP_V23;
    case PUMP_V32:
        return STRM_DP_V32;
    case PUMP_K56FLEX:
    case PUMP_K56FLEX_OR_V90:
        return side == STRM_SIDE_ORIGINATE ? STRM_DP_K56FLEX : STRM_DP_V8;
    case PUMP_V90:
    case PUMP_V90_ALTERNATE:
        return STRM_DP_V8;
    case PUMP_FAX:
        return STRM_DP_FAX;
    case PUMP_BELL103:
        return STRM_DP_BELL103;
    case PUMP_V22BIS:
        return STRM_DP_V22BIS;
    case PUMP_V32BIS:
        return STRM_DP_V32BIS;
    case PUMP_VOICE:
        return STRM_DP_VOICE;
    case PUMP_TEST:
        return STRM_DP_TEST;
    case PUMP_SINE:
        return STRM_DP_SINE;
    default:
        return STRM_DP_V8;
    }
}

int32_t CommStart(uint32_t side)
{
    STRM_SREG_ClearSregImages();
    putSreg(SREG_SIDE, side);
    refreshSnapshot();
    STRM_MDM_InitStatistics();
    QRB_HW_StopStream(0);
    STRM_AUTO_RequireAnswerTone();
    STRM_V34_ClearRetrainOccurred();

    uint32_t protocol;
    if (side == STRM_SIDE_CALLER_ID) {
        if (sreg(SREG_CALLER_ID) == 0 || (HW_GetProp(STRM_HWPROP_CAPS) & STRM_CAPS_HW_CALLER_ID))
            return 0;
        protocol = PUMP_CALLER_ID;
    } else {
        protocol = uSTRM_SREG_GetDataPump();
    }

    bool automode = false;
    if (bSTRM_SREG_GetAutoModeSetting() && protocol != PUMP_SINE)
        automode = allowsAutomode(STRM_RecordForProtocol(protocol, side));
    EnableV42Deletion();

    uint32_t record = STRM_DP_AUTOMODE;
    bool create = true;
    if (!automode) {
        record = STRM_RecordForProtocol(protocol, side);
        if ((protocol == PUMP_V90 || protocol == PUMP_V90_ALTERNATE) && side == STRM_SIDE_ANSWER)
            ScheduleDriverLoading(DRIVER_INDEX_V90);
        if (protocol == PUMP_TEST) {
            putSreg(SREG_MODULATION, PUMP_K56FLEX);
            // Loaded first, then marked as needed: a module already marked
            // needed is not loaded.
            ScheduleDriverLoading(DRIVER_INDEX_TEST);
            RegisterNecessaryDriver(DRIVER_INDEX_TEST);
        }
        if (record == STRM_DP_FAX && side == STRM_SIDE_ORIGINATE && IsFaxActive())
            create = false;
    }

    if (IsV8BisRequired() && (protocol == PUMP_V34 || protocol == PUMP_K56FLEX ||
                              protocol == PUMP_K56FLEX_OR_V90 || protocol == PUMP_V90)) {
        record = STRM_DP_V8BIS;
        AcknowledgeV8BisRequirement();
    } else if (record == STRM_DP_K56FLEX) {
        record = STRM_DP_V8;
    }

    if (!isModeless(record))
        STRM_STAT_SetSide(side);
    if (create) {
        STRM_MDM_RemoveDP();
        if (!isModeless(record))
            SetForceStreamModeOnCreateDPFlag(1);
        STRM_MDM_CreateDP(side, record);
    } else {
        QRB_HW_StartStream();
        HW_SetProp(STRM_HWPROP_SPEAKER, uSTRM_SREG_GetSpeakerLevel());
    }
    if (!isModeless(record)) {
        STRM_STAT_SetMode(STRM_MODE_DATA);
        STRM_STAT_SetSubmode(STRM_SUBMODE_PUMP);
        STRM_STAT_SetSide(side);
    }
    StrmQueFlush();
    STRM_EVNT_ActivateDataPump();
    refreshSnapshot();
    return 0;
}

// ---------------------------------------------------------------------------
// Dial.

int32_t CommDial(uint32_t mode, const char *number)
{
    QRB_HW_StopStream(0);
    if (bHasNILDPRun) {
        STRM_STAT_SetMode(STRM_MODE_COMMAND);
        STRM_STAT_SetSubmode(STRM_SUBMODE_IDLE);
        bHasNILDPRun = 0;
    }
    ScheduleDriverLoading(DRIVER_PRELOAD);
    if (!number)
        number = "";
    sysdep_memset(dialParams, 0, sizeof(dialParams));
    dialParams[0] = mode;
    STRM_CALL_Create(static_cast<uint32_t>(sysdep_strlen(number)), number, dialParams);
    SetHookState(0);
    if (uSTRM_SREG_GetDataPump() == kFaxSetting)
        STRM_MDM_CreateDP(STRM_SIDE_ORIGINATE, STRM_DP_FAX);
    else
        QRB_HW_StartStream();
    uint32_t s29 = sreg(SREG_SPEAKER_MODE);
    HW_SetProp(STRM_HWPROP_SPEAKER, (s29 == 1 || s29 == 2) ? uSTRM_SREG_GetSpeakerLevel() : 0);
    STRM_EVNT_ActivateDataPump();
    return 0;
}

// ---------------------------------------------------------------------------
// Hook.

int32_t SetHookState(uint32_t onHook)
{
    refreshSnapshot();
    STRM_MDM_ControlledOnhook();
    HW_SetProp(STRM_HWPROP_HOOK, onHook);
    STRM_STAT_SetHook(static_cast<uint32_t>(HW_GetProp(STRM_HWPROP_HOOK)));

    if (onHook) {
        bHasNILDPRun = 0;
        STRM_IRQ_ResetVars();
        HW_SetProp(STRM_HWPROP_SPEAKER, 0);
        STRM_CALL_Clear(nullptr);
        HW_SetProp(STRM_HWPROP_SAMPLING, kSamplingSchemeIdle);
        QRB_HW_StopStream(0);
        HW_SetProp(STRM_HWPROP_RING_ENABLE, 1);
        EnableV42Deletion();
        RequestUnnecessaryDriversUnloading();
        STRM_MDM_RemoveDP();
        STRM_STAT_SetMode(STRM_MODE_COMMAND);
        STRM_STAT_SetSubmode(STRM_SUBMODE_IDLE);
        STRM_RING_ResetRingTrain();
        if (clockDeviationRead) {
            // Written once per call: the deviation was read at the off-hook.
            storeClockDeviation();
            clockDeviationRead = 0;
        }
    } else {
        CancelDriversUnloadingRequests();
        ClearDisconnectionDelayFlag();
        SetForceStreamModeOnCreateDPFlag(0);
        printDriverInformation();
        DCR_reset(GetDcrInitialWaitTime(), GetDcrIntegrationTime(),
                  GetDcrWaitTimeAfterRecalibration(), GetDcrMinDcLevelForRecalibration(),
                  GetDcrFilterationMode(),
                  static_cast<int>(STRM_SREG_GetDcRecalibrationPeriod() * 10));
        HW_SetProp(STRM_HWPROP_SPEAKER, uSTRM_SREG_GetSpeakerLevel());
        HW_SetProp(STRM_HWPROP_TX_ATTEN, level(uSTRM_SREG_GetTransmissionAttenuationLevel()));
        HW_SetProp(STRM_HWPROP_RX_ATTEN, level(uSTRM_SREG_GetReceptionAttenuationLevel()));
        if (uSTRM_SREG_GetATH1Flag())
            startSilentPump();
        ResetDiagnostics();
        STRM_V8BIS_MarkNotRun();
        loadClockDeviation();
        clockDeviationRead = 1;
    }
    return static_cast<int32_t>(SmgrStatus.hook);
}

// ---------------------------------------------------------------------------
// Escape requests and S-register changes.

int32_t CommEscape(uint32_t type, uintptr_t argument)
{
    refreshSnapshot();
    switch (type) {
    case STRM_ESC_DTE_SPEED:
    case STRM_ESC_FCLASS:
        return 0;
    case STRM_ESC_VOLUME:
        HW_SetProp(STRM_HWPROP_SPEAKER, argument);
        return 0;
    case STRM_ESC_RELOAD:
        LoadGeneralDataFromRegistry();
        LoadCountryDataFromRegistry();
        return 0;
    case STRM_ESC_SREG_CHANGED:
        HandleSRegChange(static_cast<uint32_t>(argument));
        return 0;
    case STRM_ESC_CHECK_DIAL: {
        const char *number = reinterpret_cast<const char *>(argument);
        if (!number)
            return 1;
        FloatSection fs;
        return IsDialStringInvalid(number) ? 1 : 0;
    }
    case STRM_ESC_DIAGNOSTICS:
        if (argument)
            GetDiagnosticResults(reinterpret_cast<uint32_t *>(argument));
        return 0;
    case STRM_ESC_RING_TRAIN:
        if (argument)
            STRM_RING_GetRingTrain(reinterpret_cast<void *>(argument));
        return 0;
    case STRM_ESC_RESET_RING_TRAIN:
        STRM_RING_ResetRingTrain();
        return 0;
    case STRM_ESC_COUNTRY_NAME: {
        StrmCountryNameRequest *req = reinterpret_cast<StrmCountryNameRequest *>(argument);
        if (req && req->buffer && req->length) {
            const char *name = GetCurrentCountryName();
            sysdep_strncpy(req->buffer, name ? name : "", req->length);
            req->buffer[req->length - 1] = 0;
        }
        return 0;
    }
    case STRM_ESC_LINE_TEST:
        if (argument >= 34 && argument <= 37)
            HW_SetProp(STRM_HWPROP_LINE_TEST, argument - 34);
        return 0;
    case STRM_ESC_LINE_MONITOR_ON:
        HW_SetProp(STRM_HWPROP_LINE_MONITOR, 1);
        return 0;
    case STRM_ESC_LINE_MONITOR_OFF:
        HW_SetProp(STRM_HWPROP_LINE_MONITOR, 0);
        return 0;
    default:
        return STRM_ESC_UNKNOWN;
    }
}

void HandleSRegChange(uint32_t reg)
{
    switch (reg) {
    case SREG_AUTO_ANSWER_RINGS:
        validateRegister(SREG_AUTO_ANSWER_RINGS, ValidateRingCountForAutoanswer);
        break;
    case SREG_DIAL_TONE_WAIT:
        validateRegister(SREG_DIAL_TONE_WAIT, ValidateDialToneWaitTime);
        break;
    case SREG_CARRIER_WAIT:
        validateRegister(SREG_CARRIER_WAIT, ValidateNoAnswerTimeOut);
        break;
    case SREG_DTMF_SPEED:
        validateRegister(SREG_DTMF_SPEED, ValidateDTMFDialSpeed);
        break;
    case SREG_TX_LEVEL:
        validateRegister(SREG_TX_LEVEL, ValidateSignalTransmissionLevel);
        break;
    case SREG_CALLER_ID:
        if (HW_GetProp(STRM_HWPROP_CAPS) & STRM_CAPS_HW_CALLER_ID)
            HW_SetProp(STRM_HWPROP_CALLER_ID, sreg(SREG_CALLER_ID));
        break;
    default:
        break;
    }
}
