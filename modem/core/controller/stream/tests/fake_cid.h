// The stream tests' scripted caller-ID receiver in place of the real one
// (lowspeed/cid.h): it hears nothing, unless a test gives it a message.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_TESTS_FAKE_CID_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_TESTS_FAKE_CID_H

#include <stdint.h>

// A message to receive (up to four lines, null-terminated list) after this
// many blocks, with this result.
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
