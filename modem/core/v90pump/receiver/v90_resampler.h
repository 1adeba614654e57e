// The analogue modem's receive timing resampler: the toolkit's resampler
// with its symbol-timing loop, whose two gains follow the loop's state
// through training, and a history of the loop's clock-offset estimate.
//
// Contexts: made where the pump is created (ok() tells whether it got its
// memory); run on the sample path inside the stream layer's float section.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_RECEIVER_V90_RESAMPLER_H
#define MEROVIA_MODEM_CORE_V90PUMP_RECEIVER_V90_RESAMPLER_H

#include <stdint.h>

#include "controller/os/kobject.h"
#include "lowspeed/resampler.h"

class V90Parameters;

// The states of the baud-locked loop and the gains each takes.
enum V90BllState {
    V90_BLL_OFF = 0,         // both gains 0
    V90_BLL_HOLD_OFFSET = 1, // the offset gain 0, the phase gain kept
    V90_BLL_INITIAL = 2,
    V90_BLL_FAST = 3,
    V90_BLL_MEDIUM = 4,
    V90_BLL_SLOW = 5,
    V90_BLL_TRN2_INITIAL = 6,
    V90_BLL_STEADY_STATE = 7,
};

class V90Resampler : public ResamplerTiming, public KernelObject
{
  public:
    // The base's phases, step (phases per output), taps, cutoff and input
    // history; the initial timing offset in parts per million.
    V90Resampler(int phases, float step, int taps, float cutoff, int history, V90Parameters *params,
                 float initialOffsetPpm);
    ~V90Resampler() override;
    V90Resampler(const V90Resampler &) = delete;
    V90Resampler &operator=(const V90Resampler &) = delete;
    bool ok() const { return ResamplerTiming::ok() && timingHistory; }

    void setBllState(int32_t state);
    int32_t getBllState() const { return bllState; }
    // The input samples since the state last changed.
    uint32_t getBllStateCounter() const { return bllCounter; }
    void resample(const float *in, int n, float *out, int *outCount);
    void reset();
    // Over the whole history, in parts per million.
    float getTimingHistoryMean() const;
    float getTimingHistoryStd() const;

  private:
    int32_t bllState;
    uint32_t bllCounter;
    V90Parameters *params;
    float *timingHistory;
    int32_t historyLength;
    int32_t historyWrite;
    int32_t historySamples;
};

#endif
