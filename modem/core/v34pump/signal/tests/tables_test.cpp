// The generated tables at their response points: the transmit pulse and its
// matched receive copy, the 9600 Hz Nyquist pulse, the 16-bit copies, the
// cosine tables and the pre-emphasis rows.
#include "v34pump/signal/v34_signal_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// The pulse behind a polyphase table: entry per × (taps − 1 − k) + p + 1 is
// tap k of phase p (entry 0 stays 0).
std::vector<double> pulse(const float *rows, int per, int taps)
{
    std::vector<double> h(static_cast<size_t>(per) * taps + 1, 0.0);
    // The rows hold the taps of a phase together, while the pulse runs through all phases before
    // the next tap. With 160 phases of 32 taps, phase 0 tap 31 lands in entry 1 and phase 159 tap
    // 0 in entry 5120, the last.
    for (int p = 0; p < per; ++p)
        for (int k = 0; k < taps; ++k)
            h[static_cast<size_t>(per) * (taps - 1 - k) + p + 1] = rows[p * taps + k];
    return h;
}

// Response in dB relative to DC, f in symbol rates.
double responseDb(const std::vector<double> &h, int per, double f)
{
    double re = 0, im = 0, dc = 0;
    for (size_t j = 0; j < h.size(); ++j) {
        // j / per is the time in symbols, so f = 0.5 is half the symbol rate. Dividing by the DC
        // sum takes the table's own scale out of the result.
        re += h[j] * std::cos(2 * M_PI * f * j / per);
        im += h[j] * std::sin(2 * M_PI * f * j / per);
        dc += h[j];
    }
    return 20 * std::log10(std::hypot(re, im) / std::fabs(dc));
}

TEST(SignalTables, TransmitPulseMeetsItsFigures)
{
    const std::vector<double> h = pulse(filter_coef_1, 160, 32);
    for (int p = 0; p < 160; ++p) {
        // With equal sums a constant input gives the same output at every phase; unequal ones
        // would add a ripple that follows the phase.
        double sum = 0;
        for (int k = 0; k < 32; ++k)
            sum += filter_coef_1[p * 32 + k];
        EXPECT_NEAR(sum, 1.0 / 160, 1e-7) << "phase " << p;
    }
    // The pulse is symmetric about entry 2560. Entry 5120 is left out because its partner is the
    // padding at entry 0.
    for (int j = 1; j < 5120; ++j)
        ASSERT_NEAR(h[j], h[5120 - j], 1e-9) << "entry " << j;
    const struct {
        double f, dB;
    } points[] = {{0.45, -0.2}, {0.5, -3.4}, {0.55, -19.3}, {0.6, -45.5}};
    for (const auto &pt : points)
        EXPECT_NEAR(responseDb(h, 160, pt.f), pt.dB, 0.5) << pt.f;
    // From 0.65 symbol rates on, the stop band is swept in steps of 0.005, so a side lobe between
    // the points above cannot slip through.
    for (double f = 0.65; f < 4.0; f += 0.005)
        EXPECT_LT(responseDb(h, 160, f), -54) << f;
}

TEST(SignalTables, ReceivePulseIsTheTransmitPulse)
{
    const std::vector<double> h = pulse(filter_coef_1, 160, 32);
    double sum = 0;
    for (int j = 0; j < 5120; ++j) {
        sum += filter_coef_0_125[j];
        // Entry 0 has no counterpart, as pulse() leaves it at zero, so it counts in the sum but is
        // not compared.
        if (j > 0) {
            ASSERT_FLOAT_EQ(filter_coef_0_125[j], static_cast<float>(h[j])) << j;
        }
    }
    EXPECT_NEAR(sum, 1.0008, 0.001);
    int peak = 0;
    for (int j = 0; j < 5120; ++j)
        if (filter_coef_0_125[j] > filter_coef_0_125[peak])
            peak = j;
    // The peak sits at 5120 / 2, the centre of symmetry found for the transmit pulse.
    EXPECT_EQ(peak, 2560);
}

TEST(SignalTables, NyquistPulseMeetsItsFigures)
{
    const std::vector<double> h = pulse(k56Flex_3200_to_9600_coef, 159, 64);
    for (int p = 0; p < 159; ++p) {
        double sum = 0;
        for (int k = 0; k < 64; ++k)
            sum += k56Flex_3200_to_9600_coef[p * 64 + k];
        EXPECT_NEAR(sum, 1.0 / 159, 1e-7) << "phase " << p;
    }
    // The centre is 159 × 64 / 2 = 5088.
    const double peak = h[5088];
    // Entries 159 apart are one symbol apart, and there the pulse must vanish so that neighbouring
    // symbols do not disturb each other. The range runs from entry 159 to 10176, the last; m = -32
    // would hit the padding.
    for (int m = -31; m <= 32; ++m)
        if (m != 0) {
            EXPECT_LT(std::fabs(h[5088 + 159 * m]) / peak, 1e-4) << m;
        }
    // Half the symbol rate has to lie at half amplitude, -6 dB, which goes with those zero
    // crossings.
    EXPECT_NEAR(responseDb(h, 159, 0.5), -6.0, 0.1);
    EXPECT_NEAR(responseDb(h, 159, 0.55), -32, 0.5);
    for (double f = 0.575; f < 2.0; f += 0.005)
        EXPECT_LT(responseDb(h, 159, f), -73) << f;
}

TEST(SignalTables, SixteenBitCopiesPeakAt32767)
{
    const struct {
        const float *v;
        const int16_t *q;
        int n;
    } tables[] = {{filter_coef_1, filter_coef_1_mmx, 160 * 32},
                  {filter_coef_0_125, filter_coef_0_125_mmx, 5120},
                  {k56Flex_3200_to_9600_coef, k56Flex_3200_to_9600_coef_mmx, 159 * 64}};
    for (const auto &t : tables) {
        float peak = 0;
        for (int i = 0; i < t.n; ++i)
            peak = std::max(peak, std::fabs(t.v[i]));
        // Each table has its own scale, taken from its own largest magnitude.
        const double scale = 32767 / peak;
        int top = 0;
        for (int i = 0; i < t.n; ++i) {
            // Rounding to the nearest integer is off by 0.5 at most; the extra 1e-3 covers the
            // float arithmetic.
            ASSERT_LE(std::fabs(t.q[i] - t.v[i] * scale), 0.5 + 1e-3) << i;
            top = std::max(top, static_cast<int>(t.q[i]));
        }
        // Only the signed maximum is tracked, so this also shows that the largest magnitude is a
        // positive value.
        EXPECT_EQ(top, 32767);
    }
    // About 5.1 × 10^6 for the transmit rows.
    float peak = 0;
    for (int i = 0; i < 160 * 32; ++i)
        peak = std::max(peak, filter_coef_1[i]);
    EXPECT_NEAR(32767 / peak, 5.1e6, 0.2e6);
}

TEST(SignalTables, CosineTablesAreExact)
{
    // The tables have 2049 entries: the last, at 2π, repeats the first.
    for (int k = 0; k <= 2048; ++k) {
        const double c = std::cos(2 * M_PI * k / 2048);
        ASSERT_NEAR(cosTable[k], c, 1e-7) << k;
        // The scale is 32767 on both sides, so k = 1024 gives -32767.
        ASSERT_EQ(cosTable_mmx[k], static_cast<int16_t>(std::lround(32767 * c))) << k;
    }
}

TEST(SignalTables, PreEmphasisRows)
{
    for (const auto *t : {pre_filters_1_to_5, pre_filters_6_to_10})
        for (int row = 0; row < 60; ++row) {
            // Equal outer taps make the filter symmetric about its middle one.
            EXPECT_EQ(t[row][0], t[row][4]) << row;
            EXPECT_EQ(t[row][1], t[row][3]) << row;
            for (int l = 0; l < 5; ++l)
                EXPECT_EQ(t[row][l], t[row % 30][l]) << row;
        }
    // First and last filters of each table at 2400 and 3429, a middle one at 3000.
    const struct {
        const float (*t)[5];
        // Within a half the row is 5 × rate + filter, both counted from 0 and the rates from 2400
        // up: 17 = 5 × 3 + 2 is the third filter at 3000, and 46 = 30 + 5 × 3 + 1 is the second
        // one in the other half.
        int row;
        float c0, c1, c2;
    } rows[] = {{pre_filters_1_to_5, 0, -0.01445678f, -0.052392375f, 1.0023788f},
                {pre_filters_1_to_5, 29, 0.016956422f, -0.23381652f, 0.96539402f},
                {pre_filters_6_to_10, 4, 0.09844631f, -0.33448523f, 1.1478302f},
                {pre_filters_6_to_10, 25, 0.011228846f, -0.03005f, 1.0016741f},
                {pre_filters_1_to_5, 17, -0.0046268292f, -0.15494025f, 0.97827989f},
                {pre_filters_6_to_10, 46, 0.026755357f, -0.080475003f, 1.0036795f}};
    for (const auto &r : rows) {
        // The comparison is exact, so a changed digit that alters the stored float fails here.
        EXPECT_EQ(r.t[r.row][0], r.c0) << r.row;
        EXPECT_EQ(r.t[r.row][1], r.c1) << r.row;
        EXPECT_EQ(r.t[r.row][2], r.c2) << r.row;
    }
}

} // namespace
