// The stream layer's services as phase 2 calls them, with values a test
// sets, and the 56K decision's calls recorded.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_PHASE2_TESTS_P2_STREAM_FAKES_H
#define MEROVIA_MODEM_CORE_V34PUMP_PHASE2_TESTS_P2_STREAM_FAKES_H

#include <cstdint>
#include <vector>

struct P2StreamFakes {
    uint32_t single_sample_delay = 0;
    uint32_t samples_addition = 0;
    uint32_t near_trip_delay = 0;
    uint32_t dp_capability = 0;
    // The first power array of each 56K decision asked for.
    std::vector<std::vector<float>> capability_calls;
    void clear() { *this = P2StreamFakes{}; }
};

extern P2StreamFakes p2Stream;

#endif
