// The V.34 adapter (record 4) over the V.34 pump's one object: its table
// entries, the draw map of its constellation, the pump's statistics and
// the object for the K56flex and V.90 adapters.
//
// Contexts: create and delete in the pump manager (inside a float section),
// the rest on the sample path; the queries anywhere.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_V34_ADAPTER_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_V34_ADAPTER_H

#include <stdint.h>

#include "v34pump/v34_pump.h"

int32_t STRM_V34_DP_Create(uint32_t mode, uint32_t bitRate);
int32_t STRM_V34_DP_Run(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                        uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                        uint32_t *unitsToSend);
void STRM_V34_DP_Delete(void);
// Points of 8 bytes (x, y as 32-bit integers): x = Ax * point + Bx and
// y = Ay * point + By; the four quadrants 3000 apart when S32 is 134 and
// S36 is 1.
uint32_t STRM_V34_DP_GetConstl(void *points, uint32_t most);
void STRM_V34_DP_SetDrawMap(float ax, float bx, float ay, float by);
// 0: the receive gain reduction, 1: the transmit power reduction (dB).
int32_t STRM_V34_GetAttenuationValue(uint32_t direction);
void STRM_V34_InitiateHangup(void);
// 1 once the session is over.
int32_t bSTRM_V34_CheckHangupCompletion(void);
void STRM_V34_InitiateRetrain(void);
// One rate down.
void STRM_V34_InitiateRateRenegotiation(void);
void STRM_V34_InitRunTimeVariables(void);
void STRM_V34_UpdateStatistics(uint32_t *record);
// The pump's statistics as the last update left them.
void STRM_V34_GetStatistics(V34Statistics *statistics);

// The pump object, null until a V.34 record was created.
V34Pump *GetV34ObjectPtr(void);

// The key texts of the pump's run-time parameters by the hardware, and the
// empty text that the V.90 loader passes for codec type 9.
enum StrmV34RuntimeText {
    STRM_V34_TEXT_LUCENT,
    STRM_V34_TEXT_CAPABILITY,
    STRM_V34_TEXT_CODEC_4,
    STRM_V34_TEXT_CODEC_9,
    STRM_V34_TEXT_EMPTY,
};
void STRM_V34_SetRuntimeParameters(StrmV34RuntimeText which);

#endif
