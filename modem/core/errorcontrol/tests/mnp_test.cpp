// V.42 Annex A frames, set-up and data phase on one engine fed frames by
// hand, and MNP class 5 codes against worked examples and in round trips.
#include "errorcontrol/tests/pair.h"
#include "errorcontrol/tests/v42bis_codec.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class Mnp : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
};

// An engine with the registers after a reset (S-registers 100 to 119 as
// options 0 to 19), at speed code `speed`, originating or answering.
void make_engine(EngineSide &s, bool originator, uint8_t speed = 14)
{
    EcEngine *e = &s.engine;
    V42VMI_create(e, speed, 8, originator ? 0 : 1, 0, 500, 100);
    for (int i = 0; i < 20; ++i)
        e->OISregisters[i] = static_cast<uint8_t>(s.sregs[100 + i]);
    e->OISregisters[7] = static_cast<uint8_t>((originator ? 0x80 : 0) | speed);
    e->REQ_LINK = static_cast<uint8_t>(EC_REQ_EC | EC_REQ_MNP |
                                       (originator ? EC_REQ_ORIGINATE : EC_REQ_ANSWER));
    e->mnp.ans_org = originator;
    setup_for_connection(e);
}

// The same engine in the data phase of an octet-oriented link with window
// `k`, N401 64 and the facilities `facilities`.
void make_data_phase(EngineSide &s, uint8_t k, uint8_t facilities = 0)
{
    make_engine(s, true);
    EcEngine *e = &s.engine;
    EcMnp &m = e->mnp;
    m.v42a_established = 1;
    m.k = k;
    m.mode_nego = 2;
    m.bit_oriented_mode_nego = 0;
    m.facilities = facilities;
    m.max_info_field = facilities & 1;
    m.fixed_field_lt_la = (facilities >> 1) & 1;
    data_phase_initialisation(e);
}

std::vector<uint8_t> async(const std::vector<uint8_t> &frame)
{
    std::vector<uint8_t> line(mnp_async_length(frame.data(), static_cast<uint32_t>(frame.size())));
    transparency_tx(frame.data(), static_cast<uint32_t>(frame.size()), line.data());
    return line;
}

void feed_line(EcEngine *e, const std::vector<uint8_t> &bytes)
{
    std::vector<uint32_t> words(bytes.begin(), bytes.end());
    dce_set_rx_data(e, words.data(), static_cast<uint32_t>(words.size()));
}

// The frame the last send left in the DCE staging buffer, unframed.
std::vector<uint8_t> last_frame(EcEngine *e)
{
    const uint8_t *b = e->dce_tx_buffer;
    std::vector<uint8_t> f;
    if (b[0] != 0x16 || b[1] != 0x10 || b[2] != 0x02)
        return f;
    for (uint32_t i = 3; i + 1 < EC_DCE_TX_BYTES; ++i) {
        if (b[i] == 0x10 && b[i + 1] == 0x03)
            break;
        f.push_back(b[i]);
        if (b[i] == 0x10)
            ++i;
    }
    return f;
}

std::vector<uint8_t> lt(uint8_t ns, const std::vector<uint8_t> &info)
{
    std::vector<uint8_t> f = {4, 4, 1, 1, ns};
    f.insert(f.end(), info.begin(), info.end());
    return f;
}

std::vector<uint8_t> la(uint8_t nr, uint8_t nk)
{
    return {7, 5, 1, 1, nr, 2, 1, nk};
}

TEST_F(Mnp, FirstLrOfTheInitiatorAndItsFraming)
{
    EngineSide s;
    make_engine(s, true);
    uint8_t h[32];
    uint32_t n = mnp_build_lr(&s.engine, h);
    const std::vector<uint8_t> expect = {26, 1, 2,  1, 6, 1,  0, 0, 0, 0, 255, 2, 1, 3,
                                         3,  1, 31, 4, 2, 64, 0, 8, 1, 3, 9,   1, 1};
    ASSERT_EQ(std::vector<uint8_t>(h, h + n), expect);
    std::vector<uint8_t> line = {0x16, 0x10, 0x02};
    line.insert(line.end(), expect.begin(), expect.end());
    // python3-crcmod's "crc-16" over the header and ETX: 0x3ECE.
    line.insert(line.end(), {0x10, 0x03, 0xCE, 0x3E});
    EXPECT_EQ(async(expect), line);
    EXPECT_EQ(mnp_crc(0, reinterpret_cast<const uint8_t *>("123456789"), 9), 0xBB3D);
}

// A DLE in the header or the information goes twice on the line and once
// into the check (crcmod: 0xB986); the receiver takes it back once, drops
// a lone DLE before another byte and refuses a wrong check.
TEST_F(Mnp, DleDoubledOnTheLineAndCountedOnce)
{
    const std::vector<uint8_t> frame = {4, 4, 1, 1, 0x10, 0x41, 0x10, 0x42};
    const std::vector<uint8_t> line = {0x16, 0x10, 0x02, 4,    4,    1,    1,    0x10, 0x10,
                                       0x41, 0x10, 0x10, 0x42, 0x10, 0x03, 0x86, 0xB9};
    EXPECT_EQ(async(frame), line);

    struct Case {
        const char *name;
        bool loneDle, badCheck;
        size_t delivered;
    };
    const Case cases[] = {
        {"plain", false, false, 3}, {"lone DLE", true, false, 3}, {"wrong check", false, true, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineSide s;
        make_data_phase(s, 31);
        EcEngine *e = &s.engine;
        std::vector<uint8_t> bytes = async(lt(1, {0x10, 0x41, 0x58}));
        if (c.loneDle)
            bytes.insert(bytes.begin() + 10, 0x10); // before the 0x58
        if (c.badCheck)
            bytes.back() ^= 1;
        feed_line(e, bytes);
        v42anexa(e);
        ASSERT_EQ(e->lapm.RR_CNT, c.delivered);
        if (c.delivered) {
            EXPECT_EQ(std::vector<uint8_t>(e->lapm.RR_BUFFER, e->lapm.RR_BUFFER + 3),
                      (std::vector<uint8_t>{0x10, 0x41, 0x58}));
        }
        EXPECT_EQ(e->mnp.vr, c.delivered ? 2 : 1);
        EXPECT_TRUE(e->BMRregisters[EC_BMR_MODE] & EC_MODE_MNP_FRAME_SEEN);
    }
}

// A default LR as the responder would receive it, with `edit` applied.
std::vector<uint8_t> default_lr(EngineSide &from)
{
    uint8_t h[32];
    uint32_t n = mnp_build_lr(&from.engine, h);
    return std::vector<uint8_t>(h, h + n);
}

TEST_F(Mnp, NegotiationRefusesAndIgnores)
{
    EngineSide init;
    init.sregs[110] |= 0x30; // V.42bis offered: parameter 9 = 17
    make_engine(init, true);
    const std::vector<uint8_t> base = default_lr(init);
    ASSERT_EQ(base.back(), 17);
    struct Case {
        const char *name;
        std::vector<std::pair<size_t, uint8_t>> edits;
        std::vector<uint8_t> extra; // appended parameters
        bool accepted;
        bool v42bis;
    };
    const Case cases[] = {
        {"as sent", {}, {}, true, true},
        {"byte 2 not 2", {{2, 3}}, {}, false, false},
        {"window 0", {{16, 0}}, {}, false, false},
        {"N401 63", {{19, 63}}, {}, false, false},
        {"N401 257", {{19, 1}, {20, 1}}, {}, false, false},
        {"no compression", {{26, 0}}, {}, true, false},
        {"parameter 14, P0 1", {{26, 0}}, {14, 4, 1, 8, 0, 32}, true, false},
        {"parameter 14, P2 5", {{26, 0}}, {14, 4, 3, 8, 0, 5}, false, false},
        {"parameter 14, P1 below 512", {{26, 0}}, {14, 4, 3, 1, 0, 32}, false, false},
        {"parameter 14 usable", {{26, 0}}, {14, 4, 3, 4, 0, 200}, true, true},
        {"parameter 9 of length 2", {}, {9, 2, 1, 1}, false, false},
        {"parameter past the header", {}, {20, 9, 1}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> f = base;
        for (auto &edit : c.edits)
            f[edit.first] = edit.second;
        f.insert(f.end(), c.extra.begin(), c.extra.end());
        f[0] = static_cast<uint8_t>(f.size() - 1);
        EngineSide resp;
        make_engine(resp, false);
        EcEngine *e = &resp.engine;
        EXPECT_EQ(parameter_negotiation(e, f.data(), static_cast<uint32_t>(f.size())), c.accepted);
        if (c.accepted) {
            EXPECT_EQ((e->BMRregisters[EC_BMR_MODE] & EC_MODE_V42BIS_IN_MNP) != 0, c.v42bis);
        }
    }
    // Window 32 and a frame cut short are refused too.
    EngineSide resp;
    make_engine(resp, false);
    std::vector<uint8_t> f = base;
    f[16] = 32;
    resp.engine.mnp.host_k = 32;
    EXPECT_FALSE(parameter_negotiation(&resp.engine, f.data(), static_cast<uint32_t>(f.size())));
    EXPECT_FALSE(parameter_negotiation(&resp.engine, base.data(), 20));
}

// V.42bis offered: the initiator sends 17, the responder answers 16 and
// both start V.42bis with 2048 codewords and 32-byte strings; parameter
// 14 clips its values.
TEST_F(Mnp, V42bisOfferedAndAnswered)
{
    EngineSide init, resp;
    init.sregs[110] |= 0x30;
    make_engine(init, true);
    make_engine(resp, false);
    std::vector<uint8_t> lr = default_lr(init);
    ASSERT_TRUE(parameter_negotiation(&resp.engine, lr.data(), static_cast<uint32_t>(lr.size())));
    std::vector<uint8_t> answer = default_lr(resp);
    ASSERT_GE(answer.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(answer.end() - 3, answer.end()),
              (std::vector<uint8_t>{9, 1, 16}));
    ASSERT_TRUE(
        parameter_negotiation(&init.engine, answer.data(), static_cast<uint32_t>(answer.size())));
    for (EngineSide *s : {&init, &resp}) {
        EXPECT_TRUE(s->engine.BMRregisters[EC_BMR_MODE] & EC_MODE_V42BIS_IN_MNP);
        EXPECT_EQ(s->engine.bis.N2, 2048);
        EXPECT_EQ(s->engine.bis.N7, 32);
        EXPECT_TRUE(s->engine.mnp.class_5);
    }
    // Without the offer (S110 bits 4-5 clear) MNP class 5 alone.
    EngineSide plain, other;
    make_engine(plain, true);
    make_engine(other, false);
    lr = default_lr(plain);
    ASSERT_TRUE(parameter_negotiation(&other.engine, lr.data(), static_cast<uint32_t>(lr.size())));
    answer = default_lr(other);
    EXPECT_EQ(answer.back(), 1);
    EXPECT_FALSE(other.engine.BMRregisters[EC_BMR_MODE] & EC_MODE_V42BIS_IN_MNP);
}

// The set-up through the Annex A step on one engine: a refused LR ends it
// with reason 3 and an LD; with option 3 bits 3-7 clear the initiator
// repeats its LR on every T401 expiry without limit, with them set it
// stops after the third with reason 1.
TEST_F(Mnp, SetupEndsAndRepeats)
{
    {
        EngineSide init, resp;
        make_engine(init, true);
        make_engine(resp, false);
        std::vector<uint8_t> lr = default_lr(init);
        lr[2] = 3;
        std::vector<uint8_t> bytes = async(lr);
        EcEngine *e = &resp.engine;
        e->mnp.v42a_established = 0;
        v42anexa(e); // phase 0 to 1
        e->estab.async_in_pntr_bak = bytes.data();
        e->estab.async_in_cntr_bak = static_cast<uint16_t>(bytes.size());
        v42anexa(e);
        EXPECT_TRUE(e->BMRregisters[EC_BMR_LINK] & EC_LINK_DOWN);
        EXPECT_EQ(e->mnp.reason_code, MNP_REASON_NEGOTIATION);
        EXPECT_EQ(last_frame(e), (std::vector<uint8_t>{7, 2, 1, 1, 3, 2, 1, 3}));
        EXPECT_FALSE(e->STATUS_BITS & EC_ST_EC_FAILED);
    }
    for (bool deadline : {false, true}) {
        SCOPED_TRACE(deadline);
        EngineSide s;
        s.sregs[103] = deadline ? 0xF8 : 0x00;
        make_engine(s, true);
        EcEngine *e = &s.engine;
        e->mnp.v42a_established = 0;
        uint32_t expiries = 0;
        for (; expiries < 10 && !(e->BMRregisters[EC_BMR_LINK] & EC_LINK_DOWN); ++expiries) {
            v42anexa(e);
            e->TIM_10MS += 400; // T401
        }
        if (deadline) {
            EXPECT_EQ(e->mnp.lr_count, 3);
            EXPECT_EQ(e->mnp.reason_code, MNP_REASON_SETUP);
        } else {
            EXPECT_EQ(e->mnp.success_timer, 0u);
            EXPECT_EQ(e->mnp.lr_count, 10);
            EXPECT_TRUE(e->mnp.protocol_establishment_phase);
        }
    }
}

// One pass with the line emptied first, so the window and credit alone
// decide what is sent.
void pass(EcEngine *e)
{
    dce_clr_tx_buff(e);
    v42anexa(e);
}

void feed_frame(EcEngine *e, const std::vector<uint8_t> &frame)
{
    feed_line(e, async(frame));
    pass(e);
}

TEST_F(Mnp, WindowOfOneAnswersEveryLt)
{
    EngineSide s;
    make_data_phase(s, 1);
    EcEngine *e = &s.engine;
    for (uint8_t ns = 1; ns <= 3; ++ns) {
        SCOPED_TRACE(static_cast<int>(ns));
        e->dce_tx_buffer[0] = 0;
        feed_frame(e, lt(ns, {'a', ns}));
        EXPECT_EQ(last_frame(e), la(ns, 1));
    }
    pass(e);
    EXPECT_EQ(s.drainToDte(), (std::vector<uint8_t>{'a', 1, 'a', 2, 'a', 3}));
}

// Credit: an LA with N(K) 0 stops sending, the next with credit resumes
// it; two equal LAs with frames outstanding send them again at once.
TEST_F(Mnp, CreditAndRepeatedAcknowledgement)
{
    EngineSide s;
    make_data_phase(s, 31);
    EcEngine *e = &s.engine;
    s.typeFromDte(std::vector<uint8_t>(64 * 8, 'q'));
    for (int i = 0; i < 3; ++i)
        pass(e);
    ASSERT_EQ(e->transmitted_frames, 3);
    feed_frame(e, la(1, 0)); // frame 1 acknowledged, no credit
    EXPECT_LE(e->mnp.sk, 0);
    uint16_t sent = e->transmitted_frames;
    for (int i = 0; i < 3; ++i)
        pass(e);
    EXPECT_EQ(e->transmitted_frames, sent);
    EXPECT_EQ(e->retransmitted_frames, 0);
    feed_frame(e, la(1, 31)); // the same N(R) with credit: a repeat request
    EXPECT_EQ(e->retransmitted_frames, 1);
    std::vector<uint8_t> f = last_frame(e);
    ASSERT_GE(f.size(), 5u);
    EXPECT_EQ(f[4], 2); // from N(R) + 1, without T401
    EXPECT_EQ(e->lapm.TM_READ, 64);
}

// With the growing information field agreed N401 goes 64, 128, 192 after
// 16 and 32 more good frames; a retransmission steps it back and halves
// the threshold.
TEST_F(Mnp, InformationFieldGrowsAndStepsDown)
{
    EngineSide s;
    make_data_phase(s, 31, 1);
    EcEngine *e = &s.engine;
    ASSERT_EQ(e->mnp.host_n401, 256);
    EcMnp &m = e->mnp;
    std::vector<uint16_t> sizes;
    for (int frame = 1; frame <= 49; ++frame) {
        s.typeFromDte(std::vector<uint8_t>(64, 'z'));
        pass(e);
        sizes.push_back(m.n401);
        feed_frame(e, la(static_cast<uint8_t>(m.ns), 31));
    }
    EXPECT_EQ(sizes[14], 64);
    EXPECT_EQ(sizes[15], 128);
    EXPECT_EQ(sizes[46], 128);
    EXPECT_EQ(sizes[47], 192);
    EXPECT_EQ(m.threshold_to_increase_lt_size, 64);
    s.typeFromDte(std::vector<uint8_t>(64, 'z'));
    pass(e);
    e->TIM_10MS += m.host_t401;
    pass(e); // T404 has passed too: the LA comes first
    pass(e);
    EXPECT_EQ(m.n401, 128);
    EXPECT_EQ(m.threshold_to_increase_lt_size, 32);
}

// A break of the kind sent after the queued data waits for the ring to
// empty; the peer records it behind the data before it and delivers it
// there; an LNA with the wrong N(R) brings the LN again.
TEST_F(Mnp, BreakAfterTheQueuedData)
{
    EngineSide s;
    s.sregs[101] = (s.sregs[101] & ~6) | 4;
    make_data_phase(s, 31);
    EcEngine *e = &s.engine;
    e->OISregisters[1] |= 0x01; // breaks go to the peer
    s.typeFromDte({'a', 'b', 'c'});
    pass(e);
    ASSERT_EQ(e->transmitted_frames, 1);
    TCI_dte_brk_rx(e, 30);
    pass(e);
    EXPECT_FALSE(e->mnp.outstanding_ln);
    feed_frame(e, la(1, 31));
    EXPECT_EQ(e->TM_CNT, 0u);
    EXPECT_TRUE(e->mnp.outstanding_ln);
    EXPECT_EQ(last_frame(e), (std::vector<uint8_t>{7, 6, 1, 1, 1, 2, 1, 3}));
    e->dce_tx_buffer[0] = 0;
    feed_frame(e, {4, 7, 1, 1, 9});
    EXPECT_EQ(last_frame(e), (std::vector<uint8_t>{7, 6, 1, 1, 1, 2, 1, 3}));
    EXPECT_EQ(e->mnp.ln_retransmission_count, 1);
    feed_frame(e, {4, 7, 1, 1, 1});
    EXPECT_FALSE(e->mnp.outstanding_ln);
    EXPECT_EQ(e->mnp.vsa, 2);

    EngineSide r;
    make_data_phase(r, 31);
    EcEngine *p = &r.engine;
    feed_frame(p, lt(1, {'x', 'y', 'z'}));
    feed_frame(p, {7, 6, 1, 1, 1, 2, 1, 3});
    EXPECT_EQ(last_frame(p), (std::vector<uint8_t>{4, 7, 1, 1, 1}));
    EXPECT_TRUE(r.dteBreaks.empty());
    for (int i = 0; i < 3; ++i)
        pass(p);
    EXPECT_EQ(r.drainToDte(), (std::vector<uint8_t>{'x', 'y', 'z'}));
    ASSERT_EQ(r.dteBreaks.size(), 1u);
    EXPECT_EQ(r.dteBreaks[0].after, 3u);
}

// The data phase's T401 by option 10 bits 0-1: by speed, from the frame
// time, or from option 8.
TEST_F(Mnp, DataPhaseT401ByOption10)
{
    struct Case {
        uint8_t option10, option8, speed;
        uint32_t ticks;
    };
    const Case cases[] = {
        {0, 0, 1, 2100},
        {0, 0, 2, 600},
        {0, 0, 14, 400},
        // (31 * 10 * (5 + 7 + 64) + 2 * 10 * (7 + 8)) / 288 + 200
        {1, 0, 14, 282},
        // (31 * 10 * 76 + 300) / 24 + 200
        {1, 0, 3, 1194},
        {2, 0x25, 14, 770},
        {3, 0, 14, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ticks);
        EngineSide s;
        s.sregs[110] = (s.sregs[110] & ~3) | c.option10;
        s.sregs[108] = c.option8;
        make_engine(s, true, c.speed);
        EcEngine *e = &s.engine;
        e->mnp.k = 31;
        e->mnp.mode_nego = 2;
        e->mnp.bit_oriented_mode_nego = 0;
        e->mnp.facilities = e->mnp.max_info_field = e->mnp.fixed_field_lt_la = 0;
        data_phase_initialisation(e);
        EXPECT_EQ(e->mnp.host_t401, c.ticks);
        EXPECT_EQ(e->mnp.host_t402, c.ticks / 2);
    }
}

// Receive flow control: above 3840 bytes in the ring the LA gives no
// credit, at 255 or fewer it gives it back; an LT that would overfill the
// ring is not taken and the LA asks for it again.
TEST_F(Mnp, ReceiveFlowControlAndAFullRing)
{
    EngineSide s;
    make_data_phase(s, 31);
    EcEngine *e = &s.engine;
    e->BMRregisters[EC_BMR_MODE] |= EC_MODE_COMPRESSION; // the ring waits for the decoder
    const std::vector<uint8_t> info(64, 'r');
    uint8_t ns = 1;
    for (; e->lapm.RR_CNT <= 3840; ++ns)
        feed_frame(e, lt(ns, info));
    EXPECT_TRUE(e->mnp.flow_on);
    EXPECT_EQ(last_frame(e), la(static_cast<uint8_t>(ns - 1), 0));
    e->lapm.RR_CNT = 255; // the decoder has read the rest
    e->dce_tx_buffer[0] = 0;
    pass(e);
    EXPECT_FALSE(e->mnp.flow_on);
    EXPECT_EQ(last_frame(e), la(static_cast<uint8_t>(ns - 1), 31));

    e->lapm.RR_CNT = MNP_RR_BYTES - 10;
    e->dce_tx_buffer[0] = 0;
    feed_frame(e, lt(ns, info));
    EXPECT_EQ(e->lapm.RR_CNT, MNP_RR_BYTES - 10);
    EXPECT_EQ(e->mnp.vr, ns);
    EXPECT_EQ(last_frame(e), la(static_cast<uint8_t>(ns - 1), 31)); // the same N(R) again
}

// Status byte 1 of an Annex A link: 0x02 and 0x04 follow the agreed
// fixed-format and growing-field facilities, bits 5-6 the block size,
// 0x80 the bit-oriented framing.
TEST_F(Mnp, StatusByteOneFollowsTheFacilities)
{
    struct Case {
        uint8_t facilities, bitOriented;
        uint8_t byte1, byte2;
    };
    const Case cases[] = {
        {0, 0, 0x00, 0x30}, {1, 0, 0x64, 0x30}, {2, 1, 0x82, 0x40}, {3, 1, 0xE6, 0x40}};
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.facilities));
        EngineSide s;
        make_engine(s, true);
        EcEngine *e = &s.engine;
        EcMnp &m = e->mnp;
        m.k = 31;
        m.mode_nego = c.bitOriented ? 3 : 2;
        m.bit_oriented_mode_nego = c.bitOriented;
        m.facilities = c.facilities;
        m.max_info_field = c.facilities & 1;
        m.fixed_field_lt_la = (c.facilities >> 1) & 1;
        data_phase_initialisation(e);
        e->STATUS_BITS |= EC_ST_LINK_UP;
        cmd_GET_STATUS(e);
        EXPECT_EQ(e->cmd_response_buffer[1], c.byte1);
        EXPECT_EQ(e->cmd_response_buffer[2], c.byte2);
    }
}

// A destructive break (type 1): the receiver answers, restarts the data
// phase with empty rings, keeping the attention numbers, and signals the
// break at once; the sender restarts likewise on the LNA and empties the
// DTE buffers.
TEST_F(Mnp, DestructiveBreakRestartsBothSides)
{
    EngineSide r;
    make_data_phase(r, 31);
    EcEngine *p = &r.engine;
    p->BMRregisters[EC_BMR_MODE] |= EC_MODE_COMPRESSION; // data stay in the ring
    feed_frame(p, lt(1, {'x', 'y'}));
    ASSERT_EQ(p->lapm.RR_CNT, 2);
    feed_frame(p, {7, 6, 1, 1, 1, 2, 1, 1});
    EXPECT_EQ(last_frame(p), (std::vector<uint8_t>{4, 7, 1, 1, 1}));
    EXPECT_EQ(p->lapm.RR_CNT, 0);
    EXPECT_EQ(p->mnp.vr, 1);
    EXPECT_EQ(p->mnp.vra, 2);
    EXPECT_EQ(r.dteBreaks.size(), 1u);

    EngineSide s;
    s.sregs[101] &= ~6; // destructive
    make_data_phase(s, 31);
    EcEngine *e = &s.engine;
    e->OISregisters[1] |= 0x01;
    s.typeFromDte(std::vector<uint8_t>(100, 'q'));
    pass(e);
    TCI_dte_brk_rx(e, 30);
    pass(e);
    EXPECT_EQ(last_frame(e), (std::vector<uint8_t>{7, 6, 1, 1, 1, 2, 1, 1}));
    feed_frame(e, {4, 7, 1, 1, 1});
    EXPECT_EQ(e->mnp.vsa, 2);
    EXPECT_EQ(e->mnp.vs, 1);
    EXPECT_EQ(e->TM_CNT, 0u);
}

} // namespace
