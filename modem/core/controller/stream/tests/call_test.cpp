// The call-progress adapter in virtual time: dials through the stream API,
// periods from the interrupt path, the call-progress controller on a silent
// line or playing a list of messages, and the line states the controller is
// told.
#include <string>
#include <vector>

#include "lowspeed/callprog.h"
#include "stream_fixture.h"

namespace
{

class Call : public StreamFixture
{
  protected:
    void SetUp() override
    {
        StreamFixture::SetUp();
        in_kernel([] {
            openIdle();
            fake_hal::setProperty(STRM_HWPROP_PTC_SIZE, 160);
        });
        fake_ctl::reset_notes();
    }

    // Periods of 160 samples (20 ms) for `ms` milliseconds.
    static void periods(unsigned ms)
    {
        for (unsigned t = 0; t < ms; t += 20) {
            in_kernel([] { STRM_IRQ_OnInterrupt(0, QRBHAL_EVENT_PERIOD); });
            linux24::run_for(20);
        }
    }

    static void dial(uint8_t resultSet, uint8_t dialToneWait, char mode, const char *number)
    {
        in_kernel([&] {
            fake_ctl::sreg(SREG_RESULT_SET) = resultSet;
            fake_ctl::sreg(SREG_DIAL_TONE_WAIT) = dialToneWait;
            fake_ctl::sreg(SREG_CARRIER_WAIT) = 3;
            ASSERT_EQ(0, QRBSTRM_CommDial(0, mode, number));
        });
    }

    static void hangUp()
    {
        in_kernel([] { QRBSTRM_CommSetHook(0, 1); });
        linux24::run_until_idle();
        fake_ctl::reset_notes();
    }

    // The line states told so far, in order.
    static std::vector<uint32_t> lineStates()
    {
        std::vector<uint32_t> out;
        for (const auto &n : fake_ctl::notes())
            if (n.kind == 'L')
                out.push_back(n.code);
        return out;
    }
    static uint32_t lastLineState()
    {
        std::vector<uint32_t> s = lineStates();
        return s.empty() ? 0 : s.back();
    }
};

TEST_F(Call, DialOnTheSilentLineEndsByItself)
{
    const struct {
        uint8_t resultSet, dialToneWait;
        const char *number;
        uint32_t state;
        unsigned notBeforeMs; // no result before this
    } cases[] = {
        {4, 2, "5551234", STRM_LINE_NO_DIALTONE, 4000}, // S6 + 2 s
        {2, 5, "5551234", STRM_LINE_NO_DIALTONE, 7000},
        {3, 2, "5551234", STRM_LINE_NO_ANSWER, 5000}, // blind: S6, then S7 = 3 after dialling
        {4, 0, "5551234", STRM_LINE_NO_ANSWER, 3000}, // no dial-tone wait: blind
        {3, 2, "123;", STRM_LINE_DIAL_CONTINUES, 2000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        SCOPED_TRACE(int(c.resultSet));
        dial(c.resultSet, c.dialToneWait, 'T', c.number);
        periods(c.notBeforeMs - 40);
        EXPECT_NE(c.state, lastLineState()) << "not before its time";
        periods(400);
        EXPECT_EQ(c.state, lastLineState());
        hangUp();
    }
}

TEST_F(Call, ADialAfterASemicolonGoesOnWithTheSameCallProgress)
{
    dial(3, 2, 'T', "5551234;");
    periods(2400);
    EXPECT_EQ(uint32_t(STRM_LINE_DIAL_CONTINUES), lastLineState());
    in_kernel([] { ASSERT_EQ(0, QRBSTRM_CommDial(0, 'T', "678")); });
    periods(200);
    EXPECT_EQ(1u, g_standinCallProgress.creates);
    EXPECT_EQ(2u, g_standinCallProgress.dials);
    EXPECT_STREQ("5551234678", g_standinCallProgress.dialled);
    EXPECT_EQ(uint32_t(STRM_LINE_DIALLING), SmgrStatus.lineState);
    periods(3200);
    EXPECT_EQ(uint32_t(STRM_LINE_NO_ANSWER), lastLineState());
    linux24::run_for(20);
    EXPECT_EQ(1u, g_standinCallProgress.deletes); // the "Delete Callprog" event
}

TEST_F(Call, MessagesGiveTheirLineStatesAndEndCallProgressWhenFinal)
{
    const struct {
        int message;
        uint32_t state; // 0: none told
        bool final;
    } cases[] = {
        {0, 0, false}, {7, 0, false},  {1, 15, true},   {6, 15, true}, {2, 10, true}, {3, 2, false},
        {4, 2, false}, {5, 5, false},  {8, 6, true},    {9, 6, true},  {10, 3, true}, {11, 3, true},
        {12, 9, true}, {13, 11, true}, {14, 13, false}, {15, 6, true}, {42, 9, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        g_standinCallProgress = StandinCallProgress{};
        const int script[] = {c.message};
        g_standinCallProgress.script = script;
        g_standinCallProgress.scriptLength = 1;
        bool v8bisAtReport = false;
        fake_ctl::duringNextNotification([&] { v8bisAtReport = IsV8BisRequired() != 0; });
        dial(4, 2, 'T', "1");
        periods(40); // the dial, then one message
        EXPECT_EQ(c.state, lastLineState());
        EXPECT_EQ(c.final ? 1u : 0u, g_standinCallProgress.deletes);
        EXPECT_EQ(c.final ? 0u : 1u, SmgrStatus.callProgressStarted);
        if (c.message == 15) {
            EXPECT_TRUE(v8bisAtReport) << "the V.8bis flag is set before the report";
        }
        in_kernel([] { AcknowledgeV8BisRequirement(); });
        hangUp();
    }
    g_standinCallProgress.script = nullptr;
}

TEST_F(Call, OnlyTheFirstFinalMessageOfADialIsActedOn)
{
    // Call progress repeats its final message until "Delete Callprog" runs.
    const int script[] = {CALLPROG_DIALING, CALLPROG_BUSY};
    g_standinCallProgress.script = script;
    g_standinCallProgress.scriptLength = 2;
    dial(4, 2, 'T', "1");
    for (int i = 0; i < 6; ++i)
        in_kernel([] { STRM_IRQ_OnInterrupt(0, QRBHAL_EVENT_PERIOD); });
    EXPECT_EQ(lineStates(), (std::vector<uint32_t>{STRM_LINE_DIALLING, STRM_LINE_BUSY}));
    linux24::run_until_idle();
    EXPECT_EQ(1u, g_standinCallProgress.deletes);
    EXPECT_EQ(lineStates(), (std::vector<uint32_t>{STRM_LINE_DIALLING, STRM_LINE_BUSY}));
    g_standinCallProgress.script = nullptr;
    hangUp();
}

TEST_F(Call, PulseDigitsGoToTheDiallerOneAtATime)
{
    in_kernel([] { fake_ctl::sreg(148) = 50; }); // a 500 ms gap between digits
    dial(3, 0, 'P', "37");
    periods(200);
    std::vector<uintptr_t> digits;
    for (const auto &p : fake_hal::setProps())
        if (p.first == 34)
            digits.push_back(p.second);
    // the second digit waits while the first is out
    EXPECT_EQ(std::vector<uintptr_t>{3}, digits);
    in_kernel([] { fake_hal::setProperty(34, 0); }); // the digit is out
    auto dialledDigits = [] {
        size_t n = 0;
        for (const auto &p : fake_hal::setProps())
            n += p.first == 34;
        return n;
    };
    periods(440);
    EXPECT_EQ(1u, dialledDigits()) << "the next digit waits for the gap";
    periods(100);
    digits.clear();
    bool last = false, makeAndBreak = false;
    for (const auto &p : fake_hal::setProps()) {
        if (p.first == 34)
            digits.push_back(p.second);
        last |= p.first == 110 && p.second == 1;
        makeAndBreak |= p.first == 33;
    }
    EXPECT_EQ((std::vector<uintptr_t>{3, 7}), digits);
    EXPECT_TRUE(last);
    EXPECT_TRUE(makeAndBreak);
    EXPECT_STREQ("37", g_standinCallProgress.dialled);
}

TEST_F(Call, ABlockLargerThanThePeriodBuffersIsRefused)
{
    dial(3, 0, 'T', "1");
    in_kernel([] { fake_hal::setProperty(STRM_HWPROP_PTC_SIZE, STRM_PERIOD_SAMPLES_MAX + 1); });
    const size_t before = fake_hal::calls().size();
    periods(100);
    for (size_t i = before; i < fake_hal::calls().size(); ++i)
        EXPECT_NE("Write", fake_hal::calls()[i].op);
    EXPECT_EQ(0u, g_standinCallProgress.dials);
}

} // namespace
