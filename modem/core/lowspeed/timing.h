// Symbol timing recovery of the QAM and PSK receivers: the received
// signal at 7200 Hz is resampled through a 10-phase interpolating filter
// whose phase a second-order loop moves; the loop measures, over whole
// symbols, the phase of the symbol-rate component a band-edge filter
// extracts.  The record tells whether a symbol clock is present (locked)
// and whether the loop has reached fine tracking.
//
// Callers: the V.22/V.22bis and V.32/V.32bis pumps on the sample path,
// between the AGC and the equaliser, inside their float section.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_TIMING_H
#define MEROVIA_MODEM_CORE_LOWSPEED_TIMING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SRE_CONFIG {
    int16_t blockLength;  // interpolated samples per symbol
    int16_t coarseBlocks; // symbol blocks per decision
    int16_t fineBlocks;
    int16_t acquisition; // decisions
    int16_t taps;        // of the prototype: 10 phases times the history
    int16_t reserved0;
    const float *prototype; // taps + 1
    const float *bandEdge;  // b0 … b10
    const float *xClock;    // cos(2 pi k / block length)
    const float *yClock;    // sin
    const float *k1;        // proportional gain by tracking state
    const float *k2;        // integral gain by tracking state
    float lockOn;           // energy
    float lockOff;
    float leaveFine; // smoothed error, samples
    float enterFine;
    int32_t pump;
} SRE_CONFIG;

typedef struct SRE {
    SRE_CONFIG cfg;
    int16_t state; // 0 acquisition, 1 coarse, 2 fine
    float integrator;
    float smoothedError; // samples
    float energy;
    int16_t locked;
    int16_t coarse; // until fine tracking is first reached, and after a loss of lock
    int16_t trackingEnable;
    int16_t historyLength;
    int16_t writeIndex;
    float *taps;
    float *history;
    float *z; // band-edge filter state z0 … z5
    float cosinePart;
    float sinePart;
    float fraction; // 0 … 1
    int16_t phase;  // 0 … 9 between outputs
    int16_t blocksPerDecision;
    int16_t acquired;
    int16_t blocks;
    int16_t position;
    int16_t needed; // input samples before the next output
    int16_t allocatedTaps;
} SRE;

#define SRE_KEEP_ARRAYS (-1)

// 1, or 0 after freeing what it allocated (no memory, tables missing, no
// block length, fewer than 10 taps).  With SRE_KEEP_ARRAYS the arrays of
// an earlier call are kept (config may be the record's own); a
// configuration with more taps than were allocated is refused and the
// record is left as it was.
int SRE_init(SRE *timing, const SRE_CONFIG *config, int allocate);
// Consumes all n samples and answers the number of outputs, at most
// n + 2: out must hold that many.  A timing correction that would go past
// that bound in one call loses its repeated sample.
int SRE_recover(SRE *timing, const float *in, float *out, int n);
void SRE_free(SRE *timing);
float extract_baud(SRE *timing, float sample);
void phs_adj(SRE *timing);

extern const SRE_CONFIG SREv22_CFG;
extern const SRE_CONFIG SREv32_CFG;
extern const float SREv22_XB_COFFS_FC1200[11];
extern const float SREv22_XB_COFFS_FC2400[11];
extern const float SREv32_XB_COFFS[11];
extern const float SREv22_PLL_K1[3];
extern const float SREv22_PLL_K2[3];
extern const float SREv32_PLL_K1[3];
extern const float SREv32_PLL_K2[3];
// Written by the table generator.
extern const float SREv22_COFFS[271];
extern const float SREv32_COFFS[181];
extern const float SREv22_xCLOCK[12];
extern const float SREv22_yCLOCK[12];
extern const float SREv32_xCLOCK[3];
extern const float SREv32_yCLOCK[3];

#ifdef __cplusplus
}
#endif

#endif
