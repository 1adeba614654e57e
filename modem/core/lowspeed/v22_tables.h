// The V.22/V.22bis pump's tables that the table generator writes (see
// tools/v22_tables.h): pulse-shaper, receive-filter and equaliser
// prototypes and the slicers' reference angles.
//
// Callers: the V.22 pump (v22.cpp) and its tests.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_V22_TABLES_H
#define MEROVIA_MODEM_CORE_LOWSPEED_V22_TABLES_H

#ifdef __cplusplus
extern "C" {
#endif

extern const float PPSv22_COFFS[120];
extern const float MRFv22_COFFS[270];
extern const float FSEv22_COFFS[25];
extern const float DECv22_ANGL12[4];
extern const float DECv22_ANGL24[16];

#ifdef __cplusplus
}
#endif

#endif
