// Cadence detector of call progress: recognises dial tone ("DIAL") and
// busy tone ("BUSY") by the country's cadence, sample by sample.  It owns
// a call-progress tone detector (toneiir.h) configured from the country
// record and counts its tone and silence frames into lists of on and off
// times that it compares with the country's limits.
//
// Callers: call progress, in the sample path inside its float section;
// create and delete where call progress makes its detectors.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_CADENCE_H
#define MEROVIA_MODEM_CORE_LOWSPEED_CADENCE_H

#include "lowspeed/toneiir.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { CADENCE_LIST = 60, CADENCE_GIVE_UP_LISTS = 10 };

// cadence_progress's answers.
enum { CADENCE_NOTHING = 0, CADENCE_RECOGNISED = 1, CADENCE_GAVE_UP = 7 };

typedef struct CADENCE_CONFIG {
    char type[8];      // "DIAL" or "BUSY"
    uintptr_t context; // call progress's context word, kept
} CADENCE_CONFIG;

typedef struct CADENCE {
    TONEIIR detector;
    uintptr_t context;
    int32_t dial; // dial tone: answers every tone frame
    // Limits in frames.
    int32_t maxOn, minOn, maxOff, minOff, longestSilence;
    int32_t cycles; // N, 2 … 60
    int32_t diff;   // D
    int32_t loose;
    // Matching.
    int32_t silencePhase; // 1 in silence, 0 in tone
    int32_t frames;       // of the current phase
    int32_t n;
    int32_t startedLists;
    int32_t tone[CADENCE_LIST];
    int32_t silence[CADENCE_LIST]; // before each tone
    int32_t ownsObject;
} CADENCE;

// Null for an unknown type or without memory; a null object is allocated.
// The third argument is not used.
CADENCE *cadence_create(CADENCE *object, const CADENCE_CONFIG *config, int unused);
// CADENCE_NOTHING, CADENCE_RECOGNISED or CADENCE_GAVE_UP (ten lists
// started without a match; again for every later list until a reset).
int cadence_progress(CADENCE *object, float sample);
void cadence_reset(CADENCE *object);
void cadence_delete(CADENCE *object);

#ifdef __cplusplus
}
#endif

#endif
