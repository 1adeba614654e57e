// Samples per second, on one core, of the V.21 receiver on 60 s of
// spandsp's channel 2 FSK carrying its test pattern, beside spandsp's own
// receiver on the same samples, and our receiver's bit errors.
#include "modems/fax_modem.h"

#include "bench/fax_bench.h"
#include "blocks/fax_dsp.h"
#include "linux24/host.h"

#include <spandsp.h>

#include <cstdio>
#include <vector>

using fax_bench::no_bit;
using fax_bench::pattern_bit;
using fax_bench::perSecond;

// Builds the whole signal before any clock starts, so that perSecond times the two receivers
// alone. The transmitter's samples go to our receiver as floats and to spandsp's as the original
// integers. Our bits are collected in the timed run and checked afterwards by a second pattern
// state.
int main()
{
    linux24::boot(linux24::BootOptions{});
    // The level queries answer 0 while this pointer is null, so it is set before the receiver
    // exists.
    faxdsp::pUFCallback = fax_bench::usa;
    // Blocks of 160 samples, 20 ms at 8000 Hz: 60 * 50 = 3000 blocks, 480000 samples.
    const int seconds = 60, blocks = seconds * 50;
    bert_state_t *pattern = bert_init(nullptr, 0, BERT_PATTERN_ITU_O152_11, 130, 20);
    fsk_tx_state_t *tx = fsk_tx_init(nullptr, &preset_fsk_specs[FSK_V21CH2], pattern_bit, pattern);
    std::vector<int16_t> pcm(blocks * 160);
    for (int b = 0; b < blocks; ++b)
        fsk_tx(tx, pcm.data() + 160 * b, 160);
    fsk_tx_free(tx);
    std::vector<float> x(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        x[i] = pcm[i] / 32768.0f;

    V21RX *rx = V21RX_create(nullptr, nullptr);
    std::vector<int16_t> bits;
    // 300 bit/s for 60 s is 18000 bits; reserving them keeps reallocation out of the timed loop.
    bits.reserve(seconds * 300 + 16);
    const double ours = perSecond(pcm.size(), [&] {
        int16_t out[V21RX_MAX_SYMBOLS];
        for (int b = 0; b < blocks; ++b) {
            // Goes in as the sample count and comes back as the number of bits written, so it is
            // set again for each block.
            int n = 160;
            V21RX_modem(rx, out, x.data() + 160 * b, &n);
            bits.insert(bits.end(), out, out + n);
        }
    });
    V21RX_delete(rx);

    fsk_rx_state_t *theirs =
        fsk_rx_init(nullptr, &preset_fsk_specs[FSK_V21CH2], FSK_FRAME_MODE_SYNC, no_bit, nullptr);
    const double spandsp = perSecond(pcm.size(), [&] {
        for (int b = 0; b < blocks; ++b)
            fsk_rx(theirs, pcm.data() + 160 * b, 160);
    });
    fsk_rx_free(theirs);

    bert_state_t *check = bert_init(nullptr, 0, BERT_PATTERN_ITU_O152_11, 130, 20);
    for (const int16_t bit : bits)
        bert_put_bit(check, bit);
    bert_results_t r;
    bert_result(check, &r);
    std::printf("V21RX %.0f samples/s (%.2f x spandsp); spandsp fsk_rx %.0f samples/s; %d bit "
                "errors\n",
                ours, ours / spandsp, spandsp, r.bad_bits);
    bert_free(check);
    bert_free(pattern);
    faxdsp::pUFCallback = nullptr;
    linux24::shutdown();
    return 0;
}
