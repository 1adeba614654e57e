// Voice mode: the voice pump that records the line, plays to it, beeps,
// detects tones and cadences and talks to the host in voice data bytes.
//
// Callers: the stream layer's voice adapter: create, command and delete in
// the controller's context, the block entry in the sample path; all of it
// inside a float section.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_VOICE_H
#define MEROVIA_MODEM_CORE_LOWSPEED_VOICE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Pump commands.
enum {
    VOICE_CMD_BEEP = 0,     // f1, f2, duration (tenths of a second)
    VOICE_CMD_DTMF = 1,     // character, duration
    VOICE_CMD_MODE = 2,     // 0 record, 1 play, 2 online, 3 duplex
    VOICE_CMD_ENABLES = 5,  // play, record and online detector masks
    VOICE_CMD_GAIN = 6,     // a 16-bit value kept
    VOICE_CMD_TIMING = 7,   // timing-mark interval
    VOICE_CMD_LINE = 8,     // line selection
    VOICE_CMD_STOP = 9,     // stop what runs
    VOICE_CMD_NOTHING = 10, // no effect
    VOICE_REFUSED = 7,      // a refused command's answer
};

typedef struct VoiceObject VoiceObject;
typedef struct VoiceCallbacks {
    int (*readSRegister)(int modem, unsigned short reg);
    void (*hookOn)(void);
    void (*hookOff)(void);
} VoiceCallbacks;

// Creates the object, or re-initialises the given one; null when it
// cannot be made.
VoiceObject *voice_create(VoiceObject *object, const VoiceCallbacks *callbacks);
// The echo delays the speakerphone of duplex mode is created with (line
// side, speaker side; samples).
void voice_set_echo_delays(VoiceObject *object, uint32_t lineDelay, uint32_t speakerDelay);
int voice_command(VoiceObject *object, int command, const uint32_t *arguments);
// One block of 160 samples: host bytes in (*hostCount of them; on return
// the bytes wanted next), bytes for the host out (*forHost: room on entry,
// bytes written on return).  Answers the pump's status.
int voice_modem(VoiceObject *object, const uint8_t *hostBytes, float *transmit,
                const float *receive, uint8_t *forHost, uint32_t *hostCount,
                uint32_t *forHostCount);
void voice_delete(VoiceObject *object);

#ifdef __cplusplus
}
#endif

#endif
