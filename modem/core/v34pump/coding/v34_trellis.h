// The data mode's 4D trellis coding.  Transmit: two point indices of a 4D
// symbol onto the superconstellation, precoded with the three complex
// coefficients that the far end sent in its MP, through the 16-, 32- or
// 64-state encoder whose bit Y0, with the precoder's lattice bit and the
// superframe synchronisation bit, turns the second point's quadrant.
// Receive: the mirror in fixed point, the 16-state code decoded by a
// Viterbi algorithm (or by rounding when no decision delay is set), the
// precoding undone and the point indices recovered.
//
// Callers: the data-mode transmitter and receiver (v34_data.h), four times
// per mapping frame, inside the float section of the block.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_CODING_V34_TRELLIS_H
#define MEROVIA_MODEM_CORE_V34PUMP_CODING_V34_TRELLIS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef MEROVIA_FLOAT_COMPLEX_DEFINED
#define MEROVIA_FLOAT_COMPLEX_DEFINED
typedef struct float_complex {
    float re, im;
} float_complex;
#endif

// Trellis codes as the MP names them.
typedef enum V34_TRELLIS_CODE {
    V34_TRELLIS_16 = 0,
    V34_TRELLIS_32 = 1,
    V34_TRELLIS_64 = 2,
} V34_TRELLIS_CODE;

#define V34_PRECODER_TAPS 3
#define V34_PRECODER_COEFS 6 // real h1, h2, h3, imaginary h1, h2, h3

extern const uint8_t v34_constelation_indexes[16];
extern const uint8_t coset_map_2D[16];
extern const uint8_t coset_map_4D[64];

// The 16-state encoder's next state for input bits (x0, x1) = input.
uint32_t v34_next_state_16(uint32_t state, uint32_t input);
// The 2D subset (0 to 7) of an odd-coordinate point.
uint32_t v34_2d_subset(int32_t x, int32_t y);

typedef struct tx_code_obj_t {
    uint32_t points, quarter_points;
    float_complex y1, y2, u1, u2, x1, x2;
    uint32_t m1, m2;
    float_complex c_first, c_second;
    float_complex p_first, p_second;
    float_complex history[V34_PRECODER_TAPS]; // x(n), x(n-1), x(n-2)
    float coefs[V34_PRECODER_COEFS];
    uint32_t modulus;      // 2, or 4 when b > 55
    uint32_t trellis_kind; // V34_TRELLIS_CODE; any other value works as 16 states
    uint32_t trellis_state, y0, c0;
    uint32_t label1, label2, subset4D;
    uint8_t next16[16][4], y0_16[16][4];
    uint8_t next32[32][8], y0_32[32][8];
    uint8_t next64[64][16], y0_64[64][16];
} tx_code_obj_t;

void init_tx_code_obj(tx_code_obj_t *code, uint32_t L, uint32_t half_modulus);
void init_tx_precoder_filter(tx_code_obj_t *code, float re1, float re2, float re3, float im1,
                             float im2, float im3);
void make_tx_state_transition_tables_16_state(tx_code_obj_t *code);
void make_tx_state_transition_tables_32_state(tx_code_obj_t *code);
void make_tx_state_transition_tables_64_state(tx_code_obj_t *code);
// One 2D precoder step of the mapped point y with offset c and precoder
// value p: answers the transmitted point, *u = y + c, and the next point's
// p and c.
float_complex transmit_precoder2(tx_code_obj_t *code, float_complex y, float_complex *u,
                                 float_complex *c, float_complex *p);
// Rounding of a precoder value to 1/128 and of an offset to the modulus,
// halves toward zero.
float v34_round_precoder(float value);
float v34_round_offset(float value, uint32_t modulus);
// One 4D symbol: points m1 of `quadrant` and m2 of the turned quadrant.
void tx_code_main(tx_code_obj_t *code, uint32_t i0, uint32_t quadrant, uint32_t m1, uint32_t m2,
                  float *x1_re, float *x1_im, float *x2_re, float *x2_im, uint32_t sync);

#define V34_RX_STATES 16
#define V34_SURVIVORS 16
#define V34_RX_POINT_LIMIT (1 << 19) // received coordinates in 1/64, clamped here

typedef struct rx_survivor_t {
    uint8_t predecessor;
    int16_t points[4]; // the decided pair: x1, y1, x2, y2 (units 1)
} rx_survivor_t;

typedef struct rx_code_obj_t {
    float coefs[V34_PRECODER_COEFS];
    int32_t coefs_q14[V34_PRECODER_COEFS];
    uint32_t precoder_on;
    int32_t received[V34_PRECODER_TAPS][2]; // x(n-1) ... x(n-3), units 1/64
    int32_t delayed[V34_PRECODER_TAPS][2];  // reconstructed x, units 1/128
    int32_t immediate[V34_PRECODER_TAPS][2];
    uint32_t modulus, delay, viterbi_on;
    uint32_t metrics[V34_RX_STATES];
    uint32_t best_metric;
    uint32_t symbol_index; // modulo 1024
    rx_survivor_t survivors[V34_SURVIVORS][V34_RX_STATES];
    uint8_t predecessors[V34_RX_STATES][4]; // by input value
    float_complex ring[8];
    uint32_t ring_position;
} rx_code_obj_t;

// `delay` in 4D symbols (cut to 15).
void init_rx_code_obj(rx_code_obj_t *code, uint32_t half_modulus, uint32_t delay,
                      uint32_t viterbi_on);
void init_rx_precoder_filter(rx_code_obj_t *code, float re1, float re2, float re3, float im1,
                             float im2, float im3);
void init_viterbi_history(rx_code_obj_t *code);
void make_rx_state_transition_tables_16_state(uint8_t table[V34_RX_STATES][4]);
// One 4D symbol of received points (units 1): the point indices of the two
// mapped points in their quadrants, the first point's quadrant, i0 and the
// decided transmitted second point.
void rx_code_main(rx_code_obj_t *code, float x1_re, float x1_im, float x2_re, float x2_im,
                  uint32_t *m1_out, uint32_t *m2_out, uint32_t *quadrant_out, uint32_t *i0_out,
                  uint32_t sync, float_complex *decision_out);
// The same on points in 1/64 (each within +-V34_RX_POINT_LIMIT); the
// decision in 1/128.
void rx_code_main2(rx_code_obj_t *code, const int32_t points[4], uint32_t *m1_out, uint32_t *m2_out,
                   uint32_t *quadrant_out, uint32_t *i0_out, uint32_t sync,
                   int32_t decision_out[2]);

#ifdef __cplusplus
}
#endif

#endif
