// Samples per second, on one core, of the V.29 receiver at 9600 bit/s on
// 60 s of spandsp's V.29 transmitter carrying its test pattern, beside
// spandsp's own receiver on the same samples, and our receiver's bit
// errors.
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

int main()
{
    linux24::boot(linux24::BootOptions{});
    faxdsp::pUFCallback = fax_bench::usa;
    const int seconds = 61, blocks = seconds * 50, bits = 4;
    bert_state_t *pattern = bert_init(nullptr, 0, BERT_PATTERN_ITU_O152_11, 130, 20);
    v29_tx_state_t *tx = v29_tx_init(nullptr, 9600, 0, pattern_bit, pattern);
    std::vector<int16_t> pcm(blocks * 160);
    for (int b = 0; b < blocks; ++b)
        v29_tx(tx, pcm.data() + 160 * b, 160);
    v29_tx_free(tx);
    std::vector<float> x(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        x[i] = pcm[i] / 32768.0f;

    V29RX *rx = V29RX_create(nullptr, nullptr);
    std::vector<int16_t> symbols;
    symbols.reserve(seconds * 2400 + 64);
    const double ours = perSecond(pcm.size(), [&] {
        int16_t out[V29RX_MAX_SYMBOLS];
        for (int b = 0; b < blocks; ++b) {
            int n = 160;
            V29RX_modem(rx, out, x.data() + 160 * b, &n);
            symbols.insert(symbols.end(), out, out + n);
        }
    });
    V29RX_delete(rx);

    v29_rx_state_t *theirs = v29_rx_init(nullptr, 9600, no_bit, nullptr);
    const double spandsp = perSecond(pcm.size(), [&] {
        for (int b = 0; b < blocks; ++b)
            v29_rx(theirs, pcm.data() + 160 * b, 160);
    });
    v29_rx_free(theirs);

    bert_state_t *check = bert_init(nullptr, 0, BERT_PATTERN_ITU_O152_11, 130, 20);
    for (const int16_t s : symbols)
        for (int i = bits - 1; i >= 0; --i)
            bert_put_bit(check, (s >> i) & 1);
    bert_results_t r;
    bert_result(check, &r);
    std::printf("V29RX %.0f samples/s (%.2f x spandsp); spandsp v29_rx %.0f samples/s; %d bit "
                "errors\n",
                ours, ours / spandsp, spandsp, r.bad_bits);
    bert_free(check);
    bert_free(pattern);
    faxdsp::pUFCallback = nullptr;
    linux24::shutdown();
    return 0;
}
