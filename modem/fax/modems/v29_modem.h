// The V.29 modem's records, for its two halves and their tests.
#ifndef MEROVIA_MODEM_FAX_MODEMS_V29_MODEM_H
#define MEROVIA_MODEM_FAX_MODEMS_V29_MODEM_H

#include "lowspeed/scrambler.h"
#include "lowspeed/timing.h"
#include "modems/modem_base.h"

enum V29RxState {
    V29RX_START = 0,
    V29RX_EPOCH = 1,
    V29RX_TRAINING = 2,
    V29RX_DATA = 3,
    V29RX_IDLE = 4,
    V29RX_ERROR = 5
};
enum V29TxState {
    V29TX_START = 0,
    V29TX_QUIET = 1,
    V29TX_ALTERNATIONS = 2,
    V29TX_CONDITIONING = 3,
    V29TX_SCRAMBLED_ONES = 4,
    V29TX_DATA = 5,
    V29TX_IDLE = 6
};

// The training segments in symbols; the receiver's counters in blocks.
enum {
    V29_QUIET_SYMBOLS = 48,
    V29_ALT_SYMBOLS = 128,
    V29_EQCOND_SYMBOLS = 384,
    V29_SCR1_SYMBOLS = 48,
    V29RX_EPOCH_BLOCKS = 3,
    V29RX_TRAINING_BLOCKS = 8,
    V29_BLOCK = 160,
    V29_SAMPLES_PER_SYMBOL = 3,
    V29_BAUD = 2400,
    V29_EQCOND_SEED = 42 // 0101010
};

// Training symbols as indices of the constellation (phase j * 45 degrees,
// + 8 for the high amplitude): A, B, C and D of the two rates.
enum {
    V29_SYMBOL_A = 4,
    V29_SYMBOL_B_9600 = 15,
    V29_SYMBOL_B_7200 = 7,
    V29_SYMBOL_C = 0,
    V29_SYMBOL_D_9600 = 11,
    V29_SYMBOL_D_7200 = 3
};

typedef struct V29RX_SIGNAL {
    int16_t bits; // per symbol: 4 at 9600, 3 at 7200
    int16_t present;
    faxdsp::AGC agc;
    MRF resampler;
    SRE timing;
    faxdsp::FSE equaliser;
    SDM descrambler;
    int16_t previousPhase;    // of the last decided point, for the differential code
    int16_t patternRun;       // decisions that kept the alternation
    int16_t epoch;            // 1 once the alternation broke
    int32_t sinceEpoch;       // symbols from the first one after the break
    int32_t dataStart;        // the symbol count at which data starts
    float lastI[2], lastQ[2]; // the last equalised points, newest first
    int16_t flipped;          // the last point broke a run of alternations
    float firstTurn;          // its likeness to the point two before
    int16_t steady;           // points in a row like the one before (a tone)
    uint16_t reg;             // the conditioning sequence's register, at the next symbol
    int16_t followTiming;     // until the epoch: decisions on the timing's symbol phase
    int16_t missedEpoch;      // training ended on the counters alone
    int16_t decided[V29RX_MAX_SYMBOLS];
    float work[V29_BLOCK];      // the block at 7200 samples per second
    float recovered[V29_BLOCK]; // and after the timing recovery
} V29RX_SIGNAL;

struct V29RX {
    FAX_RX_CONFIG cfg;
    uint32_t status;
    // For monitoring: the equaliser's output points and their count.
    const float *pointsI;
    const float *pointsQ;
    const int16_t *pointCount;
    FAX_PROTOCOL *protocol;
    V29RX_SIGNAL *signal;
    int16_t owned;
};

typedef struct V29TX_SIGNAL {
    int16_t bits;
    SDM scrambler;
    SMC encoder;
    PPS shaper;
    MRF resampler;
    uint16_t reg; // the conditioning sequence's 7-bit register
    int16_t alternation;
    uint16_t words[V29_SYMBOLS_PER_BLOCK];
    float pointI[V29_SYMBOLS_PER_BLOCK];
    float pointQ[V29_SYMBOLS_PER_BLOCK];
    int32_t pointIndex[V29_SYMBOLS_PER_BLOCK];
    float work[V29_BLOCK];
} V29TX_SIGNAL;

struct V29TX {
    FAX_TX_CONFIG cfg;
    uint32_t status;
    FAX_PROTOCOL *protocol;
    V29TX_SIGNAL *signal;
    int16_t owned;
};

// 10 log10((13.5 - e) / e) of the equaliser's mean error e, held to
// 0 ... 100 dB.
float GetSNRV29(const V29RX *modem);
// The conditioning sequence: symbols C (0) or D by the register's lowest
// bit, the register shifting right with bit 0 XOR bit 1 into bit 6.
// out null: only the register moves on.
void GenEQTrnSequenceV29(uint16_t *reg, uint16_t symbolD, uint16_t *out, int n);

#endif
