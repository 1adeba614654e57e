// The V.34 modulator and its pre-emphasis filter: symbols at the symbol
// rate to real line samples (a polyphase pulse-shaping interpolator on the
// two components, then the carrier), in a floating-point and a 16-bit
// integer form, and the conversions between float and integer blocks that
// the engine puts around the integer form.
//
// Callers: the phase-3/4 and data-mode engine and the V.90 pump's
// upstream, inside a float section; one caller per state.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_SIGNAL_V34_MODULATOR_H
#define MEROVIA_MODEM_CORE_V34PUMP_SIGNAL_V34_MODULATOR_H

#include "v34pump/coding/v34_trellis.h"

#include <stdint.h>

extern "C" {

typedef struct short_cmplex {
    int16_t re, im;
} short_cmplex;

// Integer rows: P rows of this many 16-bit entries (64 filled).
#define V34_MOD_ROW_STRIDE 68
#define V34_MOD_LINE 64
#define V34_MOD_MAX_PHASES 160
// The integer carrier phase: 2^28 per radian.
#define V34_MOD_TWO_PI_Q28 1686629713
#define V34_MOD_HALF_PI_Q28 421657428

typedef struct symbol_2_samp_t {
    const float *coefficients;
    float position;
    float step;
    float inphase[V34_MOD_LINE];
    float quadrature[V34_MOD_LINE];
    float phase;
    float phase_increment;
    float gain1, gain2;
    int taps;               // per phase: written by the owner
    int coefficient_offset; // written by the owner
    const int16_t *int_rows;
    int32_t int_position, int_step;
    int16_t *int_inphase, *int_quadrature;
    int32_t int_phase, int_phase_increment;
    float symbol_scale; // 3276.8
    float output_scale; // 2^-31
    int coefficient_shift;
    int16_t int_line_storage[2 * V34_MOD_LINE + 4];
    int16_t int_row_storage[V34_MOD_MAX_PHASES * V34_MOD_ROW_STRIDE + 4];
    int row_alignment;
    int16_t phases;
    int32_t int_position_limit;
} symbol_2_samp_t;

void init_mod_sym_2_samp(symbol_2_samp_t *s, float symbol_rate, float carrier, float sample_rate);
void mod_sym_2_samp(symbol_2_samp_t *s, const float_complex *symbols, int nsym, int *nout,
                    float *out);
void mod_sym_2_samp_mmx(symbol_2_samp_t *s, const short_cmplex *symbols, int nsym, int *nout,
                        int32_t *out);
void modulate(symbol_2_samp_t *s, float re, float im, float *out);
void channel_filter(symbol_2_samp_t *s, float_complex symbol, float_complex *out, int *count);
void channel_filter_mmx(symbol_2_samp_t *s, short_cmplex symbol, int32_t *out, int *count);

// out[i] = trunc(scale × in[i]) (saturating; 16 bits keep the low 16 bits);
// nothing is written when scale is 0.
void Float2Linear(const float *in, int16_t *out, int n, float scale);
void Float2Integer(const float *in, int32_t *out, int n, float scale);
void Linear2Float(const int16_t *in, float *out, int n, float scale);
void Integer2Float(const int32_t *in, float *out, int n, float scale);

#define V34_PRE_EM_BLOCK 320
#define V34_PRE_EM_TAPS 5
typedef struct pre_em_obj_t {
    float buffer[V34_PRE_EM_TAPS + V34_PRE_EM_BLOCK];
    float coefficients[V34_PRE_EM_TAPS];
    int enabled;
} pre_em_obj_t;

// The filter of the transmit pre-emphasis index (0 none, 1 to 10) for the
// transmit symbol rate and carrier; an index above 10 selects none.
void init_pre_em(pre_em_obj_t *p, float tx_symbol_rate, float tx_carrier, int tx_pre_emphasis);
// In place; a block longer than 320 samples is filtered in pieces.
void pre_em_filter(pre_em_obj_t *p, float *samples, int n);
}

#endif
