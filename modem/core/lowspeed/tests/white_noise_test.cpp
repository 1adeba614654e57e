// The noise generator: its uniform sequence against the minimal-standard
// generator with a 32-entry shuffle written out here, the same sequence
// after every reset, and the Gaussian noise's mean and level.
#include "lowspeed/white_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

// 16807 x mod (2^31 - 1), seed 19 made 1 at first use, 8 values dropped,
// 32 into the table, each output the table entry that the last output
// selects (÷ 67108864), replaced by the newest value.
std::vector<float> reference(int count)
{
    int64_t x = 1;
    auto next = [&x] {
        x = x * 16807 % 2147483647;
        return x;
    };
    int64_t table[32];
    for (int j = 39; j >= 0; --j) {
        const int64_t v = next();
        if (j < 32)
            table[j] = v;
    }
    int64_t last = table[0];
    std::vector<float> out;
    for (int i = 0; i < count; ++i) {
        const int64_t v = next();
        const int j = static_cast<int>(last / 67108864);
        last = table[j];
        table[j] = v;
        const float u = static_cast<float>(last / 2147483647.0);
        out.push_back(u > 0.99999988f ? 0.99999988f : u);
    }
    return out;
}

TEST(WhiteNoise, UniformSequenceRepeatsAfterEveryReset)
{
    const std::vector<float> want = reference(1000);
    for (int round = 0; round < 2; ++round) {
        whiteNoiseGen_reset();
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(whiteNoiseGen_ran1(), want[i]) << round << " " << i;
    }
    // A kept Gaussian value does not survive a reset either.
    std::vector<float> a(3, 0), b(3, 0);
    whiteNoiseGen_reset();
    whiteNoiseGen_addWhiteNoise(a.data(), 3);
    whiteNoiseGen_reset();
    whiteNoiseGen_addWhiteNoise(b.data(), 3);
    EXPECT_EQ(a, b);
}

TEST(WhiteNoise, GaussianNoiseHasItsLevel)
{
    whiteNoiseGen_reset();
    whiteNoiseGen_setWhiteNoiseLevel(250.0f);
    const int n = 1000000;
    std::vector<float> x(n, 0.0f);
    whiteNoiseGen_addWhiteNoise(x.data(), n);
    double sum = 0, squares = 0;
    for (float v : x) {
        sum += v;
        squares += double(v) * v;
    }
    EXPECT_NEAR(sum / n, 0, 1.0);
    EXPECT_NEAR(std::sqrt(squares / n), 250, 2.5);
    whiteNoiseGen_reset();
    std::vector<float> y(1000, 0.0f);
    whiteNoiseGen_addWhiteNoise(y.data(), 1000);
    double r = 0;
    for (float v : y)
        r += double(v) * v;
    EXPECT_NEAR(std::sqrt(r / 1000), 0.01, 0.001); // the level after reset
}

} // namespace
