// The DIL descriptor: the analogue modem's request for a digital impairment
// learning sequence, sent upstream as the phase-3 sequence Ja: the number of
// segments, the sign and training patterns, a repetition count and a
// reference ucode per companding segment, and the segments' ucodes.  Its
// writer, its reader (two bits per call from the V.34 receiver), the seven
// built-in descriptors and the length of the learning sequence.
//
// Contexts: as v90_framing.h.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_FORMATS_DIL_DESCRIPTOR_H
#define MEROVIA_MODEM_CORE_V90PUMP_FORMATS_DIL_DESCRIPTOR_H

#include <stdint.h>

#include "v90pump/pcm/pcm_type.h"

#define V90_DIL_PATTERN_BITS 128
#define V90_DIL_SEGMENTS 8
#define V90_DIL_UCODES 256
#define V90_DIL_TYPES 7
// N 255 and both patterns 128 bits: P = 17 x 155, plus start, CRC and fill.
#define V90_DIL_MAX_BITS (17 * 155 + 19)

struct tagV90DILdescriptor {
    uint8_t N;   // segments, one ucode each
    uint8_t Lsp; // sign-pattern length, 1 to 128
    uint8_t Ltp; // training-pattern length, 1 to 128
    uint8_t SP[V90_DIL_PATTERN_BITS];
    uint8_t TP[V90_DIL_PATTERN_BITS];
    uint8_t H[V90_DIL_SEGMENTS];
    uint8_t REF[V90_DIL_SEGMENTS];
    uint8_t TO[V90_DIL_UCODES];
};

// The reader's state.  `descriptor` is the record a good descriptor is
// copied into (may be null); `received` the one being read.
struct tagDILUnPacker {
    uint32_t onesCount;
    uint32_t state;
    uint32_t position; // bit position in the sequence
    uint32_t dataBits; // data bits taken
    uint32_t words;    // data words of the descriptor, known after word 2
    uint32_t value;    // the current word's data bits
    uint16_t crc;
    uint16_t crcCheck; // the CRC over the data words
    tagV90DILdescriptor *descriptor;
    tagV90DILdescriptor received;
};

// Writes the descriptor one bit per word into `out` (V90_DIL_MAX_BITS
// words) and its length into *length: 0 for a pattern length outside 1 to
// 128.
void DILdescriptorPacker(const tagV90DILdescriptor *descriptor, uint32_t *out, uint32_t *length);
// Takes `count` bits, least significant first; 1 once a descriptor with a
// good CRC is complete (until reset), else 0.
int DILdescriptorUnPacker(tagDILUnPacker *reader, uint32_t bits, uint32_t count);
void DILUnPackerReset(tagDILUnPacker *reader, int clearOnes);

// Copies built-in descriptor 0 to 6; 0 for another type (nothing copied).
int setDilDescriptor(tagV90DILdescriptor *descriptor, int DilType);
// The learning sequence's length in symbols; 0 without a descriptor.
uint32_t calculateDilLength(const tagV90DILdescriptor *descriptor, PcmType law);

#endif
