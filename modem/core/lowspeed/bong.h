// Two companions of call progress: the bong detector of the dial modifier
// "$" (the calling-card service's bong, heard as a relaxed DTMF "#", then
// one more second before dialling goes on) and the 1300 Hz calling-tone
// generator (0.6 s on, 1.75 s off) that sends while the call waits for its
// answer.
//
// Callers: call progress, in the sample path inside its float section;
// bong_create and bong_delete where call progress makes its detectors.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_BONG_H
#define MEROVIA_MODEM_CORE_LOWSPEED_BONG_H

#include "lowspeed/dtmf.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Samples after the bong before the detector answers 1.
enum { BONG_WAIT_SAMPLES = 8001 };

typedef struct BongDetector {
    DtmfDetector *dtmf;
    int32_t heard;
    int32_t samplesSince;
    int32_t ownsObject;
} BongDetector;

// A null object is allocated; a given one (made by an earlier call) is
// reset.  Null when there is no memory.
BongDetector *bong_create(BongDetector *object);
// 1 once the bong has been heard and BONG_WAIT_SAMPLES have passed, else 0.
int bong_progress(BongDetector *object, const float *samples, int count);
void bong_delete(BongDetector *object);

// The calling tone's level is S-register 221 (signed, tenths of a dB).
enum { CALLING_TONE_SREG = 221, CALLING_TONE_ON_SAMPLES = 4800, CALLING_TONE_OFF_SAMPLES = 14000 };
#define CALLING_TONE_PEAK 3276.0f

// Starts the tone with its on part, reading the level.
void ResetCallingTone(void);
// Fills the block with the tone; the cadence runs on across blocks.
void GenerateCallingTone(int16_t *block, int count);

#ifdef __cplusplus
}
#endif

#endif
