// The stream layer as the DC remover sees it, for the toolkit's tests.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_TESTS_STREAM_FAKES_H
#define MEROVIA_MODEM_CORE_LOWSPEED_TESTS_STREAM_FAKES_H

#include "controller/stream/qrbstrm.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

struct LowspeedStreamFakes {
    std::map<unsigned int, uintptr_t> properties;
    std::vector<unsigned int> reads;
    std::vector<std::pair<unsigned int, uintptr_t>> writes;
    StreamStatus status{};
    void clear() { *this = LowspeedStreamFakes{}; }
};

extern LowspeedStreamFakes lowspeedStream;

#endif
