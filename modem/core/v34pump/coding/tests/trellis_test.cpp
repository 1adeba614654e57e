// The trellis encoders against V.34's encoder equations, the subset
// tables, the precoder's rounding, and the decoder's edge cases.
#include "v34pump/coding/v34_coding_tables.h"
#include "v34pump/coding/v34_shell.h"
#include "v34pump/coding/v34_trellis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{

// V.34's encoders, written as the delay-line equations: w the state bits
// (w0 the first delay element), y1, y2, y4 ... the subset bits.
int b(int v, int n)
{
    // Bit n of v as 0 or 1; b(6, 1) is 1 and b(6, 0) is 0.
    return (v >> n) & 1;
}

// Each state and input of the three encoders is compared with a next state worked out bit by bit.
// The tables must be built first, because the static object starts as zeros.
TEST(TrellisEncoders, EqualTheEncoderEquations)
{
    static tx_code_obj_t code;
    make_tx_state_transition_tables_16_state(&code);
    make_tx_state_transition_tables_32_state(&code);
    make_tx_state_transition_tables_64_state(&code);
    for (int s = 0; s < 16; ++s)
        for (int x = 0; x < 4; ++x) {
            const int w[4] = {b(s, 0), b(s, 1), b(s, 2), b(s, 3)}, y1 = b(x, 0), y2 = b(x, 1);
            // Each term sets a different bit, so the sum never carries. State 1 with x = 2 has w0
            // = 1 and y2 = 1: the term of weight 2 cancels, the term of weight 4 gives 4, and Y0,
            // the top bit of the next state, is 0.
            const int next = w[3] + 2 * (w[0] ^ w[3] ^ y2) + 4 * (w[1] ^ y2) + 8 * (w[2] ^ y1);
            ASSERT_EQ(next, code.next16[s][x]) << s << " " << x;
            ASSERT_EQ(b(next, 3), code.y0_16[s][x]);
        }
    for (int s = 0; s < 32; ++s)
        for (int x = 0; x < 8; ++x) {
            const int y1 = b(x, 0), y2 = b(x, 1), y4 = b(x, 2);
            const int next = b(s, 4) + 2 * (b(s, 0) ^ y2) + 4 * (b(s, 1) ^ y1) +
                             8 * (b(s, 2) ^ y4) + 16 * (b(s, 3) ^ y2);
            ASSERT_EQ(next, code.next32[s][x]) << s << " " << x;
            ASSERT_EQ(b(next, 4), code.y0_32[s][x]);
        }
    for (int s = 0; s < 64; ++s)
        for (int x = 0; x < 16; ++x) {
            const int w0 = b(s, 0), w1 = b(s, 1), w2 = b(s, 2), w3 = b(s, 3), w4 = b(s, 4),
                      w5 = b(s, 5);
            const int y1 = b(x, 0), y2 = b(x, 1), y3 = b(x, 2), y4 = b(x, 3);
            // The AND terms with w2 make this encoder non-linear, unlike the two above, so its
            // behaviour cannot be inferred from single-bit inputs and the full table has to be
            // walked.
            const int next = (((w2 & (w1 ^ y1)) ^ w1 ^ w0 ^ y4)) |
                             (((w2 & y2) ^ w3 ^ w1 ^ w0 ^ y3) << 1) | ((w2 ^ w1 ^ y1) << 2) |
                             (w2 << 3) | (w5 << 4) | ((w2 ^ w4 ^ y2) << 5);
            ASSERT_EQ(next, code.next64[s][x]) << s << " " << x;
            ASSERT_EQ(b(next, 5), code.y0_64[s][x]);
        }
    // From state 0 with subset bits (x0, x1) = (1, 0): state 8, Y0 1.
    EXPECT_EQ(8, code.next16[0][1]);
    EXPECT_EQ(1, code.y0_16[0][1]);
    // The receiver's table inverts the transmitter's.
    uint8_t predecessors[16][4];
    // predecessors[s][x] is the state that reaches s on input x. Stepping forward must lead back
    // to s, which for a fixed x also means that the sixteen predecessors differ.
    make_rx_state_transition_tables_16_state(predecessors);
    for (int s = 0; s < 16; ++s)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(s, code.next16[predecessors[s][x]][x]);
}

TEST(SubsetTables, AgreeWithTheRotatedLattice)
{
    // Subset k holds the points whose (x + y, y - x) is the offset + 4
    // (mod 8), offsets as the decoder uses them.
    const int offset[8][2] = {{-2, -4}, {-4, 2}, {2, -4}, {-4, -2},
                              {-6, 0},  {0, -2}, {-2, 0}, {0, -6}};
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < V34_QUADRANT_POINTS; ++j) {
            const int x = v34_Constelat[k][j][0], y = v34_Constelat[k][j][1];
            const uint32_t s = v34_2d_subset(x, y);
            ASSERT_LT(s, 8u);
            // Point (1, 1) has x + y = 2 and y - x = 0, which equal the offsets (-2, -4) plus 4,
            // so it belongs to subset 0. The added 64 is a multiple of 8 and leaves the residue
            // alone.
            EXPECT_EQ(0, ((x + y) - (offset[s][0] + 4) + 64) % 8) << x << "," << y;
            EXPECT_EQ(0, ((y - x) - (offset[s][1] + 4) + 64) % 8) << x << "," << y;
        }
    // Each 4D subset from four pairs of 2D subsets.
    int count[16] = {};
    for (uint8_t s : coset_map_4D)
        ++count[s];
    // The 8 by 8 pairs of 2D subsets make 64 entries, split evenly over 16 subsets.
    for (int c : count)
        EXPECT_EQ(4, c);
}

TEST(Precoder, RoundsHalvesTowardZero)
{
    EXPECT_EQ(0.0f, v34_round_precoder(0.5f / 128));
    EXPECT_EQ(1.0f / 128, v34_round_precoder(1.5f / 128));
    EXPECT_EQ(-1.0f / 128, v34_round_precoder(-1.5f / 128));
    // The second argument is the grid step. With step 2, 1.0 lies halfway between 0 and 2 and goes
    // to 0, while 1.01 is past the half and goes to 2.
    EXPECT_EQ(0.0f, v34_round_offset(1.0f, 2));
    EXPECT_EQ(2.0f, v34_round_offset(1.01f, 2));
    EXPECT_EQ(-2.0f, v34_round_offset(-1.01f, 2));
    EXPECT_EQ(0.0f, v34_round_offset(2.0f, 4));
    EXPECT_EQ(4.0f, v34_round_offset(2.5f, 4));
}

TEST(Precoder, ZeroCoefficientsSendTheMappedPoints)
{
    static tx_code_obj_t code;
    code.trellis_kind = V34_TRELLIS_16;
    init_tx_code_obj(&code, 1664, 1);
    // With all six coefficients zero the filter contributes nothing, so the outputs are exact
    // table integers and can be compared as floats without a tolerance.
    init_tx_precoder_filter(&code, 0, 0, 0, 0, 0, 0);
    make_tx_state_transition_tables_16_state(&code);
    std::mt19937 random(5);
    for (int n = 0; n < 2000; ++n) {
        const uint32_t q = random() % 4, i0 = random() % 2, m1 = random() % 416,
                       m2 = random() % 416;
        const uint32_t sync = n % 16 == 0;
        // This has to be read before the call: the second point is turned by the y0 left from the
        // previous 4D symbol, flipped by the sync bit.
        const uint32_t w = (code.y0 + sync) & 1;
        float x1r, x1i, x2r, x2i;
        tx_code_main(&code, i0, q, m1, m2, &x1r, &x1i, &x2r, &x2i, sync);
        EXPECT_EQ(0u, code.c0);
        EXPECT_EQ(v34_Constelat[q][m1][0], x1r);
        EXPECT_EQ(v34_Constelat[q][m1][1], x1i);
        // The second point's quadrant follows from the first: q = 3, i0 = 1, w = 0 gives (3 + 2) %
        // 4 = 1.
        EXPECT_EQ(v34_Constelat[(q + 2 * i0 + w) % 4][m2][0], x2r);
        EXPECT_EQ(v34_Constelat[(q + 2 * i0 + w) % 4][m2][1], x2i);
    }
}

TEST(TrellisDecoder, EdgeCases)
{
    // The decoder and the expectations below both read the global map, so it is filled before
    // either.
    make_2D_map();
    static rx_code_obj_t code;
    // Rounding without delay: the point itself, its index and quadrant.
    init_rx_code_obj(&code, 1, 0, 0);
    init_rx_precoder_filter(&code, 0, 0, 0, 0, 0, 0);
    init_viterbi_history(&code);
    make_rx_state_transition_tables_16_state(code.predecessors);
    EXPECT_EQ(0u, code.precoder_on);
    uint32_t m1, m2, q, i0;
    float_complex d;
    // (5.2, -2.9) rounds to (5, -3), map cell (25, 21), and (-3.1, 0.8) rounds to (-3, 1), cell
    // (21, 23). The decision returned in d is that of the second point.
    rx_code_main(&code, 5.2f, -2.9f, -3.1f, 0.8f, &m1, &m2, &q, &i0, 0, &d);
    EXPECT_EQ(map_2D[(5 + 45) / 2][(-3 + 45) / 2].index, m1);
    EXPECT_EQ(map_2D[(5 + 45) / 2][(-3 + 45) / 2].quadrant, q);
    EXPECT_EQ(map_2D[(-3 + 45) / 2][(1 + 45) / 2].index, m2);
    EXPECT_EQ(-3.0f, d.re);
    EXPECT_EQ(1.0f, d.im);
    // 0.2^2 + 0.1^2 + 0.1^2 + 0.2^2 = 0.1, times 1024 (within the 1/64 steps).
    EXPECT_NEAR(102, code.best_metric, 4);
    // Far outside, and not a number: the centre cell, point (1, 1).
    for (float far : {1e30f, -1e30f, NAN, INFINITY, 500.0f}) {
        for (uint32_t viterbi : {0u, 1u}) {
            // Decoder and history are set up again for each case, so metrics from the previous
            // extreme input cannot carry over.
            init_rx_code_obj(&code, 1, viterbi ? 12 : 0, viterbi);
            init_viterbi_history(&code);
            // Twenty symbols exceed the delay of 12, so the last outputs are decisions on the
            // extreme input and not on the initial history.
            for (int n = 0; n < 20; ++n)
                rx_code_main(&code, far, far, far, -far, &m1, &m2, &q, &i0, 0, &d);
            // False only for NaN, for which just the metric bound below is checked.
            if (far == far) {
                EXPECT_EQ(0u, m1) << far;
                EXPECT_EQ(0u, m2) << far;
                EXPECT_EQ(0u, q) << far;
            }
            for (uint32_t m : code.metrics)
                EXPECT_LE(m, 0x7FFFFFFFu);
        }
    }
}

} // namespace
