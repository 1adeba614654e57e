// A double of what the error-control layers use of the stream layer:
// S-registers as after a controller reset, queues 4 and 5 on the stream
// layer's own queue code, and recordings of the controller's receive path
// and of what reaches the engine's DCE receive buffer.  Each double owns
// its module record, so two of them are two independent instances.
#ifndef MEROVIA_MODEM_CORE_ERRORCONTROL_TESTS_EC_DOUBLE_H
#define MEROVIA_MODEM_CORE_ERRORCONTROL_TESTS_EC_DOUBLE_H

#include "controller/stream/queue.h"
#include "errorcontrol/ec_module.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct EcDouble {
    EcDouble();
    ~EcDouble();
    EcDouble(const EcDouble &) = delete;
    EcDouble &operator=(const EcDouble &) = delete;

    int sregs[256];
    QueueDesc toDte{};   // queue 4
    QueueDesc fromDte{}; // queue 5
    std::vector<std::string> controllerTexts;
    uint32_t modemId = 0;
    // The DCE receive buffer: frames (framed) or bytes.
    bool framed = false;
    std::vector<std::vector<uint8_t>> dceFrames;
    std::vector<uint8_t> dceBytes;
    // Bytes ever put toward the DTE, and for each break toward the DTE
    // how many had been put before it and how many of those were still
    // queued.
    size_t toDteTotal = 0;
    struct DteBreak {
        size_t after;
        uint32_t queued;
    };
    std::vector<DteBreak> dteBreaks;

    EcHost host;
    std::unique_ptr<EcModule> ec;

    // Everything queued toward the DTE, taken out.
    std::vector<uint8_t> drainToDte();
    void typeFromDte(const std::vector<uint8_t> &bytes);
};

#endif
