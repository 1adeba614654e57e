// Recording fakes of every routine the pump back-thunk reaches, in place of
// the stream layer, the hardware layer, error control, the country
// parameters and the V.34 engine: each call is logged with its slot and
// its arguments as raw words, and answers the slot's configured raw word
// (or what the slot's answer function computes from the arguments).
#ifndef MEROVIA_MODEM_CORE_V90PUMP_TESTS_FAKE_TARGETS_H
#define MEROVIA_MODEM_CORE_V90PUMP_TESTS_FAKE_TARGETS_H

#include "controller/stream/strm_v90.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

namespace fake_targets
{

struct Call {
    int slot;
    std::vector<uint64_t> args;
};

using Answer = std::function<uint64_t(const std::vector<uint64_t> &args)>;

extern std::vector<Call> calls;
extern uint64_t results[V90_BACKTHUNK_SLOTS + 1];
extern Answer answers[V90_BACKTHUNK_SLOTS + 1];
// The answers of the routines behind the computed operations.
extern uint32_t lucentDriver, boosterCaps, slaveModem, enforced, enforcedMode;

// Empties the log, every answer 0, the stored words at their starting
// values.
void reset();

template <typename T> uint64_t raw(T v)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(v);
    else if constexpr (std::is_floating_point_v<T>) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof(bits));
        return bits;
    } else
        return static_cast<uint64_t>(v);
}

template <typename R> R cooked(uint64_t word)
{
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(static_cast<uintptr_t>(word));
    else if constexpr (std::is_floating_point_v<R>) {
        const uint32_t bits = static_cast<uint32_t>(word);
        R v;
        std::memcpy(&v, &bits, sizeof(v));
        return v;
    } else
        return static_cast<R>(word);
}

template <typename R> R call(int slot, std::vector<uint64_t> args)
{
    uint64_t answer = results[slot];
    if (answers[slot])
        answer = answers[slot](args);
    calls.push_back({slot, std::move(args)});
    return cooked<R>(answer);
}

} // namespace fake_targets

#endif
