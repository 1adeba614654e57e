// The sample movers.
#include "controller/hw/hw_movers.h"

#include "lowspeed/float_utils.h"

namespace
{
inline int16_t swap16(int16_t v)
{
    uint16_t u = (uint16_t)v;
    return (int16_t)(uint16_t)((u >> 8) | (u << 8));
}
} // namespace

int16_t HwLin8To16(uint8_t code)
{
    int c = code == 255 ? 254 : code;
    return (int16_t)((c - 127) * 256);
}

uint8_t HwLin16To8(int16_t sample)
{
    int s = sample == -32768 ? -32767 : sample;
    return (uint8_t)((s + 32767) >> 8);
}

int16_t HwFloatTo16(float value)
{
    if (value > 32767.0f)
        value = 32767.0f;
    else if (value < -32767.0f)
        value = -32767.0f;
    return (int16_t)FltutlTrunc32(value);
}

#define SRC(T) const T *s = static_cast<const T *>(source)
#define DST(T) T *d = static_cast<T *>(destination)

uint32_t Lin16M_To16M(const void *source, void *destination, uint32_t frames)
{
    SRC(int16_t);
    DST(int16_t);
    for (uint32_t i = 0; i < frames; ++i)
        d[i] = s[i];
    return frames * 2;
}

uint32_t Lin16M_To16M_MSB(const void *source, void *destination, uint32_t frames)
{
    SRC(int16_t);
    DST(int16_t);
    for (uint32_t i = 0; i < frames; ++i)
        d[i] = swap16(s[i]);
    return frames * 2;
}

uint32_t Lin16M_MSB_To16M(const void *source, void *destination, uint32_t frames)
{
    return Lin16M_To16M_MSB(source, destination, frames);
}

uint32_t Lin16M_To16S(const void *source, void *destination, uint32_t frames)
{
    SRC(int16_t);
    DST(int16_t);
    for (uint32_t i = 0; i < frames; ++i)
        d[2 * i] = d[2 * i + 1] = s[i];
    return frames * 4;
}

uint32_t Lin16M_To16S_MSB(const void *source, void *destination, uint32_t frames)
{
    SRC(int16_t);
    DST(int16_t);
    for (uint32_t i = 0; i < frames; ++i)
        d[2 * i] = d[2 * i + 1] = swap16(s[i]);
    return frames * 4;
}

uint32_t Lin16S_To16M(const void *source, void *destination, uint32_t frames)
{
    SRC(int16_t);
    DST(int16_t);
    for (uint32_t i = 0; i < frames; ++i)
        d[i] = s[2 * i];
    return frames * 2;
}

uint32_t Lin16S_MSB_To16M(const void *source, void *destination, uint32_t frames)
{
    SRC(int16_t);
    DST(int16_t);
    for (uint32_t i = 0; i < frames; ++i)
        d[i] = (int16_t)(((int32_t)swap16(s[2 * i]) + swap16(s[2 * i + 1])) >> 1);
    return frames * 2;
}

uint32_t Lin8M_To16M(const void *source, void *destination, uint32_t frames)
{
    SRC(uint8_t);
    DST(int16_t);
    for (uint32_t i = 0; i < frames; ++i)
        d[i] = HwLin8To16(s[i]);
    return frames * 2;
}

uint32_t Lin8S_To16M(const void *source, void *destination, uint32_t frames)
{
    SRC(uint8_t);
    DST(int16_t);
    for (uint32_t i = 0; i < frames; ++i)
        d[i] = (int16_t)(((int32_t)HwLin8To16(s[2 * i]) + HwLin8To16(s[2 * i + 1])) / 2);
    return frames * 2;
}

uint32_t Lin16M_To8M(const void *source, void *destination, uint32_t frames)
{
    SRC(int16_t);
    DST(uint8_t);
    for (uint32_t i = 0; i < frames; ++i)
        d[i] = HwLin16To8(s[i]);
    return frames;
}

uint32_t Lin16M_To8S(const void *source, void *destination, uint32_t frames)
{
    SRC(int16_t);
    DST(uint8_t);
    for (uint32_t i = 0; i < frames; ++i)
        d[2 * i] = d[2 * i + 1] = HwLin16To8(s[i]);
    return frames * 2;
}

uint32_t Lin16M_ToFloat(const void *source, void *destination, uint32_t frames)
{
    SRC(int16_t);
    DST(float);
    for (uint32_t i = 0; i < frames; ++i)
        d[i] = (float)s[i];
    return frames * 4;
}

uint32_t Lin16M_MSB_ToFloat(const void *source, void *destination, uint32_t frames)
{
    SRC(int16_t);
    DST(float);
    for (uint32_t i = 0; i < frames; ++i)
        d[i] = (float)swap16(s[i]);
    return frames * 4;
}

uint32_t Lin16S_ToFloat(const void *source, void *destination, uint32_t frames)
{
    SRC(int16_t);
    DST(float);
    for (uint32_t i = 0; i < frames; ++i)
        d[i] = ((float)s[2 * i] + (float)s[2 * i + 1]) * 0.5f;
    return frames * 4;
}

uint32_t Lin16S_MSB_ToFloat(const void *source, void *destination, uint32_t frames)
{
    SRC(int16_t);
    DST(float);
    for (uint32_t i = 0; i < frames; ++i)
        d[i] = ((float)swap16(s[2 * i]) + (float)swap16(s[2 * i + 1])) * 0.5f;
    return frames * 4;
}

uint32_t Lin8M_ToFloat(const void *source, void *destination, uint32_t frames)
{
    SRC(uint8_t);
    DST(float);
    for (uint32_t i = 0; i < frames; ++i)
        d[i] = (float)HwLin8To16(s[i]);
    return frames * 4;
}

uint32_t Lin8S_ToFloat(const void *source, void *destination, uint32_t frames)
{
    SRC(uint8_t);
    DST(float);
    for (uint32_t i = 0; i < frames; ++i)
        d[i] = ((float)HwLin8To16(s[2 * i]) + (float)HwLin8To16(s[2 * i + 1])) * 0.5f;
    return frames * 4;
}

uint32_t Float_ToLin16M(const void *source, void *destination, uint32_t frames)
{
    SRC(float);
    DST(int16_t);
    for (uint32_t i = 0; i < frames; ++i)
        d[i] = HwFloatTo16(s[i]);
    return frames * 2;
}

uint32_t Float_ToLin16M_MSB(const void *source, void *destination, uint32_t frames)
{
    SRC(float);
    DST(int16_t);
    for (uint32_t i = 0; i < frames; ++i)
        d[i] = swap16(HwFloatTo16(s[i]));
    return frames * 2;
}

uint32_t Float_ToLin16S(const void *source, void *destination, uint32_t frames)
{
    SRC(float);
    DST(int16_t);
    for (uint32_t i = 0; i < frames; ++i)
        d[2 * i] = d[2 * i + 1] = HwFloatTo16(s[i]);
    return frames * 4;
}

uint32_t Float_ToLin16S_MSB(const void *source, void *destination, uint32_t frames)
{
    SRC(float);
    DST(int16_t);
    for (uint32_t i = 0; i < frames; ++i)
        d[2 * i] = d[2 * i + 1] = swap16(HwFloatTo16(s[i]));
    return frames * 4;
}

uint32_t Float_ToLin8M(const void *source, void *destination, uint32_t frames)
{
    SRC(float);
    DST(uint8_t);
    for (uint32_t i = 0; i < frames; ++i)
        d[i] = HwLin16To8(HwFloatTo16(s[i]));
    return frames;
}

uint32_t Float_ToLin8S(const void *source, void *destination, uint32_t frames)
{
    SRC(float);
    DST(uint8_t);
    for (uint32_t i = 0; i < frames; ++i)
        d[2 * i] = d[2 * i + 1] = HwLin16To8(HwFloatTo16(s[i]));
    return frames * 2;
}
