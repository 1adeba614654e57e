// The receive timing resampler.
#include "v90pump/receiver/v90_resampler.h"

#include "lowspeed/dsp_templates.h"
#include "v90pump/params/v90_parameters.h"

namespace
{

// Holds parameter keys rather than gain values, so the numbers are read from the parameters each
// time a state is entered.
struct Gains {
    V90Key k1, k2;
};

// States 2 to 7.
const Gains kGains[] = {
    {V90Key::BLL_INITIAL_K1, V90Key::BLL_INITIAL_K2},
    {V90Key::BLL_FAST_K1, V90Key::BLL_FAST_K2},
    {V90Key::BLL_MEDIUM_K1, V90Key::BLL_MEDIUM_K2},
    {V90Key::BLL_SLOW_K1, V90Key::BLL_SLOW_K2},
    {V90Key::BLL_TRN2_INITIAL_K1, V90Key::BLL_TRN2_INITIAL_K2},
    {V90Key::BLL_STEADY_STATE_K1, V90Key::BLL_STEADY_STATE_K2},
};

} // namespace

V90Resampler::V90Resampler(int phases, float step, int taps, float cutoff, int history,
                           V90Parameters *params, float initialOffsetPpm)
    : ResamplerTiming(phases, step, taps, cutoff, initialOffsetPpm, history), bllState(-1),
      bllCounter(0), params(params), timingHistory(nullptr), historyLength(0), historyWrite(0),
      historySamples(0)
{
    const int32_t length = params->integer(V90Key::TIMING_HISTORY_EVALUATION_BUFFER_LENGTH);
    // A length of at least 1 keeps the modulo in resample() from dividing by zero.
    historyLength = length > 0 ? length : 1;
    timingHistory = dsp_detail::allocateArray<float>(historyLength);
    reset();
    // The offset is applied last, after reset() has put the base and the loop into their starting
    // state.
    setTimingOffset(initialOffsetPpm);
}

V90Resampler::~V90Resampler()
{
    dsp_detail::freeArray(timingHistory);
}

// Asking for the current state again changes nothing, so the counter runs on; an unknown state is
// ignored and the old one stays. State 4, for example, takes kGains[2], the medium pair.
void V90Resampler::setBllState(int32_t state)
{
    if (state == bllState)
        return;
    if (state == V90_BLL_OFF) {
        K1 = K2 = 0;
    } else if (state == V90_BLL_HOLD_OFFSET) {
        // K1 keeps what the previous state loaded, so entering from V90_BLL_OFF leaves both gains
        // at 0.
        K2 = 0;
    } else if (state >= V90_BLL_INITIAL && state <= V90_BLL_STEADY_STATE) {
        const Gains &g = kGains[state - V90_BLL_INITIAL];
        K1 = params->real(g.k1);
        K2 = params->real(g.k2);
    } else {
        return;
    }
    bllCounter = 0;
    bllState = state;
}

void V90Resampler::resample(const float *in, int n, float *out, int *outCount)
{
    ResamplerTiming::resample(in, n, out, outCount);
    if (n <= 0)
        return;
    // Counted before the history checks, so the state's age advances even with the history
    // switched off.
    bllCounter += uint32_t(n);
    if (!params->integer(V90Key::TIMING_HISTORY_EVALUATION_ENABLED) || !timingHistory)
        return;
    const int32_t period = params->integer(V90Key::TIMING_HISTORY_EVALUATION_PERIOD);
    if (period <= 0)
        return;
    historySamples += n;
    // A block may span several periods, and the remainder carries over. With a period of 100, 30
    // samples pending and n = 250, the total of 280 stores two equal entries and leaves 80.
    while (historySamples >= period) {
        historySamples -= period;
        timingHistory[historyWrite] = getTimingOffsetPPM();
        historyWrite = (historyWrite + 1) % historyLength;
    }
}

void V90Resampler::reset()
{
    ResamplerTiming::reset(0);
    bllCounter = 0;
    historyWrite = 0;
    historySamples = 0;
    // No real state is -1, so the call below cannot return early and does write both gains to 0.
    bllState = -1;
    setBllState(V90_BLL_OFF);
    if (timingHistory)
        for (int32_t i = 0; i < historyLength; ++i)
            timingHistory[i] = 0;
}

float V90Resampler::getTimingHistoryMean() const
{
    // The mean covers the full buffer, so slots not yet written since reset() count as 0.
    return timingHistory ? mean(timingHistory, historyLength) : 0;
}

float V90Resampler::getTimingHistoryStd() const
{
    if (!timingHistory)
        return 0;
    const float v = Var(timingHistory, historyLength);
    // The sign is dropped so that a negative result from Var still has a real root.
    return fltutl_sqrt(v < 0 ? -v : v);
}
