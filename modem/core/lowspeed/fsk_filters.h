// FSK demodulator with bit timing and phase-continuous FSK modulator (the
// Bell 103 pump), the polyphase rational-rate receive filter and the
// polyphase transmit pulse shaper with built-in modulation (the V.22,
// V.32 and Bell 103 pumps).  Each copies its configuration block.
//
// Callers: those pumps on the sample path, inside their float section;
// init and free where the pump is created and deleted.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_FSK_FILTERS_H
#define MEROVIA_MODEM_CORE_LOWSPEED_FSK_FILTERS_H

#include "lowspeed/qrk.h"
#include "lowspeed/scrambler.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Passed as `allocate`: keep the arrays of an earlier init.
#define DSP_KEEP_ARRAYS (-1)

typedef struct FSD_CONFIG {
    const float *bandPass; // FIR taps
    int32_t bandPassTaps;  // N
    int32_t delay;         // discriminator delay d in samples, below N
    const float *lowPass;  // biquads, Part of the toolkit's cascade form
    int32_t lowPassSections;
    float threshold;       // dead zone +-T
    int16_t polarity;      // bit for a positive discriminator
    int16_t samplesPerBit; // B
    int32_t diagnostics;   // low-pass outputs kept
} FSD_CONFIG;

typedef struct FSD {
    FSD_CONFIG cfg;
    float *line;
    int32_t index;
    float *lowPassState;
    float *diagnostic;
    int32_t diagnosticIndex;
    uint32_t bit;
    int32_t counter;
    int32_t disagreements;
    float timing;
} FSD;

// Filters and taps null: the caller fills them in.
extern const FSD_CONFIG FSD_CFG;

// 1, or 0 after freeing what it allocated (no memory, no taps, a delay
// not below the taps or fewer than 2 samples per bit).
int FSD_init(FSD *demodulator, const FSD_CONFIG *config, int allocate);
// Writes at most one bit per B/2 samples into bits; answers how many.
int FSD_demodulate(FSD *demodulator, const float *samples, uint32_t *bits, int n);
// The bit synchroniser alone, on one decided bit: writes at bits[position]
// when a bit is due and answers the next position.  A decision changes the
// current bit once B/2 samples since the last output bit disagreed with it,
// consecutive or not.
int bit_sync(FSD *demodulator, uint32_t bit, uint32_t *bits, int position);
void FSD_free(FSD *demodulator);

typedef struct FSM_CONFIG {
    float frequency0;
    float frequency1;
    float wholeSamplesPerBit;
    float fractionalSamplesPerBit; // clamped to -1 … 1
    float amplitude;
} FSM_CONFIG;

typedef struct FSM {
    FSM_CONFIG cfg;
    float increment[2];
    float fraction;
    QRK_PHASOR phasor;
} FSM;

// Runs at 7200 samples per second.
void FSM_init(FSM *modulator, const FSM_CONFIG *config);
// Writes the samples of n bits (each whole + 1 samples at most); answers
// how many.
int FSM_modulate(FSM *modulator, const uint32_t *bits, float *out, int n);

typedef struct MRF_CONFIG {
    int16_t interpolation;     // L
    int16_t decimation;        // M
    const float *coefficients; // coefficient k of phase m at m + k L
    int32_t taps;
    int32_t reserved;
} MRF_CONFIG;

typedef struct MRF {
    MRF_CONFIG cfg;
    int32_t needed;
    int32_t phase;
    int32_t index;
    int32_t perPhase; // K
    float *line;
} MRF;

// 1, or 0 after freeing what it allocated (no memory, L or M below 1,
// fewer taps than phases).
int MRF_init(MRF *filter, const MRF_CONFIG *config, int allocate);
// Resamples by L/M; writes at most n * ceil(L / M) outputs, answers how many.
int MRF_filter(MRF *filter, const float *in, float *out, int n);
void MRF_free(MRF *filter);

typedef struct PPS_CONFIG {
    int16_t phases;      // L
    int16_t step;        // phases per output sample
    int32_t symbolCodes; // 1: codes into the point tables, 0: the buffer's points
    float gain;
    float fractionalStep;
    const float *inPhase; // point tables by code
    const float *quadrature;
    const float *cosineTable; // modulated filters, L phases interleaved
    const float *sineTable;
    int32_t taps;
} PPS_CONFIG;

typedef struct PPS {
    PPS_CONFIG cfg;
    int32_t wantSymbol;
    float accumulator;
    int32_t index;
    int32_t perPhase; // K
    float *lineI;
    float *lineQ;
} PPS;

// 1, or 0 after freeing what it allocated (no memory, fewer taps than
// phases, a step that does not move forward).
int PPS_init(PPS *shaper, const PPS_CONFIG *config, int allocate);
// Shapes `symbols` symbols from the buffer into out (at most symbols *
// ceil(L / step) + 1 samples); answers how many samples.
int PPS_filter(PPS *shaper, SMC_BUFFER *buffer, float *out, int symbols);
void PPS_free(PPS *shaper);

#ifdef __cplusplus
}
#endif

#endif
