// Samples per second on one core of the voice pump's detector (DTMF, the
// four single tones and both cadences enabled) beside spandsp's dtmf_rx on
// the same samples: spandsp's DTMF keys in noise.
#include "lowspeed/voice_parts.h"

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

const int kBlock = 160;
const int kSeconds = 10;

// One call of run must handle `samples` samples, or the figure is wrong; whatever run creates and
// deletes is timed with it.
template <typename F> double rate(size_t samples, F run)
{
    const auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 5; ++pass)
        run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return double(samples) * 5 / took.count();
}

// The receiver still does its full work here; only the digits it reports are dropped.
void ignoreDigits(void *, const char *, int) {}

} // namespace

int main()
{
    linux24::boot(linux24::BootOptions{});
    const size_t n = size_t(kSeconds) * 8000;
    std::vector<int16_t> s16;
    dtmf_tx_state_t *tx = dtmf_tx_init(nullptr);
    int16_t buf[kBlock];
    // dtmf_tx gives 0 once the queued digits are sent, and the outer loop then queues the sixteen
    // keys again. The last block may run past ten seconds, which the resize below cuts off.
    while (s16.size() < n) {
        dtmf_tx_put(tx, "1234567890*#ABCD", -1);
        int got;
        while ((got = dtmf_tx(tx, buf, kBlock)) > 0 && s16.size() < n)
            s16.insert(s16.end(), buf, buf + got);
    }
    dtmf_tx_free(tx);
    s16.resize(n);
    // The fixed seed gives the same noise on each run of a build, so figures can be compared.
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 100.0f);
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i) {
        // The noise is written back to s16 before s is derived from it, so both receivers hear the
        // same noisy samples, ours scaled to about 1.
        s16[i] = int16_t(s16[i] + int16_t(noise(random)));
        s[i] = s16[i] / 32767.0f;
    }
    const size_t blocks = n / kBlock;
    const double ours = rate(blocks * kBlock, [&] {
        Detector *d = detector_create(nullptr, nullptr);
        uint8_t bytes[64];
        for (size_t b = 0; b < blocks; ++b) {
            // The reported bytes are not used, so the count starts over with each block.
            uint32_t count = 0;
            detector_progress(d, &s[b * kBlock], kBlock, bytes, &count, sizeof bytes);
        }
        detector_delete(d);
    });
    const double theirs = rate(blocks * kBlock, [&] {
        dtmf_rx_state_t *rx = dtmf_rx_init(nullptr, ignoreDigits, nullptr);
        for (size_t b = 0; b < blocks; ++b)
            dtmf_rx(rx, &s16[b * kBlock], kBlock);
        dtmf_rx_free(rx);
    });
    std::printf("detector_progress %.0f samples/s (%.2f x spandsp dtmf_rx, %.0f)\n", ours,
                ours / theirs, theirs);
    linux24::shutdown();
    return 0;
}
