// The average transmit power of a downstream data mode, exact for the
// probabilities that modulus encoding of uniformly distributed K-bit
// values gives to each point, and the scale of half-dB power steps that
// power reduction walks.
//
// Contexts: getPower and the power-index functions use floating point:
// callers are inside a float section.  isLegalPowerIndex any.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_DESIGN_V90_CONSTELLATION_POWER_H
#define MEROVIA_MODEM_CORE_V90PUMP_DESIGN_V90_CONSTELLATION_POWER_H

#include <stdint.h>

#include "v90pump/design/v90_constellation_set.h"
#include "v90pump/formats/v90_mapping_params.h"
#include "v90pump/pcm/pcm_type.h"

#define V90_POWER_INDEXES 35

// Where the power is measured: at the far codec (the record's codec lists)
// or, for any other value, on the transmitted codes.
enum V90TxPowerMeasurementPoint {
    V90_TX_POWER_AT_TRANSMITTER = 0,
    V90_TX_POWER_AT_FAR_CODEC = 1,
};

// The squares of the amplitudes, 0.5 dB apart: entry 34 is 17 dB below
// entry 0.
extern const uint32_t averagePowerLimits[V90_POWER_INDEXES];

// 34 when the power is at most the last limit; otherwise the largest index
// whose limit is at least the power, 0 when none is.
int32_t getPowerIndexForPower(float power);
bool isLegalPowerIndex(int32_t k);

class V90ConstellationPower
{
  public:
    // The average power per symbol; 0 for a record whose K (dataBitRate -
    // 6 + Sr) is outside 0..62, or with an empty or missing list.
    float getPower(const V90MappingParams *params, int32_t measurementPoint, PcmType law);
    // The power of a constellation set as the designer judges it: its lists
    // as codec lists, Sr 1 and dataBitRate K + 5, measured at the far codec.
    float getPower(const V90ConstellationSet *set, PcmType law);

  private:
    float power(const uint8_t *const lists[V90_FRAME_POSITIONS],
                const int32_t sizes[V90_FRAME_POSITIONS], int32_t K, PcmType law);

    const uint8_t *list_;
    int32_t size_;
    uint64_t twoToK_;
    uint64_t r_[V90_FRAME_POSITIONS + 1];
    uint64_t g_[V90_FRAME_POSITIONS];
    double p_[V90_FRAME_POSITIONS];
};

#endif
