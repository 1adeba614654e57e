// The constellation tables and their measures: K and the sizes of every
// set, the known rows of the 0 dB u-law table, lists that the table's
// network can deliver and whose spacing grows with the index, the minimum
// distance, the exact power against a sum over every value, and the half-dB
// power steps.
#include "constellations.h"

#include "v90pump/design/v90_constellation_db.h"
#include "v90pump/design/v90_constellation_power.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

// K falls by one with each index except from 5 to 6, where 37 - 5 and 38 - 6 are both 32. Index 22
// therefore has K 16. Two tables depart from this: one is held at 35 for its first three indexes,
// the other has 28 instead of 29 at index 9.
int expectedK(const char *table, int n)
{
    // A string, so that the names below are compared by their text and not by their addresses.
    const std::string name(table);
    if (name == "V90ConstellationDB_35dB_MuLaw" && n <= 2)
        return 35;
    if (name == "V90ConstellationDB_9dB_MuLaw" && n == 9)
        return 28;
    return n <= 5 ? 37 - n : 38 - n;
}

// Adds logarithms instead of multiplying the sizes. The whole part is the largest K that fits: six
// sizes of 72 give about 37.02, so 37.
double log2Product(const V90ConstellationSet &s)
{
    double l = 0;
    for (int i = 0; i < 6; ++i)
        l += std::log2(double(s.constellationSize[i]));
    return l;
}

TEST(ConstellationTables, EverySetHasItsKWithTheMostEvenSizes)
{
    for (const V90ConstellationTable &t : v90_constellation_tables) {
        for (int n = 0; n < V90_CONSTELLATION_INDEXES; ++n) {
            const V90ConstellationSet &s = t.sets[n];
            const int K = expectedK(t.name, n);
            SCOPED_TRACE(std::string(t.name) + " index " + std::to_string(n));
            EXPECT_EQ(s.getK(), K);
            EXPECT_EQ(int(std::floor(log2Product(s))), K);
            // Larger sizes first, at most one apart.
            for (int i = 1; i < 6; ++i) {
                // Together these allow a step of one at a single place, such as 26, 26, 26, 25,
                // 25, 25.
                EXPECT_LE(s.constellationSize[i], s.constellationSize[i - 1]);
                EXPECT_LE(s.constellationSize[0] - s.constellationSize[i], 1);
            }
        }
    }
    // K 37 to 21: dataBitRate 42 to 21 with Sr 1 spans 56000 to 28000 bit/s.
    EXPECT_EQ(V90DigitalConnectionDesigner::V90ConstellationDB_0dB_MuLaw[5].getK(), 32);
    EXPECT_EQ(V90DigitalConnectionDesigner::V90ConstellationDB_0dB_MuLaw[6].getK(), 32);
}

TEST(ConstellationTables, KnownRowsOfTheZeroDbMuLawTable)
{
    for (const constellations::Row &row : constellations::rows()) {
        const V90ConstellationSet &s =
            V90DigitalConnectionDesigner::V90ConstellationDB_0dB_MuLaw[row.index];
        SCOPED_TRACE(row.index);
        EXPECT_EQ(s.getK(), row.K);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(s.constellationSize[i], row.sizes[i]);
        // Fatal, because the loop below runs over the expected list and relies on the table's list
        // being as long. Position 0's points are compared one by one, the other positions by size.
        ASSERT_EQ(row.list.size(), size_t(s.constellationSize[0]));
        for (size_t j = 0; j < row.list.size(); ++j)
            EXPECT_EQ(s.constellation[0][j], row.list[j]) << "point " << j;
    }
}

TEST(ConstellationTables, ListsFallAndAreDeliverableThroughTheirPath)
{
    for (const V90ConstellationTable &t : v90_constellation_tables) {
        // Marks what comes out of the path when each of the 128 ucodes goes in. Several may end on
        // the same ucode, and those that nothing maps to stay false.
        bool deliverable[V90_UCODES] = {};
        for (int u = 0; u < V90_UCODES; ++u)
            deliverable[v90_path_deliver(uint8_t(u), t.pad, t.path)] = true;
        for (int n = 0; n < V90_CONSTELLATION_INDEXES; ++n) {
            const V90ConstellationSet &s = t.sets[n];
            for (int i = 0; i < 6; ++i) {
                SCOPED_TRACE(std::string(t.name) + " index " + std::to_string(n) + " position " +
                             std::to_string(i));
                for (int j = 0; j < s.constellationSize[i]; ++j) {
                    const uint8_t u = s.constellation[i][j];
                    // Has to come before the lookup: a value of V90_UCODES or more would read past
                    // the end of the array.
                    ASSERT_LT(u, V90_UCODES);
                    EXPECT_TRUE(deliverable[u]) << "ucode " << int(u);
                    if (j) {
                        // Strictly falling also means that no point appears twice in a list.
                        EXPECT_LT(u, s.constellation[i][j - 1]);
                    }
                }
            }
        }
    }
}

TEST(ConstellationTables, SpacingGrowsWithTheIndex)
{
    for (const V90ConstellationTable &t : v90_constellation_tables) {
        // Distances are measured in the law of the far end, where the points arrive, which need
        // not be the law they were sent in.
        const PcmType law = v90_path_far_law(t.path);
        // Neighbouring indexes may have the same distance. As index 0 is required to be above 0,
        // no set in the table can have two points on one level.
        for (int n = 1; n < V90_CONSTELLATION_INDEXES; ++n)
            EXPECT_GE(t.sets[n].getDmin(law), t.sets[n - 1].getDmin(law))
                << t.name << " index " << n;
        EXPECT_GT(t.sets[0].getDmin(law), 0) << t.name;
    }
}

// Expects six lists, each short enough for its position's array. Places after the end of a list
// stay 0 and are not points, since the size excludes them.
V90ConstellationSet setOf(const std::vector<std::vector<uint8_t>> &lists)
{
    V90ConstellationSet s{};
    for (size_t i = 0; i < 6; ++i) {
        s.constellationSize[i] = int32_t(lists[i].size());
        for (size_t j = 0; j < lists[i].size(); ++j)
            s.constellation[i][j] = lists[i][j];
    }
    return s;
}

// Every point is sent with either sign, so the lowest one has a twin at minus its level, twice the
// level away. The minimum is taken over that distance and the gaps between neighbours in the list.
TEST(ConstellationSet, DminIsTheSmallestGapOrTwiceTheSmallestLevel)
{
    struct Case {
        std::vector<uint8_t> list;
        PcmType law;
        int dmin;
    };
    auto lin = [](int u, PcmType law) { return ucodeToLinear(uint8_t(u), law); };
    const Case cases[] = {
        // Index 22's list: 70 and 64 are nearest, nearer than 32's twin.
        {{84, 81, 76, 70, 64, 52, 32}, PCM_MU_LAW, lin(70, PCM_MU_LAW) - lin(64, PCM_MU_LAW)},
        // The smallest point's twin is nearest.
        {{84, 70, 32}, PCM_MU_LAW, 2 * lin(32, PCM_MU_LAW)},
        // Level 8 at the bottom: at most 16.
        {{40, 20, 1}, PCM_MU_LAW, 2 * lin(1, PCM_MU_LAW)},
        // Neighbours one ucode apart in the lowest segment.
        {{90, 3, 2}, PCM_MU_LAW, lin(3, PCM_MU_LAW) - lin(2, PCM_MU_LAW)},
        {{100, 99, 50}, PCM_A_LAW, lin(100, PCM_A_LAW) - lin(99, PCM_A_LAW)},
        {{0}, PCM_MU_LAW, 0},
    };
    for (const Case &c : cases) {
        const V90ConstellationSet s = setOf({c.list, c.list, c.list, c.list, c.list, c.list});
        // All six positions hold the same list, so the distance of one position and that of the
        // whole set must agree.
        EXPECT_EQ(s.getDmin(c.law, 0), c.dmin);
        EXPECT_EQ(s.getDmin(c.law), c.dmin);
    }
    EXPECT_LE(ucodeToLinear(1, PCM_MU_LAW), 8);
    // Position 1 alone has the close pair 90 and 89, so the set's distance has to come from there.
    // Position 5 has a single point and no gap, just its twin.
    const V90ConstellationSet s = setOf({{90, 80}, {90, 89}, {90, 80}, {90, 80}, {90, 80}, {60}});
    EXPECT_EQ(s.getDmin(PCM_MU_LAW, 1), lin(90, PCM_MU_LAW) - lin(89, PCM_MU_LAW));
    EXPECT_EQ(s.getDmin(PCM_MU_LAW), lin(90, PCM_MU_LAW) - lin(89, PCM_MU_LAW));
    // Positions outside 0 to 5 answer 0 and are not looked up.
    EXPECT_EQ(s.getDmin(PCM_MU_LAW, 6), 0);
    EXPECT_EQ(s.getDmin(PCM_MU_LAW, -1), 0);
}

// The power by modulus encoding of every K-bit value.
double bruteForcePower(const V90ConstellationSet &s, int K, PcmType law)
{
    double sum = 0;
    const uint64_t count = uint64_t(1) << K;
    for (uint64_t x = 0; x < count; ++x) {
        uint64_t v = x;
        for (int i = 0; i < 6; ++i) {
            const uint64_t size = uint64_t(s.constellationSize[i]);
            const double level = ucodeToLinear(s.constellation[i][v % size], law);
            sum += level * level;
            v /= size;
        }
    }
    return sum / 6 / double(count);
}

// The points of a list are not equally likely, so the mean of each list would not do. With sizes
// 7, 7, 7, 6, 6, 6 the last index is x / 12348: 0 to 4 come up 12348 times each, but 5 just 65536
// - 61740 = 3796 times.
TEST(ConstellationPower, Index22OfEveryTableIsTheSumOverAllValues)
{
    V90ConstellationPower power;
    for (const V90ConstellationTable &t : v90_constellation_tables) {
        const PcmType law = v90_path_far_law(t.path);
        const V90ConstellationSet &s = t.sets[22];
        ASSERT_EQ(s.getK(), 16);
        const double exact = bruteForcePower(s, 16, law);
        EXPECT_NEAR(power.getPower(&s, law), exact, exact * 1e-6) << t.name;
    }
}

TEST(ConstellationPower, SmallCases)
{
    V90ConstellationPower power;
    auto lin2 = [](int u) {
        const double l = ucodeToLinear(uint8_t(u), PCM_MU_LAW);
        return l * l;
    };
    constellations::Params p;
    // All sizes 1: each position's one point with probability 1.
    const uint8_t single[6] = {90, 80, 70, 60, 50, 40};
    for (int i = 0; i < 6; ++i) {
        p.p.constellationSize[i] = 1;
        p.lists[i][0] = single[i];
        // The codec lists sit one ucode higher, so the result tells which of the two sets of lists
        // was measured.
        p.lists[6 + i][0] = uint8_t(single[i] + 1);
    }
    p.p.Sr = 0;
    p.p.dataBitRate = 6; // K 0
    double mean = 0, meanCodec = 0;
    for (int i = 0; i < 6; ++i) {
        mean += lin2(single[i]) / 6;
        meanCodec += lin2(single[i] + 1) / 6;
    }
    EXPECT_NEAR(power.getPower(&p.p, V90_TX_POWER_AT_TRANSMITTER, PCM_MU_LAW), mean, mean * 1e-6);
    EXPECT_NEAR(power.getPower(&p.p, V90_TX_POWER_AT_FAR_CODEC, PCM_MU_LAW), meanCodec,
                meanCodec * 1e-6);
    // A place that is neither of the two named ones is measured like the transmitter.
    EXPECT_NEAR(power.getPower(&p.p, 7, PCM_MU_LAW), mean, mean * 1e-6);

    // K 3 over three points in position 0: 3/8, 3/8, 2/8.
    p.p.constellationSize[0] = 3;
    p.lists[0][0] = 100;
    p.lists[0][1] = 90;
    p.lists[0][2] = 80;
    p.p.Sr = 1;
    p.p.dataBitRate = 8;
    double expected = (3.0 / 8 * lin2(100) + 3.0 / 8 * lin2(90) + 2.0 / 8 * lin2(80)) / 6;
    for (int i = 1; i < 6; ++i)
        expected += lin2(single[i]) / 6;
    EXPECT_NEAR(power.getPower(&p.p, 0, PCM_MU_LAW), expected, expected * 1e-6);

    // Records it cannot measure.
    p.p.dataBitRate = 80;
    EXPECT_EQ(power.getPower(&p.p, 0, PCM_MU_LAW), 0);
    p.p.dataBitRate = 8;
    p.p.constellationSize[3] = 0;
    EXPECT_EQ(power.getPower(&p.p, 0, PCM_MU_LAW), 0);
    EXPECT_EQ(power.getPower(static_cast<const V90MappingParams *>(nullptr), 0, PCM_MU_LAW), 0);
}

TEST(ConstellationPower, TheLargestSetsUseSixtyFourBits)
{
    // K 37 does not fit 32 bits; the sum over the list's probabilities is 1.
    const V90ConstellationSet &s = V90DigitalConnectionDesigner::V90ConstellationDB_0dB_MuLaw[0];
    // A copy, so the shared table keeps its points. With every point on one level the power is
    // that level squared, provided the probabilities in each position add up to 1, whatever they
    // are one by one.
    V90ConstellationSet flat = s;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < flat.constellationSize[i]; ++j)
            flat.constellation[i][j] = 80;
    const double l = ucodeToLinear(80, PCM_MU_LAW);
    V90ConstellationPower power;
    EXPECT_NEAR(power.getPower(&flat, PCM_MU_LAW), l * l, l * l * 1e-6);
    EXPECT_GT(power.getPower(&s, PCM_MU_LAW), 0);
}

// The limits fall by half a dB from one index to the next, so 34 steps span 17 dB.
TEST(PowerIndex, HalfDbStepsAndTheirEdges)
{
    for (int k = 1; k < V90_POWER_INDEXES; ++k) {
        const double step =
            10 * std::log10(double(averagePowerLimits[k - 1]) / double(averagePowerLimits[k]));
        EXPECT_NEAR(step, 0.5, 0.02) << k;
    }
    EXPECT_NEAR(10 * std::log10(double(averagePowerLimits[0]) / double(averagePowerLimits[34])), 17,
                0.05);
    EXPECT_EQ(averagePowerLimits[0], 15124u * 15124u);
    EXPECT_EQ(averagePowerLimits[34], 2133u * 2133u);

    struct Case {
        double power;
        int index;
    };
    const double l10 = averagePowerLimits[10];
    // The answer is the last index whose limit is not below the power, held to 0 and 34 at the
    // ends. A step is a factor of about 1.12, so 1 % above limit 10 needs index 9, while 1 % below
    // it is still over limit 11 and stays at 10. NaN gets 0, the index of the highest limit.
    const Case cases[] = {
        {2133.0 * 2133.0, 34},
        {2000.0 * 2000.0, 34},
        {0, 34},
        {15124.0 * 15124.0, 0},
        {15124.0 * 15124.0 * 1.01, 0},
        {1e30, 0},
        {l10, 10},
        {l10 * 1.01, 9},
        {l10 * 0.99, 10},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(getPowerIndexForPower(float(c.power)), c.index) << c.power;
    EXPECT_FALSE(isLegalPowerIndex(-1));
    EXPECT_TRUE(isLegalPowerIndex(0));
    EXPECT_TRUE(isLegalPowerIndex(34));
    EXPECT_FALSE(isLegalPowerIndex(35));
}

} // namespace
