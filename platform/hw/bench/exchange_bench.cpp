// exchange_bench: simulated seconds per wall second of a call through the
// exchange (two telephones joined, a tone each way over noise and echo).
// Run by hand (scripts/bench): exchange_bench [SECONDS]
#include "hw/exchange.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// A telephone that dials "2", "0" in DTMF (or answers when its line rings)
// and then talks: a steady tone.
struct Talker : hw::LineParty {
    double hz;
    bool caller;
    bool off = false;
    uint64_t t = 0;
    Talker(double f, bool calls) : hz(f), caller(calls), off(calls) {}
    bool block(const hw::LineBlock &in, hw::LineReply &out) override
    {
        out.audio.resize(in.audio.size());
        for (size_t i = 0; i < in.audio.size(); ++i, ++t) {
            if (!off && in.voltage[i] > 0)
                off = true; // the ring: answer
            double ms = double(t) / 8;
            double s = 0;
            if (caller && ms >= 200 && ms < 250) // "2": 697 + 1336 Hz
                s = std::sin(2 * kPi * 697 * double(t) / 8000) +
                    std::sin(2 * kPi * 1336 * double(t) / 8000);
            else if (caller && ms >= 305 && ms < 355) // "0": 941 + 1336 Hz
                s = std::sin(2 * kPi * 941 * double(t) / 8000) +
                    std::sin(2 * kPi * 1336 * double(t) / 8000);
            else if (ms > 400)
                s = std::sin(2 * kPi * hz * double(t) / 8000);
            out.audio[i] = int16_t(5000 * s);
        }
        out.offhook.assign(in.audio.size(), off ? 1 : 0);
        return true;
    }
};
} // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 600;
    hw::ExchangeOptions o;
    hw::Exchange ex(o);
    Talker a(1000, true), b(1800, false);
    ex.add_line("10", &a);
    ex.add_line("20", &b);
    hw::LineSettings s;
    s.noise_dbm0 = -50;
    s.echo_db = -25;
    s.delay_ms = 30;
    ex.set_line("10", s);
    ex.set_line("20", s);
    ex.run_blocks(8000 * 3 / o.block); // dial, ring, answer
    bool joined = false;
    for (const auto &l : ex.log())
        joined = joined || l.find("10-20 joined") != std::string::npos;
    if (!joined) {
        std::fprintf(stderr, "exchange_bench: the call did not come up\n");
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    ex.run_blocks(int(seconds * 8000 / o.block));
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.0f simulated s in %.2f wall s: %.0f simulated s per wall s\n", seconds, wall,
                seconds / wall);
    return 0;
}
