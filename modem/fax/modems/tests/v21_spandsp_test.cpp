// The V.21 modem against spandsp's FSK modem, both ways: error-free data
// through loss and noise, the bit error rates beside spandsp's own
// receiver, channel 1, and T.30 frames through spandsp's HDLC framing.
#include "modems/tests/v21_link.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace v21_link;

class FaxV21Spandsp : public fax_test::FaxKernelTest
{
  protected:
    void SetUp() override
    {
        FaxKernelTest::SetUp();
        faxdsp::pUFCallback = usa;
    }
    void TearDown() override
    {
        faxdsp::pUFCallback = nullptr;
        FaxKernelTest::TearDown();
    }
};

TEST_F(FaxV21Spandsp, SixtySecondsWithoutAnErrorThroughLossAndNoise)
{
    struct Case {
        const char *what;
        double loss, snr;
    } cases[] = {
        {"no loss", 0, 0},
        {"10 dB loss", 10, 0},
        {"20 dB loss", 20, 0},
        {"20 dB signal-to-noise ratio", 0, 20},
    };
    for (const Case &c : cases) {
        {
            Bert bert;
            Line line(c.loss, c.snr, 1234);
            spandsp_to_ours(1, 60, line, bert.source(), bert.sink());
            const bert_results_t r = bert.results();
            EXPECT_GE(r.total_bits, 59 * 300) << c.what << ", spandsp to ours";
            EXPECT_EQ(r.bad_bits, 0) << c.what << ", spandsp to ours";
        }
        {
            Bert bert;
            Line line(c.loss, c.snr, 4321);
            ours_to_spandsp(1, 60, line, bert.source(), bert.sink());
            const bert_results_t r = bert.results();
            EXPECT_GE(r.total_bits, 59 * 300) << c.what << ", ours to spandsp";
            EXPECT_EQ(r.bad_bits, 0) << c.what << ", ours to spandsp";
        }
    }
}

TEST_F(FaxV21Spandsp, BitErrorRatesBesideSpandspsReceiver)
{
    // On the same samples: spandsp's transmitter, the noise, both receivers.
    // The table runs from 6 to 12 dB; below it only as far as needed to
    // find where each receiver reaches 1e-4.
    struct Point {
        double snr;
        double ours, theirs;
    };
    std::vector<Point> points;
    for (double snr = 12; snr >= -2; snr -= 1) {
        if (snr < 6 && !points.empty() && points.back().ours > 1e-3 && points.back().theirs > 1e-3)
            break;
        // Each checker finds the pattern in what its receiver gives.
        Bert ours, theirs;
        Line line(0, snr, 99);
        BitSink theirSink = theirs.sink();
        spandsp_to_ours(1, 120, line, ours.source(), ours.sink(), &theirSink);
        const bert_results_t a = ours.results(), b = theirs.results();
        points.push_back({snr, a.total_bits ? double(a.bad_bits) / a.total_bits : 1,
                          b.total_bits ? double(b.bad_bits) / b.total_bits : 1});
    }
    std::printf("V.21 channel 2 bit error rate\n  SNR dB   ours       spandsp\n");
    for (auto p = points.rbegin(); p != points.rend(); ++p)
        std::printf("  %5.1f    %.2e   %.2e\n", p->snr, p->ours, p->theirs);
    // The lowest SNR from which on the rate stays at or below 1e-4.
    const auto reaches = [&](double Point::*ber) {
        double lowest = 99;
        for (const Point &p : points) {
            if (p.*ber > 1e-4)
                break;
            lowest = p.snr;
        }
        return lowest;
    };
    std::printf("  1e-4 reached at %.0f dB (ours), %.0f dB (spandsp)\n", reaches(&Point::ours),
                reaches(&Point::theirs));
    EXPECT_LE(reaches(&Point::ours), reaches(&Point::theirs) + 2);
}

TEST_F(FaxV21Spandsp, ChannelOnePassesBothWays)
{
    {
        Bert bert;
        Line line(0, 0, 1);
        spandsp_to_ours(0, 10, line, bert.source(), bert.sink());
        EXPECT_GE(bert.results().total_bits, 9 * 300);
        EXPECT_EQ(bert.results().bad_bits, 0);
    }
    {
        Bert bert;
        Line line(0, 0, 1);
        ours_to_spandsp(0, 10, line, bert.source(), bert.sink());
        EXPECT_GE(bert.results().total_bits, 9 * 300);
        EXPECT_EQ(bert.results().bad_bits, 0);
    }
}

// T.30 control frames: a DIS-like and a DCS-like frame behind a second of
// flags.
const std::vector<std::vector<uint8_t>> kFrames = {
    {0xff, 0x13, 0x80, 0x00, 0xee, 0xf8, 0x80, 0x80, 0x91, 0x80, 0x80, 0x80, 0x18},
    {0xff, 0x13, 0x83, 0x00, 0xc6, 0x78, 0x00, 0x00, 0x00},
};

struct Frames {
    std::vector<std::vector<uint8_t>> good;
    int bad = 0;
    static void handler(void *user, const uint8_t *pkt, int len, int ok)
    {
        Frames *f = static_cast<Frames *>(user);
        if (len < 0)
            return; // a status report
        if (ok)
            f->good.emplace_back(pkt, pkt + len);
        else
            ++f->bad;
    }
};

// spandsp's framer holds one frame at a time: the next goes in when it
// asks for more.
struct Framer {
    size_t next = 0;
    hdlc_tx_state_t *tx = nullptr;
    static void more(void *user)
    {
        Framer *f = static_cast<Framer *>(user);
        if (f->next < kFrames.size()) {
            hdlc_tx_frame(f->tx, kFrames[f->next].data(), kFrames[f->next].size());
            ++f->next;
        }
    }
    Framer()
    {
        tx = hdlc_tx_init(nullptr, false, 2, false, more, this);
        hdlc_tx_flags(tx, 38); // one second at 300 bit/s
    }
    ~Framer() { hdlc_tx_free(tx); }
    BitSource source()
    {
        return [this] { return hdlc_tx_get_bit(tx) & 1; };
    }
};

TEST_F(FaxV21Spandsp, T30FramesThroughOurTransmitter)
{
    Framer framer;
    Frames frames;
    hdlc_rx_state_t *rx = hdlc_rx_init(nullptr, false, true, 5, Frames::handler, &frames);
    Line line(0, 0, 1);
    ours_to_spandsp(1, 3, line, framer.source(), [&](int bit) { hdlc_rx_put_bit(rx, bit); });
    EXPECT_EQ(frames.good, kFrames);
    EXPECT_EQ(frames.bad, 0);
    hdlc_rx_free(rx);
}

TEST_F(FaxV21Spandsp, T30FramesThroughOurReceiver)
{
    Framer framer;
    Frames frames;
    hdlc_rx_state_t *rx = hdlc_rx_init(nullptr, false, true, 5, Frames::handler, &frames);
    Line line(0, 0, 1);
    spandsp_to_ours(1, 3, line, framer.source(), [&](int bit) { hdlc_rx_put_bit(rx, bit); });
    EXPECT_EQ(frames.good, kFrames);
    EXPECT_EQ(frames.bad, 0);
    hdlc_rx_free(rx);
}

} // namespace
