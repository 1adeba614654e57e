// V.27ter through the test line: loss, noise, echoes, carrier offset and
// clock offset.  Each condition's bit error rate is printed for our
// receiver and spandsp's on the same samples of spandsp's transmitter, and
// for spandsp's receiver on our transmitter beside spandsp's own.
#include "modems/tests/qam_line.h"
#include "modems/tests/v27_traits.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

class V27Line : public fax_test::FaxKernelTest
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

TEST_F(V27Line, BitErrorRatesThroughTheLineTable)
{
    for (int rate : {4800, 2400}) {
        for (const auto &c : qam_line::table()) {
            const bool clean = qam_line::clean(c);
            const qam_line::Result r = qam_line::run<V27>(rate, c, clean ? 62 : 20);
            std::printf("V.27ter %d, %-28s V27RX %.2e  v27ter_rx %.2e | V27TX -> v27ter_rx %.2e  "
                        "(v27ter_tx -> v27ter_rx %.2e)\n",
                        rate, c.name().c_str(), r.ours, r.spandsps, r.ourTx, r.theirTx);
            if (clean) {
                EXPECT_EQ(r.ours, 0.0) << rate << " " << c.name();
                if (r.theirTx == 0.0) {
                    EXPECT_EQ(r.ourTx, 0.0) << rate << " " << c.name();
                }
            }
        }
    }
}

// Where our receiver keeps the bit error rate at 1e-4, its SNR is within
// 2 dB of spandsp's receiver's on the same samples; our transmitter into
// spandsp's receiver does as well as spandsp's own transmitter, within the
// same margin.
TEST_F(V27Line, WithinTwoDecibelsOfSpandspAtABitErrorRateOf1e4)
{
    for (int rate : {4800, 2400}) {
        const qam_line::Thresholds t = qam_line::thresholds<V27>(rate, 22, 10);
        std::printf(
            "V.27ter %d at 1e-4: ours %.0f dB, spandsp's receiver %.0f dB | our transmitter "
            "%.0f dB, spandsp's %.0f dB\n",
            rate, t.ours, t.spandsps, t.ourTx, t.theirTx);
        EXPECT_LE(t.ours, t.spandsps + 2) << rate;
        EXPECT_LE(t.ourTx, t.theirTx + 2) << rate;
    }
}

// The data state ends (idle bit) in the block after the carrier's,
// never before, whether the line is silent after it or its noise stays
// above the disconnect threshold.
TEST_F(V27Line, TheCarriersEndIsHeardAboveTheLinesNoise)
{
    for (int rate : {4800, 2400}) {
        for (const auto &c : qam_line::carrier_end_table()) {
            const qam_line::CarrierEnd e = qam_line::carrier_end<V27>(rate, c, 2);
            ASSERT_GE(e.dataBlock, 0) << rate << " " << c.name();
            EXPECT_GE(e.idleBlock, e.endBlock) << rate << " " << c.name();
            EXPECT_LE(e.idleBlock, e.endBlock + 1) << rate << " " << c.name();
        }
    }
}

} // namespace
