// LAPM between two engines: the XID frame as sent and what a received XID
// agrees, and a LAPM link carrying random data both ways byte-exact over
// a line with bit errors.
#include "errorcontrol/tests/line.h"
#include "errorcontrol/tests/pair.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

extern "C" {
#include <spandsp.h>
}

namespace
{

class Lapm : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
};

void load_options(EngineSide &s)
{
    for (int i = 0; i < 20; ++i)
        s.engine.OISregisters[i] = static_cast<uint8_t>(s.sregs[100 + i]);
}

TEST_F(Lapm, XidAsSent)
{
    struct Case {
        const char *name;
        int s101, s102, s108, s109;
        std::vector<uint8_t> frame; // with the address
    };
    const Case cases[] = {
        {"defaults", 121, 0x8D, 0, 127, {0x03, 0xAF, 0x82, 0x80, 0x00, 0x13, 0x03, 0x03, 0x8A,
                                         0x89, 0x00, 0x05, 0x02, 0x08, 0x00, 0x06, 0x02, 0x08,
                                         0x00, 0x07, 0x01, 0x1F, 0x08, 0x01, 0x1F, 0xF0, 0x00,
                                         0x0F, 0x00, 0x03, 0x56, 0x34, 0x32, 0x01, 0x01, 0x03,
                                         0x02, 0x02, 0x08, 0x00, 0x03, 0x01, 0x22}},
        {"srej, fcs, test, N401 64, k 7, no compression",
         0x49,
         0x0D,
         0xC0,
         0x87,
         {0x03, 0xAF, 0x82, 0x80, 0x00, 0x13, 0x03, 0x03, 0x8E, 0xA9, 1, 5, 2,
          0x02, 0x00, 6,    2,    0x08, 0x00, 7,    1,    7,    8,    1, 31}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineSide s;
        s.sregs[101] = c.s101;
        s.sregs[102] = c.s102;
        s.sregs[108] = c.s108;
        s.sregs[109] = c.s109;
        load_options(s);
        s.engine.REQ_LINK = EC_REQ_ORIGINATE;
        init_v42_hand_shake(&s.engine);
        s.engine.lapm.cr_tx = 1;
        uint8_t f[64];
        uint32_t n = tx_xid(&s.engine, f);
        EXPECT_EQ(std::vector<uint8_t>(f, f + n), c.frame);
    }
    // spandsp's HDLC receiver reads the default one as sent, FCS checked.
    EngineSide s;
    EcEngine *e = &s.engine;
    make_lapm_link(s, true);
    e->lapm.xid_rec = 0;
    setup_for_originate(e);
    transmit_frame(e);
    EXPECT_EQ(e->lapm.tx_code_number, 0xAF); // the XID's control octet, P set
    EXPECT_EQ(e->lapm.tx_address, 0x03);
    std::vector<std::vector<uint8_t>> frames;
    hdlc_rx_state_t *rx = hdlc_rx_init(
        nullptr, 0, 1, 1,
        [](void *user, const uint8_t *msg, int len, int ok) {
            if (len > 0 && ok)
                static_cast<std::vector<std::vector<uint8_t>> *>(user)->emplace_back(msg,
                                                                                     msg + len);
        },
        &frames);
    VmiInstance *inst = e->ec->aVMIHandles[0].instance;
    for (int i = 0; i < 8; ++i) {
        uint32_t symbols[64];
        VMI_symbols_pack(e->ec, inst, symbols, 64, 8);
        for (uint32_t sym : symbols)
            for (int b = 7; b >= 0; --b)
                hdlc_rx_put_bit(rx, (sym >> b) & 1);
    }
    hdlc_rx_free(rx);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], cases[0].frame);
}

// What an answerer offering N401 256, k 31 (and TEST, the 32-bit FCS)
// agrees from XIDs of various peers; every read stays in the frame.
TEST_F(Lapm, ReceivedXidRules)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> frame; // from the control octet on
        uint16_t n401tx, n401rx;
        uint8_t ktx, krx, test, fcs;
    };
    const std::vector<uint8_t> head = {0xAF, 0x82, 0x80};
    auto with = [&](std::vector<uint8_t> group) {
        std::vector<uint8_t> f = head;
        f.push_back(0);
        f.push_back(static_cast<uint8_t>(group.size()));
        f.insert(f.end(), group.begin(), group.end());
        return f;
    };
    const Case cases[] = {
        {"spandsp-like: four-octet functions, 128 and 15",
         with({3, 4, 0x8A, 0x89, 0x00, 0x00, 5,  2, 0x04, 0x00,
               6, 2, 0x04, 0x00, 7,    1,    15, 8, 1,    15}),
         128, 128, 15, 15, 0, 0},
        {"everything agreed",
         with({3, 3, 0x8A, 0xA9, 0x01, 5, 2, 0x08, 0x00, 6, 2, 0x08, 0x00, 7, 1, 31, 8, 1, 31}),
         256, 256, 31, 31, 0x20, 1},
        {"larger than offered, and zeros",
         with({5, 2, 0x00, 0x00, 6, 2, 0x40, 0x00, 7, 1, 0, 8, 1, 100}), 256, 128, 31, 15, 0, 0},
        {"nothing: the defaults", with({}), 128, 128, 15, 15, 0, 0},
        {"no group at all", {0xAF}, 128, 128, 15, 15, 0, 0},
        {"k receive missing", with({5, 2, 0x08, 0x00, 6, 2, 0x08, 0x00, 8, 1, 20}), 256, 256, 20,
         15, 0, 0},
        {"a parameter past the frame ends parsing",
         [&] {
             std::vector<uint8_t> f = with({6, 2, 0x04, 0x00, 7, 9, 1});
             f[4] = 40; // the group claims more than the frame holds
             return f;
         }(),
         128, 128, 15, 15, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineSide s;
        s.sregs[108] = 0x40;
        s.sregs[109] = 0xFF;
        load_options(s);
        s.engine.REQ_LINK = 0;
        init_v42_hand_shake(&s.engine);
        EcLapm &l = s.engine.lapm;
        l.cr_rx = 1;
        xid(&s.engine, c.frame.data(), static_cast<uint32_t>(c.frame.size()));
        EXPECT_EQ(l.n401_tx, c.n401tx);
        EXPECT_EQ(l.n401_rx, c.n401rx);
        EXPECT_EQ(l.tx_max_packet_size, c.n401tx + 3);
        EXPECT_EQ(l.k_tx, c.ktx);
        EXPECT_EQ(l.k_rx, c.krx);
        EXPECT_EQ(l.loopb, c.test);
        EXPECT_EQ(l.V42crc, c.fcs);
        EXPECT_EQ(l.s_rej, 0);
        EXPECT_EQ(l.testSize, std::min(c.n401tx, c.n401rx));
        EXPECT_EQ(l.tx_frame_number, LAPM_XID); // answered
        EXPECT_TRUE(l.xid_rec);
    }
}

// The V.42bis group of a peer's XID against our offer (P0 3, P1 2048,
// P2 34): what is agreed, what our answer carries and what S126 reports.
TEST_F(Lapm, ReceivedBisGroup)
{
    struct Case {
        const char *name;
        bool weAnswer;
        std::vector<uint8_t> items;   // the group's items; empty: no group
        uint8_t accept, p0, answered; // answered: P0 in our response
        uint16_t p1;
        uint8_t p2;
    };
    const std::vector<uint8_t> set = {0, 3, 'V', '4', '2'};
    auto items = [&](uint8_t p0, uint16_t p1, uint8_t p2) {
        std::vector<uint8_t> v = set;
        v.insert(v.end(), {1, 1, p0, 2, 2, static_cast<uint8_t>(p1 >> 8), static_cast<uint8_t>(p1),
                           3, 1, p2});
        return v;
    };
    const Case cases[] = {
        {"answerer, both ways", true, items(3, 2048, 34), 1, 3, 3, 2048, 34},
        {"answerer, initiator to responder only", true, items(1, 2048, 34), 1, 2, 1, 2048, 34},
        {"originator, initiator to responder only", false, items(1, 2048, 34), 1, 1, 0, 2048, 34},
        {"smaller dictionary and strings", true, items(3, 1024, 20), 1, 3, 3, 1024, 20},
        {"larger than offered", true, items(3, 4096, 250), 1, 3, 3, 2048, 34},
        {"neither direction", true, items(0, 2048, 34), 0, 0, 0, 2048, 34},
        {"no group", true, {}, 0, 3, 0, 2048, 34},
        {"dictionary 256 is outside V.42bis", true, items(3, 256, 34), 0, 3, 0, 2048, 34},
        {"strings of 5 are outside V.42bis", true, items(3, 2048, 5), 0, 3, 0, 2048, 34},
        {"P2 running past the group keeps ours", true,
         [&] {
             std::vector<uint8_t> v = items(3, 2048, 34);
             v[v.size() - 2] = 9;
             return v;
         }(),
         1, 3, 3, 2048, 34},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineSide s;
        EcEngine *e = &s.engine;
        make_lapm_link(s, !c.weAnswer);
        e->lapm.xid_rec = 0;
        std::vector<uint8_t> f = {0xAF, 0x82, 0x80, 0x00, 0x13, 0x03, 0x03, 0x8A,
                                  0x89, 0x00, 0x05, 0x02, 0x08, 0x00, 0x06, 0x02,
                                  0x08, 0x00, 0x07, 0x01, 0x1F, 0x08, 0x01, 0x1F};
        if (!c.items.empty()) {
            f.insert(f.end(), {0xF0, 0x00, static_cast<uint8_t>(c.items.size())});
            f.insert(f.end(), c.items.begin(), c.items.end());
        }
        EcLapm &l = e->lapm;
        l.cr_rx = c.weAnswer ? 1 : 0;
        l.xid_sent = !c.weAnswer;
        xid(e, f.data(), static_cast<uint32_t>(f.size()));
        EXPECT_EQ(l.bis_accept, c.accept);
        EXPECT_EQ(e->link.compression, c.accept);
        EXPECT_EQ((bmr(e, EC_BMR_MODE) & EC_MODE_COMPRESSION) != 0, c.accept != 0);
        EXPECT_EQ((bmr(e, EC_BMR_LINK) & EC_LINK_COMPRESSION) != 0, c.accept != 0);
        if (c.accept) {
            EXPECT_EQ(l.p0, c.p0);
            EXPECT_EQ(e->bis.p0, c.p0);
            EXPECT_EQ(l.p1, c.p1);
            EXPECT_EQ(l.p2, c.p2);
            EXPECT_EQ(e->bis.N2, c.p1);
            EXPECT_EQ(e->bis.N7, c.p2);
        }
        uint8_t out[64];
        l.cr_tx = 0;
        uint32_t n = tx_xid(e, out);
        if (c.weAnswer && c.accept) {
            ASSERT_EQ(n, uint32_t(LAPM_XID_BIS_BYTES));
            EXPECT_EQ(out[35], c.answered);
            EXPECT_EQ(out[38] << 8 | out[39], c.p1);
            EXPECT_EQ(out[42], c.p2);
        } else if (c.weAnswer) {
            EXPECT_EQ(n, uint32_t(LAPM_XID_BYTES));
        }
        e->STATUS_BITS |= EC_ST_LINK_UP;
        cmd_resp_to_host(e, EC_RSP_LINK_STATUS);
        uint8_t s126 = e->cmd_response_buffer[4];
        EXPECT_EQ(s126 >> 6, c.accept ? c.p0 : 0);
        EXPECT_EQ(e->cmd_response_buffer[3], static_cast<uint8_t>(c.p2 * 4));
        // A repeat of the XID without the group takes the agreement back.
        std::vector<uint8_t> plain(f.begin(), f.begin() + 24);
        xid(e, plain.data(), static_cast<uint32_t>(plain.size()));
        EXPECT_EQ(l.bis_accept, 0);
        EXPECT_EQ(e->bis.p0, 0);
        EXPECT_EQ(bmr(e, EC_BMR_MODE) & EC_MODE_COMPRESSION, 0);
        EXPECT_EQ(bmr(e, EC_BMR_LINK) & EC_LINK_COMPRESSION, 0);
    }
}

struct DataCase {
    double errorRate;
    size_t bytes;
    int s101; // N401 in bits 4-5
};

// Random data both ways over LAPM at 28800 bit/s: every byte arrives in
// order and the link stays up, with and without bit errors (at 1e-3 with
// 64-byte frames, of which four in ten are hit; the megabyte is a
// benchmark).
TEST_F(Lapm, DataBothWaysByteExact)
{
    const DataCase cases[] = {
        {0, 96 * 1024, 0x79}, {1e-4, 96 * 1024, 0x79}, {1e-3, 6 * 1024, 0x49}};
    for (const DataCase &c : cases) {
        SCOPED_TRACE(c.errorRate);
        EnginePair p;
        p.at_28800();
        p.a.sregs[100] = (p.a.sregs[100] & ~7) | 4;
        p.b.sregs[100] = (p.b.sregs[100] & ~7) | 4;
        p.a.sregs[101] = p.b.sregs[101] = c.s101;
        p.create(14);
        ASSERT_TRUE(p.settle());
        ASSERT_EQ(p.a.lastAnswer, 2u);
        ASSERT_EQ(p.b.lastAnswer, 2u);
        EXPECT_EQ(p.a.sregs[124], 0x50);
        p.ab.errorRate = c.errorRate;
        p.ba.errorRate = c.errorRate;
        std::vector<uint8_t> toB = random_bytes(c.bytes, 1), toA = random_bytes(c.bytes, 2);
        EnginePair::Exchange x = p.exchange(toB, toA, 40000);
        EXPECT_TRUE(x.up) << "released after block " << x.blocks;
        EXPECT_EQ(first_difference(x.atB, toB), "equal");
        EXPECT_EQ(first_difference(x.atA, toA), "equal");
    }
}

// The peer sends and releases the link at once, while our DTE reads
// nothing until the release: everything it sent and we acknowledged still
// reaches our DTE before the engine ends, at the DTE's own pace; a DTE
// that never reads holds the engine no longer than the drain time.
TEST_F(Lapm, ReleaseDeliversWhatWasReceived)
{
    struct Case {
        const char *name;
        uint16_t readsPerBlock; // after the release
        bool all;
    };
    const Case cases[] = {
        {"reads everything", 4096, true}, {"reads slowly", 200, true}, {"never reads", 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EnginePair p;
        ASSERT_TRUE(p.lapm_link_64());
        const std::vector<uint8_t> sent = random_bytes(6000, 3);
        size_t fed = 0;
        for (int i = 0; i < 1000 && (fed < sent.size() ||
                                     GetQueAvailableSize(&p.a.fromDte) < 2048 || p.a.engine.TM_CNT);
             ++i) {
            feed_dte(p.a, sent, fed);
            p.block();
        }
        ASSERT_EQ(p.a.engine.TM_CNT, 0u); // all of it acknowledged
        V42VMI_main(&p.a.engine, V42VMI_EV_DISCONNECT, nullptr);
        std::vector<uint8_t> got;
        uint8_t buffer[4096];
        uint32_t releasedAt = 0, held = 0;
        for (int i = 0; i < 400 && p.b.engine.scm_main_phase != EC_PH_IDLE; ++i) {
            p.block();
            if (!releasedAt && p.b.engine.scm_main_phase != EC_PH_DATA) {
                releasedAt = p.blocks;
                held = p.b.engine.lapm.RR_CNT;
            }
            if (releasedAt && c.readsPerBlock) {
                uint16_t n = GetQue(&p.b.toDte, buffer, c.readsPerBlock, 1);
                got.insert(got.end(), buffer, buffer + n);
            }
        }
        ASSERT_EQ(p.b.engine.scm_main_phase, EC_PH_IDLE);
        EXPECT_GT(held, 1000u); // the ring still held data at the release
        EXPECT_LE(p.blocks - releasedAt, 60u);
        if (c.all) {
            EXPECT_EQ(first_difference(got, sent), "equal");
        }
    }
}

} // namespace

namespace
{

// Selective reject between two engines offering it (S108 bit 7): 128 KB
// each way at a bit error rate of 1e-4 arrive byte-exact with fewer frames
// sent again than with REJ; offered by one side only, it is not agreed.
TEST_F(Lapm, SelectiveRejectSendsLessAgain)
{
    const size_t kBytes = 128 * 1024;
    uint32_t again[2] = {};
    for (int offer : {0, 1, 2}) { // neither, both, only the originator
        SCOPED_TRACE(offer);
        EnginePair p;
        p.at_28800();
        if (offer)
            p.a.sregs[108] |= 0x80;
        if (offer == 1)
            p.b.sregs[108] |= 0x80;
        p.create(14);
        ASSERT_TRUE(p.settle());
        ASSERT_EQ(p.a.lastAnswer, 2u);
        uint8_t agreed = offer == 1 ? 4 : 0;
        EXPECT_EQ(p.a.engine.lapm.s_rej, agreed);
        EXPECT_EQ(p.b.engine.lapm.s_rej, agreed);
        EXPECT_EQ(p.a.sregs[123] & 0x08, agreed ? 0x08 : 0);
        if (offer == 2)
            continue;
        p.ab.errorRate = p.ba.errorRate = 1e-4;
        std::vector<uint8_t> toB = random_bytes(kBytes, 7), toA = random_bytes(kBytes, 8);
        EnginePair::Exchange x = p.exchange(toB, toA, 20000);
        EXPECT_TRUE(x.up);
        EXPECT_EQ(first_difference(x.atB, toB), "equal");
        EXPECT_EQ(first_difference(x.atA, toA), "equal");
        again[offer] = p.a.engine.retransmitted_frames + p.b.engine.retransmitted_frames;
    }
    EXPECT_GT(again[1], 0u);
    EXPECT_LT(again[1], again[0]);
}

} // namespace
