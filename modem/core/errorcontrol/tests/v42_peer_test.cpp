// LAPM against spandsp's V.42 as the far end at 28800 bit/s, in both roles
// and with spandsp's detection phase on and off: the XID exchange comes
// down to spandsp's N401 and window, the link reports LAPM, and random
// data cross both ways byte-exact with and without bit errors.
#include "errorcontrol/tests/line.h"
#include "errorcontrol/tests/pair.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

extern "C" {
#include <spandsp.h>
#include <spandsp/private/hdlc.h>
#include <spandsp/private/logging.h>
#include <spandsp/private/v42.h>
}

namespace
{

class V42Peer : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
};

struct Far {
    std::vector<uint8_t> toSend;
    size_t next = 0;
    std::vector<uint8_t> got;
};

int far_get(void *user, uint8_t *msg, int max)
{
    Far &f = *static_cast<Far *>(user);
    size_t n = std::min<size_t>(static_cast<size_t>(max), f.toSend.size() - f.next);
    if (n == 0)
        return 0;
    std::copy(f.toSend.begin() + f.next, f.toSend.begin() + f.next + n, msg);
    f.next += n;
    return static_cast<int>(n);
}

void far_put(void *user, const uint8_t *msg, int len)
{
    if (msg && len > 0)
        static_cast<Far *>(user)->got.insert(static_cast<Far *>(user)->got.end(), msg, msg + len);
}

struct RoleCase {
    const char *name;
    bool weOriginate;
    bool detect;                 // spandsp's detection phase
    bool offerWideFcs = false;   // S108 bit 6
    bool farCompression = false; // spandsp's config.comp
};

// One engine and spandsp's V.42 over a line of 576 bits per 20 ms block
// each way with seeded bit errors.
struct V42Line {
    EngineSide s;
    Far far;
    v42_state_t *v = nullptr;
    std::mt19937 random{5};
    double errorRate = 0;
    bool started = false;
    uint32_t answer = 0;
    std::vector<uint8_t> atNear;
    size_t fed = 0;
    std::vector<uint8_t> toFar;
    static const uint32_t kWidth = 8, kPerBlock = 72;

    explicit V42Line(const RoleCase &c)
    {
        if (c.offerWideFcs)
            s.sregs[108] |= 0x40;
        if (!c.detect) {
            s.sregs[100] = (s.sregs[100] & ~7) | 4;
            if (c.weOriginate)
                s.sregs[109] &= ~0x40;
        }
        V42VMI_create(&s.engine, 14, kWidth, c.weOriginate ? 0 : 1, 0, 500, 100);
        v = v42_init(nullptr, c.weOriginate ? 0 : 1, c.detect ? 1 : 0, far_get, far_put, &far);
        v->config.comp = c.farCompression ? 1 : 0;
        v->config.comp_dict_size = 1024;
        v->config.comp_max_string = 20;
        v42_restart(v);
    }
    ~V42Line() { v42_free(v); }

    int flip(int bit)
    {
        if (errorRate > 0 && std::bernoulli_distribution(errorRate)(random))
            return bit ^ 1;
        return bit;
    }

    void block()
    {
        EcEngine *e = &s.engine;
        while (fed < toFar.size() && GetQueAvailableSize(&s.fromDte) > 0) {
            uint32_t n = static_cast<uint32_t>(
                std::min<size_t>(GetQueAvailableSize(&s.fromDte), toFar.size() - fed));
            PutQue(&s.fromDte, toFar.data() + fed, n, 0);
            fed += n;
        }
        uint32_t symbols[kPerBlock];
        V42VMI_main(e, V42VMI_EV_RUN, nullptr);
        TCI_timer_10ms(e);
        V42VMI_getbits(e, symbols, kPerBlock, 0);
        std::vector<int> bits;
        append_bits(bits, symbols, kPerBlock, kWidth);
        for (int b : bits)
            v42_rx_bit(v, flip(b));
        bits.clear();
        for (uint32_t i = 0; i < kPerBlock * kWidth; ++i)
            bits.push_back(flip(v42_tx_bit(v) ? 1 : 0));
        std::vector<uint32_t> in = to_symbols(bits, kWidth);
        answer = V42VMI_main(e, started ? V42VMI_EV_RUN : V42VMI_EV_START_LINK, nullptr);
        started = true;
        V42VMI_putbits(e, in.data(), static_cast<uint32_t>(in.size()), 0);
        TCI_timer_10ms(e);
        std::vector<uint8_t> x = s.drainToDte();
        atNear.insert(atNear.end(), x.begin(), x.end());
    }
};

const RoleCase kRoles[] = {
    {"we originate, spandsp detects", true, true},
    {"we originate, no detection", true, false},
    {"we answer, spandsp detects", false, true},
    {"we answer, no detection", false, false},
};

// The link comes up as LAPM with spandsp's N401 128 and k 15 in both
// directions, and reports it: response 5 byte 2 0x50 in S124.
TEST_F(V42Peer, LinkInBothRoles)
{
    for (const RoleCase &c : kRoles) {
        SCOPED_TRACE(c.name);
        V42Line l(c);
        int blocks = 0;
        for (; blocks < 1500 && l.answer != 2; ++blocks)
            l.block();
        ASSERT_EQ(l.answer, 2u);
        const EcLapm &m = l.s.engine.lapm;
        EXPECT_EQ(m.n401_tx, 128);
        EXPECT_EQ(m.n401_rx, 128);
        EXPECT_EQ(m.k_tx, 15);
        EXPECT_EQ(m.k_rx, 15);
        EXPECT_EQ(l.s.sregs[122], 5);
        EXPECT_EQ(l.s.sregs[123], 0xA0); // N401 128, LAPM
        EXPECT_EQ(l.s.sregs[124], 0x50);
        EXPECT_EQ(l.s.sregs[127], 0x0F);
    }
}

// spandsp's V.42 never offers the 32-bit FCS: offered to it from either
// side, the link agrees the 16-bit one, stays on it and carries data.
TEST_F(V42Peer, WideFcsOfferedButNotAgreed)
{
    const RoleCase cases[] = {{"we originate", true, true, true}, {"we answer", false, true, true}};
    for (const RoleCase &c : cases) {
        SCOPED_TRACE(c.name);
        V42Line l(c);
        for (int blocks = 0; blocks < 1500 && l.answer != 2; ++blocks)
            l.block();
        ASSERT_EQ(l.answer, 2u);
        EXPECT_EQ(l.s.engine.link.fcs32, 0);
        EXPECT_EQ(l.s.engine.interface_data.code, EC_IF_HDLC);
        l.far.toSend = random_bytes(8192, 21);
        l.toFar = random_bytes(8192, 22);
        for (int i = 0; i < 3000 && (l.atNear.size() < 8192 || l.far.got.size() < 8192); ++i) {
            l.block();
            ASSERT_EQ(l.answer, 2u) << "block " << i;
        }
        EXPECT_EQ(first_difference(l.atNear, l.far.toSend), "equal");
        EXPECT_EQ(first_difference(l.far.got, l.toFar), "equal");
    }
}

// We offer V.42bis (S102 bit 7): a far end that offers it too agrees the
// smaller dictionary and string length and its direction, reported in
// S125 and S126 (spandsp
// 0.0.6 negotiates V.42bis but never compresses, so no data cross here);
// one that does not leaves S126 bits 6-7 clear.
TEST_F(V42Peer, CompressionAgreedInBothRoles)
{
    for (bool weOriginate : {true, false}) {
        for (bool far : {true, false}) {
            SCOPED_TRACE(std::string(weOriginate ? "we originate" : "we answer") +
                         (far ? ", spandsp offers V.42bis" : ", spandsp offers none"));
            V42Line l({"", weOriginate, true, false, far});
            for (int blocks = 0; blocks < 1500 && l.answer != 2; ++blocks)
                l.block();
            ASSERT_EQ(l.answer, 2u);
            EXPECT_EQ(l.s.engine.lapm.bis_accept, far ? 1 : 0);
            EXPECT_EQ(l.s.sregs[125], far ? 20 * 4 : 34 * 4);
            // spandsp offers P0 1, initiator to responder: our transmit
            // direction when we originate, our receive when we answer;
            // 1024 codewords.
            EXPECT_EQ(l.s.sregs[126], far ? (weOriginate ? 0x48 : 0x88) : 0);
        }
    }
}

class V42PeerData : public ::testing::TestWithParam<int>
{
  protected:
    linux24::Kernel kernel;
};

// 256 KB of random bytes each way arrive byte-exact at bit error rates 0
// and 1e-4, and the link is never released.
TEST_P(V42PeerData, BothWaysByteExact)
{
    const size_t kBytes = 256 * 1024;
    const RoleCase &c = kRoles[GetParam()];
    SCOPED_TRACE(c.name);
    for (double rate : {0.0, 1e-4}) {
        SCOPED_TRACE(rate);
        V42Line l(c);
        for (int blocks = 0; blocks < 1500 && l.answer != 2; ++blocks)
            l.block();
        ASSERT_EQ(l.answer, 2u);
        l.far.toSend = random_bytes(kBytes, 11);
        l.toFar = random_bytes(kBytes, 12);
        l.errorRate = rate;
        for (int i = 0; i < 60000 && (l.atNear.size() < kBytes || l.far.got.size() < kBytes); ++i) {
            l.block();
            ASSERT_EQ(l.answer, 2u) << "block " << i;
        }
        EXPECT_EQ(first_difference(l.atNear, l.far.toSend), "equal");
        EXPECT_EQ(first_difference(l.far.got, l.toFar), "equal");
    }
}

INSTANTIATE_TEST_SUITE_P(Roles, V42PeerData, ::testing::Range(0, 4));

} // namespace
