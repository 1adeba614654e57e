// The stream tests' scripted voice pump (tests/fake_voice.cpp), in place of
// the voice pump: what the voice adapter asked of it and the statuses it
// answers.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_TESTS_FAKE_VOICE_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_TESTS_FAKE_VOICE_H

#include <stdint.h>

// Voice: the commands given (command, first argument) and the statuses to
// answer, one per block.
#define STANDIN_VOICE_COMMANDS 32
struct StandinVoice {
    uint32_t creates;
    uint32_t deletes;
    uint32_t blocks;
    uint32_t commands[STANDIN_VOICE_COMMANDS][2];
    uint32_t commandCount;
    const int *statuses;
    uint32_t statusCount;
    uint32_t statusAt;
    uint32_t lineDelay, speakerDelay; // the echo delays last set
    uint32_t hostRoom;                // the room for host bytes of the last block
};
extern StandinVoice g_standinVoice;

#endif
