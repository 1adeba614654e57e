// The phase-2 layer's tables, written by the pump's table generator
// (tools/mktables.cpp phase2): the 512-point Blackman window of the
// line-probing analysis; the tone detector's 100-point Hamming window
// `AB_low` and its windowed cosines and sines of 1200, 900, 1500, 2400 and
// 2700 Hz at 8000 Hz (writable: they are reversed in place); the phase-2
// modulator's 600-baud pulse at 96000 Hz as 160 phases of 8 taps, and the
// demodulator's low-pass prototype of 5120 taps.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_PHASE2_V34_PHASE2_TABLES_H
#define MEROVIA_MODEM_CORE_V34PUMP_PHASE2_V34_PHASE2_TABLES_H

extern "C" {
extern const float p2_blackman_window[512];
extern float AB_low[100];
extern float L1200c[100], L1200s[100], L900c[100], L900s[100], L1500c[100], L1500s[100];
extern float L2400c[100], L2400s[100], L2700c[100], L2700s[100];
extern const float P2_filter_coef_1[1280];
extern const float P2_filter_coef_0_125[5120];
}

#endif
