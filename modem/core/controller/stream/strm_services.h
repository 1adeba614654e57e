// What the parts of the core beneath the stream layer call back into it:
// the controller's S-registers (modem 0's through the controller's table),
// hardware properties, the pumps' delays and 56K decision, and the
// handlers of the deferred events.
//
// Callers: the country parameters (registers and properties, in process
// context) and the deferred events (the handlers run as tasks on the event
// thread).
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_SERVICES_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_SERVICES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The register entries of the controller's table, given the modem id
// first.  Without a table they answer -1 (read) or 1 (write).
int QRBMDM_GetSRegister(int modem, unsigned short reg);
int QRBMDM_PutSRegister(int modem, unsigned short reg, int value);

// Hardware properties through the hardware layer's table; 0 while no
// instance is open.  Values are machine words (property 5 is a function
// address).
uintptr_t HW_GetProp(unsigned int number);
int HW_SetProp(unsigned int number, uintptr_t value);

// Delays for the V.34 and V.90 pumps, in samples: the single-sample
// delay of the sound path, the protocol's block addition, and the whole
// near round trip (the single-sample delay and the buffering ahead).
uint32_t QRBSTRM_MDMuGetSingleSampleDelay(void);
uint32_t QRBSTRM_MDMuGetSamplesAddition(void);
uint32_t QRBSTRM_MDMuGetTotalNearTripDelay(void);

// The 56K decision on the second line-probing pass (received power in dB
// twice, signal-to-noise ratio in dB twice, 21 tones each; not changed):
// 0 unless V.90 runs, else its stream adapter's answer (non-zero usable).
uint32_t STRM_Get_DP_Capability(const float *power_db, const float *power_db_copy,
                                const float *snr_db, const float *snr_db_copy);

// Handlers of the deferred events (the event's newest argument).
void DataPumpReplacementHandler(void *descriptor);      // "Datapump Replacement"
void Stream_LineStateNotificationHandler(void *record); // "LineStateNotification"
void ActivateTimerHandler(void *argument);              // "Ring timer"

#ifdef __cplusplus
}
#endif

#endif
