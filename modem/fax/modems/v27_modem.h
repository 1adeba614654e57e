// The V.27ter modem's records, for its two halves and their tests, and its
// own scrambler.
#ifndef MEROVIA_MODEM_FAX_MODEMS_V27_MODEM_H
#define MEROVIA_MODEM_FAX_MODEMS_V27_MODEM_H

#include "lowspeed/scrambler.h"
#include "lowspeed/timing.h"
#include "modems/modem_base.h"

// ---- the scrambler: 1 + x^-6 + x^-7 with the guard against repeated patterns ----

typedef struct SDMv27_CONFIG {
    int16_t bits;  // per word, the earliest bit the most significant (1 ... 3)
    uint16_t seed; // the register's start
} SDMv27_CONFIG;

typedef struct SDMv27 {
    int16_t bits;
    uint16_t reg;  // the last scrambled bits, the newest lowest
    int16_t guard; // bits in a row that repeated one 8, 9 or 12 bits before
} SDMv27;

extern const SDMv27_CONFIG SDMv27_CFG; // 3 bits, register 0
// Answers the bits per word, or 0 (the state unchanged) for none or more
// than 3.
int SDMv27_init(SDMv27 *state, const SDMv27_CONFIG *config);
// In place; a run of 33 scrambled bits each equal to the one 8, 9 or 12
// before has its next bit inverted, as the descrambler inverts it back.
void SDMv27_scrambler(SDMv27 *state, uint16_t *words, int n);
void SDMv27_descrambler(SDMv27 *state, uint16_t *words, int n);

// ---- states, counts and records --------------------------------------------------

enum V27RxState {
    V27RX_START = 0,
    V27RX_EPOCH = 1,
    V27RX_TRAINING = 2,
    V27RX_DATA = 3,
    V27RX_IDLE = 4,
    V27RX_ERROR = 5
};
enum V27TxState {
    V27TX_START = 0,
    V27TX_QUIET = 1,
    V27TX_CARRIER = 2,
    V27TX_GAP = 3,
    V27TX_ALTERNATIONS = 4,
    V27TX_CONDITIONING = 5,
    V27TX_SCRAMBLED_ONES = 6,
    V27TX_DATA = 7,
    V27TX_TAIL = 8,
    V27TX_END_QUIET = 9,
    V27TX_IDLE = 10
};

// Training counts: blocks (V27TX_FRMSIZE symbols) or symbols, short and
// long by training-type index (0 short, 1 long); the receiver's counters
// in blocks of 160 samples.
enum {
    V27TX_CARRIER_BLOCKS = 10,
    V27TX_SCR1_SYMBOLS = 8,
    V27RX_EPOCH_BLOCKS = 2,
    V27_BLOCK = 160,
    V27_SAMPLES_PER_SYMBOL = 6, // on receive
    V27_EQCOND_SEED = 0x3c      // the scrambler at the conditioning's start
};
extern const int16_t V27TX_ALT_COUNT[2];    // 14, 50
extern const int16_t V27TX_EQCOND_COUNT[2]; // 58, 1074
// By rate index: the words of no phase change, of half a turn, all ones.
extern const uint16_t V27TX_PATTERN_CARR[2];
extern const uint16_t V27TX_PATTERN_ALT[2];
extern const uint16_t V27TX_PATTERN_SCR1[2];
// Phase change in eighths of a turn by word, and back, by rate index.
extern const int32_t V27_PHASE_CHANGE_2400[4];
extern const int32_t V27_PHASE_CHANGE_4800[8];
extern const uint16_t V27RX_DEC_PMAP_2400[8];
extern const uint16_t V27RX_DEC_PMAP_4800[8];

// The conditioning sequence: n words of no phase change or half a turn
// (by rate index) from the scrambler fed with all-ones words of 3 bits;
// out null: only the scrambler moves on.
void GenEQTrnSequenceV27(SDMv27 *scrambler, int rate, uint16_t *out, int n);

typedef struct V27RX_SIGNAL {
    int16_t rate; // index: 0 = 2400, 1 = 4800
    int16_t bits;
    int16_t present;
    faxdsp::AGC agc;
    MRF resampler;
    SRE timing;
    faxdsp::FSE equaliser;
    SDMv27 descrambler;
    SDMv27 sequence;        // the conditioning's own, for the receiver's decisions
    int16_t previousPhase;  // of the last decided point, eighths
    int16_t referencePhase; // of the last conditioning symbol, eighths
    int16_t grid;           // 2400: the last data decision, eighths
    int16_t gridStep;       // 2400: 1 when the grid changes every symbol
    int16_t learning;       // 2400: decisions left to learn it from
    int16_t oddChanges;     // 2400: among them, changes by an odd eighth
    int16_t reversals;      // points in a row half a turn from the one before
    int16_t steady;         // points in a row like the one before
    int16_t epoch;
    int32_t sinceEpoch; // conditioning symbols seen
    int32_t dataStart;
    int16_t missedEpoch;
    int16_t followTiming;
    float lastI, lastQ;
    int16_t decided[V27RX_MAX_SYMBOLS];
    float work[2 * V27_BLOCK];
    float recovered[2 * V27_BLOCK];
} V27RX_SIGNAL;

struct V27RX {
    FAX_RX_CONFIG cfg;
    uint32_t status;
    const float *pointsI;
    const float *pointsQ;
    const int16_t *pointCount;
    FAX_PROTOCOL *protocol;
    V27RX_SIGNAL *signal;
    int16_t trainingType; // 0 short, 1 long
    int16_t owned;
};

enum { V27TX_MAX_SYMBOLS = 32 };

typedef struct V27TX_SIGNAL {
    int16_t rate;
    int16_t bits;
    SDMv27 scrambler;
    SMC encoder;
    PPS shaper;
    MRF resampler;
    uint16_t words[V27TX_MAX_SYMBOLS];
    float pointI[V27TX_MAX_SYMBOLS];
    float pointQ[V27TX_MAX_SYMBOLS];
    int32_t pointIndex[V27TX_MAX_SYMBOLS];
    float work[2 * V27_BLOCK];
} V27TX_SIGNAL;

struct V27TX {
    FAX_TX_CONFIG cfg;
    uint32_t status;
    FAX_PROTOCOL *protocol;
    V27TX_SIGNAL *signal;
    int16_t trainingType;
    int16_t owned;
};

// 10 log10((9 - e) / e) of the equaliser's mean error e, held to 0 ... 100
// dB.
float GetSNRV27(const V27RX *modem);

#endif
