// Samples per second on one core of our V.32bis receiver at 14400 bit/s
// (from S through the training and the rate exchange into data) on our
// transmitter's signal, beside spandsp's V.17 receiver at 14400 on its
// transmitter's signal of the same length (V.17 has the same 128-point
// trellis code at 2400 baud); and the trellis decoder alone, points per
// second.
#include "lowspeed/v32_framework.h"
#include "lowspeed/v32_tables.h"

#include "../tests/v32_link_scripts.h"
#include "linux24/host.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

extern "C" {
#include <spandsp.h>
}

namespace
{

const int kRounds = 5;

template <typename F> double perSecond(size_t items, F run)
{
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r)
        run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return static_cast<double>(items) * kRounds / took.count();
}

int ones(void *)
{
    return 1;
}

void drop(void *, int) {}

} // namespace

int main()
{
    linux24::boot(linux24::BootOptions{});
    const v32link::Transmission t = v32link::transmit(V32_RATE_14400, 20000, 0, 1);
    if (t.samples.empty()) {
        std::printf("no transmitter\n");
        return 1;
    }
    const size_t n = t.samples.size() / 40 * 40;
    int reachedData = 0;
    const double ours = perSecond(n, [&] {
        V32_RX rx;
        if (!V32_rx_init(&rx, V32_ROLE_ANSWERING, 0, 120000))
            return;
        v32link::Receiving r{&rx};
        v32link::startReceiver(&rx, &r);
        uint32_t data[64];
        for (size_t b = 0; b < n; b += 40)
            v32link::receive(&rx, &r, t.samples.data() + b, data);
        reachedData = r.step >= v32link::kDataStep;
        V32_rx_free(&rx);
    });

    std::vector<int16_t> pcm(n);
    v17_tx_state_t *tx = v17_tx_init(nullptr, 14400, 0, ones, nullptr);
    v17_tx(tx, pcm.data(), static_cast<int>(pcm.size()));
    v17_tx_free(tx);
    const double theirs = perSecond(n, [&] {
        v17_rx_state_t *rx = v17_rx_init(nullptr, 14400, drop, nullptr);
        for (size_t b = 0; b + 160 <= pcm.size(); b += 160)
            v17_rx(rx, pcm.data() + b, 160);
        v17_rx_free(rx);
    });

    // The decoder alone on noisy 14400 points.
    std::vector<float> pi, pq;
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0, 0.3f);
    for (int k = 0; k < 100000; ++k) {
        const int p = static_cast<int>(random() % 128);
        pi.push_back(VTBv32_IMAP128[p] + noise(random));
        pq.push_back(VTBv32_QMAP128[p] + noise(random));
    }
    VTB d;
    VTBv32_init(&d, 14400);
    int sink = 0;
    const double points = perSecond(pi.size(), [&] {
        for (size_t k = 0; k < pi.size(); ++k)
            sink += VTB_decoder(&d, pi[k], pq[k]);
    });
    std::printf("V.32bis receiver at 14400 %.0f samples/s (%.2f x spandsp v17_rx at 14400, "
                "%.0f samples/s)%s; VTB_decoder %.0f points/s%s\n",
                ours, ours / theirs, theirs, reachedData ? "" : " [did not reach data]", points,
                sink == -1 ? "." : "");
    linux24::shutdown();
    return 0;
}
