// V.34 data mode: the transmitter takes the user's bits one mapping frame
// (eight symbols, four 4D symbols) at a time, scrambles, parses,
// shell-maps, differentially encodes, trellis-codes and precodes them,
// scales them and optionally applies the non-linear encoder; the receiver
// mirrors it with the Viterbi decoder.  Beside them the transmit and
// receive gains and the soft PDSNR that the pump uses to ask for a lower
// rate.
//
// Callers: the pump's data-mode engine (and the V.90 pump's upstream
// through its back-thunk), once per mapping frame, inside the block's
// float section; initialisation when a direction enters data mode.  The
// receiver reads "MAPPING_FRAME_DELAY", "USE_NON_LINEAR" and
// "DEBUG_DATA_RMS_CORRECTION" of the pump's context at its start.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_CODING_V34_DATA_H
#define MEROVIA_MODEM_CORE_V34PUMP_CODING_V34_DATA_H

#include <stdint.h>

#include "v34pump/coding/v34_modparams.h"
#include "v34pump/coding/v34_scramblers.h"
#include "v34pump/coding/v34_shell.h"
#include "v34pump/coding/v34_trellis.h"
#include "v34pump/params/v34_params.h"

#ifdef __cplusplus
extern "C" {
#endif

#define V34_SYMBOLS_PER_FRAME 8
// Words of transmit_data's trace: per 4D symbol the two point indices, i0
// and the quadrant.
#define V34_TRACE_WORDS 16
#define V34_RMS_ENTRIES 168
#define V34_SOFT_PDSNR_FRAMES 100

// The parser's (and the composer's) view of one mapping frame.
typedef struct v34_frame_parser_t {
    uint32_t K;
    uint32_t full_frame, aux_frame;
    uint32_t b, q;
    uint32_t S; // the shell index
    v34_4d_record_t records[V34_4D_PER_FRAME];
} v34_frame_parser_t;

typedef struct modem_tr_t {
    modem_params_t params;
    frame_switch_t switches;
    data_scrambler_t scrambler;
    v34_frame_parser_t parser;
    shell_mapper_t mapper;
    diff_encoder_t encoder;
    tx_code_obj_t code;
    float tx_gain;
    float power_sum, power_average, symbol_total;
    float nl_coef1, nl_coef2; // 5/192 and 5/24576
    uint32_t non_linear;
} modem_tr_t;

typedef struct modem_rec_t {
    modem_params_t params;
    frame_switch_t switches;
    data_scrambler_t descrambler;
    shell_demapper_t demapper;
    diff_decoder_t decoder;
    v34_frame_parser_t composer;
    rx_code_obj_t code;
    float rx_gain;
    float error_sum, energy_sum;
    uint32_t frame_count;
    float noise_ratio;
    uint32_t use_non_linear; // "USE_NON_LINEAR" at the start
} modem_rec_t;

// The trellis code of the transmitter comes from the far end's MP
// (V34_TRELLIS_CODE); a value naming no code is taken as 16 states.
void set_tx_trellis_code(modem_tr_t *tx, uint32_t trellis);

// `coefs`: real h1, h2, h3, imaginary h1, h2, h3.  The trellis code set
// before is kept.
void init_transmit_data(modem_tr_t *tx, uint32_t symbol_rate, uint32_t data_rate, uint32_t shaping,
                        const float coefs[V34_PRECODER_COEFS], uint32_t role, uint32_t non_linear);
void init_transmit_data_ctx(V34Context *ctx, modem_tr_t *tx, uint32_t symbol_rate,
                            uint32_t data_rate, uint32_t shaping,
                            const float coefs[V34_PRECODER_COEFS], uint32_t role,
                            uint32_t non_linear);
void init_receive_data(modem_rec_t *rx, uint32_t symbol_rate, uint32_t data_rate, uint32_t shaping,
                       const float coefs[V34_PRECODER_COEFS], uint32_t role);
void init_receive_data_ctx(V34Context *ctx, modem_rec_t *rx, uint32_t symbol_rate,
                           uint32_t data_rate, uint32_t shaping,
                           const float coefs[V34_PRECODER_COEFS], uint32_t role);

// One mapping frame: takes *bits_used bits (one per word, at most b) from
// `bits` and writes eight symbols; `trace` (V34_TRACE_WORDS) may be null.
void transmit_data(const uint32_t *bits, const uint32_t *aux_bits, uint32_t *bits_used,
                   uint32_t ignored, modem_tr_t *tx, float_complex symbols_out[8], uint32_t *trace);
// One mapping frame of eight received symbols: *bit_count bits (at most b)
// into bits_out; the error and phase error for the equaliser.
void receive_data(uint32_t *bits_out, uint32_t ignored, uint32_t *bit_count, uint32_t ignored2,
                  modem_rec_t *rx, const float_complex symbols[8], float *phase_error_out,
                  float_complex *error_out);

float init_tx_gain(uint32_t symbol_rate, uint32_t rate, uint32_t shaping);
float init_rx_gain(uint32_t symbol_rate, uint32_t rate, uint32_t shaping);
float init_tx_gain_ctx(V34Context *ctx, uint32_t symbol_rate, uint32_t rate, uint32_t shaping);
float init_rx_gain_ctx(V34Context *ctx, uint32_t symbol_rate, uint32_t rate, uint32_t shaping);
float rms_data_factor(uint32_t symbol_rate, uint32_t rate, uint32_t non_linear);
// The constellation's r.m.s. value for the pair and shaping.
float v34_constellation_rms(uint32_t symbol_rate, uint32_t rate, uint32_t shaping);
extern const float constelation_rms[V34_RMS_ENTRIES];

// dB; 0 before the first 100 frames.
float get_soft_pdsnr(const modem_rec_t *rx);

#ifdef __cplusplus
}
#endif

#endif
