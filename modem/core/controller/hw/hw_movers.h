// Sample movers: plain functions that move frames between the layouts a
// card or an audio client uses (8 or 16 bits, mono or stereo, 16-bit
// samples least or most significant byte first) and the modem's 16-bit mono
// or float samples.  Each answers the bytes it wrote.  Floats carry the
// 16-bit scale.
//
// Callers: the hardware layer's filters, on the sample path; the float
// movers inside a float section.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_HW_HW_MOVERS_H
#define MEROVIA_MODEM_CORE_CONTROLLER_HW_HW_MOVERS_H

#include <stdint.h>

typedef uint32_t (*SampleMover)(const void *source, void *destination, uint32_t frames);

#define HW_MOVERS(X)                                                                               \
    X(Lin16M_To16M)                                                                                \
    X(Lin16M_To16M_MSB)                                                                            \
    X(Lin16M_MSB_To16M)                                                                            \
    X(Lin16M_To16S)                                                                                \
    X(Lin16M_To16S_MSB)                                                                            \
    X(Lin16S_To16M)                                                                                \
    X(Lin16S_MSB_To16M)                                                                            \
    X(Lin8M_To16M)                                                                                 \
    X(Lin8S_To16M)                                                                                 \
    X(Lin16M_To8M)                                                                                 \
    X(Lin16M_To8S)                                                                                 \
    X(Lin16M_ToFloat)                                                                              \
    X(Lin16M_MSB_ToFloat)                                                                          \
    X(Lin16S_ToFloat)                                                                              \
    X(Lin16S_MSB_ToFloat)                                                                          \
    X(Lin8M_ToFloat)                                                                               \
    X(Lin8S_ToFloat)                                                                               \
    X(Float_ToLin16M)                                                                              \
    X(Float_ToLin16M_MSB)                                                                          \
    X(Float_ToLin16S)                                                                              \
    X(Float_ToLin16S_MSB)                                                                          \
    X(Float_ToLin8M)                                                                               \
    X(Float_ToLin8S)

#define HW_DECLARE_MOVER(name)                                                                     \
    uint32_t name(const void *source, void *destination, uint32_t frames);
HW_MOVERS(HW_DECLARE_MOVER)
#undef HW_DECLARE_MOVER

// The conversion rules the movers share.
int16_t HwLin8To16(uint8_t code);   // (c - 127) x 256, 255 taken as 254
uint8_t HwLin16To8(int16_t sample); // (s + 32767) >> 8, -32768 taken as -32767
int16_t HwFloatTo16(float value);   // clamped to +-32767, truncated toward zero

#endif
