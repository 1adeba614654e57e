// Samples per second on one core of the echo canceller with 40 near and
// 40 far symbols of taps, adapting by LMS per sample and by block
// updates, beside spandsp's modem echo canceller with the same number of
// taps, adapting.
#include "lowspeed/echo_canceller.h"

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

// Measures two echo cancellers over the same number of samples, 1,440,000, so a ratio of rates is
// a ratio of time per sample. The canceller under test runs twice, as 10,000 blocks of 144, with
// its symbol history refilled before each block; the spandsp one is called sample by sample.
// Making the test signals is timed on both sides, so the figures include the sine and the random
// generator.
const int kSamples = 7200 * 200;
const int kBlock = 144;

template <typename F> double samplesPerSecond(F run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return kSamples / took.count();
}

float scale[1] = {0.25f};
float imap[ECC_POINTS_PER_ROW], qmap[ECC_POINTS_PER_ROW];

double canceller(int blockMode)
{
    // Builds a 4 by 4 grid with levels -3, -1, 1 and 3: the low two bits of p pick I, the next two
    // Q. For p = 6, I = 2 * 2 - 3 = 1 and Q = 1 * 2 - 3 = -1.
    for (int p = 0; p < 16; ++p) {
        imap[p] = static_cast<float>((p & 3) * 2 - 3);
        qmap[p] = static_cast<float>((p >> 2) * 2 - 3);
    }
    ECC_CONFIG config = ECC_CFG;
    config.farLength = 40;
    config.scale = scale;
    config.imap = imap;
    config.qmap = qmap;
    ECC e{};
    e.delay = 100;
    e.guard = 48;
    // A failed init yields a rate of 0, which main prints as it is.
    if (!ECC_init(&e, &config, 0))
        return 0;
    e.nearAdapt = e.farAdapt = 1;
    e.blockMode = static_cast<int16_t>(blockMode);
    std::vector<float> x(kBlock);
    unsigned code = 1;
    const double rate = samplesPerSecond([&] {
        for (int done = 0; done < kSamples; done += kBlock) {
            // At three samples per symbol a block of 144 uses 48 symbols. They are written
            // backwards from nearRead, and a negative index wraps once to the end of the ring: j =
            // -1 becomes historyLength - 1.
            for (int k = 0; k < kBlock / 3; ++k) {
                // Unsigned arithmetic lets the generator wrap with defined behaviour. Bits 16 to
                // 19 give a symbol from 0 to 15, which stays inside the 16 points filled in above.
                code = code * 1103515245u + 12345u;
                int j = e.nearRead - k;
                if (j < 0)
                    j += e.historyLength;
                e.history[j] = static_cast<int16_t>((code >> 16) & 15);
            }
            for (int i = 0; i < kBlock; ++i)
                x[i] = static_cast<float>(std::sin(0.7 * (done + i)));
            ECC_cancel(&e, x.data(), kBlock);
        }
    });
    ECC_free(&e);
    return rate;
}

double spandsp()
{
    modem_echo_can_state_t *ec = modem_echo_can_init(80);
    modem_echo_can_adaption_mode(ec, 1);
    unsigned code = 1;
    // Storing to a volatile keeps the canceller's output in use, so the compiler cannot drop the
    // stores.
    volatile int16_t sink = 0;
    const double rate = samplesPerSecond([&] {
        for (int i = 0; i < kSamples; ++i) {
            code = code * 1103515245u + 12345u;
            // Fourteen random bits less 0x2000 give a transmit sample from -8192 to 8191.
            const int16_t tx = static_cast<int16_t>((code >> 16) & 0x3FFF) - 0x2000;
            const int16_t rx = static_cast<int16_t>(8000 * std::sin(0.7 * i));
            sink = modem_echo_can_update(ec, tx, rx);
        }
    });
    (void)sink;
    modem_echo_can_free(ec);
    return rate;
}

} // namespace

int main()
{
    linux24::boot(linux24::BootOptions{});
    const double lms = canceller(0), block = canceller(1), theirs = spandsp();
    std::printf("ECC_cancel (40 + 40 symbols): LMS %.0f samples/s (%.2f x spandsp), block "
                "updates %.0f samples/s (%.2f x); spandsp modem_echo_can_update (80 taps) "
                "%.0f samples/s\n",
                lms, lms / theirs, block, block / theirs, theirs);
    linux24::shutdown();
    return 0;
}
