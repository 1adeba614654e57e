// The dialled-number blacklist in the controller: failures counted from the
// line notifications, blocks that end on time (also across a wrap of the
// microsecond clock), the pause after a hang-up, and the *B report.
#include "controller/at/tests/controller_fixture.h"

#include <cstring>

#include "controller/registry/registry.h"

namespace
{

struct Rules {
    unsigned enabled, attempts, minutes, pause;
};

class BlacklistTest : public ControllerTest
{
  protected:
    // The country record's rules reach the registers; the list is built for
    // them at the next Open.
    void rules(const Rules &r)
    {
        reopenWith(0);
        modem_->SRegs().set_internal(201, r.attempts);
        modem_->SRegs().set_internal(202, r.minutes);
        modem_->SRegs().set_internal(203, r.pause);
        reopenWith(r.enabled);
        modem_->SRegs().set_internal(13, 0); // no echo, as the fixture has it
        stream().take_calls();
        received();
    }
    void reopenWith(unsigned s200)
    {
        int opened = -1;
        in_kernel([&] {
            modem_->Close();
            modem_->SRegs().set_internal(200, s200);
            opened = modem_->Open();
        });
        ASSERT_EQ(opened, 0);
    }
    clModemBlackList &list() { return *modem_->BlackList(); }
    // Milliseconds until the 32-bit microsecond clock wraps next.
    unsigned long long msToWrap()
    {
        unsigned now = 0;
        in_kernel([&] { now = sysdep_get_utime(); });
        return ((1ull << 32) - now) / 1000;
    }

    // What the dial command does once the number passed its other checks:
    // refused, or dialled now or after the pause.  Answers 0, -2 or -3.
    int dial(const std::string &number, bool isNew = true)
    {
        int answer = 0;
        in_kernel([&] {
            modem_->SetNumber(number.c_str());
            if (!list().IsPhoneMayBeCalled(number.c_str()))
                answer = list().RefusedAnswer();
            else
                list().CheckAndDailAfterTimeOut(isNew ? 1 : 0);
        });
        return answer;
    }
    bool dialled(const std::string &number)
    {
        const std::string call =
            "CommDial " + std::to_string(unsigned(number[0])) + " " + number.substr(1);
        const bool was = stream().called(call);
        stream().take_calls();
        return was;
    }
    // A dial that the line reports busy.
    void failedCall(const std::string &number)
    {
        ASSERT_EQ(dial(number), 0);
        ASSERT_TRUE(dialled(number));
        stream().line(3);
        received();
    }
    std::string report()
    {
        received();
        int answer = 0;
        in_kernel([&] { answer = list().Print(); });
        EXPECT_EQ(answer, CMD_OK);
        return received();
    }
    void setString(unsigned id, const char *text)
    {
        const std::string name = std::to_string(id);
        int stored = -1;
        in_kernel([&] {
            const int key = modem_->OpenModemKey("Strings1", true);
            stored = RegSetValueEx(key, name.c_str(), 0, REG_SZ, text,
                                   static_cast<int>(std::strlen(text) + 1));
            RegCloseKey(key);
        });
        ASSERT_EQ(stored, 0);
    }
};

TEST_F(BlacklistTest, OffByDefaultAllowsEverythingAndDialsAtOnce)
{
    EXPECT_EQ(list().Enabled(), 0u);
    EXPECT_EQ(list().Slots(), 0u);
    for (int i = 0; i < 10; ++i)
        failedCall("T5551234");
    EXPECT_EQ(dial("T5551234", false), 0);
    EXPECT_TRUE(dialled("T5551234"));
    int answer = 0;
    in_kernel([&] { answer = list().Print(); });
    EXPECT_EQ(answer, CMD_ERROR) << "*B answers ERROR while the list is off";
}

TEST_F(BlacklistTest, BlockedAfterTheAttemptLimitWithTheAnswerOfItsDuration)
{
    const struct {
        unsigned minutes;
        int refused;
    } cases[] = {{120, CMD_BLACKLISTED}, {255, CMD_DELAYED}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.minutes);
        rules({1, 2, c.minutes, 0});
        EXPECT_EQ(list().Slots(), 20u) << "slots from string 77";
        failedCall("T5551234");
        failedCall("P5551234"); // the mode letter does not make another number
        EXPECT_EQ(dial("T5551234"), 0) << "two failures are allowed";
        EXPECT_TRUE(dialled("T5551234"));
        stream().line(1); // no carrier: the third failure blocks
        EXPECT_EQ(dial("T5551234"), c.refused);
        EXPECT_EQ(dial("P5551234"), c.refused);
        EXPECT_FALSE(dialled("T5551234"));
        EXPECT_EQ(dial("T5550000"), 0) << "other numbers stay allowed";
        EXPECT_TRUE(dialled("T5550000"));
        stream().line(1);
    }
}

TEST_F(BlacklistTest, OnlyFailuresOfOwnDialsCount)
{
    rules({1, 0, 120, 0});
    // A busy line without a dial of ours, and a call that connected and
    // then lost its carrier.
    stream().line(3);
    EXPECT_EQ(dial("T777"), 0);
    stream().stream(17);
    stream().line(1);
    EXPECT_EQ(dial("T777"), 0) << "a connected call is no failure";
    // Codes that are no failure: ring, OK.
    stream().line(7);
    stream().line(13);
    stream().line(11); // time-out: the first failure with a limit of 0 blocks
    EXPECT_EQ(dial("T777"), CMD_BLACKLISTED);
}

TEST_F(BlacklistTest, BlockEndsAfterItsDuration)
{
    rules({1, 0, 3, 0});
    failedCall("T123");
    EXPECT_EQ(dial("T123"), CMD_BLACKLISTED);
    clock_run_for(3 * 60000);
    EXPECT_EQ(dial("T123"), CMD_BLACKLISTED) << "still blocked at exactly three minutes";
    clock_run_for(20);
    EXPECT_EQ(dial("T123"), 0);
    EXPECT_TRUE(dialled("T123"));
}

TEST_F(BlacklistTest, BlockForEverStaysUntilTheListIsRebuilt)
{
    rules({1, 0, 255, 0});
    failedCall("T123");
    clock_run_for(5 * 60 * 60000);
    EXPECT_EQ(dial("T123"), CMD_DELAYED);
    EXPECT_EQ(report(), "No. Called Blocked Phone\n\r1   00     *       T123\n\r");
    reopenWith(0);
    reopenWith(1);
    EXPECT_EQ(dial("T123"), 0);
}

TEST_F(BlacklistTest, DefaultBlockEndsOnTimeAcrossTheMicrosecondClockWrap)
{
    // The block starts half an hour before the 32-bit microsecond clock
    // wraps and lasts the default 120 minutes, longer than the wrap.
    rules({1, 0, 120, 0});
    const unsigned long long to_wrap_ms = msToWrap();
    clock_run_for(to_wrap_ms >= 30 * 60000 ? to_wrap_ms - 30 * 60000
                                           : to_wrap_ms + 4294967ull - 30 * 60000);
    failedCall("T5551234");

    clock_run_for(60 * 60000);
    EXPECT_EQ(dial("T5551234"), CMD_BLACKLISTED) << "an hour in, past the wrap";
    EXPECT_EQ(report(), "No. Called Blocked Phone\n\r1   00    60min.   T5551234\n\r");
    clock_run_for(59 * 60000 + 30000);
    EXPECT_EQ(report(), "No. Called Blocked Phone\n\r1   00     1min.   T5551234\n\r");
    EXPECT_EQ(dial("T5551234"), CMD_BLACKLISTED);
    clock_run_for(30000 + 20);
    EXPECT_EQ(dial("T5551234"), 0) << "free after 120 minutes";
    EXPECT_TRUE(dialled("T5551234"));
    EXPECT_EQ(report(), "") << "nothing recorded, nothing printed";
}

TEST_F(BlacklistTest, LongBlockWithoutAnyActivityEndsOnTime)
{
    // 200 minutes without a dial, a report or a notification: nearly three
    // wraps of the microsecond clock pass unseen by the list itself.
    rules({1, 0, 200, 0});
    failedCall("T5551234");
    clock_run_for(200 * 60000);
    EXPECT_EQ(dial("T5551234"), CMD_BLACKLISTED);
    clock_run_for(20);
    EXPECT_EQ(dial("T5551234"), 0);
}

TEST_F(BlacklistTest, PauseAfterHangUpForTheSameNumber)
{
    rules({1, 5, 120, 30});
    failedCall("T5551234"); // the busy line hangs up
    clock_run_for(10000);
    EXPECT_EQ(dial("T5551234", false), 0);
    EXPECT_FALSE(dialled("T5551234"));
    clock_run_for(19800);
    EXPECT_FALSE(dialled("T5551234"));
    clock_run_for(200);
    EXPECT_TRUE(dialled("T5551234")) << "dialled 30 s after the hang-up";
    EXPECT_EQ(list().Dialling(), 1u);

    // A new number does not wait when the pause is above 10 s.
    stream().line(3);
    clock_run_for(1000);
    EXPECT_EQ(dial("T5550000", true), 0);
    EXPECT_TRUE(dialled("T5550000"));
}

TEST_F(BlacklistTest, ShortPauseHoldsEveryNumber)
{
    rules({1, 5, 120, 5});
    clock_run_for(5000); // the pause counts from the start before any hang-up
    failedCall("T1");
    clock_run_for(2000);
    EXPECT_EQ(dial("T2", true), 0);
    clock_run_for(2990);
    EXPECT_FALSE(dialled("T2"));
    clock_run_for(10);
    EXPECT_TRUE(dialled("T2"));
    // Later than the pause: at once.
    stream().line(3);
    clock_run_for(6000);
    EXPECT_EQ(dial("T3", false), 0);
    EXPECT_TRUE(dialled("T3"));
}

TEST_F(BlacklistTest, PauseCountsAcrossTheMicrosecondClockWrap)
{
    rules({1, 5, 120, 30});
    const unsigned long long to_wrap_ms = msToWrap();
    clock_run_for(to_wrap_ms >= 5000 ? to_wrap_ms - 5000 : to_wrap_ms + 4294967ull - 5000);
    failedCall("T42"); // hang-up 5 s before the wrap
    clock_run_for(10000);
    EXPECT_EQ(dial("T42", false), 0);
    clock_run_for(19800);
    EXPECT_FALSE(dialled("T42"));
    clock_run_for(200);
    EXPECT_TRUE(dialled("T42"));
}

TEST_F(BlacklistTest, DelayedDialEndsWithTheCall)
{
    rules({1, 5, 120, 30});
    failedCall("T9");
    EXPECT_EQ(dial("T9", false), 0);
    ASSERT_NE(list().DelayedDial(), nullptr);
    EXPECT_TRUE(list().DelayedDial()->IsPending());
    command("ATH"); // the controller goes idle
    clock_run_for(40000);
    EXPECT_FALSE(dialled("T9"));
    EXPECT_EQ(list().Dialling(), 0u);
}

TEST_F(BlacklistTest, ReportListsEveryRecordInSlotOrder)
{
    rules({1, 1, 120, 0});
    failedCall("T111");
    clock_run_for(90000);
    failedCall("T222");
    failedCall("T222"); // blocked, 120 minutes from now
    clock_run_for(60000);
    EXPECT_EQ(report(), "No. Called Blocked Phone\n\r"
                        "1   01             T111\n\r"
                        "2   01   119min.   T222\n\r");
}

TEST_F(BlacklistTest, StarBCommandPrintsTheReport)
{
    EXPECT_EQ(command("AT*B"), "\r\nERROR\r\n") << "the list is off";
    rules({1, 3, 120, 0});
    EXPECT_EQ(command("AT*B"), "\r\nOK\r\n") << "an empty list prints nothing";
    failedCall("T555");
    EXPECT_EQ(command("at*b"), "No. Called Blocked Phone\n\r1   01             T555\n\r\r\nOK\r\n");
    EXPECT_EQ(command("AT*"), "\r\nERROR\r\n");
}

TEST_F(BlacklistTest, FullListRecordsNoNewNumber)
{
    setString(77, "2");
    rules({1, 0, 120, 0});
    EXPECT_EQ(list().Slots(), 2u);
    failedCall("T1");
    failedCall("T2");
    failedCall("T3");
    EXPECT_EQ(dial("T3"), 0) << "no slot was free for it";
    EXPECT_EQ(dial("T1"), CMD_BLACKLISTED);
    EXPECT_EQ(dial("T2"), CMD_BLACKLISTED);
}

TEST_F(BlacklistTest, SlotCountFromTheRegistryIsBounded)
{
    setString(77, "4000000000");
    rules({1, 0, 120, 0});
    EXPECT_EQ(list().Slots(), unsigned(clModemBlackList::MAX_SLOTS));
}

TEST_F(BlacklistTest, ChangedLimitsTakeEffectWhenTheListIsRebuilt)
{
    rules({1, 0, 120, 0});
    modem_->SRegs().set_internal(201, 5);
    reopenWith(1); // S200 unchanged: same list, same limit
    failedCall("T5");
    EXPECT_EQ(dial("T5"), CMD_BLACKLISTED);
    reopenWith(2); // another S200: rebuilt with S201 = 5
    failedCall("T5");
    EXPECT_EQ(dial("T5"), 0);
}

} // namespace
