// Trellis encoder and precoder, and the fixed-point trellis decoder.
#include "v34pump/coding/v34_trellis.h"

#include "controller/os/sysdep.h"
#include "lowspeed/float_utils.h"
#include "v34pump/coding/v34_coding_tables.h"
#include "v34pump/coding/v34_shell.h"

extern "C" {

// Turns pairs of point indices into precoded transmit points, one 4D symbol per call of
// tx_code_main. Each point is looked up, offset and filtered by transmit_precoder2, and the
// subsets of the two offset points select the step of a 16-, 32- or 64-state encoder. The bit that
// step yields stays in tx_code_obj_t and turns the second point of the next symbol; the precoder's
// p, c and history carry over there too. Before the first symbol the object needs
// init_tx_code_obj, its coefficients, trellis_kind and the transition tables of that kind.
const uint8_t v34_constelation_indexes[16] = {3, 5, 2, 7, 14, 8, 12, 9, 1, 4, 0, 6, 15, 10, 13, 11};
const uint8_t coset_map_2D[16] = {0, 4, 4, 0, 3, 7, 7, 3, 2, 6, 6, 2, 1, 5, 5, 1};
const uint8_t coset_map_4D[64] = {0,  0,  1,  1,  8,  8,  9,  9,  3,  2,  2,  3,  11, 10, 10, 11,
                                  5,  5,  4,  4,  13, 13, 12, 12, 6,  7,  7,  6,  14, 15, 15, 14,
                                  8,  8,  9,  9,  0,  0,  1,  1,  11, 10, 10, 11, 3,  2,  2,  3,
                                  13, 13, 12, 12, 5,  5,  4,  4,  14, 15, 15, 14, 6,  7,  7,  6};

} // extern "C"

namespace
{

// Row or column of an odd coordinate: 2 for 1, 3 for 3, 0 for 5, 1 for 7
// (mod 8).
uint32_t odd_class(int32_t v)
{
    // The unsigned cast makes negative coordinates wrap: -1 gives 7, then 3 + 2 = 5, which is
    // class 1.
    return ((static_cast<uint32_t>(v) & 7) / 2 + 2) & 3;
}

uint32_t bit(uint32_t v, uint32_t n)
{
    return (v >> n) & 1;
}

// Next states of the three encoders for input bits x0 upward.
uint32_t next16(uint32_t s, uint32_t x)
{
    const uint32_t x0 = bit(x, 0), x1 = bit(x, 1);
    // Bit 3 feeds back into bits 0 and 1. State 8 with input 2 (x0 = 0, x1 = 1) sets bits 0 and 2,
    // so the next state is 5.
    return bit(s, 3) | (bit(s, 0) ^ bit(s, 3) ^ x1) << 1 | (bit(s, 1) ^ x1) << 2 |
           (bit(s, 2) ^ x0) << 3;
}

uint32_t next32(uint32_t s, uint32_t x)
{
    const uint32_t x0 = bit(x, 0), x1 = bit(x, 1), x2 = bit(x, 2);
    return bit(s, 4) | (bit(s, 0) ^ x1) << 1 | (bit(s, 1) ^ x0) << 2 | (bit(s, 2) ^ x2) << 3 |
           (bit(s, 3) ^ x1) << 4;
}

uint32_t next64(uint32_t s, uint32_t x)
{
    const uint32_t x0 = bit(x, 0), x1 = bit(x, 1), x2 = bit(x, 2), x3 = bit(x, 3);
    const uint32_t s0 = bit(s, 0), s1 = bit(s, 1), s2 = bit(s, 2), s3 = bit(s, 3);
    return ((s2 & (s1 ^ x0)) ^ s1 ^ s0 ^ x3) | ((s2 & x1) ^ s3 ^ s1 ^ s0 ^ x2) << 1 |
           (s2 ^ s1 ^ x0) << 2 | s2 << 3 | bit(s, 5) << 4 | (s2 ^ bit(s, 4) ^ x1) << 5;
}

float_complex point(uint32_t quadrant, uint32_t index)
{
    const int8_t *p = v34_Constelat[quadrant & 3][index % V34_QUADRANT_POINTS];
    return {static_cast<float>(p[0]), static_cast<float>(p[1])};
}

float_complex product(float hre, float him, float_complex x)
{
    return {hre * x.re - him * x.im, hre * x.im + him * x.re};
}

// The 2D subset of the integer point of u.
uint32_t subset_of(float_complex u)
{
    return v34_2d_subset(FltutlTruncSat32(u.re), FltutlTruncSat32(u.im));
}

} // namespace

extern "C" {

uint32_t v34_next_state_16(uint32_t state, uint32_t input)
{
    return next16(state & 15, input & 3);
}

uint32_t v34_2d_subset(int32_t x, int32_t y)
{
    return coset_map_2D[v34_constelation_indexes[odd_class(y) * 4 + odd_class(x)]];
}

float v34_round_precoder(float value)
{
    const double m = value < 0 ? -value : value;
    // Just under one half is added, so 1.5 becomes 1.99999999 and truncates to 1. This needs
    // double: a float sum would round to 2 and break the tie the other way.
    const double r = FltutlTruncSat32(128 * m + 0.49999999) / 128.0;
    return static_cast<float>(value < 0 ? -r : r);
}

float v34_round_offset(float value, uint32_t modulus)
{
    const double m = value < 0 ? -value : value;
    // With modulus 2, a value of 1.5 gives 0.75 + 0.49999999, truncated to 1, so the offset is 2;
    // a value of 1 gives 0.
    const double r = static_cast<double>(modulus) * FltutlTruncSat32(m / modulus + 0.49999999);
    return static_cast<float>(value < 0 ? -r : r);
}

// Leaves the coefficients, trellis_kind and the transition tables untouched, so these can be set
// before or after it.
void init_tx_code_obj(tx_code_obj_t *code, uint32_t L, uint32_t half_modulus)
{
    code->points = L;
    code->quarter_points = L / 4;
    code->c_first = code->c_second = code->p_first = code->p_second = {0, 0};
    for (float_complex &x : code->history)
        x = {0, 0};
    code->trellis_state = code->y0 = code->c0 = 0;
    code->modulus = 2 * half_modulus;
}

void init_tx_precoder_filter(tx_code_obj_t *code, float re1, float re2, float re3, float im1,
                             float im2, float im3)
{
    const float c[V34_PRECODER_COEFS] = {re1, re2, re3, im1, im2, im3};
    for (int i = 0; i < V34_PRECODER_COEFS; ++i)
        code->coefs[i] = c[i];
}

void make_tx_state_transition_tables_16_state(tx_code_obj_t *code)
{
    for (uint32_t s = 0; s < 16; ++s)
        for (uint32_t x = 0; x < 4; ++x) {
            code->next16[s][x] = static_cast<uint8_t>(next16(s, x));
            // Y0 is the top bit of the new state, here bit 2 of the old state XOR x0. The receiver
            // relies on this when it reads Y0 out of a state number.
            code->y0_16[s][x] = static_cast<uint8_t>(bit(next16(s, x), 3));
        }
}

void make_tx_state_transition_tables_32_state(tx_code_obj_t *code)
{
    for (uint32_t s = 0; s < 32; ++s)
        for (uint32_t x = 0; x < 8; ++x) {
            code->next32[s][x] = static_cast<uint8_t>(next32(s, x));
            code->y0_32[s][x] = static_cast<uint8_t>(bit(next32(s, x), 4));
        }
}

void make_tx_state_transition_tables_64_state(tx_code_obj_t *code)
{
    for (uint32_t s = 0; s < 64; ++s)
        for (uint32_t x = 0; x < 16; ++x) {
            code->next64[s][x] = static_cast<uint8_t>(next64(s, x));
            code->y0_64[s][x] = static_cast<uint8_t>(bit(next64(s, x), 5));
        }
}

float_complex transmit_precoder2(tx_code_obj_t *code, float_complex y, float_complex *u,
                                 float_complex *c, float_complex *p)
{
    *u = {y.re + c->re, y.im + c->im};
    // c is p rounded to the modulus, so x stays within half a modulus of y. With modulus 2, y = 5
    // and p = 1.5: c = 2, u = 7, x = 5.5.
    const float_complex x = {u->re - p->re, u->im - p->im};
    code->history[2] = code->history[1];
    code->history[1] = code->history[0];
    // x must enter the history before the filter runs, because the p and c computed below belong
    // to the next point.
    code->history[0] = x;
    float_complex next = {0, 0};
    for (int k = 0; k < V34_PRECODER_TAPS; ++k) {
        const float_complex t = product(code->coefs[k], code->coefs[3 + k], code->history[k]);
        next.re += t.re;
        next.im += t.im;
    }
    *p = {v34_round_precoder(next.re), v34_round_precoder(next.im)};
    *c = {v34_round_offset(p->re, code->modulus), v34_round_offset(p->im, code->modulus)};
    return x;
}

void tx_code_main(tx_code_obj_t *code, uint32_t i0, uint32_t quadrant, uint32_t m1, uint32_t m2,
                  float *x1_re, float *x1_im, float *x2_re, float *x2_im, uint32_t sync)
{
    code->m1 = m1;
    code->m2 = m2;
    code->y1 = point(quadrant, m1);
    // Worked on as copies, since code->c_first must keep this symbol's first offset until c0 is
    // formed.
    float_complex c = code->c_first, p = code->p_first;
    code->x1 = transmit_precoder2(code, code->y1, &code->u1, &c, &p);
    code->p_second = p;
    code->c_second = c;
    code->label1 = subset_of(code->u1);
    const auto off4 = [](float_complex v) {
        return (FltutlTruncSat32(v.re) + FltutlTruncSat32(v.im)) % 4 != 0;
    };
    // Offsets are multiples of the modulus, so this compares whether each sums to 2 mod 4. (2, 0)
    // and (2, 2) give 1; with modulus 4 the bit is 0.
    code->c0 = off4(code->c_first) != off4(code->c_second);
    // y0 still comes from the previous symbol here; this symbol's own y0 is known only after its
    // second point.
    const uint32_t w = (code->c0 + code->y0 + sync) & 1;
    code->y2 = point((quadrant + 2 * i0 + w) & 3, m2);
    code->x2 = transmit_precoder2(code, code->y2, &code->u2, &c, &p);
    code->p_first = p;
    code->c_first = c;
    code->label2 = subset_of(code->u2);
    const uint32_t subset = coset_map_4D[code->label2 + 8 * code->label1];
    code->subset4D = subset;
    switch (code->trellis_kind) {
    case V34_TRELLIS_32: {
        // Packs subset bits 0, 1 and 3 into three input bits and drops bit 2: subset 13 becomes 5.
        const uint32_t x = (subset & 3) | bit(subset, 3) << 2;
        const uint32_t s = code->trellis_state & 31;
        code->y0 = code->y0_32[s][x];
        code->trellis_state = code->next32[s][x];
        break;
    }
    case V34_TRELLIS_64: {
        const uint32_t s = code->trellis_state & 63;
        code->y0 = code->y0_64[s][subset];
        code->trellis_state = code->next64[s][subset];
        break;
    }
    default: {
        const uint32_t s = code->trellis_state & 15;
        code->y0 = code->y0_16[s][subset & 3];
        code->trellis_state = code->next16[s][subset & 3];
        break;
    }
    }
    *x1_re = code->x1.re;
    *x1_im = code->x1.im;
    *x2_re = code->x2.re;
    *x2_im = code->x2.im;
}
}
