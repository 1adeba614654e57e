// Constellation sets: the minimum distance, K and the network paths.
#include "v90pump/design/v90_constellation_set.h"

// The last entry is taken as the smallest point, so the list must be ordered highest first. Levels
// 100, 60 and 25 start d at 50; the gaps 40 and 35 then bring it down to 35. A repeated code gives
// 0.
uint16_t V90ConstellationSet::getDmin(PcmType law, int32_t position) const
{
    if (position < 0 || position >= V90_FRAME_POSITIONS)
        return 0;
    int32_t n = constellationSize[position];
    if (n <= 0)
        return 0;
    if (n > V90_UCODES)
        n = V90_UCODES;
    const uint8_t *list = constellation[position];
    int32_t smallest = ucodeToLinear(list[n - 1], law);
    int32_t d = 2 * (smallest < 0 ? -smallest : smallest);
    for (int32_t i = 1; i < n; ++i) {
        int32_t gap = ucodeToLinear(list[i - 1], law) - ucodeToLinear(list[i], law);
        if (gap < 0)
            gap = -gap;
        if (gap < d)
            d = gap;
    }
    return d > 0xFFFF ? uint16_t(0xFFFF) : uint16_t(d);
}

uint16_t V90ConstellationSet::getDmin(PcmType law) const
{
    uint16_t d = getDmin(law, 0);
    for (int32_t i = 1; i < V90_FRAME_POSITIONS; ++i) {
        const uint16_t di = getDmin(law, i);
        if (di < d)
            d = di;
    }
    return d;
}

int32_t V90ConstellationSet::getK() const
{
    // The product's bit length, kept below 2^62 by dropping low bits.
    uint64_t product = 1;
    int32_t dropped = 0;
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
        if (constellationSize[i] <= 0)
            return 0;
        product *= uint64_t(constellationSize[i]);
        // Sizes up to 128 keep the product within 2^42, so nothing is dropped and the result is
        // exact. Six sizes of 64 give 2^36, hence 36.
        while (product >> 54) {
            product >>= 1;
            ++dropped;
        }
    }
    int32_t k = -1;
    while (product) {
        product >>= 1;
        ++k;
    }
    return k + dropped;
}

PcmType v90_path_far_law(V90ConstellationPath path)
{
    return path == V90_PATH_MU_LAW || path == V90_PATH_A_MU_LAW ? PCM_MU_LAW : PCM_A_LAW;
}

PcmType v90_path_sent_law(V90ConstellationPath path)
{
    return path == V90_PATH_MU_LAW ? PCM_MU_LAW : PCM_A_LAW;
}

// The order matters: conversions come first and the pad last, in the far codec's law. The path
// with two conversions passes through both tests, so its code can already have changed before the
// pad acts on it.
uint8_t v90_path_deliver(uint8_t ucode, PadTypes pad, V90ConstellationPath path)
{
    ucode &= V90_UCODES - 1;
    if (path == V90_PATH_A_MU_LAW || path == V90_PATH_A_MU_A_LAW)
        ucode = applyPcmConversion(ucode, PCM_CONVERSION_A_TO_MU);
    if (path == V90_PATH_A_MU_A_LAW)
        ucode = applyPcmConversion(ucode, PCM_CONVERSION_MU_TO_A);
    return applyPadToUcodeSample(ucode, pad, v90_path_far_law(path));
}
