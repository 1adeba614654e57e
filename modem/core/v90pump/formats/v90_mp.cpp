// MP writer and reader.
#include "v90pump/formats/v90_mp.h"

#include "v90pump/formats/v90_framing.h"

namespace
{

const uint32_t kType = 18;
const uint32_t kMaxRate = 24, kMaxRateBits = 4;
const uint32_t kTrellis = 29, kTrellisBits = 2;
const uint32_t kNonLinear = 31, kShaping = 32, kAcknowledge = 33;
const uint32_t kRateMask = 36, kRateMaskBits = 14;
const uint32_t kCoef0 = 52;
const uint32_t kMp0CrcEnd = 85, kMp1CrcEnd = 187;
// MP1's CRC word follows the zero word 154-169.
const uint32_t kMp1Words = 9;
const uint32_t kMp0Words = 3;

enum MpState : uint32_t {
    MP_HUNTING = 0,
    MP_START = 1,
    MP_TYPE = 2,
    MP_WORDS = 3,
    MP_FILL = 4,
};

} // namespace

V90MP::V90MP()
    : type(0), maxRate(0), trellis(0), nonLinear(0), shaping(0), acknowledge(0), rateMask(0),
      coefs(), bits(), bitsPerFrame(0), crcEnd(0), totalLength(0)
{
    reset();
}

uint32_t V90MP::calcSequenceLength(uint32_t mpType) const
{
    if (bitsPerFrame == 0)
        return 0;
    const uint32_t bare = mpType ? V90_MP1_BITS : V90_MP0_BITS;
    const uint32_t length = (bare + bitsPerFrame - 1) / bitsPerFrame * bitsPerFrame;
    return length <= V90_MP_BUFFER_BITS ? length : 0;
}

uint32_t V90MP::infoToBits()
{
    totalLength = calcSequenceLength(type);
    if (totalLength == 0)
        return 0;
    V90SequenceWriter<uint8_t> w(bits, V90_MP_BUFFER_BITS);
    w.sync();
    w.bit(type ? 1 : 0);
    w.bits(0, kMaxRate - kType - 1);
    w.bits(maxRate, kMaxRateBits);
    w.bit(0);
    w.bits(trellis, kTrellisBits);
    w.bit(nonLinear);
    w.bit(shaping);
    w.bit(acknowledge);
    w.bit(0);
    w.bits(rateMask, kRateMaskBits);
    w.bit(0);
    const uint32_t words = type ? kMp1Words : kMp0Words;
    for (uint32_t i = 0; i + 2 < words; ++i)
        w.bits(type && i < V90_MP_COEFS ? static_cast<uint16_t>(coefs[i]) : 0, V90_WORD_DATA_BITS);
    w.padWord();
    crcEnd = type ? kMp1CrcEnd : kMp0CrcEnd;
    w.crcWord();
    w.fillTo(totalLength);
    return totalLength;
}

void V90MP::getBitVector(const uint8_t **vector, uint32_t *length) const
{
    *vector = bits;
    *length = totalLength;
}

void V90MP::reset()
{
    resetDetector();
}

void V90MP::resetDetector()
{
    state = MP_HUNTING;
    onesRun = 0;
    zerosRun = 0;
    bitIndex = V90_SYNC_BITS + 1;
    crc = V90_CRC_PRESET;
}

uint32_t V90MP::field(uint32_t first, uint32_t count) const
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i)
        value |= static_cast<uint32_t>(bits[first + i] & 1) << i;
    return value;
}

bool V90MP::evaluateCRC()
{
    crc = V90_CRC_PRESET;
    const uint32_t crcWord = crcEnd - V90_WORD_BITS;
    for (uint32_t p = kType; p < crcWord; ++p)
        if (!v90_is_start_position(p))
            crc = v90_crc_bit(crc, bits[p]);
    for (uint32_t j = 0; j < V90_CRC_BITS; ++j)
        if (bits[crcWord + 1 + j] != v90_crc_line_bit(crc, j))
            return false;
    return true;
}

void V90MP::evaluateInfo()
{
    type = bits[kType];
    maxRate = field(kMaxRate, kMaxRateBits);
    trellis = field(kTrellis, kTrellisBits);
    nonLinear = bits[kNonLinear];
    shaping = bits[kShaping];
    acknowledge = bits[kAcknowledge];
    rateMask = field(kRateMask, kRateMaskBits);
    for (uint32_t i = 0; i < V90_MP_COEFS; ++i) {
        const uint32_t first = kCoef0 + V90_WORD_BITS * i;
        coefs[i] = type ? static_cast<int16_t>(field(first, V90_WORD_DATA_BITS)) : 0;
    }
}

uint32_t V90MP::bitsToInfo(uint32_t bit)
{
    bit &= 1;
    onesRun = bit ? onesRun + 1 : 0;
    zerosRun = bit ? 0 : zerosRun + 1;
    switch (state) {
    case MP_HUNTING:
        if (onesRun == V90_SYNC_BITS)
            state = MP_START;
        else if (bitsPerFrame && zerosRun == 2 * bitsPerFrame)
            return V90_MP_SILENCE;
        return V90_MP_NOTHING;
    case MP_START:
        if (bit) {
            resetDetector();
            return V90_MP_NOTHING;
        }
        bits[V90_SYNC_BITS] = 0;
        state = MP_TYPE;
        return V90_MP_NOTHING;
    case MP_TYPE:
        crcEnd = bit ? kMp1CrcEnd : kMp0CrcEnd;
        totalLength = calcSequenceLength(bit);
        if (totalLength == 0) {
            resetDetector();
            return V90_MP_NOTHING;
        }
        bits[bitIndex++] = static_cast<uint8_t>(bit);
        state = MP_WORDS;
        return V90_MP_NOTHING;
    case MP_WORDS:
        if (v90_is_start_position(bitIndex) && bit) {
            resetDetector();
            return V90_MP_NOTHING;
        }
        bits[bitIndex++] = static_cast<uint8_t>(bit);
        if (bitIndex == crcEnd) {
            if (!evaluateCRC()) {
                resetDetector();
                return V90_MP_NOTHING;
            }
            state = MP_FILL;
            if (bitIndex == totalLength)
                break;
        }
        return V90_MP_NOTHING;
    case MP_FILL:
        if (bit) {
            resetDetector();
            return V90_MP_NOTHING;
        }
        bits[bitIndex++] = 0;
        if (bitIndex < totalLength)
            return V90_MP_NOTHING;
        break;
    default:
        resetDetector();
        return V90_MP_NOTHING;
    }
    evaluateInfo();
    resetDetector();
    return acknowledge ? V90_MP_ACK : V90_MP_TAKEN;
}
