// STAND-IN parts of the stream layer and of its adapters that are not built
// yet (the voice pump, the handshake,
// automode, fax and V.90 adapters, and the error-control services the envelope calls).  Each file
// here answers for one part and goes away when that part lands; the stream layer includes only the
// parts' own headers (strm_internal.h, strm_adapters.h).
//
// This header lets tests and bring-up code see what the stand-ins were
// asked to do.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STANDIN_STRM_STANDINS_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STANDIN_STRM_STANDINS_H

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
};
extern StandinVoice g_standinVoice;

#endif
