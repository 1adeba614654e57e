// G.711 A-law and u-law on the 16-bit scale.
#include "lowspeed/g711.h"

namespace
{

const int kSegmentEnd[8] = {0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF, 0x3FFF, 0x7FFF};

// Returns 0 to 7, the index of the first segment end at or above the magnitude, or 8 when the
// magnitude is above 0x7FFF.
int segmentOf(int magnitude)
{
    int s = 0;
    while (s < 8 && kSegmentEnd[s] < magnitude)
        ++s;
    return s;
}

// The law-to-law tables of G.711 on magnitude codes (sign bit cleared,
// before the law's own inversion).
const uint8_t kAlawToUlaw[128] = {
    1,   3,   5,   7,   9,   11,  13,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,
    27,  28,  29,  30,  31,  32,  32,  33,  33,  34,  34,  35,  35,  36,  37,  38,  39,  40,  41,
    42,  43,  44,  45,  46,  47,  48,  48,  49,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,
    59,  60,  61,  62,  63,  64,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,
    77,  78,  79,  80,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,
    95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113,
    114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127};

// One above the A-law magnitude code.
const uint8_t kUlawToAlaw[128] = {
    1,   1,   2,   2,   3,   3,   4,   4,   5,   5,   6,   6,   7,   7,   8,   8,   9,   10,  11,
    12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  27,  29,  31,  33,  34,
    35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  46,  48,  49,  50,  51,  52,  53,  54,  55,
    56,  57,  58,  59,  60,  61,  62,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,
    76,  77,  78,  79,  80,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,
    96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114,
    115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128};

} // namespace

uint8_t linear2alaw(int16_t sample)
{
    // Bit 7 of the mask marks a positive sample; the 0x55 part inverts the even bits.
    int mask = 0xD5;
    int magnitude = sample;
    if (sample < 0) {
        mask = 0x55;
        // -1 to -7 lie in the lowest step of the negative side.
        magnitude = -sample - 8;
        if (magnitude < 0)
            magnitude = 0;
    }
    int seg = segmentOf(magnitude);
    if (seg >= 8)
        return (uint8_t)(0x7F ^ mask);
    // Segments 0 and 1 share a step of 16, and from segment 2 on the step doubles each time.
    // Sample 1000 falls in segment 2 with mantissa 1000 >> 5 = 31, masked to 15, so 0x2F ^ 0xD5 =
    // 0xFA.
    int mantissa = (seg < 2 ? magnitude >> 4 : magnitude >> (seg + 3)) & 0x0F;
    return (uint8_t)(((seg << 4) | mantissa) ^ mask);
}

int16_t alaw2linear(uint8_t code)
{
    int c = code ^ 0x55;
    int mantissa = c & 0x0F;
    int seg = (c & 0x70) >> 4;
    // The 8 is half a step, which puts the result mid-step; 0x108 also restores the leading bit
    // the code leaves out. 0xFA gives segment 2, mantissa 15 and (240 + 264) << 1 = 1008.
    int magnitude = seg == 0 ? (mantissa << 4) + 8 : ((mantissa << 4) + 0x108) << (seg - 1);
    return (int16_t)((c & 0x80) ? magnitude : -magnitude);
}

uint8_t linear2ulaw(int16_t sample)
{
    int mask = 0xFF;
    int magnitude = sample;
    if (sample < 0) {
        mask = 0x7F;
        magnitude = -sample;
    }
    // The bias of 132 makes each segment start at a power of two, so one shift rule serves them
    // all. Sample 1000 becomes 1132, segment 3, mantissa 1, code 0xCE.
    magnitude += 0x84;
    int seg = segmentOf(magnitude);
    // Magnitudes above 32635 pass 0x7FFF once biased and clip to the outermost code, 0x80 or 0x00.
    if (seg >= 8)
        return (uint8_t)(0x7F ^ mask);
    return (uint8_t)(((seg << 4) | ((magnitude >> (seg + 3)) & 0x0F)) ^ mask);
}

int16_t ulaw2linear(uint8_t code)
{
    int c = ~code & 0xFF;
    int t = (((c & 0x0F) << 3) + 0x84) << ((c & 0x70) >> 4);
    // The bias comes off after the shift, so 0xFF and 0x7F both decode to 0; 0xCE gives 1120 - 132
    // = 988.
    return (int16_t)((code & 0x80) ? t - 0x84 : 0x84 - t);
}

uint8_t alaw2ulaw(uint8_t code)
{
    // The XOR strips the sign along with the inversion, keeping the index within 0 to 127.
    return (code & 0x80) ? (uint8_t)(0xFF ^ kAlawToUlaw[code ^ 0xD5])
                         : (uint8_t)(0x7F ^ kAlawToUlaw[code ^ 0x55]);
}

uint8_t ulaw2alaw(uint8_t code)
{
    // Entries start at 1, so the subtraction cannot go negative: 0xFF reads entry 0, which is 1,
    // and yields 0xD5.
    return (code & 0x80) ? (uint8_t)(0xD5 ^ (kUlawToAlaw[0xFF ^ code] - 1))
                         : (uint8_t)(0x55 ^ (kUlawToAlaw[0x7F ^ code] - 1));
}
