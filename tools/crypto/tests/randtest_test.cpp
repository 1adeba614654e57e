// The randomness test's bounds, each on its right side.
#include "randtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <vector>

using qextest::kRandomBytes;
using qextest::randTest;

namespace
{

std::vector<uint8_t> Seeded(unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> buffer(kRandomBytes);
    for (uint8_t &b : buffer)
        b = uint8_t(random());
    return buffer;
}

void SetBit(std::vector<uint8_t> &buffer, unsigned i, int bit)
{
    if (bit)
        buffer[i / 8] |= uint8_t(1u << (i % 8));
    else
        buffer[i / 8] &= uint8_t(~(1u << (i % 8)));
}

// Runs of each bit value by length bin (1 to 5, then 6 or more).
using Bins = std::array<unsigned, 6>;
const Bins kBaseline = {2500, 1250, 625, 312, 156, 156};
const Bins kFewerOnes = {2600, 1250, 600, 290, 130, 130};
const Bins kMoreZeros = {2500, 1250, 625, 312, 156, 157};

long Poker(const std::vector<uint8_t> &buffer)
{
    long counts[16] = {};
    for (uint8_t b : buffer) {
        ++counts[b & 15];
        ++counts[b >> 4];
    }
    long sum = 0;
    for (long c : counts)
        sum += c * c;
    return 8 * sum / 25 - 500000;
}

// A buffer made of the given runs, alternating, with `ones` one bits: the
// runs of 6 or more take up what the shorter ones leave (6 to 33 bits each).
// The runs' order is then changed until the poker statistic lies well inside
// its bounds, so that only the runs decide.  Empty when it cannot be done.
std::vector<uint8_t> FromRuns(const Bins &oneRuns, const Bins &zeroRuns, unsigned ones)
{
    std::mt19937 random(9);
    auto lengths = [&random](const Bins &bins, unsigned total, std::vector<unsigned> &out) {
        unsigned used = 0;
        for (unsigned k = 0; k < 5; ++k)
            for (unsigned i = 0; i < bins[k]; ++i) {
                out.push_back(k + 1);
                used += k + 1;
            }
        unsigned n = bins[5];
        if (total < used + 6 * n || total > used + 33 * n)
            return false;
        unsigned rest = total - used;
        for (unsigned i = 0; i < n; ++i)
            out.push_back(rest / n + (i < rest % n ? 1 : 0));
        std::shuffle(out.begin(), out.end(), random);
        return true;
    };
    std::vector<unsigned> one, zero;
    if (!lengths(oneRuns, ones, one) || !lengths(zeroRuns, 8 * kRandomBytes - ones, zero) ||
        one.size() != zero.size())
        return {};
    auto build = [&]() {
        std::vector<uint8_t> buffer(kRandomBytes, 0);
        unsigned at = 0;
        for (size_t i = 0; i < one.size(); ++i) {
            for (unsigned b = 0; b < one[i]; ++b)
                SetBit(buffer, at++, 1);
            at += zero[i];
        }
        return buffer;
    };
    std::vector<uint8_t> buffer = build();
    long poker = Poker(buffer);
    for (int round = 0; round < 20000 && poker > 2500; ++round) {
        std::vector<unsigned> &runs = round % 2 ? one : zero;
        size_t a = random() % runs.size(), b = random() % runs.size();
        std::swap(runs[a], runs[b]);
        std::vector<uint8_t> next = build();
        long value = Poker(next);
        if (value < poker) {
            poker = value;
            buffer = next;
        } else {
            std::swap(runs[a], runs[b]);
        }
    }
    return buffer;
}

TEST(RandTest, SeededBuffersPassAndAllZeroFails)
{
    for (unsigned seed = 1; seed < 20; ++seed)
        EXPECT_EQ(randTest(Seeded(seed).data()), 0) << seed;
    std::vector<uint8_t> zero(kRandomBytes, 0);
    EXPECT_EQ(randTest(zero.data()), 1);
}

TEST(RandTest, MonobitAndRunBounds)
{
    struct Case {
        const char *what;
        unsigned ones;
        int bin;       // run bin changed for ones and zeros (-1 none)
        unsigned runs; // its count
        int fails;
    } cases[] = {
        {"ones 9654", 9654, -1, 0, 1},
        {"ones 9655", 9655, -1, 0, 0},
        {"ones 10345", 10345, -1, 0, 0},
        {"ones 10346", 10346, -1, 0, 1},
        {"runs of 1 at 2267", 10000, 0, 2267, 1},
        {"runs of 1 at 2268", 10000, 0, 2268, 0},
        {"runs of 1 at 2732", 10000, 0, 2732, 0},
        {"runs of 1 at 2733", 10000, 0, 2733, 1},
        {"runs of 2 at 1079", 10000, 1, 1079, 1},
        {"runs of 2 at 1080", 10000, 1, 1080, 0},
        {"runs of 2 at 1420", 10000, 1, 1420, 0},
        {"runs of 2 at 1421", 10000, 1, 1421, 1},
        {"runs of 3 at 502", 10000, 2, 502, 1},
        {"runs of 3 at 503", 10000, 2, 503, 0},
        {"runs of 3 at 747", 10000, 2, 747, 0},
        {"runs of 3 at 748", 10000, 2, 748, 1},
        {"runs of 4 at 223", 10000, 3, 223, 1},
        {"runs of 4 at 224", 10000, 3, 224, 0},
        {"runs of 4 at 401", 10000, 3, 401, 0},
        {"runs of 4 at 402", 10000, 3, 402, 1},
        {"runs of 5 at 90", 10000, 4, 90, 1},
        {"runs of 5 at 91", 10000, 4, 91, 0},
        {"runs of 5 at 222", 10000, 4, 222, 0},
        {"runs of 5 at 223", 10000, 4, 223, 1},
        {"runs of 6+ at 90", 10000, 5, 90, 1},
        {"runs of 6+ at 91", 10000, 5, 91, 0},
        {"runs of 6+ at 222", 10000, 5, 222, 0},
        {"runs of 6+ at 223", 10000, 5, 223, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bins ones = kBaseline, zeros = kBaseline;
        if (c.bin < 0 && c.ones < 10000) {
            ones = kFewerOnes;
            zeros = kMoreZeros;
        } else if (c.bin < 0) {
            ones = kMoreZeros;
            zeros = kFewerOnes;
        } else {
            // The same count for both values.  When the short runs then hold
            // too many bits for the long runs to stay about 7 long, two other
            // bins give up the same number of runs each.
            size_t k = size_t(c.bin);
            ones[k] = c.runs;
            long bits = 0;
            for (size_t i = 0; i < 5; ++i)
                bits += long(i + 1) * long(ones[i]);
            long excess = bits - (10000 - 7 * long(ones[5]));
            if (excess > 0) {
                size_t a = k == 0 ? 1 : 0, b = k <= 1 ? 2 : 1;
                long x = (excess + long(a + b + 1)) / long(a + b + 2);
                ones[a] = unsigned(long(ones[a]) - x);
                ones[b] = unsigned(long(ones[b]) - x);
            }
            zeros = ones;
        }
        std::vector<uint8_t> buffer = FromRuns(ones, zeros, c.ones);
        ASSERT_EQ(buffer.size(), kRandomBytes);
        unsigned count = 0;
        for (uint8_t b : buffer)
            count += unsigned(__builtin_popcount(b));
        ASSERT_EQ(count, c.ones);
        EXPECT_EQ(randTest(buffer.data()), c.fails);
    }
}

// A passing buffer moved, one byte at a time (keeping its one bits), until
// its poker statistic is exactly the target.
std::vector<uint8_t> WithPoker(long target)
{
    std::vector<uint8_t> buffer = Seeded(3);
    std::mt19937 random(17);
    long poker = Poker(buffer);
    for (int step = 0; step < 2000000 && poker != target; ++step) {
        size_t at = random() % buffer.size();
        uint8_t old = buffer[at];
        uint8_t other = uint8_t(random());
        if (__builtin_popcount(other) != __builtin_popcount(old))
            continue;
        buffer[at] = other;
        long value = Poker(buffer);
        if (std::labs(value - target) <= std::labs(poker - target))
            poker = value;
        else
            buffer[at] = old;
    }
    return poker == target ? buffer : std::vector<uint8_t>();
}

TEST(RandTest, PokerBounds)
{
    struct Case {
        long poker;
        int fails;
    } cases[] = {{103, 1}, {104, 0}, {5739, 0}, {5740, 1}};
    for (const Case &c : cases) {
        std::vector<uint8_t> buffer = WithPoker(c.poker);
        ASSERT_EQ(buffer.size(), kRandomBytes) << c.poker;
        EXPECT_EQ(randTest(buffer.data()), c.fails) << c.poker;
    }
}

TEST(RandTest, LongRuns)
{
    for (auto [length, fails] : {std::pair<unsigned, int>{33, 0}, {34, 1}}) {
        std::vector<uint8_t> buffer = Seeded(2);
        ASSERT_EQ(randTest(buffer.data()), 0);
        // A run of ones of exactly `length` bits, bounded by zeros.
        unsigned start = 8000;
        SetBit(buffer, start - 1, 0);
        for (unsigned i = 0; i < length; ++i)
            SetBit(buffer, start + i, 1);
        SetBit(buffer, start + length, 0);
        EXPECT_EQ(randTest(buffer.data()), fails) << length;
    }
}

} // namespace
