// Start-stop characters (one start bit, eight data bits least significant
// first, one stop bit) packed into and out of a pump's symbol words.
#include "errorcontrol/ec_module.h"

namespace
{

// Mirrors a 4-bit value.
const uint8_t LsbMsb[16] = {0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE,
                            0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF};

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
    while (*owed >= s->numberOfBit && s->outBitNum < 32 - s->numberOfBit) {
        bauds[(*written)++] = s->tempOutBitBuff >> (32 - s->numberOfBit);
        s->tempOutBitBuff <<= s->numberOfBit;
        s->outBitNum += s->numberOfBit;
        *owed -= s->numberOfBit;
    }
}

} // namespace

int32_t V14_SetBaud(V14State *s, int32_t bits)
{
    if (width_ok(bits))
        s->numberOfBit = bits;
    return 0;
}

void V14_Reset(V14State *s)
{
    s->tempOutBitBuff = 0;
    s->outBitNum = 32;
    s->localBuff = 0;
    s->numOfBitInQ = 0;
}

int32_t V14_GetRequiredCharNum(V14State *s, int32_t bits, uint32_t *characters)
{
    if (!characters)
        return 0;
    int32_t needed = bits <= 0 ? 0 : (s->outBitNum + bits - 32) / 10 + 1;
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
        while (next < count && owed >= s->numberOfBit) {
            while (next < count && s->outBitNum > 10) {
                uint32_t pos = static_cast<uint32_t>(s->outBitNum);
                // Start bit 0 at pos - 1, the data, the stop bit 1 at pos - 10.
                s->tempOutBitBuff &= ~(((1u << 10) - 1) << (pos - 10));
                s->tempOutBitBuff |= reverse(characters[next++]) << (pos - 9);
                s->tempOutBitBuff |= 1u << (pos - 10);
                s->outBitNum -= 10;
            }
            emit(s, bauds, &written, &owed);
        }
        while (owed >= s->numberOfBit) {
            while (s->outBitNum >= 32 - s->numberOfBit) {
                s->tempOutBitBuff |= 1u << (s->outBitNum - 1);
                --s->outBitNum;
            }
            emit(s, bauds, &written, &owed);
        }
    }
    if (delivered)
        *delivered = bits;
    return next < count ? 1 : 0;
}

int32_t V14_UnPack(V14State *s, const uint32_t *bauds, int32_t bits, uint8_t *characters,
                   uint32_t *count)
{
    if (count)
        *count = 0;
    if (!bauds || !characters || !count || bits <= 0)
        return 0;
    int32_t result = 0;
    int32_t B = s->numberOfBit;
    int32_t words = bits / B;
    int32_t next = 0;
    uint32_t mask = (1u << B) - 1;
    while (next < words) {
        if (s->numOfBitInQ <= 9) {
            while (s->numOfBitInQ < 10 && next < words) {
                s->localBuff |= (bauds[next++] & mask) << (32 - s->numOfBitInQ - B);
                s->numOfBitInQ += B;
            }
            if (s->numOfBitInQ <= 9)
                continue;
        }
        if (s->localBuff & 0x80000000u) {
            s->localBuff <<= 1;
            --s->numOfBitInQ;
        } else if (s->localBuff & (1u << 22)) {
            characters[(*count)++] = static_cast<uint8_t>(reverse((s->localBuff >> 23) & 0xFF));
            s->localBuff <<= 10;
            s->numOfBitInQ -= 10;
        } else {
            result = 2;
            s->localBuff <<= 1;
            --s->numOfBitInQ;
        }
    }
    return result;
}
