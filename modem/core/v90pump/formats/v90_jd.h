// Jd: the digital modem's capabilities, sent downstream in phase 3 (72
// bits): the 28-bit data-rate mask, the 16- or 4-point upstream training
// constellations of phase 4 and of a rate renegotiation, and the largest
// spectral-shaper lookahead.  One V90Jd is either the writer or the reader;
// both use the one bit buffer.
//
// Contexts: as v90_framing.h.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_FORMATS_V90_JD_H
#define MEROVIA_MODEM_CORE_V90PUMP_FORMATS_V90_JD_H

#include <stdint.h>

#include "controller/os/kobject.h"
#include "v90pump/params/v90_parameters.h"

#define V90_JD_BITS 72
#define V90_JD_RATE_MASK 0x0FFFFFFFu

class V90Jd : public KernelObject
{
  public:
    explicit V90Jd(const V90Parameters *parameters);

    // The 72-bit sequence of the fields set (packData first).
    const uint8_t *getBitVector();
    void packData();
    void setRatesMask(uint32_t mask);
    // 1 sixteen points, 0 four points.
    void setConstelSize(uint32_t phase4, uint32_t rateRenegotiation);
    void setMaxLookahead(uint32_t lookahead);

    // One received bit; true at the last bit of a Jd whose CRC is good.
    bool unPackData(uint32_t bit);
    void unPackReset();
    void resetCrc();

    uint32_t getRatesMask() const;
    void getConstelationSize(uint32_t *phase4, uint32_t *rateRenegotiation) const;
    uint32_t getMaxLookahead() const;

  private:
    uint32_t field(uint32_t first, uint32_t count) const;
    void setField(uint32_t first, uint32_t count, uint32_t value);
    bool crcMatches();

    uint8_t onesCount;
    uint8_t bitIndex;
    uint8_t bits[V90_JD_BITS];
    uint16_t crc;
    uint32_t state;
};

#endif
