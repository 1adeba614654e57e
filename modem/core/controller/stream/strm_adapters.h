// The pump adapters as the stream layer calls them beside the protocol
// table: call progress, the handshake adapters' flags, the fax, voice and
// V.8 adapters behind the controller's commands, and the loaders of the
// optional modules that the pump, fax and test adapters own.  Each adapter
// defines its part; until an adapter exists, a marked stand-in answers for
// it.
//
// Contexts: the controller's task, except STRM_CALL_Clear, which also runs
// as the deferred event "Delete Callprog", and the loaders, which run where
// optional modules are loaded (process context: the module loader sleeps).
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_ADAPTERS_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_ADAPTERS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Call progress.  The context of STRM_CALL_Create is the dial's parameter
// list; its first word is the dial mode ('T' tone, 'P' pulse).
#define STRM_DIAL_PARAMS 4
int32_t STRM_CALL_Create(uint32_t length, const char *number, void *context);
// The deferred event's argument, null when called directly.
void STRM_CALL_Clear(void *argument);
uint32_t IsV8BisRequired(void);
void AcknowledgeV8BisRequirement(void);
// One period of call progress (interrupt path, inside a float section),
// and the monitor that turns its message into the line state.
void STRM_CALL_Progress(void);
void STRM_CALL_Monitor(int32_t message);
// The dialler's hardware operations: pulse make and break times (ms), one
// pulse digit (1 to 10 breaks), ready once the digit is out, the
// last pulse digit dialled.
void SetMakeTime(uint32_t ms);
void SetBreakTime(uint32_t ms);
void DialDigit(uint32_t pulses);
uint32_t IsDialerReady(void);
void LastPulseDigitDialed(void);
// 1 while the dial runs blind (without listening for the dial tone).
uint32_t STRM_CALL_IsBlindDial(void);

// Fax, voice and V.8 adapters reached through the controller's interface.
int32_t STRM_FAX_FaxClass1(uint32_t command, uintptr_t argument);
int32_t STRM_VCE_Command(uint32_t command, uintptr_t a1, uintptr_t a2, uintptr_t a3);
void StrmV8ProccessATCommand(const void *settings);
// The voice adapter's channel (which way voice samples and data flow; 119
// while a mode change is pending, -1 for none) and its report of a handset
// hook change (interrupt path); its hook operations for the voice pump.
int32_t STRM_VCE_GetCurChannel(void);
void STRM_VCE_ReportHandSetHookState(void);
void SetHookOn(void);
void SetHookOff(void);

// Handshake adapters.
void STRM_V8BIS_WithdrawAssumptions(void); // no K56flex needed, V.90 allowed
void STRM_V8BIS_MarkNotRun(void);
void STRM_AUTO_RequireAnswerTone(void);
// The automode detector's answer-tone flag (set at every start and by the
// detector), read and cleared by the pump created after it.
uint32_t STRM_AUTO_TakeAnswerToneFlag(void);
void STRM_V34_ClearRetrainOccurred(void);
// The automode detector: created for the answering role (or not), it
// answers the record to run; its monitor runs it on the period's received
// samples with the candidate pump's status and fills in what its flags ask
// for (the pump manager's AutoModeMonitor acts on it).
struct StrmAutoFlags;
uint32_t STRM_AUTO_Create(uint32_t answering);
void STRM_AUTO_Delete(void);
void STRM_AUTO_Monitor(int32_t status, struct StrmAutoFlags *next);
// The V.90 adapter: its capability answer, and a new period size.
uint32_t STRM_V90_Get_Capability(void);
void STRM_V90_SetPTCSize(uint32_t samples);
uint32_t STRM_V90_IsFallbackToV34Requested(void);
// 1 when V.8bis allowed K56flex and the V.34 pump enables it.
uint32_t STRM_V34_IsK56Enabled(void);

// The fax adapter (record 7): its engine beside call progress too, and the
// answer to the fax module's queries (0 carrier receive threshold, 1
// carrier disconnect threshold, 2 transmit level; others 0).
int32_t STRM_FAX_DP_Create(uint32_t mode, uint32_t bitRate);
int32_t STRM_FAX_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                        uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                        uint32_t *unitsToSend);
void STRM_FAX_DP_Delete(void);
int32_t STRM_FAX_MonitorFax(int32_t status);
int32_t UniversalFaxCallback(int32_t query, int32_t, int32_t);

// Loaders of the optional modules: a loader answers 1 when its module is
// present, an unloader 0 when the module is gone.
int LoadFaxDriver(void);
int MakeSureFaxDriverUnloaded(void);
int LoadK56(void);
int MakeSureK56Unloaded(void);
int LoadV90(void);
int MakeSureV90Unloaded(void);
int LoadTest(void);
int MakeSureTestUnloaded(void);

#ifdef __cplusplus
}
#endif

#endif
