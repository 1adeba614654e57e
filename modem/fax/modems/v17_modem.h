// The V.17 modem's records, its signal mapping and its Viterbi decoder's
// rate sets, for its halves and their tests.
#ifndef MEROVIA_MODEM_FAX_MODEMS_V17_MODEM_H
#define MEROVIA_MODEM_FAX_MODEMS_V17_MODEM_H

#include "lowspeed/scrambler.h"
#include "lowspeed/timing.h"
#include "lowspeed/vtb_decoder.h"
#include "modems/modem_base.h"

enum V17TxState {
    V17TX_START = 0,
    V17TX_SILENCE = 1,
    V17TX_TEP = 2,
    V17TX_TEP_SILENCE = 3,
    V17TX_ALTERNATIONS = 4,
    V17TX_CONDITIONING = 5,
    V17TX_BRIDGE = 6,
    V17TX_SCRAMBLED_ONES = 7,
    V17TX_DATA = 8,
    V17TX_TRAILER = 9,
    V17TX_END_SILENCE = 10,
    V17TX_IDLE = 11
};

// The training segments in symbols.
enum {
    V17_SILENCE_SYMBOLS = 48,
    V17_TEP_SYMBOLS = 480,
    V17_ALT_SYMBOLS = 256,
    V17_EQCOND_LONG_SYMBOLS = 2976,
    V17_EQCOND_SHORT_SYMBOLS = 38,
    V17_BRIDGE_SYMBOLS = 64,
    V17_SCR1_SYMBOLS = 48,
    V17_TRAILER_SYMBOLS = 32,
    V17_BLOCK = 160,
    V17RX_TAPS = 50,
    V17_SAMPLES_PER_SYMBOL = 3
};

// The conditioning segment's scrambler start, the bridge's repeated 16
// bits (two a symbol, the first bit in time the most significant).
const uint32_t V17_EQCOND_SEED = 0x2ECDD5;
const uint16_t V17_BRIDGE_PATTERN = 273;

// Bits per symbol by rate index 0 … 3 (7200 … 14400 bit/s).
extern const int16_t V17TX_SYM_SIZE[4];
int V17_rate_index(int32_t bitRate); // -1 for a rate outside the four

// ---- signal mapping -------------------------------------------------------------------

// The encoders: 0 differential (2 bits a symbol on A … D), 1 absolute
// (symbol 0 … 3 is A … D), 2 trellis (the rate's constellation).  A word
// equal to the constellation size is no carrier.  The carrier is taken by
// turning each symbol's point three quarters further than the last.
enum { SMCv17_DIF = 0, SMCv17_ABS = 1, SMCv17_TCM = 2 };

typedef struct SMCv17_CONFIG {
    int16_t uncoded; // trellis: bits outside the code, 1 … 4
    int16_t size;    // constellation size: 16, 32, 64, 128
} SMCv17_CONFIG;

typedef struct SMCv17 {
    SMCv17_CONFIG cfg;
    int16_t encoder;  // SMCv17_DIF, _ABS, _TCM
    int16_t option;   // the starting dibit (trellis) or quadrant (differential)
    int16_t turn;     // the carrier's quarter turns, 0 … 3
    int16_t quadrant; // of the last training point sent
    int16_t state;    // trellis state
    int16_t dibit;    // last differentially coded dibit of the trellis
    int16_t rate;     // index
} SMCv17;

extern const SMCv17_CONFIG SMCv17_CFG; // 14400 bit/s
void SMCv17_init(SMCv17 *encoder, const SMCv17_CONFIG *config);
// The rate's trellis set-up (index 0 … 3), keeping the encoder's state.
void SMCv17_set_rate(SMCv17 *encoder, int rateIndex);
void SMCv17_encoder_dif(SMCv17 *encoder, SMC_BUFFER *buffer, const uint16_t *words, int n);
void SMCv17_encoder_abs(SMCv17 *encoder, SMC_BUFFER *buffer, const uint16_t *words, int n);
void SMCv17_encoder_tcm(SMCv17 *encoder, SMC_BUFFER *buffer, const uint16_t *words, int n);
// The untouched point of a trellis index at a rate (the grid of
// V17_TRAIN_I), silence beyond the constellation.
void SMCv17_point(int rateIndex, int index, float *i, float *q);

// ---- the Viterbi decoder's rate sets --------------------------------------------------

// The decoder's rate sets by rate index; V.17's trellis constellations are
// V.32bis's, so they name the same maps, regions and bounds.
extern const VTB_RATE VTBv17_RATES[4];
// Clears the decoder for a rate index; any other index is 3.
void VTBv17_init(VTB *decoder, int rateIndex);
// A point on the grid of SMCv17_point as the decoder reads it.
void VTBv17_scale(int rateIndex, float *i, float *q);

// ---- the receiver ---------------------------------------------------------------------

enum V17RxState {
    V17RX_START = 0,
    V17RX_EPOCH = 1,
    V17RX_TRAINING = 2,
    V17RX_BRIDGE = 3,
    V17RX_SCRAMBLED_ONES = 4,
    V17RX_DATA = 5,
    V17RX_IDLE = 6,
    V17RX_ERROR = 7
};

// The receiver's counters in blocks.
enum { V17RX_EPOCH_BLOCKS = 5, V17RX_LONG_BLOCKS = 62, V17RX_SHORT_BLOCKS = 1 };

// What the slicers are doing.
enum V17Stage {
    V17_STAGE_AB = 0,     // carrier and alternations, the epoch awaited
    V17_STAGE_EQTRN = 1,  // the conditioning, decisions from the reference
    V17_STAGE_BRIDGE = 2, // the four points, decision-directed
    V17_STAGE_DATA = 3    // the rate's slicer and the Viterbi decoder
};

// The decoder state beside the equaliser (its first member, so that the
// slicers reach it).
typedef struct DECv17 {
    int16_t rate;
    int16_t stage; // V17Stage
    int16_t shortTraining;
    int16_t counter;     // symbols in the stage
    int16_t previous[2]; // the last two decisions
    int16_t run;         // alternations in a row
    int16_t rotation;    // quarter turns the carrier locked off the training points
    int16_t misses;      // alternations: symbols since a steady run broke; conditioning:
                         // its first symbols not turned against the alternations
    int16_t parity;      // of the symbol count: which of the two alternations is due
    float pairI[2];      // the two alternations as received, smoothed
    float pairQ[2];      //   (the conditioning begins by turning them half round)
    uint32_t reference;  // the conditioning's register
    int32_t decoded;     // symbols through the Viterbi decoder
    int16_t bridgeFound; // bridge patterns the local detector recognised
    int16_t lastPoint;   // of the bridge
    SDM bridgeDescrambler;
    faxdsp::SGD *sgd; // the local training-symbol generator and detector
    VTB vtb;
} DECv17;

typedef struct V17RX_SLICING {
    faxdsp::FSE equaliser;
    DECv17 dec;
} V17RX_SLICING;

// Clears the decoder state for a rate index; sets up its local symbol
// generator, a new one when fresh (else the one held); 0 when it cannot be
// had.
int DECv17_init(DECv17 *decoder, int rateIndex, int shortTraining, int fresh);

typedef struct V17RX_SIGNAL {
    V17RX_SLICING slicing; // first
    int16_t rate;
    int16_t bits;
    int16_t present;
    int16_t stored; // StoreCoef wrote rate and taps
    int16_t storedRate;
    faxdsp::AGC agc;
    MRF resampler;
    SRE timing;
    SDM descrambler;
    faxdsp::MTD *tones; // the start state's tone detector
    float storedI[V17RX_TAPS];
    float storedQ[V17RX_TAPS];
    int16_t decided[V17RX_MAX_SYMBOLS];
    float work[V17_BLOCK];
    float recovered[V17_BLOCK];
} V17RX_SIGNAL;

struct V17RX {
    FAX_RX_CONFIG cfg;
    uint32_t status;
    const float *pointsI;
    const float *pointsQ;
    const int16_t *pointCount;
    FAX_PROTOCOL *protocol;
    V17RX_SIGNAL *signal;
    int16_t owned;
};

// 10 log10((E - e) / e) of the equaliser's mean error e, E the rate's
// mean point power, held to 0 ... 100 dB.
float GetSNRV17(const V17RX *modem);

// ---- the transmitter ------------------------------------------------------------------

typedef struct V17TX_SIGNAL {
    int16_t rate; // index
    int16_t bits; // per data symbol
    int16_t shortTraining;
    int16_t tep;
    SDM scrambler;
    SMCv17 encoder;
    PPS shaper;
    MRF resampler;
    int16_t alternation;
    int16_t bridgeStep; // dibit of V17_BRIDGE_PATTERN next sent
    int32_t sent;       // symbols since the start state
    int32_t training;   // symbols before the first data symbol
    uint16_t words[V17_SYMBOLS_PER_BLOCK];
    float pointI[V17_SYMBOLS_PER_BLOCK];
    float pointQ[V17_SYMBOLS_PER_BLOCK];
    int32_t pointIndex[V17_SYMBOLS_PER_BLOCK];
    float work[V17_BLOCK];
} V17TX_SIGNAL;

struct V17TX {
    FAX_TX_CONFIG cfg;
    uint32_t status;
    FAX_PROTOCOL *protocol;
    V17TX_SIGNAL *signal;
    int16_t owned;
};

#endif
