// The V.90 adapter (record 15) over the V.90 pump object: its table
// entries, the period size the pump asks for, and the forwarded requests.
//
// Contexts: create and delete in the pump manager, the rest on the sample
// path.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_V90_ADAPTER_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_V90_ADAPTER_H

#include <stdint.h>

#define STRM_V90_CONSTELLATION_BYTES 4000
#define STRM_V90_PHASE2_WORDS 260

int32_t STRM_V90_DP_Create(uint32_t mode, uint32_t bitRate);
int32_t STRM_V90_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                        uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                        uint32_t *unitsToSend);
void STRM_V90_DP_Delete(void);
// 9600 Hz with forcing and the steady-state gap when the requested period
// is the steady-state granularity, else 8000 Hz with gap 2.
void STRM_V90_DP_UpdateTableParameters(void);
// The steady-state period in milliseconds.
uint32_t STRM_V90_GetV90PTCPeriod(void);
void SetRequiredPTCSizeForV90(uint32_t samples);
uint32_t STRM_V90_GetRequiredPTCSize(void);
void STRM_V90_InitiateRetrain(void);
void STRM_V90_InitiateRateRenegotiation(void);
// 1: the pump's transmit attenuation; 0: none.
int32_t STRM_V90_GetAttenuationValue(uint32_t direction);
void STRM_V90_UpdateStatistics(uint32_t *record);
void STRM_V90_GetPhase2Report(uint32_t *report); // STRM_V90_PHASE2_WORDS words
uint32_t STRM_V90_DP_GetConstl(void *points, uint32_t most);

#endif
