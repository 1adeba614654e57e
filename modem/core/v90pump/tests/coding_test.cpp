// The digital modem's half of the downstream data path: modulus coding
// against a repeated-division reference, the frame layout, the lookahead's
// silent frames, the trellis's choice and what shaping does to the
// signal's low frequencies, the bits-to-symbol buffer and the refusals.
#include "back_thunk_fixture.h"
#include "constellations.h"

#include "lowspeed/resampler.h"
#include "v90pump/coding/v90_mapper.h"
#include "v90pump/coding/v90_shaping.h"

#include <cstdlib>
#include <memory>
#include <random>

namespace
{

using constellations::Params;

// The reference takes the number r apart by repeated division, position 0 first: with six sizes of
// 6, r = 100 gives 100 % 6 = 4, then 16 % 6 = 4, then 2, 0, 0, 0. The decoder must then return the
// same K bits from those six indexes.
TEST(ModulusCoding, DecoderUndoesEncoderAndEncoderIsRepeatedDivision)
{
    std::mt19937_64 rng(83);
    for (int c = 0; c < 100000; ++c) {
        uint32_t m[6];
        double log2Product = 0;
        for (uint32_t &x : m) {
            // Sizes run from 1 to 128. A size of 1 adds no bits and its index is 0, so positions
            // that carry nothing are covered too.
            x = 1 + uint32_t(rng() % 128);
            log2Product += std::log2(double(x));
        }
        // Six sizes of at most 128 multiply to at most 2^42, so K stays at 42 or less. That keeps
        // the shifts below under 64 and the K bits inside the 64-byte arrays.
        const uint32_t maxK = uint32_t(std::floor(log2Product));
        const uint32_t K = maxK ? uint32_t(rng() % (maxK + 1)) : 0;
        ASSERT_TRUE(v90_modulus_fits(m, K));
        // With K 0 the number is 0 and no bit is read or compared, but the encoder must still
        // deliver six indexes of 0.
        const uint64_t r = K ? rng() & ((uint64_t(1) << K) - 1) : 0;
        uint8_t bits[64] = {};
        for (uint32_t i = 0; i < K; ++i)
            bits[i] = uint8_t((r >> i) & 1);
        const ModulusEncoder enc(m[0], m[1], m[2], m[3], m[4], m[5], K);
        uint32_t k[6];
        enc.progress(bits, k);
        uint64_t rest = r;
        for (int j = 0; j < 5; ++j) {
            ASSERT_EQ(rest % m[j], k[j]);
            rest = (rest - k[j]) / m[j];
        }
        // The last quotient is not reduced by a modulus. It stays below m[5] because r < 2^K and
        // 2^K is at most the product of the sizes, which is the condition v90_modulus_fits has to
        // check.
        ASSERT_EQ(rest, k[5]);
        ASSERT_LT(k[5], m[5]);
        const ModulusDecoder dec(m[0], m[1], m[2], m[3], m[4], m[5], K);
        uint8_t back[64] = {};
        dec.progress(back, k);
        for (uint32_t i = 0; i < K; ++i)
            ASSERT_EQ(bits[i], back[i]) << "case " << c << " bit " << i;
    }
}

TEST(ModulusCoding, FitsOnlyBelowTheProduct)
{
    // The product is 64 = 2^6, so K 6 uses up every combination: equality still fits, and one bit
    // more does not.
    const uint32_t six[6] = {2, 2, 2, 2, 2, 2};
    EXPECT_TRUE(v90_modulus_fits(six, 6));
    EXPECT_FALSE(v90_modulus_fits(six, 7));
    // One empty position makes the whole product 0, however large the other five are.
    const uint32_t zero[6] = {128, 128, 128, 128, 128, 0};
    EXPECT_FALSE(v90_modulus_fits(zero, 1));
    // 128^6 is exactly 2^42. K 64 asks about a power of two that has no 64-bit value, where a
    // plain shift of 1 by K would be undefined.
    const uint32_t big[6] = {128, 128, 128, 128, 128, 128};
    EXPECT_TRUE(v90_modulus_fits(big, 42));
    EXPECT_FALSE(v90_modulus_fits(big, 43));
    EXPECT_FALSE(v90_modulus_fits(big, 64));
}

TEST(SpectralShaper, TheActionTableFollowsTheRule)
{
    // The indexes are the lookahead, the trellis state and the place in the list. Each decimal
    // digit of a code is one branch: 1 and 2 leave state 0, 3 and 4 leave state 1, and 1 and 3
    // lead to state 0. So 23 goes from state 0 to 1 and back, while 21 cannot occur. One more
    // frame of lookahead adds a digit and doubles the list, from 2 codes to 16.
    const auto &t = V90SpectralShaper::actionLookupTable.codes;
    EXPECT_EQ(1, t[0][0][0]);
    EXPECT_EQ(2, t[0][0][1]);
    EXPECT_EQ(0, t[0][0][2]);
    EXPECT_EQ(3, t[0][1][0]);
    EXPECT_EQ(4, t[0][1][1]);
    const int32_t ld1[2][4] = {{11, 12, 23, 24}, {31, 32, 43, 44}};
    const int32_t ld2[2][8] = {{111, 112, 123, 124, 231, 232, 243, 244},
                               {311, 312, 323, 324, 431, 432, 443, 444}};
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(ld1[s][i], t[1][s][i]);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(ld2[s][i], t[2][s][i]);
    }
    EXPECT_EQ(1111, t[3][0][0]);
    EXPECT_EQ(2444, t[3][0][15]);
    EXPECT_EQ(3111, t[3][1][0]);
    EXPECT_EQ(4444, t[3][1][15]);
    // With both ends fixed, strictly rising codes rule out duplicates and gaps filled with 0. The
    // order matters because a tie goes to the first code in the list.
    for (int s = 0; s < 2; ++s)
        for (int i = 1; i < 16; ++i)
            EXPECT_LT(t[3][s][i - 1], t[3][s][i]);
}

// The signs a shaper gives a frame before its trellis acts: t0 = 0, the
// odd positions through one running serial coder, then the parallel coder.
struct SignReference {
    // Kept from frame to frame: the serial coder does not start again at 0 when a frame begins.
    uint8_t serial = 0;
    uint8_t last[6] = {};
    // Takes n - 1 data bits and gives n signs, 1 for positive. From a fresh start the bits 1 0 1 0
    // 1 with n = 6 give the signs 0 1 0 0 0 1: the serial coder turns the odd positions' 1, 1, 1
    // into 1, 0, 1, and the even positions pass 0, 0, 0.
    void frame(int n, const uint8_t *dataBits, uint8_t *signs)
    {
        for (int i = 0; i < n; ++i) {
            uint8_t t = i ? dataBits[i - 1] : 0;
            if (i & 1)
                t = serial ^= t;
            // The parallel coder: each position is coded against its own sign in the previous
            // frame, so a 0 repeats that sign and a 1 turns it over.
            signs[i] = last[i] ^= t;
        }
    }
};

TEST(SpectralShaper, TiedMetricsChooseTheFirstCodeSoNothingIsNegated)
{
    // With every coefficient 0 the filter's energy does not see signs, so
    // all codes tie: 11 wins over 12 at ld 1 and the trellis stays put.
    for (int ld = 0; ld <= 3; ++ld) {
        V90SpectralShaper shaper;
        // The lookahead comes first here and Sr second, the opposite of the order in Params::set.
        // Both are plain integers, so swapping them would still compile.
        shaper.reset(ld, 1, 0, 0, 0, 0);
        SignReference ref;
        std::mt19937 rng{uint32_t(ld)};
        std::vector<std::vector<int16_t>> expected;
        for (int f = 0; f < 40; ++f) {
            int16_t mags[6];
            uint8_t bits[5], signs[6];
            // Magnitudes start at 100, so each symbol shows its sign and a real frame cannot be
            // mistaken for a silent one.
            for (int16_t &m : mags)
                m = int16_t(100 + rng() % 1000);
            for (uint8_t &b : bits)
                b = uint8_t(rng() & 1);
            ref.frame(6, bits, signs);
            std::vector<int16_t> e(6);
            for (int i = 0; i < 6; ++i)
                e[size_t(i)] = signs[i] ? mags[i] : int16_t(-mags[i]);
            expected.push_back(e);
            int16_t out[6];
            shaper.process(mags, bits, out);
            EXPECT_EQ(0, shaper.getState());
            // What comes out now went in ld frames ago. With ld 2, frames 0 and 1 are six zeros
            // and frame 2 brings out frame 0.
            if (f >= ld)
                EXPECT_EQ(expected[size_t(f - ld)], std::vector<int16_t>(out, out + 6))
                    << "ld " << ld << " frame " << f;
            else
                EXPECT_EQ(std::vector<int16_t>(6, 0), std::vector<int16_t>(out, out + 6));
        }
    }
}

// Here the first coefficient is 1, so the trellis really turns signs over. The extractor has to
// find the data bits again without being told which codes were chosen.
TEST(SpectralShaper, TheExtractorRecoversTheSignBitsForEverySplitAndLookahead)
{
    for (int Sr = 1; Sr <= 3; ++Sr)
        for (int ld = 0; ld <= 3; ++ld) {
            // Sr divides the six positions into shaping frames of 6, 3 or 2 symbols. Each gives up
            // one sign to shaping, which leaves 5, 2 or 1 data bits.
            const int n = 6 / Sr;
            V90SpectralShaper shaper;
            shaper.reset(ld, Sr, 1, 0, 0, 0);
            V90SignBitsExtractor extractor;
            extractor.reset(Sr, 0);
            std::mt19937 rng{uint32_t(Sr * 4 + ld)};
            std::vector<std::vector<uint8_t>> given;
            for (int f = 0; f < 3000; ++f) {
                int16_t mags[6];
                std::vector<uint8_t> bits(size_t(n - 1));
                // Magnitudes are at least 8: a 0 would have no sign and would be received below as
                // a negative one.
                for (int i = 0; i < n; ++i)
                    mags[i] = int16_t(8 + rng() % 8000);
                for (uint8_t &b : bits)
                    b = uint8_t(rng() & 1);
                given.push_back(bits);
                int16_t out[6];
                shaper.process(mags, bits.data(), out);
                // Skipping also keeps f - ld from going below 0 as an index into the frames given.
                if (f < ld)
                    continue; // the lookahead's silent frames
                uint8_t received[6], back[5];
                for (int i = 0; i < n; ++i)
                    received[i] = out[i] > 0;
                extractor.process(received, back);
                ASSERT_EQ(given[size_t(f - ld)], std::vector<uint8_t>(back, back + n - 1))
                    << "Sr " << Sr << " ld " << ld << " frame " << f;
            }
        }
}

class Mapper : public WithBackThunk
{
  protected:
    void SetUp() override
    {
        // The override hides the base's SetUp, so the base part of the fixture is prepared only
        // through this call.
        WithBackThunk::SetUp();
        parameters.reset(new V90Parameters(nullptr));
    }
    // Owned by the fixture, while the tests hand out the raw pointer. Their mappers are locals of
    // the test body and are gone before this is released.
    std::unique_ptr<V90Parameters> parameters;
};

TEST_F(Mapper, TheTwentyBitFrameCarriesFiveSignsThenTheNumber)
{
    Params p;
    const int sizes[6] = {6, 6, 6, 6, 6, 6};
    // K 15 with Sr 1 makes 15 + 6 - 1 = 20 bits a frame, and 6^6 = 46656 leaves room for the 2^15
    // = 32768 values.
    p.set(sizes, {100, 90, 80, 70, 60, 50}, 15, 1, 0, 0, 0, 0, 0);
    ASSERT_EQ(20, p.p.dataBitRate);
    V90Mapper m(parameters.get());
    ASSERT_EQ(V90_MAPPING_OK, m.reset(&p.p, PCM_MU_LAW));
    uint8_t bits[20] = {1, 0, 1, 1, 0, 1}; // five signs, then 1 in 15 bits
    int16_t out[6];
    uint32_t made = 0;
    m.process(bits, 20, out, 6, &made);
    ASSERT_EQ(6u, made);
    // The number is 1, so k0 = 1 % 6 = 1 picks the second point of the list, 90, and the other
    // indexes are 0 and pick 100. Magnitudes are compared because the shaper may turn the signs
    // over.
    EXPECT_EQ(v90_ucode_level(90, PCM_MU_LAW), std::abs(out[0])); // k0 = 1
    for (int j = 1; j < 6; ++j)
        EXPECT_EQ(v90_ucode_level(100, PCM_MU_LAW), std::abs(out[j])); // kj = 0
}

// With Sr 0 all six signs carry data, so a frame is 6 sign bits and then the number. Every size is
// 2, so index j is simply bit j of the number.
TEST_F(Mapper, PlainSignsAreSeriallyDifferential)
{
    Params p;
    const int sizes[6] = {2, 2, 2, 2, 2, 2};
    p.set(sizes, {100, 90}, 6, 0, 0);
    V90Mapper m(parameters.get());
    ASSERT_EQ(V90_MAPPING_OK, m.reset(&p.p, PCM_A_LAW));
    std::mt19937 rng(6);
    uint8_t state = 0;
    for (int f = 0; f < 50; ++f) {
        uint8_t bits[12];
        for (uint8_t &b : bits)
            b = uint8_t(rng() & 1);
        int16_t out[6];
        uint32_t made = 0;
        m.process(bits, 12, out, 6, &made);
        ASSERT_EQ(6u, made);
        for (int j = 0; j < 6; ++j) {
            // Each sign is coded against the symbol just before it, across frame ends as well:
            // sign bits 1 1 0 1 from state 0 give +, -, -, +.
            state ^= bits[j];
            const int16_t level = v90_ucode_level(bits[6 + j] ? 90 : 100, PCM_A_LAW);
            EXPECT_EQ(state ? level : -level, out[j]);
        }
    }
}

// The shaper fills its lookahead with zeros, but the mapper does not pass them on: it reports
// fewer symbols. The lookahead is ld * 6 / Sr symbols, so Sr 2 with ld 3 holds back 9, all of
// frame 1 and half of frame 2, which gives 0, 3, 6.
TEST_F(Mapper, TheLookaheadSilencesTheFirstShapingFrames)
{
    const auto rows = constellations::rows();
    struct Case {
        int Sr, ld;
        std::vector<uint32_t> perFrame; // symbols out of frames 1, 2, ...
    };
    const Case cases[] = {
        {1, 3, {0, 0, 0, 6, 6}}, {2, 3, {0, 3, 6, 6}}, {3, 3, {0, 6, 6}},
        {3, 1, {4, 6}},          {1, 0, {6, 6}},
    };
    for (const Case &c : cases) {
        Params p;
        p.set(rows[1], c.Sr, c.ld);
        V90Mapper m(parameters.get());
        ASSERT_EQ(V90_MAPPING_OK, m.reset(&p.p, PCM_MU_LAW));
        std::vector<uint8_t> bits(size_t(p.p.dataBitRate), 1);
        for (uint32_t expected : c.perFrame) {
            int16_t out[6];
            // A start value that no frame can produce, so a call that leaves the count alone is
            // noticed.
            uint32_t made = 99;
            m.process(bits.data(), uint32_t(bits.size()), out, 6, &made);
            EXPECT_EQ(expected, made) << "Sr " << c.Sr << " ld " << c.ld;
        }
    }
}

// The running sum of 10^6 symbols, the largest it reached.
double largestRunningSum(V90Mapper &m, int b, uint32_t seed, std::vector<float> *signal)
{
    // The mapper must have been reset successfully before: the loop below counts the symbols made,
    // so one that makes none would keep it from ending.
    std::mt19937 rng(seed);
    std::vector<uint8_t> bits{};
    bits.resize(size_t(b));
    double sum = 0, largest = 0;
    for (int made = 0; made < 1000000;) {
        for (uint8_t &x : bits)
            x = uint8_t(rng() & 1);
        int16_t out[6];
        uint32_t n = 0;
        m.process(bits.data(), uint32_t(b), out, 6, &n);
        for (uint32_t i = 0; i < n; ++i) {
            sum += out[i];
            largest = std::max(largest, std::fabs(sum));
            if (signal)
                signal->push_back(float(out[i]));
        }
        made += int(n);
    }
    return largest;
}

TEST_F(Mapper, ShapingKeepsTheRunningSumBoundedAndTheLowBandQuiet)
{
    const auto rows = constellations::rows();
    Params shapedParams, plainParams;
    shapedParams.set(rows[0], 1, 3);
    plainParams.set(rows[0], 0, 0);
    V90Mapper shaped(parameters.get()), plain(parameters.get());
    ASSERT_EQ(V90_MAPPING_OK, shaped.reset(&shapedParams.p, PCM_MU_LAW));
    ASSERT_EQ(V90_MAPPING_OK, plain.reset(&plainParams.p, PCM_MU_LAW));
    std::vector<float> a, b;
    const double shapedSum = largestRunningSum(shaped, shapedParams.p.dataBitRate, 1, &a);
    const double plainSum = largestRunningSum(plain, plainParams.p.dataBitRate, 1, &b);
    // 98 is the highest ucode in this row, so the limit below is twenty of the largest symbols.
    // Unshaped signs make the sum a random walk that keeps growing with the length of the run.
    const double top = v90_ucode_level(98, PCM_MU_LAW);
    EXPECT_LT(shapedSum, 20 * top);
    EXPECT_GT(plainSum, 50 * shapedSum);

    // 8000 symbols a second in 1024-point periodograms: bins 1 to 12 lie
    // below 100 Hz (bin 0 shares its place with the half-rate bin).
    Psd psd(1024, WindowHann, 512);
    // A bin is 8000 / 1024 = 7.8125 Hz wide: bin 12 lies at 93.75 Hz and bin 13 at about 101.6 Hz.
    ASSERT_TRUE(psd.ok());
    std::vector<float> pa(512), pb(512);
    psd.process(a.data(), int(a.size()), pa.data(), Psd::Mean);
    psd.process(b.data(), int(b.size()), pb.data(), Psd::Mean);
    // The all sums take bins 13 to 511 and leave out the low band, so each ratio is low band
    // against the rest and does not depend on the signal's total power.
    double lowA = 0, lowB = 0, allA = 0, allB = 0;
    for (int k = 1; k < 512; ++k) {
        (k <= 12 ? lowA : allA) += pa[size_t(k)];
        (k <= 12 ? lowB : allB) += pb[size_t(k)];
    }
    EXPECT_LT(lowA / allA * 10, lowB / allB);
}

TEST_F(Mapper, ResetsRefuseWhatTheFrameCannotCarry)
{
    const auto rows = constellations::rows();
    struct Case {
        const char *what;
        // Spoils one thing in a record that is otherwise good, so the answer can be put down to
        // that change.
        void (*spoil)(V90MappingParams &);
        V90MappingCheck check;
    };
    // Some of these records break more than one rule, and the answer shows which is tested first:
    // an empty list also makes the product 0, yet it is reported as an empty list and not as too
    // high a rate.
    const Case cases[] = {
        {"rate beyond the buffer", [](V90MappingParams &p) { p.dataBitRate = 81; },
         V90_MAPPING_BAD_RATE},
        {"Sr 4", [](V90MappingParams &p) { p.Sr = 4; }, V90_MAPPING_BAD_SR},
        {"ld 4", [](V90MappingParams &p) { p.ld = 4; }, V90_MAPPING_BAD_LOOKAHEAD},
        {"empty list", [](V90MappingParams &p) { p.constellationSize[4] = 0; },
         V90_MAPPING_EMPTY_LIST},
        {"one bit more than the sizes give", [](V90MappingParams &p) { ++p.dataBitRate; },
         V90_MAPPING_RATE_TOO_HIGH},
        {"the largest rate of the masks",
         [](V90MappingParams &p) {
             // With Sr 1 this asks for K = 48 - 5 = 43, one more than the 42 bits of 128^6.
             for (int &s : p.constellationSize)
                 s = 128;
             p.dataBitRate = 48;
         },
         V90_MAPPING_RATE_TOO_HIGH},
    };
    for (const Case &c : cases) {
        Params p;
        // This row gives 7^3 * 6^3 = 74088 combinations for K 16. One bit more needs 2^17 =
        // 131072.
        p.set(rows[2], 1, 2);
        c.spoil(p.p);
        V90Mapper m(parameters.get());
        EXPECT_EQ(c.check, m.reset(&p.p, PCM_MU_LAW)) << c.what;
        EXPECT_FALSE(m.ready());
        // Plenty of bits and room are offered, so a count of 0 comes from the refusal and not from
        // a lack of input.
        std::vector<uint8_t> bits(400, 1);
        int16_t out[400];
        uint32_t made = 99;
        m.process(bits.data(), 400, out, 400, &made);
        EXPECT_EQ(0u, made) << c.what;
        V90BitsToSymbol b2s(64, parameters.get());
        EXPECT_EQ(c.check, b2s.reset(&p.p, PCM_MU_LAW));
        EXPECT_EQ(0u, b2s.setSymbolsBlockSize(12));
    }
}

TEST_F(Mapper, BitsToSymbolAsksForTheLookaheadOnTheFirstTwoBlocks)
{
    const auto rows = constellations::rows();
    Params p;
    p.set(rows[1], 1, 3); // b = 33, 18 symbols of lookahead
    V90BitsToSymbol b2s(3 * 48, parameters.get());
    ASSERT_TRUE(b2s.ok());
    ASSERT_EQ(V90_MAPPING_OK, b2s.reset(&p.p, PCM_MU_LAW));
    int16_t out[48];
    uint32_t count = 0;
    // Without a block size there is nothing to fill, so the call is turned down before any bits
    // are needed.
    EXPECT_EQ(V90_B2S_NO_BLOCK, b2s.process(nullptr, &count, out));
    EXPECT_EQ(18u, b2s.getLookaheadSymbols());
    const uint32_t need = b2s.setSymbolsBlockSize(48);
    EXPECT_EQ(11u * 33, need); // ceil(66 / 6) frames
    std::vector<uint8_t> bits(4000, 0);
    // The count goes both ways: bits supplied on entry, bits wanted for the next block on return.
    count = need;
    EXPECT_EQ(V90_B2S_OK, b2s.process(bits.data(), &count, out));
    EXPECT_EQ(0u, b2s.getCount()); // 66 - 18 made, 48 sent
    EXPECT_EQ(11u * 33, count);    // the lookahead asked once more
    EXPECT_EQ(V90_B2S_OK, b2s.process(bits.data(), &count, out));
    EXPECT_EQ(18u, b2s.getCount());
    EXPECT_EQ(5u * 33, count); // 30 symbols: five frames
    // Too few bits: what is buffered goes out, the rest of the block is 0.
    count = 0;
    EXPECT_EQ(V90_B2S_UNDERFLOW, b2s.process(bits.data(), &count, out));
    EXPECT_NE(0, out[17]);
    EXPECT_EQ(0, out[18]);
    EXPECT_EQ(8u * 33, count);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(V90_B2S_OK, b2s.process(bits.data(), &count, out));
        EXPECT_EQ(0u, b2s.getCount());
    }
    // More than the buffer holds: the excess is lost.
    count = 4000 / 33 * 33;
    EXPECT_EQ(V90_B2S_OVERFLOW, b2s.process(bits.data(), &count, out));
    EXPECT_EQ(0u, b2s.getCount());
}

TEST_F(Mapper, ResetNoSpectralKeepsTheFrameSplit)
{
    const auto rows = constellations::rows();
    Params first, second;
    first.set(rows[1], 1, 2);
    second.set(rows[2], 3, 0); // S would be 3; the mapper keeps 5
    V90Mapper m(parameters.get());
    ASSERT_EQ(V90_MAPPING_OK, m.reset(&first.p, PCM_MU_LAW));
    // S = 5 stays from the first reset, so 22 bits mean K 17, too many for this row's 74088
    // combinations, while 21 bits mean K 16. Had the second record's S = 3 been used, 21 bits
    // would mean K 18 and be refused as well.
    second.p.dataBitRate = 16 + 5 + 1;
    ASSERT_EQ(V90_MAPPING_RATE_TOO_HIGH, m.resetNoSpectral(&second.p, PCM_MU_LAW));
    second.p.dataBitRate = 16 + 5;
    ASSERT_EQ(V90_MAPPING_OK, m.resetNoSpectral(&second.p, PCM_MU_LAW));
    EXPECT_EQ(1, m.getSr());
    EXPECT_EQ(2, m.getLookahead());
}

} // namespace
