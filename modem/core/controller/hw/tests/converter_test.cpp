// Converters: the filter each side pair gets, repeated samples, refused
// rate pairs, nearest rates, the mixing clamp and its bound, the position
// in input bytes kept exact past 2^24 delivered bytes, and period sizes.
#include "controller/hw/hw_converter.h"
#include "linux24/testing.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Checks the sample rate converters by feeding known samples through Put and comparing what Get
// returns, along with refusals, mixing and position counting. The helper side() describes one end
// of a converter; in the working cases direction 1 is the end that is fed and direction 0 the end
// that is read. Lengths passed to Put and Get are bytes, while Mix counts samples.
class Converters : public linux24::testing::KernelTest
{
};

// The helper takes the rate before the channels, but the structure holds the channels first.
tagAUDIOCLIENTSTRUCT side(uint32_t direction, uint32_t rate, uint32_t channels,
                          uint32_t position = 0)
{
    return tagAUDIOCLIENTSTRUCT{direction, 1, channels, rate, 16, position, 0};
}

TEST_F(Converters, EqualRatesCopy)
{
    VModemConverter c(side(1, 8000, 1, 1000), side(0, 8000, 1), "MI", 0);
    ASSERT_TRUE(c.IsValid());
    EXPECT_EQ(c.Converts(), 0);
    std::vector<int16_t> in(160), out(160);
    for (int i = 0; i < 160; ++i)
        in[i] = int16_t(i * 3);
    EXPECT_EQ(c.Put(in.data(), 320), 320u);
    EXPECT_EQ(c.Get(out.data(), 320), 320u);
    EXPECT_EQ(out, in);
    // The position starts at the 1000 given to the input side and grows by the 320 bytes
    // delivered.
    EXPECT_EQ(c.GetCurPos(), 1000u + 320u);
}

TEST_F(Converters, DummyFilterRepeatsIntoBothChannels)
{
    VDummyConverter c(side(1, 8000, 1), side(0, 16000, 2), "MO");
    ASSERT_TRUE(c.IsValid());
    // Doubling the rate and the channels makes four output samples from each input sample, so 80
    // bytes in give 320 out. Inputs start at 1, so silence cannot pass for a copy.
    std::vector<int16_t> in(40), out(160);
    for (int i = 0; i < 40; ++i)
        in[i] = int16_t(i + 1);
    c.Put(in.data(), 80);
    ASSERT_EQ(c.Get(out.data(), 320), 320u);
    for (int i = 0; i < 40; ++i)
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(out[4 * i + k], i + 1) << i;
    // 12000 is one and a half times 8000, which repeating whole samples cannot produce.
    VDummyConverter odd(side(1, 8000, 1), side(0, 12000, 1), "MO");
    EXPECT_FALSE(odd.IsValid());
    VDummyConverter nothing(side(0, 8000, 1), side(1, 16000, 1), "MO");
    EXPECT_FALSE(nothing.IsValid()) << "the other direction has no pipes";
}

TEST_F(Converters, RatePairsAndFilterTypes)
{
    EXPECT_NE(VConverter::Test(8000, 8000, 1), 0);
    EXPECT_EQ(VConverter::Test(0, 0, 1), 0);
    EXPECT_EQ(VConverter::Test(12345, 8000, 1), 0);
    EXPECT_NE(VConverter::Test(9600, 8000, 1), 0);
    // The same rate pair is refused with a last argument of 1 and accepted with 0, so the filter
    // type decides here, not the rates.
    VModemConverter mmx(side(1, 9600, 1), side(0, 8000, 1), "MI", 1);
    EXPECT_FALSE(mmx.IsValid());
    VModemConverter plain(side(1, 9600, 1), side(0, 8000, 1), "MI", 0);
    EXPECT_TRUE(plain.IsValid());
    VModemConverter refused(side(1, 12345, 1), side(0, 8000, 1), "MI", 0);
    EXPECT_FALSE(refused.IsValid());
}

TEST_F(Converters, NearestRatesAndSampling)
{
    struct {
        // Rates up to 0.63 percent off a multiple or half of the base snap to it, as 8050 does;
        // 8100 is 1.25 percent off and stays.
        uint32_t rate, base, nearest;
    } cases[] = {{8050, 8000, 8000}, {16100, 8000, 16000}, {4010, 8000, 4000}, {8100, 8000, 8100}};
    for (auto c : cases)
        EXPECT_EQ(GetNearestRate(c.rate, c.base), c.nearest) << c.rate;
    SAMPLING ref{8000, 1, 2, 64, 64, 0, 0, 7, "ref"};
    SAMPLING target{48000, 2, 2, 0, 0, 0, 0, 0, "target"};
    // 64 frames at 8000 Hz last 8 ms, which is 384 frames at 48000 Hz, or 1536 bytes with two
    // channels of two bytes.
    EXPECT_EQ(CalculateSampling(ref, target), 384u);
    EXPECT_EQ(target.periodBytes, 1536u);
    EXPECT_EQ(target.bufferFrames, 7u);
    tagAUDIOCLIENTSTRUCT bad = side(1, 8000, 3);
    EXPECT_EQ(ConfirmAudioFormat(bad), 0);
    EXPECT_NE(ConfirmAudioFormat(side(1, 8000, 2)), 0);
}

TEST_F(Converters, MixClampsAndMixesOnlyWhatBothHold)
{
    VModemConverter a(side(1, 8000, 1), side(0, 8000, 1), "A", 0);
    VModemConverter b(side(1, 8000, 1), side(0, 8000, 1), "B", 0);
    std::vector<int16_t> x(40, 30000), y(40, 30000);
    y[1] = -30000;
    x[1] = -30000;
    a.Put(x.data(), 80);
    b.Put(y.data(), 40); // only half a pass: nothing reaches b's output yet
    EXPECT_EQ(a.Mix(&b, 40), 0u) << "b holds nothing to mix";
    b.Put(y.data() + 20, 40);
    // The request for 100 is cut to the 40 samples both converters hold.
    EXPECT_EQ(a.Mix(&b, 100), 40u);
    std::vector<int16_t> out(40);
    ASSERT_EQ(a.Get(out.data(), 80), 80u);
    // 30000 + 30000 is clamped to 32767, and the negative sum to -32767, not -32768.
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32767);
}

// A converter whose delivered count a test can set.
struct Probe : VModemConverter {
    Probe() : VModemConverter(side(1, 8000, 1, 12), side(0, 9600, 1), "MO", 0) {}
    void deliveredSoFar(uint64_t bytes) { m_delivered = bytes; }
};

TEST_F(Converters, PositionStaysExactPastSixteenMillionBytes)
{
    Probe c;
    ASSERT_TRUE(c.IsValid());
    ASSERT_EQ(c.Converts(), 1);
    // About 29 minutes of 9600 Hz output; the ratio is 5/6.
    const uint64_t delivered = (1ull << 25) + 6;
    c.deliveredSoFar(delivered);
    // 33554438 * 5 / 6 is 27962031 after truncation, and the start of 12 makes 27962043. That is
    // odd and above 2^24, so a single-precision float could not hold it.
    EXPECT_EQ(c.GetCurPos(), uint32_t(12 + delivered * 5 / 6));
}

} // namespace
