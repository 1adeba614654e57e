// Establishment: the detection patterns one character at a time, and two
// engines (or one engine and a silent or refusing peer) through detection,
// fallback and the kept detection data.
#include "errorcontrol/tests/pair.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <algorithm>

extern "C" {
#include <spandsp.h>
}

namespace
{

class Estab : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
};

void set_mode(EngineSide &s, int mode)
{
    s.sregs[100] = (s.sregs[100] & ~7) | mode;
}

struct PatternCase {
    const char *name;
    std::vector<uint8_t> chars;
    uint8_t option10;
    int at;           // index of the character that completes it, -1 never
    uint8_t detected; // what it is then
};

TEST_F(Estab, PatternsAreRecognisedAtTheirCharacter)
{
    std::vector<uint8_t> flags;
    for (int i = 0; i < 24; ++i)
        flags.push_back(i & 1 ? 0x3F : 0x7E);
    const PatternCase cases[] = {
        {"odp", {0x11, 0x91, 0x11, 0x91, 0x11, 0x91, 0x11, 0x91}, 0x40, 5, 1},
        {"adp", {'E', 'C', 'E', 'C', 'E', 'C'}, 0x40, 3, 2},
        {"no-ec adp", {'x', 'E', 0, 'E', 0, 'E', 0, 'E', 0}, 0x40, 6, 3},
        {"mnp refused", {'E', 'M', 'E', 'M', 'E', 'M', 'E', 'M'}, 0x40, -1, 0},
        {"mnp", {'E', 'M', 'E', 'M', 'E', 'M'}, 0x10, 3, 4},
        {"flags", flags, 0x40, 18, 5},
        {"broken odp", {0x11, 0x91, 0x11, 'x', 0x91, 0x11, 0x91, 0x11, 0x91}, 0x40, -1, 0},
    };
    for (const PatternCase &c : cases) {
        SCOPED_TRACE(c.name);
        EngineSide s;
        s.engine.OISregisters[10] = c.option10;
        int at = -1;
        for (size_t i = 0; i < c.chars.size(); ++i) {
            rec_odp_adp(&s.engine, c.chars[i]);
            if (at < 0 && s.engine.estab.char_detected)
                at = static_cast<int>(i);
        }
        EXPECT_EQ(at, c.at);
        EXPECT_EQ(s.engine.estab.char_detected, c.detected);
    }
}

// Runs a pair block by block until both sides have a link or `limit`
// blocks, noting the establishment phases each side passed.
struct Watch {
    uint32_t phasesA = 0, phasesB = 0, blocks = 0;
    void run(EnginePair &p, uint32_t limit)
    {
        for (; blocks < limit; ++blocks) {
            p.block();
            phasesA |= 1u << p.a.engine.estab.ec_estab_phase;
            phasesB |= 1u << p.b.engine.estab.ec_estab_phase;
            if (p.a.lastAnswer != V42VMI_MODE_ESTABLISHING &&
                p.b.lastAnswer != V42VMI_MODE_ESTABLISHING && blocks > 1)
                break;
        }
    }
};

// Two engines asking for LAPM find each other: the originator recognises
// the answer pattern and sends flags, the answerer recognises the
// originator's pattern; both reach the LAPM set-up well inside the
// detection time.
TEST_F(Estab, TwoEnginesDetectEachOther)
{
    EnginePair p;
    set_mode(p.a, 7);
    set_mode(p.b, 7);
    p.create(3);
    Watch w;
    w.run(p, 2000);
    EXPECT_EQ(p.a.engine.estab.char_detected, 2);
    EXPECT_TRUE(w.phasesA & (1u << 4));
    EXPECT_TRUE(w.phasesA & (1u << 5));
    EXPECT_TRUE(w.phasesB & (1u << 5));
    EXPECT_LT(w.blocks, 155u / 2);
}

// An answerer that does not ask for error control answers "E" NUL; the
// originator falls back to a buffered link, or is reset when fallback is
// not allowed.
TEST_F(Estab, RefusingAnswerEndsDetection)
{
    for (int mode : {7, 4}) {
        SCOPED_TRACE(mode);
        EnginePair p;
        set_mode(p.a, mode);
        set_mode(p.b, 0);
        p.create(3);
        Watch w;
        w.run(p, 2000);
        EXPECT_EQ(p.a.engine.estab.char_detected, 3);
        EXPECT_EQ(p.a.lastAnswer, mode == 7 ? 2u : 1u);
        EXPECT_LT(w.blocks, 155u / 2);
    }
}

// With option 1 = 0xC0 and fallback character CR, a CR from a peer
// without error control ends detection; what came before it, without
// DC1, reaches the DTE.
TEST_F(Estab, FallbackCharacterDeliversTheKeptData)
{
    EnginePair p;
    set_mode(p.a, 0); // buffered at once
    set_mode(p.b, 7);
    p.b.sregs[101] = 0xC0;
    p.b.sregs[102] = 0x0D;
    p.create(3);
    p.run(3);
    ASSERT_EQ(p.a.lastAnswer, 2u);
    ASSERT_EQ(p.b.lastAnswer, (uint32_t)V42VMI_MODE_ESTABLISHING);
    p.a.typeFromDte({'a', 'b', 0x11, 'c', 'd', 0x0D});
    Watch w;
    w.run(p, 2000);
    EXPECT_EQ(p.b.lastAnswer, 2u);
    EXPECT_LT(w.blocks, 155u / 2);
    std::vector<uint8_t> got = p.b.drainToDte();
    std::vector<uint8_t> want = {'a', 'b', 'c', 'd', 0x0D};
    EXPECT_EQ(got, want);
}

// More than 129 characters without the fallback character end detection
// too, and nothing beyond the kept data is lost or overrun.
TEST_F(Estab, LongTextEndsDetection)
{
    EnginePair p;
    set_mode(p.a, 0);
    set_mode(p.b, 7);
    p.b.sregs[101] = 0x40;
    p.create(3);
    p.run(3);
    std::vector<uint8_t> text(600);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<uint8_t>('A' + i % 26);
    p.a.typeFromDte(text);
    Watch w;
    w.run(p, 2000);
    EXPECT_EQ(p.b.lastAnswer, 2u);
    EXPECT_LT(w.blocks, 155u / 2);
    std::vector<uint8_t> got = p.b.drainToDte();
    ASSERT_GE(got.size(), 130u);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 130, text.begin()));
}

// A change of the speed code restarts establishment: the originator's
// short wait and a fresh pattern count.
TEST_F(Estab, SpeedChangeRestarts)
{
    EnginePair p;
    set_mode(p.a, 7);
    set_mode(p.b, 0);
    p.b.sregs[109] = 0; // the answerer stays silent
    p.create(3);
    p.run(20);
    ASSERT_EQ(p.a.engine.estab.ec_estab_phase, 2);
    ASSERT_GT(p.a.engine.estab.countx, 5);
    p.a.engine.OISregisters[7] = static_cast<uint8_t>((p.a.engine.OISregisters[7] & 0xE0) | 5);
    ec_estab(&p.a.engine);
    EXPECT_EQ(p.a.engine.estab.ec_estab_phase, 1);
    p.run(10);
    EXPECT_EQ(p.a.engine.estab.ec_estab_phase, 2);
    EXPECT_LT(p.a.engine.estab.countx, 60);
}

// Against a silent peer the detection time (option 3 bits 3-7, 5 ticks
// each) ends detection with fallback; with those bits 0 it never ends.
TEST_F(Estab, DetectionTimeLimit)
{
    for (int option3 : {248, 0}) {
        SCOPED_TRACE(option3);
        EnginePair p;
        set_mode(p.a, 7);
        set_mode(p.b, 0);
        p.b.sregs[109] = 0;
        p.a.sregs[103] = option3;
        p.create(3);
        Watch w;
        w.run(p, 1500);
        if (option3) {
            EXPECT_EQ(p.a.lastAnswer, 2u);
            EXPECT_GE(w.blocks, 155u / 2);
            EXPECT_LE(w.blocks, 155u / 2 + 10);
        } else {
            EXPECT_EQ(p.a.lastAnswer, (uint32_t)V42VMI_MODE_ESTABLISHING);
        }
    }
}

// The switch to the 32-bit FCS waits until the frames queued before it
// have left the line, and is then made by a later establishment pass;
// spandsp's receivers, one for each FCS, read the frames queued before
// the switch with the 16-bit FCS and those queued after it with the
// 32-bit one.
void good_frame(void *user, const uint8_t *pkt, int len, int ok)
{
    if (len >= 0 && ok)
        static_cast<std::vector<std::vector<uint8_t>> *>(user)->emplace_back(pkt, pkt + len);
}

TEST_F(Estab, FcsSwitchWaitsForTheQueuedFrames)
{
    EngineSide s;
    EcEngine *e = &s.engine;
    V42VMI_create(e, 3, 4, 0, 0, 500, 100);
    set_dce_in_hdlc_mode(e);
    ASSERT_EQ(e->interface_data.code, EC_IF_HDLC);
    std::vector<std::vector<uint8_t>> got16, got32;
    hdlc_rx_state_t *rx16 = hdlc_rx_init(nullptr, 0, 0, 1, good_frame, &got16);
    hdlc_rx_state_t *rx32 = hdlc_rx_init(nullptr, 1, 0, 1, good_frame, &got32);
    auto queue = [&](uint8_t first) {
        std::vector<uint8_t> f(20 + first % 7);
        for (size_t i = 0; i < f.size(); ++i)
            f[i] = static_cast<uint8_t>(first + i * 37);
        uint8_t *dst;
        if (dce_set_tx_data(e, &dst) < f.size())
            return std::vector<uint8_t>();
        std::copy(f.begin(), f.end(), dst);
        dce_tx_data_done(e, static_cast<uint32_t>(f.size()));
        return f;
    };
    auto block = [&] {
        uint32_t symbols[12];
        V42VMI_getbits(e, symbols, 12, 0);
        for (uint32_t sym : symbols)
            for (int b = 3; b >= 0; --b) {
                hdlc_rx_put_bit(rx16, (sym >> b) & 1);
                hdlc_rx_put_bit(rx32, (sym >> b) & 1);
            }
    };
    for (int i = 0; i < 6; ++i)
        block(); // the receivers see flags first
    std::vector<std::vector<uint8_t>> before;
    for (uint8_t i = 0; i < 3; ++i)
        before.push_back(queue(i));
    ASSERT_FALSE(before.back().empty());
    ASSERT_FALSE(dce_tx_buff_empty(e));

    change_to_32_crc(e);
    EXPECT_EQ(e->interface_data.code, EC_IF_HDLC);
    EXPECT_EQ(e->estab.crc32Due, 1);
    uint8_t *dst;
    EXPECT_EQ(dce_set_tx_data(e, &dst), 0u); // nothing new before the switch
    e->scm_main_phase = EC_PH_ESTABLISHING;
    e->estab.ec_estab_phase = 4;
    e->estab.option7 = e->OISregisters[7];
    setup_timer(e, &e->connect_timer, 1000);
    int blocks = 0;
    for (; e->interface_data.code == EC_IF_HDLC && blocks < 200; ++blocks) {
        ec_estab(e);
        if (e->interface_data.code == EC_IF_HDLC) {
            EXPECT_EQ(e->estab.crc32Due, 1);
            block();
        }
    }
    ASSERT_EQ(e->interface_data.code, EC_IF_HDLC_FCS32);
    EXPECT_EQ(e->estab.crc32Due, 0);
    EXPECT_GT(blocks, 10);
    EXPECT_EQ(got16, before); // all of them, the last one closed too

    std::vector<std::vector<uint8_t>> after;
    for (uint8_t i = 10; i < 12; ++i)
        after.push_back(queue(i));
    ASSERT_FALSE(after.back().empty());
    for (int i = 0; i < 60; ++i)
        block();
    EXPECT_EQ(got32, after);
    EXPECT_EQ(got16, before);
    hdlc_rx_free(rx16);
    hdlc_rx_free(rx32);
}

// An originator that allows neither MNP nor fallback, with option 9 bit 6
// clear, skips detection: straight to flags on an HDLC line.
TEST_F(Estab, OriginatorWithoutFallbackSkipsDetection)
{
    for (int option9 : {0x3F, 0x7F}) {
        SCOPED_TRACE(option9);
        EnginePair p;
        set_mode(p.a, 4);
        set_mode(p.b, 4);
        p.a.sregs[109] = option9;
        p.create(3);
        p.block();
        bool skipped = option9 == 0x3F;
        EXPECT_EQ(p.a.engine.estab.ec_estab_phase, skipped ? 4 : 2);
        EXPECT_EQ(p.a.engine.estab.v42_call_no_ODP, skipped ? 1 : 0);
        EXPECT_EQ(p.a.engine.interface_data.code, skipped ? EC_IF_HDLC : EC_IF_CHARACTERS);
    }
}

} // namespace
