// Single tones and tone sets on 8000-Hz float samples: the tone object
// generates a sine with optional phase reversals every period (answer
// tones), tells whether its tone fills its band, notches it out and times
// its phase reversals; the multi-tone detector tells whether a signal is a
// given set of tones.
//
// Callers: the handshakes, the low-speed pumps and voice mode, on the
// sample path inside a float section; create and delete wherever the pump
// is created (memory from sysdep_malloc, atomic in interrupt context).
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_TONE_H
#define MEROVIA_MODEM_CORE_LOWSPEED_TONE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The 12-word configuration of a tone.
typedef struct TONE_CONFIG {
    float frequency;         // Hz
    float amplitude;         // of the generated tone
    float reversalPeriod;    // ms; 0 or less: a continuous tone
    float detectionRatio;    // tone power must exceed this share of the band power
    float level;             // kept for callers
    float bandThreshold;     // least band power
    float notchRadius;       // pole radius of the notch
    const float *prototype;  // low-pass prototype of the band-pass
    int32_t prototypeLength; // 16-bit
    int32_t reserved;
    float reversalThreshold;
    int32_t reversalLag; // samples, 1 … 40 (16-bit)
} TONE_CONFIG;

enum { TONE_MAX_LAG = 40 };

typedef struct TONE {
    TONE_CONFIG cfg;
    // generator
    float phase;
    float increment;
    float elapsed; // ms since the last reversal
    // band-pass
    float *bandPass;
    float *line;
    int32_t lineIndex; // 16-bit
    // notch: -2cos w, 2r cos w, -r^2
    float notch[3];
    float detectorNotch[2];
    float removerNotch[2];
    const float *notchCoefficients;
    float tonePower;
    float bandPower;
    // reversal timer
    float *blocker;      // 60-Hz biquad
    float *blockerState; // its two values
    float reversalLine[2 * TONE_MAX_LAG];
    int32_t reversalIndex;
    float correlation;
    float energy;
    int32_t counter; // samples since the last reversal (16-bit, holds at its top)
    int32_t ownsObject;
} TONE;

enum { TONE_PRESENT = 0, TONE_OTHER_SIGNAL = 1, TONE_TOO_WEAK = 2 };

extern const TONE_CONFIG TONE_CFG;
extern const float ToneLPF[53];

// Null object: the toolkit allocates it.  An object in caller memory is
// set up from scratch (its arrays still come from the toolkit; TONE_delete
// frees them and leaves the caller's memory alone).  Null configuration:
// TONE_CFG.  Answers null for a lag outside 1 … 40, no prototype or no
// memory, having freed what it allocated.
TONE *TONE_create(TONE *object, const TONE_CONFIG *config);
// Writes n samples of the tone; a due reversal falls at the block's end.
int TONE_generate(TONE *tone, float *out, int n);
int TONE_detect(TONE *tone, const float *in, int n);
void TONE_filter(TONE *tone, float *samples, int n);
void TONE_kill(TONE *tone, float *samples, int n);
// Milliseconds between the last two reversals when one ended in this
// block, else 0; leaves the samples 60-Hz blocked.
float TONE_find_rev(TONE *tone, float *samples, int n);
void TONE_delete(TONE *tone);

// The 5-word configuration of a tone set.
typedef struct MTD_CONFIG {
    const float *tones; // Hz
    int32_t count;      // 16-bit
    float detectionRatio;
    float threshold;
    float notchRadius;
} MTD_CONFIG;

typedef struct MTD {
    MTD_CONFIG cfg;
    float *notches;     // five coefficients per tone
    float *notchStates; // two values per tone
    float blocker[5];
    float blockerState[2];
    float previous;
    float dcOut;
    float tonePower;
    float totalPower;
    int32_t ownsObject;
} MTD;

extern const MTD_CONFIG MTD_CFG;
extern const float DEF_TONES[2];

// As TONE_create; a tone count of 0 (or none given) is refused.
MTD *MTD_create(MTD *object, const MTD_CONFIG *config);
int MTD_detect(MTD *mtd, const float *in, int n);
void MTD_delete(MTD *mtd);

#ifdef __cplusplus
}
#endif

#endif
