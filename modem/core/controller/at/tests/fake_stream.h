// A scriptable stream layer for the controller's tests: it records every
// QRBSTRM_ call as text ("CommSetHook 1"), keeps the status record the
// controller reads, answers the country and property queries from settings,
// and plays line and stream notifications through the controller's table at
// chosen times of the virtual clock.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_AT_TESTS_FAKE_STREAM_H
#define MEROVIA_MODEM_CORE_CONTROLLER_AT_TESTS_FAKE_STREAM_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "controller/stream/qrbstrm.h"

struct FakeStream {
    enum Kind { Line, Stream };
    struct Event {
        unsigned long at_ms; // after the previous event
        Kind kind;
        uint32_t code;
        uintptr_t argument;
    };

    static FakeStream &get();
    void reset();

    // Calls recorded since the last take, oldest first.
    std::vector<std::string> take_calls();
    bool called(const std::string &call) const;

    // Delivers one notification now, as the stream layer's deferred event.
    int32_t line(uint32_t code, uint32_t argument = 0);
    int32_t stream(uint32_t code, uintptr_t argument = 0);
    // Lets each event's time pass on the virtual clock, then delivers it.
    void play(const std::vector<Event> &script);

    // Answers.
    int32_t open_result = 0;
    int32_t call_disable_result = 0;
    std::string country = "USA";
    std::map<uint32_t, uint32_t> properties; // generic services 1 and 2
    int32_t set_property_result = 0;
    int32_t check_dial_result = 0; // escape 6: non-zero refuses the dial string
    int32_t fax_result = 0;
    int32_t voice_result = 0;
    struct VoiceCall {
        uint32_t command;
        uintptr_t a1, a2, a3;
    };
    std::vector<VoiceCall> voice_args;
    StrmV8Settings v8{};

    std::vector<std::string> calls;
    const QrbMdmFunc *table = nullptr;
    QrbMdmData data{};
    std::string registry_path;
    StreamStatus status{};
    uint32_t id = 0;
    int inits = 0;
};

#endif
