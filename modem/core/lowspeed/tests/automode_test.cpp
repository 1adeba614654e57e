// The automode detector on spandsp's answer and calling tones and on
// tone_gen's marks and dual tones, in 40- and 160-sample blocks: the flags
// and families each role, mode and permission set gives, the timers, the
// indication word, and blocks it refuses.
#include "lowspeed/lowspeed_pumps.h"
#include "lowspeed/tests/progress_fakes.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

// spandsp's own V.8 shares names with ours: only the tone parts, each
// after what it needs.
extern "C" {
#include <spandsp/telephony.h>

#include <spandsp/super_tone_rx.h>
#include <spandsp/tone_generate.h>

#include <spandsp/modem_connect_tones.h>
}

namespace
{

class Automode : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        linux24::boot(linux24::BootOptions{});
        lowspeedSRegisters.reset();
        lowspeedSRegisters.values[7] = 60; // the carrier wait, s
    }
    void TearDown() override { linux24::shutdown(); }
};

std::vector<float> toFloat(const std::vector<int16_t> &s)
{
    std::vector<float> f(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        f[i] = s[i] / 32767.0f;
    return f;
}

// spandsp's answer or calling tone, `ms` of it.
std::vector<float> connectTone(int type, int ms)
{
    std::vector<int16_t> s(static_cast<size_t>(ms) * 8, 0);
    modem_connect_tones_tx_state_t *tx = modem_connect_tones_tx_init(nullptr, type);
    int done = 0;
    while (done < static_cast<int>(s.size())) {
        const int n =
            modem_connect_tones_tx(tx, s.data() + done, static_cast<int>(s.size()) - done);
        if (n <= 0)
            break;
        done += n;
    }
    modem_connect_tones_tx_free(tx);
    return toFloat(s);
}

// One or two continuous tones at -13 dBm0 each.
std::vector<float> tones(int f1, int f2, int ms)
{
    tone_gen_descriptor_t *d =
        tone_gen_descriptor_init(nullptr, f1, -13, f2, f2 ? -13 : 0, ms, 0, 0, 0, 0);
    tone_gen_state_t *g = tone_gen_init(nullptr, d);
    std::vector<int16_t> s(static_cast<size_t>(ms) * 8);
    tone_gen(g, s.data(), static_cast<int>(s.size()));
    tone_gen_free(g);
    tone_gen_descriptor_free(d);
    return toFloat(s);
}

const uint32_t kChoices = AMODE_V22_CHOSEN | AMODE_V32_CHOSEN | AMODE_V21_CHOSEN |
                          AMODE_BELL103_CHOSEN | AMODE_V23_CHOSEN;

struct Flagged {
    int ms; // at the end of the block
    uint32_t flags;
};

struct Scenario {
    uint32_t role = 0;
    uint32_t mode = AMODE_MODE_AUTOMODE;
    uint32_t v8bis = 0;
    int block = 160;
    int ms = 12000; // silence after the signal up to this
    std::vector<float> signal;
    std::function<uint32_t(int)> indication = [](int) { return 0u; };
};

// The blocks whose flags word is not 0.
std::vector<Flagged> play(const Scenario &r, uint32_t *accepted = nullptr)
{
    uint32_t mode = r.mode;
    AmodeDetector *a = amode_create(r.role, &mode, r.v8bis);
    EXPECT_NE(nullptr, a);
    if (accepted)
        *accepted = mode;
    std::vector<float> x = r.signal;
    x.resize(static_cast<size_t>(r.ms) * 8, 0.0f);
    std::vector<Flagged> out;
    for (size_t i = 0; a && i + r.block <= x.size(); i += static_cast<size_t>(r.block)) {
        uint32_t n = static_cast<uint32_t>(r.block);
        const int ms = static_cast<int>((i + r.block) / 8);
        const uint32_t f = amode_process(a, x.data() + i, &n, r.indication(ms), 32767);
        if (f)
            out.push_back({ms, f});
    }
    amode_delete(a);
    return out;
}

// The first block whose flags hold all of `bits`; -1 when none.
int firstWith(const std::vector<Flagged> &t, uint32_t bits)
{
    for (const Flagged &f : t)
        if ((f.flags & bits) == bits)
            return f.ms;
    return -1;
}

TEST_F(Automode, ModesAcceptedAndTheAnswerToneMark)
{
    const struct {
        uint32_t asked, accepted;
        bool answerTone;
    } cases[] = {{0, 0, false},   {1, 1, true},  {2, 2, true},  {3, 3, true},
                 {4, 4, true},    {5, 5, false}, {6, 6, false}, {7, 7, false},
                 {10, 10, false}, {8, 0, false}, {11, 0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        uint32_t mode = c.asked;
        AmodeDetector *a = amode_create(0, &mode, 0);
        ASSERT_NE(nullptr, a);
        EXPECT_EQ(c.accepted, mode);
        // The mark only comes back with a refused block; an accepted one
        // clears the word.
        float x[200] = {};
        uint32_t n = 161;
        EXPECT_EQ(AMODE_BLOCK_REFUSED | (c.answerTone ? AMODE_ANSWER_TONE_REQUIRED : 0u),
                  amode_process(a, x, &n, 0, 32767));
        n = 160;
        EXPECT_EQ(0u, amode_process(a, x, &n, 0, 32767));
        n = 161;
        EXPECT_EQ(AMODE_BLOCK_REFUSED, amode_process(a, x, &n, 0, 32767));
        amode_delete(a);
    }
}

// Milliseconds of silence spandsp's generator put before the signal.
int onsetMs(const std::vector<float> &x)
{
    size_t i = 0;
    while (i < x.size() && x[i] == 0.0f)
        ++i;
    return static_cast<int>(i / 8);
}

TEST_F(Automode, OriginatingRoleHearsTheAnswersSignals)
{
    const uint32_t heard = AMODE_ANSWER_SIGNAL_HEARD, done = AMODE_DECISION_COMPLETE;
    struct Case {
        const char *what;
        uint32_t mode;
        uint32_t v8bis;
        std::vector<float> signal;
        uint32_t flags; // of the first decision
        int blocks;     // of the signal before it (0: one second's worth)
    };
    const Case cases[] = {
        {"V.32 AC", 0, 0, tones(600, 3000, 1500), heard | AMODE_V32_CHOSEN | done, 7},
        {"V.21 answer mark", 0, 0, tones(1650, 0, 1500), heard | AMODE_V21_CHOSEN | done, 10},
        {"V.23 answer mark", 0, 0, tones(1300, 0, 1500), heard | AMODE_V23_CHOSEN | done, 0},
        {"V.8bis tone", 0, 1, tones(1375, 2002, 1500), AMODE_V8BIS_HEARD | heard | done, 5},
        // Bell's answer tone without V.32: V.22 at once, already the family
        // of the V.22bis mode.
        {"2225 Hz, V.22bis", AMODE_MODE_V22BIS, 0, connectTone(MODEM_CONNECT_TONES_BELL_ANS, 2000),
         heard | done, 11},
        // V.21 is not permitted in the V.23 mode, the V.8bis tone not
        // listened for without the option.
        {"V.21 mark, V.23 mode", AMODE_MODE_V23, 0, tones(1650, 0, 1500), 0, 0},
        {"V.8bis tone, no option", 0, 0, tones(1375, 2002, 1500), 0, 0},
    };
    for (int block : {40, 160}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", blocks of " << block);
            Scenario r;
            r.mode = c.mode;
            r.v8bis = c.v8bis;
            r.block = block;
            r.ms = 2000;
            r.signal = c.signal;
            const auto t = play(r);
            if (!c.flags) {
                EXPECT_TRUE(t.empty());
                continue;
            }
            ASSERT_FALSE(t.empty());
            EXPECT_EQ(c.flags, t[0].flags);
            // The detector needs its count of blocks, a block or two more
            // where the tone starts inside one.
            const int least = onsetMs(c.signal) + (c.blocks ? c.blocks * block / 8 : 1000);
            EXPECT_GE(t[0].ms, least);
            EXPECT_LE(t[0].ms, least + 2 * block / 8);
            // While the signal lasts the state stays and says so again; the
            // choice of family is made once.
            for (size_t i = 1; i < t.size(); ++i)
                EXPECT_EQ(c.flags & ~kChoices, t[i].flags) << t[i].ms;
        }
    }
}

TEST_F(Automode, AnswerToneThenV32After2500Ms)
{
    for (int block : {40, 160}) {
        SCOPED_TRACE(block);
        Scenario r;
        r.block = block;
        r.ms = 5000;
        r.signal = connectTone(MODEM_CONNECT_TONES_ANS, 3300);
        const auto t = play(r);
        ASSERT_EQ(2u, t.size());
        // Eight blocks of 2100 Hz after spandsp's opening silence.
        EXPECT_EQ(AMODE_ANSWER_SIGNAL_HEARD, t[0].flags);
        EXPECT_EQ(AMODE_V32_CHOSEN, t[1].flags);
        EXPECT_EQ(2500, t[1].ms - t[0].ms);
    }
}

// The distinct flags words in order, repeats dropped.
std::vector<uint32_t> sequence(const std::vector<Flagged> &t)
{
    std::vector<uint32_t> out;
    for (const Flagged &f : t)
        if (out.empty() || out.back() != f.flags)
            out.push_back(f.flags);
    return out;
}

std::vector<float> joined(std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> x;
    for (const auto &p : parts)
        x.insert(x.end(), p.begin(), p.end());
    return x;
}

TEST_F(Automode, AfterTheAnswerToneTheOriginatorWaitsForV32)
{
    // After 2100 Hz and the 2.5 s wait the family is V.32; then the main
    // detector listens for 2225 Hz and the secondary one times 2100 Hz.
    const uint32_t heard = AMODE_ANSWER_SIGNAL_HEARD, done = AMODE_DECISION_COMPLETE;
    struct Case {
        const char *what;
        std::vector<float> signal;
        std::function<uint32_t(int)> indication;
        std::vector<uint32_t> flags;
    };
    const auto none = [](int) { return 0u; };
    const Case cases[] = {
        // V.32 AC confirms it.
        {"AC",
         joined({connectTone(MODEM_CONNECT_TONES_ANS, 3300), tones(600, 3000, 1000)}),
         none,
         {heard, AMODE_V32_CHOSEN, done}},
        // 2225 Hz after a short 2100 Hz: V.22 after 1.8 s without AC, Bell
        // 103 1.5 s later.
        {"2225 Hz",
         joined({connectTone(MODEM_CONNECT_TONES_ANS, 3300), tones(2225, 0, 1000)}),
         none,
         {heard, AMODE_V32_CHOSEN, AMODE_V22_CHOSEN, AMODE_BELL103_CHOSEN | done, done}},
        // 2225 Hz after more than 0.8 s more of 2100 Hz: V.22 at once.
        {"long 2100 Hz",
         joined({tones(2100, 0, 4500), tones(2225, 0, 1000)}),
         none,
         {heard, AMODE_V32_CHOSEN, AMODE_V22_CHOSEN | done, done}},
        // The pump's word (late phase: 0x100 is event 2) ends it: no
        // callbacks after that.
        {"indication",
         connectTone(MODEM_CONNECT_TONES_ANS, 3300),
         [](int ms) { return ms >= 3400 ? 0x100u : 0u; },
         {heard, AMODE_V32_CHOSEN, done}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scenario r;
        r.signal = c.signal;
        r.indication = c.indication;
        r.ms = 12000;
        const auto t = play(r);
        auto seq = sequence(t);
        // A state whose timer has run out says 0x08 again every block.
        EXPECT_EQ(c.flags, seq);
    }
}

TEST_F(Automode, BellAnswerToneWithV32PermittedWaitsForAc)
{
    // 2225 Hz: state 16 for 3.1 s (no V.32 AC), then V.22, and 1.5 s later
    // Bell 103 as the last resort (repeated while its timer stays run
    // out).
    Scenario r;
    r.signal = connectTone(MODEM_CONNECT_TONES_BELL_ANS, 2000);
    r.ms = 8000;
    const auto t = play(r);
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(AMODE_ANSWER_SIGNAL_HEARD, t[0].flags);
    EXPECT_EQ(AMODE_V22_CHOSEN, t[1].flags);
    EXPECT_EQ(3100, t[1].ms - t[0].ms);
    EXPECT_EQ(AMODE_BELL103_CHOSEN | AMODE_DECISION_COMPLETE, t[2].flags);
    EXPECT_EQ(1500, t[2].ms - t[1].ms);
    EXPECT_EQ(AMODE_DECISION_COMPLETE, t[3].flags);
}

TEST_F(Automode, AnEmptyBlockMakesTheV23MarkTakeAHundredBlocks)
{
    const auto mark = tones(1300, 0, 3000);
    AmodeDetector *a = amode_create(0, nullptr, 0);
    ASSERT_NE(nullptr, a);
    // Ten blocks of 160 start the run; empty blocks carry it on (the
    // detector's state does not change) toward their own limit.
    uint32_t n;
    int blocks = 0;
    for (; blocks < 10; ++blocks) {
        n = 160;
        ASSERT_EQ(0u, amode_process(a, mark.data() + 160 * blocks, &n, 0, 32767));
    }
    int empty = 0;
    uint32_t f = 0;
    while (!f && empty < 200) {
        n = 0;
        f = amode_process(a, mark.data(), &n, 0, 32767);
        ++empty;
    }
    EXPECT_EQ(AMODE_ANSWER_SIGNAL_HEARD | AMODE_V23_CHOSEN | AMODE_DECISION_COMPLETE, f);
    // The run reached 100 blocks: ten blocks of the mark and 90 empty ones
    // (blocks of 160 would have needed 50).
    EXPECT_EQ(90, empty);
    amode_delete(a);
}

TEST_F(Automode, OriginatingTimersWithoutAnAnswer)
{
    // Nothing heard for 255 s: Bell 103 where permitted, else no family
    // (with a carrier wait longer than a register byte can give: at 255 s
    // it would expire in the same block and win).
    lowspeedSRegisters.values[7] = 256;
    for (uint32_t mode : {uint32_t(AMODE_MODE_AUTOMODE), uint32_t(AMODE_MODE_V21)}) {
        SCOPED_TRACE(mode);
        Scenario r;
        r.mode = mode;
        r.ms = 255100;
        const auto t = play(r);
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(255000, t[0].ms);
        EXPECT_EQ(mode ? AMODE_NOTHING_PERMITTED | AMODE_DECISION_COMPLETE
                       : AMODE_BELL103_CHOSEN | AMODE_DECISION_COMPLETE,
                  t[0].flags);
    }
    // S7 expires first: 0x2008.
    lowspeedSRegisters.values[7] = 2;
    Scenario r;
    r.ms = 2100;
    const auto t = play(r);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(2000, t[0].ms);
    EXPECT_EQ(AMODE_CARRIER_WAIT_EXPIRED | AMODE_DECISION_COMPLETE, t[0].flags);
}

TEST_F(Automode, AnsweringRoleWalksItsFamiliesOnSilence)
{
    // Mode 10: 4 s of silence, back to V.8 (0x4000); then the answering
    // state timers: V.22 after 2.3 s, V.32 after 3 s more, V.21 0.8 s
    // later, V.23 (complete) 2 s after that.
    Scenario r;
    r.role = 1;
    r.mode = AMODE_MODE_SILENCE;
    r.ms = 14000;
    const std::vector<Flagged> expected = {{4000, AMODE_BACK_TO_V8},
                                           {6300, AMODE_V22_CHOSEN},
                                           {9300, AMODE_V32_CHOSEN},
                                           {10100, AMODE_V21_CHOSEN},
                                           {12100, AMODE_V23_CHOSEN | AMODE_DECISION_COMPLETE}};
    auto t = play(r);
    ASSERT_GE(t.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].ms, t[i].ms) << i;
        EXPECT_EQ(expected[i].flags, t[i].flags) << i;
    }
    // The V.21 mode permits neither V.22 nor V.32 (and starts as V.21):
    // the first flags come at the end, V.23 still permitted.
    r.mode = AMODE_MODE_V21;
    r.ms = 10000;
    t = play(r);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(4300 + 2000 + 2000, t[0].ms);
    EXPECT_EQ(AMODE_V23_CHOSEN | AMODE_DECISION_COMPLETE, t[0].flags);
    // Mode 10 of a role other than 1 neither waits for the calling tone
    // nor starts with the 4.3 s timer.
    r.role = 2;
    r.mode = AMODE_MODE_SILENCE;
    r.ms = 20000;
    EXPECT_TRUE(play(r).empty());
}

TEST_F(Automode, AnsweringRoleHearsTheCaller)
{
    const uint32_t done = AMODE_DECISION_COMPLETE;
    struct Case {
        const char *what;
        uint32_t mode;
        int block;
        std::vector<float> signal;
        int signalFromMs;
        uint32_t flags;
        int fromMs, toMs;
    };
    const Case cases[] = {
        // The fax calling tone in mode 10, 40-sample blocks: more than 40
        // blocks of its 0.5 s.
        {"CNG", AMODE_MODE_SILENCE, 40, connectTone(MODEM_CONNECT_TONES_FAX_CNG, 1000), 0,
         AMODE_CALLING_TONE_HEARD | done, 200, 260},
        // The V.32 caller's 1800 Hz, held past 1 s: V.32 at the 4.3 s timer.
        {"1800 Hz", AMODE_MODE_AUTOMODE, 160, tones(1800, 0, 5000), 0, AMODE_V32_CHOSEN | done,
         4300, 4300},
        // Bell 103's originate mark after the first timer: Bell 103.
        {"1270 Hz", AMODE_MODE_AUTOMODE, 160, tones(1270, 0, 2000), 4400,
         AMODE_BELL103_CHOSEN | done, 4500, 4700},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scenario r;
        r.role = 1;
        r.mode = c.mode;
        r.block = c.block;
        r.ms = 8000;
        r.signal.assign(static_cast<size_t>(c.signalFromMs) * 8, 0.0f);
        r.signal.insert(r.signal.end(), c.signal.begin(), c.signal.end());
        const auto t = play(r);
        const int at = firstWith(t, c.flags);
        EXPECT_GE(at, c.fromMs);
        EXPECT_LE(at, c.toMs);
    }
}

TEST_F(Automode, TheIndicationWordInAndAfterTheEarlyPhase)
{
    // Early phase (answering, state 0): 6 counts as 2 (decision complete),
    // 3 leaves it as the timer would.
    Scenario r;
    r.role = 1;
    r.ms = 1000;
    r.indication = [](int ms) { return ms == 100 ? 6u : 0u; };
    auto t = play(r);
    ASSERT_EQ(1u, t.size());
    EXPECT_EQ(100, t[0].ms);
    EXPECT_EQ(AMODE_DECISION_COMPLETE, t[0].flags);
    r.indication = [](int ms) { return ms == 100 ? 3u : 0u; };
    t = play(r);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(100, t[0].ms);
    EXPECT_EQ(AMODE_V22_CHOSEN, t[0].flags);
    // After it, the word's bits count: 0x100 in state 12 ends automode (no
    // callbacks after it, not even the timers'); 3 no longer means anything.
    r.ms = 20000;
    r.indication = [](int ms) { return ms == 100 ? 3u : ms == 200 ? 3u : ms == 300 ? 0x100u : 0u; };
    t = play(r);
    ASSERT_EQ(2u, t.size());
    EXPECT_EQ(AMODE_V22_CHOSEN, t[0].flags);
    EXPECT_EQ(300, t[1].ms);
    EXPECT_EQ(AMODE_DECISION_COMPLETE, t[1].flags);
    // 0x200 after the early phase is event 3: in state 12 nothing, and the
    // timer goes on.
    r.ms = 1500;
    r.indication = [](int ms) { return ms == 100 ? 3u : ms == 200 ? 0x200u : 0u; };
    t = play(r);
    ASSERT_EQ(1u, t.size());
    EXPECT_EQ(AMODE_V22_CHOSEN, t[0].flags);
}

} // namespace
