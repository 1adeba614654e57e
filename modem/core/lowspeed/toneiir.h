// Call-progress tone detection: a direct-form IIR filter object (also call
// progress's noise filter) and the frame detector that decides whether a
// call-progress tone fills its band: the filtered energy must hold steady
// from frame to frame, carry the given share of the input energy and
// exceed a level.  Filters and energies are in double and float on samples
// of full scale ±1.
//
// Callers: the cadence detector (cadence.h) and call progress, in the
// sample path inside a float section; create and delete where call
// progress makes its detectors (memory from sysdep_malloc).
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_TONEIIR_H
#define MEROVIA_MODEM_CORE_LOWSPEED_TONEIIR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { IIR_FILTER_MAX_COEFFICIENTS = 25 };

// y = sum b[k] x[n-k] - sum a[k+1] y[n-1-k].
typedef struct IIR_FILTER {
    double feedForward[IIR_FILTER_MAX_COEFFICIENTS];
    double feedback[IIR_FILTER_MAX_COEFFICIENTS]; // a1 … in [0] …
    double inputs[IIR_FILTER_MAX_COEFFICIENTS];   // newest first
    double outputs[IIR_FILTER_MAX_COEFFICIENTS];
    int32_t feedForwardCount;
    int32_t feedbackCount;
    int32_t ownsObject;
} IIR_FILTER;

// The feedback array starts with a0 (= 1, not read); counts above 25 are
// cut to 25.  A null object is allocated (null when there is no memory).
IIR_FILTER *_iir_filter_create(IIR_FILTER *object, int feedForwardCount, int feedbackCount,
                               const double *feedForward, const double *feedback);
// Filters the block in place.
void _iir_filter_progress(IIR_FILTER *object, int count, float *block);
void _iir_filter_delete(IIR_FILTER *object);

// The detector's 11-word configuration.
typedef struct TONEIIR_CONFIG {
    const double *feedback; // a0 = 1 first
    const double *feedForward;
    int32_t feedbackCount;    // after a0, at most 25
    int32_t feedForwardCount; // at most 25
    int32_t frameLength;      // samples
    float stabilityRatio;     // of one frame's filtered energy to the last
    float inBandRatio;        // of the filtered to the input energy
    float energyThreshold;    // least mean filtered energy
    int32_t minToneMs;        // tone time before the detector answers 2
    int32_t bridgeRun;        // tone frames after which one missing is bridged
    int32_t keepCounting;     // nonzero: gaps never restart the count
} TONEIIR_CONFIG;

// The built-in configuration: the 350-600 Hz band-pass, 500-sample frames,
// 0.7, 0.5, 0.00001, 2200 ms, 4, 0.
extern const TONEIIR_CONFIG TONEIIR_CFG;

typedef struct TONEIIR {
    TONEIIR_CONFIG cfg;
    IIR_FILTER filter;
    float inputEnergy; // sums of this frame
    float filteredEnergy;
    float previousEnergy; // mean filtered energy of the last frame
    int32_t samples;      // of this frame
    int32_t toneFrames;
    int32_t run; // of tone frames
    int32_t minFrames;
    int32_t ownsObject;
} TONEIIR;

enum { TONEIIR_FRAME_OPEN = 0, TONEIIR_NO_TONE = 1, TONEIIR_TONE = 2 };

// Copies the configuration (null: TONEIIR_CFG; a frame length below 1 is
// taken as 1); a null object is allocated.
TONEIIR *toneiir_create(TONEIIR *object, const TONEIIR_CONFIG *config);
// TONEIIR_FRAME_OPEN inside a frame; at its end TONEIIR_TONE when the tone
// is present and has lasted more than the minimum frames, else
// TONEIIR_NO_TONE.
int toneiir_progress(TONEIIR *object, float sample);
void toneiir_reset(TONEIIR *object);
void toneiir_delete(TONEIIR *object);

#ifdef __cplusplus
}
#endif

#endif
