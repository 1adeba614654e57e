// V.29 through the test line: loss, noise, echoes, carrier offset and
// clock offset.  Each condition's bit error rate is printed for our
// receiver and spandsp's on the same samples of spandsp's transmitter, and
// for spandsp's receiver on our transmitter beside spandsp's own.
#include "modems/tests/qam_link.h"
#include "modems/v29_modem.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

struct V29 {
    typedef V29TX Tx;
    typedef V29RX Rx;
    typedef v29_tx_state_t SpandspTx;
    typedef v29_rx_state_t SpandspRx;
    enum {
        kMaxSamples = V29TX_MAX_SAMPLES,
        kMaxOffer = V29_SYMBOLS_PER_BLOCK,
        kMaxReceived = V29RX_MAX_SYMBOLS
    };
    static FAX_TX_CONFIG tx_config() { return V29TX_CFG; }
    static FAX_RX_CONFIG rx_config() { return V29RX_CFG; }
    static int bits(int rate) { return rate == 7200 ? 3 : 4; }
    static int offer(int) { return V29_SYMBOLS_PER_BLOCK; }
    static int fifo_room(Tx *m) { return m->protocol->fifo->cfg.size - m->protocol->fifo->count; }
    static Tx *tx_create(Tx *r, const FAX_TX_CONFIG *c) { return V29TX_create(r, c); }
    static void tx_delete(Tx *m) { V29TX_delete(m); }
    static uint32_t tx_modem(Tx *m, const int16_t *s, float *o, int *n)
    {
        return V29TX_modem(m, s, o, n);
    }
    static Rx *rx_create(Rx *r, const FAX_RX_CONFIG *c) { return V29RX_create(r, c); }
    static void rx_delete(Rx *m) { V29RX_delete(m); }
    static uint32_t rx_modem(Rx *m, int16_t *s, const float *x, int *n)
    {
        return V29RX_modem(m, s, x, n);
    }
    static uint32_t rx_status_word(Rx *m) { return V29RX_status_word(m); }
    static int rx_status(Rx *m, FAX_MODEM_STATUS *s) { return V29RX_status(m, s); }
    static SpandspTx *spandsp_tx_init(int rate, bool tep, get_bit_func_t get, void *user)
    {
        return v29_tx_init(nullptr, rate, tep, get, user);
    }
    static void spandsp_tx(SpandspTx *s, int16_t *x, int n) { v29_tx(s, x, n); }
    static void spandsp_tx_free(SpandspTx *s) { v29_tx_free(s); }
    static SpandspRx *spandsp_rx_init(int rate, put_bit_func_t put, void *user)
    {
        return v29_rx_init(nullptr, rate, put, user);
    }
    static void spandsp_rx_cutoff(SpandspRx *s, float c) { v29_rx_signal_cutoff(s, c); }
    static void spandsp_rx(SpandspRx *s, int16_t *x, int n) { v29_rx(s, x, n); }
    static void spandsp_rx_free(SpandspRx *s) { v29_rx_free(s); }
};

class V29Line : public fax_test::FaxKernelTest
{
  protected:
    void SetUp() override
    {
        FaxKernelTest::SetUp();
        faxdsp::pUFCallback = qam_link::usa;
    }
    void TearDown() override
    {
        faxdsp::pUFCallback = nullptr;
        FaxKernelTest::TearDown();
    }
};

// The bit error rate of a receiver's bits against the sent ones after the
// first second (1 when it never trained or delivered too little).
struct Count {
    std::vector<int> sent, got;
    double ber(int rate, double seconds) const
    {
        const size_t skip = static_cast<size_t>(rate);
        const size_t least = static_cast<size_t>((seconds - 1.5) * rate);
        if (got.size() < least || got.size() > sent.size())
            return 1.0;
        long bad = 0;
        for (size_t i = skip; i < got.size(); ++i)
            bad += got[i] != sent[i];
        return static_cast<double>(bad) / static_cast<double>(got.size() - skip);
    }
};

struct Result {
    double ours, spandsps, ourTx, theirTx;
};

Result run(int rate, const fax_line::LineConditions &line, double seconds)
{
    Result r{};
    {
        fax_line::Bert bert;
        Count c, s;
        const auto pcm = qam_link::spandsp_transmit<V29>(rate, seconds, [&] {
            const int b = bert.get();
            c.sent.push_back(b);
            return b;
        });
        s.sent = c.sent;
        const auto x = fax_line::pass(pcm, line);
        qam_link::ours_receive<V29>(rate, x, [&](int b) { c.got.push_back(b); });
        qam_link::spandsp_receive<V29>(rate, x, [&](int b) { s.got.push_back(b); });
        r.ours = c.ber(rate, seconds);
        r.theirTx = s.ber(rate, seconds);
    }
    {
        fax_line::Bert bert;
        Count c;
        const auto pcm = qam_link::ours_transmit<V29>(rate, seconds, [&] {
            const int b = bert.get();
            c.sent.push_back(b);
            return b;
        });
        const auto x = fax_line::pass(pcm, line);
        qam_link::spandsp_receive<V29>(rate, x, [&](int b) { c.got.push_back(b); });
        r.ourTx = c.ber(rate, seconds);
    }
    r.spandsps = r.theirTx;
    return r;
}

TEST_F(V29Line, BitErrorRatesThroughTheLineTable)
{
    std::vector<fax_line::LineConditions> table;
    for (double loss : {0.0, 10.0, 20.0}) {
        fax_line::LineConditions c;
        c.lossDb = loss;
        table.push_back(c);
    }
    for (double snr : {30.0, 25.0, 20.0, 15.0}) {
        fax_line::LineConditions c;
        c.lossDb = 10;
        c.snrDb = snr;
        c.seed = static_cast<int>(snr);
        table.push_back(c);
    }
    {
        fax_line::LineConditions c;
        c.isi = true;
        c.snrDb = 30;
        table.push_back(c);
    }
    for (double hz : {7.0, -7.0}) {
        fax_line::LineConditions c;
        c.offsetHz = hz;
        c.snrDb = 30;
        table.push_back(c);
    }
    for (double ppm : {100.0, -100.0}) {
        fax_line::LineConditions c;
        c.clockPpm = ppm;
        c.snrDb = 30;
        table.push_back(c);
    }
    for (int rate : {9600, 7200}) {
        for (const auto &c : table) {
            const Result r = run(rate, c, 20);
            std::printf("V.29 %d, %-28s V29RX %.2e  v29_rx %.2e | V29TX -> v29_rx %.2e  "
                        "(v29_tx -> v29_rx %.2e)\n",
                        rate, c.name().c_str(), r.ours, r.spandsps, r.ourTx, r.theirTx);
            // A clean line with only a loss: every bit right both ways.
            if (c.snrDb == 0 && !c.isi && c.offsetHz == 0 && c.clockPpm == 0) {
                EXPECT_EQ(r.ours, 0.0) << rate << " " << c.name();
                EXPECT_EQ(r.ourTx, 0.0) << rate << " " << c.name();
            }
        }
    }
}

} // namespace
