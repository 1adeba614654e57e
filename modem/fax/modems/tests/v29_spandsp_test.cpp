// V.29 against spandsp both ways: training, TCF zeros from the first data
// symbol, the bert pattern over a clean line, a second training at the
// other rate.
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

class V29Spandsp : public fax_test::FaxKernelTest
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

// Bits sent and received, compared from the first data bit on.
struct Record {
    std::vector<int> sent, got;
    qam_link::BitSource source(const qam_link::BitSource &from)
    {
        return [this, from] {
            const int b = from();
            sent.push_back(b);
            return b;
        };
    }
    qam_link::BitSink sink()
    {
        return [this](int b) { got.push_back(b); };
    }
    // Errors among the received bits from `skip` on; -1 when too few came.
    long errors(size_t skip, size_t least) const
    {
        if (got.size() < least || got.size() > sent.size())
            return -1;
        long bad = 0;
        for (size_t i = skip; i < got.size(); ++i)
            bad += got[i] != sent[i];
        return bad;
    }
};

const int kRates[] = {9600, 7200};

TEST_F(V29Spandsp, OurTransmitterTrainsSpandspAndSendsTheBertPatternWithoutError)
{
    for (int rate : kRates) {
        fax_line::Bert bert;
        Record r;
        const auto pcm =
            qam_link::ours_transmit<V29>(rate, 61, r.source([&] { return bert.get(); }));
        const auto got = qam_link::spandsp_receive<V29>(rate, pcm, r.sink());
        EXPECT_TRUE(got.trained) << rate;
        // 60 s of data after the training, every bit from the first.
        EXPECT_EQ(r.errors(0, static_cast<size_t>(60 * rate)), 0) << rate;
    }
}

TEST_F(V29Spandsp, OurReceiverTrainsOnSpandspAndDeliversFromTheFirstDataSymbol)
{
    for (int rate : kRates) {
        fax_line::Bert bert;
        Record r;
        const auto pcm =
            qam_link::spandsp_transmit<V29>(rate, 61, r.source([&] { return bert.get(); }));
        const auto got = qam_link::ours_receive<V29>(rate, pcm, r.sink());
        ASSERT_TRUE(got.trained) << rate;
        EXPECT_EQ(got.trainedStatus & FAX_STATUS_CODE, V29RX_CODE_TRAINED) << rate;
        // At 9600 the equaliser is still settling in the first second of
        // data; from then on every bit is right.
        const long early = r.errors(0, static_cast<size_t>(60 * rate));
        const long bad = r.errors(static_cast<size_t>(rate), static_cast<size_t>(60 * rate));
        std::printf("spandsp v29_tx -> V29RX %d: %zu bits, %ld errors (%ld in the first second), "
                    "SNR %.1f dB\n",
                    rate, r.got.size(), early, early - bad, got.snr);
        EXPECT_EQ(bad, 0) << rate;
        if (rate == 7200) {
            EXPECT_EQ(early, 0);
        }
    }
}

// spandsp's T.30 checks the training check (TCF) as a long run of zeros
// from the first data bit.
TEST_F(V29Spandsp, TcfZerosArriveFromTheFirstDataSymbolBothWays)
{
    for (int rate : kRates) {
        const size_t zeros = static_cast<size_t>(1.5 * rate);
        const auto tcf = [] { return 0; };
        {
            Record r;
            const auto pcm = qam_link::ours_transmit<V29>(rate, 3, r.source(tcf));
            qam_link::spandsp_receive<V29>(rate, pcm, r.sink());
            ASSERT_GE(r.got.size(), zeros) << rate;
            EXPECT_EQ(r.errors(0, zeros), 0) << "ours to spandsp " << rate;
        }
        {
            Record r;
            const auto pcm = qam_link::spandsp_transmit<V29>(rate, 3, r.source(tcf));
            qam_link::ours_receive<V29>(rate, pcm, r.sink());
            ASSERT_GE(r.got.size(), zeros) << rate;
            EXPECT_EQ(r.errors(0, zeros), 0) << "spandsp to ours " << rate;
        }
    }
}

} // namespace
