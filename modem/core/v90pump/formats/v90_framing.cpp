// The sequences' CRC.
#include "v90pump/formats/v90_framing.h"

namespace
{
// x^12 + x^5 + 1 with the x^16 term implied.
const uint16_t kPolynomial = 0x1021;
} // namespace

uint16_t v90_crc_bit(uint16_t crc, uint32_t bit)
{
    const uint32_t feedback = ((crc >> 15) ^ bit) & 1;
    crc = static_cast<uint16_t>(crc << 1);
    if (feedback)
        crc ^= kPolynomial;
    return crc;
}

uint32_t v90_crc_line_bit(uint16_t crc, uint32_t j)
{
    return (crc >> (V90_CRC_BITS - 1 - j)) & 1;
}
