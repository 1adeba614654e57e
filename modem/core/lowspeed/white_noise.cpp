#include "lowspeed/white_noise.h"

#include "lowspeed/float_utils.h"

#include <stdint.h>

namespace
{

const int32_t kMultiplier = 16807;
const int32_t kModulus = 2147483647;
const int32_t kQuotient = 127773;
const int32_t kRemainder = 2836;
const int kTable = 32;
const int32_t kDivisor = 1 + (kModulus - 1) / kTable; // 67108864
const float kLargest = 0.99999988f;

struct Generator {
    int32_t seed;
    int32_t last; // 0 until the table is filled
    int32_t table[kTable];
    float spare;
    int haveSpare;
    float level;
};

Generator noise = {19, 0, {}, 0, 0, 0.01f};

// x <- 16807 x mod (2^31 - 1) without overflow (Schrage).
int32_t advance(int32_t x)
{
    const int32_t k = x / kQuotient;
    x = kMultiplier * (x - k * kQuotient) - kRemainder * k;
    if (x < 0)
        x += kModulus;
    return x;
}

} // namespace

extern "C" {

void whiteNoiseGen_reset(void)
{
    noise.seed = 19;
    noise.last = 0;
    noise.haveSpare = 0;
    noise.level = 0.01f;
}

void whiteNoiseGen_setWhiteNoiseLevel(float level)
{
    noise.level = level;
}

float whiteNoiseGen_ran1(void)
{
    if (noise.seed <= 0 || !noise.last) {
        noise.seed = -noise.seed < 1 ? 1 : -noise.seed;
        for (int j = kTable + 7; j >= 0; --j) {
            noise.seed = advance(noise.seed);
            if (j < kTable)
                noise.table[j] = noise.seed;
        }
        noise.last = noise.table[0];
    }
    noise.seed = advance(noise.seed);
    const int j = noise.last / kDivisor;
    noise.last = noise.table[j];
    noise.table[j] = noise.seed;
    const float value = static_cast<float>(noise.last / static_cast<double>(kModulus));
    return value > kLargest ? kLargest : value;
}

void whiteNoiseGen_addWhiteNoise(float *samples, int n)
{
    for (int i = 0; i < n; ++i) {
        float g;
        if (noise.haveSpare) {
            g = noise.spare;
            noise.haveSpare = 0;
        } else {
            float u, w, s;
            do {
                u = 2 * whiteNoiseGen_ran1() - 1;
                w = 2 * whiteNoiseGen_ran1() - 1;
                s = u * u + w * w;
            } while (!(s > 0 && s < 1));
            const float factor = static_cast<float>(fltutl_sqrt(-2 * fltutl_log(s) / s));
            g = u * factor;
            noise.spare = w * factor;
            noise.haveSpare = 1;
        }
        samples[i] += noise.level * g;
    }
}

} // extern "C"
