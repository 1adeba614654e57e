// The receiver's T/2 fractionally spaced complex equaliser with its fixed
// band-edge pre-equaliser, the second-order carrier-phase loop that
// derotates its output, the three-tap noise predictor on the decision
// error and the per-dimension SNR over 300 symbols; a floating-point and an
// integer form.  The caller decides each output and writes the error e and
// the phase error pe back, which the next group's update uses.
//
// Callers: the receiver front end (v34_frontend.h) once per group of
// symbols; the phase-3/4 and data-mode receivers set rates, window and the
// predictor.  Inside a float section; one caller per state.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_SIGNAL_V34_EQUALISER_H
#define MEROVIA_MODEM_CORE_V34PUMP_SIGNAL_V34_EQUALISER_H

#include "v34pump/coding/v34_trellis.h"

#include <stdint.h>

extern "C" {

#define V34_EQU_LINE 104
#define V34_EQU_MAX_SYMBOLS 8
#define V34_PDSNR_SYMBOLS 300
#define V34_DFE_ORDER 3

typedef struct eqpll_t {
    float Kq, Kw, mu;
    float phi, omega;
    float c_re[V34_EQU_LINE], c_im[V34_EQU_LINE];
    int taps; // N
    float x_re[V34_EQU_LINE], x_im[V34_EQU_LINE];
    int symbol_count;
    float pe;
    float_complex e;
    int pdsnr_dimensions;
    float pdsnr_sum;
    int pdsnr_symbols;
    float pdsnr_P;
    int window_start, window_length; // D, L
    int dfe_enabled, dfe_order;
    float_complex dfe_p[V34_DFE_ORDER + 1];
    float_complex dfe_history[V34_DFE_ORDER + 1]; // newest first
    float_complex dfe_prediction, dfe_corrected;
    float dfe_step;
    int pre_equ_enabled;
    float pre_re[2], pre_im[2]; // y1, y2
    int integer;
    // Integer form.
    int16_t ix_re[V34_EQU_LINE], ix_im[V34_EQU_LINE]; // Q12
    int32_t ic_re[V34_EQU_LINE], ic_im[V34_EQU_LINE]; // Q30
    int32_t iphi, iomega;                             // 2^28 per radian
    int32_t ipre_re[2], ipre_im[2];                   // 2^28
    int32_t ipre_c1, ipre_c2;                         // Q15: 0.1, 0.9
    int pll_shift_phase, pll_shift_freq, equ_shift;
    int use_float_agc_output;
} eqpll_t;

void init_eqpll(eqpll_t *q);
void set_equalizer_rate(eqpll_t *q, int rate);
void set_pll_rate(eqpll_t *q, int rate);
void zero_equalizer(eqpll_t *q);
void equ_control_length(eqpll_t *q);
// Adapts with the caller's e for the last symbol of the previous group.
void equalizer_update(eqpll_t *q);
void pll_update(eqpll_t *q);
// n symbols (at most 8, fewer when the taps leave less room) from the 2n
// T/2 samples of `in` (float) or `in32` (the integer AGC's, 2^28 for 1.0);
// the integer form writes its outputs to out32 (2^27 for 1.0) as pairs.
void equalizer_pll(eqpll_t *q, const float_complex *in, float_complex *out, const int32_t *in32,
                   int32_t *out32, int n);
void init_predictive_dfe(eqpll_t *q);
// e becomes the error left after prediction (the predicted part added).
void predictive_dfe(eqpll_t *q);
void pdsnr_summation(eqpll_t *q);
float get_pdsnr(const eqpll_t *q);
void init_eqpll_mmx(eqpll_t *q);
void restore_eqpll_to_float(eqpll_t *q);
}

#endif
