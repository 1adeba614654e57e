// The receiver front end: line samples (8000 Hz, after echo cancelling) to
// two complex baseband samples per symbol (a mixer, a polyphase matched
// filter at a position steered by a band-edge timing loop, an AGC) and,
// after the group, the equaliser of v34_equaliser.h; floating-point and
// integer forms chosen by the demodulator computation mode.  Also the
// small float FIR of the optional receive pre-filter.
//
// Callers: the phase-3/4 and data-mode engine, one symbol a call in
// training and eight in data mode, inside a float section; one caller per
// state.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_SIGNAL_V34_FRONTEND_H
#define MEROVIA_MODEM_CORE_V34PUMP_SIGNAL_V34_FRONTEND_H

#include "v34pump/signal/v34_equaliser.h"

#include <stdint.h>

extern "C" {

typedef struct agc_t {
    float gain;
    int count;
    float energy;
    float target_rms;
    float rms;
    float rms_history[4]; // newest first
    float proposed_gain;
    float alpha;
    int calls_per_measurement;
    float low, high;
    int state;
    float level_conversion;
    int frozen_count;
    int16_t igain;
    int32_t ienergy;
    int integer;
    int float_input;
} agc_t;

#define V34_RESAMPLE_RING 128
#define V34_RESAMPLE_ROWS 69
#define V34_RESAMPLE_MAX_STEP 20 // input samples per output before the restart

typedef struct resample_t {
    float *rows; // the floating-point rows in use
    float position;
    float step;
    int bookkeeping[4];
    int length; // L
    float F;
    float ring_re[V34_RESAMPLE_RING], ring_im[V34_RESAMPLE_RING];
    int w;
    float r, K1, K2;
    float P[2], Q[2], R[2], S[2]; // previous, two back
    float integrator;
    float prev_x, prev_y;
    float drift;
    float_complex last[2];
    float coef[V34_RESAMPLE_ROWS][V34_RESAMPLE_RING];
    float mixer_phase, mixer_increment;
    // Integer form.
    int16_t iring_re[V34_RESAMPLE_RING], iring_im[V34_RESAMPLE_RING];
    int16_t icoef[4][V34_RESAMPLE_ROWS][V34_RESAMPLE_RING];
    int icoef_offset[4];
    float input_scale; // 2048
    int coefficient_shift;
    int integer_loop;
    int32_t iloop_scale, iloop_position, iloop_K1, iloop_K2;
    float iloop_unit;
    int32_t imixer_phase, imixer_increment;
    int32_t ilast[2][2];
    int use_float_agc_output;
    int mute;
} resample_t;

typedef struct rx_samp_sym_obj_t {
    agc_t agc;
    resample_t resampler;
    eqpll_t eq;
    int requested_length; // 60
} rx_samp_sym_obj_t;

void reset_agc(agc_t *a, float gain);
void set_agc_state(agc_t *a, int state);
void set_agc_rms(agc_t *a, float target);
void set_agc_thresh(agc_t *a, float low_dB, float high_dB);
void set_agc_level_conversion(agc_t *a, float value);
void set_agc_coefs(agc_t *a, float alpha, int calls);
void calc_new_gain(agc_t *a);
void calc_optimal_gain(agc_t *a);
void init_agc_data_mmx(agc_t *a);
void restore_agc_to_float(agc_t *a);
int iAGCReturnRMSValue(agc_t *a);

// *length: in the requested matched-filter length, out the length used.
void reset_resampling(resample_t *r, float position, int phases, float symbol_rate,
                      float sample_rate, int *length);
void resample_set_filters(resample_t *r, int requested);
void reset_mixer(resample_t *r, float offset, float phase, float sample_rate, float carrier);
// One symbol's two outputs from the samples at in (float) or in32
// (integer); the samples consumed.
int resampling(resample_t *r, const float *in, const int32_t *in32, int integer);
float bll_timing_error(resample_t *r, float x, float y);
void update_timing(resample_t *r, float e1, float e2);
void set_timing_coefs(resample_t *r, int set);
void update_initial_resampling_phase(resample_t *r, float metric, int flag);
float resample_compute_timing_deviation(const resample_t *r);
void init_bll_data_mmx(resample_t *r);
void restore_bll_to_float(resample_t *r);
float V34_exp(float x, float epsilon);

void init_rx_samp_sym_elements(rx_samp_sym_obj_t *o, float symbol_rate, float carrier,
                               float sample_rate, float agc_level_offset, int unused);
// n symbols (at most 8); *consumed grows by the samples used.
void rx_samp_sym(rx_samp_sym_obj_t *o, int n, const float *in, const int32_t *in32, int *consumed,
                 float_complex *out);

#define V34_FIR_HISTORY 356
#define V34_FIR_MAX_LENGTH 256
typedef struct floatFIR_obj_t {
    const float *coefficients;
    float history[V34_FIR_HISTORY];
    int length;
    int index;
} floatFIR_obj_t;

void floatFIR_reset(floatFIR_obj_t *f);
int floatFIR_setCoefficients(floatFIR_obj_t *f, const float *coefficients, int length);
void floatFIR_process(floatFIR_obj_t *f, const float *in, float *out, int n);
void floatFIR_processSameBuf(floatFIR_obj_t *f, float *samples, int n);
float floatFIR_processSingleSample(floatFIR_obj_t *f, float x);
int floatFIR_getFilterLen(const floatFIR_obj_t *f);
const float *floatFIR_getCoefficients(const floatFIR_obj_t *f);
void floatFIR_resetHistoryIndexes(floatFIR_obj_t *f);
void floatFIR_resetHistoryIndexesBigger(floatFIR_obj_t *f);
void floatFir_shiftFloatDownDirection(const float *source_end, float *destination_end, int n);
}

// The two resampler outputs (float and integer) to the two AGC outputs.
// C++ linkage: the toolkit's apply_gain (lowspeed/levels.h) holds the C name.
void apply_gain(agc_t *a, const float_complex in[2], const int32_t in32[2][2], float_complex out[2],
                int32_t out32[2][2]);

#endif
