// Synchronous access through the adapter: HDLC frames from spandsp's
// transmitter reach the DTE as V.80 frames, and frames the DTE ends with
// EM 0xB1 reach spandsp's receiver.  The framer adds and checks no FCS in
// this mode, so the frames carry their own.
#include "errorcontrol/tests/line.h"
#include "errorcontrol/tests/pair.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

extern "C" {
#include <spandsp.h>
}

namespace
{

using Bytes = std::vector<uint8_t>;

class SyncAccess : public ::testing::Test
{
  protected:
    // Declared first, so it exists before s is built and until s is gone.
    linux24::Kernel kernel;
    EngineSide s;
    EcEngine *e = &s.engine;
    const uint32_t width = 4;

    void SetUp() override
    {
        s.sregs[129] = 6;
        s.sregs[130] = 0;
        s.sregs[131] = 8;
        V80_CreateInstance(s.ec.get());
        V42VMI_create(e, 3, width, 0, 0, 500, 100);
        ASSERT_EQ(s.ec->v42vmi_submode, 2u);
        // The link is up on the second call without any line bits, so both tests can use the line
        // from their first round.
        EXPECT_EQ(V42VMI_main(e, V42VMI_EV_START_LINK, nullptr), 5u);
        EXPECT_EQ(V42VMI_main(e, V42VMI_EV_RUN, nullptr), 2u);
    }
    // Runs before s is destroyed, and also when the ASSERT in SetUp fails, so the instance made
    // there is still deleted.
    void TearDown() override { V80_DeleteInstance(s.ec.get()); }
};

// Frames without V.80's special characters, so the DTE side reads plainly.
Bytes frame_of(size_t length, uint32_t seed)
{
    Bytes f(length);
    for (size_t i = 0; i < length; ++i) {
        // The sum wraps to 8 bits: seed 2 at i = 13 gives 62 + 91 = 0x99, which becomes 0x42. The
        // FCS added later is not filtered, so a new length or seed must keep these four values out
        // of it too.
        uint8_t b = static_cast<uint8_t>(seed * 31 + i * 7);
        if (b == 0x19 || b == 0x99 || b == 0x11 || b == 0x13)
            b = 0x42;
        f[i] = b;
    }
    return f;
}

Bytes with_fcs(Bytes f)
{
    // HDLC's 16-bit FCS: preset to ones, complemented, low byte first, so 0x1234 goes out as 0x34,
    // 0x12.
    uint16_t crc = crc_itu16_calc(f.data(), static_cast<int>(f.size()), 0xFFFF);
    crc ^= 0xFFFF;
    f.push_back(static_cast<uint8_t>(crc));
    f.push_back(static_cast<uint8_t>(crc >> 8));
    return f;
}

TEST_F(SyncAccess, FramesFromTheLineReachTheDte)
{
    hdlc_tx_state_t *tx = hdlc_tx_init(nullptr, 0, 2, 0, nullptr, nullptr);
    std::vector<Bytes> sent;
    std::vector<int> bits;
    Bytes dte;
    for (int round = 0; round < 4000; ++round) {
        // Frames of 20, 29 and so on to 65 bytes start at rounds 10, 210 up to 1010. At 48 bits a
        // round, each is out long before the next is offered, as the transmitter refuses a frame
        // while one is pending; flags fill the gaps.
        if (sent.size() < 6 && round % 200 == 10) {
            Bytes f = frame_of(20 + sent.size() * 9, static_cast<uint32_t>(sent.size()));
            ASSERT_EQ(hdlc_tx_frame(tx, f.data(), static_cast<int>(f.size())), 0);
            sent.push_back(f);
        }
        for (uint32_t i = 0; i < width * 12; ++i)
            bits.push_back(hdlc_tx_get_bit(tx));
        std::vector<uint32_t> symbols = to_symbols(bits, width);
        bits.clear();
        V42VMI_main(e, V42VMI_EV_RUN, nullptr);
        V42VMI_putbits(e, symbols.data(), static_cast<uint32_t>(symbols.size()), 0);
        Bytes x = s.drainToDte();
        dte.insert(dte.end(), x.begin(), x.end());
    }
    hdlc_tx_free(tx);
    // The first frame opens with its own indication; each ends with EM 0xB1.
    Bytes expect = {0x19, 0xB0};
    for (const Bytes &f : sent) {
        Bytes line = with_fcs(f);
        expect.insert(expect.end(), line.begin(), line.end());
        expect.push_back(0x19);
        expect.push_back(0xB1);
    }
    EXPECT_EQ(dte, expect);
}

void collect(void *user, const uint8_t *pkt, int len, int ok)
{
    // A negative length is a status report, not a frame. Frames with a bad FCS are reported too,
    // as hdlc_rx_init asks for them, and are dropped here. The length excludes the FCS, so got
    // compares with the bare frames.
    if (len < 0 || !ok)
        return;
    static_cast<std::vector<Bytes> *>(user)->emplace_back(pkt, pkt + len);
}

TEST_F(SyncAccess, FramesFromTheDteReachTheLine)
{
    std::vector<Bytes> got, sent;
    hdlc_rx_state_t *rx = hdlc_rx_init(nullptr, 0, 1, 1, collect, &got);
    for (int i = 0; i < 5; ++i) {
        Bytes f = frame_of(10 + i * 13, 100 + i);
        sent.push_back(f);
        Bytes typed = with_fcs(f);
        typed.push_back(0x19);
        typed.push_back(0xB1);
        s.typeFromDte(typed);
    }
    uint32_t symbols[12];
    std::vector<int> bits;
    // A lost or damaged frame keeps got short, so the loop runs out its 3000 rounds and the
    // comparison fails.
    for (int round = 0; round < 3000 && got.size() < sent.size(); ++round) {
        V42VMI_main(e, V42VMI_EV_RUN, nullptr);
        ASSERT_EQ(V42VMI_getbits(e, symbols, 12, 0), 12u);
        bits.clear();
        append_bits(bits, symbols, 12, width);
        for (int b : bits)
            hdlc_rx_put_bit(rx, b);
    }
    hdlc_rx_free(rx);
    EXPECT_EQ(got, sent);
}

} // namespace
