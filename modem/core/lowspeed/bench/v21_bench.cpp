// Samples per second on one core of the V.21 pump both ways (V21_progress
// answering: the far channel-1 signal in, our channel-2 signal out, blocks
// of 160; the far mark found, then data) beside spandsp's fsk_rx plus
// fsk_tx on the same ten seconds.
#include "lowspeed/lowspeed_pumps.h"

#include "linux24/host.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

// spandsp's own V.8 would clash with ours: only the parts needed here.
extern "C" {
#include <spandsp/telephony.h>

#include <spandsp/async.h>
#include <spandsp/power_meter.h>

#include <spandsp/fsk.h>
}

namespace
{

const int kBlock = 160;
const int kSeconds = 10;

// Blocks per second of wall time of `block` over `count` blocks, taken ten
// times, as samples per second.
template <typename F> double rate(size_t count, F block)
{
    const auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 10; ++pass)
        block(count);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return double(count) * kBlock * 10 / took.count();
}

// Half a second of mark (so that the pump finds the far tone and spends
// the rest in data), then dotting, 1 0 1 0 ..., for both transmitters.
struct Dotting {
    int bit = 0, mark = 150;
    static int next(void *user)
    {
        Dotting *d = static_cast<Dotting *>(user);
        return d->mark > 0 ? (d->mark--, 1) : d->bit ^= 1;
    }
};

void discard(void *, int) {}

} // namespace

int main()
{
    linux24::boot(linux24::BootOptions{});
    Dotting dots;
    std::vector<int16_t> pcm(kSeconds * 8000);
    fsk_tx_state_t *far = fsk_tx_init(nullptr, &preset_fsk_specs[FSK_V21CH1], Dotting::next, &dots);
    fsk_tx(far, pcm.data(), static_cast<int>(pcm.size()));
    fsk_tx_free(far);
    std::vector<float> x(pcm.begin(), pcm.end());

    std::vector<float> out(kBlock);
    std::vector<uint32_t> txBits(64, 1), rxBits(64);
    const size_t blocks = pcm.size() / kBlock;
    const double ours = rate(blocks, [&](size_t count) {
        V21Modem *pump = V21_create(8000.0f, LS_ROLE_ANSWER);
        uint32_t asked = 0, got = 0;
        for (size_t b = 0; b < count; ++b)
            V21_progress(pump, &x[b * kBlock], out.data(), rxBits.data(), txBits.data(), kBlock,
                         kBlock, &got, &asked);
        V21_delete(pump);
    });

    fsk_rx_state_t *rx =
        fsk_rx_init(nullptr, &preset_fsk_specs[FSK_V21CH1], FSK_FRAME_MODE_SYNC, discard, nullptr);
    fsk_tx_state_t *tx = fsk_tx_init(nullptr, &preset_fsk_specs[FSK_V21CH2], Dotting::next, &dots);
    std::vector<int16_t> back(kBlock);
    const double theirs = rate(blocks, [&](size_t count) {
        for (size_t b = 0; b < count; ++b) {
            fsk_rx(rx, &pcm[b * kBlock], kBlock);
            fsk_tx(tx, back.data(), kBlock);
        }
    });
    fsk_rx_free(rx);
    fsk_tx_free(tx);
    std::printf("V21_progress %.0f samples/s both ways (%.2f x spandsp); spandsp fsk_rx + fsk_tx "
                "%.0f samples/s\n",
                ours, ours / theirs, theirs);
    linux24::shutdown();
    return 0;
}
