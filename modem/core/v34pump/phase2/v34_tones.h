// V.34 phase 2's tones A (2400 Hz, with the 1800 Hz guard tone) and B
// (1200 Hz) with their phase reversals, and the detector that reports the
// remote's tone and its reversals for the round-trip measurement.
//
// Callers: the phase-2 state machines, once per sample inside the float
// section.  The record is the tone part of the phase-2 object.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_PHASE2_V34_TONES_H
#define MEROVIA_MODEM_CORE_V34PUMP_PHASE2_V34_TONES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define P2_AB_TAPS 100
#define P2_AB_BUFFER (P2_AB_TAPS + 4)
#define P2_AB_ENERGIES 10
#define P2_AB_REVERSALS 50
#define P2_AB_HOLD 20
// The detector's delay reported with a reversal, in samples.
#define P2_AB_REVERSAL_DELAY 14

// The detector's reports.
enum P2ToneReport {
    P2_TONE_FILLING = 0,
    P2_TONE_PRESENT = 3,
    P2_TONE_REVERSAL = 5,
    P2_TONE_ABSENT = 6,
    P2_TONE_BUSY = 11,
};

typedef struct p2_tones_t {
    int32_t is_answerer;
    float signal_threshold;
    // Transmitter.
    float tone_phase, guard_phase;
    // Receiver.
    float samples[P2_AB_BUFFER], inphase[P2_AB_BUFFER], quadrature[P2_AB_BUFFER];
    int32_t decimation_count; // 1 after a reset
    float decimation_step;    // 4.0
    float reference[P2_AB_ENERGIES], tone_b[P2_AB_ENERGIES], tone_a[P2_AB_ENERGIES];
    float rev_i[P2_AB_REVERSALS], rev_q[P2_AB_REVERSALS];
    float mixer_phase;
    int32_t hold;
    int32_t mode; // 3, or 0 while L1 and L2 are on the line
} p2_tones_t;

void Init_AB_transmit(p2_tones_t *t);
// One sample; reverse 1 turns the tone's phase by pi first.
void AB_transmit(p2_tones_t *t, float *out, int reverse);
void Init_AB_receive(p2_tones_t *t, int mode);
// One sample; *report as P2ToneReport, *delay_out 14 with a reversal.
void AB_receive(p2_tones_t *t, float sample, int *delay_out, int *report);
// Reverses the order of L1200c, L1200s, L900c, L900s, L2400c, L2400s and
// AB_low.
void revers_ab_filters(void);

#ifdef __cplusplus
}
#endif

#endif
