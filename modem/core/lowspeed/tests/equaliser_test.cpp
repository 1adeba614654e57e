// The equaliser on a QPSK signal at 2400 baud on an 1800-Hz carrier, three
// samples per symbol at 7200 Hz, through a small echo-like channel and
// with a carrier offset: decisions, the carrier loop's modes and
// frequency, the countdown across calls, adaptation and carrier recovery
// switched off, and the diagnostics captures.
#include "lowspeed/equaliser.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{

const double kPi = 3.14159265358979323846;
const int kTaps = 25;

class Equaliser : public ::testing::Test
{
  protected:
    void SetUp() override { linux24::boot(linux24::BootOptions{}); }
    void TearDown() override { linux24::shutdown(); }
};

// Nearest QPSK point at pi/4 + k pi/2, magnitude 1.
int16_t slicer(FSE *, float *phase, float *magnitude)
{
    int k = static_cast<int>(std::floor(*phase / (kPi / 2)));
    k = ((k % 4) + 4) % 4;
    *phase = static_cast<float>(kPi / 4 + k * kPi / 2);
    *magnitude = 1;
    return static_cast<int16_t>(k);
}

double raisedCosine(double t) // t in symbols, roll-off 0.5
{
    const double a = 0.5;
    if (std::fabs(t) < 1e-9)
        return 1;
    if (std::fabs(std::fabs(t) - 1 / (2 * a)) < 1e-9)
        return kPi / 4 * std::sin(kPi * t) / (kPi * t);
    return std::sin(kPi * t) / (kPi * t) * std::cos(kPi * a * t) / (1 - 4 * a * a * t * t);
}

struct Signal {
    std::vector<int> codes;
    std::vector<float> samples;
};

// Passband QPSK, symbol k peaking at sample 3k + 12, with an echo of 0.3
// one symbol later and a carrier offset in Hz.
Signal qpsk(int symbols, double offsetHz)
{
    std::mt19937 random(21);
    Signal s;
    for (int k = 0; k < symbols; ++k)
        s.codes.push_back(static_cast<int>(random() & 3));
    const int n = 3 * symbols;
    s.samples.assign(n, 0);
    for (int i = 0; i < n; ++i) {
        std::complex<double> base = 0;
        for (int k = std::max(0, i / 3 - 8); k <= std::min(symbols - 1, i / 3 + 8); ++k) {
            const std::complex<double> point = std::polar(1.0, kPi / 4 + s.codes[k] * kPi / 2);
            const double t = (i - 12 - 3.0 * k) / 3.0;
            base += point * (raisedCosine(t) + 0.3 * raisedCosine(t - 1));
        }
        const double carrier = 2 * kPi * (1800 + offsetHz) * i / 7200;
        s.samples[i] = static_cast<float>((base * std::polar(1.0, carrier)).real());
    }
    return s;
}

struct QpskSetup {
    float initialI[kTaps], initialQ[kTaps];
    float steps[1] = {0.02f};
    // The accumulator has moved on by one when the sample's symbol instant
    // comes: entry i is the carrier's phase at sample i - 1.
    float phases[4] = {static_cast<float>(3 * kPi / 2), 0, static_cast<float>(kPi / 2),
                       static_cast<float>(kPi)};
    float k1[3] = {0.2f, 0.1f, 0.05f};
    float k2[3] = {0, 0.01f, 0.002f};
    FSE_CONFIG config{};
    QpskSetup()
    {
        // A phase splitter: the sample 12 back and its Hilbert transform
        // (Hamming-windowed), so that I + jQ is the analytic signal.
        for (int k = 0; k < kTaps; ++k) {
            const int d = k - 12;
            const double w = 0.54 + 0.46 * std::cos(kPi * d / 13);
            initialI[k] = d == 0 ? 1.0f : 0.0f;
            initialQ[k] = d % 2 ? static_cast<float>(2 / (kPi * d) * w) : 0.0f;
        }
        config.maxSamples = 480;
        config.samplesPerSymbol = 3;
        config.initialI = initialI;
        config.initialQ = initialQ;
        config.taps = kTaps;
        config.steps = steps;
        config.phaseTable = phases;
        config.timingModulus = 4;
        config.timingIncrement = 1;
        config.acquisition = 40;
        config.highThreshold = 0.05f;
        config.lowThreshold = 0.01f;
        config.k1 = k1;
        config.k2 = k2;
        config.slicer = slicer;
    }
};

// Runs the signal in blocks, answering the codes and the loop modes seen.
std::vector<int16_t> receive(FSE &e, const std::vector<float> &x, std::vector<int> *modes)
{
    std::vector<int16_t> codes;
    for (size_t b = 0; b < x.size(); b += 72) {
        int16_t out[200];
        const int n = FSE_receive(&e, x.data() + b, out,
                                  static_cast<int>(std::min<size_t>(72, x.size() - b)));
        codes.insert(codes.end(), out, out + n);
        if (modes)
            modes->push_back(e.loopMode);
    }
    return codes;
}

TEST_F(Equaliser, QpskThroughAnEchoAndACarrierOffsetIsDecidedWithoutErrors)
{
    for (double offset : {3.0, -7.0}) { // Hz
        SCOPED_TRACE(offset);
        QpskSetup setup;
        FSE e;
        ASSERT_EQ(FSE_init(&e, &setup.config, 0), 1);
        Signal s = qpsk(3000, offset);
        std::vector<int> modes;
        const std::vector<int16_t> codes = receive(e, s.samples, &modes);
        ASSERT_EQ(codes.size(), 3000u);
        // The symbol peaking at 3k + 12 is decided 12 samples later: code
        // 3k + 24 samples in, the (k + 8)th symbol instant; without
        // differential coding the loop may settle a quarter turn away.
        const int rotation = ((codes[2008] - s.codes[2000]) % 4 + 4) % 4;
        int errors = 0;
        for (int k = 2000; k < 2990; ++k)
            errors += codes[k + 8] != (s.codes[k] + rotation) % 4;
        EXPECT_EQ(errors, 0);
        EXPECT_EQ(modes.front(), 0);
        EXPECT_EQ(modes.back(), 2);
        EXPECT_NEAR(e.frequency, 2 * kPi * offset / 2400, 0.2 * 2 * kPi * std::fabs(offset) / 2400);

        int16_t none[1];
        FSE_receive(&e, nullptr, none, 0); // an empty call captures the coefficients
        int32_t points[2 * 200];
        EXPECT_EQ(STRM_VXX_DP_GetConstl(points, 200), 159);
        EXPECT_EQ(STRM_VXX_DP_GetConstl(points, 200), 0);
        int32_t taps[2 * 2 * kTaps];
        EXPECT_EQ(STRM_VXX_DP_GetEqualizer(taps, 2 * kTaps), 2 * kTaps);
        EXPECT_EQ(taps[0], -5000);
        EXPECT_EQ(taps[1], static_cast<int32_t>(std::lround(5000 + 1000.0 * e.coefficientsI[0])));
        EXPECT_EQ(STRM_VXX_DP_GetEqualizer(taps, 2 * kTaps), 0);
        FSE_free(&e);
    }
}

TEST_F(Equaliser, CountdownAcrossCallsAndSwitchedOffLoops)
{
    QpskSetup setup;
    FSE e;
    ASSERT_EQ(FSE_init(&e, &setup.config, 0), 1);
    Signal s = qpsk(100, 0);
    int16_t out[10];
    EXPECT_EQ(FSE_receive(&e, s.samples.data(), out, 1), 1); // the first instant
    EXPECT_EQ(FSE_receive(&e, s.samples.data() + 1, out, 2), 0);
    EXPECT_EQ(e.untilSymbol, 1);
    EXPECT_EQ(FSE_receive(&e, s.samples.data() + 3, out, 1), 1);

    e.adaptationOn = 0;
    e.carrierOn = 0;
    std::vector<float> before(e.coefficientsI, e.coefficientsI + kTaps);
    const float phase = e.carrierPhase;
    std::vector<float> noise(300);
    std::mt19937 random(2);
    for (float &v : noise)
        v = static_cast<float>(random() % 2000) / 1000 - 1;
    receive(e, noise, nullptr);
    EXPECT_EQ(std::vector<float>(e.coefficientsI, e.coefficientsI + kTaps), before);
    EXPECT_EQ(e.carrierPhase, phase);
    e.forceAdaptation = 1;
    receive(e, noise, nullptr);
    EXPECT_NE(std::vector<float>(e.coefficientsI, e.coefficientsI + kTaps), before);
    FSE_free(&e);

    FSE_CONFIG bad = setup.config;
    bad.slicer = nullptr;
    EXPECT_EQ(FSE_init(&e, &bad, 0), 0);
    for (unsigned skip = 0; skip < 5; ++skip) {
        linux24::fail_allocations(1, skip);
        EXPECT_EQ(FSE_init(&e, &setup.config, 0), 0) << skip;
        linux24::fail_allocations(0);
    }
}

} // namespace
