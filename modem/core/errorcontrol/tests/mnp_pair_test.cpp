// Two engines over a bit pipe making a V.42 Annex A link: the set-up in
// each framing and compression, bulk data both ways, the LD at the end
// and a peer that stops answering.
#include "errorcontrol/tests/pair.h"
#include "errorcontrol/tests/v42bis_codec.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

namespace
{

class MnpPair : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
};

void set_mode(EngineSide &s, int mode)
{
    s.sregs[100] = (s.sregs[100] & ~7) | mode;
}

// Mode 2 (MNP only) on both sides at 2400 bit/s with 4-bit symbols.
void mnp_both(EnginePair &p)
{
    set_mode(p.a, 2);
    set_mode(p.b, 2);
    p.ab.delay = 7;
    p.ba.delay = 3;
}

struct SetupCase {
    const char *name;
    uint8_t s102Clear; // bits cleared in S102 on both sides
    uint8_t s110Set;   // bits set in S110 on both sides
    uint8_t mode;      // EC_BMR_MODE bits expected
    uint8_t s123, s124, s126;
};

const SetupCase kSetups[] = {
    {"bit-oriented, class 5", 0, 0, EC_MODE_MNP | EC_MODE_LINE_HDLC | EC_MODE_COMPRESSION, 0xE6,
     0x40, 0xC0},
    {"octet-oriented, class 5", 0, 0x04, EC_MODE_MNP | EC_MODE_COMPRESSION, 0x66, 0x30, 0xC0},
    {"bit-oriented, V.42bis", 0, 0x30,
     EC_MODE_MNP | EC_MODE_LINE_HDLC | EC_MODE_COMPRESSION | EC_MODE_V42BIS_IN_MNP, 0xE6, 0x40,
     0xC0},
    {"bit-oriented, no compression", 0x80, 0, EC_MODE_MNP | EC_MODE_LINE_HDLC, 0xE6, 0x40, 0},
};

void configure(EnginePair &p, const SetupCase &c)
{
    mnp_both(p);
    for (EngineSide *s : {&p.a, &p.b}) {
        s->sregs[102] &= ~c.s102Clear;
        s->sregs[110] |= c.s110Set;
    }
}

TEST_F(MnpPair, SetupByFramingAndCompression)
{
    for (const SetupCase &c : kSetups) {
        SCOPED_TRACE(c.name);
        EnginePair p;
        configure(p, c);
        p.create(3);
        ASSERT_TRUE(p.settle());
        for (EngineSide *s : {&p.a, &p.b}) {
            EXPECT_EQ(s->lastAnswer, (uint32_t)V42VMI_MODE_LINK_UP);
            EXPECT_EQ(s->engine.BMRregisters[EC_BMR_MODE] & 0xE1, c.mode);
            EXPECT_EQ(s->sregs[123], c.s123);
            EXPECT_EQ(s->sregs[124], c.s124);
            EXPECT_EQ(s->sregs[126], c.s126);
            EXPECT_EQ(s->sregs[127], 0x9F); // k 31
            // The statistics after a status response: protocol 2, and
            // compression 80 for MNP class 5 and V.42bis alike.
            cmd_GET_STATUS(&s->engine);
            uint32_t record[138] = {};
            CollectV42Statistics(&s->engine, record);
            EXPECT_EQ(record[EC_DIAG_PROTOCOL], 2u);
            EXPECT_EQ(record[EC_DIAG_MAX_INFO], 256u);
            EXPECT_EQ(record[EC_DIAG_COMPRESSION], c.s126 ? 80u : 0u);
        }
        if (c.s110Set & 0x30) {
            EXPECT_EQ(p.a.engine.bis.N2, 2048);
            EXPECT_EQ(p.a.engine.bis.N7, 32);
            EXPECT_EQ(p.b.engine.bis.N2, 2048);
        }
    }
}

std::vector<uint8_t> text_of(size_t n)
{
    std::vector<uint8_t> text, fixture = text_fixture();
    while (!fixture.empty() && text.size() < n)
        text.insert(text.end(), fixture.begin(), fixture.end());
    text.resize(n);
    return text;
}

struct BulkCase {
    double rate;
    size_t bytes;
    uint32_t limit; // blocks
};

// Text one way and random bytes the other in every framing and
// compression, 256 KB without errors and at a bit error rate of 1e-4.
TEST_F(MnpPair, BulkDataBothWaysByteExact)
{
    const BulkCase cases[] = {{0.0, 256 * 1024, 20000}, {1e-4, 256 * 1024, 140000}};
    for (const BulkCase &b : cases) {
        std::vector<uint8_t> text = text_of(b.bytes);
        ASSERT_EQ(text.size(), b.bytes);
        std::vector<uint8_t> random = random_bytes(b.bytes, 7);
        for (const SetupCase &c : kSetups) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(b.rate);
            EnginePair p;
            configure(p, c);
            p.at_28800();
            p.create(14);
            ASSERT_TRUE(p.settle());
            ASSERT_EQ(p.a.lastAnswer, (uint32_t)V42VMI_MODE_LINK_UP);
            p.ab.errorRate = p.ba.errorRate = b.rate;
            EnginePair::Exchange x = p.exchange(text, random, b.limit);
            EXPECT_TRUE(x.up) << x.blocks;
            EXPECT_TRUE(x.atB == text) << x.atB.size();
            EXPECT_TRUE(x.atA == random) << x.atA.size();
            if (b.rate > 0) {
                EXPECT_GT(p.a.engine.retransmitted_frames + p.b.engine.retransmitted_frames, 0);
            }
        }
    }
}

// An answerer that sends the MNP answer pattern makes a mode-6 caller
// (LAPM, MNP or fallback) go to Annex A at once.
TEST_F(MnpPair, AnswerPatternLeadsACallerToAnnexA)
{
    EnginePair p;
    set_mode(p.a, 6);
    set_mode(p.b, 6);
    for (EngineSide *s : {&p.a, &p.b})
        s->sregs[110] |= 0x10; // send and recognise the MNP pattern
    p.ab.delay = 7;
    p.ba.delay = 3;
    p.create(3);
    ASSERT_TRUE(p.settle());
    for (EngineSide *s : {&p.a, &p.b}) {
        EXPECT_EQ(s->lastAnswer, (uint32_t)V42VMI_MODE_LINK_UP);
        EXPECT_TRUE(s->engine.BMRregisters[EC_BMR_MODE] & EC_MODE_MNP);
        EXPECT_FALSE(s->engine.BMRregisters[EC_BMR_LINK] & EC_LINK_LAPM);
    }
}

// The side asked to end the link sends LD once its data are through; the
// peer delivers everything and its stream layer sees the link released.
TEST_F(MnpPair, LdAtTheEndReleasesThePeer)
{
    EnginePair p;
    mnp_both(p);
    p.create(3);
    ASSERT_TRUE(p.settle());
    std::vector<uint8_t> data = random_bytes(3000, 5);
    EnginePair::Exchange x = p.exchange(data, {}, 3000);
    ASSERT_TRUE(x.up);
    for (uint32_t i = 0; i < 400 && p.a.engine.TM_CNT; ++i)
        p.block(); // the last acknowledgement
    EXPECT_EQ(p.a.engine.TM_CNT, 0u);
    V42VMI_main(&p.a.engine, V42VMI_EV_DISCONNECT, nullptr);
    uint32_t blocks = 0;
    for (; blocks < 2000 && p.b.lastAnswer != V42VMI_MODE_IDLE; ++blocks)
        p.block();
    EXPECT_EQ(p.b.lastAnswer, (uint32_t)V42VMI_MODE_IDLE);
    EXPECT_TRUE(p.b.engine.mnp.ld_receive || p.b.engine.scm_main_phase == EC_PH_IDLE);
    EXPECT_TRUE(x.atB == data);
}

// A peer that stops answering: the retransmission limit (S100 bits 4-7,
// 12) ends the link with reason 4 and the failure bit.
TEST_F(MnpPair, SilentPeerEndsTheLinkWithReason4)
{
    EnginePair p;
    mnp_both(p);
    p.create(3);
    ASSERT_TRUE(p.settle());
    p.ba.errorRate = 0.5; // nothing usable comes back
    p.a.typeFromDte(random_bytes(1000, 6));
    bool failed = false;
    uint8_t reason = 0;
    for (uint32_t i = 0; i < 20000 && p.a.lastAnswer == V42VMI_MODE_LINK_UP; ++i) {
        p.block();
        if (p.a.engine.STATUS_BITS & EC_ST_EC_FAILED)
            failed = true;
        if (p.a.engine.mnp.disconnect_phase)
            reason = p.a.engine.mnp.reason_code;
    }
    EXPECT_NE(p.a.lastAnswer, (uint32_t)V42VMI_MODE_LINK_UP);
    EXPECT_EQ(reason, MNP_REASON_RETRANSMISSION);
    EXPECT_TRUE(failed);
}

} // namespace
