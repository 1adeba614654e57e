// Help for the sequence tests: the CRC computed bit by bit from the
// polynomial, the data bits of a sequence, and seeded random bits.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_TESTS_SEQUENCES_H
#define MEROVIA_MODEM_CORE_V90PUMP_TESTS_SEQUENCES_H

#include <cstdint>
#include <random>
#include <vector>

namespace sequences
{

using Bits = std::vector<uint32_t>;

// x^16 + x^12 + x^5 + 1, register preset to ones, highest cell sent first.
inline uint16_t referenceCrc(const Bits &data)
{
    uint32_t reg = 0xFFFF;
    for (uint32_t b : data) {
        const uint32_t top = reg >> 15 & 1;
        reg = reg << 1 & 0xFFFF;
        if (top ^ (b & 1))
            reg ^= (1u << 12) | (1u << 5) | 1u;
    }
    return static_cast<uint16_t>(reg);
}

// The data bits of positions [from, to), start bits (every 17th from 17)
// left out.
inline Bits dataBits(const Bits &sequence, uint32_t from, uint32_t to)
{
    Bits data;
    for (uint32_t p = from; p < to; ++p)
        if (p % 17 != 0)
            data.push_back(sequence[p]);
    return data;
}

// The CRC the sequence carries in the 16 bits from `at`, first bit the
// register's highest.
inline uint16_t carriedCrc(const Bits &sequence, uint32_t at)
{
    uint32_t crc = 0;
    for (uint32_t j = 0; j < 16; ++j)
        crc = crc << 1 | (sequence[at + j] & 1);
    return static_cast<uint16_t>(crc);
}

inline Bits randomBits(std::mt19937 &rng, uint32_t most)
{
    Bits bits(std::uniform_int_distribution<uint32_t>(0, most)(rng));
    for (uint32_t &b : bits)
        b = rng() & 1;
    return bits;
}

inline uint32_t below(std::mt19937 &rng, uint32_t n)
{
    return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng);
}

} // namespace sequences

#endif
