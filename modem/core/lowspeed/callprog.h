// The call-progress controller: follows an outgoing call from off-hook to
// the far end's answer or the call's failure, one block of received samples
// per call of its progress entry, and answers one message per block.
//
// Callers: the stream layer's call-progress adapter; create, init and
// delete where the stream's dial and hook change run, dial and progress in
// the sample path (bottom half), inside the adapter's float section.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_CALLPROG_H
#define MEROVIA_MODEM_CORE_LOWSPEED_CALLPROG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CALLPROG_NO_MESSAGE = 0,
    CALLPROG_NO_RING = 1,
    CALLPROG_NO_DIAL_TONE = 2,
    CALLPROG_DIALING = 3,
    CALLPROG_END_DIALING = 4,
    CALLPROG_RINGBACK = 5,
    CALLPROG_NO_ANSWER = 6,
    CALLPROG_ANSWER = 7,
    CALLPROG_MODEM_ANSWER = 8,
    CALLPROG_VOICE_ANSWER = 9,
    CALLPROG_BUSY = 10,
    CALLPROG_CONGESTION = 11,
    CALLPROG_ERROR = 12,
    CALLPROG_ANSWER_STATE_TIMEOUT = 13,
    CALLPROG_END_DIALING_PARTIALLY = 14,
    CALLPROG_V8BIS_MODEM_ANSWER = 15,
    CALLPROG_MAX_MESSAGES = 16,
};

typedef int (*CallprogSRegReader)(int modem, unsigned short reg);
typedef void (*CallprogHookFn)(void);
typedef void (*CallprogTimeFn)(uint32_t ms);
typedef void (*CallprogDigitFn)(uint32_t pulses);
typedef uint32_t (*CallprogReadyFn)(void);

// The control record, sixteen machine words.
typedef struct CallprogControl {
    uint32_t noAnswerTimeout;         // 0: seconds
    uint32_t sreg8;                   // 1: comma pause
    uint32_t sreg16;                  // 2
    uint32_t sreg11;                  // 3: DTMF speed
    uint32_t sreg28;                  // 4
    uint32_t sreg24;                  // 5: hook-flash time
    CallprogHookFn hookOn;            // 6
    CallprogHookFn hookOff;           // 7
    uint32_t blindDial;               // 8: 1 = dial without listening for the dial tone
    CallprogSRegReader readSRegister; // 9
    uintptr_t context;                // 10: handed to the cadence detectors
    CallprogTimeFn setMakeTime;       // 11
    CallprogTimeFn setBreakTime;      // 12
    CallprogDigitFn dialDigit;        // 13: one pulse digit of this many breaks
    CallprogReadyFn isDialerReady;    // 14
    uint32_t v8bisOption;             // 15
} CallprogControl;

int CALLPROG_Create(const CallprogControl *control);
int CALLPROG_Init(int type, int unused);
int CALLPROG_Dial(const char *dialString, const CallprogControl *control);
// The block holds received samples on entry, the samples to send on
// return; answers the message.
int CALLPROG_Progress(int16_t *block, int count);
const char *CALLPROG_Status_string(int message);
void CALLPROG_Delete(void);

#ifdef __cplusplus
}
#endif

#endif
