// The rate converter: its table rows (later rows winning, the audio
// defaults, refused modem pairs), init's block rules, and tones through
// 8000 -> 9600 -> 8000 Hz at a constant delay.
#include "lowspeed/rate_conversion.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// Exercises the converter in three stages: the parameter lookup on its own, the block sizes that
// init accepts, and audio passed through an up and a down converter in series. A converter goes
// through create, init, any number of conversion calls and end; init answers the output block
// size, from which the tests size their output buffers. The fixture boots the host before each
// test and shuts it down afterwards. In the tone test, convert feeds whole blocks and fit measures
// level and residual at the known frequency.
const double kPi = 3.14159265358979323846;

class RateConversion : public ::testing::Test
{
  protected:
    void SetUp() override { linux24::boot(linux24::BootOptions{}); }
    void TearDown() override { linux24::shutdown(); }
};

TEST_F(RateConversion, TableRows)
{
    // The phase count cannot be derived from the rate ratio alone. 8000 to 9600 is 6/5 and expects
    // 6 phases, the way back expects 5, but 48000 to 9600 is 1/5 and still expects 5.
    struct Case {
        int selector;
        uint32_t in, out;
        int ok, phases, taps;
        float cutoff;
    } cases[] = {
        {1, 8000, 9600, 1, 6, 37, 0.95f},   {1, 9600, 8000, 1, 5, 41, 0.95f},
        {1, 48000, 9600, 1, 5, 128, 0.95f}, {1, 12345, 8000, 0, 0, 0, 0},
        {0, 12345, 8000, 1, 100, 51, 0.8f}, {0, 16000, 8000, 1, 1, 51, 0.8f},
        {0, 8000, 12345, 1, 100, 51, 0.9f}, {0, 44000, 8000, 1, 2, 31, 0.85f},
    };
    for (const Case &c : cases) {
        int32_t p = 0, t = 0;
        float f = 0;
        EXPECT_EQ(rate_conversion_parameters(c.selector, c.in, c.out, &p, &t, &f), c.ok)
            << c.in << "->" << c.out;
        // The check answers in the opposite sense to the lookup: 0 for a pair that is accepted, 1
        // for one that is refused.
        EXPECT_EQ(rate_conversion_check_combination(c.selector, c.in, c.out), c.ok ? 0 : 1);
        if (c.ok) {
            EXPECT_EQ(p, c.phases) << c.in << "->" << c.out;
            EXPECT_EQ(t, c.taps);
            EXPECT_FLOAT_EQ(f, c.cutoff);
        }
    }
    EXPECT_EQ(rate_conversion_create(1, 12345, 8000, 40), nullptr);
}

TEST_F(RateConversion, InitBlockRules)
{
    RateConverter *c = rate_conversion_create(1, 8000, 9600, 40);
    ASSERT_NE(c, nullptr);
    int32_t out = 0;
    EXPECT_EQ(rate_conversion_init(c, 41, 8000, 9600, 1, &out), 0) << "above the maximum";
    // 7 * 6/5 is 8.4 samples, whereas 40 * 6/5 below is exactly 48.
    EXPECT_EQ(rate_conversion_init(c, 7, 8000, 9600, 1, &out), 0) << "no whole output count";
    ASSERT_EQ(rate_conversion_init(c, 40, 8000, 9600, 1, &out), 1);
    EXPECT_EQ(out, 48);
    rate_conversion_end(c);
    c = rate_conversion_create(0, 8000, 11025, 40);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(rate_conversion_init(c, 40, 8000, 11025, 0, &out), 1);
    // 40 * 11025/8000 is 55.125, so the size answered is the bound 55 + 1 = 56 and the count
    // delivered may differ from call to call.
    EXPECT_EQ(out, 40 * 11025 / 8000 + 1);
    std::vector<float> in(40, 1000.0f), o(out);
    int32_t total = 0, n = 0;
    for (int i = 0; i < 200; ++i) {
        rate_conversion(in.data(), o.data(), c, &n);
        ASSERT_LE(n, out);
        total += n;
    }
    // The fractions must carry over between blocks: 200 * 55.125 is 11025, while dropping them
    // would give only 11000.
    EXPECT_NEAR(total, 200 * 40 * 11025.0 / 8000, 2);
    EXPECT_NEAR(o[n - 1], 1000.0f, 5.0f) << "unit gain at DC";
    rate_conversion_end(c);
}

// Fitted sine at the known frequency: level and SNR of the residual.
void fit(const std::vector<float> &y, double perSample, double &amplitude, double &snr)
{
    double re = 0, im = 0, total = 0;
    for (size_t i = 0; i < y.size(); ++i) {
        re += y[i] * std::cos(2 * kPi * perSample * i);
        im += y[i] * std::sin(2 * kPi * perSample * i);
        total += double(y[i]) * y[i];
    }
    // The correlation equals the true amplitude only when the samples hold whole cycles, which the
    // caller's choice of length ensures.
    amplitude = 2 * std::hypot(re, im) / y.size();
    double tone = amplitude * amplitude / 2 * y.size();
    // The floor keeps the division and the logarithm defined when rounding leaves a residual of
    // zero or below.
    snr = 10 * std::log10(tone / std::max(1e-9, total - tone));
}

std::vector<float> convert(RateConverter *c, const std::vector<float> &in, int block, int outBlock)
{
    std::vector<float> out, o(outBlock);
    // A last part shorter than a block is not converted.
    for (size_t b = 0; b + block <= in.size(); b += block) {
        int32_t n = 0;
        rate_conversion(in.data() + b, o.data(), c, &n);
        out.insert(out.end(), o.begin(), o.begin() + n);
    }
    return out;
}

TEST_F(RateConversion, TonesComeBackThroughTheModemPair)
{
    for (double hz : {300.0, 1000.0, 1800.0, 3000.0, 3400.0}) {
        RateConverter *up = rate_conversion_create(1, 8000, 9600, 40);
        RateConverter *down = rate_conversion_create(1, 9600, 8000, 48);
        int32_t upOut, downOut;
        ASSERT_EQ(rate_conversion_init(up, 40, 8000, 9600, 1, &upOut), 1);
        ASSERT_EQ(rate_conversion_init(down, 48, 9600, 8000, 1, &downOut), 1);
        std::vector<float> in(8000 * 2);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = float(10000 * std::sin(2 * kPi * hz * i / 8000));
        std::vector<float> mid = convert(up, in, 40, upOut);
        ASSERT_EQ(mid.size(), in.size() * 6 / 5);
        std::vector<float> back = convert(down, mid, 48, downOut);
        ASSERT_EQ(back.size(), in.size());
        // The first half second is left out to skip the filters' start. The 12000 samples kept
        // hold 1.5 * hz cycles, for example 450 at 300 Hz, so they are whole for each tone tested.
        std::vector<float> tail(back.begin() + 4000, back.end());
        double amp, snr;
        fit(tail, hz / 8000, amp, snr);
        EXPECT_GE(snr, 55) << hz << " Hz";
        EXPECT_NEAR(20 * std::log10(amp / 10000), 0, 0.1) << hz << " Hz";
        rate_conversion_end(up);
        rate_conversion_end(down);
    }
}

TEST_F(RateConversion, VectorEntriesAreNotProvided)
{
    int32_t out = 0;
    EXPECT_EQ(mmx_rate_conversion_create(1, 8000, 9600, 40), nullptr);
    EXPECT_EQ(mmx_rate_conversion_init(nullptr, 40, 8000, 9600, 1, &out), 0);
}

} // namespace
