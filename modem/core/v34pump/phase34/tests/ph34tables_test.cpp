// The start-up segments: the chains of both roles as stored, the patterns
// and constellations, the parameter sets, the lengths from the round-trip
// delay, and the restore after edits.
#include "v34pump/phase34/v34_ph34tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// googletest builds a new fixture for each test, so one test's edits to t never reach the next.
// The context comes from v34_module_context() and is not part of t, so restoring the table leaves
// the context's own settings alone.
struct TablesTest : ::testing::Test {
    ph34_tables_t t;
    V34Context *ctx = v34_module_context();
    // t has no initialiser; the restore here must run before a test reads a segment or follows a
    // next pointer.
    void SetUp() override
    {
        v34_set_runtime_params_ctx(ctx, "");
        ph34_restore_tables(&t);
    }
    // Returns a reference so that tests can edit a segment in place. The index goes straight into
    // the array, without the range check that ph34_segment() makes.
    trn_phase_t &seg(int s) { return t.segments[s]; }
    // Phase ids and lengths along a chain from `start`, `count` segments.
    std::vector<std::vector<int>> walk(int start, int count)
    {
        std::vector<std::vector<int>> out;
        const trn_phase_t *d = &seg(start);
        // A chain that ends early gives fewer rows, so the comparison with the expected table
        // fails instead of following a null next.
        for (int i = 0; i < count && d; ++i, d = d->next)
            out.push_back({d->phase_id, d->pattern_length, d->bits_per_symbol, d->min_symbols,
                           d->max_symbols, d->event_index});
        return out;
    }
};

// Packs the first n entries with entry 0 as the lowest bit, so {1, 0, 1, 1} gives 13. Only the low
// bit of each entry counts, and n must not exceed 32, the width of the word.
uint32_t patternWord(const uint32_t *bits, int n)
{
    uint32_t w = 0;
    for (int i = 0; i < n; ++i)
        w |= (bits[i] & 1) << i;
    return w;
}

TEST_F(TablesTest, ChainsOfBothRolesAsStored)
{
    // Columns are in walk()'s order: phase id, pattern length, bits per symbol, least and most
    // symbols, event index. A pattern of 16 at 2 bits per symbol lasts 8 symbols, so the sixth row
    // sends at least 16 copies and the seventh exactly one. The event numbers 1, 4, 6 and 8 match
    // the order in which the caller's flags rise in the link test, and 12 is its final time-out
    // there.
    const std::vector<std::vector<int>> caller = {
        {0, 1, 1, 100, 21600, 1},    {3, 2, 1, 128, 128, 0},   {4, 2, 1, 16, 16, 0},
        {5, 48, 1, 288, 288, 0},     {7, 2, 2, 3600, 3600, 0}, {2, 16, 2, 128, 8000, 4},
        {0, 16, 2, 8, 8, 4},         {9, 2, 2, 2400, 2400, 0}, {11, 188, 2, 188, 12800, 6},
        {13, 188, 2, 188, 12800, 8}, {0, 2, 2, 10, 10, 12},    {0, 2, 2, 10, 10, 12},
    };
    EXPECT_EQ(caller, walk(PH34_ORG_INITIAL_SILENCE, 12));
    const std::vector<std::vector<int>> answerer = {
        {0, 1, 1, 1, 1, 0},         {0, 2, 1, 128, 128, 0},      {0, 2, 1, 16, 16, 0},
        {6, 48, 1, 288, 288, 0},    {8, 2, 2, 3600, 3600, 0},    {1, 16, 2, 128, 8000, 2},
        {401, 1, 1, 200, 20900, 3}, {402, 2, 1, 128, 128, 0},    {403, 2, 1, 32, 32, 0},
        {10, 2, 2, 2400, 2400, 0},  {12, 188, 2, 188, 19000, 5}, {14, 188, 2, 188, 19000, 7},
        {0, 2, 2, 10, 10, 11},
    };
    EXPECT_EQ(answerer, walk(PH34_ANS_INITIAL_SILENCE, 13));
    // The stored chain from the initial silence leads to the 4-point J, so this branch is walked
    // from its own J. Its last segment carries as many bits as the 4-point one: 5 symbols of 4
    // bits against 10 of 2.
    const std::vector<std::vector<int>> answerer16 = {
        {1, 16, 2, 128, 8000, 2},    {1601, 1, 1, 200, 20900, 3}, {1602, 2, 1, 128, 128, 0},
        {1603, 2, 1, 16, 16, 0},     {10, 4, 4, 2400, 2400, 0},   {12, 188, 4, 188, 19000, 5},
        {14, 188, 4, 188, 19000, 7}, {0, 4, 4, 5, 5, 11},
    };
    EXPECT_EQ(answerer16, walk(PH34_ANS_J_16, 8));
    // Renegotiation: S 128, S-bar 16, then the second TRN.
    EXPECT_EQ(&seg(PH34_ORG_SECOND_TRN), seg(PH34_ORG_RENEG_S_NOT).next);
    // Renegotiation joins the very segments that start-up uses, so an edit to a second TRN's
    // length changes both paths.
    EXPECT_EQ(&seg(PH34_ANS_SECOND_TRN), seg(PH34_ANS_RENEG_S_NOT).next);
    EXPECT_EQ(128, seg(PH34_ANS_RENEG_S).min_symbols);
    EXPECT_EQ(16, seg(PH34_ORG_RENEG_S_NOT).max_symbols);
    // Scramblers: the caller's taps 18 and 23, the answerer's 5 and 23.
    EXPECT_EQ(18, seg(PH34_ORG_J).scrambler_tap1);
    EXPECT_EQ(5, seg(PH34_ANS_MP).scrambler_tap1);
    EXPECT_EQ(23, seg(PH34_ANS_MP).scrambler_tap2);
    EXPECT_EQ(1, seg(PH34_ORG_SECOND_TRN).reset_scrambler);
    EXPECT_EQ(1, seg(PH34_ORG_MP).differential);
}

TEST_F(TablesTest, PatternsAndConstellations)
{
    const uint32_t *pp = seg(PH34_ORG_PP).bits;
    // These entries are point indices, not bits. Group k of four holds k * i mod 12 for i from 0
    // to 3, plus 4 when k mod 3 is 1: group 7 gives 4, 11, 6, 1.
    const uint32_t want[48] = {0, 0, 0, 0, 4, 5, 6,  7, 0, 2, 4, 6,  0, 3,  6,  9,
                               4, 8, 0, 4, 0, 5, 10, 3, 0, 6, 0, 6,  4, 11, 6,  1,
                               0, 8, 4, 0, 0, 9, 6,  3, 4, 2, 0, 10, 0, 11, 10, 9};
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(want[i], pp[i]) << i;
    const float_complex *ppPoints = seg(PH34_ANS_PP).points;
    for (int k = 0; k < 12; ++k) {
        EXPECT_NEAR(1.414, std::hypot(ppPoints[k].re, ppPoints[k].im), 2e-3) << k;
        // atan2 returns -180 to 180 degrees; adding 360 before the fmod moves the negative half
        // up, so point 9 at -90 reads as 270.
        EXPECT_NEAR(30.0 * k,
                    std::fmod(std::atan2(ppPoints[k].im, ppPoints[k].re) * 180 / M_PI + 360, 360),
                    0.1)
            << k;
    }
    EXPECT_EQ(PH34_J_WORD, patternWord(seg(PH34_ORG_J).bits, 16));
    EXPECT_EQ(PH34_J_WORD, patternWord(seg(PH34_ANS_J_16).bits, 16));
    EXPECT_EQ(PH34_J_PRIME_WORD, patternWord(seg(PH34_ORG_J_PRIME).bits, 16));
    // Mean energy 2 and, on 16 points, a clockwise quarter turn per step of
    // the low two bits.
    for (int c : {PH34_POINTS_4, PH34_POINTS_16}) {
        const int n = c == PH34_POINTS_4 ? 4 : 16;
        const float_complex *p = ph34_points(c);
        double energy = 0;
        for (int i = 0; i < n; ++i)
            energy += p[i].re * p[i].re + p[i].im * p[i].im;
        EXPECT_NEAR(2.0, energy / n, 1e-3);
        for (int i = 0; i < n; ++i) {
            // The partner stays within the same group of four: index 6 pairs with 7, and 7 wraps
            // to 4. A clockwise quarter turn takes (re, im) to (im, -re), which the next two
            // checks test on both constellations.
            const float_complex &a = p[i], &b = p[(i & ~3) | ((i + 1) & 3)];
            EXPECT_NEAR(a.im, b.re, 1e-6) << i;
            EXPECT_NEAR(-a.re, b.im, 1e-6) << i;
        }
    }
    EXPECT_EQ(nullptr, seg(PH34_ORG_MP).bits); // the transmitter's own arrays
}

TEST_F(TablesTest, LengthsFromTheRoundTripDelay)
{
    struct Case {
        int longTrn, rtd;
    };
    for (Case c : {Case{1, 6000}, Case{0, 6000}, Case{1, 37}, Case{0, 37}}) {
        // The parameter must be set before the lengths are computed. The restore then removes the
        // previous case's edits, so each case starts from the stored lengths.
        v34_set_runtime_params_ctx(ctx, ("LONG_TRN " + std::to_string(c.longTrn)).c_str());
        ph34_restore_tables(&t);
        set_phases_length_due_to_RTD_ctx(ctx, &t, c.rtd);
        const int r = c.rtd;
        // A delay of 6000 reproduces the stored maximum, 2 * 6000 + 9600 = 21600, and would pass
        // even if nothing were computed. The delay of 37 gives 9674 and shows that the formula is
        // applied.
        EXPECT_EQ(2 * r + 9600, seg(PH34_ORG_INITIAL_SILENCE).max_symbols);
        EXPECT_EQ(100, seg(PH34_ORG_INITIAL_SILENCE).min_symbols);
        EXPECT_EQ(2 * r + 8900, seg(PH34_ANS_SILENCE).max_symbols);
        EXPECT_EQ(2 * r + 8900, seg(PH34_ANS_SILENCE_16).max_symbols);
        for (int s : {PH34_ORG_J, PH34_ORG_J_16, PH34_ANS_J, PH34_ANS_J_16})
            EXPECT_EQ(r + 2000, seg(s).max_symbols) << s;
        for (int s : {PH34_ORG_MP, PH34_ORG_MP_PRIME, PH34_ORG_MP_16, PH34_ORG_MP_PRIME_16})
            EXPECT_EQ(2 * r + 800, seg(s).max_symbols) << s;
        for (int s : {PH34_ANS_MP, PH34_ANS_MP_PRIME, PH34_ANS_MP_16, PH34_ANS_MP_PRIME_16})
            EXPECT_EQ(3 * r + 1000, seg(s).max_symbols) << s;
        // With LONG_TRN 0 the expected lengths are the stored ones, 3600 and 2400, whatever the
        // delay.
        const int first = c.longTrn ? 6000 : 3600;
        const int second = c.longTrn ? 6000 : 2400;
        for (int s : {PH34_ORG_FIRST_TRN, PH34_ANS_FIRST_TRN}) {
            EXPECT_EQ(first, seg(s).min_symbols);
            EXPECT_EQ(first, seg(s).max_symbols);
        }
        for (int s : {PH34_ORG_SECOND_TRN, PH34_ORG_SECOND_TRN_16, PH34_ANS_SECOND_TRN,
                      PH34_ANS_SECOND_TRN_16}) {
            EXPECT_EQ(second, seg(s).min_symbols) << s;
            EXPECT_EQ(second, seg(s).max_symbols) << s;
        }
    }
}

TEST_F(TablesTest, ParameterSetsAndTheirRestore)
{
    ph34_tables_t stored;
    // The copy's next pointers still lead into t, so it serves only for the byte comparison at the
    // end. That comparison needs the same t to be restored, as a table at another address would
    // hold different links.
    std::memcpy(&stored, &t, sizeof(t));

    k56_set_ph34_params_ctx(ctx, &t);
    // This setting lives in the context, so the final comparison of the table cannot cover it; it
    // is checked here and again after the return to V.34.
    EXPECT_EQ(1, GetV34ParamPtr_ctx(ctx)->J_16_POINTS);
    EXPECT_EQ(24, seg(PH34_ORG_J).pattern_length);
    EXPECT_EQ(24, seg(PH34_ORG_J_16).pattern_length);
    EXPECT_EQ(192, seg(PH34_ORG_MP).min_symbols);
    EXPECT_EQ(192, seg(PH34_ORG_MP_PRIME).pattern_length);
    for (int s : {PH34_ORG_SECOND_TRN, PH34_ORG_SECOND_TRN_16}) {
        EXPECT_EQ(10000, seg(s).min_symbols);
        EXPECT_EQ(10000, seg(s).max_symbols);
    }
    set_phases_length_due_to_RTD_ctx(ctx, &t, 6000); // "LONG_TRN" 1
    // The caller's 10000 survives the round-trip step, which sets this segment to 6000 in the
    // plain V.34 case, while the answerer's second TRN still changes.
    EXPECT_EQ(10000, seg(PH34_ORG_SECOND_TRN).max_symbols);
    EXPECT_EQ(6000, seg(PH34_ANS_SECOND_TRN).max_symbols);

    Ph34_dat_setJA_ctx(&t, 0x1A5);
    // Bits 16 to 23 of the 24-bit pattern hold 0xA5, the low byte of the argument; its 0x100 bit
    // does not appear. The lower 16 bits are 0x8990.
    EXPECT_EQ(0xA58990u, patternWord(seg(PH34_ORG_J).bits, 24));
    EXPECT_EQ(0xA58990u, patternWord(seg(PH34_ANS_J_16).bits, 24));

    set_local_16_point_trn_ctx(&t, 0);
    set_local_16_point_trn_ctx(&t, 1);
    EXPECT_EQ(&seg(PH34_ORG_J_16), seg(PH34_ORG_FIRST_TRN).next);
    EXPECT_EQ(&seg(PH34_ANS_J_16), seg(PH34_ANS_FIRST_TRN).next);
    // The final segment is edited in place as well as the link after the first TRN, keeping its 20
    // bits as 5 symbols of 4.
    EXPECT_EQ(4, seg(PH34_ANS_E).bits_per_symbol);
    EXPECT_EQ(4, seg(PH34_ANS_E).pattern_length);
    EXPECT_EQ(5, seg(PH34_ANS_E).max_symbols);
    EXPECT_EQ(ph34_points(PH34_POINTS_16), seg(PH34_V90_PHASE4_SCR).points);
    // Only role 1 goes back to 4 points; the caller's link stays on the 16-point J until the table
    // is restored.
    set_local_4_point_trn_ctx(&t, 1);
    EXPECT_EQ(&seg(PH34_ANS_J), seg(PH34_ANS_FIRST_TRN).next);
    EXPECT_EQ(2, seg(PH34_ANS_E).bits_per_symbol);
    EXPECT_EQ(10, seg(PH34_ANS_E).min_symbols);

    setLocalPhase3SCR_ctx(&t, 1, 0);
    // In both settings the pattern length equals the bits per symbol, so one pass of the pattern
    // fills one symbol.
    EXPECT_EQ(1, seg(PH34_V90_PHASE3_SCR).bits_per_symbol);
    EXPECT_EQ(1, seg(PH34_V90_PHASE3_SCR).pattern_length);
    setLocalPhase3SCR_ctx(&t, 0, 1);
    EXPECT_EQ(4, seg(PH34_V90_PHASE3_SCR).bits_per_symbol);
    EXPECT_EQ(4, seg(PH34_V90_PHASE3_SCR).pattern_length);

    // Back to V.34: the caller's lengths, though not the round-trip edits.
    Ph34_dat_set_ph34_params_for_v34_ctx(ctx, &t);
    EXPECT_EQ(0, GetV34ParamPtr_ctx(ctx)->J_16_POINTS);
    EXPECT_EQ(16, seg(PH34_ORG_J).pattern_length);
    EXPECT_EQ(188, seg(PH34_ORG_MP_PRIME).pattern_length);
    EXPECT_EQ(2400, seg(PH34_ORG_SECOND_TRN_16).max_symbols);

    // A cleardown MP's edit of both second TRNs, then the restore.
    seg(PH34_ORG_SECOND_TRN).min_symbols = 100;
    seg(PH34_ANS_SECOND_TRN).min_symbols = 100;
    // This field lies outside the segments, so the restore has to reset it too for the comparison
    // to hold.
    t.mp_type0 = 1;
    ph34_restore_tables(&t);
    // Comparing the whole structure also catches changed links and patterns that the checks above
    // do not name.
    EXPECT_EQ(0, std::memcmp(&stored, &t, sizeof(t)));
}

TEST(Ph34ModuleTables, TheModuleInstanceIsRestoredOnFirstUse)
{
    // No restore is called here, so the accessor itself must have filled the table before the link
    // below can be right.
    ph34_tables_t *m = ph34_module_tables();
    EXPECT_EQ(&m->segments[PH34_ORG_S], m->segments[PH34_ORG_INITIAL_SILENCE].next);
    // An index just past the last segment or below zero gives null rather than a pointer outside
    // the array.
    EXPECT_EQ(nullptr, ph34_segment(m, PH34_SEGMENTS));
    EXPECT_EQ(nullptr, ph34_segment(m, -1));
}

} // namespace
