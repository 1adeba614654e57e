// Start-stop characters (one start bit, eight data bits least significant
// first, one stop bit) packed into and out of a pump's symbol words.
#include "errorcontrol/ec_module.h"

namespace
{

// Mirrors a 4-bit value.
const uint8_t LsbMsb[16] = {0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE,
                            0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF};

// Swapping the two mirrored nibbles mirrors the byte: 0x41 becomes 0x82. Words leave from the top
// of the buffer, so this puts the least significant bit on the line first.
uint32_t reverse(uint32_t byte)
{
    return (static_cast<uint32_t>(LsbMsb[byte & 0xF]) << 4) | LsbMsb[(byte >> 4) & 0xF];
}

bool width_ok(int32_t bits)
{
    return bits >= static_cast<int32_t>(VMI_MIN_WIDTH) &&
           bits <= static_cast<int32_t>(VMI_MAX_WIDTH);
}

// Emits words while more than one word's bits are held and bits are owed.
void emit(V14State *s, uint32_t *bauds, uint32_t *written, int32_t *owed)
{
    while (*owed >= s->NumberOfBit && s->OutBitNum < 32 - s->NumberOfBit) {
        bauds[(*written)++] = s->TempOutBitBuff >> (32 - s->NumberOfBit);
        s->TempOutBitBuff <<= s->NumberOfBit;
        s->OutBitNum += s->NumberOfBit;
        *owed -= s->NumberOfBit;
    }
}

} // namespace

// A width outside the limits leaves the old one in force, and the result is 0 either way.
int32_t V14_SetBaud(V14State *s, int32_t bits)
{
    if (width_ok(bits))
        s->NumberOfBit = bits;
    return 0;
}

void V14_Reset(V14State *s)
{
    s->TempOutBitBuff = 0;
    // OutBitNum counts the free bits of TempOutBitBuff; the bits held sit at its top.
    s->OutBitNum = 32;
    s->LocalBuff = 0;
    s->num_of_bit_in_q = 0;
}

int32_t V14_GetRequiredCharNum(V14State *s, int32_t bits, uint32_t *characters)
{
    if (!characters)
        return 0;
    // 32 - OutBitNum bits are already held, and emit() keeps at least one back, hence the + 1:
    // with nothing held, 40 bits ask for 40 / 10 + 1 = 5 characters.
    int32_t needed = bits <= 0 ? 0 : (s->OutBitNum + bits - 32) / 10 + 1;
    *characters = needed < 0 ? 0 : static_cast<uint32_t>(needed);
    return 0;
}

int32_t V14_Pack(V14State *s, const uint8_t *characters, int32_t count, uint32_t *bauds,
                 int32_t *delivered, int32_t bits)
{
    int32_t owed = bits;
    uint32_t written = 0;
    int32_t next = 0;
    if (!characters)
        count = 0;
    if (bauds) {
        while (next < count && owed >= s->NumberOfBit) {
            while (next < count && s->OutBitNum > 10) {
                uint32_t pos = static_cast<uint32_t>(s->OutBitNum);
                // Start bit 0 at pos - 1, the data, the stop bit 1 at pos - 10.
                s->TempOutBitBuff &= ~(((1u << 10) - 1) << (pos - 10));
                s->TempOutBitBuff |= reverse(characters[next++]) << (pos - 9);
                s->TempOutBitBuff |= 1u << (pos - 10);
                s->OutBitNum -= 10;
            }
            emit(s, bauds, &written, &owed);
        }
        // With the characters used up, marks fill the rest. They go one bit past a word because
        // emit() wants more than a word held; that extra mark stays for the next call.
        while (owed >= s->NumberOfBit) {
            while (s->OutBitNum >= 32 - s->NumberOfBit) {
                s->TempOutBitBuff |= 1u << (s->OutBitNum - 1);
                --s->OutBitNum;
            }
            emit(s, bauds, &written, &owed);
        }
    }
    if (delivered)
        *delivered = bits;
    return next < count ? 1 : 0;
}

// LocalBuff and num_of_bit_in_q carry a partial character over to the next call.
int32_t V14_UnPack(V14State *s, const uint32_t *bauds, int32_t bits, uint8_t *characters,
                   uint32_t *count)
{
    if (count)
        *count = 0;
    if (!bauds || !characters || !count || bits <= 0)
        return 0;
    int32_t result = 0;
    int32_t B = s->NumberOfBit;
    int32_t words = bits / B;
    int32_t next = 0;
    uint32_t mask = (1u << B) - 1;
    while (next < words) {
        if (s->num_of_bit_in_q <= 9) {
            while (s->num_of_bit_in_q < 10 && next < words) {
                s->LocalBuff |= (bauds[next++] & mask) << (32 - s->num_of_bit_in_q - B);
                s->num_of_bit_in_q += B;
            }
            if (s->num_of_bit_in_q <= 9)
                continue;
        }
        // A mark at the top is idle line and is skipped. A space with a mark nine places below it,
        // at bit 22, frames a character whose data lie in bits 30 to 23. Anything else turns the
        // result into 2, and the search slides on by one bit.
        if (s->LocalBuff & 0x80000000u) {
            s->LocalBuff <<= 1;
            --s->num_of_bit_in_q;
        } else if (s->LocalBuff & (1u << 22)) {
            characters[(*count)++] = static_cast<uint8_t>(reverse((s->LocalBuff >> 23) & 0xFF));
            s->LocalBuff <<= 10;
            s->num_of_bit_in_q -= 10;
        } else {
            result = 2;
            s->LocalBuff <<= 1;
            --s->num_of_bit_in_q;
        }
    }
    return result;
}
