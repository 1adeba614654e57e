// The smallest blocks of the DSP toolkit, shared by the low-speed pumps,
// the echo canceller, the equaliser and the tone detectors: a block AGC
// with a squelch and a two-model level estimator, a series exponential, a
// biquad cascade, a table phasor, a table arctangent and the LMS
// coefficient updates.  Samples are single-precision floats at 8000 Hz on
// the 16-bit scale.
//
// Callers: the pumps and handshakes on the sample path, always inside a
// float section (float_section.h) that they open; no block takes a lock.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_QRK_H
#define MEROVIA_MODEM_CORE_LOWSPEED_QRK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- AGC ---------------------------------------------------------------------

// The pump's 13-word configuration.
typedef struct AGC_CFG {
    float target;       // level the gain aims at
    float onThreshold;  // RMS at which a muted AGC switches on
    float offThreshold; // RMS below which a running AGC mutes
    float maxGain;
    float minGain;
    int32_t subBlockLength;         // samples (a 16-bit value)
    int32_t reserved[3];            // copied, not read
    const float *stayProbabilities; // of the estimator's two models
    float lambda[2];                // the models' smoothing factors
    float varianceFactor;
} AGC_CFG;

typedef struct AGC {
    AGC_CFG cfg;
    int16_t modelFlag; // 1 when the second model is the more likely
    int16_t one;       // 1 from AGC_init
    int16_t modelFlagInverse;
    int16_t active;
    float lastEstimate;
    float gain;
    const float *estimatorCfg; // &cfg.stayProbabilities onward
    float estimate[2];         // per model
    float probability[2];      // of each model
    float combined;
} AGC;

// Shared by every AGC: set by QRKAgcFreeze, cleared by every AGC_init.
extern int bFreezeFlag;

AGC *AGC_init(AGC *agc, const AGC_CFG *config);
// Scales the samples in place; answers the active flag of the last
// sub-block (0 muted, 1 running).
int AGC_agc(AGC *agc, float *samples, int n);
void QRKAgcFreeze(void);

// ---- functions -----------------------------------------------------------------

// e^x from its Taylor series: terms are added down to the first one at or
// below the tolerance, 40 at most.
float QRK_exp(float x, float tolerance);

// A cascade of biquads, five coefficients per section in the order a2, b2,
// a1, b1, b0 (feedback added), two state values per section (w[n-2],
// w[n-1]); zero sections give x back.
float QRK_iir_filt(float x, const float *coefficients, float *state, int sections);

// Numerically controlled oscillator over the quarter-wave tables.
typedef struct QRK_PHASOR {
    float phase;     // radians; [-pi, pi) between calls
    float cosine;    // out
    float sine;      // out
    float increment; // radians per call
} QRK_PHASOR;
// Cosine and sine of the phase, then the phase advances; answers the
// quadrant times 4.
int QRK_phasor(QRK_PHASOR *phasor);

// Angle of the point (x, y), y first, in radians: in [0, 2pi) off the
// axes, pi/2 or -pi/2 on the vertical axis, 0 or -pi on the horizontal.
float QRK_atan(float y, float x, float *out);

// Coefficient k gains step times the sample k behind the newest (at pos)
// of a circular line of len samples.
void QRK_lmsupd(float *coefficients, const float *line, int pos, int len, float step);
// Coefficient i gains mu times the sum over j < count of errors[j] times
// the sample i + j*stride behind pos in the circular line.
void QRK_block_update(float *coefficients, int ncoef, const float *line, int pos, int len,
                      const float *errors, int count, int stride, float mu);

// ---- tables --------------------------------------------------------------------

// cos and sin of 2*pi*i/1024 and atan(i/256), i = 0 … 256.
extern const float QRK_cos_table[257];
extern const float QRK_sin_table[257];
extern const float QRK_atan_table[257];
extern const float QRK_cos_sign[4];
extern const float QRK_sin_sign[4];

#ifdef __cplusplus
}
#endif

#endif
