// Page data through the engine: TM into spandsp's V.29 and V.27ter
// receivers, spandsp's transmitters into RM, the page's bytes as the DTE
// gave them and as it gets them.
#include "engine/tests/engine_link.h"

#include <gtest/gtest.h>

namespace
{

using engine_link::Bytes;
using engine_link::Session;

class FaxEngineData : public fax_test::FaxKernelTest
{
  protected:
    void SetUp() override
    {
        FaxKernelTest::SetUp();
        faxdsp::pUFCallback = v21_link::usa;
    }
    void TearDown() override
    {
        faxdsp::pUFCallback = nullptr;
        FaxKernelTest::TearDown();
    }
};

// A page: a zero byte first (where the receiver aligns), then a pattern
// with DLE in it.
Bytes page(size_t n)
{
    Bytes p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(i == 0 ? 0 : (i * 37 + 11) & 0xff);
    return p;
}

Bytes shielded(const Bytes &p)
{
    Bytes b;
    for (uint8_t o : p) {
        b.push_back(o);
        if (o == FAX_DLE)
            b.push_back(FAX_DLE);
    }
    return b;
}

// Bits (in time order) to bytes from the first 0 bit, least significant
// bit first.
Bytes from_first_zero(const std::vector<int> &bits)
{
    size_t at = 0;
    while (at < bits.size() && bits[at])
        ++at;
    Bytes out;
    for (; at + 8 <= bits.size(); at += 8) {
        uint8_t b = 0;
        for (int i = 0; i < 8; ++i)
            b = static_cast<uint8_t>(b | (bits[at + i] << i));
        out.push_back(b);
    }
    return out;
}

struct Modem {
    uint32_t code;
    int rate;
    bool v29;
};
const Modem kModems[] = {
    {FAX_MOD_V29_9600, 9600, true},
    {FAX_MOD_V29_7200, 7200, true},
    {FAX_MOD_V27_4800, 4800, false},
    {FAX_MOD_V27_2400, 2400, false},
};

TEST_F(FaxEngineData, PagesFromTheDteReachSpandsp)
{
    for (const Modem &m : kModems) {
        SCOPED_TRACE(m.rate);
        Session s(2, 30);
        std::vector<int> bits;
        v21_link::BitSink sink = [&](int bit) { bits.push_back(bit); };
        v29_rx_state_t *v29 =
            m.v29 ? v29_rx_init(nullptr, m.rate, v21_link::put_bit, &sink) : nullptr;
        v27ter_rx_state_t *v27 =
            m.v29 ? nullptr : v27ter_rx_init(nullptr, m.rate, v21_link::put_bit, &sink);
        s.command(FAX_CMD_TM, m.code);
        const Bytes p = page(static_cast<size_t>(m.rate / 8)); // a second of data
        int blocks = 0;
        auto hear = [&] {
            if (v29)
                v29_rx(v29, s.tx.data(), static_cast<int>(s.tx.size()));
            else
                v27ter_rx(v27, s.tx.data(), static_cast<int>(s.tx.size()));
        };
        EXPECT_EQ(s.until_result(10, &blocks, hear), FAX_CLASS1_CONNECT);
        EXPECT_EQ(blocks, 4); // three blocks of silence, then the training
        s.fromDte = shielded(p);
        s.fromDte.push_back(FAX_DLE);
        s.fromDte.push_back(FAX_ETX);
        EXPECT_EQ(s.until_result(500, &blocks, hear), FAX_CLASS1_OK_NO_CARRIER);
        for (int b = 0; b < 10; ++b) {
            s.block();
            hear();
        }
        const Bytes got = from_first_zero(bits);
        ASSERT_GE(got.size(), p.size());
        EXPECT_EQ(Bytes(got.begin(), got.begin() + p.size()), p);
        if (v29)
            v29_rx_free(v29);
        else
            v27ter_rx_free(v27);
    }
}

TEST_F(FaxEngineData, PagesFromSpandspReachTheDte)
{
    for (const Modem &m : kModems) {
        SCOPED_TRACE(m.rate);
        const Bytes p = page(static_cast<size_t>(m.rate / 8));
        size_t bit = 0;
        const size_t ones = static_cast<size_t>(m.rate / 4); // 250 ms of ones first
        v21_link::BitSource source = [&]() -> int {
            const size_t at = bit++;
            if (at < ones)
                return 1;
            const size_t k = at - ones;
            return k / 8 < p.size() ? (p[k / 8] >> (k % 8)) & 1 : 1;
        };
        v29_tx_state_t *v29 =
            m.v29 ? v29_tx_init(nullptr, m.rate, false, v21_link::get_bit, &source) : nullptr;
        v27ter_tx_state_t *v27 =
            m.v29 ? nullptr : v27ter_tx_init(nullptr, m.rate, false, v21_link::get_bit, &source);
        Session s(2, 30);
        s.command(FAX_CMD_RM, m.code);
        const int sendBlocks = static_cast<int>((ones + p.size() * 8) * 50 / m.rate) + 60;
        int32_t result = 0;
        bool connected = false;
        int b = 0;
        for (; b < sendBlocks + 50; ++b) {
            std::vector<int16_t> x(FAX_CLASS1_BLOCK_SAMPLES);
            if (b < sendBlocks) {
                if (v29)
                    v29_tx(v29, x.data(), FAX_CLASS1_BLOCK_SAMPLES);
                else
                    v27ter_tx(v27, x.data(), FAX_CLASS1_BLOCK_SAMPLES);
            }
            result = s.block(x.data());
            if (result == FAX_CLASS1_CONNECT)
                connected = true;
            if (result == FAX_CLASS1_NO_CARRIER)
                break;
        }
        EXPECT_TRUE(connected);
        EXPECT_EQ(result, FAX_CLASS1_NO_CARRIER);
        // The DTE's stream: ones until aligned, the page with DLE doubled,
        // then DLE ETX at the end.
        const Bytes &d = s.toDte;
        ASSERT_GE(d.size(), 2u);
        EXPECT_EQ(Bytes(d.end() - 2, d.end()), (Bytes{FAX_DLE, FAX_ETX}));
        size_t at = 0;
        while (at < d.size() && d[at] == 0xff)
            ++at;
        const Bytes want = shielded(p);
        ASSERT_GE(d.size(), at + want.size());
        EXPECT_EQ(Bytes(d.begin() + at, d.begin() + at + want.size()), want);
        if (v29)
            v29_tx_free(v29);
        else
            v27ter_tx_free(v27);
    }
}

} // namespace
