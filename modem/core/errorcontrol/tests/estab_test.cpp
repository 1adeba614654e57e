// Establishment: the detection patterns one character at a time, and two
// engines (or one engine and a silent or refusing peer) through detection,
// fallback and the kept detection data.
#include "errorcontrol/tests/line.h"
#include "errorcontrol/tests/pair.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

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

// Pass by pass: the "E" NUL answer sets the peer-refused flag on the
// pass that recognises it; with fallback allowed the link is made at once
// (which clears the flag again), without it the engine is to be reset
// with the flag still set.
TEST_F(Estab, RefusingAnswerSetsThePeerRefusedFlag)
{
    struct Case {
        uint8_t request; // the originator's request bits
        uint8_t phase;   // the scheduler phase after the recognising pass
        bool flag;
    };
    const Case cases[] = {
        {0x85 | EC_REQ_ORIGINATE, EC_PH_DATA, false}, // mode 7: fallback allowed
        {0x84 | EC_REQ_ORIGINATE, EC_PH_RESET, true}, // mode 4: LAPM only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.request));
        EngineSide s;
        EcEngine *e = &s.engine;
        V42VMI_create(e, 3, 4, 0, 0, 500, 100);
        e->REQ_LINK = c.request;
        e->OISregisters[9] |= 0x40; // the originator runs detection
        e->scm_main_phase = EC_PH_ESTABLISHING;
        init_ec_estab(e);
        ASSERT_EQ(e->estab.ec_estab_phase, 2);
        std::vector<uint32_t> answer;
        for (int i = 0; i < 8; ++i)
            answer.insert(answer.end(), {'E', 0});
        dce_set_rx_data(e, answer.data(), static_cast<uint32_t>(answer.size()));
        int passes = 0;
        while (e->estab.char_detected != 3 && passes < 100) {
            ec_estab(e);
            ++passes;
        }
        ASSERT_EQ(e->estab.char_detected, 3);
        EXPECT_EQ(e->scm_main_phase, c.phase);
        EXPECT_EQ((e->BMRregisters[EC_BMR_LINK] & EC_LINK_PEER_REFUSED) != 0, c.flag);
        EXPECT_EQ((e->STATUS_BITS & EC_ST_LINK_UP) != 0, c.phase == EC_PH_DATA);
    }
}

// With option 1 = 0xC0 and fallback character CR, a CR from a peer
// without error control ends detection; what came before it, without
// DC1, reaches the DTE, and so does everything after it (DC1 included),
// in order, whether it came in the CR's chunk or later.
TEST_F(Estab, FallbackCharacterDeliversTheKeptData)
{
    std::vector<uint8_t> tail(300);
    for (size_t i = 0; i < tail.size(); ++i)
        tail[i] = static_cast<uint8_t>(i % 5 == 4 ? 0x11 : 'a' + i % 26);
    struct Case {
        const char *name;
        std::vector<uint8_t> typed, before; // before: what precedes the CR, kept
        size_t after;                       // bytes of `tail` after the CR
    };
    const Case cases[] = {
        {"cr last", {'a', 'b', 0x11, 'c', 'd'}, {'a', 'b', 'c', 'd'}, 0},
        {"text after the cr", {'a', 'b', 0x11, 'c', 'd'}, {'a', 'b', 'c', 'd'}, 7},
        {"cr first", {}, {}, 300},
        {"long text on both sides", tail, {}, 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EnginePair p;
        set_mode(p.a, 0); // buffered at once
        set_mode(p.b, 7);
        p.b.sregs[101] = 0xC0;
        p.b.sregs[102] = 0x0D;
        p.create(3);
        p.run(3);
        ASSERT_EQ(p.a.lastAnswer, 2u);
        ASSERT_EQ(p.b.lastAnswer, (uint32_t)V42VMI_MODE_ESTABLISHING);
        std::vector<uint8_t> typed = c.typed;
        std::vector<uint8_t> want = c.before;
        if (c.typed.size() > 100) {
            // More than the kept limit before the CR: the limit ends
            // detection first; every byte after the 130th is the peer's.
            want.clear();
            for (uint8_t b : c.typed)
                if (b != 0x11 && want.size() < 130)
                    want.push_back(b);
            size_t kept = 0, i = 0;
            for (; i < c.typed.size() && kept < 130; ++i)
                kept += c.typed[i] != 0x11;
            want.insert(want.end(), c.typed.begin() + static_cast<long>(i), c.typed.end());
        }
        typed.push_back(0x0D);
        want.push_back(0x0D);
        typed.insert(typed.end(), tail.begin(), tail.begin() + static_cast<long>(c.after));
        want.insert(want.end(), tail.begin(), tail.begin() + static_cast<long>(c.after));
        p.a.typeFromDte(typed);
        Watch w;
        w.run(p, 2000);
        EXPECT_EQ(p.b.lastAnswer, 2u);
        EXPECT_LT(w.blocks, 155u / 2);
        p.run(100);
        std::vector<uint8_t> got = p.b.drainToDte();
        EXPECT_EQ(got, want) << first_difference(got, want);
    }
}

// More than 129 characters without the fallback character end detection
// too, and nothing is lost or overrun: the whole text arrives in order.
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
    p.run(150);
    std::vector<uint8_t> got = p.b.drainToDte();
    EXPECT_EQ(got, text) << first_difference(got, text);
}

// Random characters through the keeping, chunk after chunk, stop at the
// kept buffer's end: the count stays inside it and what follows it in
// the engine is untouched.
TEST_F(Estab, RandomCharactersNeverOverrunKeptData)
{
    EngineSide s;
    EcEngine *e = &s.engine;
    V42VMI_create(e, 3, 4, 1, 0, 500, 100);
    e->REQ_LINK = 0x87;
    e->OISregisters[1] = 0x80; // a fallback character, no short limit
    e->OISregisters[2] = 0x7F; // that never comes
    std::vector<uint8_t> chunk(1000);
    std::mt19937 random(5);
    const EcDceRx guard = e->dce_rx_buffer;
    for (int round = 0; round < 40; ++round) {
        for (uint8_t &c : chunk) {
            c = static_cast<uint8_t>(random());
            if ((c & 0x7F) == 0x7F)
                c = 'x';
        }
        e->estab.async_in_pntr = chunk.data();
        e->estab.async_in_cntr = static_cast<uint16_t>(chunk.size());
        e->BMRregisters[EC_BMR_BREAK] = 0; // keep watching past the 4000 limit
        fb_char_buff_data(e);
        uint16_t n = static_cast<uint16_t>(e->common_buffer[0] | e->common_buffer[1] << 8);
        ASSERT_LE(n, EC_COMMON_BUFFER_BYTES - 2);
    }
    EXPECT_EQ(e->common_buffer[0] | e->common_buffer[1] << 8, EC_COMMON_BUFFER_BYTES - 2);
    EXPECT_EQ(0, std::memcmp(&guard, &e->dce_rx_buffer, sizeof guard));
}

// Kept data the DTE has no room for wait, and go before what the line
// delivers afterwards.
TEST_F(Estab, KeptDataWaitForDteRoom)
{
    EngineSide s;
    EcEngine *e = &s.engine;
    V42VMI_create(e, 3, 4, 1, 0, 500, 100);
    std::vector<uint8_t> kept(300);
    for (size_t i = 0; i < kept.size(); ++i)
        kept[i] = static_cast<uint8_t>(i);
    user_send_buff_data(e, kept.data(), static_cast<uint32_t>(kept.size()));
    std::vector<uint8_t> filler(64, 0xEE);
    while (s.host.queueFree(s.host.context, EC_QUEUE_TO_DTE) > 100)
        ASSERT_GT(s.host.putQueue(s.host.context, EC_QUEUE_TO_DTE, filler.data(), 64), 0u);
    send_buffered_data(e);
    EXPECT_EQ(e->estab.keptPending, 1);
    std::vector<uint8_t> got = s.drainToDte();
    const uint32_t line[] = {'x', 'y', 'z'};
    dce_set_rx_data(e, line, 3);
    for (int i = 0; i < 4; ++i) {
        normal_data_mode(e);
        std::vector<uint8_t> more = s.drainToDte();
        got.insert(got.end(), more.begin(), more.end());
    }
    EXPECT_EQ(e->estab.keptPending, 0);
    std::vector<uint8_t> want(got.begin(), got.begin());
    while (want.size() < got.size() && got[want.size()] == 0xEE)
        want.push_back(0xEE);
    want.insert(want.end(), kept.begin(), kept.end());
    want.insert(want.end(), {'x', 'y', 'z'});
    EXPECT_EQ(got, want) << first_difference(got, want);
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

// Two engines that both offer the 32-bit FCS agree it, switch their lines
// to it after the XID exchange and carry data byte-exact over it, with
// the link up throughout.
TEST_F(Estab, AgreedWideFcsCarriesTheData)
{
    EnginePair p;
    p.at_28800();
    for (EngineSide *s : {&p.a, &p.b}) {
        set_mode(*s, 4);
        s->sregs[108] = 0x40;
        s->sregs[102] &= 0x7F; // a frame per 256 bytes: no compression
    }
    p.create(14);
    ASSERT_TRUE(p.settle());
    ASSERT_EQ(p.a.lastAnswer, 2u);
    ASSERT_EQ(p.b.lastAnswer, 2u);
    for (EngineSide *s : {&p.a, &p.b}) {
        EXPECT_EQ(s->engine.link.fcs32, 1);
        EXPECT_EQ(s->engine.interface_data.code, EC_IF_HDLC_FCS32);
        EXPECT_EQ(s->engine.ec->aVMIHandles[0].instance->fcs32, 1u);
    }
    std::vector<uint8_t> toB = random_bytes(16 * 1024, 9), toA = random_bytes(16 * 1024, 10);
    EnginePair::Exchange x = p.exchange(toB, toA, 3000);
    EXPECT_TRUE(x.up) << "released after block " << x.blocks;
    EXPECT_EQ(first_difference(x.atB, toB), "equal");
    EXPECT_EQ(first_difference(x.atA, toA), "equal");
    EXPECT_EQ(p.a.engine.ec->counters.iTotalBadFrames, 0u);
    EXPECT_EQ(p.b.engine.ec->counters.iTotalBadFrames, 0u);
}

// What spandsp's HDLC receiver made of the line: for every frame it
// closed, the line bit it ended at and whether its FCS held.
struct Read {
    uint64_t at;
    bool ok;
    size_t length;
};

struct Reader {
    std::vector<Read> frames;
    uint64_t bit = 0;
};

void read_frame(void *user, const uint8_t *, int len, int ok)
{
    Reader &r = *static_cast<Reader *>(user);
    if (len >= 0)
        r.frames.push_back(Read{r.bit, ok != 0, static_cast<size_t>(len)});
}

// The same link with spandsp's HDLC receivers tapping the originator's
// side of the line: one with the 16-bit FCS reads the frames up to the
// switch without a fault, one with the 32-bit FCS every frame after it,
// I frames with their data among them.
TEST_F(Estab, SpandspReadsTheAgreedWideFcs)
{
    EnginePair p;
    p.at_28800();
    std::vector<uint32_t> tapped;
    p.ab.tap = &tapped;
    for (EngineSide *s : {&p.a, &p.b}) {
        set_mode(*s, 4);
        s->sregs[108] = 0x40;
        s->sregs[102] &= 0x7F; // a frame per 256 bytes: no compression
    }
    p.create(14);
    ASSERT_TRUE(p.settle());
    ASSERT_EQ(p.a.engine.interface_data.code, EC_IF_HDLC_FCS32);
    std::vector<uint8_t> toB(4096), toA(4096);
    for (size_t i = 0; i < toB.size(); ++i) {
        toB[i] = static_cast<uint8_t>(i * 7 + 1);
        toA[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    EnginePair::Exchange x = p.exchange(toB, toA, 1000);
    ASSERT_TRUE(x.up);
    ASSERT_EQ(first_difference(x.atB, toB), "equal");

    Reader r16, r32;
    hdlc_rx_state_t *rx16 = hdlc_rx_init(nullptr, 0, 1, 1, read_frame, &r16);
    hdlc_rx_state_t *rx32 = hdlc_rx_init(nullptr, 1, 1, 1, read_frame, &r32);
    for (uint32_t sym : tapped)
        for (int b = 7; b >= 0; --b) {
            hdlc_rx_put_bit(rx16, (sym >> b) & 1);
            hdlc_rx_put_bit(rx32, (sym >> b) & 1);
            ++r16.bit;
            ++r32.bit;
        }
    hdlc_rx_free(rx16);
    hdlc_rx_free(rx32);
    auto good = [](const Reader &r) {
        return std::count_if(r.frames.begin(), r.frames.end(), [](const Read &f) { return f.ok; });
    };
    ASSERT_GT(good(r16), 0);
    ASSERT_GT(good(r32), 0);
    uint64_t last16 = 0, first32 = ~uint64_t(0);
    for (const Read &f : r16.frames)
        if (f.ok)
            last16 = f.at;
    for (const Read &f : r32.frames)
        if (f.ok)
            first32 = std::min(first32, f.at);
    EXPECT_LT(last16, first32);
    for (const Read &f : r16.frames)
        EXPECT_TRUE(f.ok || f.at > last16) << "16-bit reader, bit " << f.at;
    size_t withData = 0;
    for (const Read &f : r32.frames) {
        EXPECT_TRUE(f.ok || f.at < first32) << "32-bit reader, bit " << f.at;
        withData += f.ok && f.length > 3;
    }
    EXPECT_GE(withData, 4096u / 256); // N401 256 at most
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
