// Tables of the DSP toolkit that kernel-side code may not compute (it has
// no libm).  The build writes them with tools/mktables.cpp.
//
// Callers: the toolkit's own files, in any context.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_LOWSPEED_TABLES_H
#define MEROVIA_MODEM_CORE_LOWSPEED_LOWSPEED_TABLES_H

#ifdef __cplusplus
extern "C" {
#endif

// 10^(1 - i/10), i = 0 … 50.
extern const float FltutlReducedPowerTable[51];
// 10^((49 - i)/20), i = 0 … 49.
extern const float FltutlMagnitudeTable[50];

#ifdef __cplusplus
}
#endif

#endif
