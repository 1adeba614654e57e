// The dialler: turns one dial string into line signals (DTMF tone pairs
// written into the transmit block, or pulse digits asked of the hardware
// layer) with the pauses, hook flash and wait modifiers of the string, and
// grades dial strings.  There is one dialler (a static instance), so one
// dial runs at a time.
//
// Callers: the call-progress controller (create, progress and abort, in the
// sample path inside its float section); the stream layer's connection
// control (the grading alone, in the controller's task).
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_DIALLER_H
#define MEROVIA_MODEM_CORE_LOWSPEED_DIALLER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { DIALER_STRING_MAX = 100 };

// Grades of a dial string, rising.
enum {
    DIALER_FATAL = 0,
    DIALER_INVALID = 1,
    DIALER_TOLERABLE = 2,
    DIALER_VALID = 3,
};

// What DialerProgress answers.
enum {
    DIALER_FILLED = 0,     // the block is full, dialling goes on
    DIALER_WAIT_DIAL = 1,  // "W"
    DIALER_WAIT_QUIET = 2, // "@"
    DIALER_WAIT_BONG = 3,  // "$"
    DIALER_CALL_TONE = 4,  // "^"
    DIALER_END_STAY = 5,   // ";" at the end: back to command mode
    DIALER_END = 6,        // end of the string
    DIALER_BAD_STATE = 7,
    DIALER_REFUSED = 7, // DialerCreate: the string cannot be dialled
};

typedef struct DialerConfig {
    int32_t toneMs;     // DTMF tone duration
    int32_t toneGapMs;  // between DTMF digits
    float lowAmp;       // of full scale
    float highAmp;      // of full scale
    int32_t breakMs;    // pulse break
    int32_t makeMs;     // pulse make
    int32_t pulseGapMs; // between pulse digits
    int32_t pauseS;     // one ","
    int32_t flash10Ms;  // hook flash, 10 ms units
    int32_t toneMode;   // 1 tone, 0 pulse
    int32_t modifierTolerance;
    int32_t abcdForbidden;
    int32_t mixedForbidden; // switching between P and T
    int32_t callingToneMode;
    int32_t pauseLimitS; // of a run of commas
    int32_t pulsePattern;
} DialerConfig;

void GetDialerConfig(DialerConfig *config);
// Grades a string (reading at most DIALER_STRING_MAX + 1 bytes of it); with
// store set, keeps the index of its last dialable character.
int AnalyseDialString(const char *number, int store);
// 0, or DIALER_REFUSED when the string is graded FATAL or INVALID.
int DialerCreate(const char *number);
// Fills block[*position … last], advancing *position; answers DIALER_*.
int DialerProgress(int16_t *block, int *position, int last);
void DialerAbort(void);
// 1 when the string cannot be dialled (FATAL or INVALID), else 0.
int IsDialStringInvalid(const char *number);
int Dialer_IsDialStringInvalid(const char *number);

// The hardware operations, forwarded to the call-progress adapter.
void Pulse_SetMake(uint32_t ms);
void Pulse_SetBreak(uint32_t ms);
void Pulse_DialDigit(uint32_t pulses);
uint32_t Pulse_IsDialerReady(void);

#ifdef __cplusplus
}
#endif

#endif
