// Line probing: the tone lists, the generator's levels, the window, the
// FFT routines against a double-precision DFT, the analysis passes and
// the carrier choice.
#include "v34pump/phase2/v34_lprobe.h"

#include "v34pump/phase2/v34_info.h"
#include "v34pump/phase2/v34_phase2_tables.h"
#include "v34pump/tests/line_simulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <vector>

namespace
{

const int kHz[21] = {150,  300,  450,  600,  750,  1050, 1350, 1500, 1650, 1950, 2100,
                     2250, 2550, 2700, 2850, 3000, 3150, 3300, 3450, 3600, 3750};
const int kInverted[8] = {300, 1650, 2250, 2700, 3000, 3150, 3300, 3450};
const int kCleared[65] = {8,   9,   10,  11,  18,  19,  20,  28,  29,  30,  37,  38,  39,
                          40,  47,  48,  49,  66,  67,  68,  85,  86,  87,  95,  96,  97,
                          105, 106, 107, 124, 125, 126, 133, 134, 135, 143, 144, 145, 162,
                          163, 164, 172, 173, 174, 181, 182, 183, 191, 192, 193, 201, 202,
                          203, 210, 211, 212, 220, 221, 222, 229, 230, 231, 239, 240, 241};

// X_k = sum x_j e^{+2 pi i jk / n}.
std::vector<std::complex<double>> dft(const std::vector<std::complex<double>> &x)
{
    const size_t n = x.size();
    std::vector<std::complex<double>> X(n);
    for (size_t k = 0; k < n; ++k)
        for (size_t j = 0; j < n; ++j)
            X[k] += x[j] * std::polar(1.0, 2 * M_PI * static_cast<double>(j * k % n) / n);
    return X;
}

} // namespace

TEST(LineProbing, TonesPhasesBinsAndTheClearedNoiseBins)
{
    p2_lprobe_t l{};
    Init_L_transmit(&l);
    for (int k = 0; k < P2_L_TONES; ++k) {
        EXPECT_EQ(kHz[k], p2_l_tone_hz[k]);
        EXPECT_EQ(std::lround(kHz[k] / 15.625), p2_l_tone_bin[k]) << k;
        EXPECT_DOUBLE_EQ(2 * M_PI * kHz[k] / 8000, l.step[k]);
        bool inverted = false;
        for (int hz : kInverted)
            inverted = inverted || hz == kHz[k];
        EXPECT_DOUBLE_EQ(inverted ? M_PI : 0.0, l.phase[k]) << kHz[k];
    }
    for (int k = 0; k < P2_NOISE_CLEARED; ++k)
        EXPECT_EQ(kCleared[k], signal_inNoiseVec[k]);
}

TEST(LineProbing, L1LiesSixDecibelsAboveL2)
{
    p2_lprobe_t a{}, b{};
    Init_L_transmit(&a);
    Init_L_transmit(&b);
    double first = 0, second = 0;
    for (int i = 0; i < 8000; ++i) {
        float x, y;
        L_transmit(&a, &x, 0);
        L_transmit(&b, &y, 1);
        EXPECT_FLOAT_EQ(x, 2 * y);
        first += x * x;
        second += y * y;
    }
    // 21 unit cosines at 0.3086 each.
    EXPECT_NEAR(6.02, 10 * std::log10(first / second), 0.01);
    EXPECT_NEAR(0.3086 * 0.3086 * 21 / 2, second / 8000, 0.01);
}

TEST(LineProbing, TheWindowIsBlackmansAndClearsTheRest)
{
    for (int n = 0; n < 512; ++n) {
        const long double x = 2 * 3.14159265358979323846264338327950288L * n / 511;
        EXPECT_EQ(static_cast<float>(0.42L - 0.5L * std::cos(x) + 0.08L * std::cos(2 * x)),
                  p2_blackman_window[n])
            << n;
    }
    std::vector<float> v(1000, 1.0f);
    window(v.data(), 512);
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ(n < 512 ? p2_blackman_window[n] : 1.0f, v[n]) << n;
    window(v.data(), 1000);
    for (int n = 512; n < 1000; ++n)
        ASSERT_EQ(0.0f, v[n]);
}

TEST(LineProbing, TheFftRoutinesMatchADoubleDft)
{
    std::mt19937 random(2);
    std::uniform_real_distribution<float> u(-1, 1);
    // realft on 512 real points.
    std::vector<float> data(513);
    std::vector<std::complex<double>> x(512);
    for (int j = 0; j < 512; ++j) {
        data[j + 1] = u(random);
        x[j] = data[j + 1];
    }
    const std::vector<std::complex<double>> X = dft(x);
    std::vector<float> spectrum = data;
    realft(spectrum.data(), 512, 1);
    double worst = 0;
    worst = std::max(worst, std::abs(spectrum[1] - X[0].real()));
    worst = std::max(worst, std::abs(spectrum[2] - X[256].real()));
    for (int k = 1; k < 256; ++k)
        worst = std::max(
            worst, std::abs(std::complex<double>(spectrum[2 * k + 1], spectrum[2 * k + 2]) - X[k]));
    EXPECT_LT(worst, 1e-4 * 512);
    // The inverse gives the samples back, scaled by n / 2.
    realft(spectrum.data(), 512, -1);
    for (int j = 1; j <= 512; ++j)
        ASSERT_NEAR(data[j], spectrum[j] * 2 / 512, 1e-5) << j;
    // four1 on 256 complex points, both ways.
    std::vector<float> c(513);
    std::vector<std::complex<double>> z(256);
    for (int j = 0; j < 256; ++j) {
        c[2 * j + 1] = u(random);
        c[2 * j + 2] = u(random);
        z[j] = {c[2 * j + 1], c[2 * j + 2]};
    }
    const std::vector<std::complex<double>> Z = dft(z);
    std::vector<float> f = c;
    four1(f.data(), 256, 1);
    worst = 0;
    for (int k = 0; k < 256; ++k)
        worst = std::max(worst, std::abs(std::complex<double>(f[2 * k + 1], f[2 * k + 2]) - Z[k]));
    EXPECT_LT(worst, 1e-4 * 256);
    four1(f.data(), 256, -1);
    for (int j = 1; j <= 512; ++j)
        ASSERT_NEAR(c[j], f[j] / 256, 1e-5) << j;
}

namespace
{

// Runs a pass over `samples`; answers the samples at which 14 came.
std::vector<int> analyse(p2_lprobe_t &l, const std::vector<float> &samples, int pass)
{
    Init_L_receive(&l, pass);
    std::vector<int> done;
    for (size_t i = 0; i < samples.size(); ++i) {
        int report = 0;
        L_receive(&l, samples[i], &report, pass);
        if (report == P2_REPORT_L_DONE)
            done.push_back(static_cast<int>(i) + 1);
        else
            EXPECT_EQ(P2_REPORT_BUSY, report);
    }
    return done;
}

std::vector<float> l_signal(int n, int second, float gain = 1)
{
    p2_lprobe_t t{};
    Init_L_transmit(&t);
    std::vector<float> s(static_cast<size_t>(n));
    for (float &v : s) {
        L_transmit(&t, &v, second);
        v *= gain;
    }
    return s;
}

} // namespace

TEST(LineProbing, PassesReportOnceAndReadEqualTonesOnAFlatLine)
{
    p2_lprobe_t l{};
    const std::vector<float> l1 = l_signal(2000, 0), l2 = l_signal(3000, 1);
    EXPECT_EQ(std::vector<int>{512}, analyse(l, l1, 0));
    EXPECT_EQ(std::vector<int>{1024}, analyse(l, l2, 1));
    // Pass 1 kept pass 0's results; both read the tones within 1 dB of
    // each other, far above the noise bins.
    for (const float *powers : {l.power1, l.power2}) {
        float lo = 1e30f, hi = 0;
        for (int k = 0; k < P2_L_TONES; ++k) {
            lo = std::min(lo, powers[k]);
            hi = std::max(hi, powers[k]);
        }
        EXPECT_LT(10 * std::log10(hi / lo), 1.0);
    }
    for (int k = 0; k < P2_L_TONES; ++k) {
        EXPECT_GT(l.ratio1[k], 1000.0f) << k;
        EXPECT_GT(l.ratio2[k], 1000.0f) << k;
        EXPECT_NEAR(4.0f, l.power1[k] / l.power2[k], 0.4f) << k; // L1 6 dB above L2
    }
    // The peak is taken in pass 0 only; the level is a block's energy
    // over 1000 per block.
    p2_lprobe_t m{};
    analyse(m, l_signal(600, 0), 0);
    float peak = 0;
    double energy = 0;
    const std::vector<float> s = l_signal(600, 0);
    for (int i = 0; i < 512; ++i) {
        peak = std::max(peak, std::fabs(s[i]));
        energy += s[i] * s[i];
    }
    EXPECT_FLOAT_EQ(peak, m.peak);
    EXPECT_NEAR(energy / 1000, m.level, 1e-3 * energy / 1000);
    analyse(m, l_signal(1100, 1, 10.0f), 1);
    EXPECT_FLOAT_EQ(peak, m.peak);
    // Silence: every tone has power 0 and ratio 0.
    p2_lprobe_t q{};
    analyse(q, std::vector<float>(1100, 0.0f), 1);
    for (int k = 0; k < P2_L_TONES; ++k) {
        EXPECT_EQ(0.0f, q.power2[k]);
        EXPECT_EQ(0.0f, q.ratio2[k]);
    }
    EXPECT_EQ(0.0f, L_pass_snr(&q, 1));
    for (int16_t b : signal_inNoiseVec)
        EXPECT_EQ(0.0f, l.noise[b]);
    // A pass's value is the mean of its tones' ratios: 100 for each tone
    // with power where the noise bins held nothing.
    p2_lprobe_t r{};
    r.ratio1[3] = 42;
    for (float &v : r.ratio2)
        v = 100;
    r.ratio2[0] = 0;
    EXPECT_FLOAT_EQ(2.0f, L_pass_snr(&r, 0));
    EXPECT_FLOAT_EQ(2000.0f / 21, L_pass_snr(&r, 1));
}

TEST(LineProbing, NoiseBelowTheBandPicksTheHighCarrier)
{
    const int bands[5][4] = {{25, 39, 185, 199},
                             {17, 29, 200, 212},
                             {17, 30, 204, 216},
                             {19, 32, 219, 232},
                             {14, 20, 227, 233}};
    for (int rate = 0; rate < 5; ++rate) {
        p2_lprobe_t l{};
        for (int b = bands[rate][0]; b <= bands[rate][1]; ++b)
            l.noise[b] = 21;
        for (int b = bands[rate][2]; b <= bands[rate][3]; ++b)
            l.noise[b] = 1;
        EXPECT_EQ(1, SetCarrier_LoworHigh(&l, rate)) << rate;
        for (int b = bands[rate][0]; b <= bands[rate][1]; ++b)
            l.noise[b] = 19;
        EXPECT_EQ(0, SetCarrier_LoworHigh(&l, rate)) << rate;
        EXPECT_FLOAT_EQ(19.0f, accumulate_noisePower(&l, bands[rate][0], bands[rate][1]));
    }
    p2_lprobe_t l{};
    l.noise[30] = 100;
    EXPECT_EQ(0, SetCarrier_LoworHigh(&l, 5));
    EXPECT_EQ(0, SetCarrier_LoworHigh(&l, -1));
    EXPECT_EQ(0.0f, accumulate_noisePower(&l, 10, 5));
    EXPECT_FLOAT_EQ(100.0f / 256, accumulate_noisePower(&l, -3, 999));
}

namespace
{

// L1, then L2, through one direction of the two-way line; `extra` adds
// to each received sample.  Answers the analysis after both passes.
p2_lprobe_t probe_over_line(const v34test::DirectionSettings &d,
                            const std::function<float()> &extra = nullptr)
{
    v34test::LineSettings2 s;
    s.direction[0] = d;
    s.reference_rms = 0.3086f * std::sqrt(21.0f / 2); // L2's RMS
    v34test::LineSimulator line(s);
    p2_lprobe_t tx{}, rx{};
    Init_L_transmit(&tx);
    const auto next = [&](int second) {
        float out[2], in[2] = {0, 0};
        L_transmit(&tx, &in[0], second);
        line.tick(in, out);
        return out[1] + (extra ? extra() : 0.0f);
    };
    for (int i = 0; i < 300; ++i)
        next(0);
    Init_L_receive(&rx, 0);
    int report = 0;
    for (int i = 0; i < 600; ++i)
        L_receive(&rx, next(0), &report, 0);
    Init_L_receive(&rx, 1);
    for (int i = 0; i < 300; ++i)
        next(1);
    for (int i = 0; i < 1100; ++i)
        L_receive(&rx, next(1), &report, 1);
    return rx;
}

double mean_db(const float *v)
{
    double sum = 0;
    for (int k = 2; k < P2_L_TONES - 2; ++k)
        sum += 10 * std::log10(v[k]);
    return sum / (P2_L_TONES - 4);
}

} // namespace

// On the line: a flat channel reads equal tone powers within 1 dB, and the
// tones' signal-to-noise ratios follow the line's noise decibel for
// decibel; noise below 600 Hz makes the high carrier the better one.
TEST(LineProbing, OnTheLineTonesNoiseAndTheCarrierChoice)
{
    double first = 0, first_pass[2] = {0, 0};
    for (float snr : {20.0f, 30.0f, 40.0f}) {
        v34test::DirectionSettings d;
        d.snr_db = snr;
        d.seed = 4;
        const p2_lprobe_t rx = probe_over_line(d);
        float lo = 1e30f, hi = 0;
        for (int k = 0; k < P2_L_TONES; ++k) {
            lo = std::min(lo, rx.power2[k]);
            hi = std::max(hi, rx.power2[k]);
        }
        EXPECT_LT(10 * std::log10(hi / lo), 1.0) << snr;
        const double ratio = mean_db(rx.ratio2);
        // The passes' values follow the noise as their tones do.
        const double pass[2] = {10 * std::log10(L_pass_snr(&rx, 0)),
                                10 * std::log10(L_pass_snr(&rx, 1))};
        if (snr == 20.0f) {
            first = ratio;
            first_pass[0] = pass[0];
            first_pass[1] = pass[1];
        } else {
            EXPECT_NEAR(snr - 20.0f, ratio - first, 1.5) << snr;
            EXPECT_NEAR(snr - 20.0f, pass[0] - first_pass[0], 2.5) << snr; // one block
            EXPECT_NEAR(snr - 20.0f, pass[1] - first_pass[1], 1.5) << snr;
        }
        EXPECT_NEAR(ratio, pass[1], 3) << snr;
    }
    // Noise below 600 Hz (a two-pole low-pass of white noise at 250 Hz),
    // well above what the tones leave between them in the high band.
    v34test::UnitNoise white(6);
    float y1 = 0, y2 = 0;
    const float r = std::exp(-2 * static_cast<float>(M_PI) * 250 / 8000);
    const auto low = [&]() {
        const float y = static_cast<float>(white.next()) * 0.2f + 2 * r * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        return y;
    };
    v34test::DirectionSettings d;
    d.snr_db = 45;
    const p2_lprobe_t noisy = probe_over_line(d, low);
    const p2_lprobe_t clean = probe_over_line(d);
    for (int rate = 0; rate < 5; ++rate) {
        EXPECT_EQ(1, SetCarrier_LoworHigh(&noisy, rate)) << rate;
        EXPECT_EQ(0, SetCarrier_LoworHigh(&clean, rate)) << rate;
    }
}
