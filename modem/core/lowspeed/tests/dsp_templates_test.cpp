// The generic blocks: low-pass design and windows, the block-copying IIR
// against a direct recursion, the differential coders, statistics, Shell
// sort and the slow AGC.
#include "lowspeed/dsp_templates.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

const double kPi = 3.14159265358979323846;

class Templates : public ::testing::Test
{
  protected:
    // GoogleTest builds a new fixture for each test, so each body runs between its own boot and
    // shutdown and inherits no host state from the test before it.
    void SetUp() override { linux24::boot(linux24::BootOptions{}); }
    void TearDown() override { linux24::shutdown(); }
};

TEST_F(Templates, LowPassDesignAndWindows)
{
    // Cutoff 1 with a rectangular window: one tap at the centre.
    LowPassFIR<float> full(9, 1.0, WindowRectangular, 2.0);
    // With nine taps the centre is index 4, and the last constructor argument, 2.0, appears there
    // as the gain.
    ASSERT_TRUE(full.ok());
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(full.taps()[i], i == 4 ? 2.0 : 0.0, 1e-6) << i;

    LowPassFIR<float> half(31, 0.5, WindowHamming, 1.0);
    double sum = 0, dc = 0, stop = 0;
    for (int i = 0; i < 31; ++i) {
        // The sum of the taps is the response at zero frequency, so it must equal the requested
        // gain of 1.0. The symmetry check pairs tap i with tap 30 - i, which gives the filter
        // linear phase.
        sum += half.taps()[i];
        EXPECT_NEAR(half.taps()[i], half.taps()[30 - i], 1e-7);
        stop += half.taps()[i] * std::cos(kPi * 0.9 * i);
        dc += half.taps()[i];
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
    EXPECT_LT(std::fabs(stop), 0.01 * dc); // well into the stop band

    LowPassFIR<float> bad(8, 1.5);
    EXPECT_FALSE(bad.ok());
    // design() answers 1 when it refuses its arguments, here a single tap and then a negative
    // cutoff; the constructor reports the same kind of refusal through ok().
    EXPECT_EQ(half.design(1, 0.5, WindowHamming, 1), 1);
    EXPECT_EQ(half.design(31, -0.1, WindowHamming, 1), 1);

    const int n = 5;
    float w[n];
    designWindow(WindowHann, w, n);
    // Hann counts from i + 1 over n + 1, so its ends are not zero: for n = 5 the weights are 0.25,
    // 0.75, 1, 0.75, 0.25. Blackman below divides by n - 1 and does reach zero at both ends (0.42
    // - 0.5 + 0.08).
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(w[i], 0.5 * (1 - std::cos(2 * kPi * (i + 1) / (n + 1))), 1e-6);
    designWindow(WindowBlackman, w, n);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(w[i],
                    0.42 - 0.5 * std::cos(2 * kPi * i / (n - 1)) +
                        0.08 * std::cos(4 * kPi * i / (n - 1)),
                    1e-6);
    designWindow(7, w, n);
    for (float v : w)
        EXPECT_EQ(v, 1.0f);
    float h[n];
    hamming(h, n);
    designWindow(WindowHamming, w, n);
    for (int i = 0; i < n; ++i)
        EXPECT_FLOAT_EQ(h[i], w[i]);
}

TEST_F(Templates, GenericIirMatchesItsRecursionAcrossLineCopies)
{
    const float b[3] = {0.2f, 0.3f, -0.1f};
    const float a[3] = {99.0f, -0.5f, 0.25f}; // A[0] is never read
    GenericIIR<float, double> iir(3, 3, a, b, 7);
    ASSERT_TRUE(iir.ok());
    std::vector<double> x(60), y(60);
    for (int n = 0; n < 60; ++n) {
        // The comparison n == 3 adds a single unit impulse to the sine, so the filter meets a
        // sudden step in its input as well as a smooth one.
        x[n] = std::sin(0.7 * n) + (n == 3);
        double v = 0;
        // Samples before the start count as zero, which matches a filter whose lines begin empty.
        for (int k = 0; k < 3; ++k)
            v += b[k] * (n - k >= 0 ? x[n - k] : 0);
        // Feedback terms are subtracted, so a[1] = -0.5 adds half of the previous output.
        for (int k = 1; k < 3; ++k)
            v -= a[k] * (n - k >= 0 ? y[n - k] : 0);
        y[n] = v;
        EXPECT_NEAR(iir.process(static_cast<float>(x[n])), v, 1e-5) << n;
    }
    // Na = 1 is a plain FIR.
    GenericIIR<float, double> fir(1, 3, a, b, 4);
    for (int n = 0; n < 20; ++n) {
        double v = 0;
        for (int k = 0; k < 3; ++k)
            v += b[k] * (n - k >= 0 ? x[n - k] : 0);
        EXPECT_NEAR(fir.process(static_cast<float>(x[n])), v, 1e-5) << n;
    }
    // The filter holds 60 samples of history here. After reset() a unit input must give b[0]
    // alone, 0.2; anything left in the lines would shift the result.
    iir.reset();
    EXPECT_NEAR(iir.process(1.0f), 0.2, 1e-7);
}

TEST_F(Templates, DifferentialCoders)
{
    SerialDifferentialEncoder<unsigned char> enc;
    SerialDifferentialDecoder<unsigned char> dec;
    SerialDifferentialDecoder<int> decInt;
    const unsigned char bits[8] = {1, 0, 1, 1, 0, 0, 1, 0};
    for (unsigned char b : bits) {
        // Encoder and decoders carry state from bit to bit, so each must see the whole sequence in
        // order from its first bit.
        const unsigned char e = enc.process(b);
        EXPECT_EQ(dec.process(e), b);
        EXPECT_EQ(decInt.process(e), b);
    }

    ParallelDifferentialEncoder<unsigned char> penc(4);
    ParallelDifferentialDecoder<unsigned char> pdec(4);
    EXPECT_EQ(penc.reset(5, 0), 1); // beyond the capacity: refused
    // Both ends get the same width and start value, because the first word is coded relative to
    // that value.
    EXPECT_EQ(penc.reset(3, 1), 0);
    EXPECT_EQ(pdec.reset(3, 1), 0);
    const unsigned char in[2][3] = {{0, 1, 0}, {1, 1, 0}};
    for (const auto &word : in) {
        unsigned char coded[3], back[3];
        penc.process(word, coded);
        pdec.process(coded, back);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(back[i], word[i]);
    }
}

TEST_F(Templates, StatisticsAndShellSort)
{
    const float x[4] = {1, 2, 3, 6};
    // The squares sum to 50, so sqrSum is their mean, 12.5. Var is 12.5 - 3 * 3 = 3.5, a division
    // by N and not by N - 1.
    EXPECT_FLOAT_EQ(mean(x, 4), 3.0f);
    EXPECT_FLOAT_EQ(sqrSum(x, 4), 12.5f);
    EXPECT_FLOAT_EQ(Var(x, 4), 3.5f);
    EXPECT_FLOAT_EQ(Std(x, 4), std::sqrt(3.5f));

    // shellSort counts elements from index 1: with a count of 6 it orders u[1] to u[6] and must
    // leave the 99 in u[0] alone.
    unsigned int u[7] = {99, 5, 3, 9, 1, 7, 2};
    shellSort(6ul, u);
    EXPECT_EQ(std::vector<unsigned int>(u, u + 7),
              std::vector<unsigned int>({99, 1, 2, 3, 5, 7, 9}));
    short s[2] = {-1, 42};
    shellSort(1ul, s);
    EXPECT_EQ(s[0], -1);
    EXPECT_EQ(s[1], 42);
    std::vector<unsigned long> l(200);
    for (size_t i = 1; i < l.size(); ++i)
        l[i] = (i * 7919) % 1000;
    shellSort(199ul, l.data());
    for (size_t i = 2; i < l.size(); ++i)
        EXPECT_LE(l[i - 1], l[i]);
}

TEST_F(Templates, GeneratorsAndSlowAgc)
{
    DualTone<float> dual(0.5f, 1000, 1500, 8000);
    SineWave<float, double> sine(2.0, 440, 8000);
    for (int n = 0; n < 2000; ++n) {
        EXPECT_NEAR(dual.generate(),
                    0.5 * std::sin(2 * kPi * 1000 * n / 8000) +
                        0.5 * std::sin(2 * kPi * 1500 * n / 8000),
                    1e-3);
        EXPECT_NEAR(sine.generate(), 2.0 * std::sin(2 * kPi * 440 * n / 8000), 1e-5);
    }

    // With alpha 1 the gain never moves; with alpha below 1 it heads for
    // the target power.
    Agc<float> agc;
    std::vector<float> in(5000, 3.0f), out(5000);
    EXPECT_EQ(agc.process(in.data(), out.data(), 5000), 0);
    EXPECT_EQ(agc.gain, 1.0f);
    EXPECT_EQ(out[4999], 3.0f);
    agc.alpha = 0.5f;
    agc.target = 1.0f;
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(agc.process(in.data(), out.data(), 5000), 1);
    // The input power is 3 * 3 = 9 and the target is 1, so the gain settles at the square root of
    // 1/9.
    EXPECT_NEAR(agc.gain, 1.0f / 3.0f, 1e-4);
    // freeze() stops adaptation by setting alpha to 1 and keeps the former value in savedAlpha.
    agc.freeze();
    EXPECT_EQ(agc.alpha, 1.0f);
    EXPECT_EQ(agc.savedAlpha, 0.5f);
}

} // namespace
