// The INFO sequences on the line: the 600-bit/s differential transmitter
// (one sample a call, the answer modem with its 1800 Hz guard tone) and
// the receiver that demodulates, finds a frame's start in the fill's
// reversals and the sync, and hands the decided bits to the bit collector
// (v34_info.h).
//
// Callers: the phase-2 state machines, once per sample inside the float
// section.  The records are the INFO transmitter and receiver of the
// phase-2 object.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_PHASE2_V34_INFO_LINE_H
#define MEROVIA_MODEM_CORE_V34PUMP_PHASE2_V34_INFO_LINE_H

#include "v34pump/phase2/v34_info.h"
#include "v34pump/phase2/v34_p2modem.h"

extern "C" {

#define P2_INFO_SYMBOL_SAMPLES 100
#define P2_INFO_INPUT 100
#define P2_INFO_HISTORY 36 // 9 symbols at 4 sampling phases
#define P2_INFO_TIME_OUT 100

typedef struct p2_info_tx_t {
    int32_t left;                         // samples of the current symbol still to send
    float symbol[P2_INFO_SYMBOL_SAMPLES]; // its samples
    int32_t position;
    int32_t index; // -1: not started
    float last;    // the last symbol value, +1 or -1
    p2_modulator_t mod;
    float guard_phase;
} p2_info_tx_t;

typedef struct p2_info_rx_t {
    float input[P2_INFO_INPUT];
    int32_t fill;
    p2_resampler_t demod;
    int32_t phase; // the chosen sampling phase, -1 none
    float_complex history[P2_INFO_HISTORY];
    float_complex previous;
    int32_t time_out;
    float signal_threshold;
} p2_info_rx_t;

void Init_INFO_transmit(const p2_info_t *info, p2_info_tx_t *tx);
// One sample of INFO0 (kind 0) or INFO1 (kind 1); *report 4 when the frame
// has gone out whole (the next call repeats it from bit 8), else 11.  Kind
// 2 reverses the phase on every symbol.
void INFO_transmit(const p2_info_t *info, p2_info_tx_t *tx, float *out, int kind, int *report);
void Init_INFO_receive(p2_info_t *info, p2_info_rx_t *rx);
// One received sample; *report 0 while searching, 11 while busy, 2 for a
// frame whose CRC is right, 13 for a wrong one, 8 when the time-out runs
// out while searching.
void INFO_receive(p2_info_t *info, p2_info_rx_t *rx, float sample, int kind, int *report);
// Shifts four new resampler values into the history; 1 when a start is
// recognised (the sampling phase is then chosen).
int start_info_detector(p2_info_rx_t *rx, const float_complex *values);
}

#endif
