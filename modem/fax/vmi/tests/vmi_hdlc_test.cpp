// HDLC over V.21 against spandsp: our framer's frames through spandsp's
// receiver, spandsp's framer's through our deframer, and the deframer's
// repairs and failures on bit streams as a far end might send them.
#include "vmi/tests/vmi_link.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using vmi_link::Bytes;
using vmi_link::FrameBits;

class FaxVmiHdlc : public fax_test::FaxKernelTest
{
  protected:
    void SetUp() override
    {
        FaxKernelTest::SetUp();
        faxdsp::pUFCallback = v21_link::usa;
        faxdsp::tx_gain = 1.0f;
    }
    void TearDown() override
    {
        faxdsp::pUFCallback = nullptr;
        FaxKernelTest::TearDown();
    }
};

// A T.30 DIS-like frame and a final CSI-like one, in T.30 bit order.
const Bytes kNonFinal = {0xff, 0x03, 0x80, 0x00, 0xce, 0xf4, 0x80, 0x80, 0x81, 0x80, 0x80};
const Bytes kFinal = {0xff, 0x13, 0x40, 0x31, 0x32, 0x33, 0x34, 0x20, 0x20, 0x20};

Bytes framed(const Bytes &octets)
{
    Bytes b = {static_cast<uint8_t>(octets.size())};
    b.insert(b.end(), octets.begin(), octets.end());
    return b;
}

TEST_F(FaxVmiHdlc, OurFramesPassSpandspsReceiver)
{
    std::vector<Bytes> frames;
    auto handler = [](void *user, const uint8_t *pkt, int len, int ok) {
        if (len >= 0 && ok)
            static_cast<std::vector<Bytes> *>(user)->push_back(Bytes(pkt, pkt + len));
    };
    hdlc_rx_state_t *hdlc = hdlc_rx_init(nullptr, false, false, 2, handler, &frames);
    v21_link::BitSink sink = [&](int bit) { hdlc_rx_put_bit(hdlc, bit); };
    fsk_rx_state_t *rx = fsk_rx_init(nullptr, &preset_fsk_specs[FSK_V21CH2], FSK_FRAME_MODE_SYNC,
                                     v21_link::put_bit, &sink);
    in_float([&] {
        VMI_CONFIG c = vmi_link::config(VMI_SLOT_V21_TX, VMI_PACK_HDLC, 1);
        VMI *tx = VMI_create(nullptr, &c);
        ASSERT_NE(tx, nullptr);
        for (int b = 0; b < 150; ++b) {
            Bytes offer;
            if (b == 50) { // both frames at once, behind a second of flags
                offer = framed(kNonFinal);
                const Bytes f = framed(kFinal);
                offer.insert(offer.end(), f.begin(), f.end());
            }
            std::vector<int16_t> pcm = vmi_link::send(tx, offer);
            fsk_rx(rx, pcm.data(), static_cast<int>(pcm.size()));
        }
        VMI_delete(tx);
    });
    fsk_rx_free(rx);
    hdlc_rx_free(hdlc);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], kNonFinal);
    EXPECT_EQ(frames[1], kFinal);
}

TEST_F(FaxVmiHdlc, SpandspsFramesComeOutOfOurDeframer)
{
    hdlc_tx_state_t *hdlc = hdlc_tx_init(nullptr, false, 1, false, nullptr, nullptr);
    std::vector<int> bits;
    // A second of flags, the two frames, marks.
    for (int i = 0; i < 300; ++i) {
        if (i == 40)
            hdlc_tx_frame(hdlc, kNonFinal.data(), kNonFinal.size());
        if (i == 200) // spandsp takes one frame at a time
            hdlc_tx_frame(hdlc, kFinal.data(), kFinal.size());
        bits.push_back(hdlc_tx_get_bit(hdlc));
    }
    for (int i = 0; i < 400; ++i)
        bits.push_back(hdlc_tx_get_bit(hdlc));
    hdlc_tx_free(hdlc);
    const Bytes got = vmi_link::far_end_to_layer(bits);
    ASSERT_EQ(got.size(), (1 + kNonFinal.size() + 2) + (1 + kFinal.size() + 2));
    EXPECT_EQ(got[0], kNonFinal.size() + 2);
    EXPECT_EQ(Bytes(got.begin() + 1, got.begin() + 1 + kNonFinal.size()), kNonFinal);
    const size_t at = 1 + kNonFinal.size() + 2;
    EXPECT_EQ(got[at], kFinal.size() + 2);
    EXPECT_EQ(Bytes(got.begin() + at + 1, got.begin() + at + 1 + kFinal.size()), kFinal);
}

// The bits of one frame as a far end sends it, with its faults.
struct Fault {
    const char *name;
    Bytes sent;     // the octets the FCS is computed over
    Bytes onLine;   // what goes on the line in their place (empty: as sent)
    int strayBits;  // ones and zeros between the FCS and the closing flag
    bool junkFirst; // junk between the first two flags
    int threshold;
    int wantLength; // -1: nothing delivered
    bool wantOverflow;
};

std::vector<int> line_bits(const Fault &f)
{
    FrameBits b;
    for (int i = 0; i < 150; ++i)
        b.raw(1); // marks while the receiver finds the carrier
    if (f.junkFirst) {
        b.flag();
        for (int bit : {1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, 1})
            b.raw(bit);
    }
    for (int i = 0; i < 10; ++i)
        b.flag();
    // The FCS of what was meant, the octets as damaged.
    const Bytes &line = f.onLine.empty() ? f.sent : f.onLine;
    for (uint8_t o : line)
        b.octet(o);
    const uint16_t crc = crc_itu16_calc(f.sent.data(), static_cast<int>(f.sent.size()), 0xffff);
    b.octet(static_cast<uint8_t>(~crc & 0xff));
    b.octet(static_cast<uint8_t>(~crc >> 8));
    for (int i = 0; i < f.strayBits; ++i)
        b.raw(i % 2);
    b.flag();
    b.flag();
    for (int i = 0; i < 60; ++i)
        b.raw(1);
    return b.bits;
}

TEST_F(FaxVmiHdlc, DeframerRepairsOrReportsEachFault)
{
    Bytes badAddress = kFinal;
    badAddress[0] = 0xfd;
    Bytes badBoth = kFinal;
    badBoth[0] = 0x7f;
    badBoth[1] = 0x17;
    Bytes badPayload = kFinal;
    badPayload[5] ^= 0x10;
    Bytes nonFinalBadBoth = kNonFinal;
    nonFinalBadBoth[0] = 0x7f;
    nonFinalBadBoth[1] = 0x17;
    const int n = static_cast<int>(kFinal.size()) + 2;
    const Fault faults[] = {
        {"clean", kFinal, {}, 0, false, 50, n, false},
        {"junk between the first two flags", kFinal, {}, 0, true, 50, n, false},
        {"corrupted address", kFinal, badAddress, 0, false, 50, n, false},
        {"corrupted address and control", kFinal, badBoth, 0, false, 50, n, false},
        {"a non-final frame's control is not guessed", kNonFinal, nonFinalBadBoth, 0, false, 50, 0,
         false},
        {"bad FCS", kFinal, badPayload, 0, false, 50, 0, false},
        {"1 stray bit", kFinal, {}, 1, false, 50, n, false},
        {"2 stray bits", kFinal, {}, 2, false, 50, n, false},
        {"3 stray bits", kFinal, {}, 3, false, 50, n, false},
        {"4 stray bits", kFinal, {}, 4, false, 50, n, false},
        {"5 stray bits", kFinal, {}, 5, false, 50, n, false},
        {"6 stray bits", kFinal, {}, 6, false, 50, n, false},
        {"7 stray bits", kFinal, {}, 7, false, 50, n, false},
        {"as long as the threshold", kFinal, {}, 0, false, n, -1, true},
        {"one below the threshold", kFinal, {}, 0, false, n + 1, n, false},
    };
    for (const Fault &f : faults) {
        SCOPED_TRACE(f.name);
        uint32_t status = 0;
        const Bytes got = vmi_link::far_end_to_layer(line_bits(f), f.threshold, &status);
        EXPECT_EQ((status & FAX_STATUS_OVERFLOW) != 0, f.wantOverflow);
        if (f.wantLength < 0) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_FALSE(got.empty());
        ASSERT_EQ(got[0], f.wantLength);
        ASSERT_EQ(got.size(), 1u + f.wantLength);
        if (f.wantLength > 0) {
            EXPECT_EQ(Bytes(got.begin() + 1, got.begin() + 1 + f.sent.size()), f.sent);
        }
    }
}

} // namespace
