// Greedy fixed-point fields of CP.
#include "v90pump/formats/v90_sequence_fields.h"

namespace
{

const uint32_t kGainBits = 16;
const float kGainLargestWeight = 4.0f; // bit 15: 2^2
const uint32_t kCoefMagnitudeBits = 7;
const float kCoefLargestWeight = 1.0f; // bit 6: 1, bit 0: 1/64
const uint32_t kCoefSignBit = 7;

// Bit i weighs largest / 2^(bits - 1 - i).
uint32_t greedy(float magnitude, uint32_t bits, float largest)
{
    uint32_t value = 0;
    float weight = largest;
    for (uint32_t i = bits; i-- > 0; weight *= 0.5f)
        if (magnitude >= weight) {
            value |= 1u << i;
            magnitude -= weight;
        }
    return value;
}

float weighed(uint32_t value, uint32_t bits, float largest)
{
    float sum = 0.0f;
    float weight = largest;
    for (uint32_t i = bits; i-- > 0; weight *= 0.5f)
        if (value >> i & 1)
            sum += weight;
    return sum;
}

} // namespace

uint16_t v90_gain_to_fixed(float gain)
{
    return static_cast<uint16_t>(greedy(gain < 0.0f ? -gain : gain, kGainBits, kGainLargestWeight));
}

float v90_fixed_to_gain(uint16_t bits)
{
    return weighed(bits, kGainBits, kGainLargestWeight);
}

uint8_t v90_coef_to_byte(float coef)
{
    const bool negative = coef < 0.0f;
    const uint32_t magnitude =
        greedy(negative ? -coef : coef, kCoefMagnitudeBits, kCoefLargestWeight);
    return static_cast<uint8_t>(magnitude | (negative ? 1u << kCoefSignBit : 0));
}

float v90_coef_from_byte(uint8_t bits)
{
    const float magnitude = weighed(bits, kCoefMagnitudeBits, kCoefLargestWeight);
    return bits >> kCoefSignBit & 1 ? -magnitude : magnitude;
}
