// V.34 phase 2's modulator and demodulator for the 600-baud INFO
// sequences: pulse shaping by a 160-phase interpolator of 8 taps onto the
// carrier, and the mixer with a fractional resampler that gives 4 complex
// values per symbol.
//
// Callers: the INFO transmitter and receiver, per symbol inside the float
// section.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_PHASE2_V34_P2MODEM_H
#define MEROVIA_MODEM_CORE_V34PUMP_PHASE2_V34_P2MODEM_H

#include "v34pump/coding/v34_trellis.h"

#include <stdint.h>

extern "C" {

#define P2_MOD_TAPS 8
#define P2_MOD_PHASES 160
#define P2_RES_PHASES 12
#define P2_RES_TAPS 128

typedef struct p2_modulator_t {
    const float *table;
    float phase, phase_step;                        // 0 .. 160, 12 at 600 baud and 8000 Hz
    float line_i[P2_MOD_TAPS], line_q[P2_MOD_TAPS]; // newest first
    float carrier_phase, carrier_step;
    float gain1, gain2;
} p2_modulator_t;

typedef struct p2_resampler_t {
    float coefs[P2_RES_PHASES][P2_RES_TAPS];
    float phase, out_step, in_step;
    int taps;
    int phases;
    float hist_i[P2_RES_TAPS], hist_q[P2_RES_TAPS];
    int write;
    float_complex last[4];
    float mixer_phase, mixer_step;
} p2_resampler_t;

void P2_init_mod_sym_2_samp(p2_modulator_t *mod, float symbol_rate, float carrier,
                            float sample_rate);
// The samples of one symbol period for each symbol; *produced grows by
// their number (13 or 14 at 600 baud), `samples` holding 16 per symbol.
void P2_mod_sym_2_samp(p2_modulator_t *mod, const float_complex *symbols, int count, int *produced,
                       float *samples);
// One symbol's baseband samples, without the carrier; *count their number.
void P2_channel_filter(p2_modulator_t *mod, const float_complex *symbol, float_complex *out,
                       int *count);
// *taps is the taps asked for in, the taps used out.
void P2_reset_resampling(p2_resampler_t *res, float phase, float steps, float symbol_rate,
                         float sample_rate, int *taps);
void P2_resample_set_filters(p2_resampler_t *res, float symbol_rate, float sample_rate, int taps);
void P2_reset_mixer(p2_resampler_t *res, float offset, float phase, float sample_rate,
                    float carrier);
// `outputs` complex values from the samples at `samples`; *used is the
// number of samples taken (13 or 14 per four outputs at 600 baud).
void P2_resampling(p2_resampler_t *res, int outputs, const float *samples, float_complex *out,
                   int *used);
}

#endif
