// MP of the V.90 digital modem: its modulation parameters for the upstream,
// sent downstream in phase 4 (MP0 without, MP1 with the precoding
// coefficients), padded with zeros to a whole number of data frames.  One
// V90MP is the writer (infoToBits) or the reader (bitsToInfo).
//
// Contexts: as v90_framing.h.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_FORMATS_V90_MP_H
#define MEROVIA_MODEM_CORE_V90PUMP_FORMATS_V90_MP_H

#include <stdint.h>

#include "controller/os/kobject.h"

#define V90_MP_BUFFER_BITS 256
#define V90_MP_COEFS 6
#define V90_MP0_BITS 86
#define V90_MP1_BITS 188

// What the reader answers for a bit.
enum V90MPResult {
    V90_MP_NOTHING = 0,
    V90_MP_TAKEN = 1,   // acknowledge 0
    V90_MP_ACK = 2,     // acknowledge 1
    V90_MP_SILENCE = 3, // two frames of zeros before any MP
};

class V90MP : public KernelObject
{
  public:
    V90MP();

    // The data-frame bit count of the downstream constellation.
    void setBitsPerFrame(uint32_t bits) { bitsPerFrame = bits; }
    // Builds the sequence; answers its length, 0 when it does not fit the
    // buffer at the frame's bit count (or the count is 0).
    uint32_t infoToBits();
    void getBitVector(const uint8_t **vector, uint32_t *length) const;
    // One received bit; a V90MPResult.
    uint32_t bitsToInfo(uint32_t bit);
    void reset();
    void resetDetector();
    // 86 or 188 bits rounded up to whole frames; 0 when it does not fit.
    uint32_t calcSequenceLength(uint32_t mpType) const;

    uint32_t type;    // 0 MP0, 1 MP1
    uint32_t maxRate; // the highest upstream rate / 2400
    uint32_t trellis;
    uint32_t nonLinear, shaping, acknowledge;
    uint32_t rateMask;           // bits 0 to 13 are sent
    int16_t coefs[V90_MP_COEFS]; // value x 16384

  private:
    bool evaluateCRC();
    void evaluateInfo();
    uint32_t field(uint32_t first, uint32_t count) const;

    uint32_t onesRun, zerosRun;
    uint32_t state;
    uint32_t bitIndex;
    uint8_t bits[V90_MP_BUFFER_BITS];
    uint16_t crc;
    uint32_t bitsPerFrame;
    uint32_t crcEnd;
    uint32_t totalLength;
};

#endif
