// Call progress over spandsp's tones, block by block: dial tone then the
// digits, no dial tone, busy, the answer tone, the wait modifiers, blind
// dialling, a refused string, and what goes back to the line.
#include "lowspeed/callprog.h"
#include "lowspeed/tests/progress_fakes.h"

#include "controller/stream/strm_services.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

extern "C" {
// spandsp's own V.8 shares names with ours: only the parts needed, each
// after what it needs.
#include <spandsp/telephony.h>

#include <spandsp/logging.h>
#include <spandsp/super_tone_rx.h>
#include <spandsp/tone_generate.h>

#include <spandsp/dtmf.h>

#include <spandsp/modem_connect_tones.h>
}

namespace
{

const int kBlock = 160;
const int kBlocksPerSecond = 8000 / kBlock;

class Callprog : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        linux24::boot(linux24::BootOptions{});
        lowspeedCountry.reset();
        lowspeedCountry.noAnswerTimeout = 8;
        lowspeedSRegisters.reset();
        lowspeedSRegisters.values[7] = 60; // the answer-tone detector's carrier wait
        lowspeedPulse.reset();
    }
    void TearDown() override
    {
        CALLPROG_Delete();
        linux24::shutdown();
    }
};

// A source of received samples.
using Source = std::function<void(int16_t *, int)>;

Source silence()
{
    return [](int16_t *s, int n) { std::fill(s, s + n, 0); };
}

// Steady or cadenced tone pairs from spandsp's generator.
Source tonePair(int f1, int f2, int level, int onMs, int offMs)
{
    tone_gen_descriptor_t *d =
        tone_gen_descriptor_init(nullptr, f1, level, f2, level, onMs, offMs, 0, 0, 1);
    auto g = std::shared_ptr<tone_gen_state_t>(tone_gen_init(nullptr, d), tone_gen_free);
    tone_gen_descriptor_free(d);
    return [g](int16_t *s, int n) { tone_gen(g.get(), s, n); };
}

Source dialTone()
{
    return tonePair(350, 440, -13, 60000, 0);
}
Source busyTone()
{
    return tonePair(480, 620, -20, 500, 500);
}
Source answerTone()
{
    auto tx = std::shared_ptr<modem_connect_tones_tx_state_t>(
        modem_connect_tones_tx_init(nullptr, MODEM_CONNECT_TONES_ANS), modem_connect_tones_tx_free);
    return [tx](int16_t *s, int n) {
        const int got = modem_connect_tones_tx(tx.get(), s, n);
        std::fill(s + got, s + n, 0);
    };
}

struct Call {
    Call(const char *n, uint32_t b = 0, Source before = dialTone(), Source after = silence(),
         int s = 30, int blockSize = kBlock)
        : number(n), blind(b), beforeDigits(before), afterDigits(after), seconds(s),
          block(blockSize)
    {
    }
    const char *number;
    uint32_t blind;
    Source beforeDigits; // until the dialler ends
    Source afterDigits;
    int seconds;
    int block;
    // Replaces the received block at these block indices by a loud one.
    std::vector<int> loudBlocks;
};

struct Result {
    std::vector<int> messages; // per block
    std::vector<int16_t> sent;
    std::vector<int16_t> heard; // what was given as received
    int first(int message) const
    {
        for (size_t i = 0; i < messages.size(); ++i)
            if (messages[i] == message)
                return int(i);
        return -1;
    }
};

CallprogControl control(uint32_t blind)
{
    CallprogControl c{};
    c.readSRegister = QRBMDM_GetSRegister;
    c.blindDial = blind;
    c.v8bisOption = 1;
    return c;
}

Result run(const Call &call)
{
    Result r;
    const CallprogControl c = control(call.blind);
    EXPECT_EQ(CALLPROG_Create(&c), 0);
    CALLPROG_Init(0, 0);
    CALLPROG_Dial(call.number, &c);
    bool dialled = false;
    std::vector<int16_t> block(call.block);
    for (int b = 0; b < call.seconds * kBlocksPerSecond; ++b) {
        (dialled ? call.afterDigits : call.beforeDigits)(block.data(), call.block);
        for (int loud : call.loudBlocks)
            if (loud == b)
                std::fill(block.begin(), block.end(), 3000);
        r.heard.insert(r.heard.end(), block.begin(), block.end());
        const int m = CALLPROG_Progress(block.data(), call.block);
        r.messages.push_back(m);
        r.sent.insert(r.sent.end(), block.begin(), block.end());
        if (m == CALLPROG_END_DIALING || m == CALLPROG_END_DIALING_PARTIALLY)
            dialled = true;
    }
    return r;
}

std::string keysIn(const std::vector<int16_t> &s)
{
    dtmf_rx_state_t *rx = dtmf_rx_init(nullptr, nullptr, nullptr);
    std::vector<int16_t> x = s;
    dtmf_rx(rx, x.data(), int(x.size()));
    char got[128] = {};
    dtmf_rx_get(rx, got, sizeof(got) - 1);
    dtmf_rx_free(rx);
    return got;
}

bool silent(const std::vector<int16_t> &s, size_t from, size_t to)
{
    for (size_t i = from; i < to && i < s.size(); ++i)
        if (s[i])
            return false;
    return true;
}

TEST_F(Callprog, CallsEndAsTheLineAnswers)
{
    const struct {
        const char *name;
        Call call;
        int final;
        double notBefore, notAfter; // seconds
    } cases[] = {
        // S6 = 2: dial tone must come within 4 s.
        {"no dial tone", Call("T123", 0, silence()), CALLPROG_NO_DIAL_TONE, 4.0, 4.02},
        {"busy", Call("T123", 0, dialTone(), busyTone()), CALLPROG_BUSY, 3, 12},
        {"answer tone", Call("T123", 0, dialTone(), answerTone()), CALLPROG_MODEM_ANSWER, 3, 8},
        // S7 = 8 after the last digit.
        {"no answer", Call("T123", 0, dialTone(), silence()), CALLPROG_NO_RING, 10.5, 14},
        // Blind: dialling starts after S6 without listening.
        {"blind", Call("T1", 1, silence(), answerTone()), CALLPROG_MODEM_ANSWER, 2, 5},
        {"refused", Call("T12x"), CALLPROG_ERROR, 0, 0.02},
        // The silence wait gives the busy message after S7.
        {"quiet answer never", Call("T1@2", 0, dialTone(), busyTone()), CALLPROG_BUSY, 3, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.call);
        const int at = r.first(c.final);
        ASSERT_GE(at, 0);
        EXPECT_GE(at + 1, int(c.notBefore * kBlocksPerSecond + 0.5));
        EXPECT_LE(at + 1, int(c.notAfter * kBlocksPerSecond + 0.5));
        // State 6 repeats the message on every later block.
        for (size_t i = size_t(at); i < r.messages.size(); ++i)
            ASSERT_EQ(r.messages[i], c.final) << i;
        // Only the dialler's samples went out.
        if (c.final == CALLPROG_ERROR) {
            EXPECT_TRUE(silent(r.sent, 0, r.sent.size()));
            EXPECT_FALSE(silent(r.heard, 0, r.heard.size()));
        }
        CALLPROG_Delete();
    }
}

TEST_F(Callprog, DialToneThenTheDigits)
{
    const Result r = run(Call("T0123456789*#ABCD", 0, dialTone(), silence(), 6));
    const int dialling = r.first(CALLPROG_DIALING);
    // The dial tone's validation time is 2.5 s.
    EXPECT_GE(dialling + 1, int(2.5 * kBlocksPerSecond));
    EXPECT_LT(dialling + 1, 4 * kBlocksPerSecond);
    EXPECT_TRUE(silent(r.sent, 0, size_t(dialling) * kBlock));
    EXPECT_EQ(keysIn(r.sent), "0123456789*#ABCD");
    // 16 tones of 100 ms, 15 gaps of 100 ms.
    const int end = r.first(CALLPROG_END_DIALING);
    EXPECT_NEAR(end - dialling, 31 * kBlocksPerSecond / 10, 2);
    EXPECT_TRUE(silent(r.sent, size_t(end + 1) * kBlock, r.sent.size()));
}

TEST_F(Callprog, TheNoiseFilterStopsOnceDialToneIsHeard)
{
    // The filter is a low-pass below the answer tone: it must not stay.
    lowspeedCountry.noiseFilter = 1;
    const Result r = run(Call("T1", 0, dialTone(), answerTone(), 10));
    EXPECT_GE(r.first(CALLPROG_MODEM_ANSWER), 0);
}

// Dial tone for the first `blocks` blocks, then silence.
Source dialToneFor(int blocks)
{
    auto left = std::make_shared<int>(blocks);
    Source tone = dialTone();
    return [left, tone](int16_t *s, int n) {
        if ((*left)-- > 0)
            tone(s, n);
        else
            std::fill(s, s + n, 0);
    };
}

// The block in which the n-th tone (from 0) begins.
int toneStart(const std::vector<int16_t> &s, int n)
{
    size_t i = 0;
    for (int k = 0;; ++k) {
        while (i < s.size() && s[i] == 0)
            ++i;
        if (i >= s.size())
            return -1;
        if (k == n)
            return int(i / kBlock);
        while (i < s.size() && (s[i] != 0 || (i + 1 < s.size() && s[i + 1] != 0)))
            ++i;
    }
}

TEST_F(Callprog, QuietAnswerNeedsFiveSecondsAndALoudBlockRestartsIt)
{
    // "@" after the first digit; the line is quiet from 3.5 s on.
    const int quietFrom = 175;
    Call quiet("T1@2", 0, dialToneFor(quietFrom), silence(), 15);
    const Result plain = run(quiet);
    EXPECT_EQ(keysIn(plain.sent), "12");
    EXPECT_NEAR(toneStart(plain.sent, 1), quietFrom + 5 * kBlocksPerSecond, 2);
    CALLPROG_Delete();
    // A loud block 2 s into the quiet restarts the count.
    Call loud("T1@2", 0, dialToneFor(quietFrom), silence(), 15);
    loud.loudBlocks = {quietFrom + 2 * kBlocksPerSecond};
    const Result r = run(loud);
    EXPECT_EQ(keysIn(r.sent), "12");
    EXPECT_NEAR(toneStart(r.sent, 1), quietFrom + 7 * kBlocksPerSecond, 2);
}

TEST_F(Callprog, BongWaitEndsAfterSixtySeconds)
{
    const Result r = run(Call("T1$2", 0, dialTone(), silence(), 70));
    const int dialling = r.first(CALLPROG_DIALING);
    const int busy = r.first(CALLPROG_BUSY);
    ASSERT_GE(busy, 0);
    // From the first digit: its 100 ms, then 60 s.
    EXPECT_NEAR(busy - dialling, 60 * kBlocksPerSecond + 5, 8);
    EXPECT_EQ(keysIn(r.sent), "1");
}

TEST_F(Callprog, WaitForDialToneListensAgain)
{
    // Dial tone stays on: "W" hears it again and dialling goes on.
    Result r = run(Call("T1W2", 0, dialTone(), silence(), 12));
    EXPECT_EQ(keysIn(r.sent), "12");
    EXPECT_GE(r.first(CALLPROG_END_DIALING), 0);
    CALLPROG_Delete();
    // A line that falls silent after the first digit: no dial tone.
    Call c("T1W2", 0, dialTone(), silence(), 12);
    bool first = true;
    int blocks = 0;
    Source tone = dialTone();
    c.beforeDigits = [&](int16_t *s, int n) {
        if (first && ++blocks > 4 * kBlocksPerSecond)
            first = false;
        if (first)
            tone(s, n);
        else
            std::fill(s, s + n, 0);
    };
    r = run(c);
    EXPECT_EQ(keysIn(r.sent), "1");
    EXPECT_GE(r.first(CALLPROG_NO_DIAL_TONE), 0);
}

TEST_F(Callprog, ASemicolonEndsPartiallyAndTheNextDialGoesOn)
{
    const Result r = run(Call("T12;", 0, dialTone(), silence(), 6));
    const int partly = r.first(CALLPROG_END_DIALING_PARTIALLY);
    ASSERT_GE(partly, 0);
    EXPECT_EQ(r.first(CALLPROG_NO_RING), -1); // state 7 never times out
    // The next dial goes straight on dialling, without dial tone.
    const CallprogControl c = control(0);
    CALLPROG_Dial("T3", &c);
    std::vector<int16_t> sent;
    int16_t block[kBlock];
    int end = -1;
    for (int b = 0; b < kBlocksPerSecond && end < 0; ++b) {
        std::fill(block, block + kBlock, 0);
        if (CALLPROG_Progress(block, kBlock) == CALLPROG_END_DIALING)
            end = b;
        sent.insert(sent.end(), block, block + kBlock);
    }
    EXPECT_EQ(keysIn(sent), "3");
    EXPECT_LE(end, 6);
}

TEST_F(Callprog, NamesBoundsAndALongBlock)
{
    EXPECT_STREQ(CALLPROG_Status_string(0), "CALLPROG_NO_MESSAGE");
    EXPECT_STREQ(CALLPROG_Status_string(15), "CALLPROG_V8BIS_MODEM_ANSWER");
    EXPECT_STREQ(CALLPROG_Status_string(16), "CALLPROG_MAX_MESSAGES");
    EXPECT_EQ(CALLPROG_Status_string(17), nullptr);
    EXPECT_EQ(CALLPROG_Status_string(-1), nullptr);
    // Without an S-register reader a dial does nothing: the dialler never
    // runs and state 1 times out as created (10 s default, no dial string).
    CallprogControl none = control(0);
    none.readSRegister = nullptr;
    CALLPROG_Create(&none);
    EXPECT_EQ(CALLPROG_Dial("T1", &none), 0);
    int16_t block[2 * kBlock];
    for (int b = 0; b < 3 * kBlocksPerSecond; ++b) {
        std::fill(block, block + kBlock, 0);
        EXPECT_EQ(CALLPROG_Progress(block, kBlock), CALLPROG_NO_MESSAGE);
    }
    EXPECT_TRUE(lowspeedPulse.makes.empty()); // no dialler was created
    // A block over 160 samples: the rest goes out silent.
    const Result r = run(Call("T1", 1, silence(), silence(), 3, 2 * kBlock));
    bool tone = false;
    for (size_t b = 0; b < r.sent.size(); b += 2 * kBlock) {
        tone = tone || !silent(r.sent, b, b + kBlock);
        EXPECT_TRUE(silent(r.sent, b + kBlock, b + 2 * kBlock));
    }
    EXPECT_TRUE(tone);
}

} // namespace
