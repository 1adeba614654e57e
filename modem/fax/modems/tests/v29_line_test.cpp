// V.29 through the test line: loss, noise, echoes, carrier offset and
// clock offset.  Each condition's bit error rate is printed for our
// receiver and spandsp's on the same samples of spandsp's transmitter, and
// for spandsp's receiver on our transmitter beside spandsp's own.
#include "modems/tests/v29_traits.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{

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
