// The symbol-driven echo canceller of the full-duplex QAM pump (three
// samples per symbol, 2400 baud at 7200 Hz).  Complex transversal filters
// over the pump's own transmitted symbols, one coefficient set per sample
// phase, model the near-end echo and the far-end echo (the latter behind a
// bulk delay); the estimate is taken off each received sample in place.
// The filters adapt by LMS per sample or by a decimated block update, and
// a small phase-locked loop follows the frequency offset (phase roll) of
// the far echo.  The near-end coefficients are captured for the
// diagnostics screen at the start of every call.
//
// The symbol history is a ring the pump fills with the codes of the
// symbols it sends.  Both readers walk down the ring (from index i to
// i - 1, wrapping from 0 to H - 1), one position per symbol.  The pump
// writes each code at or below the near-end read position, in the same
// direction, before the reader takes it; a code the near reader takes at
// the end of a symbol enters the lines for the next one.  The far reader
// trails the near reader by the bulk delay plus the guard, so the far
// lines see a symbol delay + guard symbols after the near lines.
//
// A symbol code's high byte selects a ring (its scale, and a row of the
// maps and of the phase table, 256 points each: one per low byte); its
// two low bits select the entry of the ring's row of four in the
// magnitude table.  A table the configuration leaves null reads as zero,
// and a missing loop gain holds the loop still.
//
// Callers: the V.32/V.32bis pump on the sample path, inside its float
// section; the diagnostics path of the stream layer reads the capture.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_ECHO_CANCELLER_H
#define MEROVIA_MODEM_CORE_LOWSPEED_ECHO_CANCELLER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { ECC_POINTS_PER_ROW = 256, ECC_MAGNITUDES_PER_ROW = 4, ECC_CAPTURE = 240 };

typedef struct ECC_CONFIG {
    int16_t baseDelay;      // far-echo base delay, symbols (480)
    int16_t nearLength;     // Nn, symbols
    int16_t farLength;      // Nf, symbols
    int16_t blockLength;    // B, symbols per block update
    int16_t rollPeriod;     // R, symbols between phase-roll loop runs
    int16_t decimation;     // M, symbols between errors kept for block updates
    float rollHigh;         // detector output above which the loop runs fast
    float rollLow;          // below which it runs slow
    float rollDecision;     // factor of the detector power for a decision
    const float *scale;     // by ring
    const float *imap;      // [ring][ECC_POINTS_PER_ROW]
    const float *qmap;      // [ring][ECC_POINTS_PER_ROW]
    const float *magnitude; // [ring][ECC_MAGNITUDES_PER_ROW]
    const float *phase;     // [ring][ECC_POINTS_PER_ROW], radians
    const float *k1;        // phase gain, fast and slow
    const float *k2;        // frequency gain, fast and slow
    int32_t initialCode;    // fills the history
    int32_t pump;           // the pump's own word
} ECC_CONFIG;

// The built-in configuration: 480, 40, 4, 64, 8, 4, 0.001, 0.00026, 1.57,
// no tables.
extern const ECC_CONFIG ECC_CFG;

typedef struct ECC {
    ECC_CONFIG cfg;
    int16_t delay; // D, bulk delay of the far echo in symbols, set before ECC_init
    int16_t guard; // symbols (48), set before ECC_init

    int16_t measureOff; // energies not measured
    int16_t rollMode;   // 0 fast, 1 slow
    int16_t spare;
    int16_t one;       // 1 from ECC_init
    int16_t blockMode; // 0 LMS per sample, 1 block updates
    int16_t nearAdapt;
    int16_t farAdapt;
    int16_t rollOn; // phase-roll compensation

    float inputEnergy;
    float residualEnergy;

    int16_t *history;
    int32_t historyLength; // H = delay + guard + base delay
    int32_t nearRead;
    int32_t farRead;

    // In-phase and negated quadrature values of the symbols, newest at the
    // position; the extended lines hold B symbols more for block updates.
    float *nearI, *nearQ;
    int32_t nearPos;
    float *nearExtI, *nearExtQ;
    int32_t nearExtPos;
    float *farI, *farQ;
    int32_t farPos;
    float *farExtI, *farExtQ;
    int32_t farExtPos;

    // Per sample phase: near in-phase, near quadrature, far in-phase, far
    // quadrature (2 (Nn + Nf) values).
    float *coefficients[3];
    // Per sample phase, newest first: the errors kept every M symbols.
    float *errors[3];
    int32_t errorCount; // B / M + 1

    // Newest first: far estimates and errors of the last 3R + 1 samples.
    float *rollEstimates;
    float *rollErrors;

    float mu;
    int32_t decimationCount;
    int32_t phase; // sample phase 0 … 2
    int32_t blockSymbol;
    int32_t rollSymbol;
    int32_t rollPeriod; // R

    float frequency; // radians per loop run
    float loopPhase; // radians, [0, 2 pi)
    float detectorPower;
    float detectorOutput;
    float accumulator;
    float decisionStep;

    // What the arrays were allocated for; a re-initialisation that keeps
    // them takes no more.
    int32_t maxHistory;
    int32_t maxNear;
    int32_t maxFar;
    int32_t maxBlock;
    int32_t maxErrors;
    int32_t maxRoll;
} ECC;

#define ECC_KEEP_ARRAYS (-1)

// Copies the configuration (ECC_CFG when null) and resets the canceller;
// allocates its arrays unless allocate is ECC_KEEP_ARRAYS.  Answers 1, or
// 0 for a bad configuration or delay, for no memory (after freeing what
// it allocated) or, keeping the arrays, for more history or longer lines
// than were allocated (the canceller is then left as it was).
int ECC_init(ECC *canceller, const ECC_CONFIG *config, int allocate);
// Cancels the echo in the n samples in place and adapts; answers the
// number of symbols completed.  A call may end inside a symbol.
int ECC_cancel(ECC *canceller, float *samples, int n);
// Frees every array (not the record).
void ECC_free(ECC *canceller);

// Diagnostics: up to `maximum` captured near-end coefficient points (two
// signed 32-bit values each), emptying the capture.
int STRM_VXX_DP_GetEcho(int32_t *buffer, int maximum);

#ifdef __cplusplus
}
#endif

#endif
