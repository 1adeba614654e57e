// Samples per second on one core of the answer-tone detector and the
// multi-tone detector, beside spandsp's answer-tone receiver on the same
// ten seconds of ANSam with reversals (160-sample blocks).
#include "lowspeed/tone.h"

#include "linux24/host.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" {
#include <spandsp.h>
}

namespace
{

// Generates one answer-tone signal, scales a float copy, and passes it in 160-sample blocks to two
// detectors, then the 16-bit original to spandsp's receiver. All three are created before their
// timing and keep their state over twenty rounds, so after the first round they meet the start of
// the signal with the end of the previous one behind them. The spandsp rate is the divisor for
// both ratios.
const int kBlock = 160;
const int kRounds = 20;

template <typename F> double samplesPerSecond(size_t samples, F run)
{
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r)
        run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return samples * kRounds / took.count();
}

} // namespace

int main()
{
    linux24::boot(linux24::BootOptions{});
    std::vector<int16_t> pcm(10 * 8000);
    modem_connect_tones_tx_state_t *tx =
        modem_connect_tones_tx_init(nullptr, MODEM_CONNECT_TONES_ANSAM_PR);
    // The transmitter may return fewer samples than asked for, so the loop continues from where it
    // stopped. A result of 0 or less ends it, and the rest of the buffer stays zero.
    for (size_t done = 0; done < pcm.size();) {
        int n = modem_connect_tones_tx(tx, pcm.data() + done, static_cast<int>(pcm.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    modem_connect_tones_tx_free(tx);
    std::vector<float> x(pcm.size());
    // Dividing by 32768 maps the 16-bit range to -1 up to just under 1: -32768 gives -1.0 and
    // 16384 gives 0.5.
    for (size_t i = 0; i < pcm.size(); ++i)
        x[i] = pcm[i] / 32768.0f;

    TONE *tone = TONE_create(nullptr, nullptr);
    MTD *mtd = MTD_create(nullptr, nullptr);
    // Both detector loops add their results to this volatile, which keeps the return values in use
    // under optimisation.
    volatile int sink = 0;
    const double toneRate = samplesPerSecond(x.size(), [&] {
        // 80,000 samples are exactly 500 blocks, so the sample count given to the timer matches
        // the work done.
        for (size_t b = 0; b + kBlock <= x.size(); b += kBlock)
            sink = sink + TONE_detect(tone, x.data() + b, kBlock);
    });
    const double mtdRate = samplesPerSecond(x.size(), [&] {
        for (size_t b = 0; b + kBlock <= x.size(); b += kBlock)
            sink = sink + MTD_detect(mtd, x.data() + b, kBlock);
    });
    modem_connect_tones_rx_state_t *rx =
        modem_connect_tones_rx_init(nullptr, MODEM_CONNECT_TONES_ANSAM_PR, nullptr, nullptr);
    const double spandspRate = samplesPerSecond(pcm.size(), [&] {
        for (size_t b = 0; b + kBlock <= pcm.size(); b += kBlock)
            modem_connect_tones_rx(rx, pcm.data() + b, kBlock);
    });
    std::printf("TONE_detect %.0f samples/s (%.2f x spandsp), MTD_detect %.0f samples/s (%.2f x "
                "spandsp); spandsp modem_connect_tones_rx %.0f samples/s\n",
                toneRate, toneRate / spandspRate, mtdRate, mtdRate / spandspRate, spandspRate);
    modem_connect_tones_rx_free(rx);
    TONE_delete(tone);
    MTD_delete(mtd);
    linux24::shutdown();
    return 0;
}
