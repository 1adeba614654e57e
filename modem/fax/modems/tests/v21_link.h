// The V.21 tests' link to spandsp: our receiver and transmitter driven in
// 160-sample blocks beside spandsp's FSK modem, with the line's loss and
// noise in between, the country levels of the USA.
#ifndef MEROVIA_MODEM_FAX_MODEMS_TESTS_V21_LINK_H
#define MEROVIA_MODEM_FAX_MODEMS_TESTS_V21_LINK_H

#include "blocks/fax_dsp.h"
#include "modems/fax_modem.h"
#include "tests/fax_test.h"

#include <spandsp.h>

#include <cmath>
#include <functional>

namespace v21_link
{

inline int32_t usa(int32_t query, int32_t, int32_t)
{
    return query == FAX_QUERY_CARRIER_RX_THRESHOLD           ? 43
           : query == FAX_QUERY_CARRIER_DISCONNECT_THRESHOLD ? 53
                                                             : 10;
}

// The USA's carrier receive threshold: -43 dBm.
const float kUsaReceiveThreshold = 43.0f;

// The engine's fixed gain of V.21 blocks toward the line.
const float kLineGain = 6553.4f;

// spandsp's level of a block, in dBm0.
inline double dbm0(const int16_t *x, int n)
{
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return 10 * std::log10(sum / n / (32767.0 * 32767.0)) + 6.16;
}

// The line: a loss in dB and, when snr is set, seeded white noise that
// many dB below the signal's level (set from the first block).
class Line
{
  public:
    Line(double lossDb, double snrDb, int seed)
        : loss_(std::pow(10.0, -lossDb / 20)), snr_(snrDb), seed_(seed)
    {
    }
    ~Line()
    {
        if (noise_)
            awgn_free(noise_);
    }
    void pass(int16_t *x, int n)
    {
        for (int i = 0; i < n; ++i)
            x[i] = static_cast<int16_t>(std::lround(x[i] * loss_));
        if (snr_ <= 0)
            return;
        if (!noise_)
            noise_ = awgn_init_dbm0(nullptr, seed_, static_cast<float>(dbm0(x, n) - snr_));
        for (int i = 0; i < n; ++i) {
            const int v = x[i] + awgn(noise_);
            x[i] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
        }
    }

  private:
    double loss_, snr_;
    int seed_;
    awgn_state_t *noise_ = nullptr;
};

// Bits from a source, one at a time (spandsp's get_bit shape).
typedef std::function<int()> BitSource;
typedef std::function<void(int)> BitSink;

inline int get_bit(void *user)
{
    return (*static_cast<BitSource *>(user))();
}

inline void put_bit(void *user, int bit)
{
    if (bit >= 0) // below 0: spandsp's status changes
        (*static_cast<BitSink *>(user))(bit);
}

// spandsp's transmitter on a source, our receiver into a sink, and when
// `theirs` is set spandsp's receiver on the same samples.
inline void spandsp_to_ours(int channel, int seconds, Line &line, BitSource source, BitSink ours,
                            BitSink *theirs = nullptr)
{
    const fsk_spec_t *preset = &preset_fsk_specs[channel ? FSK_V21CH2 : FSK_V21CH1];
    fsk_tx_state_t *tx = fsk_tx_init(nullptr, preset, get_bit, &source);
    fsk_rx_state_t *rx =
        theirs ? fsk_rx_init(nullptr, preset, FSK_FRAME_MODE_SYNC, put_bit, theirs) : nullptr;
    fax_test::in_float([&] {
        FAX_RX_CONFIG c = V21RX_CFG;
        c.mode = static_cast<int16_t>(channel);
        V21RX *modem = V21RX_create(nullptr, &c);
        ASSERT_NE(modem, nullptr);
        int16_t pcm[160];
        int16_t bits[V21RX_MAX_SYMBOLS];
        for (int block = 0; block < seconds * 50; ++block) {
            fsk_tx(tx, pcm, 160);
            line.pass(pcm, 160);
            if (rx)
                fsk_rx(rx, pcm, 160);
            const std::vector<float> x = fax_test::to_float(pcm, 160);
            int n = 160;
            V21RX_modem(modem, bits, x.data(), &n);
            for (int i = 0; i < n; ++i)
                ours(bits[i]);
        }
        V21RX_delete(modem);
    });
    fsk_tx_free(tx);
    if (rx)
        fsk_rx_free(rx);
}

// Our transmitter on a source, spandsp's receiver into a sink.
inline void ours_to_spandsp(int channel, int seconds, Line &line, BitSource source, BitSink sink)
{
    const fsk_spec_t *preset = &preset_fsk_specs[channel ? FSK_V21CH2 : FSK_V21CH1];
    fsk_rx_state_t *rx = fsk_rx_init(nullptr, preset, FSK_FRAME_MODE_SYNC, put_bit, &sink);
    fsk_rx_signal_cutoff(rx, -kUsaReceiveThreshold);
    fax_test::in_float([&] {
        FAX_TX_CONFIG c = V21TX_CFG;
        c.mode = static_cast<int16_t>(channel);
        V21TX *modem = V21TX_create(nullptr, &c);
        ASSERT_NE(modem, nullptr);
        faxdsp::tx_gain = 1.0f;
        float out[V21TX_MAX_SAMPLES];
        int16_t pcm[V21TX_MAX_SAMPLES];
        int16_t bits[V21_SYMBOLS_PER_BLOCK];
        for (int block = 0; block < seconds * 50; ++block) {
            for (int16_t &b : bits)
                b = static_cast<int16_t>(source());
            int n = V21_SYMBOLS_PER_BLOCK;
            V21TX_modem(modem, bits, out, &n);
            faxdsp::UTL_scale_fix(kLineGain, out, pcm, n);
            line.pass(pcm, n);
            fsk_rx(rx, pcm, n);
        }
        V21TX_delete(modem);
    });
    fsk_rx_free(rx);
}

// A spandsp bit-error tester: its pattern as the source, and its checker.
class Bert
{
  public:
    Bert()
        : tx_(bert_init(nullptr, 0, BERT_PATTERN_ITU_O152_11, 130, 20)),
          rx_(bert_init(nullptr, 0, BERT_PATTERN_ITU_O152_11, 130, 20))
    {
    }
    ~Bert()
    {
        bert_free(tx_);
        bert_free(rx_);
    }
    BitSource source()
    {
        return [this] { return bert_get_bit(tx_); };
    }
    BitSink sink()
    {
        return [this](int bit) { bert_put_bit(rx_, bit); };
    }
    bert_results_t results() const
    {
        bert_results_t r;
        bert_result(rx_, &r);
        return r;
    }

  private:
    bert_state_t *tx_;
    bert_state_t *rx_;
};

} // namespace v21_link

#endif
