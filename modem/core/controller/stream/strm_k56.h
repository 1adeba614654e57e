// The K56flex adapter (record 12) over the loadable K56flex module.
//
// Contexts: create and delete in the pump manager, the rest on the sample
// path.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_K56_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_K56_H

#include <stdint.h>

int32_t STRM_K56_DP_Create(uint32_t mode, uint32_t bitRate);
int32_t STRM_K56_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                        uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                        uint32_t *unitsToSend);
void STRM_K56_DP_Delete(void);
void STRM_K56_InitiateRetrain(void);
void STRM_K56_InitiateRateRenegotiation(void);
uint32_t STRM_K56_DP_GetConstl(void *points, uint32_t most);
void STRM_K56_DP_UpdateTableParameters(void);
void STRM_K56_InitRunTimeVariables(void);
void STRM_K56_UpdateStatistics(uint32_t *record);
// The module's answer after a rate decrease (0 when no module).
uint32_t K56_drop2v34_on_retrain(void);

#endif
