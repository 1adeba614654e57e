// The data-mode modulation parameters against V.34's rules, computed here
// from the exact symbol rates, and the frame switches.
#include "v34pump/coding/v34_modparams.h"

#include <gtest/gtest.h>

#include <bitset>

namespace
{

// One row of expected values per symbol rate. The rate is kept as a fraction, 24000 / 7 for 3429,
// so that the bits per data frame come out in exact integers. lastRate ends in 200 because each
// multiple of 2400 has a companion 200 bit/s higher.
struct SymbolRate {
    uint32_t nominal;
    long long num, den; // the exact rate num / den
    int32_t low, high;
    uint32_t J, P, W, amp, firstRate, lastRate;
};

const SymbolRate kRates[] = {
    {2400, 2400, 1, 1600, 1800, 7, 12, 8, 1755, 2400, 21800},
    {2743, 19200, 7, 1646, 1829, 8, 12, 7, 1387, 4800, 26600},
    {2800, 2800, 1, 1680, 1867, 7, 14, 8, 5547, 4800, 26600},
    {3000, 3000, 1, 1800, 2000, 7, 15, 8, 10923, 4800, 29000},
    {3200, 3200, 1, 1829, 1920, 7, 16, 8, 21845, 4800, 31400},
    {3429, 24000, 7, 1959, 1959, 8, 15, 7, 5461, 4800, 33800},
};

// Ring counts (Mm, Me) by K.
uint32_t rings(uint32_t K, bool shaping)
{
    // K must lie in 0 to 31. The first column is the smallest M whose eighth power reaches 2^K:
    // for K = 27, 10^8 falls short of 134217728 and 11^8 passes it, giving 11. The second column
    // holds the larger or equal counts used with shaping.
    static const uint32_t table[32][2] = {
        {1, 1},  {2, 2},  {2, 2},   {2, 2},   {2, 2},   {2, 2},   {2, 2},   {2, 2},
        {2, 3},  {3, 3},  {3, 3},   {3, 3},   {3, 4},   {4, 4},   {4, 4},   {4, 5},
        {4, 5},  {5, 5},  {5, 6},   {6, 6},   {6, 7},   {7, 8},   {7, 8},   {8, 9},
        {8, 10}, {9, 11}, {10, 12}, {11, 13}, {12, 14}, {13, 15}, {14, 17}, {15, 18}};
    return table[K][shaping ? 1 : 0];
}

// The switching patterns from the lowest allowed rate upwards.
std::vector<uint32_t> patterns(uint32_t nominal)
{
    // One entry per allowed rate in rising order, a multiple of 2400 followed by the same rate
    // plus 200. The caller walks rates and entries together, so the order and the count both
    // matter.
    std::vector<uint32_t> v;
    auto alternate = [&](uint32_t a, uint32_t b, int n) {
        for (int i = 0; i < n; ++i)
            v.push_back(i % 2 ? b : a);
    };
    switch (nominal) {
    case 2400:
        // Nine multiples from 2400 to 21600, two rates each, make the 18 entries.
        alternate(4095, 1755, 18);
        break;
    case 2743:
        alternate(4095, 1387, 20);
        break;
    case 2800:
        v = {7095,  1161, 5547, 129,  2709, 16383, 1161, 8127, 129,  7095,
             16383, 5547, 8127, 2709, 7095, 1161,  5547, 129,  2709, 16383};
        break;
    case 3000: {
        const uint32_t ten[] = {15855, 4681, 1057, 14199, 11627, 129, 32767, 10923, 5285, 16383};
        for (int r = 0; r < 2; ++r)
            v.insert(v.end(), ten, ten + 10);
        v.push_back(15855);
        v.push_back(4681);
        break;
    }
    case 3200:
        alternate(65535, 21845, 24);
        break;
    default: {
        const uint32_t ten[] = {1057, 14043, 15855, 2185, 5285, 16255, 32767, 5461, 11627, 1};
        for (int i = 0; i < 26; ++i)
            v.push_back(ten[i % 10]);
    }
    }
    return v;
}

TEST(ModulationParameters, FollowTheRulesForEveryAllowedPair)
{
    for (const SymbolRate &s : kRates) {
        const std::vector<uint32_t> swp = patterns(s.nominal);
        // Index of the current rate in swp. The loop header raises it for each step of 200, and
        // the branch for rates that are not allowed takes that back. The first rate is a multiple
        // of 2400, so k is at least 1 when it is lowered.
        size_t k = 0;
        for (uint32_t R = s.firstRate; R <= s.lastRate; R += 200, ++k) {
            if (R % 2400 != 0 && R % 2400 != 200) {
                --k;
                continue;
            }
            modem_params_t p{};
            frame_switch_t sw{};
            const uint32_t Lm = init_modem_params(&p, &sw, s.nominal, R, 2, V34_DATA_ANSWERER);
            const long long N = R * 8LL * s.P * s.den / s.num;
            // The quotient is compared exactly below, so a remainder would make the expectations
            // meaningless.
            ASSERT_EQ(0, R * 8LL * s.P * s.den % s.num);
            // Rounded up: 1176 bits over 15 frames are 78.4 a frame, so b = 79, and the shorter
            // frames have 78.
            const uint32_t b = static_cast<uint32_t>((N + s.P - 1) / s.P);
            uint32_t q = 0, K = 0;
            if (b > 12) {
                // Twelve bits are set aside, and q grows by one for each eight bits by which the
                // rest exceeds 31, which keeps K within the ring table. For b = 79: 67 bits
                // remain, q = (67 - 31 + 7) / 8 = 5 and K = 67 - 40 = 27.
                q = b - 12 <= 31 ? 0 : (b - 12 - 31 + 7) / 8;
                K = b - 12 - 8 * q;
            }
            SCOPED_TRACE(testing::Message() << s.nominal << " baud, " << R << " bit/s");
            EXPECT_EQ(b, p.b);
            EXPECT_EQ(K, p.K);
            EXPECT_EQ(q, p.q);
            EXPECT_EQ(rings(K, false), p.Mm);
            EXPECT_EQ(rings(K, true), p.Me);
            // Four points for each ring, doubled q times; the multiplication binds before the
            // shift. With 11 rings and q = 5 this is 44 << 5 = 1408.
            EXPECT_EQ(4 * rings(K, false) << q, p.Lm);
            EXPECT_EQ(4 * rings(K, true) << q, p.Le);
            EXPECT_EQ(p.Lm, Lm);
            ASSERT_LT(k, swp.size());
            EXPECT_EQ(swp[k], p.swp);
            // The ones in the pattern are the frames with b bits, the others have b - 1. For N =
            // 1176, b = 79 and P = 15 there must be 1176 - 1170 = 6 ones.
            EXPECT_EQ(N - (b - 1) * s.P, std::bitset<32>(p.swp).count());
            // No bits above the P frames of a data frame.
            EXPECT_EQ(0u, p.swp >> s.P);
            EXPECT_EQ(s.low, p.low_carrier);
            EXPECT_EQ(s.high, p.high_carrier);
            EXPECT_EQ(s.J, p.J);
            EXPECT_EQ(s.P, p.P);
            EXPECT_EQ(s.W, p.W);
            EXPECT_EQ(s.amp, p.amp);
            EXPECT_EQ(s.J == 8 ? 0x77FAu : 0x1DFEu, p.sync_pattern);
            EXPECT_EQ(V34_DATA_ANSWERER, p.role);
            // The 2 is the frame delay passed to init_modem_params above.
            EXPECT_EQ(s.P + 2, sw.swp_counter);
            EXPECT_EQ(s.P + 2, sw.amp_counter);
            EXPECT_EQ(4 * s.P, sw.sync_counter);
            EXPECT_EQ(K, sw.K);
        }
        // Shows that the list was used up, so neither a rate nor a pattern is left over.
        EXPECT_EQ(swp.size(), k) << s.nominal;
    }
}

TEST(ModulationParameters, EdgeCases)
{
    modem_params_t p{};
    frame_switch_t sw{};
    EXPECT_EQ(4u, init_modem_params(&p, &sw, 2400, 2400, 0, V34_DATA_CALLER));
    EXPECT_EQ(8u, p.b);
    EXPECT_EQ(0u, p.K + p.q);
    EXPECT_EQ(1u, p.Mm);
    EXPECT_EQ(1u, p.Me);
    EXPECT_EQ(4095u, p.swp);

    EXPECT_EQ(1408u, init_modem_params(&p, &sw, 3429, 33600, 0, V34_DATA_CALLER));
    EXPECT_EQ(79u, p.b);
    EXPECT_EQ(27u, p.K);
    EXPECT_EQ(5u, p.q);
    EXPECT_EQ(11u, p.Mm);
    EXPECT_EQ(13u, p.Me);
    EXPECT_EQ(1664u, p.Le);

    // A pair that is not allowed returns 0 and clears the derived parameters, which is how callers
    // recognise it.
    EXPECT_EQ(0u, init_modem_params(&p, &sw, 2400, 24000, 0, V34_DATA_CALLER));
    EXPECT_EQ(0u, p.b + p.K + p.Mm + p.Me + p.Le + p.Lm + p.swp);

    // Unknown rates: 21600 bit/s, 3200 baud.
    modem_params_t known{};
    init_modem_params(&known, &sw, 3200, 21600, 0, V34_DATA_CALLER);
    init_modem_params(&p, &sw, 1234, 12345, 0, V34_DATA_CALLER);
    EXPECT_EQ(V34_UNKNOWN_RATE_INDEX, v34_data_rate_index(12345));
    EXPECT_EQ(known.b, p.b);
    EXPECT_EQ(known.swp, p.swp);
    EXPECT_EQ(known.P, p.P);
    // The record keeps the rates as they were asked for, although the derived values come from the
    // fallback pair.
    EXPECT_EQ(1234u, p.symbol_rate);
    EXPECT_EQ(12345u, p.data_rate);
}

TEST(FrameSwitches, FollowThePatternAndTheSyncBits)
{
    modem_params_t p{};
    frame_switch_t sw{};
    init_modem_params(&p, &sw, 3429, 4800, 0, V34_DATA_CALLER); // swp 1057, P 15
    for (int frame = 0; frame < 3 * 15; ++frame) {
        update_switches(&p, &sw);
        // The pattern is read from its highest bit, P - 1 = 14. 1057 has bits 10, 5 and 0 set, so
        // frames 4, 9 and 14 are full; three rounds show that it repeats.
        EXPECT_EQ((1057u >> (14 - frame % 15)) & 1, sw.full_frame) << frame;
    }
    // The receiver's frames start "MAPPING_FRAME_DELAY" frames later.
    init_modem_params(&p, &sw, 3429, 4800, 3, V34_DATA_CALLER);
    for (int frame = 0; frame < 3; ++frame) {
        update_switches(&p, &sw);
        // During the delay the frames count as short ones, and the pattern then starts from its
        // top bit.
        EXPECT_EQ(0u, sw.full_frame);
    }
    for (int frame = 0; frame < 15; ++frame) {
        update_switches(&p, &sw);
        EXPECT_EQ((1057u >> (14 - frame)) & 1, sw.full_frame) << frame;
    }

    // Sync bits: only the first 4D symbol of each half data frame, and
    // there the pattern's bits from the top, one per half frame (the first
    // superframe one data frame long).
    for (uint32_t symbolRate : {3429u, 2400u}) {
        init_modem_params(&p, &sw, symbolRate, 9600, 0, V34_DATA_CALLER);
        std::vector<uint32_t> halves;
        // One call per 4D symbol. A half data frame has 2 * P of them, and the run covers J + 1
        // data frames: for 3429 baud 30 * 18 = 540 calls, which yield 18 bits in halves.
        for (uint32_t n = 0; n < 2 * p.P * 2 * (p.J + 1); ++n) {
            const uint32_t bit = v34_next_sync_bit(&p, &sw);
            if (n % (2 * p.P) == 0)
                halves.push_back(bit);
            else
                EXPECT_EQ(0u, bit) << n;
        }
        // The one data frame that comes first takes the last two bits of the pattern; the 2 * J
        // bits of the complete superframe follow, highest first. 0x77FA therefore begins with 1, 0
        // and goes on with 0, 1, 1, 1.
        std::vector<uint32_t> want = {(p.sync_pattern >> 1) & 1, p.sync_pattern & 1};
        for (int i = 2 * p.J - 1; i >= 0; --i)
            want.push_back((p.sync_pattern >> i) & 1);
        EXPECT_EQ(want, halves) << symbolRate;
    }
}

} // namespace
