// The one wait of the tests for something that happens in real time: a
// condition polled until it holds or the time is up.  Every build tree's
// tests reach it (merovia_testing); "nothing happened" is proven on a virtual
// clock, never with this.
#ifndef MEROVIA_TESTING_EVENTUALLY_H
#define MEROVIA_TESTING_EVENTUALLY_H

#include <chrono>
#include <thread>

namespace merovia
{

// Polls `done` about every `step` until it holds or `seconds` of wall time
// have passed; answers whether it held (the last poll is after the limit).
template <typename F>
bool eventually(F done, double seconds = 10,
                std::chrono::milliseconds step = std::chrono::milliseconds(5))
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return done();
        std::this_thread::sleep_for(step);
    }
}

} // namespace merovia

#endif
