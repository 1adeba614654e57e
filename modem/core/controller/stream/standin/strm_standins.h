// STAND-IN parts of the stream layer and of its adapters that are not built
// yet (ring detection, call progress, the handshake, automode, fax, voice
// and V.90 adapters, and the error-control services the envelope calls).  Each file here answers
// for one part and goes away when that part lands; the stream layer includes only the parts' own
// headers (strm_internal.h, strm_adapters.h).
//
// This header lets tests and bring-up code see what the stand-ins were
// asked to do.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STANDIN_STRM_STANDINS_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_STANDIN_STRM_STANDINS_H

#include <stdint.h>

// Call progress: the last dial it was given.
struct StandinCallProgress {
    uint32_t creates;
    uint32_t clears;
    uint32_t mode; // the dial mode letter
    char number[128];
    uint32_t v8bisRequired;
    uint32_t periods; // periods of call progress run
};
extern StandinCallProgress g_standinCallProgress;

#endif
