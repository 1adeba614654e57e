// The stream layer's own interface between its parts (status record,
// controller wrappers, S-register view, diagnostics, hardware wrappers,
// stream queues, connection control, pump manager, interrupt path, ring
// detection).  The controller includes qrbstrm.h only; the parts beneath
// the stream layer that call back into it include strm_services.h; the pump
// adapters it runs are declared in strm_adapters.h.
//
// Contexts: status and notification functions may be called from the sample
// path (bottom half) and from the controller's task; notifications are
// delivered later by the deferred event "LineStateNotification" in process
// context.  Connection control runs in the controller's task.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_INTERNAL_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_INTERNAL_H

#include <stdint.h>

#include "controller/hw/qrbhal.h"
#include "controller/os/sysdep.h"
#include "controller/stream/qrbstrm.h"
#include "controller/stream/queue.h"
#include "controller/stream/strm_proto.h"
#include "controller/stream/strm_services.h"

// Bytes of the envelope's byte areas, each way: what one block of a pump
// may give the host or take from it.
constexpr uint32_t STRM_BYTE_AREA = 1400;

// Interrupts masked for the lifetime of the object (the saved flag word is
// restored, so nesting is harmless).
class StrmIrqMask
{
  public:
    StrmIrqMask()
    {
        sysdep_save_flags(&flags_);
        sysdep_cli();
    }
    ~StrmIrqMask() { sysdep_restore_flags(&flags_); }
    StrmIrqMask(const StrmIrqMask &) = delete;
    StrmIrqMask &operator=(const StrmIrqMask &) = delete;

  private:
    unsigned long flags_ = 0;
};

// ---------------------------------------------------------------------------
// Instance identity and controller wrappers.
struct StrmIdentity {
    uint32_t slave;
    uint32_t booster;
    QRBPORTDATA port;
    uint32_t perfHandle;
    uint32_t opened;
    const char *registryPath;
};
extern StrmIdentity g_strmId;
// The instance number every entry is checked against, and the controller's
// table, both from the controller's data record at open.
extern uint32_t SelfModemId;
extern QrbMdmFunc *pQrbMdmFunc;

// The controller's own modem id, given to its table entries.
#define STRM_CONTROLLER_ID 0

// The stream side of the controller's data and notification entries; each
// takes the controller's modem id first and passes it on.  Without a table
// they answer 0 and call nothing.  The register entries are in
// strm_services.h.
extern "C" {
int QRBMDM_GetQData(int modem, uint8_t *buffer, uint32_t size);
int QRBMDM_PutQData(int modem, const uint8_t *buffer, uint32_t count);
int QRBMDM_StrmNotification(int modem, uint32_t code, uint32_t argument);
int QRBMDM_LineNotification(int modem, uint32_t code, uint32_t argument);
}

// ---------------------------------------------------------------------------
// Status record and state machines.
extern StreamStatus SmgrStatus;
extern uint32_t bModemsConnected;

// The one notification record handed to the deferred event.  Every change
// rewrites it and raises the sequence number, so the handler can tell a
// change that arrived during delivery from one it has already delivered.
typedef int (*StrmNotifyTarget)(int modem, uint32_t code, uint32_t argument);
struct StrmNotifyDesc {
    uint32_t code;
    StrmNotifyTarget target;
    uint32_t argument;
    uint32_t sequence;
};
extern StrmNotifyDesc g_strmNotifyDesc;

void STRM_STAT_Init(void);
void STRM_STAT_ModemInit(void);
uint32_t STRM_STAT_GetSTAT(void *buffer);
StreamStatus *STRM_STAT_GetSTATPtr(void);
uint32_t STRM_STAT_SetMode(uint32_t mode);
uint32_t STRM_STAT_SetSubmode(uint32_t submode);
uint32_t STRM_STAT_SetLineState(uint32_t state);
uint32_t STRM_STAT_SetStreamState(uint32_t state);
uint32_t STRM_STAT_SetSide(uint32_t side);
uint32_t STRM_STAT_SetHook(uint32_t hook);
uint32_t STRM_STAT_SetDP(uint32_t record);
uint32_t STRM_STAT_SetV42(uint32_t v42);
uint32_t STRM_STAT_MTLMDMPresent(uint32_t present);
uint32_t STRM_STAT_SetModemActive(uint32_t active);
uint32_t STRM_STAT_SetDialRequest(uint32_t request);
uint32_t STRM_STAT_SetCallProgStarted(uint32_t started);
void STRM_STAT_SetStreamRate(uint32_t direction, uint32_t rate);
void STRM_STAT_SetStreamSampleNo(uint32_t direction, uint32_t count);
uint32_t STRM_STAT_GetDP(void);
uint32_t STRM_STAT_GetSide(void);
void STRM_STAT_SetDataInjectionRoute(uint32_t route);
void STRM_STAT_SetDialNum(const char *number, uint32_t mode);
const char *STRM_STAT_GetDialNum(void);
uint32_t STRM_STAT_GetDialMode(void);

// Both take a copy of the record made just before the change; 1 when a
// notification was scheduled.
int STRM_STAT_ChangeStreamState(const StreamStatus *snapshot, uint32_t code);
int STRM_STAT_ChangeLineState(const StreamStatus *snapshot, uint32_t code);
// A stream notification without a change of the stream state, delivered
// as the changes are.
void STRM_STAT_PostStreamNotification(uint32_t code);
// Stream_LineStateNotificationHandler, the handler of the deferred event
// "LineStateNotification", is declared in strm_services.h.
// 1 while a notification is queued and its event has not run yet.
uint32_t STRM_STAT_NotificationPending(void);

// modem-active := 1 with interrupts masked.
void STRM_EVNT_ActivateDataPump(void);

// Reads one period of received samples into `in` by the sample source
// route (out: the transmit block for route 3); 1 when the pump should run.
int STRM_SYNT_bSamplesForDataPumpAvailable(int16_t *in, int16_t *out, uint32_t count);

// ---------------------------------------------------------------------------
// S-register view and connection reports.
uint32_t bSTRM_SREG_GetAutoModeSetting(void);
uint32_t bSTRM_SREG_GetAdaptiveAnswerModeSetting(void);
uint32_t uSTRM_SREG_GetDataPump(void);
uint32_t uSTRM_SREG_GetMinSpeed(void);
uint32_t uSTRM_SREG_GetMaxSpeed(void);
uint32_t uSTRM_SREG_GetLineQualityControl(void);
int32_t uSTRM_SREG_GetReceptionAttenuationLevel(void);
int32_t uSTRM_SREG_GetTransmissionAttenuationLevel(void);
uint32_t uSTRM_SREG_GetSpeakerLevel(void);
uint32_t uSTRM_SREG_GetHWControl(void);
uint32_t uSTRM_SREG_GetDebugLevel(void);
uint32_t bSTRM_SREG_GetV42OperableMode(void);
uint32_t uSTRM_SREG_GetAudioSampleRate(void);
// Receive and transmit rates from the tens and units digits of S96.
void uSTRM_SREG_GetAudioSampleRateEx(uint32_t *rxRate, uint32_t *txRate, uint32_t *rxMono,
                                     uint32_t *txMono);
uint32_t uSTRM_SREG_GetTestRegVal(void);
uint32_t uSTRM_SREG_GetTestPar1(void);
uint32_t uSTRM_SREG_GetDebugRegValue(uint32_t n); // 0..4
uint32_t uSTRM_SREG_GetDebugRegValue0(void);      // S170
uint32_t uSTRM_SREG_GetDebugRegValue1(void);      // S171
uint32_t uSTRM_SREG_GetDegradationEnablingState(void);
uint32_t STRM_SREG_uGetAnswerDelay(void);
uint32_t uSTRM_SREG_GetV42OriginatorRequestedMode(void);
uint32_t uSTRM_SREG_GetV42OriginatorFallbackMode(void);
uint32_t uSTRM_SREG_GetV42AnswererMode(void);
uint32_t STRM_SREG_uSinGetAmplitudeValue(void);
uint32_t STRM_SREG_uSinGetStartFrequencyValue(void);
uint32_t STRM_SREG_uSinGetFrequencyStepValue(void);
uint32_t STRM_SREG_uSinGetBusyLoopValue(void);
uint32_t uSTRM_SREG_GetATH1Flag(void);
void STRM_SREG_ClearATH1Flag(void);
uint32_t uSTRM_SREG_GetBellMode(void);
uint32_t uSTRM_SREG_GetTestCommandSubmode(void);
uint32_t uSTRM_SREG_GetMapped28(void);
uint32_t uSTRM_SREG_GetMapped35(void);
uint32_t uSTRM_SREG_GetMapped37(void);
uint32_t STRM_SREG_V90GetPadType(void);
uint32_t STRM_SREG_V90GetPowerReduction(void);
uint32_t STRM_SREG_V90GetProbingMode(void);
uint32_t STRM_SREG_V90GetComputationalMode(void);
uint32_t STRM_SREG_V90GetRegisterValue(uint16_t reg);
uint32_t STRM_SREG_GetLineQuality(void);
void STRM_SREG_SetLineQuality(uint32_t value);
uint32_t STRM_SREG_GetDcRecalibrationPeriod(void);
uint32_t uSTRM_SREG_GetCountry(void);
uint32_t STRM_SREG_BitRateOfCode(uint32_t code); // 0 for codes above 60

void STRM_SREG_SetReportStatus(uint32_t on);
void STRM_SREG_ClearSregImages(void);
void SetCallprogressAttenuationMode(uint32_t on);
uint32_t IsLucentHWDriverUsed(void);
void STRM_SREG_SetLTConfig(void);
void STRM_SREG_ReportConnectionSpeed(uint32_t direction, uint32_t bitRate);
void STRM_SREG_ReportDataPumpStatus(uint32_t status);
void STRM_SREG_ReportActualDataPump(uint32_t id);
void STRM_SREG_ReportRMSValue(uint32_t value);
void STRM_SREG_ReportSNRValue(uint32_t value);
void STRM_SREG_ReportRTS(uint32_t value);
void STRM_SREG_ReportDSR(uint32_t value);
void STRM_SREG_ReportCD(uint32_t value);
void STRM_SREG_ReportLeastTestResult(uint32_t value);
void STRM_SREG_ReportMostTestResult(uint32_t value);
void STRM_SREG_ReportCPUTypeResult(uint32_t value);
void STRM_SREG_SetDebugRegValue(uint32_t n, uint32_t value); // 0..4
void STRM_SREG_SetDebugRegValue0(uint32_t value);            // S170
void STRM_SREG_SetDebugRegValue1(uint32_t value);            // S171
void STRM_SREG_SetDebugRegValue2(uint32_t value);            // S172
void STRM_SREG_SetDebugRegValue3(uint32_t value);            // S173
void STRM_SREG_SetDebugRegValue4(uint32_t value);            // S174
void STRM_SREG_SinSetAmplitudeValue(uint32_t value);
void STRM_SREG_SinSetStartFrequencyValue(uint32_t value);
void STRM_SREG_SinSetFrequencyStepValue(uint32_t value);
void STRM_SREG_SinSetBusyLoopValue(uint32_t value);
void STRM_SREG_SetAnswerDelay(uint32_t value);

// ---------------------------------------------------------------------------
// Diagnostics record.
extern uint32_t oDiagnosticResults[STRM_DIAG_WORDS];
int32_t ResetDiagnostics(void);
void GetDiagnosticResults(uint32_t *buffer);
void RegisterTerminationCause(uint32_t code);
void RegisterDPChange(uint32_t record);
typedef void (*StrmStatisticsEntry)(uint32_t *record);
void InitiateStatisticsUpdate(StrmStatisticsEntry entry);
void InitiateV42StatisticsCollection(void);
void PrintDiagnostics(void);

// ---------------------------------------------------------------------------
// Hardware wrappers over qrbhal; all answer 0 while no instance is open.
// The property calls are in strm_services.h.
extern void *g_strmHwInstance;
extern "C" {
int HW_Init(const char *name); // 0 on success, 1 without an instance
int HW_Release(void);
int HW_Start(const STARTPARAM *start);
int HW_Stop(void);
int HW_Read(int16_t *buffer, uint32_t count);
int HW_Write(const int16_t *buffer, uint32_t count);
int HW_PlayVoice(const int16_t *buffer, uint32_t count);
int HW_CaptureVoice(int16_t *buffer, uint32_t count);
}
// A float sample to 16 bits: toward zero, saturated to +-32767.
int16_t STRM_FloatToSample(float value);

// ---------------------------------------------------------------------------
// Stream queues.
#define STRM_QUEUE_COUNT 11
#define STRM_Q_RAW_RX 0 // raw samples toward the controller
#define STRM_Q_RAW_TX 1 // raw data from the controller
#define STRM_Q_SMALL 3
#define STRM_Q_RX_DATA 4   // received data toward the controller
#define STRM_Q_TX_DATA 5   // transmit data from the controller
#define STRM_Q_INJECTION 7 // sample-injection source
extern QueueDesc Que[STRM_QUEUE_COUNT];
int InitQues(void);
void DeleteQues(void);
void StrmQueFlush(void);

// ---------------------------------------------------------------------------
// Connection control.
#define STRM_HWPROP_CAPS 0
#define STRM_HWPROP_RING_ENABLE 1
#define STRM_HWPROP_HOOK 2
#define STRM_HWPROP_CALLER_ID 3
#define STRM_HWPROP_PTC_SIZE 4
#define STRM_HWPROP_CALLBACK 5
#define STRM_HWPROP_SPEAKER 6
#define STRM_HWPROP_TX_ATTEN 8
#define STRM_HWPROP_RX_ATTEN 10
#define STRM_HWPROP_SAMPLE_DELAY 11 // the converter's single-sample delay
#define STRM_HWPROP_GENERAL_HOOK 28
#define STRM_HWPROP_SAMPLING 47
#define STRM_HWPROP_NOTIFICATION 86 // lines of the last hardware notification
#define STRM_HWPROP_LINE_TEST 89
#define STRM_HWPROP_LINE_MONITOR 113

#define STRM_CAPS_HW_CALLER_ID 0x2000

int32_t CommInit(const QrbMdmData *data);
int32_t CommOpen(void);
int32_t CommClose(void);
int32_t CommStart(uint32_t side);
int32_t CommDial(uint32_t mode, const char *number);
int32_t SetHookState(uint32_t onHook);
int32_t CommEscape(uint32_t type, uintptr_t argument);
void HandleSRegChange(uint32_t reg);
// The record index that a start with this protocol setting begins with
// (before the automode and V.8bis choices).
uint32_t STRM_RecordForProtocol(uint32_t protocol, uint32_t side);
extern uint32_t bHasNILDPRun;

// ---------------------------------------------------------------------------
// Pump manager.  DataPumpReplacementHandler, the handler of the deferred
// event "Datapump Replacement", is declared in strm_services.h.
extern uint32_t CurrentModemProtocol;
extern uint32_t DPCreated;
uint32_t STRM_MDM_Init(void);
int32_t STRM_MDM_CreateDP(uint32_t side, uint32_t record);
int32_t STRM_MDM_RemoveDP(void);
void STRM_MDM_ControlledOnhook(void); // hang the pump up in a controlled way
void STRM_MDM_ReportDisconnection(void);
// The status watch of automode's candidate pumps: replaces the pump by the
// detector's choice or reports the disconnection; answers the status.
int32_t AutoModeMonitor(int32_t status);
void STRM_MDM_InitStatistics(void);
void EnableV42Deletion(void);
void ClearDisconnectionDelayFlag(void);
void SetForceStreamModeOnCreateDPFlag(uint32_t value);
void RequestUnnecessaryDriversUnloading(void);
void CancelDriversUnloadingRequests(void);
uint32_t IsFaxActive(void);
void TryUpdatingStatistics(uint32_t record);
// Stream control: kind 0 is the sample stream, 1 its transmit side; other
// kinds do nothing and answer 0.  A start answers 1 when the hardware
// started (property 1 := 1 when it refused).
#define STRM_STREAM_SAMPLES 0
#define STRM_STREAM_TX_SIDE 1
uint32_t QRB_HW_StartStream(uint32_t kind = STRM_STREAM_SAMPLES);
uint32_t QRB_HW_StopStream(uint32_t kind);
uint32_t QRB_HW_OpenStream(uint32_t direction, uint32_t rate);
uint32_t QRB_HW_CloseStream(uint32_t direction);

// Requests of the pump manager, carried out by the deferred event
// "Datapump Replacement": 0xFFFF is no record.
#define STRM_DP_NONE 0xFFFF
// Nothing pending, no automode, no silence (at the stream's init).
void STRM_MDM_ResetManager(void);
void SwitchDataPumpsConditionally(uint32_t side, uint32_t remove, uint32_t create);
void STRM_MDM_ReplaceDataPump(uint32_t record);
// Withdraws what is pending and removes the pump in the caller's context
// (the stream's close).
void STRM_MDM_RemoveDPNow(void);
// Creation and removal in the caller's context (the event's handler).
int32_t STRM_MDM_CreateDPSynchronically(uint32_t side, uint32_t record);
void STRM_MDM_RemoveDPSynchronically(void);
// The answer-delay silence: the record it is followed by, and its end.
uint32_t STRM_MDM_SinNextModemProtocol(void);
void STRM_MDM_SinCompletedTXPeriod(void);
uint32_t STRM_MDM_bGetSilenceDataPumpNextDuringAutoMode(void);
void STRM_MDM_SetNextModemProtocol(uint32_t record);
void RequestAllLoadedDriversUnloading(void);
uint32_t HasK56AskedForRateDecrease(void);
void AcknowledgeK56RequestForRateDecrease(void);
uint32_t HasV90AskedForRateDecrease(void);
void AcknowledgeV90RequestForRateDecrease(void);
void QRBSTRM_MDMSetExternalV42Mode(uint32_t flag);
uint32_t QRBSTRM_bMDMGetRemoteV42ModeIndicator(void);
// The manager's flags that the envelope shares.
uint32_t STRM_MDM_IsExternalV42(void);
uint32_t STRM_MDM_IsV42DeletionPrevented(void);
void STRM_MDM_PreventV42Deletion(void);
uint32_t STRM_MDM_IsDisconnectionDelayed(void);
void STRM_MDM_StartDisconnectionDelay(void);
uint32_t STRM_MDM_TakeFirstPTCRequest(void);
void STRM_MDM_SetFirstPTCRequest(void);
void STRM_MDM_SetK56RateDecrease(void);
void STRM_MDM_SetV90RateDecrease(void);
void STRM_MDM_ResetRunTimeValues(ModemProtocolRecord *r);

// Statistics of the envelope.
struct StrmStatistics {
    uint32_t charsAccepted;
    uint32_t charsTransmitted;
    uint32_t avgRxRate;
    uint32_t avgTxRate;
    uint32_t lastStatus; // low half of word 41
    uint32_t bitRate;    // low half of word 38, 0 while the modem is idle
    uint32_t bitRate2;
};
void STRM_MDM_GetStatistics(StrmStatistics *stats);
// Constellation points of 8 bytes; at most this many are kept.
#define STRM_CONSTELLATION_POINTS 500
void STRM_MDM_SetConstelationInfo(const void *points, uint32_t count);
uint32_t STRM_MDM_GetConstelation(void *buffer, uint32_t most);
void STRM_MDM_GetDiagnostics(uint32_t *record);
// The on-line monitor: flag word, then 1024 samples.
void STRM_MDM_GetOnLineData(uint32_t *record);
void GetSamplesBufsADR(int16_t **in, int16_t **out);
// The error-control session of the envelope.
void InitV42Session(uint32_t mode, uint32_t creating);
void STRM_MDM_DeleteV42Session(void);
uint32_t STRM_MDM_IsV42Created(void);
void STRM_MDM_DeleteExternalInstance(void);
// When the sample stream last stopped (the 32-bit microsecond clock, which
// wraps: compare by difference).
uint32_t STRM_MDM_GetLastStopTimeUs(void);
// S29 as it was when the sample stream last started.
uint32_t STRM_MDM_SpeakerModeAtStart(void);
void STRM_MDM_ActivateDataPumpProcess(void); // one period of the current pump
// Packing of the record's framing for `mode`, as a creation or a change.
void InitPackingMode(uint32_t mode, uint32_t creating);

// Queries of the running record and its start setting.
uint32_t IsK56Active(void);
uint32_t IsV90Active(void);
uint32_t GetLinkPhase(void); // STRM_LINK_CREATED without a pump
ModemProtocolRecord *STRM_MDM_GetCurrentModemData(void);
uint32_t STRM_MDM_uSteadyStateV90PTCSize(void); // 48 or 192
uint32_t STRM_MDM_uSteadyStateV90PTCsNo(void);
uint32_t STRM_MDM_uMaxManagablePendingInts(void);
// 1 (and one more counted) while the record allows a retrain at the limit.
uint32_t IsRetrainPermittedOnReachingNestedInterruptsLimit(void);
uint32_t STRM_MDM_IsDisconnectionFromRemote(void);
void STRM_MDM_ClearDisconnectionFromRemote(void);
// Retrains and renegotiations: nothing when the record lacks the entry;
// the selective retrain only in data mode or an established link.
void STRM_MDM_InitiateRetrain(void);
void STRM_MDM_InitiateRateRenegotiation(void);
void STRM_MDM_InitiateRetrainSelectively(void);
// Table setters of the pump adapters.  A period of more than
// STRM_PERIOD_SAMPLES_MAX samples is refused (answer 0).
int32_t SetDPSampleRateAndPTCSize(uint32_t record, uint32_t rate, uint32_t ptcSize);
void SetDPSampleRateForcing(uint32_t record, uint32_t value);
void SetDPPTCGap(uint32_t record, uint32_t gap);
uint32_t GetActualK56PTCSize(void);
// Called by the V.90 pump: a baud of 0xFFFF keeps the baud rate; a baud
// of 0 keeps the bits per baud.
int STRM_MDM_SetAdaptiveBitAndBaudRate(uint32_t bitRate, uint32_t secondRate, uint32_t baud);
uint32_t usSTRM_MDM_GetDelayInSamples(uint32_t property);
// The data submode's round-trip test, once per period.
void HandleStrmMdmSubMode(void);

// The controller exchange of the per-period path: at most 1280 bytes per
// call, again until nothing moves.  Results are the bytes moved.
#define STRM_COMM_CHUNK 1280
#define STRM_HWPROP_FLOW_CONTROL 106 // 1 data handed over, 2 transmit queue full
uint32_t STRM_MDM_ReadCommPortData(const StreamStatus *status, QueueDesc *queue);
uint32_t STRM_MDM_WriteCommPortData(const StreamStatus *status, QueueDesc *queue);
uint32_t STRM_MDM_FlushCommPortData(const StreamStatus *status, QueueDesc *queue);

// ---------------------------------------------------------------------------
// Interrupt path (bottom half).  Init and Close (the task that delivers
// hardware notifications) run at the stream's open and close.
int32_t STRM_IRQ_OnInterrupt(uintptr_t argument, uint32_t flags);
void STRM_IRQ_ResetVars(void);
void STRM_IRQ_SetDataPumpHandlingMode(uint32_t mode);
uint32_t STRM_IRQ_IsInterruptOn(void);
void STRM_IRQ_ClearPendingInts(void);
int STRM_IRQ_Init(void);
void STRM_IRQ_Close(void);
// Hands up to `most` lines (null-terminated list, each read no further
// than `lineSize` bytes) to the controller as stream notification 80, from
// the notification task; the lines are copied and cut to the bounds below.
void STRM_IRQ_QueueNotificationLines(char *const *lines, uint32_t most, uint32_t lineSize);
// Event-queue entries that the queue holds at most.
#define STRM_IRQ_QUEUE_ENTRIES 10
// Hardware-notification lines kept for the controller, each terminated.
#define STRM_IRQ_NOTE_LINES 8
#define STRM_IRQ_NOTE_LINE_SIZE 96
// Diagnostics of the interrupt path.
struct StrmIrqStats {
    uint32_t gap;            // microseconds between the last two arrivals
    uint32_t processingTime; // microseconds the last event took
    uint32_t cpuLoad;        // percent
    uint32_t lastFlags;      // flags of the last handled event
};
void STRM_IRQ_GetStats(StrmIrqStats *stats);

// ---------------------------------------------------------------------------
// Ring detection.  ActivateTimerHandler, the handler of the deferred event
// "Ring timer", is declared in strm_services.h.
void STRM_RING_Init(void);
void STRM_RING_Close(void);
void STRM_RING_ResetRingTrain(void);
void STRM_RING_GetRingTrain(void *record);
void STRM_RING_RingInt(void); // one ring indication (bottom half)

#endif
