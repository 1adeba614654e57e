// DTMF detector: finds the sixteen DTMF keys in received samples (8000 Hz,
// full scale ±1) with a bank of eight notches, one per DTMF frequency: the
// two notches that leave the least energy name the key.  A key is
// reported once, when it ends.
//
// Callers: voice mode (key reports) and the bong detector (its relaxed
// mode), in the sample path inside a float section; create and delete
// where their owners are made (memory from sysdep_malloc).
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_DTMF_H
#define MEROVIA_MODEM_CORE_LOWSPEED_DTMF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Key codes: row + 4 × column, rows 697, 770, 852, 941 Hz and columns
// 1209, 1336, 1477, 1633 Hz: "1" "4" "7" "*" "2" "5" "8" "0" "3" "6" "9" "#"
// "A" "B" "C" "D".
enum { DTMF_NO_KEY = -1, DTMF_KEY_HASH = 11, DTMF_KEYS = 16 };

// dtmf_progress's and dtmf_detect's mode: 1 European, any other American.
enum { DTMF_MODE_AMERICAN = 0, DTMF_MODE_EUROPEAN = 1 };

// dtmf_detect's answers besides a key code.
enum { DTMF_NO_FRAME = 0xFFFE, DTMF_FRAME_NO_KEY = 0xFFFF };

enum { DTMF_HISTORY = 8 };

typedef struct DtmfDetector {
    float notch[8][2]; // w1, w2 of each notch
    float residual[8]; // energy each notch left in this frame
    float bias[2];     // the bias notch (European mode)
    float inputEnergy;
    int16_t phase;                 // 0: this sample is used
    int16_t frameCount;            // samples used in this frame
    int16_t history[DTMF_HISTORY]; // frame results, newest first
    int16_t active;
    int16_t activeKey;
    int16_t easy;
    int16_t ownsObject;
} DtmfDetector;

// A null object is allocated (null when there is no memory); a given one
// is cleared.
DtmfDetector *create_dtmf(DtmfDetector *object);
// Relaxed rule: two frames of a key after two without it.
void dtmf_set_easy(DtmfDetector *object);
// The code of the last key that ended within the block, or DTMF_NO_KEY.
int dtmf_progress(DtmfDetector *object, const float *samples, int count, int mode);
// One sample: DTMF_NO_FRAME, DTMF_FRAME_NO_KEY or the code of a key that
// has just ended.
int dtmf_detect(float sample, DtmfDetector *object, int mode);
void dtmf_delete(DtmfDetector *object);

#ifdef __cplusplus
}
#endif

#endif
