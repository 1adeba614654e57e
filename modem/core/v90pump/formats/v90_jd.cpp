// Jd writer and reader.
#include "v90pump/formats/v90_jd.h"

#include "v90pump/formats/v90_framing.h"

namespace
{

// Bit positions of the fields.
const uint32_t kMaskLow = 18, kMaskLowBits = 16;
// Bit 34 is a start bit, so the rate mask is split around it.
const uint32_t kMaskHigh = 35, kMaskHighBits = 12;
const uint32_t kPhase4Constellation = 47;
const uint32_t kRrnConstellation = 48;
const uint32_t kLookahead = 49, kLookaheadBits = 2;
// Bit 51 before it is the start bit of the CRC word.
const uint32_t kCrc = 52;
const uint32_t kFill = 68;

enum JdState : uint32_t {
    JD_HUNTING = 0, // for 17 ones
    JD_START = 1,   // the start bit after them
    JD_WORDS = 2,   // the data and CRC words
    JD_FILL = 8,    // the fill bits, not looked at
};

} // namespace

V90Jd::V90Jd(const V90Parameters *parameters)
{
    for (uint8_t &b : bits)
        b = 0;
    setRatesMask(static_cast<uint32_t>(parameters->integer(V90Key::DIGITAL_RATE_MASK)));
    setMaxLookahead(
        static_cast<uint32_t>(parameters->integer(V90Key::MAX_SPECTRAL_SHAPER_LOOKAHEAD)));
    setConstelSize(static_cast<uint32_t>(parameters->integer(V90Key::V34_PHASE4_CONSTELLATION)),
                   static_cast<uint32_t>(parameters->integer(V90Key::V34_RRN_CONSTELLATION)));
    unPackReset();
    resetCrc();
}

uint32_t V90Jd::field(uint32_t first, uint32_t count) const
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i)
        value |= static_cast<uint32_t>(bits[first + i] & 1) << i;
    return value;
}

void V90Jd::setField(uint32_t first, uint32_t count, uint32_t value)
{
    for (uint32_t i = 0; i < count; ++i)
        bits[first + i] = static_cast<uint8_t>((value >> i) & 1);
}

void V90Jd::setRatesMask(uint32_t mask)
{
    setField(kMaskLow, kMaskLowBits, mask);
    // Mask 0x0ABC1234 puts 0x1234 in bits 18 to 33 and 0xABC in bits 35 to 46; anything above bit
    // 27 is dropped.
    setField(kMaskHigh, kMaskHighBits, mask >> kMaskLowBits);
}

void V90Jd::setConstelSize(uint32_t phase4, uint32_t rateRenegotiation)
{
    bits[kPhase4Constellation] = phase4 ? 1 : 0;
    bits[kRrnConstellation] = rateRenegotiation ? 1 : 0;
}

void V90Jd::setMaxLookahead(uint32_t lookahead)
{
    // Two bits hold 0 to 3; a 5 would be stored as 1.
    setField(kLookahead, kLookaheadBits, lookahead);
}

void V90Jd::packData()
{
    // Packs in place: the writer puts in the start bits itself, so each bits[p] lands back on
    // position p and no field is overwritten before it is read. The fields survive, and packing
    // again gives the same sequence.
    V90SequenceWriter<uint8_t> w(bits, V90_JD_BITS);
    w.sync();
    for (uint32_t p = kMaskLow; p < kCrc - 1; ++p)
        if (!v90_is_start_position(p))
            w.bit(bits[p]);
    w.crcWord();
    w.fillTo(V90_JD_BITS);
}

const uint8_t *V90Jd::getBitVector()
{
    packData();
    return bits;
}

void V90Jd::unPackReset()
{
    state = JD_HUNTING;
    onesCount = 0;
    bitIndex = 0;
}

void V90Jd::resetCrc()
{
    crc = V90_CRC_PRESET;
}

bool V90Jd::crcMatches()
{
    resetCrc();
    // Must cover the same 32 bits as packData, 18 to 33 and 35 to 50; the start bit at 34 is not
    // part of the sum.
    for (uint32_t p = kMaskLow; p < kCrc - 1; ++p)
        if (!v90_is_start_position(p))
            crc = v90_crc_bit(crc, bits[p]);
    for (uint32_t j = 0; j < V90_CRC_BITS; ++j)
        if (bits[kCrc + j] != v90_crc_line_bit(crc, j))
            return false;
    return true;
}

bool V90Jd::unPackData(uint32_t bit)
{
    bit &= 1;
    switch (state) {
    case JD_HUNTING:
        onesCount = bit ? static_cast<uint8_t>(onesCount + 1) : 0;
        if (onesCount == V90_SYNC_BITS) {
            state = JD_START;
            bitIndex = V90_SYNC_BITS;
        }
        return false;
    case JD_START:
    case JD_WORDS:
        // Start bits fall at 17, 34 and 51, and a one there ends the attempt.
        if (v90_is_start_position(bitIndex) && bit) {
            unPackReset();
            return false;
        }
        bits[bitIndex++] = static_cast<uint8_t>(bit);
        state = JD_WORDS;
        // Position 67 held the last CRC bit, so the sum can be judged now, although success is
        // only reported at the end of the fill.
        if (bitIndex == kFill) {
            if (!crcMatches()) {
                unPackReset();
                return false;
            }
            state = JD_FILL;
        }
        return false;
    case JD_FILL:
        // Stored as 0 whatever was received, since the CRC does not cover the fill.
        bits[bitIndex++] = 0;
        if (bitIndex < V90_JD_BITS)
            return false;
        // Clears the reader's progress but not the bits, so the getters can be used now. Read them
        // before feeding another Jd: its words overwrite these fields before its own CRC has been
        // checked.
        unPackReset();
        return true;
    default:
        unPackReset();
        return false;
    }
}

uint32_t V90Jd::getRatesMask() const
{
    return field(kMaskLow, kMaskLowBits) | field(kMaskHigh, kMaskHighBits) << kMaskLowBits;
}

void V90Jd::getConstelationSize(uint32_t *phase4, uint32_t *rateRenegotiation) const
{
    *phase4 = bits[kPhase4Constellation];
    *rateRenegotiation = bits[kRrnConstellation];
}

uint32_t V90Jd::getMaxLookahead() const
{
    return field(kLookahead, kLookaheadBits);
}
