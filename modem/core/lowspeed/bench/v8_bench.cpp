// Samples per second on one core of the V.8 answerer's receiver (v8_main
// hearing CM, blocks of 160) beside spandsp's v8_rx on the same ten
// seconds, which runs in a process of its own (bench/v8_spandsp_rx.cpp):
// spandsp's V.8 names clash with ours.
#include "lowspeed/lowspeed_pumps.h"

#include "linux24/host.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

const int kBlock = 160;
const int kSeconds = 10;
// The negotiation object has static storage, so it is not on main's stack; v8_init starts it over
// for each pass.
V8Negotiation answerer;

// Our CM (V.34, V.32, V.22, V.23, V.21) repeated, at -17 dBm0 or so.
std::vector<int16_t> cms()
{
    const int octets[] = {0xC1, 0x45, 0x13, 0x94, 0x2A, 0x0D};
    std::vector<int> bits;
    // At 300 bit/s and 8000 Hz a bit lasts 80/3 samples. One round gives 20 + 6 * 10 = 80 bits, so
    // ten seconds (80000 samples, 3000 bits) take 38 rounds or 3040 bits, and the index n * 3 / 80
    // below, at most 2999, stays inside.
    while (bits.size() * 80 / 3 < size_t(kSeconds) * 8000) {
        for (int i = 0; i < 20; ++i)
            bits.push_back(i < 10 || i >= 16 ? 1 : 0);
        for (int o : octets) {
            // Each octet goes out as ten bits: a 0 to start, the eight bits from the lowest up, a
            // 1 to stop.
            bits.push_back(0);
            for (int b = 0; b < 8; ++b)
                bits.push_back((o >> b) & 1);
            bits.push_back(1);
        }
    }
    std::vector<int16_t> x(size_t(kSeconds) * 8000);
    double phase = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        // The phase is summed rather than computed from n, so a change between 980 Hz (1) and 1180
        // Hz (0) makes no jump in the wave.
        phase += 2 * M_PI * (bits[n * 3 / 80] ? 980 : 1180) / 8000;
        x[n] = int16_t(3200 * std::sin(phase));
    }
    return x;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: lowspeed_v8_bench SPANDSP_RX_PROGRAM\n");
        return 2;
    }
    const std::vector<int16_t> pcm = cms();
    const std::string file = "/tmp/lowspeed_v8_bench." + std::to_string(getpid());
    FILE *f = std::fopen(file.c_str(), "wb");
    // The result of fclose counts too, since buffered samples may reach the file only then and the
    // other program must find them all.
    if (!f || std::fwrite(pcm.data(), 2, pcm.size(), f) != pcm.size() || std::fclose(f)) {
        std::fprintf(stderr, "lowspeed_v8_bench: cannot write %s\n", file.c_str());
        return 1;
    }
    linux24::boot(linux24::BootOptions{});
    V8Config cfg;
    v8_set_default_params(&cfg);
    std::vector<float> in(kBlock), out(kBlock);
    const auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 10; ++pass) {
        v8_init(&answerer, V8_ROLE_ANSWERER, &cfg);
        for (size_t at = 0; at + kBlock <= pcm.size(); at += kBlock) {
            // The conversion to floats runs inside the timed loop and so counts as part of our
            // figure.
            for (int i = 0; i < kBlock; ++i)
                in[size_t(i)] = pcm[at + size_t(i)] / 32767.0f;
            v8_main(&answerer, in.data(), out.data(), kBlock, V8_ROLE_ANSWERER);
        }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    linux24::shutdown();
    const double ours = double(pcm.size()) * 10 / took.count();
    const std::string command = std::string(argv[1]) + " " + file;
    // The other program starts only after our timing has ended, so the two do not compete for the
    // processor.
    FILE *p = popen(command.c_str(), "r");
    double theirs = 0;
    if (!p || std::fscanf(p, "%lf", &theirs) != 1)
        theirs = 0;
    if (p)
        pclose(p);
    // pclose has waited for the other program to end, so nothing still reads the file.
    std::remove(file.c_str());
    if (theirs <= 0) {
        std::fprintf(stderr, "lowspeed_v8_bench: %s gave no figure\n", argv[1]);
        return 1;
    }
    std::printf("v8_main answerer %.0f samples/s (%.2f x spandsp); spandsp v8_rx %.0f samples/s\n",
                ours, ours / theirs, theirs);
    return 0;
}
