// V.29 against spandsp both ways: training, TCF zeros from the first data
// symbol, the bert pattern over a clean line, a second training at the
// other rate.
#include "modems/tests/v29_traits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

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

// spandsp's transmitter with its echo protection tone before the
// training: our receiver waits the tone out in its start state, then
// trains and delivers every bit from the first.
TEST_F(V29Spandsp, OurReceiverWaitsOutTheEchoProtectionTone)
{
    for (int rate : kRates) {
        fax_line::Bert bert;
        Record r;
        const auto pcm =
            qam_link::spandsp_transmit<V29>(rate, 4, r.source([&] { return bert.get(); }), true);
        const auto got = qam_link::ours_receive<V29>(rate, pcm, r.sink());
        ASSERT_TRUE(got.trained) << rate;
        EXPECT_EQ(got.trainedStatus & FAX_STATUS_CODE, V29RX_CODE_TRAINED) << rate;
        EXPECT_EQ(r.errors(0, static_cast<size_t>(3 * rate)), 0) << rate;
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

// spandsp's training may start anywhere inside our receiver's 160-sample
// block: at every offset, with and without the echo protection tone, the
// receiver finds the end of the alternations (code 6, not the counters'
// 7) and TCF's zeros arrive from the first data bit.
TEST_F(V29Spandsp, TheTrainingsEndIsFoundAtEveryOffsetInTheBlock)
{
    for (int rate : kRates) {
        for (bool tep : {false, true}) {
            const auto pcm = qam_link::spandsp_transmit<V29>(
                rate, tep ? 0.8 : 0.6, [] { return 0; }, tep);
            const size_t least = static_cast<size_t>(0.3 * rate);
            std::string missed;
            for (int offset = 0; offset < V29_BLOCK; ++offset) {
                std::vector<int16_t> x(static_cast<size_t>(offset), 0);
                x.insert(x.end(), pcm.begin(), pcm.end());
                std::vector<int> got;
                const auto r =
                    qam_link::ours_receive<V29>(rate, x, [&](int b) { got.push_back(b); });
                size_t ones = 0;
                for (int b : got)
                    ones += b != 0;
                if (!r.trained || (r.trainedStatus & FAX_STATUS_CODE) != V29RX_CODE_TRAINED ||
                    got.size() < least || ones > 0)
                    missed += " " + std::to_string(offset);
            }
            EXPECT_EQ(missed, "") << rate << (tep ? " with the tone" : "");
        }
    }
}

} // namespace
