// exchange_bench: simulated seconds per wall second of a call through the
// exchange (two telephones joined, a tone each way over noise and echo; or,
// with `digital`, a digital far end calling a telephone over a trunk).
// Run by hand (scripts/bench): exchange_bench [SECONDS] [digital]
#include "hw/exchange.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include <spandsp.h>

namespace
{
// Sets up a call through a hw::Exchange, gives it three simulated seconds to connect, then times
// how fast further blocks go through. Both runs look for the join in the exchange's log before
// timing, since a call that never came up would make the figure meaningless. The analogue run
// joins two Talkers; the digital one joins a Talker to a thread that exchanges framed blocks over
// a Unix socket. Times are turned into samples at 8000 Hz.
constexpr double kPi = 3.14159265358979323846;

// A telephone that dials "2", "0" in DTMF (or answers when its line rings)
// and then talks: a steady tone.
struct Talker : hw::LineParty {
    double hz;
    bool caller;
    // The caller starts off hook; the other party lifts at the first positive line voltage and
    // then stays off hook.
    bool off = false;
    // Runs on across blocks, so the tones keep their phase and the dialling times count from the
    // first block.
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
            // Two DTMF sines can add up to 2, a peak of 10000, which still fits 16 bits.
            out.audio[i] = int16_t(5000 * s);
        }
        // One state covers the whole block: a ring seen at its last sample marks all of it off
        // hook.
        out.offhook.assign(in.audio.size(), off ? 1 : 0);
        return true;
    }
};
// A digital far end: declares itself u-law, calls its callee and sends a
// 1200 Hz tone as octets, until the exchange closes.
void digital_far_end(int fd)
{
    uint64_t t = 0;
    bool first = true;
    for (;;) {
        uint16_t h[2];
        // A header is a type and a count. MSG_WAITALL gathers all four bytes, so a shorter result
        // means the stream has ended or failed.
        if (::recv(fd, h, 4, MSG_WAITALL) != 4)
            return;
        if (h[0] != hw::kAudio && h[0] != hw::kOctets)
            continue;
        // The count is in samples: 160 of them take 320 bytes as audio but 160 as octets.
        std::vector<uint8_t> in(h[0] == hw::kAudio ? h[1] * 2u : h[1]);
        if (::recv(fd, in.data(), in.size(), MSG_WAITALL) != ssize_t(in.size()))
            return;
        // The introduction follows the first block received, in this order: the digital
        // declaration, its one byte of law, then the call.
        if (first) {
            const uint16_t d[2] = {hw::kDigital, 1}, c[2] = {hw::kCall, 0};
            const uint8_t law = 0;
            ::send(fd, d, 4, MSG_NOSIGNAL);
            ::send(fd, &law, 1, MSG_NOSIGNAL);
            ::send(fd, c, 4, MSG_NOSIGNAL);
            first = false;
        }
        std::vector<uint8_t> out(h[1]);
        for (auto &o : out)
            o = linear_to_ulaw(int(5000 * std::sin(2 * kPi * 1200 * double(t++) / 8000)));
        const uint16_t r[2] = {hw::kOctets, h[1]};
        ::send(fd, r, 4, MSG_NOSIGNAL);
        ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    }
}

int digital_call(double seconds)
{
    hw::ExchangeOptions o;
    hw::Exchange ex(o);
    Talker a(1000, false);
    ex.add_line("10", &a);
    const std::string path = "/tmp/exchange_bench-" + std::to_string(::getpid());
    std::string error;
    hw::TrunkSettings t;
    // The chain stops at the first step that fails, so error holds that step's reason.
    if (!ex.add_farend("30", path, "10", error) ||
        !hw::parse_trunk_settings("law=mu,down=pad=3+rbs=2:1,up=tandem=-60,hybrid=20/5", t,
                                  error) ||
        !ex.set_trunk("30", t, error)) {
        std::fprintf(stderr, "exchange_bench: %s\n", error.c_str());
        return 1;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        std::perror("exchange_bench");
        return 1;
    }
    std::thread far(digital_far_end, fd);
    ex.run_blocks(8000 * 3 / o.block);
    bool joined = false;
    for (const auto &l : ex.log())
        joined = joined || l.find("30-10 joined") != std::string::npos;
    // From here a failure sets rc instead of returning, because destroying a std::thread that is
    // still joinable would end the program.
    int rc = 0;
    if (!joined) {
        std::fprintf(stderr, "exchange_bench: the digital call did not come up\n");
        rc = 1;
    } else {
        auto start = std::chrono::steady_clock::now();
        ex.run_blocks(int(seconds * 8000 / o.block));
        double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("digital call: %.0f simulated s in %.2f wall s: %.0f simulated s per wall s\n",
                    seconds, wall, seconds / wall);
    }
    ::shutdown(fd, SHUT_RDWR);
    // The shutdown ends the thread's recv, which lets the join return; the descriptor is closed
    // only after that, when the thread no longer uses it.
    far.join();
    ::close(fd);
    ::unlink(path.c_str());
    return rc;
}
} // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 600;
    // The word counts only in second place, so a digital run has to name its seconds too, as in
    // 600 digital.
    if (argc > 2 && std::string(argv[2]) == "digital")
        return digital_call(seconds);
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
    // Only whole blocks run: at 160 samples to a block, 600 s would be 30000 of them. The three
    // seconds of setup stay outside the timing.
    ex.run_blocks(int(seconds * 8000 / o.block));
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.0f simulated s in %.2f wall s: %.0f simulated s per wall s\n", seconds, wall,
                seconds / wall);
    return 0;
}
