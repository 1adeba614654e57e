// The MP format: the templates against the sequence's bit layout, the CRC
// against a bit-serial one and spandsp's, the writers' rules, random MPs of
// both types through the detector and back, and the detector's sync, E and
// damaged-MP cases.
#include "v34pump/phase34/v34_mp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <spandsp.h>

namespace
{

// Bits in sending order; blanks only group them.
std::vector<uint32_t> bitString(const std::string &s)
{
    std::vector<uint32_t> bits;
    for (char c : s)
        if (c == '0' || c == '1')
            bits.push_back(static_cast<uint32_t>(c - '0'));
    return bits;
}

// The default MP of type 1, CRC bits left 0: sync, start, type, reserved,
// rates 14 and 14 (least significant bit first), aux, trellis, non-linear,
// shaping, acknowledge, start, 14 rates, 0, asymmetric, then eight blocks
// of a start bit and 16 zero bits (coefficients, reserved), a start bit and
// the CRC, and the fill bit.
std::vector<uint32_t> defaultMp(uint32_t acknowledge)
{
    std::string s = "11111111111111111 0 1 0 0111 0111 0 00 0 1 ";
    s += acknowledge ? "1" : "0";
    s += " 0 11111111111111 0 1";
    for (int block = 0; block < 8; ++block)
        s += " 0 0000000000000000";
    s += " 0";
    return bitString(s);
}

bool startBit(uint32_t i, uint32_t length)
{
    return i >= 17 && (i - 17) % 17 == 0 && i < length - 2;
}

// The covered bits: from the type bit to the CRC, start bits left out.
std::vector<uint32_t> coveredBits(const std::vector<uint32_t> &mp)
{
    const uint32_t length = mp[18] ? V34_MP_BITS : V34_MP0_BITS;
    const uint32_t crcAt = mp[18] ? V34_MP_CRC : V34_MP0_CRC;
    std::vector<uint32_t> covered;
    for (uint32_t i = 18; i < crcAt; ++i)
        if (!startBit(i, length))
            covered.push_back(mp[i]);
    return covered;
}

uint16_t serialCrc(const std::vector<uint32_t> &bits)
{
    uint16_t r = 0xFFFF;
    for (uint32_t b : bits) {
        const bool top = (r & 0x8000) != 0;
        r = static_cast<uint16_t>(r << 1);
        if (top != (b != 0))
            r ^= 0x1021;
    }
    return r;
}

// The CRC field as sent: the register's top bit first.
uint16_t crcField(const std::vector<uint32_t> &mp)
{
    const uint32_t at = mp[18] ? V34_MP_CRC : V34_MP0_CRC;
    uint16_t r = 0;
    for (uint32_t i = 0; i < 16; ++i)
        r = static_cast<uint16_t>(r << 1 | mp[at + i]);
    return r;
}

uint16_t spandspCrcField(const std::vector<uint32_t> &covered)
{
    uint16_t r = 0xFFFF;
    for (uint32_t b : covered)
        r = crc_itu16_bits(static_cast<uint8_t>(b), 1, r);
    // spandsp's register is reflected: its bit 0 is sent first.
    uint16_t field = 0;
    for (int i = 0; i < 16; ++i)
        field = static_cast<uint16_t>(field << 1 | ((r >> i) & 1));
    return field;
}

struct Fields {
    uint32_t type, c2a, a2c, aux, trellis, nonLinear, shaping, ack, asymmetric;
    uint32_t rates[V34_MP_RATES];
    uint32_t coefWords[V34_MP_COEFS];
};

Fields randomFields(std::mt19937 &random, uint32_t type)
{
    Fields f{};
    f.type = type;
    f.c2a = random() % 16;
    f.a2c = random() % 16;
    f.aux = random() & 1;
    f.trellis = random() % 3;
    f.nonLinear = random() & 1;
    f.shaping = random() & 1;
    f.ack = random() & 1;
    f.asymmetric = random() & 1;
    for (uint32_t &r : f.rates)
        r = random() & 1;
    for (uint32_t &w : f.coefWords) {
        w = type ? random() & 0xFFFF : 0;
        if (w >= 0x7F5C && w < 0x8000) // above 1.99: sent as 0
            w = 0x7F5C;
    }
    return f;
}

// The MP of these fields through the templates and the writers.
std::vector<uint32_t> encode(const Fields &f)
{
    mp_templates_t t;
    init_mp_templates(&t);
    put_tx_rate_to_mp(&t, 0, f.c2a * 2400);
    put_rx_rate_to_mp(&t, 0, f.a2c * 2400);
    put_non_linear_to_mp(&t, f.nonLinear);
    float coefs[V34_MP_COEFS];
    for (int i = 0; i < V34_MP_COEFS; ++i)
        coefs[i] = static_cast<float>(static_cast<int16_t>(f.coefWords[i])) / 16384.0f;
    if (f.type)
        put_precoder_coefs_to_mp(&t, 0, coefs);
    std::vector<uint32_t> mp(f.ack ? t.mp_prime : t.mp, (f.ack ? t.mp_prime : t.mp) + V34_MP_BITS);
    mp[V34_MP_TYPE] = f.type;
    mp[V34_MP_AUX_CHANNEL] = f.aux;
    mp[V34_MP_TRELLIS] = f.trellis & 1;
    mp[V34_MP_TRELLIS + 1] = f.trellis >> 1;
    mp[V34_MP_SHAPING] = f.shaping;
    mp[V34_MP_ASYMMETRIC] = f.asymmetric;
    for (int k = 0; k < V34_MP_RATES; ++k)
        mp[V34_MP_RATES_SUPPORTED + k] = f.rates[k];
    if (!f.type)
        mp.resize(V34_MP0_BITS);
    v34_mp_put_crc(mp.data());
    return mp;
}

Fields decoded(const mp_detector_obj_t &d)
{
    Fields f{};
    f.type = d.type;
    f.c2a = d.call_to_answer_code;
    f.a2c = d.answer_to_call_code;
    f.aux = d.aux_channel;
    f.trellis = d.trellis;
    f.nonLinear = d.non_linear;
    f.shaping = d.shaping;
    f.ack = d.acknowledge;
    f.asymmetric = d.asymmetric;
    std::memcpy(f.rates, d.rates_supported, sizeof(f.rates));
    if (f.type)
        std::memcpy(f.coefWords, d.coef_words, sizeof(f.coefWords));
    return f;
}

// Feeds the bits in groups of `group`, answering every non-zero result.
std::vector<uint32_t> feed(mp_detector_obj_t *d, const std::vector<uint32_t> &bits, uint32_t group)
{
    std::vector<uint32_t> results;
    for (size_t n = 0; n < bits.size(); n += group) {
        uint32_t value = 0;
        for (uint32_t i = 0; i < group && n + i < bits.size(); ++i)
            value |= bits[n + i] << i;
        const uint32_t r = MP_E_detector_new(d, value, group);
        if (r)
            results.push_back(r);
    }
    return results;
}

// Four zeros, the MP and four zeros.
std::vector<uint32_t> framed(const std::vector<uint32_t> &mp)
{
    std::vector<uint32_t> bits(4, 0);
    bits.insert(bits.end(), mp.begin(), mp.end());
    bits.insert(bits.end(), 4, 0);
    return bits;
}

class MpDetector : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::memset(&d, 0, sizeof(d));
        init_MP_E_detector_new(&d);
    }
    mp_detector_obj_t d;
};

TEST(MpFormat, TemplatesFollowTheLayout)
{
    mp_templates_t t;
    std::memset(&t, 0xA5, sizeof(t));
    init_mp_templates(&t);
    for (uint32_t ack : {0u, 1u}) {
        std::vector<uint32_t> mp(ack ? t.mp_prime : t.mp, (ack ? t.mp_prime : t.mp) + V34_MP_BITS);
        const std::vector<uint32_t> want = defaultMp(ack);
        ASSERT_EQ(size_t{V34_MP_BITS}, want.size());
        EXPECT_EQ(want, mp) << ack;
        const std::vector<uint32_t> covered = coveredBits(mp);
        EXPECT_EQ(144u, covered.size());
        v34_mp_put_crc(mp.data());
        EXPECT_EQ(serialCrc(covered), crcField(mp)) << ack;
        EXPECT_EQ(spandspCrcField(covered), crcField(mp)) << ack;
        EXPECT_EQ(serialCrc(covered), v34_mp_crc(mp.data()));
        // Only the CRC bits changed.
        for (uint32_t i = 0; i < V34_MP_BITS; ++i) {
            if (i < V34_MP_CRC || i >= V34_MP_CRC + 16) {
                EXPECT_EQ(want[i], mp[i]) << i;
            }
        }
    }
    // Type 0 covers three ranges.
    std::vector<uint32_t> mp0(t.mp, t.mp + V34_MP0_BITS);
    mp0[V34_MP_TYPE] = 0;
    const std::vector<uint32_t> covered0 = coveredBits(mp0);
    EXPECT_EQ(48u, covered0.size());
    v34_mp_put_crc(mp0.data());
    EXPECT_EQ(serialCrc(covered0), crcField(mp0));
    EXPECT_EQ(spandspCrcField(covered0), crcField(mp0));
}

TEST(MpFormat, RateWritersKeepACleardown)
{
    mp_templates_t t;
    init_mp_templates(&t);
    auto field = [](const uint32_t *bits, uint32_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= bits[at + i] << i;
        return v;
    };
    put_tx_rate_to_mp(&t, 1, 26400);
    put_rx_rate_to_mp(&t, 1, 24000);
    EXPECT_EQ(10u, field(t.mp, V34_MP_CALL_TO_ANSWER_RATE));
    EXPECT_EQ(11u, field(t.mp_prime, V34_MP_ANSWER_TO_CALL_RATE));
    put_tx_rate_to_mp(&t, 2, 2400); // no role: nothing
    put_rx_rate_to_mp(&t, 7, 2400);
    EXPECT_EQ(10u, field(t.mp, V34_MP_CALL_TO_ANSWER_RATE));
    EXPECT_EQ(11u, field(t.mp, V34_MP_ANSWER_TO_CALL_RATE));
    put_tx_rate_to_mp(&t, 0, 0); // cleardown
    put_tx_rate_to_mp(&t, 0, 28800);
    EXPECT_EQ(0u, field(t.mp, V34_MP_CALL_TO_ANSWER_RATE));
    EXPECT_EQ(0u, field(t.mp_prime, V34_MP_CALL_TO_ANSWER_RATE));
    put_non_linear_to_mp(&t, 5);
    EXPECT_EQ(1u, t.mp[V34_MP_NON_LINEAR]);
    EXPECT_EQ(1u, t.mp_prime[V34_MP_NON_LINEAR]);
}

TEST(MpFormat, CoefficientsAreQuantised)
{
    struct Case {
        float value;
        uint32_t word;
        float sent;
    } cases[] = {
        {1.995f, 0, 0.0f},
        {-2.0f, 0x8000, -2.0f},
        {-2.0001f, 0, 0.0f},
        {1.99f, 32604, 32604 / 16384.0f},
        {NAN, 0, 0.0f},
        {INFINITY, 0, 0.0f},
        {0.5f + 0.7f / 16384, 0x2000, 0.5f},   // toward zero
        {-0.5f - 0.7f / 16384, 0xE000, -0.5f}, // toward zero
    };
    float coefs[V34_MP_COEFS];
    for (const Case &c : cases) {
        mp_templates_t t;
        init_mp_templates(&t);
        for (float &x : coefs)
            x = c.value;
        put_precoder_coefs_to_mp(&t, 0, coefs);
        const uint32_t at[V34_MP_COEFS] = {52, 86, 120, 69, 103, 137};
        for (int i = 0; i < V34_MP_COEFS; ++i) {
            uint32_t w = 0, w2 = 0;
            for (int b = 0; b < 16; ++b) {
                w |= t.mp[at[i] + b] << b;
                w2 |= t.mp_prime[at[i] + b] << b;
            }
            EXPECT_EQ(c.word, w) << c.value << " coefficient " << i;
            EXPECT_EQ(c.word, w2);
            EXPECT_EQ(c.sent, coefs[i]) << c.value;
        }
        EXPECT_EQ(c.sent, convert_precoder_coefs(c.word));
    }
}

TEST_F(MpDetector, RandomMpsRoundTrip)
{
    std::mt19937 random(61);
    for (int n = 0; n < 400; ++n) {
        const uint32_t type = n & 1;
        const Fields f = randomFields(random, type);
        const std::vector<uint32_t> mp = encode(f);
        const uint32_t group = n & 2 ? 4 : 2;
        EXPECT_EQ((std::vector<uint32_t>{f.ack ? 2u : 3u}), feed(&d, framed(mp), group)) << n;
        const Fields got = decoded(d);
        EXPECT_EQ(0, std::memcmp(&f, &got, sizeof(f))) << n;
        EXPECT_EQ(mp, encode(got)) << n;
        for (int i = 0; type && i < V34_MP_COEFS; ++i) {
            EXPECT_EQ(static_cast<int16_t>(f.coefWords[i]) / 16384.0f, d.coefficients[i]);
        }
        SetUp();
    }
}

TEST_F(MpDetector, NoSingleBitFlipIsReported)
{
    std::mt19937 random(62);
    for (uint32_t type : {0u, 1u})
        for (int n = 0; n < 8; ++n) {
            const Fields f = randomFields(random, type);
            const std::vector<uint32_t> mp = encode(f);
            const uint32_t length = type ? V34_MP_BITS : V34_MP0_BITS;
            for (uint32_t i = 0; i < length; ++i) {
                if (type ? i == 187 : i >= 85) // fill bits
                    continue;
                std::vector<uint32_t> damaged = mp;
                damaged[i] ^= 1;
                SetUp();
                EXPECT_TRUE(feed(&d, framed(damaged), 2).empty())
                    << "type " << type << " bit " << i;
                EXPECT_EQ(0u, d.call_to_answer_code); // nothing of it decoded
                EXPECT_EQ(0u, d.coef_words[0] | d.coef_words[5]);
            }
            // A flipped fill bit is not covered.
            std::vector<uint32_t> filled = mp;
            filled[length - 1] ^= 1;
            SetUp();
            EXPECT_EQ(1u, feed(&d, framed(filled), 2).size());
        }
}

TEST_F(MpDetector, SyncWantsExactlySeventeenOnes)
{
    const std::vector<uint32_t> seventeen = bitString("0 11111111111111111 0");
    feed(&d, seventeen, 1);
    EXPECT_EQ(2u, d.state);
    SetUp();
    const std::vector<uint32_t> eighteen = bitString("0 111111111111111111 0");
    feed(&d, eighteen, 1);
    EXPECT_EQ(0u, d.state);
    SetUp();
    feed(&d, bitString("0 1111111111111111111111111111111111 0 1"), 1);
    EXPECT_EQ(0u, d.state);
}

TEST_F(MpDetector, EFollowsOnlyAnMp)
{
    // Training (scrambled ones, descrambled to ones) before any MP.
    EXPECT_TRUE(feed(&d, std::vector<uint32_t>(400, 1), 4).empty());
    SetUp();
    std::vector<uint32_t> bits = framed(defaultMp(0));
    v34_mp_put_crc(bits.data() + 4);
    EXPECT_EQ((std::vector<uint32_t>{3}), feed(&d, bits, 4));
    EXPECT_EQ(1u, d.mp_seen);
    // E: the 20th one in a row, once.
    std::vector<uint32_t> results;
    for (int n = 1; n <= 40; ++n) {
        const uint32_t r = MP_E_detector_new(&d, 1, 1);
        if (r)
            results.push_back(static_cast<uint32_t>(n) * 10 + r);
    }
    EXPECT_EQ((std::vector<uint32_t>{201}), results);
    // Of several results in one call the last wins: the MP's report on the
    // bit after it, then E on the 20th one.
    std::vector<uint32_t> mp = defaultMp(0);
    v34_mp_put_crc(mp.data());
    bits.assign(4, 0);
    bits.insert(bits.end(), mp.begin(), mp.end());
    EXPECT_TRUE(feed(&d, bits, 1).empty());
    EXPECT_EQ(1u, MP_E_detector_new(&d, 0x1FFFFF, 21));
    init_MP_E_detector_new(&d);
    EXPECT_EQ(0u, d.mp_seen);
}

TEST_F(MpDetector, RandomBitsStayWithinTheMp)
{
    struct Guarded {
        mp_detector_obj_t d;
        uint32_t canary[8];
    } g;
    std::memset(&g, 0, sizeof(g));
    std::memset(g.canary, 0x5A, sizeof(g.canary));
    init_MP_E_detector_new(&g.d);
    std::mt19937 random(63);
    const std::vector<uint32_t> sync = bitString("0 11111111111111111 0");
    for (int n = 0; n < 20000; ++n) {
        // Random bits, often after a sync so that MPs of random content arrive.
        if (random() % 4 == 0)
            feed(&g.d, sync, 2);
        MP_E_detector_new(&g.d, random(), random() % 40);
        ASSERT_LE(g.d.position, uint32_t{V34_MP_BITS});
        ASSERT_LE(g.d.state, 5u);
    }
    for (uint32_t c : g.canary)
        EXPECT_EQ(0x5A5A5A5Au, c);
}

} // namespace
