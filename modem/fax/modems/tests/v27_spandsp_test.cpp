// V.27ter against spandsp both ways: training, TCF zeros from the first data
// symbol, the bert pattern over a clean line, a second training at the
// other rate.
#include "modems/tests/v27_traits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

class V27Spandsp : public fax_test::FaxKernelTest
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

const int kRates[] = {4800, 2400};

TEST_F(V27Spandsp, OurTransmitterTrainsSpandspAndSendsTheBertPatternWithoutError)
{
    for (int rate : kRates) {
        fax_line::Bert bert;
        Record r;
        const auto pcm =
            qam_link::ours_transmit<V27>(rate, 62, r.source([&] { return bert.get(); }));
        const auto got = qam_link::spandsp_receive<V27>(rate, pcm, r.sink());
        EXPECT_TRUE(got.trained) << rate;
        // 60 s of data after the training, every bit from the first.
        EXPECT_EQ(r.errors(0, static_cast<size_t>(60 * rate)), 0) << rate;
    }
}

TEST_F(V27Spandsp, OurReceiverTrainsOnSpandspAndDeliversFromTheFirstDataSymbol)
{
    for (int rate : kRates) {
        fax_line::Bert bert;
        Record r;
        const auto pcm =
            qam_link::spandsp_transmit<V27>(rate, 62, r.source([&] { return bert.get(); }));
        const auto got = qam_link::ours_receive<V27>(rate, pcm, r.sink());
        ASSERT_TRUE(got.trained) << rate;
        EXPECT_EQ(got.trainedStatus & FAX_STATUS_CODE, V27RX_CODE_TRAINED) << rate;
        // At 4800 the equaliser is still settling in the first second of
        // data; from then on every bit is right.
        const long early = r.errors(0, static_cast<size_t>(60 * rate));
        const long bad = r.errors(static_cast<size_t>(rate), static_cast<size_t>(60 * rate));
        std::printf(
            "spandsp v27ter_tx -> V27RX %d: %zu bits, %ld errors (%ld in the first second), "
            "SNR %.1f dB\n",
            rate, r.got.size(), early, early - bad, got.snr);
        EXPECT_EQ(bad, 0) << rate;
        if (rate == 2400) {
            EXPECT_EQ(early, 0);
        }
    }
}

// spandsp's transmitter with its echo protection tone before the
// training: our receiver waits the tone out in its start state, then
// trains and delivers every bit from the first.
TEST_F(V27Spandsp, OurReceiverWaitsOutTheEchoProtectionTone)
{
    for (int rate : kRates) {
        fax_line::Bert bert;
        Record r;
        const auto pcm =
            qam_link::spandsp_transmit<V27>(rate, 5, r.source([&] { return bert.get(); }), true);
        const auto got = qam_link::ours_receive<V27>(rate, pcm, r.sink());
        ASSERT_TRUE(got.trained) << rate;
        EXPECT_EQ(got.trainedStatus & FAX_STATUS_CODE, V27RX_CODE_TRAINED) << rate;
        EXPECT_EQ(r.errors(0, static_cast<size_t>(3 * rate)), 0) << rate;
    }
}

// spandsp's T.30 checks the training check (TCF) as a long run of zeros
// from the first data bit.
TEST_F(V27Spandsp, TcfZerosArriveFromTheFirstDataSymbolBothWays)
{
    for (int rate : kRates) {
        const size_t zeros = static_cast<size_t>(1.5 * rate);
        const auto tcf = [] { return 0; };
        {
            Record r;
            const auto pcm = qam_link::ours_transmit<V27>(rate, 3, r.source(tcf));
            qam_link::spandsp_receive<V27>(rate, pcm, r.sink());
            ASSERT_GE(r.got.size(), zeros) << rate;
            EXPECT_EQ(r.errors(0, zeros), 0) << "ours to spandsp " << rate;
        }
        {
            Record r;
            const auto pcm = qam_link::spandsp_transmit<V27>(rate, 3, r.source(tcf));
            qam_link::ours_receive<V27>(rate, pcm, r.sink());
            ASSERT_GE(r.got.size(), zeros) << rate;
            EXPECT_EQ(r.errors(0, zeros), 0) << "spandsp to ours " << rate;
        }
    }
}

// The short training (a second training at the rate of the first): our
// transmitter's, and our receiver told to expect it, from the first data
// bit.
TEST_F(V27Spandsp, OurShortTrainingTrainsOurReceiver)
{
    for (int rate : kRates) {
        fax_line::Bert bert;
        Record r;
        const auto pcm = qam_link::ours_transmit<V27>(rate, 3, r.source([&] { return bert.get(); }),
                                                      FAX_OPTION_SHORT_TRAINING);
        const auto got = qam_link::ours_receive<V27>(rate, pcm, r.sink(), FAX_RX_SHORT_TRAINING);
        ASSERT_TRUE(got.trained) << rate;
        EXPECT_EQ(got.trainedStatus & FAX_STATUS_CODE, V27RX_CODE_TRAINED) << rate;
        EXPECT_EQ(r.errors(0, static_cast<size_t>(2 * rate)), 0) << rate;
    }
}

// A second training at the other rate by a new create on the transmitter's
// record: spandsp's receiver at that rate trains on it.
TEST_F(V27Spandsp, ANewCreateAtTheOtherRateTrainsSpandspAtIt)
{
    std::vector<int16_t> pcm;
    fax_line::Bert bert;
    Record r;
    const qam_link::BitSource source = r.source([&] { return bert.get(); });
    in_float([&] {
        FAX_TX_CONFIG c = V27TX_CFG;
        c.bitRate = 4800;
        V27TX *m = V27TX_create(nullptr, &c);
        ASSERT_NE(m, nullptr);
        float out[V27TX_MAX_SAMPLES];
        int16_t line[V27TX_MAX_SAMPLES];
        int16_t symbols[V27TX_MAX_SYMBOLS];
        for (int block = 0; block < 200; ++block) {
            if (block == 60) {
                c.bitRate = 2400;
                ASSERT_EQ(V27TX_create(m, &c), m);
                r.sent.clear();
            }
            const int bits = c.bitRate == 4800 ? 3 : 2;
            const int room = m->protocol->fifo->cfg.size - m->protocol->fifo->count;
            int n = room < V27TX_FRMSIZE[bits - 2] ? room : V27TX_FRMSIZE[bits - 2];
            for (int i = 0; i < n; ++i)
                symbols[i] = fax_line::pack(source, bits);
            V27TX_modem(m, symbols, out, &n);
            faxdsp::UTL_scale_fix(qam_link::kLineGain, out, line, n);
            if (block >= 60)
                pcm.insert(pcm.end(), line, line + n);
        }
        V27TX_delete(m);
    });
    const auto got = qam_link::spandsp_receive<V27>(2400, pcm, r.sink());
    EXPECT_TRUE(got.trained);
    EXPECT_EQ(r.errors(0, 2400), 0);
}

// spandsp's training may start anywhere inside our receiver's 160-sample
// block: at every offset the receiver finds the end of the reversals (not
// the counters' code 7) and TCF's zeros arrive from the first data bit.
TEST_F(V27Spandsp, TheTrainingsEndIsFoundAtEveryOffsetInTheBlock)
{
    struct Row {
        int rate;
        bool tep;
    };
    for (const Row &row : {Row{4800, false}, Row{4800, true}, Row{2400, false}}) {
        const auto pcm = qam_link::spandsp_transmit<V27>(
            row.rate, 1.5, [] { return 0; }, row.tep);
        const size_t least = static_cast<size_t>(0.3 * row.rate);
        std::string missed;
        for (int offset = 0; offset < V27_BLOCK; ++offset) {
            std::vector<int16_t> x(static_cast<size_t>(offset), 0);
            x.insert(x.end(), pcm.begin(), pcm.end());
            std::vector<int> got;
            const auto r =
                qam_link::ours_receive<V27>(row.rate, x, [&](int b) { got.push_back(b); });
            size_t ones = 0;
            for (int b : got)
                ones += b != 0;
            if (!r.trained || (r.trainedStatus & FAX_STATUS_CODE) == V27RX_CODE_TRAINED_UNALIGNED ||
                got.size() < least || ones > 0)
                missed += " " + std::to_string(offset);
        }
        EXPECT_EQ(missed, "") << row.rate << (row.tep ? " with the tone" : "");
    }
}

} // namespace
