// Scrambler and descrambler against the serial recursion they implement,
// their round trip and refusals, and the symbol encoder's differential
// coding, rotation, points and buffer wrap.
#include "lowspeed/scrambler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{

// Compares the word-wise scrambler with a bit-by-bit model, then checks that descrambling restores
// the input and that unusable configurations are refused. The encoder tests feed short word
// sequences whose phase indices or points can be worked out by hand. Scrambler and encoder both
// carry state between symbols, so each case starts with an init; the encoder's write position
// lives in the caller's buffer and has to be reset separately.
TEST(Scrambler, WordsEqualTheSerialRecursionAndRoundTrip)
{
    const SDM_CONFIG configs[] = {{4, 5, 23}, {4, 14, 17}, {2, 14, 17}};
    for (const SDM_CONFIG &c : configs) {
        SCOPED_TRACE(testing::Message() << c.bits << " " << c.tapA << " " << c.tapB);
        std::mt19937 random(c.bits * 100 + c.tapA);
        const int words = 100000 / c.bits;
        std::vector<uint16_t> in(words);
        for (uint16_t &w : in)
            w = static_cast<uint16_t>(random() & ((1u << c.bits) - 1));

        SDM s;
        ASSERT_EQ(SDM_init(&s, &c), c.bits);
        std::vector<uint16_t> out = in;
        SDM_scrambler(&s, out.data(), words);

        // y(t) = x(t) ^ y(t - a) ^ y(t - b), the earliest bit of a word first.
        std::vector<int> y;
        bool same = true;
        // Stops at the first wrong word, since later outputs depend on earlier ones and would add
        // only noise to the report.
        for (int w = 0; w < words && same; ++w) {
            uint16_t word = 0;
            // Bits go from the highest to the lowest, so the top bit of a word is the earliest in
            // time.
            for (int bit = c.bits - 1; bit >= 0; --bit) {
                const int t = static_cast<int>(y.size());
                int v = (in[w] >> bit) & 1;
                // Before the stream starts the delayed bits count as zero, which matches a
                // register that is clear after init.
                v ^= t >= c.tapA ? y[t - c.tapA] : 0;
                v ^= t >= c.tapB ? y[t - c.tapB] : 0;
                y.push_back(v);
                word = static_cast<uint16_t>(word << 1 | v);
            }
            same = word == out[w];
            EXPECT_EQ(word, out[w]) << w;
        }

        // A descrambler that starts blind follows once its register holds b bits.
        SDM d;
        ASSERT_EQ(SDM_init(&d, &c), c.bits);
        const uint16_t last = SDM_descrambler(&d, out.data(), words);
        EXPECT_EQ(last, in.back());
        // tapB bits rounded up to whole words: 23 bits at 4 per word take 6 words, 17 bits at 2
        // per word take 9. Earlier words may be wrong and are not compared.
        const int settled = (c.tapB + c.bits - 1) / c.bits;
        for (int w = settled; w < words; ++w)
            ASSERT_EQ(out[w], in[w]) << w;
    }
}

TEST(Scrambler, ConfigurationsItCannotRunAreRefused)
{
    // In the third entry the tap of 3 is shorter than the 4-bit word, so a word's last bit would
    // depend on its own first bit.
    const SDM_CONFIG bad[] = {{0, 5, 23}, {6, 5, 23}, {4, 14, 3}, {4, 5, 32}, {4, 33, 17}};
    for (const SDM_CONFIG &c : bad) {
        SDM s;
        // Marker values show that a refused init leaves the structure as it was.
        s.bits = 99;
        s.shiftRegister = 12345;
        EXPECT_EQ(SDM_init(&s, &c), 0) << c.bits << " " << c.tapA << " " << c.tapB;
        EXPECT_EQ(s.bits, 99);
        EXPECT_EQ(s.shiftRegister, 12345u);
    }
}

const int32_t kPhaseChange[4] = {1, 0, 3, 2};
const int32_t kNoChange[4] = {0, 0, 0, 0};

SMC_CONFIG indexConfig(const int32_t *phaseChange)
{
    SMC_CONFIG c{};
    c.writeIndices = 1;
    c.modulus = 16;
    c.quadrantMask = 3;
    c.phaseMask = 15;
    c.phaseChange = phaseChange;
    return c;
}

TEST(SymbolEncoder, DifferentialCodingRotationAndWrap)
{
    int32_t index[4] = {};
    SMC_BUFFER buffer{nullptr, nullptr, index, 0, 4};

    // A phase-change table of zeros: constant input, constant output.
    SMC e;
    SMC_CONFIG c = indexConfig(kNoChange);
    SMC_init(&e, &c);
    const uint16_t same[6] = {2, 2, 2, 2, 2, 2};
    SMC_encoder(&e, &buffer, same, 6);
    // Six symbols in a buffer of four: the position ends at 6 - 4 = 2.
    EXPECT_EQ(buffer.position, 2); // wrapped at the length
    for (int32_t v : index)
        EXPECT_EQ(v, 0);

    // Quadrant bits select the change, accumulated modulo the phase mask.
    c = indexConfig(kPhaseChange);
    SMC_init(&e, &c);
    buffer.position = 0;
    const uint16_t words[4] = {0, 2, 3, 0};
    SMC_encoder(&e, &buffer, words, 4);
    // The words 0, 2, 3, 0 select the changes 1, 3, 2, 1, which add up to 1, 4, 6, 7.
    const int32_t want[4] = {1, 4, 6, 7};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(index[i], want[i]) << i;

    // A rotation of 5 per symbol, modulo 16.
    c = indexConfig(kNoChange);
    c.rotationStep = 5;
    SMC_init(&e, &c);
    buffer.position = 0;
    const uint16_t zeros[4] = {};
    SMC_encoder(&e, &buffer, zeros, 4);
    // The first symbol is not rotated; the step takes effect from the second on.
    const int32_t rotated[4] = {0, 5, 10, 15};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(index[i], rotated[i]) << i;

    // Bypassed: the quadrant bits are the phase.
    c = indexConfig(kPhaseChange);
    c.bypass = 1;
    c.passMask = 12;
    SMC_init(&e, &c);
    buffer.position = 0;
    // 0x7 has quadrant 3 and passed bits 4, giving 7. 0x1E has quadrant 2 and passed bits 12,
    // giving 14; its bit 4 lies outside both masks and is dropped. Nothing accumulates from the
    // first word to the second.
    const uint16_t raw[2] = {0x7, 0x1E};
    SMC_encoder(&e, &buffer, raw, 2);
    EXPECT_EQ(index[0], 7);
    EXPECT_EQ(index[1], 14);
}

TEST(SymbolEncoder, PointsAreRotated)
{
    const float inPhase[4] = {1, -1, -1, 1}, quadrature[4] = {1, 1, -1, -1};
    const float cosines[4] = {1, 0, -1, 0}, sines[4] = {0, 1, 0, -1};
    SMC_CONFIG c = indexConfig(kNoChange);
    // With index writing off, the encoder fills the two point arrays, so the buffer's index
    // pointer may be null.
    c.writeIndices = 0;
    c.bypass = 1;
    c.modulus = 4;
    c.rotationStep = 1;
    c.inPhase = inPhase;
    c.quadrature = quadrature;
    c.rotationCos = cosines;
    c.rotationSin = sines;
    SMC e;
    SMC_init(&e, &c);
    float i[3], q[3];
    SMC_BUFFER buffer{i, q, nullptr, 0, 3};
    const uint16_t words[3] = {0, 0, 0};
    SMC_encoder(&e, &buffer, words, 3);
    // (1, 1) rotated by 0, 90 and 180 degrees.
    const float wantI[3] = {1, -1, -1}, wantQ[3] = {1, 1, -1};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(i[k], wantI[k]) << k;
        EXPECT_FLOAT_EQ(q[k], wantQ[k]) << k;
    }
    // Three symbols fill the buffer of three exactly, and the position wraps to 0 at once rather
    // than at the next write.
    EXPECT_EQ(buffer.position, 0);
}

} // namespace
