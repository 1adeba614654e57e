// G.711 against spandsp's companding as the reference: decoding of all 256
// codes of both laws, the round trip of every 16-bit sample within one
// quantisation step, the codes at the ends of the scale, the lowest
// negative A-law step and the law-to-law tables.
#include "lowspeed/g711.h"

#include <gtest/gtest.h>
#include <spandsp.h>

#include <cstdlib>

namespace
{

TEST(G711, DecodingEqualsTheReferenceForEveryCode)
{
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(alaw2linear(uint8_t(c)), alaw_to_linear(uint8_t(c))) << "A-law " << c;
        EXPECT_EQ(ulaw2linear(uint8_t(c)), ulaw_to_linear(uint8_t(c))) << "u-law " << c;
    }
}

// The step of a decoded value's segment: the distance to its neighbour code
// on the same side.
int stepOf(int16_t (*decode)(uint8_t), uint8_t code)
{
    int v = decode(code), best = 1 << 16;
    for (int c = 0; c < 256; ++c) {
        int d = std::abs(decode(uint8_t(c)) - v);
        if (d && d < best)
            best = d;
    }
    return best;
}

TEST(G711, EverySampleComesBackWithinOneStep)
{
    int aSteps[256], uSteps[256];
    for (int c = 0; c < 256; ++c) {
        aSteps[c] = stepOf(alaw2linear, uint8_t(c));
        uSteps[c] = stepOf(ulaw2linear, uint8_t(c));
    }
    for (int x = -32768; x <= 32767; ++x) {
        uint8_t a = linear2alaw(int16_t(x)), u = linear2ulaw(int16_t(x));
        ASSERT_LE(std::abs(alaw2linear(a) - x), aSteps[a]) << "A-law of " << x;
        ASSERT_LE(std::abs(ulaw2linear(u) - x), uSteps[u]) << "u-law of " << x;
    }
}

TEST(G711, CodesAtTheEnds)
{
    EXPECT_EQ(linear2ulaw(0), 0xFF);
    EXPECT_EQ(ulaw2linear(0xFF), 0);
    EXPECT_EQ(linear2alaw(0), 0xD5);
    EXPECT_EQ(alaw2linear(0xD5), 8);
    // The largest magnitude of each sign.
    EXPECT_EQ(linear2alaw(-32768), 0x2A);
    EXPECT_EQ(linear2alaw(32767), 0xAA);
    EXPECT_EQ(linear2ulaw(32767), 0x80);
    EXPECT_EQ(linear2ulaw(-32768), 0x00);
}

TEST(G711, SmallNegativeSamplesTakeTheLowestNegativeStep)
{
    for (int x = -1; x >= -8; --x)
        EXPECT_EQ(linear2alaw(int16_t(x)), 0x55) << x;
    EXPECT_EQ(alaw2linear(0x55), -8);
}

TEST(G711, LawToLawEqualsTheReference)
{
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(alaw2ulaw(uint8_t(c)), alaw_to_ulaw(uint8_t(c))) << "A-law " << c;
        EXPECT_EQ(ulaw2alaw(uint8_t(c)), ulaw_to_alaw(uint8_t(c))) << "u-law " << c;
    }
}

} // namespace
