// The V.32/V.32bis pump's half-duplex segment framework and its chains:
// the transmitter (segments of pattern, scrambled, TRN, data, silent or
// tone symbols through the encoder of the transmit mode, the pulse shaper
// at 2400 baud on 1800 Hz and the 7200 -> 8000 converter) and the receiver
// (8000 -> 7200, AGC, timing recovery, the equaliser with the receive
// mode's slicer, the descrambler) with its detectors (tone, no signal,
// rate sequence, sequence, E after a rate word, epoch, data, error, null),
// the rate codes and the rate and E words of the exchange.
//
// A segment ends when its symbols are sent, possibly inside a block; the
// next segment, set by the next-state function the transmitter calls
// then, fills the rest of the block.  A detector that completes calls the
// receiver's next-state function; one that runs past the segment limit
// (the timeout in symbols) ends the start-up with its failure status.
//
// Callers: the V.32/V.32bis pump on the sample path, inside its float
// section; create and free where the pump is created and deleted.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_V32_FRAMEWORK_H
#define MEROVIA_MODEM_CORE_LOWSPEED_V32_FRAMEWORK_H

#include "lowspeed/fsk_filters.h"
#include "lowspeed/qrk.h"
#include "lowspeed/timing.h"
#include "lowspeed/tone.h"
#include "lowspeed/v32_signal.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Per block index: symbols and samples per block, turnaround delay.
extern const int16_t V32_SYMBOL_LEN[2];
extern const int16_t V32_SAMPLE_LEN[2];
extern const int16_t V32_TURNAROUND_DLY[2];
enum { V32_MAX_SYMBOLS = 48, V32_MAX_SAMPLES = 160 };
// Symbols one received block can give (the timing recovery may add some).
enum { V32_RX_SYMBOLS_MAX = V32_MAX_SYMBOLS + 8 };

// Rate codes and their words.
enum {
    V32_RATE_4800 = 0,
    V32_RATE_9600 = 1,
    V32_RATE_9600T = 2,
    V32_RATE_7200 = 3,
    V32_RATE_12000 = 4,
    V32_RATE_14400 = 5,
    V32_RATE_NONE = 6,
    V32_RATE_CODES = 7
};
extern const uint16_t V32_RATE_SEQ[V32_RATE_CODES];
extern const uint16_t V32_ESEQ[V32_RATE_CODES];
extern const uint8_t V32_CONNECT[V32_RATE_CODES];
extern const uint16_t RATEv32[6];
#define V32_NO_COMMON_RATE 0x0111 // sent in place of entry 6
// Register patterns of the sequence detector.
#define V32_MASK_TWO_WORDS 0xF111F111u
#define V32_PATTERN_TWO_RATES 0x01110111u
#define V32_PATTERN_RATE_THEN_E 0x0111F111u

// Status codes and flags of the start-up the framework sets.
enum {
    V32_ST_NO_TONE = 16,
    V32_ST_NO_SILENCE = 17,
    V32_ST_NO_REVERSAL = 18,
    V32_ST_NO_SEQUENCE = 19,
    V32_ST_NO_S = 20,
    V32_ST_NO_EPOCH = 21,
    V32_ST_BAD_MODE = 23
};
#define V32_FLAG_CONNECT 0x01
#define V32_FLAG_FAILED 0x02
#define V32_FLAG_LATE_E 0x04

// The configured rate (bit/s) and trellis choice as a rate code.
int V32_rate_code(int bitRate, int trellis9600);
// The first rate both words offer: 5, 4, 2 or 1, 3, 0, else 6.
int SeqToRate(uint16_t received, uint16_t own);
// The rate a received word names.
int DecodeRateSeq(uint16_t word);
// The answer to a received rate word given the own rate code.
uint16_t CodeRateSeq(uint16_t received, int ownCode);
uint16_t CodeESeq(uint16_t rateWord);

// The handshake registers: the round trip (0), the rate and E words of
// the exchange (1 … 4).
enum { V32_REGISTERS = 5 };
typedef struct V32_REGS {
    int32_t value[V32_REGISTERS];
} V32_REGS;
// An index above 4 reads 0 and writes nothing.
void StoreReg(V32_REGS *regs, int index, int32_t value);
int32_t ReadReg(const V32_REGS *regs, int index);

// ---- transmitter ---------------------------------------------------------------

struct V32_TX;
typedef int (*V32_TX_STEP)(struct V32_TX *tx, int symbols);
typedef void (*V32_NEXT)(void *context);

typedef struct V32_GEN {
    uint32_t pattern;
    int16_t patternBits; // w
    int16_t symbolBits;  // b
    int16_t position;    // symbols of the pattern sent
    int16_t reserved;
} V32_GEN;

typedef struct V32_TX {
    SMCv32 encoder;
    SDMv32 scrambler;
    PPS shaper;
    MRF converter;
    V32_RING_T ring;
    SMC_BUFFER buffer;  // the shaper's view of the ring
    TONE *tone;         // of the tone step, the pump's
    int16_t mode;       // transmit mode
    int16_t blockIndex; // 0 or 1
    V32_TX_STEP step;
    int32_t remaining; // symbols of the segment
    V32_GEN gen;
    V32_NEXT next;
    void *context;
    // The block in progress.
    const uint32_t *data; // transmit data, one symbol a word
    int32_t dataUsed;
    float at7200[3 * V32_MAX_SYMBOLS + 4];
    int32_t filled; // samples at 7200 Hz in the block
    int32_t symbolsLeft;
    uint8_t status; // V32_ST_BAD_MODE after a mode it cannot send
    uint8_t flags;
} V32_TX;

// Answers 1, or 0 after freeing what it allocated.
int V32_tx_init(V32_TX *tx, int role, int blockIndex, float gain);
void V32_tx_free(V32_TX *tx);
void InitGenSequence(V32_GEN *gen, uint32_t pattern, int patternBits, int symbolBits);
// The next pattern symbol.
uint16_t GenSequence(V32_GEN *gen);
// Starts a segment of `length` symbols (a long one for the open-ended
// steps); the next-state function runs when it ends.
void V32_tx_segment(V32_TX *tx, V32_TX_STEP step, int32_t length);
// 1, or 0 for a mode it cannot send: status V32_ST_BAD_MODE and
// V32_FLAG_FAILED, the mode unchanged.
int SetTxModeV32(V32_TX *tx, int mode);
void SeedScramblerV32(V32_TX *tx, uint32_t value);
// Encodes count symbols in the current mode and shapes them into the
// block's 7200 Hz samples.
void ModDataV32(V32_TX *tx, const uint16_t *symbols, int count);
void TxNoCarrierV32(V32_TX *tx, int count);
// One block: the block's symbols from the steps, then 8000 Hz samples
// (V32_SAMPLE_LEN of the block index) into out.  data: the transmit data
// the data step takes (V32_SYMBOL_LEN words).
int V32TxHdxModem(V32_TX *tx, const uint32_t *data, float *out);

int TxHdxCarrierState(V32_TX *tx, int symbols);
int TxHdxScrSequence(V32_TX *tx, int symbols);
int TxHdxData(V32_TX *tx, int symbols);
int TxHdxTRN(V32_TX *tx, int symbols);
int TxHdxNoCarrier(V32_TX *tx, int symbols);
int TxHdxFinishFrame(V32_TX *tx, int symbols);
int TxHdxNull(V32_TX *tx, int symbols);
// The tone object's tone at 8000 Hz for the whole block it runs in (the
// start-up sends it in blocks of its own).
int TxHdxTone(V32_TX *tx, int symbols);

// ---- receiver ------------------------------------------------------------------

typedef struct V32_DET {
    uint32_t shiftRegister;
    uint32_t pattern;
    uint32_t mask;
    uint32_t outputMask;
    int16_t symbolBits;
    int16_t reserved;
    uint32_t word; // the last matched word
} V32_DET;

void InitDetSequence(V32_DET *det, uint32_t pattern, uint32_t mask, uint32_t outputMask,
                     int symbolBits);
// Shifts a symbol in; 1 on a match (the matched word kept).
int DetSequence(V32_DET *det, uint16_t symbol);

// What the receiver looks for after each symbol, so that a mode change
// takes effect at the next symbol.
enum { V32_WATCH_NONE = 0, V32_WATCH_RATES = 1, V32_WATCH_SEQUENCE = 2, V32_WATCH_E = 3 };

struct V32_RX;
typedef void (*V32_RX_DETECTOR)(struct V32_RX *rx, const float *samples, uint32_t *rxData);

typedef struct V32_RX {
    V32_SLICING slicing; // equaliser and slicer state
    MRF converter;
    AGC agc;
    SRE timing;
    SDMv32 descrambler;
    TONE *tone;      // of the tone detectors, the pump's
    MTD *sTones;     // S's three tones, the pump's
    int16_t sOnData; // the S tones are looked for in the demodulated signal
    int16_t mode;
    int16_t blockIndex;
    int16_t descramblerOn;
    V32_DET det;
    V32_RX_DETECTOR detector;
    int32_t elapsed; // symbols of the current detector
    int32_t limit;   // symbols
    int32_t sinceE;  // symbols since the E word, -1 before it
    int16_t watch;   // what the symbol watch looks for (V32_WATCH_*)
    int16_t matched; // the watch found it in the last block
    V32_NEXT next;
    void *context;
    V32_TX *tx; // told to stop sending at a failure
    uint8_t status;
    uint8_t flags;
    int16_t rateCode; // of the E word taken
    uint16_t rateWord;
    uint16_t eWord;
    int32_t symbols; // delivered by the last block
    uint16_t codes[V32_RX_SYMBOLS_MAX];
    float at7200[V32_MAX_SAMPLES + 4]; // the last block after rate change and AGC
    int32_t at7200Count;
} V32_RX;

// Answers 1, or 0 after freeing what it allocated.  timeoutMs sets the
// segment limit (timeout x 2.4 symbols).
int V32_rx_init(V32_RX *rx, int role, int blockIndex, uint32_t timeoutMs);
void V32_rx_free(V32_RX *rx);
// 1, or 0 for a mode it cannot receive: the start-up fails with
// V32_ST_BAD_MODE, the mode unchanged.
int SetRxModeV32(V32_RX *rx, int mode);
// Equaliser adaptation: 1 stopped, 2 adapting without carrier tracking,
// 3 adapting with it.
void SetAdaptEqV32(V32_RX *rx, int mode);
// Demodulates a block of 8000 Hz samples; the symbols go to rx->codes,
// descrambled when the descrambler is on; answers their count.
int DemodDataV32(V32_RX *rx, const float *samples, int count);
void V32_rx_detector(V32_RX *rx, V32_RX_DETECTOR detector);
// One block: the current detector over V32_SAMPLE_LEN samples; the
// received data (one symbol a word, at most V32_RX_SYMBOLS_MAX) into
// rxData, answers their count.
int V32RxHdxModem(V32_RX *rx, const float *samples, uint32_t *rxData);

void RxHdxTone(V32_RX *rx, const float *samples, uint32_t *rxData);
void RxHdxSTone(V32_RX *rx, const float *samples, uint32_t *rxData);
void RxHdxNoSignal(V32_RX *rx, const float *samples, uint32_t *rxData);
void RxHdxRateSequence(V32_RX *rx, const float *samples, uint32_t *rxData);
void RxHdxSequence(V32_RX *rx, const float *samples, uint32_t *rxData);
void RxHdxSequenceE(V32_RX *rx, const float *samples, uint32_t *rxData);
void RxHdxEpoch(V32_RX *rx, const float *samples, uint32_t *rxData);
void RxHdxToneData(V32_RX *rx, const float *samples, uint32_t *rxData);
void RxHdxData(V32_RX *rx, const float *samples, uint32_t *rxData);
void RxHdxError(V32_RX *rx, const float *samples, uint32_t *rxData);
void RxHdxNull(V32_RX *rx, const float *samples, uint32_t *rxData);

#ifdef __cplusplus
}
#endif

#endif
