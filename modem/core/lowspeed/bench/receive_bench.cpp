// Samples per second on one core of the receive chain's symbol timing
// recovery (the 2400-baud configuration) and equaliser (25 taps, three
// samples per symbol, adapting) on QPSK at 7200 Hz, beside spandsp's
// V.22bis receiver (calling side) on ten seconds of its answering
// transmitter's signal.
#include "lowspeed/equaliser.h"
#include "lowspeed/timing.h"

#include "linux24/host.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" {
#include <spandsp.h>
}

namespace
{

const int kRounds = 10;
const double kPi = 3.14159265358979323846;

template <typename F> double samplesPerSecond(size_t samples, F run)
{
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r)
        run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return samples * kRounds / took.count();
}

int alternate(void *user)
{
    int *bit = static_cast<int *>(user);
    *bit ^= 1;
    return *bit;
}

void drop(void *, int) {}

int16_t nearest(FSE *, float *phase, float *magnitude)
{
    int k = static_cast<int>(std::floor(*phase / (kPi / 2)));
    k = ((k % 4) + 4) % 4;
    *phase = static_cast<float>(kPi / 4 + k * kPi / 2);
    *magnitude = 1;
    return static_cast<int16_t>(k);
}

} // namespace

int main()
{
    linux24::boot(linux24::BootOptions{});
    // QPSK at 2400 baud on 1800 Hz, rectangular symbols through a short
    // smoothing filter: enough signal for both blocks to work on.
    std::vector<float> x(10 * 7200);
    unsigned code = 1;
    int symbol = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        if (i % 3 == 0) {
            code = code * 1103515245u + 12345u;
            symbol = static_cast<int>((code >> 16) & 3);
        }
        const double phase = kPi / 4 + symbol * kPi / 2 + 2 * kPi * 1800 * i / 7200;
        x[i] = static_cast<float>(0.5 * std::cos(phase));
    }

    SRE_CONFIG timingConfig = SREv32_CFG;
    timingConfig.bandEdge = SREv32_XB_COFFS;
    SRE t;
    SRE_init(&t, &timingConfig, 0);
    std::vector<float> recovered(200);
    const double timing = samplesPerSecond(x.size(), [&] {
        for (size_t b = 0; b + 144 <= x.size(); b += 144)
            SRE_recover(&t, x.data() + b, recovered.data(), 144);
    });
    SRE_free(&t);

    const int taps = 25;
    float initialI[taps] = {}, initialQ[taps] = {};
    initialI[12] = 1;
    const float steps[1] = {0.02f};
    const float phases[4] = {static_cast<float>(3 * kPi / 2), 0, static_cast<float>(kPi / 2),
                             static_cast<float>(kPi)};
    const float k1[3] = {0.2f, 0.1f, 0.05f}, k2[3] = {0, 0.01f, 0.002f};
    FSE_CONFIG c{};
    c.maxSamples = 480;
    c.samplesPerSymbol = 3;
    c.initialI = initialI;
    c.initialQ = initialQ;
    c.taps = taps;
    c.steps = steps;
    c.phaseTable = phases;
    c.timingModulus = 4;
    c.timingIncrement = 1;
    c.acquisition = 40;
    c.highThreshold = 0.05f;
    c.lowThreshold = 0.01f;
    c.k1 = k1;
    c.k2 = k2;
    c.slicer = nearest;
    FSE e;
    FSE_init(&e, &c, 0);
    int16_t codes[200];
    const double equaliser = samplesPerSecond(x.size(), [&] {
        for (size_t b = 0; b + 144 <= x.size(); b += 144)
            FSE_receive(&e, x.data() + b, codes, 144);
    });
    FSE_free(&e);

    int bit = 0;
    std::vector<int16_t> pcm(10 * 8000);
    // The answering modem sends from the start; the caller receives it.
    v22bis_state_t *tx = v22bis_init(nullptr, 2400, 0, 0, alternate, &bit, drop, nullptr);
    v22bis_tx(tx, pcm.data(), static_cast<int>(pcm.size()));
    v22bis_free(tx);
    v22bis_state_t *rx = v22bis_init(nullptr, 2400, 0, 1, alternate, &bit, drop, nullptr);
    const double theirs = samplesPerSecond(pcm.size(), [&] {
        for (size_t b = 0; b + 160 <= pcm.size(); b += 160)
            v22bis_rx(rx, pcm.data() + b, 160);
    });
    v22bis_free(rx);
    std::printf("SRE_recover %.0f samples/s (%.2f x spandsp), FSE_receive %.0f samples/s (%.2f "
                "x); spandsp v22bis_rx %.0f samples/s\n",
                timing, timing / theirs, equaliser, equaliser / theirs, theirs);
    linux24::shutdown();
    return 0;
}
