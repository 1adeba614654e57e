// Scripted handshake pumps in place of the V.8 negotiation, the V.8bis
// signalling and the automode detector: each records how it was started
// and fed, and answers the statuses (or flags) of its script, one per
// block, the last one again once the script has run out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lowspeed/lowspeed_pumps.h"

namespace fake_v8
{
struct Script {
    int32_t initResult = 0;
    std::vector<int32_t> statuses{V8_STATUS_IDLE};
    uint32_t report[V8_REPORT_WORDS] = {};
    uint8_t callFunction = 0xC1, modulation = 0x45;
    // What the adapter did.
    int inits = 0;
    uint32_t role = 99;
    V8Config config{};
    std::vector<uint32_t> blockSizes;
    std::size_t at = 0;
};
extern Script script;
constexpr float kOutput = 0.25f; // every transmitted sample
} // namespace fake_v8

namespace fake_v8bis
{
struct Script {
    bool creates = true;
    std::vector<int32_t> statuses{V8BIS_RUNNING};
    int made = 0, deleted = 0;
    uint32_t side = 99, allow56K = 99, allowSecondMode = 99;
    std::size_t at = 0;
};
extern Script script;
} // namespace fake_v8bis

namespace fake_amode
{
struct Script {
    bool creates = true;
    int32_t accepts = -1; // the mode it accepts, -1: the one asked for
    std::vector<uint32_t> flags{0};
    int made = 0, deleted = 0;
    uint32_t role = 99, modeAsked = 99;
    struct Block {
        uint32_t count, indication, gain;
        float first;
    };
    std::vector<Block> blocks;
    std::size_t at = 0;
};
extern Script script;
} // namespace fake_amode
