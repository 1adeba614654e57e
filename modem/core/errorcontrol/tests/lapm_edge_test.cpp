// LAPM procedures one frame at a time: an engine with its link made is fed
// frames straight into its DCE receive buffer, and what it sends is read
// off its line by a second framer.  Addresses, the window, N(R) and N(S)
// checks, polling without limit, own busy, the loop test; and breaks of
// every kind between two engines.
#include "errorcontrol/tests/line.h"
#include "errorcontrol/tests/pair.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

namespace
{

class LapmEdge : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
};

using Frame = std::vector<uint8_t>;

// One engine with a LAPM link made (N401 256, k 31 both ways) and a peer
// framer reading its line, on the 16-bit FCS or (`wide`) the 32-bit one.
struct Link {
    EngineSide s;
    EcDouble peer;
    VmiInstance *peerLine;
    EcEngine *e = &s.engine;
    EcLapm &l = s.engine.lapm;

    explicit Link(bool originator, bool wide = false, uint8_t offer8 = 0)
    {
        make_lapm_link(s, originator, offer8);
        if (wide)
            configure_dce(e, EC_IF_HDLC_FCS32);
        peerLine = engine_line(peer, VMI_FRAMING_HDLC, 8, 1, wide);
        line(); // idle flags, so the peer's receiver is in step
    }

    // A frame as the line delivers it (address first, without the FCS).
    void inject(const Frame &f)
    {
        std::vector<uint32_t> words = {static_cast<uint32_t>(f.size())};
        words.insert(words.end(), f.begin(), f.end());
        dce_set_rx_data(e, words.data(), 1);
    }

    // Runs `passes` LAPM passes, then the frames they put on the line.
    std::vector<Frame> pass(int passes = 1)
    {
        for (int i = 0; i < passes; ++i)
            v42(e);
        return line();
    }

    std::vector<Frame> line()
    {
        VmiInstance *inst = e->ec->aVMIHandles[0].instance;
        uint32_t symbols[64];
        for (int i = 0; i < 400 && !(dce_tx_buff_empty(e) && i > 4); ++i) {
            VMI_symbols_pack(e->ec, inst, symbols, 64, 8);
            VMI_symbols_unpack(peer.ec.get(), peerLine, symbols, 64, 8);
        }
        VMI_symbols_pack(e->ec, inst, symbols, 8, 8);
        VMI_symbols_unpack(peer.ec.get(), peerLine, symbols, 8, 8);
        std::vector<Frame> out = peer.dceFrames;
        peer.dceFrames.clear();
        return out;
    }

    uint8_t response() const { return e->responsePending ? e->V42VMI_response[0] : 0; }
    void clear_response() { e->responsePending = 0; }

    // This side's addresses: commands and responses.
    uint8_t cmd() const { return e->estab.ans_org ? 0x03 : 0x01; }
    uint8_t rsp() const { return e->estab.ans_org ? 0x01 : 0x03; }
    // The peer's.
    uint8_t peer_cmd() const { return rsp(); }
    uint8_t peer_rsp() const { return cmd(); }

    // DTE bytes straight into the transmit ring, unsent.
    void hold(uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            l.TM_BUFFER_ARRAY[(l.TM_WRITE + i) % LAPM_TM_BYTES] = static_cast<uint8_t>(i);
        l.TM_WRITE = static_cast<uint16_t>((l.TM_WRITE + n) % LAPM_TM_BYTES);
        l.tm_cnt_shadow += n;
        e->TM_CNT = l.tm_cnt_shadow;
    }
};

Frame i_frame(uint8_t address, uint8_t ns, uint8_t nr, uint8_t pf, uint32_t length)
{
    Frame f = {address, static_cast<uint8_t>(ns << 1), static_cast<uint8_t>((nr << 1) | pf)};
    for (uint32_t i = 0; i < length; ++i)
        f.push_back(static_cast<uint8_t>(i * 7));
    return f;
}

// Commands of the originator and responses of the answerer carry 0x03,
// the other two 0x01; a received frame's C/R follows the same rule, and a
// two-octet address is ignored.
TEST_F(LapmEdge, AddressRuleBothWays)
{
    for (bool originator : {true, false}) {
        SCOPED_TRACE(originator);
        Link k(originator);
        EXPECT_EQ(lapm_address(k.e, 1), originator ? 0x03 : 0x01);
        EXPECT_EQ(lapm_address(k.e, 0), originator ? 0x01 : 0x03);
        // The peer's RR command with P = 1 is answered by an RR response
        // with F = 1; the same octets as a response are not answered.
        k.inject({k.peer_cmd(), 0x01, 0x01});
        std::vector<Frame> sent = k.pass();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], (Frame{k.rsp(), 0x01, 0x01}));
        k.inject({k.peer_rsp(), 0x01, 0x01});
        EXPECT_TRUE(k.pass().empty());
        k.inject({static_cast<uint8_t>(k.peer_cmd() & ~1), 0x00, 0x01, 0x01});
        EXPECT_TRUE(k.pass().empty());
    }
}

// Frames too short for their kind, frames of no known kind (polls among
// them) and, before an XID has been received, any frame but XID are
// ignored: nothing is sent, reported or counted.
TEST_F(LapmEdge, ShortUnknownAndEarlyFramesAreIgnored)
{
    struct Case {
        const char *name;
        Frame (*frame)(const Link &);
        bool beforeXid;
    };
    const Case cases[] = {
        {"address only", [](const Link &k) { return Frame{k.peer_cmd()}; }, false},
        {"I frame without N(R)",
         [](const Link &k) {
             return Frame{k.peer_cmd(), 0x00};
         },
         false},
        {"RR poll without N(R)",
         [](const Link &k) {
             return Frame{k.peer_cmd(), 0x01};
         },
         false},
        {"unknown supervisory",
         [](const Link &k) {
             return Frame{k.peer_cmd(), 0x11, 0x01};
         },
         false},
        {"unknown unnumbered, polled",
         [](const Link &k) {
             return Frame{k.peer_cmd(), 0x37};
         },
         false},
        {"unknown unnumbered with a field",
         [](const Link &k) {
             return Frame{k.peer_cmd(), 0x8B, 1, 2, 3};
         },
         false},
        {"RR poll before the XID",
         [](const Link &k) {
             return Frame{k.peer_cmd(), 0x01, 0x01};
         },
         true},
        {"I frame before the XID",
         [](const Link &k) {
             return Frame{k.peer_cmd(), 0x00, 0x01, 'a', 'b'};
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Link k(true);
        if (c.beforeXid)
            k.l.xid_rec = 0;
        k.clear_response();
        k.inject(c.frame(k));
        EXPECT_TRUE(k.pass().empty());
        EXPECT_EQ(k.response(), 0);
        EXPECT_EQ(k.l.vr, 0);
        EXPECT_EQ(k.l.vs, 0);
        EXPECT_EQ(k.l.va, 0);
        EXPECT_TRUE(k.s.drainToDte().empty());
    }
}

// With k = 31, V(A) = 120 and V(S) = 23 the window is closed; one frame
// less outstanding and the next I frame goes out.
TEST_F(LapmEdge, WindowClosesAtK)
{
    struct Case {
        uint8_t vs;
        bool sends;
    };
    for (const Case &c : {Case{23, false}, Case{22, true}}) {
        SCOPED_TRACE(c.vs);
        Link k(true);
        k.l.va = k.l.previous_va = 120;
        k.l.vs = c.vs;
        k.l.t401On = 1;
        k.l.t401Start = k.e->TIM_10MS;
        k.hold(100);
        std::vector<Frame> sent = k.pass();
        if (!c.sends) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].size(), 103u);
        EXPECT_EQ(sent[0][1], c.vs << 1);
        EXPECT_EQ(k.l.vs, 23);
    }
}

// Fewer than N401 + 3 bytes wait while the line still holds a frame, so
// they can join what follows; once it has left they go as they are.
TEST_F(LapmEdge, PartialFrameWaitsForTheLine)
{
    Link k(true);
    uint8_t *dst;
    ASSERT_GT(dce_set_tx_data(k.e, &dst), 10u);
    for (int i = 0; i < 10; ++i)
        dst[i] = 0x55;
    dce_tx_data_done(k.e, 10); // a frame already queued
    k.hold(100);
    v42(k.e);
    EXPECT_EQ(k.l.vs, 0);
    std::vector<Frame> sent = k.line();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 10u);
    sent = k.pass();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 103u);
    EXPECT_EQ(k.l.vs, 1);
}

// Whatever the FIFO already holds, an I frame counted as sent is on the
// line: with either FCS, a full frame is cut only when the FIFO takes it
// whole, and otherwise waits for a later pass.
TEST_F(LapmEdge, FrameCountedAsSentReachesTheLine)
{
    for (bool wide : {false, true}) {
        for (uint32_t queued = 240; queued < 262; ++queued) {
            SCOPED_TRACE(testing::Message()
                         << (wide ? "32-bit" : "16-bit") << " FCS, " << queued << " bytes queued");
            Link k(true, wide);
            uint8_t *dst;
            ASSERT_GE(dce_set_tx_data(k.e, &dst), queued);
            for (uint32_t i = 0; i < queued; ++i)
                dst[i] = 0x55;
            dce_tx_data_done(k.e, queued); // a frame already queued
            k.hold(1000);
            size_t iFrames = 0;
            for (int pass = 0; pass < 2; ++pass)
                for (const Frame &f : k.pass())
                    if (f.size() > 3 && !(f[1] & 1))
                        ++iFrames;
            EXPECT_GE(k.l.vs, 1);
            EXPECT_EQ(iFrames, k.l.vs);
        }
    }
}

// N(R) outside V(A)..V(S) re-establishes with SABME (P = 1) and response
// 7; a valid one acknowledges.
TEST_F(LapmEdge, InvalidNrReestablishes)
{
    Link k(true);
    k.hold(300);
    k.pass(); // I frames 0 and 1
    k.pass();
    ASSERT_EQ(k.l.vs, 2);
    k.clear_response();
    k.inject({k.peer_rsp(), 0x01, static_cast<uint8_t>(3 << 1)});
    std::vector<Frame> sent = k.pass();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], (Frame{k.cmd(), 0x7F}));
    EXPECT_EQ(k.response(), EC_RSP_REMOTE_ERROR);
    EXPECT_TRUE(k.e->BMRregisters[EC_BMR_RX_BREAK] & EC_RXBRK_RECOVERY);

    Link g(true);
    g.hold(300);
    g.pass();
    g.pass();
    g.clear_response();
    g.inject({g.peer_rsp(), 0x01, static_cast<uint8_t>(1 << 1)});
    g.pass();
    EXPECT_EQ(g.response(), 0);
    EXPECT_EQ(g.l.va, 1);
    EXPECT_EQ(g.e->TM_CNT, 44u); // the first frame's 256 bytes released
}

// Out-of-sequence I frames: a recent duplicate is ignored silently,
// anything else starts REJ once (response 7); the REJ is a command with
// P = 0, or a response with F = 1 to a poll.
TEST_F(LapmEdge, SequenceErrorsStartReject)
{
    struct Case {
        const char *name;
        uint8_t vr, ns, pf;
        bool rej;
    };
    const Case cases[] = {
        {"duplicate", 40, 35, 0, false},   {"ahead", 40, 43, 0, true},
        {"wrapped late", 2, 127, 0, true}, {"ten behind", 40, 30, 0, true},
        {"polled ahead", 40, 43, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Link k(false);
        k.l.vr = c.vr;
        k.clear_response();
        k.inject(i_frame(k.peer_cmd(), c.ns, 0, c.pf, 10));
        std::vector<Frame> sent = k.pass();
        EXPECT_EQ(k.l.vr, c.vr);
        EXPECT_EQ(k.l.RR_CNT, 0);
        if (!c.rej) {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(k.response(), 0);
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], (Frame{c.pf ? k.rsp() : k.cmd(), 0x09,
                                  static_cast<uint8_t>((c.vr << 1) | c.pf)}));
        EXPECT_EQ(k.response(), EC_RSP_REMOTE_ERROR);
        // Within the reject condition a second gap sends nothing more.
        k.inject(i_frame(k.peer_cmd(), static_cast<uint8_t>(c.ns + 1), 0, 0, 10));
        EXPECT_TRUE(k.pass().empty());
        // The frame awaited ends it and is taken.
        k.inject(i_frame(k.peer_cmd(), c.vr, 0, 0, 10));
        k.pass();
        EXPECT_EQ(k.l.vr, (c.vr + 1) % 128);
        EXPECT_EQ(k.l.reject_condition, 0);
    }
}

// With selective reject agreed, a gap is asked for once by SREJ (command,
// P = 0, N(R) = V(R)) while the frames behind it are kept; the missing
// frame delivers them all in order.  A second gap found while delivering
// is asked for in turn.
TEST_F(LapmEdge, SelectiveRejectFillsTheGap)
{
    Link k(false, false, 0x80);
    ASSERT_EQ(k.l.s_rej, 4);
    auto srej_for = [&](uint8_t nr) { return Frame{k.cmd(), 0x0D, static_cast<uint8_t>(nr << 1)}; };
    for (uint8_t ns : {0, 2, 3, 5, 6})
        k.inject(i_frame(k.peer_cmd(), ns, 0, 0, static_cast<uint32_t>(10 + ns)));
    std::vector<Frame> sent = k.pass();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), srej_for(1)), 1);
    EXPECT_EQ(k.l.vr, 1);
    EXPECT_EQ(k.l.srej_condition, 1);
    EXPECT_EQ(k.l.srej_buff_cntr, 4 * 3 + 12 + 13 + 15 + 16);
    k.inject(i_frame(k.peer_cmd(), 1, 0, 0, 11));
    sent = k.pass();
    EXPECT_EQ(k.l.vr, 4);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), srej_for(4)); // frame 4 is still missing
    k.inject(i_frame(k.peer_cmd(), 4, 0, 0, 14));
    sent = k.pass();
    EXPECT_EQ(k.l.vr, 7);
    EXPECT_EQ(k.l.srej_condition, 0);
    EXPECT_EQ(k.l.srej_buff_cntr, 0);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), (Frame{k.rsp(), 0x01, 7 << 1}));
    // The DTE and the ring have frames 0 to 6 in order.
    std::vector<uint8_t> got = k.s.drainToDte();
    for (uint32_t i = 0; i < k.l.RR_CNT; ++i)
        got.push_back(k.l.RR_BUFFER[(k.l.RR_READ + i) % LAPM_RR_BYTES]);
    std::vector<uint8_t> want;
    for (uint8_t ns = 0; ns < 7; ++ns) {
        Frame f = i_frame(0, ns, 0, 0, 10u + ns);
        want.insert(want.end(), f.begin() + 3, f.end());
    }
    EXPECT_EQ(first_difference(got, want), "equal");
}

// A frame asked for by SREJ is sent again once, as it was, and counted as
// retransmitted; T401 expiry cancels a request not yet served.
TEST_F(LapmEdge, SelectiveRejectResendsOnce)
{
    Link k(true, false, 0x80);
    k.hold(4 * 256);
    std::vector<Frame> first;
    for (int i = 0; i < 8; ++i) {
        std::vector<Frame> f = k.pass();
        first.insert(first.end(), f.begin(), f.end());
    }
    ASSERT_EQ(first.size(), 4u);
    k.inject({k.peer_cmd(), 0x0D, 1 << 1});
    std::vector<Frame> again = k.pass(4);
    ASSERT_EQ(again.size(), 1u);
    Frame want = first[1];
    EXPECT_EQ(again[0], want);
    EXPECT_EQ(k.e->retransmitted_frames, 1);
    EXPECT_EQ(k.l.va, 0); // SREJ acknowledges nothing
    // With P = 1 it is not acted on.
    k.inject({k.peer_cmd(), 0x0D, (2 << 1) | 1});
    EXPECT_TRUE(k.pass(2).empty());
}

// A gap behind which more than the buffer holds arrives: what does not fit
// is dropped, and the poll of the peer's T401 scraps the buffer and is
// answered with V(R), from which the peer sends everything again.  Without
// selective reject agreed, the same gap gives REJ.
TEST_F(LapmEdge, FullSelectiveRejectBufferAndPoll)
{
    Link k(false, false, 0x80);
    for (uint8_t ns = 1; ns <= 31; ++ns) {
        k.inject(i_frame(k.peer_cmd(), ns, 0, 0, 256));
        k.pass();
    }
    EXPECT_EQ(k.l.srej_buff_cntr, 30 * 259); // the 31st would pass 7767 bytes
    k.inject({k.peer_cmd(), 0x01, 0x01});    // RR command, P = 1
    std::vector<Frame> sent = k.pass();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Frame{k.rsp(), 0x01, 0x01}));
    EXPECT_EQ(k.l.srej_buff_cntr, 0);
    EXPECT_EQ(k.l.srej_condition, 0);
    for (uint8_t ns = 0; ns <= 2; ++ns)
        k.inject(i_frame(k.peer_cmd(), ns, 0, 0, 20));
    k.pass();
    EXPECT_EQ(k.l.vr, 3);
    EXPECT_EQ(k.l.RR_CNT, 60);

    Link plain(false);
    EXPECT_EQ(plain.l.s_rej, 0);
    plain.inject(i_frame(plain.peer_cmd(), 1, 0, 0, 20));
    sent = plain.pass();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Frame{plain.cmd(), 0x09, 0x00}));
}

// With N400 = 0 an unanswered frame is polled for at every T401 expiry
// and the link never goes down; with N400 = 3 it is re-established after
// the third retransmission.
TEST_F(LapmEdge, T401PollsUpToN400)
{
    for (uint8_t n400 : {0, 3}) {
        SCOPED_TRACE(n400);
        Link k(true);
        k.l.n400 = n400;
        k.hold(50);
        ASSERT_EQ(k.pass().size(), 1u);
        int polls = 0, sabmes = 0;
        for (int round = 0; round < 20; ++round) {
            k.e->TIM_10MS += k.l.timer_t401_max + 1;
            for (const Frame &f : k.pass()) {
                if (f == Frame{k.cmd(), 0x01, 0x01})
                    ++polls;
                if (f == Frame{k.cmd(), 0x7F})
                    ++sabmes;
            }
            if (sabmes)
                break;
        }
        EXPECT_FALSE(k.e->BMRregisters[EC_BMR_LINK] & EC_LINK_DOWN);
        EXPECT_EQ(polls, n400 ? 3 : 20);
        EXPECT_EQ(sabmes, n400 ? 1 : 0);
    }
}

// The receive ring crossing 7423 bytes sends RNR; once the DTE has taken
// enough for it to drop below 3840, RR.
TEST_F(LapmEdge, OwnBusyAndItsEnd)
{
    Link k(false);
    uint8_t ns = 0;
    Frame rnr = {k.rsp(), 0x05}, rr = {k.cmd(), 0x01};
    bool sawRnr = false;
    for (int i = 0; i < 80 && !sawRnr; ++i) {
        k.inject(i_frame(k.peer_cmd(), ns++, 0, 0, 256));
        for (const Frame &f : k.pass())
            if (f.size() == 3 && Frame(f.begin(), f.begin() + 2) == rnr)
                sawRnr = true;
    }
    ASSERT_TRUE(sawRnr);
    EXPECT_GT(k.l.RR_CNT, LAPM_BUSY_ABOVE);
    EXPECT_LE(k.l.RR_CNT - 256, LAPM_BUSY_ABOVE);
    EXPECT_TRUE(k.l.own_busy);
    // Busy: a poll gets RNR with F = 1.
    k.inject({k.peer_cmd(), 0x01, 0x01});
    std::vector<Frame> sent = k.pass();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), (Frame{k.rsp(), 0x05, static_cast<uint8_t>((ns << 1) | 1)}));
    bool sawRr = false;
    for (int i = 0; i < 200 && !sawRr; ++i) {
        k.s.drainToDte();
        for (const Frame &f : k.pass())
            if (f.size() == 3 && Frame(f.begin(), f.begin() + 2) == rr)
                sawRr = true;
    }
    ASSERT_TRUE(sawRr);
    EXPECT_LT(k.l.RR_CNT, LAPM_BUSY_END_BELOW);
    EXPECT_FALSE(k.l.own_busy);
}

// The loop test: a TEST command with 1, 2, ... up to the test size; the
// exact echo passes (response 11), one byte changed fails with 192, and
// without TEST agreed the request fails with 64.
TEST_F(LapmEdge, LoopTest)
{
    struct Case {
        const char *name;
        bool agreed;
        int change; // echo byte to change, -1 none
        uint8_t response, byte1;
    };
    const Case cases[] = {
        {"echo", true, -1, EC_RSP_LOOP_PASSED, 0},
        {"one byte changed", true, 100, EC_RSP_LOOP_FAILED, 192},
        {"not agreed", false, -1, EC_RSP_LOOP_FAILED, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Link k(true);
        k.l.loopb = c.agreed ? 0x20 : 0;
        cmd_LOOP_TST(k.e);
        std::vector<Frame> sent = k.pass();
        if (c.agreed) {
            ASSERT_EQ(sent.size(), 1u);
            Frame &t = sent[0];
            ASSERT_EQ(t.size(), 2u + 256);
            EXPECT_EQ(t[0], k.cmd());
            EXPECT_EQ(t[1], 0xE3);
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(t[2 + i], static_cast<uint8_t>(i + 1));
            t[0] = k.peer_rsp();
            if (c.change >= 0)
                t[2 + c.change] ^= 0x10;
            k.inject(t);
            k.pass();
        }
        EXPECT_EQ(k.response(), c.response);
        EXPECT_EQ(k.e->V42VMI_response[1], c.byte1);
    }
    // A TEST command is echoed as the response.
    Link k(false);
    Frame t = {k.peer_cmd(), 0xF3, 9, 8, 7};
    k.inject(t);
    std::vector<Frame> sent = k.pass();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Frame{k.rsp(), 0xF3, 9, 8, 7}));
}

// A DTE break of each kind between two engines: the far side reports it
// (response 18); one sent after the queued data (kind 4) is queued for its
// DTE behind all of them, one not expedited (kind 6) behind what had
// arrived (or goes at once when nothing was left to deliver), an
// expedited one (kind 2) is signalled at once; a destructive one (kind 0)
// resets both sides and what follows still arrives whole.
TEST_F(LapmEdge, BreaksArriveWhereTheyBelong)
{
    struct Case {
        int kind;
        int queued; // 1 queued for the DTE, 0 signalled at once, -1 either
        bool behindAll;
    };
    const Case cases[] = {{4, 1, true}, {6, -1, false}, {2, 0, false}, {0, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        EnginePair p;
        p.width = 8;
        p.perBlock = 72;
        for (EngineSide *s : {&p.a, &p.b}) {
            s->sregs[100] = (s->sregs[100] & ~7) | 4;
            s->sregs[101] = (s->sregs[101] & ~0x07) | 0x01 | c.kind;
            s->sregs[102] &= 0x7F; // ring positions are data bytes
        }
        p.create(14);
        ASSERT_TRUE(p.settle());
        ASSERT_EQ(p.a.lastAnswer, 2u);
        const size_t kBefore = 3000;
        std::vector<uint8_t> before(kBefore);
        for (size_t i = 0; i < kBefore; ++i)
            before[i] = static_cast<uint8_t>(i * 13);
        size_t fed = 0;
        // All of it taken from the DTE, then the break.
        for (int i = 0; i < 50 && (fed < kBefore || GetQueAvailableSize(&p.a.fromDte) < 2048);
             ++i) {
            feed_dte(p.a, before, fed);
            p.block();
        }
        TCI_dte_brk_rx(&p.a.engine, 30);
        std::vector<uint8_t> got;
        bool reported = false;
        uint16_t at = 0;
        bool queued = false;
        size_t reportedAfter = 0;
        for (int i = 0; i < 400 && !reported; ++i) {
            p.b.engine.responsePending = 0;
            p.block();
            if (p.b.engine.last_response == EC_RSP_LINE_BREAK) {
                reported = true;
                queued = p.b.engine.RxBreakLength[0] != 0;
                at = p.b.engine.RxBreakPointer[0];
                reportedAfter = p.b.toDteTotal;
            }
        }
        // Only now does the far DTE read: until then its queue was full.
        std::vector<uint8_t> x = p.b.drainToDte();
        got.insert(got.end(), x.begin(), x.end());
        ASSERT_TRUE(reported);
        if (c.queued >= 0) {
            EXPECT_EQ(queued, c.queued == 1);
        }
        if (queued) {
            EXPECT_LE(at, kBefore);
        }
        if (c.behindAll) {
            EXPECT_EQ(at, kBefore);
        }
        std::vector<uint8_t> after(2000);
        for (size_t i = 0; i < after.size(); ++i)
            after[i] = static_cast<uint8_t>(i * 7 + 1);
        p.run(20);
        if (c.kind == 0)
            got.clear();
        std::vector<uint8_t> tail = p.b.drainToDte();
        if (c.kind != 0)
            got.insert(got.end(), tail.begin(), tail.end());
        fed = 0;
        for (int i = 0; i < 400 && (c.kind == 0 ? got.size() < after.size()
                                                : got.size() < kBefore + after.size());
             ++i) {
            feed_dte(p.a, after, fed);
            p.block();
            std::vector<uint8_t> x = p.b.drainToDte();
            got.insert(got.end(), x.begin(), x.end());
        }
        ASSERT_EQ(p.a.lastAnswer, 2u);
        ASSERT_EQ(p.b.lastAnswer, 2u);
        std::vector<uint8_t> want = c.kind == 0 ? after : before;
        if (c.kind != 0)
            want.insert(want.end(), after.begin(), after.end());
        EXPECT_EQ(first_difference(got, want), "equal");
        EXPECT_EQ(p.b.engine.RxBreakLength[0], 0);
        // When the break reached the far DTE, counted in bytes put toward
        // it before the break.
        ASSERT_EQ(p.b.dteBreaks.size(), 1u);
        const EcDouble::DteBreak &brk = p.b.dteBreaks[0];
        if (queued) {
            // Exactly behind the bytes received before it.
            EXPECT_EQ(brk.after, at);
        } else {
            // At once: ahead of what the ring still held.
            EXPECT_LE(brk.after, reportedAfter);
            EXPECT_LT(brk.after, kBefore);
        }
        if (c.kind == 0) {
            // Nothing of the earlier data was still queued toward the DTE,
            // and none of it followed the break.
            EXPECT_EQ(brk.queued, 0u);
            EXPECT_EQ(p.b.toDteTotal - brk.after, after.size());
        } else {
            EXPECT_EQ(p.b.toDteTotal, kBefore + after.size());
        }
    }
    // Again with the far ring holding data its DTE has not read when the
    // break arrives, and more data following the break at once: a break
    // in sequence comes exactly between the two, an expedited one ahead of
    // the unread data.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind + 100);
        EnginePair p;
        p.width = 8;
        p.perBlock = 72;
        for (EngineSide *s : {&p.a, &p.b}) {
            s->sregs[100] = (s->sregs[100] & ~7) | 4;
            s->sregs[101] = (s->sregs[101] & ~0x07) | 0x01 | c.kind;
            s->sregs[102] &= 0x7F; // ring positions are data bytes
        }
        p.create(14);
        ASSERT_TRUE(p.settle());
        const size_t kBefore = 3000;
        std::vector<uint8_t> before = random_bytes(kBefore, 5), after = random_bytes(1500, 6);
        size_t fed = 0;
        for (int i = 0; i < 400 && p.b.toDteTotal + p.b.engine.lapm.RR_CNT < kBefore; ++i) {
            feed_dte(p.a, before, fed);
            p.block();
        }
        ASSERT_EQ(p.b.toDteTotal + p.b.engine.lapm.RR_CNT, kBefore);
        const size_t unread = p.b.toDteTotal; // the far DTE queue is full
        TCI_dte_brk_rx(&p.a.engine, 30);
        fed = 0;
        feed_dte(p.a, after, fed);
        ASSERT_EQ(fed, after.size());
        for (int i = 0; i < 400 && p.b.toDteTotal + p.b.engine.lapm.RR_CNT <
                                       (c.kind == 0 ? 0 : kBefore + after.size());
             ++i)
            p.block();
        p.run(20);
        std::vector<uint8_t> got;
        for (int i = 0; i < 400 && got.size() < kBefore + after.size(); ++i) {
            std::vector<uint8_t> x = p.b.drainToDte();
            got.insert(got.end(), x.begin(), x.end());
            p.block();
        }
        ASSERT_EQ(p.b.dteBreaks.size(), 1u);
        const EcDouble::DteBreak &brk = p.b.dteBreaks[0];
        if (c.kind == 0) {
            EXPECT_EQ(brk.after, unread);
            EXPECT_EQ(brk.queued, 0u);
            continue;
        }
        std::vector<uint8_t> want = before;
        want.insert(want.end(), after.begin(), after.end());
        EXPECT_EQ(first_difference(got, want), "equal");
        EXPECT_EQ(brk.after, c.kind == 2 ? unread : kBefore);
    }
}

} // namespace
