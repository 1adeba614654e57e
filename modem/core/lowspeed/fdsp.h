// The full-duplex speakerphone of voice mode's duplex line: an adaptive
// echo canceller that takes the far end's speech, as the microphone hears
// it from the speaker, out of what goes to the line (adaptation frozen in
// double talk, during the modem's own beeps and after loud bursts), and a
// second stage towards the speaker that passes the line through; with a
// level check and delay search before cancelling and a diagnostics entry
// that reports the search or the coefficients.  Blocks of 160 samples at
// 8000 Hz.
//
// Callers: voice mode (create before its first duplex block, run once per
// block in the sample path inside its float section, delete with the
// voice object); the beep flag from voice commands with interrupts masked;
// the diagnostics entry from the voice protocol record.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_FDSP_H
#define MEROVIA_MODEM_CORE_LOWSPEED_FDSP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    FDSP_BLOCK = 160,
    FDSP_HISTORY = 1280,     // reference samples kept, newest first
    FDSP_LINE_TAPS = 80,     // line-side canceller
    FDSP_SPEAKER_TAPS = 40,  // speaker-side canceller
    FDSP_COEFFICIENTS = 240, // room of each coefficient array
    FDSP_SEARCH_HISTORY = 2000,
    FDSP_SEARCH_LAGS = 1000,
    FDSP_DIAGNOSTICS_BYTES = 4032, // least record size the diagnostics entry fills
    FDSP_LEVEL_CHECK_FLAG = 0x8000 // in the line-side delay argument: start in state 0
};

enum { FDSP_STATE_LEVEL_CHECK = 0, FDSP_STATE_DELAY_SEARCH = 1, FDSP_STATE_CANCELLING = 2 };

// The diagnostics record: word 0 its size in bytes, word 1 the direction
// (0 line side, 1 speaker side), word 5 (offset 20) the state, then the
// report: in the delay search the count of lags and one 16-bit value per
// lag; while cancelling the tap count, the coefficients, 160 twice, the
// latest 160 output samples and the far-end-active flag.
enum { FDSP_DIAG_SIZE = 0, FDSP_DIAG_DIRECTION = 1, FDSP_DIAG_STATE = 5, FDSP_DIAG_REPORT = 6 };

typedef struct FDSP_CHANNEL {
    float reference[FDSP_HISTORY]; // newest first
    float output[FDSP_BLOCK];      // the latest block of the canceller's output
    float *coefficients;           // FDSP_COEFFICIENTS
    int32_t farEndActive;
    int16_t delay; // samples between the reference and its echo
    float mu;
    int16_t dc; // near-input DC estimate
    int32_t levels[4];
    int32_t levelIndex;
} FDSP_CHANNEL;

typedef struct FDSP_SEARCH {
    int16_t microphone[FDSP_SEARCH_HISTORY]; // newest first
    int16_t speaker[FDSP_SEARCH_HISTORY];
    int32_t count; // lags computed
    int16_t correlation[FDSP_SEARCH_LAGS];
    int32_t bestLag;
    int32_t best;
    int32_t reports; // of a full search
} FDSP_SEARCH;

typedef struct FDSP_OBJECT {
    int32_t state;
    int32_t hold;
    int32_t lineTaps;
    int32_t speakerTaps;
    FDSP_SEARCH *search;
    FDSP_CHANNEL *line;
    FDSP_CHANNEL *speaker;
} FDSP_OBJECT;

// The module's speakerphone (the last created) and the beep flag.
extern FDSP_OBJECT *pGlobalFDSPObj;
extern int bInternalBeepInProgress;

// The line-side delay comes from the low 15 bits of its argument, bit 15
// asks for the level check first; each delay is kept within the history.
FDSP_OBJECT *FDSP_DP_Create(FDSP_OBJECT *object, uint32_t lineDelayAndFlags, uint32_t speakerDelay);
int FDSP_DP_Run(FDSP_OBJECT *object, const int16_t *microphone, float *transmit,
                const float *receive, int16_t *speaker, uint32_t unused, int count);
void FDSP_DP_Delete(FDSP_OBJECT *object);
void FDSP_Kernel_InitObj(FDSP_OBJECT *object);
int FDSP_Kernel_SetInternalBeepInProgress(int flag);
// 1 when it reported into the record, 0 without a speakerphone or for a
// record smaller than FDSP_DIAGNOSTICS_BYTES.
int bFDSP_DP_GetDiagnostics(uint32_t *record);
// The variance of the samples (the mean of the squared deviations).
float fComputeRMSValueFloatBuf(const float *samples, int n);

#ifdef __cplusplus
}
#endif

#endif
