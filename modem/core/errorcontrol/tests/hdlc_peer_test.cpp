// The HDLC framer against spandsp's HDLC transmitter and receiver, for
// every symbol width from 1 to 21 bits, with the 16-bit and the 32-bit FCS.
#include "errorcontrol/tests/line.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <tuple>

extern "C" {
#include <spandsp.h>
}

namespace
{

class HdlcPeer : public ::testing::TestWithParam<std::tuple<uint32_t, bool>>
{
  protected:
    linux24::Kernel kernel;
    const uint32_t width = std::get<0>(GetParam());
    const bool fcs32 = std::get<1>(GetParam());
};

std::vector<uint8_t> frame_of(size_t length, uint32_t seed)
{
    std::vector<uint8_t> f(length);
    uint32_t x = seed * 2654435761u + 1;
    for (auto &b : f) {
        x = x * 1103515245u + 12345u;
        // Runs of ones now and then, so zero insertion is exercised.
        b = (x >> 24) % 5 == 0 ? 0xFF : static_cast<uint8_t>(x >> 16);
    }
    return f;
}

struct Sent {
    std::vector<uint8_t> bytes;
    enum { GOOD, CORRUPT, ABORTED } kind;
};

// Frames of 1 to 261 bytes back to back from spandsp, every 7th corrupted
// and every 11th aborted part-way, arrive byte-exact, bad ones as length 0,
// counted bad and marking the analysis period.
TEST_P(HdlcPeer, FramesFromSpandspArriveByteExact)
{
    EcDouble d;
    VmiInstance *line = engine_line(d, VMI_FRAMING_HDLC, width, 1, fcs32);
    EAInit(d.ec.get(), 0);
    EAResumeCountingErrors(&d.ec->oErrorAnalyser);

    hdlc_tx_state_t *tx = hdlc_tx_init(nullptr, fcs32, 1, 0, nullptr, nullptr);
    std::vector<Sent> sent;
    std::vector<int> bits;
    size_t next = 1;
    const size_t kLast = 261;
    size_t idle = 0;
    uint32_t corrupted = 0;
    while (next <= kLast || idle < 8000) {
        if (next <= kLast && bits.size() > 80) {
            std::vector<uint8_t> f = frame_of(next, width * 1000 + next);
            if (hdlc_tx_frame(tx, f.data(), f.size()) == 0) {
                Sent s{f, Sent::GOOD};
                if (next % 11 == 0) {
                    // Into the frame's bytes, then the abort: what follows
                    // it up to the next flag is a frame with a bad FCS.
                    for (int i = 0; i < 40; ++i)
                        bits.push_back(hdlc_tx_get_bit(tx));
                    hdlc_tx_abort(tx);
                    s.kind = Sent::ABORTED;
                    ++corrupted;
                } else if (next % 7 == 0 && hdlc_tx_corrupt_frame(tx) == 0) {
                    s.kind = Sent::CORRUPT;
                    ++corrupted;
                }
                sent.push_back(s);
                ++next;
            }
        }
        bits.push_back(hdlc_tx_get_bit(tx));
        if (next > kLast)
            ++idle;
        if (bits.size() >= width * 97) {
            std::vector<uint32_t> symbols = to_symbols(bits, width);
            VMI_symbols_unpack(d.ec.get(), line, symbols.data(),
                               static_cast<uint32_t>(symbols.size()), width);
            bits.erase(bits.begin(), bits.begin() + symbols.size() * width);
        }
    }
    hdlc_tx_free(tx);

    std::vector<std::vector<uint8_t>> expected;
    for (const Sent &s : sent)
        if (s.kind == Sent::GOOD)
            expected.push_back(s.bytes);
        else
            expected.push_back({});
    for (size_t i = 0; i < expected.size() && i < d.dceFrames.size(); ++i)
        ASSERT_EQ(d.dceFrames[i].size(), expected[i].size()) << "frame " << i;
    ASSERT_EQ(d.dceFrames.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(d.dceFrames[i], expected[i]) << "frame " << i;
    EXPECT_EQ(d.ec->counters.iTotalBadFrames, corrupted);
    EXPECT_EQ(d.ec->counters.iTotalGoodFrames, expected.size() - corrupted);
    EXPECT_EQ(d.ec->oErrorAnalyser.periodBad, corrupted ? 1u : 0u);
    EXPECT_EQ(line->rxOverflow, 0u);
}

void collect(void *user, const uint8_t *pkt, int len, int ok)
{
    if (len < 0)
        return; // status reports
    auto *got = static_cast<std::vector<std::pair<std::vector<uint8_t>, int>> *>(user);
    got->emplace_back(std::vector<uint8_t>(pkt, pkt + len), ok);
}

// Our frames, queued as the engine writes them, reach spandsp's receiver
// with good CRCs.
TEST_P(HdlcPeer, FramesToSpandspHaveGoodCrcs)
{
    EcDouble d;
    VmiInstance *line = engine_line(d, VMI_FRAMING_HDLC, width, 1, fcs32);
    std::vector<std::pair<std::vector<uint8_t>, int>> got;
    hdlc_rx_state_t *rx = hdlc_rx_init(nullptr, fcs32, 1, 1, collect, &got);

    std::vector<std::vector<uint8_t>> frames;
    for (size_t length = 1; length <= 261; length += (width % 3) + 1)
        frames.push_back(frame_of(length, width * 77 + length));
    size_t queued = 0;
    uint32_t symbols[64];
    std::vector<int> bits;
    for (int round = 0; round < 200000 && got.size() < frames.size(); ++round) {
        while (queued < frames.size() &&
               VMI_data_in(d.ec.get(), line, frames[queued].data(),
                           static_cast<uint32_t>(frames[queued].size())) == 1)
            ++queued;
        VMI_symbols_pack(d.ec.get(), line, symbols, 64, width);
        bits.clear();
        append_bits(bits, symbols, 64, width);
        for (int b : bits)
            hdlc_rx_put_bit(rx, b);
    }
    hdlc_rx_free(rx);
    ASSERT_EQ(got.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(got[i].second, 1) << "frame " << i;
        EXPECT_EQ(got[i].first, frames[i]) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, HdlcPeer,
                         ::testing::Combine(::testing::Range(1u, 22u), ::testing::Bool()));

} // namespace
