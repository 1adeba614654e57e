// The scramblers against the two polynomials written out bit by bit, in
// groups of 1, 2 and 4 bits and as data frames; the descramblers'
// self-synchronisation; the differential coder's quadrant transitions.
#include "v34pump/coding/v34_scramblers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{

// y(n) = x(n) ^ y(n - d1) ^ y(n - d2), from a history of zeros.
std::vector<uint32_t> polynomial(const std::vector<uint32_t> &x, uint32_t d1, uint32_t d2)
{
    // The reference the scramblers are measured against. A tap that reaches back before the first
    // bit contributes 0, which matches a cleared history.
    std::vector<uint32_t> y(x.size());
    for (size_t n = 0; n < x.size(); ++n)
        y[n] = x[n] ^ (n >= d1 ? y[n - d1] : 0) ^ (n >= d2 ? y[n - d2] : 0);
    return y;
}

// The seed fixes the sequence, so a failure can be repeated.
std::vector<uint32_t> randomBits(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> bits(n);
    for (uint32_t &b : bits)
        b = random() & 1;
    return bits;
}

const uint32_t kTaps[][2] = {{V34_CALLER_TAP1, V34_SCRAMBLER_TAP2},
                             {V34_ANSWERER_TAP1, V34_SCRAMBLER_TAP2}};

TEST(Scramblers, EqualThePolynomialsInEveryGrouping)
{
    const std::vector<uint32_t> x = randomBits(100000, 1);
    for (const auto &t : kTaps) {
        const std::vector<uint32_t> want = polynomial(x, t[0], t[1]);
        for (uint32_t group : {1u, 2u, 4u}) {
            // The scrambler and descrambler hold separate histories; the scrambled groups are all
            // that passes between them.
            descram_t s, d;
            set_scrambler(&s, 0, t[0], t[1], 1);
            init_descram(&d, 0, t[0], t[1]);
            std::vector<uint32_t> y, back;
            // The bit count must be a multiple of each group size, or the last group would read
            // past the end of x. 100000 is divisible by 1, 2 and 4.
            for (size_t n = 0; n < x.size(); n += group) {
                // The 9s are neither 0 nor 1, so an entry that the scrambler failed to write would
                // be caught by the comparison below.
                uint32_t value = 0, scrambled = 0, bits[4] = {9, 9, 9, 9}, plain = 0;
                for (uint32_t i = 0; i < group; ++i)
                    value |= x[n + i] << i;
                scrambler(&s, group, value, &scrambled, bits);
                // Bit 0 of a group is the earliest in time, both in the packed value and in the
                // separate bits.
                for (uint32_t i = 0; i < group; ++i) {
                    y.push_back((scrambled >> i) & 1);
                    ASSERT_EQ((scrambled >> i) & 1, bits[i]);
                }
                descrambler(&d, scrambled, group, &plain);
                for (uint32_t i = 0; i < group; ++i)
                    back.push_back((plain >> i) & 1);
            }
            EXPECT_EQ(want, y) << t[0] << " in groups of " << group;
            EXPECT_EQ(x, back) << t[0] << " in groups of " << group;
        }
        // The data pair, in frames of every length the framing uses.
        data_scrambler_t s, d;
        init_data_scrambler(&s, 0, t[0], t[1], 1);
        init_data_descrambler(&d, 0, t[0], t[1]);
        std::vector<uint32_t> y, back;
        // The length moves on by 13 within the 72 values from 8 to 79: 8, 21, 34, 47 and so on. As
        // 13 and 72 share no factor, every length comes up before one repeats.
        for (size_t n = 0, frame = 8; n < x.size(); n += frame, frame = 8 + (frame + 5) % 72) {
            // The final frame is cut to the bits that are left.
            const uint32_t count = static_cast<uint32_t>(std::min(frame, x.size() - n));
            // The result stays in the record's frame buffer and is overwritten by the next call,
            // so it is copied out straight away.
            ASSERT_EQ(count, data_scrambler(&s, count, &x[n]));
            y.insert(y.end(), s.frame, s.frame + count);
            ASSERT_EQ(count, data_descrambler(&d, s.frame, count));
            back.insert(back.end(), d.frame, d.frame + count);
        }
        EXPECT_EQ(want, y) << t[0];
        EXPECT_EQ(x, back) << t[0];
    }
}

TEST(Scramblers, AllOnesFromAClearedHistory)
{
    descram_t s;
    set_scrambler(&s, 0, 18, 23, 1);
    // For the first 18 bits both taps still read zeros, so each 1 passes unchanged. The next bit
    // is the first to meet an earlier output.
    for (int n = 0; n < 18; ++n) {
        uint32_t y = 0;
        scrambler(&s, 1, 1, &y, nullptr);
        EXPECT_EQ(1u, y) << n;
    }
    // Starts at 1 so that the expected 0 must really have been written.
    uint32_t y = 1;
    scrambler(&s, 1, 1, &y, nullptr);
    EXPECT_EQ(0u, y); // y(18) = 1 ^ y(0)
}

TEST(Scramblers, DescramblersRecoverFromTheTwentyFourthBit)
{
    for (const auto &t : kTaps)
        for (uint32_t seed = 2; seed < 12; ++seed) {
            const std::vector<uint32_t> x = randomBits(200, seed);
            // The first 32 values fill the scrambler's history and the other 32 the descrambler's,
            // so the two start in disagreement.
            const std::vector<uint32_t> noise = randomBits(64, seed + 100);
            data_scrambler_t s, d;
            init_data_scrambler(&s, 0, t[0], t[1], 0);
            init_data_descrambler(&d, 0, t[0], t[1]);
            for (int i = 0; i < V34_SCRAMBLER_HISTORY; ++i) {
                s.s.history[i] = noise[i];
                d.s.history[i] = noise[32 + i];
            }
            // And the histories at different positions.
            s.s.write_index = seed % 32;
            // The taps must trail the write position by their own distance round the ring of 32.
            // With seed 2 and a tap of 23 the index is (2 + 32 - 23) % 32 = 11. Adding 32 keeps
            // the subtraction from going below zero.
            s.s.tap1_index = (seed + 32 - t[0]) % 32;
            s.s.tap2_index = (seed + 32 - t[1]) % 32;
            std::vector<uint32_t> back;
            for (size_t n = 0; n < x.size(); n += 40) {
                data_scrambler(&s, 40, &x[n]);
                data_descrambler(&d, s.frame, 40);
                back.insert(back.end(), d.frame, d.frame + 40);
            }
            // The descrambler stores the received bits as its history. After 23 of them both taps
            // reach received bits alone, and its false start no longer matters; up to then the
            // output may be wrong.
            for (size_t n = 23; n < x.size(); ++n)
                ASSERT_EQ(x[n], back[n]) << "taps " << t[0] << " seed " << seed << " bit " << n;
        }
}

TEST(Scramblers, DataFramesStopAtTheirBuffer)
{
    // Twenty bits more than the frame buffer holds, so that the count must be cut.
    std::vector<uint32_t> x(V34_DATA_SCRAMBLER_BITS + 20, 1);
    data_scrambler_t s;
    init_data_scrambler(&s, 0, 5, 23, 1);
    EXPECT_EQ(uint32_t{V34_DATA_SCRAMBLER_BITS},
              data_scrambler(&s, static_cast<uint32_t>(x.size()), x.data()));
    EXPECT_EQ(uint32_t{V34_DATA_SCRAMBLER_BITS}, s.frame_bits);
    // The count is cut to the buffer size before bits are read; x has enough for that but nowhere
    // near the number asked for.
    EXPECT_EQ(uint32_t{V34_DATA_SCRAMBLER_BITS}, data_descrambler(&s, x.data(), 0xFFFFFFFF));
    descram_t g;
    set_scrambler(&g, 0, 5, 23, 1);
    uint32_t out = 0;
    scrambler(&g, 1000, 0xFFFFFFFF, &out, nullptr); // at most the 32 bits of the value
    // 32 writes into a ring of 32 bring the position back to where it began.
    EXPECT_EQ(0u, g.write_index);
}

TEST(DifferentialCoding, EveryQuadrantTransitionRoundTrips)
{
    for (uint32_t from = 0; from < 4; ++from)
        for (uint32_t to = 0; to < 4; ++to) {
            diff_decoder_t d;
            init_differential_decoder(&d);
            d.last = from;
            // The outer loops cover the sixteen transitions into the first symbol. The remaining
            // ones turn by 0, 1 and 2 quadrants, as (to + 3) & 3 is one quadrant behind to.
            const uint32_t q[4] = {to, to, (to + 1) & 3, (to + 3) & 3};
            v34_4d_record_t r[4] = {};
            differential_decoder(&d, r, q);
            EXPECT_EQ(q[3], d.last);
            diff_encoder_t e;
            init_differential_encoder(&e);
            // Encoder and decoder must start from the same previous quadrant, since just the
            // differences are carried by the records.
            e.last = from;
            differential_encoder(&e, r);
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(q[j], e.quadrants[j]) << from << " to " << to << " symbol " << j;
            EXPECT_EQ(q[3], e.last);
            // The low bit of the difference is i1 and the high bit i2. From quadrant 3 to 1 it is
            // (1 - 3) & 3 = 2, so i1 = 0 and i2 = 1.
            const uint32_t difference = (to - from) & 3;
            EXPECT_EQ(difference & 1, r[0].i1);
            EXPECT_EQ(difference >> 1, r[0].i2);
        }
}

TEST(DifferentialCoding, OneOneRotatesThreeQuadrants)
{
    diff_encoder_t e;
    init_differential_encoder(&e);
    const v34_4d_record_t ones[4] = {
        {0, 1, 1, 0, 0}, {0, 1, 1, 0, 0}, {0, 1, 1, 0, 0}, {0, 1, 1, 0, 0}};
    differential_encoder(&e, ones);
    // Each pair (1, 1) adds 3 modulo 4, starting from quadrant 0: 3, then 6 & 3 = 2, then 1, then
    // 0.
    EXPECT_EQ((std::vector<uint32_t>{3, 2, 1, 0}),
              std::vector<uint32_t>(e.quadrants, e.quadrants + 4));
    // A difference of 3 and one of -1 (0 after 1) both decode to (1, 1).
    diff_decoder_t d;
    init_differential_decoder(&d);
    const uint32_t q[4] = {3, 2, 1, 0};
    v34_4d_record_t r[4];
    differential_decoder(&d, r, q);
    for (const v34_4d_record_t &x : r) {
        EXPECT_EQ(1u, x.i1);
        EXPECT_EQ(1u, x.i2);
    }
}

} // namespace
