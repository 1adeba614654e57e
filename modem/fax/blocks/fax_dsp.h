// The fax modems' own signal blocks: numeric primitives (circular dot
// product, LMS update, table phasor, table arctangent, biquad cascade),
// scaling between 16-bit samples and floats with the module's transmit
// gain, the block AGC with onset and loss detection, the passband
// fractionally spaced equaliser with its carrier recovery, the receive
// resampling filter, the module's three level queries to the core, the
// tone generator and single-tone detector, the multi-tone detector, the
// training-sequence generator and detector and the 16-bit FIFO between the
// Class 1 engine and the modems.  The V.21 receiver's FSK demodulator is the
// toolkit's (lowspeed/fsk_filters.h).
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

// ---- tone generator and single-tone detector --------------------------------------

typedef struct TONE_CONFIG {
    float frequency;       // Hz
    float amplitude;       // of the generated sine
    float period;          // phase reversals every this many ms; 0: none
    float toneRatio;       // share of the band energy the tone must hold
    float reversalFactor;  // correlation drop that marks a reversal
    float energyThreshold; // least band energy
    float radius;          // notch pole radius, also the reversal smoothing
    const float *window;   // band-pass prototype (low-pass, unit DC gain)
    int16_t taps;          // N
    int32_t reserved;
} TONE_CONFIG;

extern const TONE_CONFIG TONE_CFG;

typedef struct TONE {
    TONE_CONFIG cfg;
    float phase;
    float step;    // 2 pi frequency / 8000
    float elapsed; // ms since the last generated reversal
    float *bandPass;
    float *bandLine;
    int16_t bandIndex;
    float notch[3]; // -2 cos w, 2 r cos w, -r^2
    float notchState[2];
    float toneEnergy;
    float bandEnergy;
    float *mixI;
    float *mixQ;
    int16_t mixIndex;
    float smoothed;
    float previousI;
    float previousQ;
    float oscillator;
    int16_t reversing;
    // 32 bits: a 16-bit count wraps after 4.1 s without a reversal.
    int32_t counter;
    int32_t position;
    const float *killCoefficients;
    float killState[2];
    int16_t capacity; // taps the arrays hold
    int16_t owned;    // the record itself came from TONE_create
} TONE;

// record null: allocates record and arrays; a record from an earlier
// create is set up again in place, keeping its arrays.  config null:
// TONE_CFG.  Null when memory runs out (nothing kept) or the configuration
// cannot work.
TONE *TONE_create(TONE *record, const TONE_CONFIG *config);
void TONE_delete(TONE *tone);
// n samples of amplitude * sin(phase), reversing the phase every period;
// answers n.
int TONE_generate(TONE *tone, float *out, int n);
// 0: the tone, 1: a signal without it, 2: too little energy.
int TONE_detect(TONE *tone, const float *samples, int n);
// 0, or the time in ms from the previous reference point to the middle of
// a phase reversal that ended in this block.
float TONE_find_rev(TONE *tone, const float *samples, int n);
// Band-pass around the tone, in place; answers n.
int TONE_filter(TONE *tone, float *samples, int n);
// Notches the tone out, in place; answers n.
int TONE_kill(TONE *tone, float *samples, int n);

// ---- multi-tone detector -----------------------------------------------------------

typedef struct MTD_CONFIG {
    const float *frequencies; // Hz
    int16_t tones;            // K
    float toneRatio;
    float energyThreshold;
    float radius;
} MTD_CONFIG;

extern const MTD_CONFIG MTD_CFG; // the answer and calling tones

typedef struct MTD {
    MTD_CONFIG cfg;
    float *sections; // K * 5
    float *states;   // 2K + 10
    float last;
    float residual;
    float energy;
    int16_t capacity; // tones the arrays hold
    int16_t owned;
} MTD;

enum { MTD_TONES = 0, MTD_OTHER_SIGNAL = 1, MTD_TOO_QUIET = 2 };

// As TONE_create; null also with no tones.
MTD *MTD_create(MTD *record, const MTD_CONFIG *config);
// MTD_TONES, MTD_OTHER_SIGNAL or MTD_TOO_QUIET.
int MTD_detect(MTD *mtd, const float *samples, int n);
void MTD_delete(MTD *mtd);

// ---- training-sequence generator and detector ----------------------------------------

// entry i: the number of set bits of i.
extern const int16_t QRK_xor_table[256];

typedef struct SGD_GENERATOR {
    const int16_t *sequence;
    int16_t length;
    int16_t repeat;   // 1: the sequence restarts at its end
    int16_t fill;     // after a single sequence
    uint16_t pattern; // symbols packed from bit 0
    int16_t patternLength;
} SGD_GENERATOR;

typedef struct SGD_DETECTOR {
    const int16_t *reference;
    int16_t referenceLength; // at most the configured maximum
    float tolerance;         // share of the bits that must agree
    uint32_t patternValue;
    uint32_t patternMask;
    uint32_t captureMask;
} SGD_DETECTOR;

typedef struct SGD_CONFIG {
    int16_t bits; // per symbol, 1 ... 16
    int16_t maxBlock;
    int16_t maxReference;
    SGD_GENERATOR generator;
    SGD_DETECTOR detector;
} SGD_CONFIG;

extern const SGD_CONFIG SGD_CFG;

typedef struct SGD_STATUS {
    int16_t found;
    const int16_t *match; // into the history
    float quality;
    int16_t patternFound;
    uint32_t captured;
    int16_t repeats;
} SGD_STATUS;

typedef struct SGD_CONTROL {
    const SGD_GENERATOR *generator; // null: unchanged
    const SGD_DETECTOR *detector;
} SGD_CONTROL;

typedef struct SGD {
    SGD_CONFIG cfg;
    SGD_STATUS results;
    int16_t position;
    int16_t patternPosition;
    int16_t *history;
    int16_t used; // reference length + block length - 1
    float limit;  // most disagreeing bits of a match
    uint32_t shift;
    int16_t capacity; // history entries held
    int16_t owned;
} SGD;

// As TONE_create; null also when the bits, lengths or the reference do
// not fit.
SGD *SGD_create(SGD *record, const SGD_CONFIG *config);
void SGD_delete(SGD *sgd);
// Reports the results into *status and clears them.
void SGD_status(SGD *sgd, SGD_STATUS *status);
// 1, or 0 (nothing changed) for a reference beyond the maximum.
int SGD_control(SGD *sgd, const SGD_CONTROL *control);
// n symbols of the pattern word; answers the pattern position reached.
int SGD_symbol_gen(SGD *sgd, int16_t *out, int n);
// n symbols of the sequence; answers the symbols of it still to come.
int SGD_sequence_gen(SGD *sgd, int16_t *out, int n);
// The offset of the best match among the n new symbols, or -1.
int SGD_sequence_det(SGD *sgd, const int16_t *in, int n);
// The index of the symbol that completed the pattern, or -1.
int SGD_pattern_det(SGD *sgd, const int16_t *in, int n);
// 1 - (disagreeing bits of a and b) / (n * bits).
float SGD_correlate(int16_t bits, const int16_t *a, const int16_t *b, int n);

// ---- 16-bit FIFO ---------------------------------------------------------------------

typedef struct FIFO_CONFIG {
    int16_t reserved;
    int16_t size; // entries
    int16_t fill; // read beyond the entries
} FIFO_CONFIG;

extern const FIFO_CONFIG FIFO_CFG;

typedef struct FIFO {
    FIFO_CONFIG cfg;
    int16_t *buffer;
    int16_t count;
    int16_t read;
    int16_t write;
    int16_t capacity;
    int16_t owned;
} FIFO;

// As TONE_create; null also for a size below 1.
FIFO *FIFO_create(FIFO *record, const FIFO_CONFIG *config);
void FIFO_delete(FIFO *fifo);
// Copies min(n, count) entries and the fill value after them; answers the
// entries.
int FIFO_read(FIFO *fifo, int16_t *out, int n);
// Copies min(n, free) entries, dropping the rest; answers how many.
int FIFO_write(FIFO *fifo, const int16_t *in, int n);

// ---- receive resampling (the toolkit's polyphase filter) ---------------------------

extern const MRF_CONFIG MRF_CFG; // 8000 -> 7200 samples per second
int FAX_CLASS1_MRF_filter(MRF *filter, const float *in, float *out, int n);
int MRFc3x_filter(MRF *filter, const float *in, float *out, int n);

} // namespace faxdsp

#endif
