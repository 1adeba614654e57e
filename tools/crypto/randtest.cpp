// FIPS 140-1 monobit, poker, runs and long-run tests.
#include "randtest.h"

namespace qextest
{

namespace
{

// Judges one sample of 20000 bits and returns 1 if a test fails, otherwise 0. A first pass over
// the bytes counts ones and nibbles, and a second walks the bits, lowest first, to sort runs by
// value and length. A failure only sets a shared flag, so the remaining tests still run.
struct Bounds {
    unsigned low, high;
};

// Runs of length 1 to 5 and of 6 or more, for ones and zeros alike.
constexpr Bounds kRunBounds[6] = {{2268, 2732}, {1080, 1420}, {503, 747},
                                  {224, 401},   {91, 222},    {91, 222}};
constexpr unsigned kLongRun = 34;

} // namespace

int randTest(const uint8_t *buffer)
{
    int failed = 0;

    unsigned ones = 0;
    unsigned nibbles[16] = {};
    for (unsigned i = 0; i < kRandomBytes; ++i) {
        ones += static_cast<unsigned>(__builtin_popcount(buffer[i]));
        ++nibbles[buffer[i] & 0x0F];
        ++nibbles[buffer[i] >> 4];
    }
    if (ones < 9655 || ones > 10345)
        failed = 1;

    // One hundred times the poker statistic, in integers.
    long sum = 0;
    for (unsigned count : nibbles)
        sum += long(count) * long(count);
    // The 500000 is 100 times 5000 nibbles. Eight counts of 312 and eight of 313 give 1, which
    // fails as too even.
    long poker = (8 * sum) / 25 - 500000;
    if (poker < 104 || poker > 5739)
        failed = 1;

    unsigned runs[2][6] = {};
    unsigned longRuns = 0;
    int current = -1;
    unsigned length = 0;
    auto endRun = [&]() {
        // Skips the call made before the first bit, when current is still -1.
        if (length == 0)
            return;
        ++runs[current][length >= 6 ? 5 : length - 1];
        if (length >= kLongRun)
            ++longRuns;
    };
    for (unsigned i = 0; i < 8 * kRandomBytes; ++i) {
        int bit = (buffer[i / 8] >> (i % 8)) & 1;
        if (bit == current) {
            ++length;
            continue;
        }
        endRun();
        current = bit;
        length = 1;
    }
    // No change of bit follows the last run, so it is closed here.
    endRun();
    for (int value = 0; value < 2; ++value)
        for (int bin = 0; bin < 6; ++bin)
            if (runs[value][bin] < kRunBounds[bin].low || runs[value][bin] > kRunBounds[bin].high)
                failed = 1;
    if (longRuns)
        failed = 1;
    return failed;
}

} // namespace qextest
