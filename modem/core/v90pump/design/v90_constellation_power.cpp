// Constellation power and the half-dB power steps.
#include "v90pump/design/v90_constellation_power.h"

#include "v90pump/pcm/pcm_laws.h"

// Squares are formed as uint32_t; the largest, 15124 squared, is 228735376, so it fits with room
// to spare.
#define AMPLITUDE_SQUARED(a) (uint32_t(a) * uint32_t(a))

const uint32_t averagePowerLimits[V90_POWER_INDEXES] = {
    AMPLITUDE_SQUARED(15124), AMPLITUDE_SQUARED(14276), AMPLITUDE_SQUARED(13480),
    AMPLITUDE_SQUARED(12724), AMPLITUDE_SQUARED(12012), AMPLITUDE_SQUARED(11340),
    AMPLITUDE_SQUARED(10708), AMPLITUDE_SQUARED(10108), AMPLITUDE_SQUARED(9544),
    AMPLITUDE_SQUARED(9008),  AMPLITUDE_SQUARED(8504),  AMPLITUDE_SQUARED(8028),
    AMPLITUDE_SQUARED(7580),  AMPLITUDE_SQUARED(7156),  AMPLITUDE_SQUARED(6756),
    AMPLITUDE_SQUARED(6380),  AMPLITUDE_SQUARED(6020),  AMPLITUDE_SQUARED(5684),
    AMPLITUDE_SQUARED(5368),  AMPLITUDE_SQUARED(5068),  AMPLITUDE_SQUARED(4784),
    AMPLITUDE_SQUARED(4516),  AMPLITUDE_SQUARED(4264),  AMPLITUDE_SQUARED(4024),
    AMPLITUDE_SQUARED(3800),  AMPLITUDE_SQUARED(3588),  AMPLITUDE_SQUARED(3388),
    AMPLITUDE_SQUARED(3196),  AMPLITUDE_SQUARED(3020),  AMPLITUDE_SQUARED(2852),
    AMPLITUDE_SQUARED(2692),  AMPLITUDE_SQUARED(2540),  AMPLITUDE_SQUARED(2396),
    AMPLITUDE_SQUARED(2261),  AMPLITUDE_SQUARED(2133),
};

// The scan starts at the lowest limit, so the first limit that holds the power is also the
// tightest. For a power of 4600000, entry 34 (2133 squared, 4549689) is too low and entry 33 (2261
// squared, 5112121) holds it, which gives 33. Limits and power are compared as doubles because a
// float cannot hold every one of these squares exactly.
int32_t getPowerIndexForPower(float power)
{
    const double p = power;
    if (p <= double(averagePowerLimits[V90_POWER_INDEXES - 1]))
        return V90_POWER_INDEXES - 1;
    // The limits fall with the index; a NaN power is at no limit: index 0.
    for (int32_t k = V90_POWER_INDEXES - 1; k >= 0; --k)
        if (double(averagePowerLimits[k]) >= p)
            return k;
    return 0;
}

bool isLegalPowerIndex(int32_t k)
{
    return k >= 0 && k < V90_POWER_INDEXES;
}

// Counts how often each digit occurs when the values 0 to 2^K - 1 are split by the six sizes, then
// weights the squared levels by those frequencies. The working values live in members, so two
// calls on one object must not overlap.
float V90ConstellationPower::power(const uint8_t *const lists[V90_FRAME_POSITIONS],
                                   const int32_t sizes[V90_FRAME_POSITIONS], int32_t K, PcmType law)
{
    // Keeps the shift below defined and within 64 bits; K comes from the record and may be
    // anything.
    if (K < 0 || K > 62)
        return 0;
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i)
        if (!lists[i] || sizes[i] <= 0)
            return 0;
    twoToK_ = uint64_t(1) << K;
    r_[0] = twoToK_ - 1;
    p_[0] = 1;
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
        const uint64_t size = uint64_t(sizes[i] > V90_UCODES ? V90_UCODES : sizes[i]);
        // r_[i] is the largest quotient that reaches position i, g_[i] its digit there, and p_[i]
        // the number of values behind each complete quotient.
        g_[i] = r_[i] % size;
        r_[i + 1] = (r_[i] - g_[i]) / size;
        if (i + 1 < V90_FRAME_POSITIONS)
            p_[i + 1] = p_[i] * double(size);
    }
    const double scale = 1.0 / double(twoToK_);
    double sum = 0;
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
        list_ = lists[i];
        size_ = sizes[i] > V90_UCODES ? V90_UCODES : sizes[i];
        const double below = p_[i] * double(r_[i + 1] + 1) * scale;
        // Digits under g_[i] occur once more per cycle than those over it; g_[i] itself takes the
        // remainder, because its last quotient may be incomplete. With K 2 and a first size of 3,
        // r_[0] is 3, g_[0] is 0 and r_[1] is 1: digit 0 gets 0.5 (values 0 and 3), digits 1 and 2
        // get 0.25 each.
        const double at = 1 - p_[i] * double(r_[i] - r_[i + 1]) * scale;
        const double above = p_[i] * double(r_[i + 1]) * scale;
        for (int32_t j = 0; j < size_; ++j) {
            const double level = ucodeToLinear(list_[j], law);
            const double q = uint64_t(j) < g_[i] ? below : uint64_t(j) == g_[i] ? at : above;
            sum += q * level * level;
        }
    }
    return float(sum / V90_FRAME_POSITIONS);
}

float V90ConstellationPower::getPower(const V90MappingParams *params, int32_t measurementPoint,
                                      PcmType law)
{
    if (!params)
        return 0;
    const uint8_t *lists[V90_FRAME_POSITIONS];
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i)
        lists[i] = measurementPoint == V90_TX_POWER_AT_FAR_CODEC ? params->codecConstellation[i]
                                                                 : params->constellation[i];
    // The law turns the chosen list's codes into levels, so it must be the law at the chosen
    // measurement point.
    return power(lists, params->constellationSize, params->dataBitRate - 6 + params->Sr, law);
}

float V90ConstellationPower::getPower(const V90ConstellationSet *set, PcmType law)
{
    if (!set)
        return 0;
    const uint8_t *lists[V90_FRAME_POSITIONS];
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i)
        lists[i] = set->constellation[i];
    // dataBitRate K + 5 with Sr 1: K itself.
    return power(lists, set->constellationSize, set->getK(), law);
}
