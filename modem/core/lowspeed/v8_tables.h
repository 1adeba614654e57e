// Tables of the V.8 negotiation, written by the build (tools/mktables.cpp,
// tools/v8_tables.h).
//
// Callers: the V.8 negotiation, in any context.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_V8_TABLES_H
#define MEROVIA_MODEM_CORE_LOWSPEED_V8_TABLES_H

#ifdef __cplusplus
extern "C" {
#endif

enum { V8_CHANNEL_TAPS = 41, V8_ANSAM_TAPS = 41, V8_FSK_TAPS = 40 };

// Band-passes of the received channel: low for the answerer (CM and CJ),
// high for the caller (JM).
extern const float v8_low_channel_filter[V8_CHANNEL_TAPS];
extern const float v8_high_channel_filter[V8_CHANNEL_TAPS];
// Quadrature pairs (cosine, sine): 2100 Hz; 980 and 1180 Hz (CM mark and
// space); 1650 and 1850 Hz (JM mark and space).
extern const float ansam_filter1_coef[V8_ANSAM_TAPS];
extern const float ansam_filter2_coef[V8_ANSAM_TAPS];
extern const float cm_filter1_coef[V8_FSK_TAPS];
extern const float cm_filter2_coef[V8_FSK_TAPS];
extern const float cm_filter3_coef[V8_FSK_TAPS];
extern const float cm_filter4_coef[V8_FSK_TAPS];
extern const float jm_filter1_coef[V8_FSK_TAPS];
extern const float jm_filter2_coef[V8_FSK_TAPS];
extern const float jm_filter3_coef[V8_FSK_TAPS];
extern const float jm_filter4_coef[V8_FSK_TAPS];

#ifdef __cplusplus
}
#endif

#endif
