// The fax modems' own signal blocks: numeric primitives (circular dot
// product, LMS update, table phasor, table arctangent, biquad cascade),
// scaling between 16-bit samples and floats with the module's transmit
// gain, the block AGC with onset and loss detection, the passband
// fractionally spaced equaliser with its carrier recovery, the receive
// resampling filter, and the module's three level queries to the core.
//
// These share names with the core's toolkit blocks but not their
// behaviour, so they live in namespace faxdsp; the toolkit blocks this
// module carries unchanged (resampling filter, pulse shaper, float helpers)
// keep the toolkit's own names.
//
// Callers: the fax modems and the Class 1 engine, inside a float section;
// init and free where a modem is created and deleted.  No block takes a
// lock; memory comes from sysdep_malloc.
#ifndef MEROVIA_MODEM_FAX_BLOCKS_FAX_DSP_H
#define MEROVIA_MODEM_FAX_BLOCKS_FAX_DSP_H

#include "fax_module.h"
#include "lowspeed/fsk_filters.h"

#include <stdint.h>

namespace faxdsp
{

// ---- tables (written by tools/mkfaxtables.cpp) -------------------------------

// cos and sin of j*pi/510, j = 0 ... 255 (entry 255 is the quarter turn).
extern const float QRK_cos_table[256];
extern const float QRK_sin_table[256];
// atan(i/255), i = 0 ... 255, and entry 256 equal to entry 255.
extern const float QRK_atan_table[257];
extern const float QRK_cos_sign[4];
extern const float QRK_sin_sign[4];

// ---- primitives ----------------------------------------------------------------

// Sum over i < n of line[(index - i) mod n] * coefficients[stride * i].
float QRK_circ_dotp(const float *coefficients, const float *line, int index, int n, int stride);
// coefficients[i] += error * line[(index - i) mod n]; answers the last line
// index used.
int QRK_lmsupd(float *coefficients, const float *line, int index, int n, float error);

typedef struct QRK_PHASOR {
    float phase; // radians, in [0, 2pi)
    float cosine;
    float sine;
    float step;
} QRK_PHASOR;
// Cosine and sine of the phase by table, then the phase advances by the
// step.
void QRK_phasor(QRK_PHASOR *phasor);
// The angle of (x, y) in [0, 2pi) into *result (0 at the origin); also
// answers it.
float QRK_atan(float y, float x, float *result);
// A cascade of `count` biquads of five coefficients (c0 ... c4) and two
// states (w2, w1) each; answers the last output.
float QRK_iir_filt(float x, const float *sections, float *states, int count);

// ---- scaling ---------------------------------------------------------------------

// The module's transmit gain, set from the country's fax transmit level.
extern float tx_gain;
// out[i] = gain * in[i] * tx_gain + 0.5, truncated toward zero and held to
// +-32767.
void UTL_scale_fix(float gain, const float *in, int16_t *out, int n);
// out[i] = gain * in[i].
void UTL_scale_float(float gain, const int16_t *in, float *out, int n);
// tx_gain from the transmit level L (query 2): 10^((10 - L) / 20) by the
// reduced power table.
void UTL_scale_set_gain_db(void);

// ---- level queries to the core ---------------------------------------------------

// The core's callback (null until it registers one).
extern UniversalFaxCallbackFn pUFCallback;
// Query 0, 1 and 2; 0 while no callback is registered.
int32_t GetDataFaxCarrierRecieveThreshold(void);
int32_t GetDataFaxCarrierDisconnectThreshold(void);
int32_t GetFaxTransmitLevel(void);

// ---- AGC -------------------------------------------------------------------------

typedef struct AGC_CONFIG {
    float target;        // output RMS
    float jumpUp;        // a level at least this times a recent one is a jump
    float jumpDown;      // ... or at most this times
    float onThreshold;   // onset, set by AGC_init from query 0
    float lossThreshold; // loss, set by AGC_init from query 1
    float upperFast, upperSlow, lowerFast, lowerSlow; // on the smoothed ratio
    float maxStep, minStep;                           // gain change at a jump
    const float *oldWeight;                           // by tracking state
    const float *newWeight;
} AGC_CONFIG;

extern const AGC_CONFIG AGC_CFG;
extern const float AGC_DEF_ALPHA[2];
extern const float AGC_DEF_BETA[2];

enum { AGC_TRACK_FAST = 0, AGC_TRACK_SLOW = 1 };

typedef struct AGC {
    AGC_CONFIG cfg;
    int16_t tracking;
    float smoothedRms;
    float smoothedRatio;
    int16_t waiting;   // for an onset
    int16_t candidate; // one piece above the onset threshold seen
    int16_t adaptive;  // 0 freezes the gain
    int16_t changed;
    float gain;
    float history[4]; // the last output levels
    int16_t historyIndex;
} AGC;

// config null: AGC_CFG.
void AGC_init(AGC *agc, const AGC_CONFIG *config);
// Scales n samples in place, cut into `parts` pieces; answers 1 for a
// present, steady signal (or an onset found), 0 for a jump, a loss or no
// onset yet.
int AGC_agc(AGC *agc, float *samples, int n, int parts);
void AGC_avoid_false_signal_detection(AGC *agc);

// ---- equaliser -------------------------------------------------------------------

struct FSE;
// Decision: may replace the phase and magnitude by the decided point's;
// answers the symbol.
typedef int16_t (*FSE_DECIDE)(struct FSE *fse, float *phase, float *magnitude);

typedef struct FSE_CONFIG {
    int16_t maxInput; // samples per call at most
    int16_t samplesPerSymbol;
    const float *initialI; // N coefficients each (null: zeros)
    const float *initialQ;
    int16_t taps;              // N
    float stepSize[2];         // by step index
    const float *carrierTable; // reference phase per table step
    int16_t carrierLength;     // L
    int16_t carrierStep;       // table steps per input sample
    int16_t acquisition;       // symbols in gear 0
    float upperThreshold;      // smoothed phase error for gear 1
    float lowerThreshold;      // ... and for gear 2
    const float *proportional; // by gear
    const float *integral;
    const int16_t *modeFlag; // the modem's: fast predictor when set
    FSE_DECIDE decide;
    int32_t reserved;
} FSE_CONFIG;

extern const FSE_CONFIG FSE_CFG;

typedef struct FSE {
    FSE_CONFIG cfg;
    int16_t stepIndex;
    int16_t gear;
    float integralTerm;
    int16_t forceAdapt;
    int16_t loopEnable;
    int16_t predictorEnable;
    int16_t adaptEnable;
    float smoothedError;
    float mse;
    float *outI; // maxInput / samplesPerSymbol + 2 each
    float *outQ;
    int16_t inputCount;
    int16_t symbolCount;
    float *coefI; // taps + 100 each
    float *coefQ;
    float *line;
    int16_t lineIndex;
    float correction;
    int16_t carrierIndex;
    float predicted;
    float predictor[4];
    float predictorLine[4];
    int16_t acquired;
    int16_t needed;
} FSE;

// config null: FSE_CFG.  allocate -1 keeps the arrays held.  1, or 0 with
// nothing held when memory runs out or the configuration cannot work.
int FSE_init(FSE *fse, const FSE_CONFIG *config, int allocate);
// Takes at most maxInput samples; writes one symbol per decision into
// symbols and the equalised points into outI/outQ; answers the number of
// symbols.
int FSE_receive(FSE *fse, const float *samples, int16_t *symbols, int n);
void FSE_free(FSE *fse);

// ---- receive resampling (the toolkit's polyphase filter) ---------------------------

extern const MRF_CONFIG MRF_CFG; // 8000 -> 7200 samples per second
int FAX_CLASS1_MRF_filter(MRF *filter, const float *in, float *out, int n);
int MRFc3x_filter(MRF *filter, const float *in, float *out, int n);

} // namespace faxdsp

#endif
