// V.17 through the test line (a 10 dB loss, the echo path, a carrier
// offset of 7 Hz and a clock off by 100 ppm) at SNRs from 30 to 15 dB: the
// bit error rate printed per rate for our receiver and spandsp's on the
// same samples of spandsp's transmitter, and for spandsp's receiver on our
// transmitter; the lowest SNR of the sweep down to which each stays at or
// below 1e-4 is printed.  Every rate is error-free at 30 dB both ways; our
// receiver holds 1e-4 down to within 2 dB of spandsp's on the same samples
// (in the sweep's 3 dB steps: at least as far), and our transmitter does as
// well into spandsp's receiver as spandsp's own (within a step).
#include "modems/tests/qam_line.h"
#include "modems/tests/v17_traits.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

class V17Line : public fax_test::FaxKernelTest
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

const double kSeconds = 6;

// Errors of a receiver's bits from its first on, as a rate (1 when it
// never trained or lost more than a second of the data).
double ber(const std::vector<int> &sent, const std::vector<int> &got, int rate)
{
    const double data = kSeconds - 3; // the long training takes 1.7 s
    if (got.size() < static_cast<size_t>(data * rate) || got.size() > sent.size())
        return 1.0;
    long bad = 0;
    for (size_t i = 0; i < got.size(); ++i)
        bad += got[i] != sent[i];
    return static_cast<double>(bad) / static_cast<double>(got.size());
}

struct Rates {
    double ours, spandsps, ourTx;
};

Rates run(int rate, const fax_line::LineConditions &line)
{
    Rates r{};
    std::vector<int> sent, ours, theirs;
    fax_line::Bert bert;
    const qam_link::BitSource source = [&] {
        sent.push_back(bert.get());
        return sent.back();
    };
    const auto x = fax_line::pass(qam_link::spandsp_transmit<V17>(rate, kSeconds, source), line);
    qam_link::ours_receive<V17>(rate, x, [&](int b) { ours.push_back(b); });
    qam_link::spandsp_receive<V17>(rate, x, [&](int b) { theirs.push_back(b); });
    r.ours = ber(sent, ours, rate);
    r.spandsps = ber(sent, theirs, rate);
    sent.clear();
    theirs.clear();
    fax_line::Bert again;
    const qam_link::BitSource ourSource = [&] {
        sent.push_back(again.get());
        return sent.back();
    };
    const auto y = fax_line::pass(qam_link::ours_transmit<V17>(rate, kSeconds, ourSource), line);
    qam_link::spandsp_receive<V17>(rate, y, [&](int b) { theirs.push_back(b); });
    r.ourTx = ber(sent, theirs, rate);
    return r;
}

TEST_F(V17Line, BitErrorRatesFromThirtyToFifteenDecibels)
{
    for (int rate : {14400, 12000, 9600, 7200}) {
        // The lowest SNR of the sweep down to which each stays at 1e-4.
        double ours = 99, spandsps = 99, ourTx = 99;
        bool oursHeld = true, spandspHeld = true, ourTxHeld = true;
        for (int snr = 30; snr >= 15; snr -= 3) {
            fax_line::LineConditions c;
            c.lossDb = 10;
            c.snrDb = snr;
            c.isi = true;
            c.offsetHz = 7;
            c.clockPpm = 100;
            c.seed = snr;
            const Rates r = run(rate, c);
            std::printf("V.17 %5d, %-40s V17RX %.2e  v17_rx %.2e | V17TX -> v17_rx %.2e\n", rate,
                        c.name().c_str(), r.ours, r.spandsps, r.ourTx);
            if (snr == 30) {
                EXPECT_EQ(r.ours, 0.0) << rate;
                EXPECT_EQ(r.ourTx, 0.0) << rate;
            }
            oursHeld = oursHeld && r.ours <= 1e-4;
            spandspHeld = spandspHeld && r.spandsps <= 1e-4;
            ourTxHeld = ourTxHeld && r.ourTx <= 1e-4;
            if (oursHeld)
                ours = snr;
            if (spandspHeld)
                spandsps = snr;
            if (ourTxHeld)
                ourTx = snr;
        }
        std::printf("V.17 %5d at 1e-4: V17RX %.0f dB, v17_rx %.0f dB, V17TX -> v17_rx %.0f dB\n",
                    rate, ours, spandsps, ourTx);
        EXPECT_LE(ours, spandsps + 2) << rate;
        EXPECT_LE(ourTx, spandsps + 3) << rate;
    }
}

// The data state ends (idle bit) in the block after the carrier's,
// never before, whether the line is silent after it or its noise stays
// above the disconnect threshold (a second of data after the long
// training).
TEST_F(V17Line, TheCarriersEndIsHeardAboveTheLinesNoise)
{
    for (int rate : {14400, 12000, 9600, 7200}) {
        for (const auto &c : qam_line::carrier_end_table()) {
            const qam_line::CarrierEnd e = qam_line::carrier_end<V17>(rate, c, 3);
            ASSERT_GE(e.dataBlock, 0) << rate << " " << c.name();
            EXPECT_GE(e.idleBlock, e.endBlock) << rate << " " << c.name();
            EXPECT_LE(e.idleBlock, e.endBlock + 1) << rate << " " << c.name();
        }
    }
}

} // namespace
