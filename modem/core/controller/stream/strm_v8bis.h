// The V.8bis adapter's state (record 13) and its monitor: what V.8bis
// allowed in this call, for the V.8 and V.34 adapters.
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

#endif
