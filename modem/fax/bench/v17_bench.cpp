// Samples per second, on one core, of the V.17 receiver at 14400 bit/s on
// 60 s of spandsp's V.17 transmitter carrying its test pattern, beside
// spandsp's own receiver on the same samples, and our receiver's bit
// errors; then both transmitters making 60 s, and our receiver's time per
// block as a share of the 20 ms the block lasts.
#include "modems/v17_modem.h"

#include "bench/fax_bench.h"
#include "blocks/fax_dsp.h"
#include "linux24/host.h"

#include <spandsp.h>

#include <cstdio>
#include <vector>

using fax_bench::no_bit;
using fax_bench::pattern_bit;
using fax_bench::perSecond;

int main()
{
    linux24::boot(linux24::BootOptions{});
    faxdsp::pUFCallback = fax_bench::usa;
    const int seconds = 61, blocks = seconds * 50, bits = 6;
    bert_state_t *pattern = bert_init(nullptr, 0, BERT_PATTERN_ITU_O152_11, 130, 20);
    v17_tx_state_t *tx = v17_tx_init(nullptr, 14400, 0, pattern_bit, pattern);
    std::vector<int16_t> pcm(blocks * 160);
    const double theirTx = perSecond(pcm.size(), [&] {
        for (int b = 0; b < blocks; ++b)
            v17_tx(tx, pcm.data() + 160 * b, 160);
    });
    v17_tx_free(tx);
    std::vector<float> x(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        x[i] = pcm[i] / 32768.0f;

    V17RX *rx = V17RX_create(nullptr, nullptr);
    std::vector<int16_t> symbols;
    symbols.reserve(seconds * 2400 + 64);
    const double ours = perSecond(pcm.size(), [&] {
        int16_t out[V17RX_MAX_SYMBOLS];
        for (int b = 0; b < blocks; ++b) {
            int n = 160;
            V17RX_modem(rx, out, x.data() + 160 * b, &n);
            symbols.insert(symbols.end(), out, out + n);
        }
    });
    V17RX_delete(rx);

    v17_rx_state_t *theirs = v17_rx_init(nullptr, 14400, no_bit, nullptr);
    const double spandsp = perSecond(pcm.size(), [&] {
        for (int b = 0; b < blocks; ++b)
            v17_rx(theirs, pcm.data() + 160 * b, 160);
    });
    v17_rx_free(theirs);

    bert_state_t *check = bert_init(nullptr, 0, BERT_PATTERN_ITU_O152_11, 130, 20);
    for (const int16_t s : symbols)
        for (int i = bits - 1; i >= 0; --i)
            bert_put_bit(check, (s >> i) & 1);
    bert_results_t r;
    bert_result(check, &r);

    // Our transmitter, its FIFO kept fed.
    V17TX *ourTx = V17TX_create(nullptr, nullptr);
    const double oursTx = perSecond(blocks * 160.0, [&] {
        int16_t in[V17_SYMBOLS_PER_BLOCK] = {};
        float out[V17TX_MAX_SAMPLES];
        for (int b = 0; b < blocks; ++b) {
            const int room = ourTx->protocol->fifo->cfg.size - ourTx->protocol->fifo->count;
            int n = room < V17_SYMBOLS_PER_BLOCK ? room : V17_SYMBOLS_PER_BLOCK;
            V17TX_modem(ourTx, in, out, &n);
        }
    });
    V17TX_delete(ourTx);

    std::printf("V17RX %.0f samples/s (%.2f x spandsp); spandsp v17_rx %.0f samples/s; %d bit "
                "errors; V17TX %.0f samples/s (%.2f x spandsp); spandsp v17_tx %.0f samples/s; "
                "V17RX %.3f ms a block (%.1f%% of 20 ms)\n",
                ours, ours / spandsp, spandsp, r.bad_bits, oursTx, oursTx / theirTx, theirTx,
                160 / ours * 1000, 160 / ours * 1000 / 20 * 100);
    bert_free(check);
    bert_free(pattern);
    faxdsp::pUFCallback = nullptr;
    linux24::shutdown();
    return 0;
}
