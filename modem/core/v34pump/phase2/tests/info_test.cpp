// The INFO frames against V.34's layouts typed here, their CRC against a
// bit-serial V.41 register and spandsp's, and the bit collector on sent
// frames: single, repeated, extended, with a flipped bit, and under
// random bits.
#include "v34pump/phase2/v34_info.h"

#include "v34pump/params/v34_params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <spandsp.h>
}

namespace
{

using Bits = std::vector<uint32_t>;

// x^16 + x^12 + x^5 + 1 from all ones, bit by bit, in the polynomial's
// own (unreflected) form: the CRC's first bit sent is its top bit.
Bits v41_crc(const Bits &data)
{
    uint16_t r = 0xFFFF;
    for (uint32_t b : data) {
        const bool top = ((r >> 15) & 1) != (b & 1);
        r = static_cast<uint16_t>(r << 1);
        if (top)
            r ^= 0x1021;
    }
    Bits crc;
    for (int k = 15; k >= 0; --k)
        crc.push_back((r >> k) & 1);
    return crc;
}

Bits spandsp_crc(const Bits &data)
{
    uint16_t r = 0xFFFF;
    for (uint32_t b : data)
        r = crc_itu16_bits(static_cast<uint8_t>(b), 1, r);
    Bits crc;
    for (int k = 0; k < 16; ++k)
        crc.push_back((r >> k) & 1);
    return crc;
}

void number(Bits &b, uint32_t value, int width)
{
    for (int k = 0; k < width; ++k)
        b.push_back((value >> k) & 1);
}

// A whole frame: fill, sync, the data, the CRC, fill and the copy of its
// first eight bits.
Bits frame(const Bits &data)
{
    Bits f = {1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 0};
    f.insert(f.end(), data.begin(), data.end());
    const Bits crc = v41_crc(data);
    EXPECT_EQ(crc, spandsp_crc(data));
    f.insert(f.end(), crc.begin(), crc.end());
    for (int k = 0; k < 4; ++k)
        f.push_back(1);
    for (int k = 0; k < 8; ++k)
        f.push_back(f[k]);
    return f;
}

Bits sent(const uint32_t *bits, int n)
{
    return Bits(bits, bits + n);
}

class Info : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        v34_set_runtime_params_ctx(v34_module_context(), nullptr);
        for (int k = 0; k < P2_CONFIG_WORDS - 1; ++k)
            cfg.words[k] = k >= 1 && k <= 8 ? 1 : 0;
        cfg.word14 = 1.0f;
    }
    p2_info_t info{};
    p2_config_obj_t cfg{};
};

} // namespace

// V.34's INFO0: 2743, 2800 and 3429 supported, the four carrier
// abilities, 3429 allowed, power reduction, the rate difference, CME 0,
// 1664 points, the clock and the acknowledge.
TEST_F(Info, Info0EqualsItsLayout)
{
    struct Case {
        const char *keys;
        int32_t carriers[4], power, difference;
        int ack;
        uint32_t b2743, b2800, b3429, b336;
    };
    const Case cases[] = {
        {"", {1, 1, 1, 1}, 1, 0, 0, 1, 1, 1, 1},
        {"", {1, 1, 1, 1}, 1, 0, 1, 1, 1, 1, 1},
        {"BAUD_2743 0 BAUD_3429 0 ENABLE_336_OPERATION 0", {0, 1, 1, 0}, 0, 5, 1, 0, 1, 0, 0},
        {"BAUD_2800 0", {1, 0, 0, 1}, 1, 7, 0, 1, 0, 1, 1},
    };
    for (const Case &c : cases) {
        v34_set_runtime_params_ctx(v34_module_context(), c.keys);
        for (int k = 0; k < 4; ++k)
            cfg.words[3 + k] = c.carriers[k];
        cfg.words[8] = c.power;
        for (int k = 0; k < 3; ++k)
            cfg.words[9 + k] = (c.difference >> k) & 1;
        cfg.words[12] = cfg.words[13] = 7;
        Info0Init(&info, &cfg);
        Set_INFO0(&info, c.ack);
        Bits data = {c.b2743, c.b2800, c.b3429};
        for (int32_t v : c.carriers)
            data.push_back(static_cast<uint32_t>(v));
        data.push_back(c.b3429);
        data.push_back(static_cast<uint32_t>(c.power));
        number(data, static_cast<uint32_t>(c.difference), 3);
        data.insert(data.end(), {0, c.b336, 0, 0, static_cast<uint32_t>(c.ack)});
        EXPECT_EQ(frame(data), sent(info.info0_tx, P2_INFO0_SENT)) << c.keys << " " << c.ack;
        EXPECT_EQ(0, cfg.words[12]);
        EXPECT_EQ(0, cfg.words[13]);
    }
}

// The caller's extended INFO0 carries 13 extra bits before its CRC; the
// answerer's stays short.
TEST_F(Info, TheExtendedInfo0CarriesThirteenBits)
{
    const uint8_t extra[P2_INFO0_EXTRA_BITS] = {1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1};
    for (int caller : {1, 0}) {
        info.is_caller = caller;
        info.info0_extra = 1;
        P2_INFO0_SetExtraBits(&info, extra);
        Info0Init(&info, &cfg);
        Set_INFO0(&info, 1);
        Bits data = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1};
        if (caller)
            data.insert(data.end(), extra, extra + P2_INFO0_EXTRA_BITS);
        EXPECT_EQ(frame(data), sent(info.info0_tx, caller ? P2_INFO0_EXTENDED_SENT : P2_INFO0_SENT))
            << caller;
    }
    uint8_t back[P2_INFO0_EXTRA_BITS];
    P2_INFO0_GetExtraBits(&info, back);
    EXPECT_EQ(0, std::memcmp(extra, back, sizeof(back)));
}

// INFO1c: the power reductions, MD, per symbol rate the carrier, the
// pre-emphasis and the projected rate, the frequency-offset field.
// INFO1a: the same for one direction and the two symbol-rate codes.
TEST_F(Info, Info1cAndInfo1aEqualTheirLayouts)
{
    std::mt19937 random(5);
    for (int trial = 0; trial < 20; ++trial)
        for (int caller : {1, 0}) {
            info = p2_info_t{};
            info.is_caller = caller;
            Bits data;
            number(data, random() % 8, 3);
            number(data, random() % 8, 3);
            number(data, random() % 128, 7);
            const int fields = caller ? 6 : 1;
            for (int r = 0; r < fields; ++r) {
                number(data, random() % 2, 1);
                number(data, random() % 16, 4);
                number(data, random() % 16, 4);
            }
            if (!caller) {
                number(data, random() % 8, 3);
                number(data, random() % 8, 3);
            }
            number(data, random() % 1024, 10);
            for (size_t k = 0; k < data.size(); ++k)
                info.info1_tx[P2_INFO_DATA + k] = data[k];
            Set_INFO1(&info);
            const Bits want = frame(data);
            EXPECT_EQ(caller ? 117u : 78u, want.size());
            EXPECT_EQ(want, sent(info.info1_tx, static_cast<int>(want.size()))) << caller;
        }
}

namespace
{

// Feeds the bits of `stream` from index `from` on after a detected start
// there; answers the reports that were not 11.
std::vector<int> collect(p2_info_t &info, const Bits &stream, size_t from, int kind)
{
    P2_info_collector_start(&info);
    std::vector<int> reports;
    for (size_t k = from; k < stream.size(); ++k) {
        const int r = info_bit_processor(&info, stream[k], kind);
        if (r != P2_REPORT_BUSY)
            reports.push_back(r);
    }
    return reports;
}

// What the transmitter sends: the frame once, then from bit 8 again.
Bits transmission(const uint32_t *bits, int sent_bits, int copies)
{
    Bits s(bits, bits + sent_bits);
    for (int c = 1; c < copies; ++c)
        s.insert(s.end(), bits + 8, bits + sent_bits);
    return s;
}

} // namespace

TEST_F(Info, TheCollectorTakesRepeatedFramesAndRefusesAFlippedBit)
{
    p2_info_t tx{};
    Info0Init(&tx, &cfg);
    Set_INFO0(&tx, 1);
    // The start detector fires at bit 8, the fifth symbol of the sync.
    p2_info_t rx{};
    Bits stream = transmission(tx.info0_tx, P2_INFO0_SENT, 3);
    EXPECT_EQ((std::vector<int>{2, 2, 2}), collect(rx, stream, 9, P2_INFO_KIND_INFO0));
    EXPECT_EQ(Bits(tx.info0_tx + 12, tx.info0_tx + 49),
              Bits(rx.info0_confirmed + 12, rx.info0_confirmed + 49));
    EXPECT_EQ(1u, rx.info0_confirmed[P2_INFO0_ACK]);
    // A flipped data bit in the second copy: 13, and the confirmed copy
    // keeps the first frame.
    stream[P2_INFO0_SENT + 20 - 8] ^= 1;
    Set_INFO0(&tx, 0);
    Bits changed = transmission(tx.info0_tx, P2_INFO0_SENT, 1);
    changed.insert(changed.end(), stream.begin() + P2_INFO0_SENT, stream.end());
    rx = p2_info_t{};
    EXPECT_EQ((std::vector<int>{2, 13, 2}), collect(rx, changed, 9, P2_INFO_KIND_INFO0));
    // The third frame is the acknowledged one again; up to the second
    // the first stays confirmed.
    EXPECT_EQ(1u, rx.info0_confirmed[P2_INFO0_ACK]);
    rx = p2_info_t{};
    const Bits two(changed.begin(), changed.begin() + 2 * P2_INFO0_SENT - 8);
    EXPECT_EQ((std::vector<int>{2, 13}), collect(rx, two, 9, P2_INFO_KIND_INFO0));
    EXPECT_EQ(0u, rx.info0_confirmed[P2_INFO0_ACK]);
    EXPECT_EQ(1u, rx.info0_rx[P2_INFO0_ACK]);
    // INFO1 both ways, repeated.
    for (int caller : {1, 0}) {
        p2_info_t t{};
        t.is_caller = caller;
        for (int k = P2_INFO_DATA; k < (caller ? P2_INFO1C_CRC : P2_INFO1A_CRC); ++k)
            t.info1_tx[k] = (k * 7 + 3) % 5 < 2;
        Set_INFO1(&t);
        p2_info_t r{};
        r.is_caller = !caller;
        const Bits s = transmission(t.info1_tx, caller ? P2_INFO1C_SENT : P2_INFO1A_SENT, 2);
        EXPECT_EQ((std::vector<int>{2, 2}), collect(r, s, 9, P2_INFO_KIND_INFO1)) << caller;
        const int n = caller ? 109 : 70;
        for (int k = P2_INFO_DATA; k < n; ++k)
            ASSERT_EQ(t.info1_tx[k], r.info1_rx[k]) << caller << " " << k;
    }
}

TEST_F(Info, ExtendedFramesAreExpectedByTheAnswerer)
{
    const uint8_t extra[P2_INFO0_EXTRA_BITS] = {0, 1, 1, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1};
    p2_info_t tx{};
    tx.is_caller = 1;
    tx.info0_extra = 1;
    P2_INFO0_SetExtraBits(&tx, extra);
    Info0Init(&tx, &cfg);
    Set_INFO0(&tx, 0);
    const Bits stream = transmission(tx.info0_tx, P2_INFO0_EXTENDED_SENT, 2);
    p2_info_t answerer{};
    answerer.info0_extra = 1;
    EXPECT_EQ((std::vector<int>{2, 2}), collect(answerer, stream, 9, P2_INFO_KIND_INFO0));
    for (int k = 0; k < P2_INFO0_EXTRA_BITS; ++k)
        EXPECT_EQ(extra[k], answerer.info0_confirmed[P2_INFO0_EXTRA + k]);
    // Without the extension both sides use 49 bits.
    p2_info_t plain{};
    p2_info_t plain_tx{};
    Info0Init(&plain_tx, &cfg);
    Set_INFO0(&plain_tx, 0);
    EXPECT_EQ(
        (std::vector<int>{2}),
        collect(plain, transmission(plain_tx.info0_tx, P2_INFO0_SENT, 1), 9, P2_INFO_KIND_INFO0));
}

// Random bits: the collector stays inside its frames (the address checker
// watches), reports 2 only for a right CRC and 13 otherwise.
TEST_F(Info, RandomBitsStayInsideTheFrames)
{
    std::mt19937 random(8);
    for (int kind : {P2_INFO_KIND_INFO0, P2_INFO_KIND_INFO1, P2_INFO_KIND_MARKS})
        for (int caller : {0, 1}) {
            p2_info_t rx{};
            rx.is_caller = caller;
            rx.info0_extra = random() & 1;
            P2_info_collector_start(&rx);
            for (int k = 0; k < 200000; ++k) {
                const int r = info_bit_processor(&rx, random(), kind);
                ASSERT_TRUE(r == P2_REPORT_BUSY || r == P2_REPORT_FRAME_GOOD ||
                            r == P2_REPORT_CRC_ERROR);
                if (r == P2_REPORT_FRAME_GOOD) {
                    const uint32_t *f = kind == P2_INFO_KIND_INFO0 ? rx.info0_rx : rx.info1_rx;
                    const int at =
                        kind == P2_INFO_KIND_INFO0
                            ? (rx.info0_extra && !caller ? P2_INFO0_EXTENDED_CRC : P2_INFO0_CRC)
                            : (caller ? P2_INFO1A_CRC : P2_INFO1C_CRC);
                    ASSERT_EQ(v41_crc(Bits(f + 12, f + at)), Bits(f + at, f + at + 16));
                }
            }
        }
}
