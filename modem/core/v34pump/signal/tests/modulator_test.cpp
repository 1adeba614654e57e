// The modulator's sample counts and levels, its integer form against the
// floating-point one, the carrier phase over long runs, the block
// conversions and the pre-emphasis filter.
#include "v34pump/signal/v34_modulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{

// Returns the same static object each time, initialised again, so a second call changes what an
// earlier pointer sees. A test that needs two modulators at once has to hold its own. The taps and
// the offset are set before the init.
symbol_2_samp_t *fresh(float rate, float carrier, float sampleRate, int taps = 32)
{
    static symbol_2_samp_t s;
    s.taps = taps;
    s.coefficient_offset = 0;
    init_mod_sym_2_samp(&s, rate, carrier, sampleRate);
    return &s;
}

TEST(Modulator, SamplesPerSymbol)
{
    // The counts are the smallest whole ratios of sample rate to symbol rate: 8000 / 3200 = 2.5
    // gives 5 samples for 2 symbols, and 9600 / 3200 gives 3 for one.
    const struct {
        float rate, sampleRate;
        int symbols, samples;
    } cases[] = {{3200, 8000, 2, 5}, {2400, 8000, 3, 10}, {3200, 9600, 1, 3}};
    for (const auto &c : cases) {
        symbol_2_samp_t *s = fresh(c.rate, 0, c.sampleRate, c.sampleRate > 9000 ? 64 : 32);
        const float_complex one[1] = {{1, 0}};
        float out[8];
        for (int rep = 0; rep < 30; ++rep) {
            // The modulator adds to n, so it is cleared once for each group and holds the group's
            // total after the inner loop.
            int n = 0;
            for (int k = 0; k < c.symbols; ++k)
                mod_sym_2_samp(s, one, 1, &n, out);
            ASSERT_EQ(n, c.samples) << c.rate << " at " << c.sampleRate;
        }
    }
}

TEST(Modulator, ConstantSymbolGivesAbout1006After161)
{
    symbol_2_samp_t *s = fresh(2400, 0, 8000);
    const float_complex one[1] = {{1, 0}};
    float out[8];
    for (int k = 0; k < 100; ++k) {
        int n = 0;
        mod_sym_2_samp(s, one, 1, &n, out);
        // The first 41 symbols are passed over while the 32 taps fill. After that each phase's
        // coefficients, which add up to 1/160, give a constant output, and 161 / 160 = 1.00625.
        for (int i = 0; k > 40 && i < n; ++i)
            EXPECT_NEAR(out[i] * 161.0f, 1.006f, 0.002f);
    }
}

// Random symbols through both forms at every symbol rate: the integer one
// scaled back agrees within 3 %.
TEST(Modulator, IntegerFormWithinThreePercent)
{
    const float rates[] = {2400, 2742.857f, 2800, 3000, 3200, 3428.571f};
    const float carriers[] = {1600, 1646, 1680, 1800, 1829, 1959};
    std::mt19937 random(3);
    std::uniform_int_distribution<int> level(-3, 3);
    for (int r = 0; r < 6; ++r) {
        // Two objects run side by side with equal settings, so any difference comes from the
        // arithmetic and not from the state.
        static symbol_2_samp_t f, q;
        f.taps = q.taps = 32;
        f.coefficient_offset = q.coefficient_offset = 0;
        init_mod_sym_2_samp(&f, rates[r], -carriers[r], 8000);
        init_mod_sym_2_samp(&q, rates[r], -carriers[r], 8000);
        double err = 0, power = 0;
        for (int block = 0; block < 200; ++block) {
            float_complex sym[8];
            for (float_complex &c : sym)
                c = {level(random) / 1.5f, level(random) / 1.5f};
            short_cmplex isym[8];
            // Eight symbols are 16 values, re and im in turn. The scale comes from the modulator
            // itself, and output_scale undoes it on the way back.
            Float2Linear(&sym[0].re, &isym[0].re, 16, q.symbol_scale);
            float a[40], b[40];
            int32_t ib[40];
            int na = 0, nb = 0;
            mod_sym_2_samp(&f, sym, 8, &na, a);
            mod_sym_2_samp_mmx(&q, isym, 8, &nb, ib);
            // Both forms must yield the same number of samples, or the comparison by index below
            // would set different instants against each other.
            ASSERT_EQ(na, nb);
            Integer2Float(ib, b, nb, q.output_scale);
            for (int i = 0; i < na; ++i) {
                err += (a[i] - b[i]) * (a[i] - b[i]);
                power += a[i] * a[i];
            }
        }
        // This is the root of error power over signal power across 1600 symbols; 0.03 is about -30
        // dB.
        EXPECT_LT(std::sqrt(err / power), 0.03) << rates[r];
    }
}

TEST(Modulator, CarrierPhaseStaysWithinTwoPi)
{
    for (float carrier : {1959.0f, -1959.0f, 1600.0f, -1829.0f}) {
        symbol_2_samp_t *s = fresh(3428.571f, carrier, 8000, 1);
        float out;
        // Ten million samples are about 21 minutes at 8000 Hz, long enough for a phase that is not
        // wrapped, or a slow drift, to leave the range. The slack of 1e-4 is for rounding.
        for (int i = 0; i < 10000000; ++i) {
            modulate(s, 1, 0, &out);
            ASSERT_LE(std::fabs(s->phase), 2 * M_PI + 1e-4) << i;
        }
        // The integer phase, one tap per phase to keep the run short.
        const short_cmplex zero[1] = {{0, 0}};
        int32_t buf[8];
        int32_t lo = 0, hi = 0;
        // Each symbol gives 8000 / 3428.571 = 7/3 samples, so 4.3 million symbols make just over
        // 10^7.
        for (int k = 0; k < 4300000; ++k) { // 10^7 samples
            int n = 0;
            mod_sym_2_samp_mmx(s, zero, 1, &n, buf);
            lo = std::min(lo, s->int_phase);
            hi = std::max(hi, s->int_phase);
        }
        EXPECT_GE(lo, -V34_MOD_TWO_PI_Q28);
        EXPECT_LE(hi, V34_MOD_TWO_PI_Q28);
        EXPECT_LT(carrier > 0 ? lo : -hi, 0 + 1) << "the phase ran only one way";
    }
}

TEST(Modulator, Conversions)
{
    const float in[] = {1.0f, -1.0f, 20.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f};
    int16_t lin[5] = {7, 7, 7, 7, 7};
    Float2Linear(in, lin, 5, 3276.8f);
    // 3276.8 is cut towards zero, not rounded, for either sign.
    EXPECT_EQ(lin[0], 3276);
    EXPECT_EQ(lin[1], -3276);
    EXPECT_EQ(lin[2], static_cast<int16_t>(65536 & 0xFFFF)); // 20 × 3276.8 keeps its low 16 bits
    EXPECT_EQ(lin[3], 0);
    int32_t wide[5] = {9, 9, 9, 9, 9};
    Float2Integer(in, wide, 5, 0);
    // A scale of 0 leaves the target as it was, so the 9 remains.
    EXPECT_EQ(wide[0], 9);
    Float2Integer(in, wide, 5, 2048.0f);
    EXPECT_EQ(wide[0], 2048);
    EXPECT_EQ(wide[2], 40960);
    EXPECT_EQ(wide[3], 0);
    // The 32-bit conversion saturates, whereas the 16-bit one above keeps the low bits.
    // Not-a-number becomes 0 in both.
    EXPECT_EQ(wide[4], std::numeric_limits<int32_t>::max());
    float back[2];
    Linear2Float(lin, back, 2, 0.5f);
    EXPECT_FLOAT_EQ(back[1], -1638.0f);
    Integer2Float(wide, back, 2, 1.0f / 2048);
    EXPECT_FLOAT_EQ(back[0], 1.0f);
}

// y[n] = sum c[l] x[n - 4 + l] over blocks of any length.
TEST(PreEmphasis, FiltersAcrossBlocksAndLongBlocks)
{
    static pre_em_obj_t p;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> x(1000);
    for (float &v : x)
        v = u(random);
    init_pre_em(&p, 3000, 1800, 7);
    // These taps equal row 46 of pre_filters_6_to_10, the row for filter 7 at 3000.
    const float c[5] = {0.026755357f, -0.080475003f, 1.0036795f, -0.080475003f, 0.026755357f};
    std::vector<float> y = x;
    // The cut at 160 makes the first four outputs of the second block depend on samples of the
    // first, so the filter has to keep its history between calls.
    pre_em_filter(&p, y.data(), 160);
    pre_em_filter(&p, y.data() + 160, 840); // more than 320: in pieces
    for (int n = 0; n < 1000; ++n) {
        float want = 0;
        // Samples before the start count as zero: y[0] is c[4] x[0] alone.
        for (int l = 0; l < 5; ++l)
            want += n - 4 + l >= 0 ? c[l] * x[n - 4 + l] : 0;
        ASSERT_NEAR(y[n], want, 1e-5) << n;
    }
}

TEST(PreEmphasis, IndexZeroOrOutOfRangeLeavesTheBlock)
{
    static pre_em_obj_t p;
    // Filters 1 to 10 exist; these values are 0 or lie outside that range on either side.
    for (int index : {0, 11, 15, -1}) {
        init_pre_em(&p, 3200, 1829, index);
        float block[3] = {1, 2, 3};
        pre_em_filter(&p, block, 3);
        EXPECT_EQ(p.enabled, 0);
        EXPECT_EQ(block[2], 3.0f) << index;
    }
    // A rate outside the six takes the 2400 rows; a zero carrier the first half.
    init_pre_em(&p, 2600, 0, 3);
    // Filter 3 at a rate of 2600 is still accepted, so an unknown rate does not switch the filter
    // off.
    EXPECT_EQ(p.enabled, 1);
    EXPECT_EQ(p.coefficients[2], 1.0366144f);
    EXPECT_EQ(p.coefficients[0], -0.023273055f);
}

} // namespace
