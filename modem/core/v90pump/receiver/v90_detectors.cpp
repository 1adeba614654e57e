// R and Sd detectors.
#include "v90pump/receiver/v90_detectors.h"

namespace
{

const uint32_t kPatternR = 0x38;        // 111000: three positive, three negative
const uint32_t kPatternInverted = 0x07; // 000111
const int32_t kGroup = 6;

// Runs grow by six at a time and are compared for equality, so a length of 20 would never be met;
// it becomes 18. A negative length becomes 0.
int32_t wholeGroups(int32_t length)
{
    return length < 0 ? 0 : length / kGroup * kGroup;
}

} // namespace

V90RDetector::V90RDetector(V90Parameters *params) : params(params)
{
    reset(0, 0);
}

void V90RDetector::reset(int32_t r, int32_t rNot)
{
    rLength = wholeGroups(r);
    rNotLength = wholeGroups(rNot);
    rRun = invertedRun = rNotRun = 0;
    shift = 0;
    groupPosition = 0;
    polarity = 1;
}

bool V90RDetector::group(float sample, uint32_t &pattern)
{
    // A sample of exactly zero counts as negative.
    shift = (shift << 1) | (sample > 0 ? 1u : 0u);
    if (++groupPosition < kGroup)
        return false;
    pattern = shift & 0x3F;
    shift = 0;
    groupPosition = 0;
    return true;
}

bool V90RDetector::detectR(float sample)
{
    uint32_t pattern;
    if (!group(sample, pattern))
        return false;
    if (pattern == kPatternR) {
        rRun += kGroup;
        invertedRun = 0;
        // Equality reports a run once, on the group that reaches the length: with 18, on the third
        // group and not on the fourth. A length of 0 never reports, since the run is already 6
        // here.
        if (rRun == rLength) {
            polarity = 1;
            return true;
        }
    } else if (pattern == kPatternInverted) {
        invertedRun += kGroup;
        rRun = 0;
        if (invertedRun == rLength) {
            polarity = -1;
            return true;
        }
    } else {
        rRun = invertedRun = 0;
    }
    return false;
}

int32_t V90RDetector::detectRNot(float sample)
{
    uint32_t pattern;
    if (!group(sample, pattern))
        return 0;
    // Follows the polarity detectR stored, and goes on from its group boundary because both share
    // the shift state.
    if (pattern == (polarity == 1 ? kPatternInverted : kPatternR)) {
        rNotRun += kGroup;
        return rNotRun == rNotLength ? 1 : 0;
    }
    rNotRun = 0;
    return 0;
}

V90SdDetector::V90SdDetector(float energyThreshold, float positiveThreshold,
                             float negativeThreshold, int32_t counterThreshold)
    : counterThreshold(counterThreshold), energyThreshold(energyThreshold),
      positiveThreshold(positiveThreshold), negativeThreshold(negativeThreshold)
{
    reset();
}

void V90SdDetector::reset()
{
    counter = 0;
    for (int32_t i = 0; i < V90_SD_HISTORY; ++i)
        history[i] = 0;
}

int32_t V90SdDetector::process(float x)
{
    // Moves from the oldest end, so each value is copied before it is overwritten.
    for (int32_t i = V90_SD_HISTORY - 1; i > 0; --i)
        history[i] = history[i - 1];
    history[0] = x;
    float energy = 0, correlation = 0;
    for (int32_t i = 0; i < kGroup; ++i) {
        energy += history[i] * history[i];
        correlation += history[i] * history[i + kGroup];
    }
    // Written as a negation so that a NaN energy also ends here, before the division.
    if (!(energy >= energyThreshold)) {
        counter = 0;
        return V90_SD_NONE;
    }
    // Near 1 when the newest six samples repeat the six before them, near -1 when they are those
    // samples negated.
    const float r = correlation / energy;
    if (r > positiveThreshold) {
        ++counter;
        // Counts consecutive samples above the threshold and reports once, when the count meets
        // counterThreshold.
        return counter == counterThreshold ? V90_SD_DETECTED : V90_SD_NONE;
    }
    if (r < negativeThreshold)
        return V90_SD_INVERTED;
    counter = 0;
    return V90_SD_NONE;
}
