// The fractionally spaced receive equaliser of the QAM and PSK pumps: two
// real transversal filters (a phase splitter) run at the symbol instants,
// the result is rotated back by a table phase plus the carrier loop's
// phase, the pump's slicer decides, a second-order carrier loop with three
// gain modes follows the phase error, and decision-directed LMS adapts
// both filters.  The last received points and the coefficients are kept
// for the diagnostics screen.
//
// Callers: the V.22/V.22bis and V.32/V.32bis pumps on the sample path,
// inside their float section; the diagnostics path reads the captures.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_EQUALISER_H
#define MEROVIA_MODEM_CORE_LOWSPEED_EQUALISER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct FSE;
// Replaces the received phase and magnitude by those of the decided point
// and answers its symbol code.
typedef int16_t (*FSE_SLICER)(struct FSE *equaliser, float *phase, float *magnitude);

typedef struct FSE_CONFIG {
    int16_t maxSamples; // per call
    int16_t samplesPerSymbol;
    const float *initialI;
    const float *initialQ;
    int16_t taps; // N
    int16_t reserved0;
    const float *steps;      // by step index
    const float *phaseTable; // by timing accumulator, radians
    int16_t timingModulus;
    int16_t timingIncrement;
    int16_t acquisition; // symbols
    int16_t reserved1;
    float highThreshold;
    float lowThreshold;
    const float *k1; // three loop gains
    const float *k2;
    FSE_SLICER slicer;
    float level1; // sqrt(1.7453293 level) kept for the slicer
    float level2;
    int32_t pump[3];
} FSE_CONFIG;

typedef struct FSE {
    FSE_CONFIG cfg;
    int16_t stepIndex;
    int16_t loopMode; // 0 acquisition, 1, 2
    int16_t forceAdaptation;
    int16_t carrierOn;
    int16_t one;
    int16_t adaptationOn;
    int32_t samples; // in the current call
    int32_t symbols; // in the current call
    float *coefficientsI;
    float *coefficientsQ;
    float *line;
    int32_t position;
    int32_t timing;      // accumulator
    int32_t untilSymbol; // samples to the next symbol instant
    float frequency;     // radians per symbol
    float smoothedError;
    float errorPower;
    float carrierPhase;
    int32_t acquired;     // symbols of the acquisition counted
    float scale1, scale2; // from the two levels
    float pumpValues[2][20];
    float *outI; // maxSamples / samplesPerSymbol + 2 points
    float *outQ;
} FSE;

#define FSE_KEEP_ARRAYS (-1)

// 1, or 0 after freeing what it allocated (no memory, no taps, no slicer,
// tables or gains missing, no samples per symbol or timing modulus).
int FSE_init(FSE *equaliser, const FSE_CONFIG *config, int allocate);
// Takes at most the configured maximum of samples; writes a code per
// symbol; answers the number of symbols.
int FSE_receive(FSE *equaliser, const float *samples, int16_t *codes, int n);
float carrierRecovery(FSE *equaliser, float phaseError);
void FSE_free(FSE *equaliser);

// Diagnostics: points as pairs of signed 32-bit values.  Up to `maximum`
// received points (at most 159), restarting that capture; and up to
// `maximum` coefficient points, emptying that capture.
int STRM_VXX_DP_GetConstl(int32_t *buffer, int maximum);
int STRM_VXX_DP_GetEqualizer(int32_t *buffer, int maximum);

#ifdef __cplusplus
}
#endif

#endif
