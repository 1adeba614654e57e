// What the fax benchmarks share: the timing of a run, the USA's country
// levels and spandsp's bert pattern as a bit source.
#ifndef MEROVIA_MODEM_FAX_BENCH_FAX_BENCH_H
#define MEROVIA_MODEM_FAX_BENCH_FAX_BENCH_H

#include "fax_module.h"

#include <spandsp.h>

#include "blocks/fax_dsp.h"
#include "linux24/host.h"
#include "modems/fax_modem.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace fax_bench
{

// Calls run once, on the calling thread. The rate is only as true as the units passed in, so they
// must match the work the run really does.
template <typename F> double perSecond(double units, F run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return units / took.count();
}

// Answers by the query alone and ignores the other two arguments; a query other than the two
// thresholds gets 10.
inline int32_t usa(int32_t query, int32_t, int32_t)
{
    return query == FAX_QUERY_CARRIER_RX_THRESHOLD           ? 43
           : query == FAX_QUERY_CARRIER_DISCONNECT_THRESHOLD ? 53
                                                             : 10;
}

// The user pointer must be the bert state handed to the transmitter's init, and must outlive the
// transmitter.
inline int pattern_bit(void *user)
{
    return bert_get_bit(static_cast<bert_state_t *>(user));
}

// Drops what spandsp's receiver puts out, so its timing holds no checking of bits.
inline void no_bit(void *, int) {}

// A QAM receiver's benchmark: at `rate`, `bits` bits a symbol, on 60 s of
// data after spandsp's transmitter's training with spandsp's test
// pattern, timed beside spandsp's receiver on the same samples; prints
// one line under the names given.
template <typename Rx, typename SpTx, typename SpRx> struct QamBench {
    const char *ours, *theirs;
    // maxSymbols must cover the most symbols one call of modem can write for 160 samples, as the
    // output buffer is not grown.
    int rate, bits, maxSymbols;
    Rx *(*create)(Rx *, const FAX_RX_CONFIG *);
    const FAX_RX_CONFIG *config;
    // The last argument goes in as the number of samples and comes back as the number of symbols
    // written.
    uint32_t (*modem)(Rx *, int16_t *, const float *, int *);
    void (*destroy)(Rx *);
    SpTx *(*txInit)(SpTx *, int, int, get_bit_func_t, void *);
    void (*tx)(SpTx *, int16_t *, int);
    void (*txFree)(SpTx *);
    SpRx *(*rxInit)(SpRx *, int, put_bit_func_t, void *);
    void (*rx)(SpRx *, const int16_t *, int);
    void (*rxFree)(SpRx *);

    int run() const
    {
        linux24::boot(linux24::BootOptions{});
        faxdsp::pUFCallback = usa;
        // Two seconds more than the 60 s of data leave room for the training: 62 * 50 = 3100
        // blocks, or 496000 samples.
        const int seconds = 62, blocks = seconds * 50;
        bert_state_t *pattern = bert_init(nullptr, 0, BERT_PATTERN_ITU_O152_11, 130, 20);
        SpTx *t = txInit(nullptr, rate, 0, pattern_bit, pattern);
        std::vector<int16_t> pcm(blocks * 160);
        for (int b = 0; b < blocks; ++b)
            tx(t, pcm.data() + 160 * b, 160);
        txFree(t);
        std::vector<float> x(pcm.size());
        // Scaled outside the timed run, so the conversion to float does not count against our
        // receiver.
        for (size_t i = 0; i < pcm.size(); ++i)
            x[i] = pcm[i] / 32768.0f;

        Rx *r = create(nullptr, config);
        std::vector<int16_t> symbols;
        // Room for the whole run, so that the timed loop need not reallocate: at 9600 bit/s and 4
        // bits a symbol, 62 * 9600 / 4 + 64 = 148864.
        symbols.reserve(seconds * rate / bits + 64);
        std::vector<int16_t> out(maxSymbols);
        const double mine = perSecond(pcm.size(), [&] {
            for (int b = 0; b < blocks; ++b) {
                // Set afresh for each block, because modem overwrites it with the symbol count.
                int n = 160;
                modem(r, out.data(), x.data() + 160 * b, &n);
                symbols.insert(symbols.end(), out.data(), out.data() + n);
            }
        });
        destroy(r);

        SpRx *s = rxInit(nullptr, rate, no_bit, nullptr);
        const double spandsp = perSecond(pcm.size(), [&] {
            for (int b = 0; b < blocks; ++b)
                rx(s, pcm.data() + 160 * b, 160);
        });
        rxFree(s);

        // A second state with the same pattern and settings as the transmitter's, used only to
        // check the received bits after both timings are done.
        bert_state_t *check = bert_init(nullptr, 0, BERT_PATTERN_ITU_O152_11, 130, 20);
        for (const int16_t v : symbols)
            for (int i = bits - 1; i >= 0; --i)
                bert_put_bit(check, (v >> i) & 1);
        bert_results_t result;
        bert_result(check, &result);
        std::printf("%s %.0f samples/s (%.2f x spandsp); spandsp %s %.0f samples/s; %d bit "
                    "errors\n",
                    ours, mine, mine / spandsp, theirs, spandsp, result.bad_bits);
        bert_free(check);
        bert_free(pattern);
        // Takes back the callback set at the start of the run.
        faxdsp::pUFCallback = nullptr;
        linux24::shutdown();
        return 0;
    }
};

} // namespace fax_bench

#endif
