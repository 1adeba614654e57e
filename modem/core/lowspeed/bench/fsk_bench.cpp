// Samples per second on one core of the FSK demodulator at 7200 Hz (26-tap
// band-pass, two low-pass sections) beside spandsp's FSK receiver at 8000
// Hz on ten seconds of Bell 103 originating channel.
#include "lowspeed/fsk_filters.h"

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

// Generates one Bell 103 signal at 8000 Hz, derives a 7200 Hz copy, and runs each demodulator over
// its own version ten times. Rates count input samples at the receiver's own sampling rate, so the
// printed ratio compares samples, not seconds of signal. Both receivers are set up once outside
// the timing and carry their state from round to round.
const int kRounds = 10;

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
    // The caller owns the bit, which is flipped before it is returned: starting from 0, the
    // transmitter gets 1, 0, 1, 0 and so on.
    int *bit = static_cast<int *>(user);
    *bit ^= 1;
    return *bit;
}

void drop(void *, int) {}

} // namespace

int main()
{
    linux24::boot(linux24::BootOptions{});
    int bit = 0;
    std::vector<int16_t> pcm(10 * 8000);
    fsk_tx_state_t *tx = fsk_tx_init(nullptr, &preset_fsk_specs[FSK_BELL103CH2], alternate, &bit);
    fsk_tx(tx, pcm.data(), static_cast<int>(pcm.size()));
    fsk_tx_free(tx);
    std::vector<float> x(10 * 7200);
    // Picks samples without interpolating, dropping one in ten: i = 8 reads pcm[8], i = 9 reads
    // pcm[10]. The last index, 71999, reads pcm[79998], still in range.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = pcm[i * 10 / 9];

    std::vector<float> bandPass(26, 0.01f);
    const float lowPass[10] = {-0.5f, 0.25f, 0.5f, 0.5f, 0.25f, -0.5f, 0.25f, 0.5f, 0.5f, 0.25f};
    FSD_CONFIG c{bandPass.data(), 26, 5, lowPass, 2, 1000, 0, 24, 32};
    FSD d;
    FSD_init(&d, &c, 0);
    std::vector<uint32_t> bits(x.size());
    const double ours = samplesPerSecond(x.size(), [&] {
        // 72,000 samples make exactly 500 blocks of 144, so no tail is skipped while the rate
        // counts the whole vector.
        for (size_t b = 0; b + 144 <= x.size(); b += 144)
            FSD_demodulate(&d, x.data() + b, bits.data(), 144);
    });
    FSD_free(&d);
    fsk_rx_state_t *rx =
        fsk_rx_init(nullptr, &preset_fsk_specs[FSK_BELL103CH2], FSK_FRAME_MODE_SYNC, drop, nullptr);
    const double theirs = samplesPerSecond(pcm.size(), [&] {
        for (size_t b = 0; b + 160 <= pcm.size(); b += 160)
            fsk_rx(rx, pcm.data() + b, 160);
    });
    fsk_rx_free(rx);
    std::printf("FSD_demodulate %.0f samples/s (%.2f x spandsp); spandsp fsk_rx %.0f samples/s\n",
                ours, ours / theirs, theirs);
    linux24::shutdown();
    return 0;
}
