// The analogue modem's detectors of the digital modem's phase-3 signals:
// R and its inverse (groups of six samples, three positive then three
// negative, or the reverse) and Sd (a signal that repeats every six
// samples, told from its inverted half by the correlation one period
// apart).
//
// Contexts: the sample path, inside the stream layer's float section.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_RECEIVER_V90_DETECTORS_H
#define MEROVIA_MODEM_CORE_V90PUMP_RECEIVER_V90_DETECTORS_H

#include <stdint.h>

#include "controller/os/kobject.h"

class V90Parameters;

class V90RDetector : public KernelObject
{
  public:
    explicit V90RDetector(V90Parameters *params);
    // The run lengths in samples, rounded down to multiples of 6.
    void reset(int32_t rLength, int32_t rNotLength);
    // True on the group that completes a run of R of either polarity.
    bool detectR(float sample);
    // Nonzero on the group that completes a run of the inverse of the R
    // found (of `polarity`).
    int32_t detectRNot(float sample);
    int32_t getPolarity() const { return polarity; }

  private:
    // Shifts the sample's sign in; true when a group of six is complete,
    // with its pattern (the first sample in bit 5).
    bool group(float sample, uint32_t &pattern);

    int32_t rLength;
    int32_t rNotLength;
    int32_t rRun;
    int32_t invertedRun;
    int32_t rNotRun;
    uint32_t shift;
    int32_t groupPosition;
    int32_t polarity;
    [[maybe_unused]] V90Parameters *params; // kept for the tuning keys; none read yet
};

// Results of V90SdDetector::process.
enum V90SdResult {
    V90_SD_INVERTED = -1,
    V90_SD_NONE = 0,
    V90_SD_DETECTED = 1,
};

#define V90_SD_HISTORY 12

class V90SdDetector : public KernelObject
{
  public:
    V90SdDetector(float energyThreshold, float positiveThreshold, float negativeThreshold,
                  int32_t counterThreshold);
    void reset();
    int32_t process(float sample);

  private:
    int32_t counter;
    int32_t counterThreshold;
    float energyThreshold;
    float positiveThreshold;
    float negativeThreshold;
    float history[V90_SD_HISTORY]; // newest first
};

#endif
