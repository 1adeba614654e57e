// The float helpers: ceiling, floor, remainder and the two level tables by
// their edge cases, and the module's own sine, cosine, square root and
// logarithms against the C library.
#include "lowspeed/float_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace
{

TEST(FloatUtils, CeilingAndFloorTruncateThroughThirtyTwoBits)
{
    // 2.000000001 + 0.99999999 is 2.999999991, which truncates to 2, so a value this close above a
    // whole number is not rounded up. The floor mirrors this: -2.000000001 gives -2, not -3.
    struct Case {
        double x, ceil, floor;
    } cases[] = {
        {2.0, 2, 2},    {2.000000001, 2, 2}, // the added constant is 0.99999999, not 1
        {2.5, 3, 2},    {-1.5, -1, -2},
        {-2.0, -2, -2}, {-2.000000001, -2, -2},
        {0.0, 0, 0},    {1e10, INT32_MIN, INT32_MIN}, // out of the 32-bit range
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fltutl_ceil(c.x), c.ceil) << c.x;
        EXPECT_EQ(fltutl_floor(c.x), c.floor) << c.x;
    }
}

TEST(FloatUtils, RemainderHasTheSignOfTheDividend)
{
    // The quotient is truncated toward zero: -7 / 3 gives -2 and leaves -1. A divisor of 0 gives
    // 0, where the C library's fmod gives NaN.
    struct Case {
        float a, c, r;
    } cases[] = {
        {-7, 3, -1}, {7, 3, 1}, {7, -3, 1}, {5, 0, 0}, {6.5f, 2, 0.5f}, {1, 3, 1},
    };
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(fFltutlFMode(c.a, c.c), c.r) << c.a << " " << c.c;
    // The sign bit is tested because -0 and 0 compare equal.
    EXPECT_TRUE(std::signbit(fFltutlFMode(-5, 0)));
    EXPECT_FALSE(std::signbit(fFltutlFMode(5, 0)));
    // A phase of 7.5 turns wraps into one turn.
    const float twoPi = 6.2831853f;
    // Near 47 neighbouring floats are about 4e-6 apart, which the tolerance has to allow for.
    EXPECT_NEAR(fFltutlFMode(7.5f * twoPi, twoPi), 0.5f * twoPi, 1e-5);
}

TEST(FloatUtils, PowerFromTheReducedTable)
{
    // The result is 10 to the power (floor(10 * bels) + 1) / 10, held between 0.0001 and 10. So
    // 0.1 gives 10^0.2 = 1.584893, and -0.05 gives 10^0 = 1.
    struct Case {
        float bels, power;
    } cases[] = {
        {-4.5f, 0.0001f},
        {2.0f, 10.0f},
        {1.0f, 10.0f},
        {0.0f, 1.258925f},
        {-0.05f, 1.0f},
        {-4.0f, 0.0001258925f},
        {0.1f, 1.584893f},
        {-1.0f, 0.1258925f},
        {0.95f, 10.0f},
        // Products just below a whole number keep their entry: 31, 36.
        {-2.2f, 0.007943282f},
        {-2.7f, 0.002511886f},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(fFltutlExtractPowerValueFromTable(c.bels), c.power, c.power * 1e-6) << c.bels;
    // NaN fails every ordered comparison, yet it has to end at the lowest entry.
    EXPECT_FLOAT_EQ(fFltutlExtractPowerValueFromTable(NAN), 0.0001f);
}

TEST(FloatUtils, MagnitudeOfDecibels)
{
    // Levels are held to 49 dB either way: 10^(49 / 20) is 281.8383, so 60 gives the same as 49.
    // INT32_MIN has no positive counterpart in 32 bits, so the limit has to hold without negating
    // it first.
    struct Case {
        int32_t dB;
        float value;
    } cases[] = {
        {0, 1.0f},
        {20, 10.0f},
        {-20, 0.1f},
        {60, 281.8383f},
        {-60, 1 / 281.8383f},
        {6, 1.995262f},
        {49, 281.8383f},
        {INT32_MIN, 1 / 281.8383f},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(fDbToMagnitudeValue(c.dB), c.value, c.value * 1e-6) << c.dB;
}

TEST(FloatUtils, TruncationTowardZero)
{
    EXPECT_EQ(FltutlTrunc32(2.99), 2);
    EXPECT_EQ(FltutlTrunc32(-2.99), -2);
    // The fraction is dropped before the range counts, so this still fits; 2147483648.0 is the
    // first positive value that does not.
    EXPECT_EQ(FltutlTrunc32(2147483647.5), 2147483647);
    EXPECT_EQ(FltutlTrunc32(2147483648.0), INT32_MIN);
    EXPECT_EQ(FltutlTrunc32(NAN), INT32_MIN);
    EXPECT_EQ(FltutlTrunc64(-1e12 - 0.5), -1000000000000LL);
}

TEST(FloatUtils, MathAgreesWithTheCLibrary)
{
    // The range covers about 159 turns each way, so reducing the argument is tested too. The
    // tolerance is absolute because both functions pass through 0.
    for (double x = -1000.0; x <= 1000.0; x += 0.0137) {
        EXPECT_NEAR(fltutl_sin(x), std::sin(x), 1e-12) << x;
        EXPECT_NEAR(fltutl_cos(x), std::cos(x), 1e-12) << x;
    }
    for (double x = 1e-30; x < 1e30; x *= 1.37) {
        EXPECT_NEAR(fltutl_sqrt(x), std::sqrt(x), std::sqrt(x) * 1e-15) << x;
        EXPECT_NEAR(fltutl_log(x), std::log(x), 1e-13) << x;
        EXPECT_NEAR(fltutl_log10(x), std::log10(x), 1e-13) << x;
    }
    EXPECT_EQ(fltutl_sqrt(0.0), 0.0);
    EXPECT_TRUE(std::isnan(fltutl_sqrt(-1.0)));
    EXPECT_TRUE(std::isinf(fltutl_log(0.0)));
    EXPECT_TRUE(std::isnan(fltutl_sin(INFINITY)));
    // 1e19 lies beyond 2^63, the operand limit of the x87 sine instruction. Only a finite result
    // is asked for, not an accurate one.
    EXPECT_TRUE(std::isfinite(fltutl_sin(1e19)));
}

} // namespace

TEST(FloatUtils, ThirtyTwoBitTruncations)
{
    // The two differ only outside the range: the first gives INT32_MIN for anything that does not
    // fit, the second the nearer limit, and 0 for NaN.
    struct Case {
        double x;
        int32_t trunc, saturated;
    } cases[] = {
        {1e30, INT32_MIN, INT32_MAX},
        {-1e30, INT32_MIN, INT32_MIN},
        {2147483648.0, INT32_MIN, INT32_MAX},
        {-2147483648.0, INT32_MIN, INT32_MIN},
        {NAN, INT32_MIN, 0},
        {2.9, 2, 2},
        {-2.9, -2, -2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FltutlTrunc32(c.x), c.trunc) << c.x;
        EXPECT_EQ(FltutlTruncSat32(c.x), c.saturated) << c.x;
    }
}
