#include "v90pump/coding/v90_modulus.h"

ModulusEncoder::ModulusEncoder(uint32_t m0, uint32_t m1, uint32_t m2, uint32_t m3, uint32_t m4,
                               uint32_t m5, uint32_t k)
    : M{m0, m1, m2, m3, m4, m5}, K(k)
{
}

void ModulusEncoder::progress(const uint8_t *bits, uint32_t ringIndices[V90_MODULI]) const
{
    uint64_t r = 0;
    for (uint32_t i = 0; i < K && i < 64; ++i)
        r |= uint64_t(bits[i] & 1) << i;
    for (int j = 0; j < V90_MODULI - 1; ++j) {
        const uint64_t m = M[j] ? M[j] : 1;
        ringIndices[j] = uint32_t(r % m);
        r /= m;
    }
    ringIndices[V90_MODULI - 1] = uint32_t(r);
}

ModulusDecoder::ModulusDecoder(uint32_t m0, uint32_t m1, uint32_t m2, uint32_t m3, uint32_t m4,
                               uint32_t m5, uint32_t k)
    : M{m0, m1, m2, m3, m4, m5}, K(k)
{
}

void ModulusDecoder::progress(uint8_t *bits, const uint32_t ringIndices[V90_MODULI]) const
{
    uint64_t r = ringIndices[V90_MODULI - 1];
    for (int j = V90_MODULI - 2; j >= 0; --j)
        r = r * M[j] + ringIndices[j];
    for (uint32_t i = 0; i < K; ++i)
        bits[i] = i < 64 ? uint8_t((r >> i) & 1) : 0;
}

bool v90_modulus_fits(const uint32_t moduli[V90_MODULI], uint32_t k)
{
    if (k > 63)
        return false;
    for (int j = 0; j < V90_MODULI; ++j)
        if (moduli[j] == 0)
            return false;
    uint64_t product = 1;
    const uint64_t limit = uint64_t(1) << k;
    for (int j = 0; j < V90_MODULI; ++j) {
        const uint64_t m = moduli[j];
        // product * m >= limit, asked without overflowing.
        if (product >= (limit + m - 1) / m)
            return true;
        product *= m;
    }
    return false;
}
