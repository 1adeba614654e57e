// Block level helpers of the DSP toolkit: the RMS of a block and a gain
// applied in place.
//
// Callers: any float code on the sample path, inside a float section.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_LEVELS_H
#define MEROVIA_MODEM_CORE_LOWSPEED_LEVELS_H

#ifdef __cplusplus
extern "C" {
#endif

// Square root of the mean of the squares of n samples (0 for n <= 0).
float calc_rms(const float *samples, int n);
// samples[i] *= gain for i < n.
void apply_gain(float gain, float *samples, int n);

#ifdef __cplusplus
}
#endif

#endif
