// Scripted low-speed pumps in place of V.21, V.22, V.23, V.32 and Bell 103:
// each create records what it was given (and can refuse), each block call
// answers the next status of its script (the last one once it ends), and
// the V.22 pump writes a constant transmit sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lowspeed/lowspeed_pumps.h"

namespace fake_ls
{
struct Pump {
    int creates = 0, deletes = 0, runs = 0;
    bool refuse = false;
    std::vector<int32_t> statuses{1};
    size_t at = 0;
    uint32_t received = 0;       // units each block delivers
    uint32_t used = 0;           // V.23: transmit bits each block takes; V.21: asks for
    std::vector<uint32_t> given; // V.21: the transmit bits each block was given
    std::vector<uint32_t> takes; // V.23: the bits each block takes (then `used`)
    std::vector<uint32_t> taken; // V.23: the transmit bits taken, in order
};
extern Pump v22, v32, v23, b103, v21;
extern V22Config v22Config;
extern V32Config v32Config;
extern B103Config b103Config;
extern uint32_t v23Side, v23Config[V23_CFG_WORDS];
extern float v21Rate;
extern uint32_t v21Side;
// The V.22 pump's status record and how often it was read.
extern V22Status v22Status;
extern int v22StatusReads;
// The sample the V.22 pump writes into each transmit slot.
constexpr float kV22Sample = 1000.0f;
void reset();
} // namespace fake_ls
