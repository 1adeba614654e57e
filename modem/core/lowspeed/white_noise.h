// Gaussian white noise of a set level added to float samples (tests of the
// voice path), from the minimal-standard generator with a shuffle table;
// one process-wide generator.
//
// Callers: the receive path only, inside a float section.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_WHITE_NOISE_H
#define MEROVIA_MODEM_CORE_LOWSPEED_WHITE_NOISE_H

#ifdef __cplusplus
extern "C" {
#endif

// Seed 19, level 0.01, a fresh shuffle table and no kept Gaussian value:
// every reset repeats the same sequence.
void whiteNoiseGen_reset(void);
void whiteNoiseGen_setWhiteNoiseLevel(float level);
void whiteNoiseGen_addWhiteNoise(float *samples, int n);
// One uniform value in (0, 1).
float whiteNoiseGen_ran1(void);

#ifdef __cplusplus
}
#endif

#endif
