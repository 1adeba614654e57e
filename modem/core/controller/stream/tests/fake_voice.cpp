// The stream tests' voice pump: it records the commands it is given and
// answers each block with the next status of a list a test gives it (0 once
// the list ends); it moves no voice data.
#include "controller/stream/tests/fake_voice.h"
#include "controller/stream/strm_internal.h"
#include "lowspeed/voice.h"

StandinVoice g_standinVoice;

struct VoiceObject {
    VoiceCallbacks callbacks;
};

namespace
{
VoiceObject theObject;
}

extern "C" {

VoiceObject *voice_create(VoiceObject *, const VoiceCallbacks *callbacks)
{
    g_standinVoice.creates++;
    theObject.callbacks = callbacks ? *callbacks : VoiceCallbacks{};
    return &theObject;
}

void voice_set_echo_delays(VoiceObject *, uint32_t lineDelay, uint32_t speakerDelay)
{
    g_standinVoice.lineDelay = lineDelay;
    g_standinVoice.speakerDelay = speakerDelay;
}

int voice_command(VoiceObject *, int command, const uint32_t *arguments)
{
    StandinVoice &v = g_standinVoice;
    if (v.commandCount < STANDIN_VOICE_COMMANDS) {
        v.commands[v.commandCount][0] = static_cast<uint32_t>(command);
        v.commands[v.commandCount][1] = arguments ? arguments[0] : 0;
        v.commandCount++;
    }
    return command == 4 || command > 10 ? VOICE_REFUSED : 0;
}

int voice_modem(VoiceObject *, const uint8_t *, float *transmit, const float *, uint8_t *,
                uint32_t *hostCount, uint32_t *forHostCount)
{
    StandinVoice &v = g_standinVoice;
    if (transmit)
        sysdep_memset(transmit, 0, 160 * sizeof(float));
    if (hostCount)
        *hostCount = 0;
    if (forHostCount) {
        v.hostRoom = *forHostCount;
        *forHostCount = 0;
    }
    v.blocks++;
    return v.statuses && v.statusAt < v.statusCount ? v.statuses[v.statusAt++] : 0;
}

void voice_delete(VoiceObject *)
{
    g_standinVoice.deletes++;
}

} // extern "C"
