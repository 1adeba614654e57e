// V.44 in a LAPM link: the V.44 list of the XID as sent and what a
// received one agrees, and two engines that agree V.44 carrying text and
// random bytes both ways.
#include "errorcontrol/tests/line.h"
#include "errorcontrol/tests/v42bis_codec.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

namespace
{

class V44Link : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
};

// An engine at its default options before its XID exchange, with the
// V.44 configuration `config`.
void start_lapm(EngineSide &s, bool originator, uint32_t config)
{
    EcEngine *e = &s.engine;
    V42VMI_create(e, 14, 8, originator ? 0 : 1, config, 500, 100);
    for (int i = 0; i < 20; ++i)
        e->OISregisters[i] = static_cast<uint8_t>(s.sregs[100 + i]);
    e->REQ_LINK = static_cast<uint8_t>(EC_REQ_EC | EC_REQ_LAPM |
                                       (originator ? EC_REQ_ORIGINATE : EC_REQ_ANSWER));
    init_v42_hand_shake(e);
    e->BMRregisters[EC_BMR_LINK] |= EC_LINK_LAPM | EC_LINK_ESTABLISHED;
    e->STATUS_BITS = EC_ST_LINK_UP;
}

std::vector<uint8_t> command(EngineSide &s)
{
    uint8_t f[LAPM_MAX_N401 + 8];
    s.engine.lapm.cr_tx = 1;
    return std::vector<uint8_t>(f, f + tx_xid(&s.engine, f));
}

// `frame` (address first) into `s` as a command or a response.
void receive(EngineSide &s, const std::vector<uint8_t> &frame, bool isCommand)
{
    s.engine.lapm.cr_rx = isCommand ? 1 : 0;
    xid(&s.engine, frame.data() + 1, static_cast<uint32_t>(frame.size() - 1));
}

std::vector<uint8_t> response(EngineSide &s)
{
    uint8_t f[LAPM_MAX_N401 + 8];
    s.engine.lapm.cr_tx = 0;
    return std::vector<uint8_t>(f, f + tx_xid(&s.engine, f));
}

std::vector<uint8_t> v44_list(uint8_t id, uint8_t direction, uint16_t n2, uint8_t p2, uint16_t p3)
{
    return {0xFF,
            id,
            3,
            'V',
            '4',
            '4',
            static_cast<uint8_t>(id + 1),
            1,
            0,
            static_cast<uint8_t>(id + 2),
            1,
            direction,
            static_cast<uint8_t>(id + 3),
            2,
            static_cast<uint8_t>(n2 >> 8),
            static_cast<uint8_t>(n2),
            static_cast<uint8_t>(id + 4),
            2,
            static_cast<uint8_t>(n2 >> 8),
            static_cast<uint8_t>(n2),
            static_cast<uint8_t>(id + 5),
            1,
            p2,
            static_cast<uint8_t>(id + 6),
            1,
            p2,
            static_cast<uint8_t>(id + 7),
            2,
            static_cast<uint8_t>(p3 >> 8),
            static_cast<uint8_t>(p3),
            static_cast<uint8_t>(id + 8),
            2,
            static_cast<uint8_t>(p3 >> 8),
            static_cast<uint8_t>(p3),
            0xFF};
}

// With V.44 enabled the originator's first XID is 78 octets: the 43 of
// V.42bis and the V.44 list, numbered after configuration bit 7, offering
// the largest values.  A repeat after T401 carries no list; with V.44 off
// (the module's setting) there is none at all.
TEST_F(V44Link, XidAsSent)
{
    struct Case {
        uint32_t config;
        uint32_t length;
        uint8_t firstId;
    };
    const Case cases[] = {{V44_CFG_OFFER, 78, 0x40},
                          {V44_CFG_OFFER | V44_CFG_PLAIN_IDS, 78, 0},
                          {0, LAPM_XID_BIS_BYTES, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config);
        EngineSide s;
        start_lapm(s, true, c.config);
        std::vector<uint8_t> f = command(s);
        ASSERT_EQ(f.size(), c.length);
        if (c.length == 78) {
            std::vector<uint8_t> list(f.begin() + LAPM_XID_BIS_BYTES, f.end());
            EXPECT_EQ(list, v44_list(c.firstId, 3, 2048, 255, 6144));
        }
        EXPECT_EQ(command(s).size(), uint32_t(LAPM_XID_BIS_BYTES));
    }
}

// What the answerer agrees from an originator's XID, and the originator
// from the answer: V.44 wherever both offer it (replacing V.42bis), with
// the status showing V.44's direction, codewords and string length.
TEST_F(V44Link, XidAgrees)
{
    struct Case {
        const char *name;
        uint32_t originator, answerer; // V.44 configurations
        bool v44;
    };
    const Case cases[] = {
        {"both offer", V44_CFG_OFFER, V44_CFG_OFFER, true},
        {"differently numbered items", V44_CFG_OFFER | V44_CFG_PLAIN_IDS, V44_CFG_OFFER, true},
        {"the answerer without V.44", V44_CFG_OFFER, 0, false},
        {"the answerer declines", V44_CFG_OFFER, V44_CFG_OFFER | V44_CFG_DECLINE, false},
        {"the originator declines", V44_CFG_OFFER | V44_CFG_DECLINE, V44_CFG_OFFER, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineSide a, b;
        start_lapm(a, true, c.originator);
        start_lapm(b, false, c.answerer);
        receive(b, command(a), true);
        std::vector<uint8_t> answer = response(b);
        receive(a, answer, false);
        for (EngineSide *s : {&a, &b}) {
            EcEngine *e = &s->engine;
            EXPECT_EQ(e->v44.info.active, c.v44 ? 1u : 0u);
            EXPECT_EQ(e->lapm.bis_accept, 1);
            EXPECT_EQ(GetV42BisOrV44CompressFunction(e), c.v44 ? &V44_Main : &v42bis);
            EXPECT_EQ(compressed_directions(e), 3);
            cmd_resp_to_host(e, EC_RSP_LINK_STATUS);
            const uint8_t *r = e->cmd_response_buffer;
            // V.44: 0x01, both directions, 2048 codewords, strings of 255;
            // V.42bis: both directions, 2048 codewords, strings of 34.
            EXPECT_EQ(r[4], c.v44 ? 0xD1 : 0xD0);
            EXPECT_EQ(r[3], c.v44 ? uint8_t(255 * 4) : uint8_t(34 * 4));
        }
        EXPECT_EQ(answer.size(), c.v44 ? 78u : uint32_t(LAPM_XID_BIS_BYTES));
        if (c.v44) {
            const V44Info &i = a.engine.v44.info;
            EXPECT_EQ(i.tx.N2, 2048);
            EXPECT_EQ(i.tx.codewordBits, 11);
            EXPECT_EQ(i.rx.P3, 6144);
        }
    }
}

// A peer's list read item by item inside the frame: values clamped to the
// largest, values this side cannot work with decline V.44, a list cut
// short by the frame's end, and a repeated XID without the list takes
// V.44 back.
TEST_F(V44Link, XidListFromPeer)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> list;
        size_t cut; // octets of the list kept (0: all)
        bool v44;
        uint16_t n2;
        uint16_t p3;
    };
    const Case cases[] = {
        {"largest values", v44_list(0x40, 3, 0xFFFF, 255, 0xFFFF), 0, true, 2048, 6144},
        {"small dictionary", v44_list(0x40, 3, 255, 255, 6144), 0, false, 0, 0},
        {"short strings", v44_list(0x40, 3, 1024, 12, 6144), 0, false, 0, 0},
        {"small history", v44_list(0x40, 3, 1024, 255, 511), 0, false, 0, 0},
        {"cut after item 0", v44_list(0x40, 3, 1024, 200, 4096), 6, true, 1024, 3072},
        {"cut inside item 0", v44_list(0x40, 3, 1024, 200, 4096), 4, false, 0, 0},
        {"item 1 declines", {0xFF, 0x40, 3, 'V', '4', '4', 0x41, 1, 1, 0xFF}, 0, false, 0, 0},
        {"no set name", {0xFF, 0x41, 1, 0, 0xFF}, 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineSide a, b;
        start_lapm(a, true, V44_CFG_OFFER);
        start_lapm(b, false, V44_CFG_OFFER);
        std::vector<uint8_t> f = command(a);
        f.resize(LAPM_XID_BIS_BYTES);
        f.insert(f.end(), c.list.begin(), c.cut ? c.list.begin() + c.cut : c.list.end());
        receive(b, f, true);
        const V44Info &i = b.engine.v44.info;
        EXPECT_EQ(i.active, c.v44 ? 1u : 0u);
        if (c.v44) {
            EXPECT_EQ(i.tx.N2, c.n2);
            EXPECT_EQ(i.rx.N2, c.n2);
            EXPECT_EQ(i.tx.P3, c.p3);
        }
        f.resize(LAPM_XID_BIS_BYTES);
        receive(b, f, true);
        EXPECT_EQ(i.active, 0u);
        EXPECT_EQ(GetV42BisOrV44CompressFunction(&b.engine), &v42bis);
    }
}

// Without memory for the encoder or the decoder, V.44 is neither offered
// nor accepted.
TEST_F(V44Link, NoMemory)
{
    for (unsigned skip : {0u, 1u}) {
        SCOPED_TRACE(skip);
        EngineSide a, b, c;
        start_lapm(a, true, V44_CFG_OFFER);
        start_lapm(b, false, V44_CFG_OFFER);
        start_lapm(c, true, V44_CFG_OFFER);
        for (EngineSide *s : {&a, &b}) {
            linux24::fail_allocations(1, skip);
            V44_InitDefaultData(&s->engine, V44_CFG_OFFER, 500, 100);
            linux24::clear_faults();
            EXPECT_EQ(s->engine.v44.enc, nullptr);
            EXPECT_EQ(s->engine.v44.dec, nullptr);
        }
        EXPECT_EQ(command(a).size(), uint32_t(LAPM_XID_BIS_BYTES));
        receive(b, command(c), true);
        EXPECT_EQ(b.engine.v44.info.active, 0u);
        EXPECT_EQ(response(b).size(), uint32_t(LAPM_XID_BIS_BYTES));
    }
}

} // namespace
