// The V.8bis adapter (record 13): its entries, its state and its monitor:
// what V.8bis allowed in this call, for the V.8 and V.34 adapters.
//
// Contexts: the pump manager and the sample path.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_V8BIS_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STRM_V8BIS_H

#include <stdint.h>

// At the pump's creation: V.8bis ran, nothing allowed yet.
void STRM_V8BIS_NoteCreated(void);
uint32_t STRM_V8BIS_HasRun(void);
uint32_t STRM_V8BIS_IsK56Allowed(void);
uint32_t STRM_V8BIS_IsV90Allowed(void);
// Status 1 allows K56flex, 4 V.90, 5 both; any nonzero status replaces the
// pump by automode (automode on) or V.8.
int32_t MonitorV8BIS(int32_t status);
// At the pump's deletion: the K56flex module is loaded when allowed and
// loadable.
void STRM_V8BIS_ScheduleK56Loading(void);

// The record's entries.  mode: 0 calling, 1 answering; the exchange may
// agree on V.90 where the data-pump setting asks for it and on K56flex
// likewise.
int32_t STRM_V8BIS_Create(uint32_t mode, uint32_t bitRate);
int32_t STRM_V8BIS_main(void *rxSamples, void *txSamples, uint32_t *rxUnits, uint32_t *txUnits,
                        uint32_t *rxCount, uint32_t *txCount, uint32_t *unitsReceived,
                        uint32_t *unitsToSend);
void STRM_V8BIS_Delete(void);

#endif
