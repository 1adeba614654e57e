// The phase-2 modulator and demodulator: their filters at their response
// points, the samples per symbol, the resampler's coefficient sets, and
// DPSK symbols through both.
#include "v34pump/phase2/v34_p2modem.h"

#include "v34pump/phase2/v34_phase2_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{

// Checks the phase-2 filter tables and the modulator and resampler built on them, without the
// state machine. The frequency helper evaluates a table's response directly, so the tables are
// judged before any signal passes through them. The later tests then check the resampler's
// coefficient layout and the modulator's sample count, and finally feed modulated symbols through
// the resampler and compare the decided bits.
double gain_db(const std::vector<double> &h, double f, double rate)
{
    std::complex<double> sum = 0, dc = 0;
    for (size_t k = 0; k < h.size(); ++k) {
        sum += h[k] * std::polar(1.0, -2 * M_PI * f * static_cast<double>(k) / rate);
        dc += h[k];
    }
    // Dividing by the gain at 0 Hz cancels the table's scale: half the DC amplitude reads about -6
    // dB.
    return 20 * std::log10(std::abs(sum) / std::abs(dc));
}

} // namespace

TEST(Phase2Modem, TheFiltersMeetTheirResponsePoints)
{
    std::vector<double> pulse(1280);
    for (int p = 0; p < 160; ++p) {
        double phase_sum = 0;
        for (int j = 0; j < 8; ++j) {
            // The table holds 8 taps for each of 160 phases; this interleaves them into one
            // impulse response at 600 * 160 = 96000 Hz. Phase 3, tap 2 moves from entry 26 to 323.
            pulse[j * 160 + p] = P2_filter_coef_1[p * 8 + j];
            phase_sum += P2_filter_coef_1[p * 8 + j];
        }
        EXPECT_NEAR(1.0, phase_sum, 0.1) << p;
    }
    EXPECT_NEAR(-3.4, gain_db(pulse, 300, 96000), 1.0);
    EXPECT_NEAR(-16, gain_db(pulse, 500, 96000), 1.0);
    EXPECT_NEAR(-35, gain_db(pulse, 600, 96000), 1.5);
    std::vector<double> prototype(P2_filter_coef_0_125, P2_filter_coef_0_125 + 5120);
    double total = 0;
    for (double v : prototype)
        total += v;
    EXPECT_NEAR(1.0, total, 1e-4);
    // Symmetry is about entry 2560, so entry 0 has no partner and is not compared.
    for (int k = 1; k < 2560; ++k)
        ASSERT_FLOAT_EQ(prototype[2560 - k], prototype[2560 + k]) << k;
    EXPECT_NEAR(0, gain_db(prototype, 100, 96000), 0.1);
    EXPECT_NEAR(0, gain_db(prototype, 200, 96000), 0.1);
    EXPECT_NEAR(-3.4, gain_db(prototype, 300, 96000), 0.5);
    for (double f = 400; f <= 4000; f += 100)
        EXPECT_LT(gain_db(prototype, f, 96000), -48) << f;
}

TEST(Phase2Modem, TheResamplersSetsAndTheSamplesPerSymbol)
{
    p2_resampler_t res;
    int taps = 100;
    P2_reset_resampling(&res, 0, 160, 600, 8000, &taps);
    EXPECT_EQ(100, taps);
    // Each of the 12 sets takes every twelfth prototype tap, a higher set starting one entry
    // earlier: set 0 runs from 1971 to 3159, set 11 from 1960 to 3148.
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 100; ++j)
            ASSERT_EQ(P2_filter_coef_0_125[12 + 1959 - i + 12 * j], res.coefs[i][j]) << i << j;
    EXPECT_EQ(0.01f, res.hist_i[0]);
    p2_modulator_t mod;
    P2_init_mod_sym_2_samp(&mod, 600, 1200, 8000);
    int produced = 0;
    std::vector<float> samples(16);
    for (int s = 0; s < 600; ++s) {
        const int before = produced;
        const float_complex one = {1, 0};
        P2_mod_sym_2_samp(&mod, &one, 1, &produced, samples.data());
        // 8000 / 600 is 13.33 samples, so symbols alternate between 13 and 14; the running total
        // after 600 symbols shows that no fraction is lost.
        ASSERT_TRUE(produced - before == 13 || produced - before == 14);
    }
    EXPECT_EQ(8000, produced);
}

// Differential symbols at 1200 Hz come back, decided at the best of the
// four sampling phases, bit for bit.
TEST(Phase2Modem, DpskSymbolsThroughBothComeBack)
{
    for (float carrier : {1200.0f, 2400.0f}) {
        p2_modulator_t mod;
        P2_init_mod_sym_2_samp(&mod, 600, carrier, 8000);
        std::mt19937 random(3);
        std::vector<int> bits;
        std::vector<float> line;
        float last = 1;
        for (int s = 0; s < 400; ++s) {
            const int b = s < 20 ? 1 : static_cast<int>(random() & 1);
            bits.push_back(b);
            // A 1 reverses the carrier and a 0 keeps it, so the opening twenty ones reverse it on
            // every symbol.
            last = b ? -last : last;
            const float_complex sym = {last, 0};
            float out[16];
            int n = 0;
            P2_mod_sym_2_samp(&mod, &sym, 1, &n, out);
            line.insert(line.end(), out, out + n);
        }
        p2_resampler_t res;
        int taps = 100;
        P2_reset_resampling(&res, 0, 160, 600, 8000, &taps);
        res.mixer_phase = 0;
        P2_reset_mixer(&res, 0, 0, 8000, carrier);
        std::vector<float_complex> outs;
        size_t at = 0;
        // Keeps more than 16 samples ahead, enough for the 14 a call may consume.
        while (at + 16 < line.size()) {
            float_complex four[4];
            int used = 0;
            P2_resampling(&res, 4, line.data() + at, four, &used);
            ASSERT_TRUE(used == 13 || used == 14);
            at += static_cast<size_t>(used);
            outs.insert(outs.end(), four, four + 4);
        }
        // The best phase and the delay in symbols against the sent bits.
        int fewest = 1 << 30, compared = 0;
        for (int phase = 0; phase < 4; ++phase)
            for (int delay = 0; delay < 20; ++delay) {
                int wrong = 0, n = 0;
                for (size_t s = 21; 4 * (s + delay) + phase < outs.size(); ++s, ++n) {
                    const float_complex a = outs[4 * (s + delay) + phase],
                                        b = outs[4 * (s + delay - 1) + phase];
                    // A negative dot product means a turn of more than 90 degrees, read as 1,
                    // whatever the constant carrier phase: (-0.7, 0.2) against (0.7, -0.2) gives
                    // -0.53.
                    wrong += (a.re * b.re + a.im * b.im < 0) != (bits[s] == 1);
                }
                if (wrong < fewest) {
                    fewest = wrong;
                    compared = n;
                }
            }
        EXPECT_EQ(0, fewest) << carrier;
        // Ensures the error-free match rests on a long run of symbols.
        EXPECT_GT(compared, 300) << carrier;
    }
}
