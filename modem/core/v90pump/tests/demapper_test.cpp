// The demapper: its slicing rules, the robbed-bit variants, the frame
// bookkeeping and its bound, and the clean round trip with the mapper for
// every frame split and lookahead.
#include "back_thunk_fixture.h"
#include "constellations.h"

#include "v90pump/coding/v90_demapper.h"
#include "v90pump/coding/v90_mapper.h"

#include <cstdlib>
#include <memory>
#include <random>

namespace
{

using constellations::Params;

// The demappers built in the test bodies are handed raw pointers to these two objects, so the
// fixture owns them and keeps them alive until the body has finished. A test that wants robbed
// bits or a pad sets them on impairments before it calls reset().
class Demapper : public WithBackThunk
{
  protected:
    void SetUp() override
    {
        WithBackThunk::SetUp();
        parameters.reset(new V90Parameters(nullptr));
        impairments.reset(new V90DigitalImpairments);
    }
    std::unique_ptr<V90Parameters> parameters;
    std::unique_ptr<V90DigitalImpairments> impairments;
};

// Gives the positive level only. The tests negate it themselves where they need the other sign.
int16_t level(uint8_t u)
{
    return v90_ucode_level(u, PCM_MU_LAW);
}

TEST_F(Demapper, DecidesTheNearestLevelAndTheHigherOneHalfway)
{
    Params p;
    const int sizes[6] = {3, 3, 3, 3, 3, 3};
    // Six positions with the same three levels, K 7, Sr 1 and lookahead 0. K 7 fits because three
    // points in six positions give 3^6 = 729 combinations, more than 2^7 = 128.
    p.set(sizes, {100, 90, 80}, 7, 1, 0);
    V90Demapper d(60, parameters.get());
    ASSERT_TRUE(d.ok());
    ASSERT_EQ(V90_MAPPING_OK, d.reset(&p.p, impairments.get()));
    const int16_t l0 = level(100), l1 = level(90), l2 = level(80);
    struct Case {
        int sample;
        int decided;
        uint32_t index;
    };
    // The cases cover both sides of each boundary. A sample above the top level is held to l0, a
    // halfway sample goes to the larger magnitude on either sign, and one unit less goes to the
    // smaller. Zero counts as positive, so 0 decides l2 while -1 decides -l2.
    const Case cases[] = {
        {32000, l0, 0},
        {l0, l0, 0},
        {(l0 + l1) / 2, l0, 0}, // the levels' gap is even: exactly halfway
        {(l0 + l1) / 2 - 1, l1, 1},
        {-(l1 + l2) / 2, -l1, 1},
        {l2 - 1, l2, 2},
        {0, l2, 2},
        {-1, -l2, 2},
    };
    // With an odd gap the integer division would round the midpoint, and the third case would no
    // longer sit exactly on the boundary.
    ASSERT_EQ(0, (l0 - l1) % 2);
    for (const Case &c : cases) {
        EXPECT_EQ(c.decided, d.hardDecision(int16_t(c.sample))) << c.sample;
        EXPECT_EQ(c.index, d.ringIndexAt(d.getDecided() - 1)) << c.sample;
    }
    // Eight decisions were made and the position wraps after six, so 8 mod 6 leaves 2.
    EXPECT_EQ(2, d.getPosition());
}

TEST_F(Demapper, SixDecisionsMakeAFrameAndTheArraysStayBounded)
{
    Params p;
    const int sizes[6] = {3, 3, 3, 3, 3, 3};
    p.set(sizes, {100, 90, 80}, 7, 1, 0);
    // Room for eight decided points, one whole frame and two over, so that both the bound and the
    // remainder can be seen.
    V90Demapper d(8, parameters.get());
    ASSERT_EQ(V90_MAPPING_OK, d.reset(&p.p, impairments.get()));
    uint8_t bits[64];
    // Starts at a value process() must overwrite, which shows that count is written even when no
    // frame is ready.
    uint32_t count = 99;
    for (int i = 0; i < 5; ++i)
        d.hardDecision(level(90));
    EXPECT_EQ(0, d.process(bits, sizeof bits, &count));
    EXPECT_EQ(0u, count);
    d.hardDecision(level(90));
    EXPECT_EQ(1, d.process(bits, sizeof bits, &count));
    // A frame carries K bits and one sign bit for each position that shaping does not take: 7 + (6
    // - 1) = 12.
    EXPECT_EQ(12u, count);
    EXPECT_EQ(0u, d.getDecided());
    // Eight held: the ninth decides nothing.
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(0, d.hardDecision(level(80)));
    EXPECT_EQ(0, d.hardDecision(level(80)));
    EXPECT_EQ(8u, d.getDecided());
    // Room for no frame: nothing decoded, nothing lost.
    EXPECT_EQ(0, d.process(bits, 11, &count));
    // A frame needs room for 12 bits and was offered 11, so all eight decisions must still be
    // there for the next call.
    EXPECT_EQ(8u, d.getDecided());
    EXPECT_EQ(1, d.process(bits, sizeof bits, &count));
    // Only whole frames are taken: six of the eight points go and two stay as the start of the
    // next frame.
    EXPECT_EQ(2u, d.getDecided());
}

TEST_F(Demapper, AKindThreeLevelDecidesItselfWhereBothRobbedBitsAlternate)
{
    const uint32_t both[6] = {1, 0, 0, 0, 0, 0};
    impairments->setPadType(PAD_6DB);
    impairments->setRbsBeforePad(both);
    impairments->setRbsAfterPad(both);
    // Guards the setup. The test relies on a type that leaves the robbed values open, and
    // setRbsType() is not called here.
    ASSERT_NE(RBS_TYPE_FIXED_WHERE_KNOWN, impairments->getRbsType(0u));
    const auto rows = constellations::rows();
    Params p;
    p.set(rows[1], 1, 0);
    V90Demapper d(600, parameters.get());
    ASSERT_EQ(V90_MAPPING_OK, d.reset(&p.p, impairments.get()));
    int found = 0;
    for (int i = 0; i < 26; ++i) {
        const int x = level(rows[1].list[size_t(i)]);
        const int k3 = impairments->applyDigitalImpairment(x, RBS_UNKNOWN_BEFORE_AND_AFTER_PAD);
        // A level that some point also gives under one of the other three kinds could be decided
        // as that point instead, so such levels are left out and only those peculiar to the third
        // kind are tried.
        bool elsewhere = false;
        for (int j = 0; j < 26; ++j) {
            const int y = level(rows[1].list[size_t(j)]);
            for (RbsTypes kind : {RBS_NONE, RBS_UNKNOWN_BEFORE_PAD, RBS_UNKNOWN_AFTER_PAD})
                elsewhere = elsewhere || impairments->applyDigitalImpairment(y, kind) == k3;
        }
        if (elsewhere)
            continue;
        ++found;
        // Only position 0 is robbed, and each decision moves the position on, so it must be
        // brought round again before the next sample.
        while (d.getPosition() != 0)
            d.incrementRBSFramePosition();
        EXPECT_EQ(-k3, d.hardDecision(int16_t(-k3)));
        EXPECT_EQ(uint32_t(i), d.ringIndexAt(d.getDecided() - 1));
    }
    // Without this the test would pass with nothing checked if every level were skipped.
    EXPECT_GT(found, 0);
}

TEST_F(Demapper, MinimumDistances)
{
    Params p;
    // Position 5 has two points, so it lacks the small level of ucode 3 that the other positions
    // have.
    const int sizes[6] = {3, 3, 3, 3, 3, 2};
    p.set(sizes, {100, 90, 3}, 6, 1, 0);
    V90Demapper d(60, parameters.get());
    ASSERT_EQ(V90_MAPPING_OK, d.reset(&p.p, impairments.get()));
    const int gap = level(100) - level(90);
    // The distance also counts a point and its own negative, which lie twice the level apart. This
    // is why the smallest level matters as well as the gaps between neighbours.
    EXPECT_EQ(std::min(gap, 2 * level(3)), d.getDmin(0));
    EXPECT_EQ(std::min(level(90) - level(3), 2 * level(3)), std::min(d.getDmin(0), 1 << 30));
    EXPECT_EQ(std::min(gap, 2 * level(90)), d.getDmin(5));
    // The distance without a position is the smallest over all six, here that of the positions
    // holding ucode 3.
    EXPECT_EQ(d.getDmin(0), d.getDmin());
    EXPECT_EQ(d.getDmin(), d.getDmin(&p.p));
    EXPECT_EQ(d.getDmin(5), d.getDmin(&p.p, 5));
}

// Random bits through the mapper and straight into the demapper.
void roundTrip(const V90Parameters *parameters, const V90DigitalImpairments *impairments,
               const Params &p, size_t nbits, uint32_t seed)
{
    V90Mapper m(parameters);
    V90Demapper d(64, parameters);
    ASSERT_EQ(V90_MAPPING_OK, m.reset(&p.p, PCM_MU_LAW));
    ASSERT_EQ(V90_MAPPING_OK, d.reset(&p.p, impairments));
    const uint32_t b = uint32_t(p.p.dataBitRate);
    std::mt19937 rng(seed);
    std::vector<uint8_t> sent, got;
    std::vector<uint8_t> frame(b);
    uint8_t bits[64 * 80 / 6];
    while (sent.size() < nbits) {
        for (uint8_t &x : frame)
            x = uint8_t(rng() & 1);
        sent.insert(sent.end(), frame.begin(), frame.end());
        int16_t out[6];
        uint32_t made = 0;
        m.process(frame.data(), b, out, 6, &made);
        // With lookahead the first calls may return no points. On a clean line each point must
        // decide as itself.
        for (uint32_t i = 0; i < made; ++i)
            ASSERT_EQ(out[i], d.hardDecision(out[i]));
        uint32_t count = 0;
        d.process(bits, sizeof bits, &count);
        got.insert(got.end(), bits, bits + count);
    }
    // The lookahead's frames are still in the mapper.
    const size_t held = size_t(p.p.Sr ? p.p.ld : 0) * 6 / size_t(p.p.Sr ? p.p.Sr : 1) / 6;
    // At Sr 1 and ld 3 the mapper holds 3 * 6 / 1 / 6 = 3 frames. One more frame is allowed for,
    // since the division rounds down: Sr 2 and ld 3 give 18 / 2 / 6 = 1.
    ASSERT_GE(got.size() + (held + 1) * b, sent.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(sent[i], got[i]) << "bit " << i;
}

TEST_F(Demapper, GivesBackTheMappersBitsForEverySplitAndLookahead)
{
    for (const auto &row : constellations::rows())
        for (int Sr = 0; Sr <= 3; ++Sr)
            for (int ld = 0; ld <= 3; ++ld) {
                SCOPED_TRACE(testing::Message()
                             << "index " << row.index << " Sr " << Sr << " ld " << ld);
                Params p;
                p.set(row, Sr, ld);
                // The seed differs for each pair, for example Sr 2 and ld 3 give 11, so a failure
                // repeats with the same bits. A fatal assertion inside returns from roundTrip()
                // only, and the remaining combinations still run.
                roundTrip(parameters.get(), impairments.get(), p, 20000, uint32_t(Sr * 4 + ld));
            }
}

TEST_F(Demapper, ResetNoSpectralKeepsTheSplitOnBothSides)
{
    // Training at Sr 1, then a data constellation whose own Sr is 3: both
    // sides keep five sign bits and one shaping frame of six.
    const auto rows = constellations::rows();
    Params first, second;
    first.set(rows[2], 1, 3);
    second.set(rows[1], 3, 0);
    // K 28 and the five sign bits that Sr 1 leaves, not the three that the constellation's own Sr
    // of 3 would leave.
    second.p.dataBitRate = 28 + 5;
    V90Mapper m(parameters.get());
    V90Demapper d(64, parameters.get());
    ASSERT_EQ(V90_MAPPING_OK, m.reset(&first.p, PCM_MU_LAW));
    ASSERT_EQ(V90_MAPPING_OK, d.reset(&first.p, impairments.get()));
    std::mt19937 rng(9);
    std::vector<uint8_t> sent, got;
    uint8_t bits[64 * 80 / 6];
    auto frames = [&](uint32_t b, int count) {
        for (int f = 0; f < count; ++f) {
            std::vector<uint8_t> frame(b);
            for (uint8_t &x : frame)
                x = uint8_t(rng() & 1);
            sent.insert(sent.end(), frame.begin(), frame.end());
            int16_t out[6];
            uint32_t made = 0;
            m.process(frame.data(), b, out, 6, &made);
            for (uint32_t i = 0; i < made; ++i)
                d.hardDecision(out[i]);
            uint32_t n = 0;
            d.process(bits, sizeof bits, &n);
            got.insert(got.end(), bits, bits + n);
        }
    };
    frames(21, 100);
    // The demapper changes constellation where the mapper's new frames
    // reach the line: after the three frames its trellis holds.
    ASSERT_EQ(V90_MAPPING_OK, m.resetNoSpectral(&second.p, PCM_MU_LAW));
    // These calls take in 33-bit frames but give out the three older 21-bit frames, so the
    // demapper must still use the first constellation here.
    frames(33, 3);
    ASSERT_EQ(V90_MAPPING_OK, d.resetNoSpectral(&second.p, impairments.get()));
    frames(33, 200);
    EXPECT_EQ(1, m.getSr());
    // Sent are 100 * 21 + 203 * 33 = 8799 bits and received 8700. The missing 99 are the last
    // three frames, still held in the mapper. The size is checked first because the next line uses
    // it to cut the sent bits.
    ASSERT_EQ(sent.size() - 3 * 33, got.size());
    EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + long(got.size())), got);
}

TEST_F(Demapper, RefusesWhatTheMapperRefuses)
{
    const auto rows = constellations::rows();
    Params p;
    p.set(rows[2], 1, 0);
    // One bit more than the row was set up for. After the refusal the demapper must stay idle: a
    // decision returns 0 and is not counted.
    ++p.p.dataBitRate;
    V90Demapper d(60, parameters.get());
    EXPECT_EQ(V90_MAPPING_RATE_TOO_HIGH, d.reset(&p.p, impairments.get()));
    EXPECT_EQ(0, d.hardDecision(1000));
    EXPECT_EQ(0u, d.getDecided());
}

} // namespace
