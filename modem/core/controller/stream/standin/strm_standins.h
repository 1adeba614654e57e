// STAND-IN parts of the stream layer and of its adapters that are not built
// yet (the call-progress controller, the handshake, automode, fax, voice
// and V.90 adapters, and the error-control services the envelope calls).  Each file here answers
// for one part and goes away when that part lands; the stream layer includes only the parts' own
// headers (strm_internal.h, strm_adapters.h).
//
// This header lets tests and bring-up code see what the stand-ins were
// asked to do.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STANDIN_STRM_STANDINS_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STANDIN_STRM_STANDINS_H

#include <stdint.h>

// Call progress: what the controller was asked to do.  With a script set,
// each block answers the script's next message (the last one once it ends).
struct StandinCallProgress {
    uint32_t creates;
    uint32_t dials;
    uint32_t deletes;
    uint32_t blind; // of the last dial
    char number[128];
    char dialled[128]; // the digits dialled
    uint32_t periods;  // blocks run
    const int *script;
    uint32_t scriptLength;
    uint32_t scriptAt;
};
extern StandinCallProgress g_standinCallProgress;

// Caller ID: a message to receive (up to four lines, null-terminated
// list) after this many blocks, with this result.
struct StandinCallerId {
    uint32_t creates;
    uint32_t deletes;
    int format;
    const char *const *lines;
    uint32_t afterBlocks;
    int result;
};
extern StandinCallerId g_standinCallerId;

#endif
