// A scripted call-progress controller for the stream layer's tests, linked
// in place of the controller: it acts as the controller does on a silent
// line, and with a script it plays a list of messages, one per block.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_TESTS_FAKE_CALLPROG_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_TESTS_FAKE_CALLPROG_H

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

#endif
