// The data receiver's trellis decoder, in fixed point: received points in
// 1/64, precoder coefficients in Q14, reconstructed precoder outputs in
// 1/128.  Every index into the survivor memory and the point map is
// masked or checked, whatever the received values.
#include "controller/os/sysdep.h"
#include "lowspeed/float_utils.h"
#include "v34pump/coding/v34_coding_tables.h"
#include "v34pump/coding/v34_shell.h"
#include "v34pump/coding/v34_trellis.h"

extern "C" {

} // extern "C"

namespace
{

// The 2D subsets as offsets in the rotated frame (x + y, y - x): subset k
// holds the points whose rotated coordinates are the offset + 4 (mod 8).
const int8_t coset_2D_center_offset[8][2] = {{-2, -4}, {-4, 2}, {2, -4}, {-4, -2},
                                             {-6, 0},  {0, -2}, {-2, 0}, {0, -6}};

// Largest index used into sqrValue. nearest_points yields differences within +-128, so the cap
// only guards the table.
const uint32_t kMaxDifference = 150; // in 1/32
// Path metrics stick at this value instead of wrapping, which would make the worst path look like
// the best.
const uint32_t kMetricLimit = 0x7FFFFFFF;

// floor(a / 2^n) for any sign.
int32_t floor_shift(int32_t a, int n)
{
    // Works on the magnitude and rounds it up for negative values: -5 with n = 1 gives -((5 + 1)
    // >> 1) = -3.
    return a >= 0 ? a >> n : -((-a + (1 << n) - 1) >> n);
}

// Rounds v / 2^n to the nearest integer, halves toward zero.
int64_t round_shift(int64_t v, int n)
{
    // One less than half, so an exact half falls toward zero: with n = 8, 128 gives 0, 129 gives 1
    // and -129 gives -1.
    const int64_t half = (int64_t{1} << (n - 1)) - 1;
    return v >= 0 ? (v + half) >> n : -((-v + half) >> n);
}

int32_t clamp_point(int32_t v)
{
    // The bound keeps the sums of two coordinates in nearest_points, and the points derived from
    // them, within their integer types.
    return v > V34_RX_POINT_LIMIT    ? V34_RX_POINT_LIMIT
           : v < -V34_RX_POINT_LIMIT ? -V34_RX_POINT_LIMIT
                                     : v;
}

uint32_t add_metric(uint32_t a, uint32_t b)
{
    // Compares before adding, so the sum cannot overflow; b itself must not exceed the limit.
    return a > kMetricLimit - b ? kMetricLimit : a + b;
}

// h1 x(n-1) + h2 x(n-2) + h3 x(n-3) of a history, in the history's units
// times 2^14.
void filter(const int32_t coefs[V34_PRECODER_COEFS], const int32_t history[3][2], int64_t *re,
            int64_t *im)
{
    *re = *im = 0;
    // The products need 64 bits: a coefficient of 2 is 2^15 in Q14, and times a coordinate of 2^19
    // it already passes 32 bits.
    for (int k = 0; k < V34_PRECODER_TAPS; ++k) {
        *re += int64_t{coefs[k]} * history[k][0] - int64_t{coefs[3 + k]} * history[k][1];
        *im += int64_t{coefs[k]} * history[k][1] + int64_t{coefs[3 + k]} * history[k][0];
    }
}

void push(int32_t history[3][2], int32_t re, int32_t im)
{
    // Oldest entry first, otherwise the newest would be copied through the whole history. Index 0
    // is the latest point, matching the first coefficient.
    history[2][0] = history[1][0];
    history[2][1] = history[1][1];
    history[1][0] = history[0][0];
    history[1][1] = history[0][1];
    history[0][0] = re;
    history[0][1] = im;
}

uint32_t bit3(uint32_t state)
{
    // The encoder's Y0 is the top bit of the state it steps into, so this bit of a state is the Y0
    // that applies to the following symbol.
    return (state >> 3) & 1;
}

uint32_t square(int32_t difference)
{
    const uint32_t d = difference < 0 ? -difference : difference;
    return static_cast<uint32_t>(sqrValue[d > kMaxDifference ? kMaxDifference : d]);
}

// The nearest point of each 2D subset to a received point (1/64): its
// squared distance in the rotated frame (1/32 units) and the point.
void nearest_points(int32_t u, int32_t v, uint32_t distance[8], int16_t points[8][2])
{
    // In the rotated frame a subset is a plain square grid with spacing 8, so the nearest point is
    // found on each axis separately. Received (80, 64), that is (1.25, 1), gives a = 144 and b =
    // -16; subset 0 then has ca = 2 and cb = 0, differences 8 and -8, and the point (1, 1).
    const int32_t a = u + v, b = v - u;
    for (int k = 0; k < 8; ++k) {
        const int32_t ta = coset_2D_center_offset[k][0] + 4, tb = coset_2D_center_offset[k][1] + 4;
        // The grid spacing is 8 * 64 = 512, hence the shift by 9; adding half of it, 256, turns
        // the floor into rounding to the nearest grid line.
        const int32_t ca = 8 * floor_shift(a - 64 * ta + 256, 9) + ta;
        const int32_t cb = 8 * floor_shift(b - 64 * tb + 256, 9) + tb;
        distance[k] = square((a - 64 * ca) / 2) + square((b - 64 * cb) / 2);
        // Exact division: ca and cb are both even. Their sum is 2 mod 4 for each subset, so both
        // coordinates come out odd.
        points[k][0] = static_cast<int16_t>((ca - cb) / 2);
        points[k][1] = static_cast<int16_t>((ca + cb) / 2);
    }
}

// The first and second 2D subsets of the two alternatives of 4D candidate r.
void candidate_pairs(uint32_t r, uint32_t pairs[2][2])
{
    // r below 16 pairs subsets from the same half of 0 to 7, the rest pair opposite halves. r = 6
    // gives a = 1, b = 3 and the pairs (1, 3) and (5, 7); r = 22 gives (1, 7) and (5, 3). Together
    // the 32 candidates cover the 64 subset pairs once.
    const uint32_t a = (r & 15) / 4, b = (a + r % 4) % 4;
    if (r < 16) {
        pairs[0][0] = a, pairs[0][1] = b, pairs[1][0] = a + 4, pairs[1][1] = b + 4;
    } else {
        pairs[0][0] = a, pairs[0][1] = b + 4, pairs[1][0] = a + 4, pairs[1][1] = b;
    }
}

// One step of the Viterbi decoder on the precoded points; the immediate
// and delayed decisions (units 1).
void viterbi(rx_code_obj_t *code, const int32_t u[4], uint32_t sync, int32_t immediate[4],
             int32_t delayed[4])
{
    uint32_t distance[2][8];
    int16_t nearest[2][8][2];
    nearest_points(u[0], u[1], distance[0], nearest[0]);
    nearest_points(u[2], u[3], distance[1], nearest[1]);
    uint32_t class_metric[8];
    uint32_t class_pair[8][2];
    for (uint32_t k = 0; k < 8; ++k) {
        class_metric[k] = kMetricLimit;
        // Candidates that agree modulo 8 form one class, so a class chooses among eight subset
        // pairs. Only its best pair can survive, which lets the state loop look at one metric per
        // class.
        for (uint32_t r = k; r < 32; r += 8) {
            uint32_t pairs[2][2];
            candidate_pairs(r, pairs);
            for (const auto &pr : pairs) {
                const uint32_t m = distance[0][pr[0]] + distance[1][pr[1]];
                if (m < class_metric[k]) {
                    class_metric[k] = m;
                    class_pair[k][0] = pr[0];
                    class_pair[k][1] = pr[1];
                }
            }
        }
    }
    // symbol_index wraps at 1024, a multiple of 16, so the slot sequence runs on from 15 to 0
    // without a jump.
    const uint32_t slot = code->symbol_index & (V34_SURVIVORS - 1);
    // New metrics are collected apart, because the old ones are still read as predecessors of
    // later states.
    uint32_t metrics[V34_RX_STATES];
    for (uint32_t s = 0; s < V34_RX_STATES; ++s) {
        uint32_t best = kMetricLimit, chosen = 0, chosen_class = 0;
        for (uint32_t j = 0; j < 4; ++j) {
            const uint32_t p = code->predecessors[s][j] & (V34_RX_STATES - 1);
            // The class follows from the input value j and the Y0 of the predecessor XOR sync,
            // mirroring the turn the encoder gave the second point. Predecessor 9 with j = 2 uses
            // class 5 when sync is 0 and class 4 when it is 1.
            const uint32_t cls = 2 * j + ((bit3(p) ^ sync) & 1);
            const uint32_t m = add_metric(code->metrics[p], class_metric[cls]);
            // The first branch is taken unconditionally, so a real predecessor is stored even when
            // the metrics have reached the limit.
            if (j == 0 || m < best) {
                best = m;
                chosen = p;
                chosen_class = cls;
            }
        }
        metrics[s] = best;
        rx_survivor_t &entry = code->survivors[slot][s];
        entry.predecessor = static_cast<uint8_t>(chosen);
        for (int i = 0; i < 2; ++i) {
            const int16_t *pt = nearest[i][class_pair[chosen_class][i]];
            entry.points[2 * i] = pt[0];
            entry.points[2 * i + 1] = pt[1];
        }
    }
    uint32_t best_state = 0;
    for (uint32_t s = 0; s < V34_RX_STATES; ++s) {
        code->metrics[s] = metrics[s];
        if (metrics[s] < metrics[best_state])
            best_state = s;
    }
    code->best_metric = metrics[best_state];
    const rx_survivor_t &now = code->survivors[slot][best_state];
    uint32_t state = best_state;
    // Walks back one slot per symbol along the stored predecessors. delay is at most 15, so the
    // walk does not run round into the slot just written; with slot 2 and delay 5 it ends at slot
    // 13. Delay 0 makes both decisions equal.
    for (uint32_t i = 0; i < code->delay; ++i)
        state = code->survivors[(slot - i) & (V34_SURVIVORS - 1)][state].predecessor &
                (V34_RX_STATES - 1);
    const rx_survivor_t &then = code->survivors[(slot - code->delay) & (V34_SURVIVORS - 1)][state];
    for (int i = 0; i < 4; ++i) {
        immediate[i] = now.points[i];
        delayed[i] = then.points[i];
    }
}

// Symbol-by-symbol decisions to the nearest odd integers; the squared
// errors (units 1, times 1024) go into best_metric.
void round_points(rx_code_obj_t *code, const int32_t u[4], int32_t decided[4])
{
    for (int i = 0; i < 4; ++i) {
        // The interval between two even integers is 128 wide, and its middle is the odd one: 200
        // gives 2 * 1 + 1 = 3 with error 8, and -10 gives -1.
        decided[i] = 2 * floor_shift(u[i], 7) + 1;
        const int32_t e = u[i] - 64 * decided[i]; // within +-64
        code->best_metric = add_metric(code->best_metric, static_cast<uint32_t>(e * e / 4));
    }
}

// p of a reconstruction history (1/128) and the transmitted point of the
// decision (1/128) that enters it.
void reconstruct(const rx_code_obj_t *code, int32_t history[3][2], int32_t re, int32_t im,
                 int32_t p[2])
{
    int64_t sre, sim;
    // p comes from the history before the new point is pushed, as in the transmitter, and is
    // rounded to 1/128 with the same tie rule. A different rounding would leave the reconstructed
    // x apart from the one that was sent.
    filter(code->coefs_q14, history, &sre, &sim);
    p[0] = clamp_point(static_cast<int32_t>(round_shift(sre, 14)));
    p[1] = clamp_point(static_cast<int32_t>(round_shift(sim, 14)));
    push(history, 128 * re - p[0], 128 * im - p[1]);
}

int shift_of(uint32_t modulus)
{
    return modulus == 4 ? 9 : 8; // 128 * modulus
}

const map_2D_cell_t &cell_of(int32_t x, int32_t y)
{
    // A point beyond the map gets the cell of (1, 1), so a bad decision still yields valid
    // indices.
    if (x < -V34_MAP_2D_LIMIT || x > V34_MAP_2D_LIMIT || y < -V34_MAP_2D_LIMIT ||
        y > V34_MAP_2D_LIMIT)
        return map_2D[(1 + V34_MAP_2D_LIMIT) / 2][(1 + V34_MAP_2D_LIMIT) / 2];
    return map_2D[(x + V34_MAP_2D_LIMIT) / 2][(y + V34_MAP_2D_LIMIT) / 2];
}

} // namespace

extern "C" {

// Prepares the running state only. Coefficients, survivors and the predecessor table have their
// own routines, and the Viterbi path needs the table filled in. Equal zero metrics let decoding
// start from any encoder state.
void init_rx_code_obj(rx_code_obj_t *code, uint32_t half_modulus, uint32_t delay,
                      uint32_t viterbi_on)
{
    code->modulus = half_modulus == 2 ? 4 : 2;
    code->delay = delay < V34_SURVIVORS ? delay : V34_SURVIVORS - 1;
    code->viterbi_on = viterbi_on ? 1 : 0;
    sysdep_memset(code->received, 0, sizeof(code->received));
    sysdep_memset(code->delayed, 0, sizeof(code->delayed));
    sysdep_memset(code->immediate, 0, sizeof(code->immediate));
    sysdep_memset(code->metrics, 0, sizeof(code->metrics));
    code->best_metric = 0;
    code->symbol_index = 0;
    sysdep_memset(code->ring, 0, sizeof(code->ring));
    code->ring_position = 0;
}

void init_rx_precoder_filter(rx_code_obj_t *code, float re1, float re2, float re3, float im1,
                             float im2, float im3)
{
    const float c[V34_PRECODER_COEFS] = {re1, re2, re3, im1, im2, im3};
    code->precoder_on = 0;
    for (int i = 0; i < V34_PRECODER_COEFS; ++i) {
        code->coefs[i] = c[i];
        // Q14, rounded; the MP's coefficients lie within +-2.
        code->coefs_q14[i] = static_cast<int32_t>(fltutl_floor(c[i] * 16384.0 + 0.5));
        if (c[i] != 0)
            code->precoder_on = 1;
    }
}

void init_viterbi_history(rx_code_obj_t *code)
{
    sysdep_memset(code->survivors, 0, sizeof(code->survivors));
}

void make_rx_state_transition_tables_16_state(uint8_t table[V34_RX_STATES][4])
{
    // Inverts the encoder step. For a fixed input the step maps the 16 states one to one, so each
    // entry is written exactly once; state 8 with input 2 leads to 5, hence table[5][2] = 8.
    for (uint32_t p = 0; p < V34_RX_STATES; ++p)
        for (uint32_t x = 0; x < 4; ++x)
            table[v34_next_state_16(p, x)][x] = static_cast<uint8_t>(p);
}

void rx_code_main2(rx_code_obj_t *code, const int32_t points[4], uint32_t *m1_out, uint32_t *m2_out,
                   uint32_t *quadrant_out, uint32_t *i0_out, uint32_t sync, int32_t decision_out[2])
{
    int32_t u[4];
    for (int i = 0; i < 2; ++i) {
        const int32_t re = clamp_point(points[2 * i]), im = clamp_point(points[2 * i + 1]);
        u[2 * i] = re;
        u[2 * i + 1] = im;
        // The transmitter sent x = u - p, so adding the filtered past points gives back u. The
        // filter runs before the push because p depends only on earlier points.
        if (code->precoder_on) {
            int64_t sre, sim;
            filter(code->coefs_q14, code->received, &sre, &sim);
            u[2 * i] = clamp_point(re + static_cast<int32_t>(sre >> 14));
            u[2 * i + 1] = clamp_point(im + static_cast<int32_t>(sim >> 14));
        }
        push(code->received, re, im);
    }
    int32_t immediate[4], delayed[4];
    if (code->viterbi_on) {
        viterbi(code, u, sync, immediate, delayed);
    } else {
        round_points(code, u, immediate);
        for (int i = 0; i < 4; ++i)
            delayed[i] = immediate[i];
    }
    code->symbol_index = (code->symbol_index + 1) & 1023;
    int32_t mapped[4];
    for (int i = 0; i < 2; ++i) {
        int32_t p[2];
        reconstruct(code, code->delayed, delayed[2 * i], delayed[2 * i + 1], p);
        // p is in 1/128, so dividing by the modulus shifts by 8 or 9. With p = 192 (1.5) and
        // modulus 2 the offset is 2, and a decided 7 maps back to 5.
        const int shift = shift_of(code->modulus);
        for (int j = 0; j < 2; ++j)
            mapped[2 * i + j] =
                delayed[2 * i + j] - static_cast<int32_t>(code->modulus * round_shift(p[j], shift));
    }
    for (int i = 0; i < 2; ++i) {
        int32_t p[2];
        // Run for its effect on the history: afterwards entry 0 holds the second point as
        // transmitted, built from the decision without delay.
        reconstruct(code, code->immediate, immediate[2 * i], immediate[2 * i + 1], p);
    }
    decision_out[0] = code->immediate[0][0];
    decision_out[1] = code->immediate[0][1];
    const map_2D_cell_t &first = cell_of(mapped[0], mapped[1]);
    // The quadrants differ by 2 * i0 plus the turn bit, modulo 4, so i0 is bit 1 of the
    // difference. First 3 and second 2 give -1, which shifts to -1 and yields i0 = 1.
    const map_2D_cell_t &second = cell_of(mapped[2], mapped[3]);
    *m1_out = first.index;
    *m2_out = second.index;
    *quadrant_out = first.quadrant;
    *i0_out = ((static_cast<int32_t>(second.quadrant) - first.quadrant) >> 1) & 1;
}

void rx_code_main(rx_code_obj_t *code, float x1_re, float x1_im, float x2_re, float x2_im,
                  uint32_t *m1_out, uint32_t *m2_out, uint32_t *quadrant_out, uint32_t *i0_out,
                  uint32_t sync, float_complex *decision_out)
{
    const float x[4] = {x1_re, x1_im, x2_re, x2_im};
    int32_t points[4];
    for (int i = 0; i < 4; ++i)
        points[i] = clamp_point(FltutlTruncSat32(x[i] * 64.0));
    int32_t decision[2];
    rx_code_main2(code, points, m1_out, m2_out, quadrant_out, i0_out, sync, decision);
    decision_out->re = decision[0] / 128.0f;
    decision_out->im = decision[1] / 128.0f;
    for (int i = 0; i < 2; ++i) {
        // The ring keeps the points as received, before scaling and clamping. Two enter per
        // symbol, so it spans the last four symbols.
        code->ring[code->ring_position] = {x[2 * i], x[2 * i + 1]};
        code->ring_position = (code->ring_position + 1) & 7;
    }
}
}
