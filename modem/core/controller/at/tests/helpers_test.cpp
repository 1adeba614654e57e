// Allowed numbers, adaptive answer and the #UD listing.
#include "controller/at/tests/controller_fixture.h"

#include <cstring>

#include "controller/registry/registry.h"

namespace
{

// ---- allowed numbers ---------------------------------------------------------

class AllowedNumbers : public KernelTest
{
};

// An entry is compared with the end of the dialled digits, after everything that is not a digit
// has been dropped. "T1234" is refused because 1234 ends in 234, not 123, while "TW!@4-5-6-7"
// reduces to 4567 and matches the second entry.
TEST_F(AllowedNumbers, DialStringsAgainstTheList)
{
    in_kernel([&] {
        // Build takes no count, so the 0 marks the end of the list.
        const uint32_t numbers[] = {123, 4567, 0};
        clAllowedNumbers list;
        list.Build(1, numbers);
        const struct {
            const char *dial;
            int allowed;
        } cases[] = {
            {"T9,0123", 1}, // digits only: 90123 ends in 123
            {"T1234", 0},
            {"P4567", 1},
            {"T123", 1},
            {"T23", 0}, // an entry longer than the number
            {"TW!@4-5-6-7", 1},
            {"T", 0}, // no digits at all
            {"", 1},  // no dial string
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.dial);
            EXPECT_EQ(list.IsAllowed(c.dial), c.allowed);
        }
        // A null dial string counts as no dial string, like "" in the table, whereas "T" is a dial
        // string without digits and is refused.
        EXPECT_EQ(list.IsAllowed(nullptr), 1);
    });
}

TEST_F(AllowedNumbers, DisabledOrEmptyAllowsEverything)
{
    in_kernel([&] {
        const uint32_t numbers[] = {123, 0};
        clAllowedNumbers list;
        // With 0 as its first argument the check is off, so 999 passes although the list holds
        // only 123.
        list.Build(0, numbers);
        EXPECT_EQ(list.IsAllowed("T999"), 1);
        list.Open(); // the module's settings: off
        EXPECT_EQ(list.IsAllowed("T999"), 1);
        EXPECT_EQ(list.IsAllowed("T99;"), 1);
        EXPECT_STREQ(list.PartialNumber(), "") << "a disabled list keeps no partial number";
    });
}

TEST_F(AllowedNumbers, PartialNumbersAddUpAndAreBounded)
{
    in_kernel([&] {
        const uint32_t numbers[] = {5550123, 0};
        clAllowedNumbers list;
        list.Build(1, numbers);
        // The trailing semicolon marks an unfinished number: its digits are kept and the part is
        // allowed without a match.
        EXPECT_EQ(list.IsAllowed("T555;"), 1);
        EXPECT_EQ(list.IsAllowed("T01;"), 1);
        EXPECT_STREQ(list.PartialNumber(), "55501");
        // 555, 01 and 23 join to 5550123, which is on the list.
        EXPECT_EQ(list.IsAllowed("T23"), 1);
        EXPECT_STREQ(list.PartialNumber(), "") << "cleared by the completing dial";
        // The same part is now judged alone, which shows that nothing of the earlier number
        // lingers.
        EXPECT_EQ(list.IsAllowed("T23"), 0);

        // Parts far longer than a number: the newest digits are kept.
        const std::string part = "T" + std::string(70, '9') + ";";
        // Five parts of 70 digits make 350, far more than ENTRY - 1, so old digits must give way.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(list.IsAllowed(part.c_str()), 1);
        EXPECT_EQ(std::strlen(list.PartialNumber()), size_t(clAllowedNumbers::ENTRY - 1));
        // The kept nines now end in 5550123, so the final part matches although the buffer was
        // full.
        EXPECT_EQ(list.IsAllowed("T555;"), 1);
        EXPECT_EQ(list.IsAllowed("T0123"), 1);
        EXPECT_EQ(list.IsAllowed(("T" + std::string(100, '7') + "5550123;").c_str()), 1);
        // Of 107 digits the last 79 remain: 72 sevens and the seven digits of the entry.
        EXPECT_STREQ(list.PartialNumber(), (std::string(72, '7') + "5550123").c_str());
        list.ClearPartialDialNumber();
        EXPECT_STREQ(list.PartialNumber(), "");
    });
}

class HelpersTest : public ControllerTest
{
};

TEST_F(HelpersTest, HangUpResetAndFactoryDefaultsClearThePartialNumber)
{
    const uint32_t numbers[] = {1, 0};
    for (const char *line : {"ATH", "ATZ", "AT&F"}) {
        SCOPED_TRACE(line);
        in_kernel([&] {
            modem_->AllowedNumbers().Build(1, numbers);
            modem_->AllowedNumbers().IsAllowed("T12;");
        });
        // Confirms there is something to clear; otherwise the check after the command could pass
        // without the command doing anything.
        ASSERT_STREQ(modem_->AllowedNumbers().PartialNumber(), "12");
        command(line);
        EXPECT_STREQ(modem_->AllowedNumbers().PartialNumber(), "");
        clock_run_for(500); // the queued OK
    }
}

// ---- adaptive answer ---------------------------------------------------------

TEST_F(HelpersTest, AdaptiveAnswerDataCallerGetsDataAndWaitsForO)
{
    command("ATS150=1");
    command("ATS151=1");
    // No result code yet: the answer stays pending until the stream layer sends a notification.
    EXPECT_EQ(command("ATA"), "");
    EXPECT_EQ(S(150), 0u) << "the answer runs in data class";
    EXPECT_EQ(S(49), 1u);
    EXPECT_EQ(modem_->GetSubState(), unsigned(MDM_SUB_DATA_ANSWER));

    // Has to be in place before the connection is reported: ATO below answers CONNECT 28800, while
    // the tests that leave S38 alone get a bare CONNECT.
    modem_->SRegs().set_internal(38, 21);
    stream().stream(17);
    EXPECT_EQ(received(), "\r\nDATA\r\n");
    // A data caller leaves the modem online but still taking commands, so there is no escape
    // detector until ATO goes to the data state.
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_ONLINE_COMMAND));
    EXPECT_EQ(modem_->EscapeDetector(), nullptr);
    EXPECT_EQ(S(49), 0u);

    // Commands run until the host sends O.
    EXPECT_EQ(command("ATE0"), "\r\nOK\r\n");
    EXPECT_EQ(command("ATO"), "\r\nCONNECT 28800\r\n");
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_ONLINE));
    EXPECT_NE(modem_->EscapeDetector(), nullptr);

    stream().stream(21); // carrier lost: idle, the fax class comes back
    EXPECT_EQ(S(150), 1u);
    EXPECT_EQ(S(49), 0u);
}

// Unlike the data caller, a fax caller needs no O: one notification yields FAX and CONNECT, puts
// the fax class back and goes online.
TEST_F(HelpersTest, AdaptiveAnswerFaxCallerGetsFaxThenConnect)
{
    command("ATS150=1");
    command("ATS151=1");
    command("ATA");
    stream().stream(32);
    EXPECT_EQ(received(), "\r\nFAX\r\n\r\nCONNECT\r\n");
    EXPECT_EQ(S(150), 1u);
    EXPECT_EQ(S(32), 100u);
    EXPECT_EQ(S(49), 0u);
    EXPECT_EQ(modem_->GetSubState(), unsigned(MDM_SUB_FAX));
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_ONLINE));
}

TEST_F(HelpersTest, AnswerWithoutAdaptiveAnswerKeepsItsClass)
{
    command("ATS150=1"); // fax class, S151 = 0
    command("ATA");
    EXPECT_EQ(S(150), 1u);
    EXPECT_EQ(S(49), 0u);
    EXPECT_EQ(modem_->GetSubState(), unsigned(MDM_SUB_FAX));
    stream().stream(32);
    EXPECT_EQ(received(), "\r\nCONNECT\r\n");
    stream().stream(34);
    // Drops whatever the end of the fax call printed, so the second half compares only its own
    // output.
    received();

    command("ATS150=0");
    command("ATS151=1"); // data class: S151 alone arms nothing
    command("ATA");
    stream().stream(17);
    EXPECT_EQ(received(), "\r\nCONNECT\r\n");
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_ONLINE));
}

TEST_F(HelpersTest, HangUpDuringAdaptiveAnswerRestoresTheClass)
{
    command("ATS150=1");
    command("ATS151=1");
    command("ATA");
    ASSERT_EQ(S(150), 0u);
    // The class must come back on this path too, where the call ends before either kind of caller
    // was recognised.
    stream().line(1); // no carrier before any connection
    EXPECT_EQ(S(150), 1u);
    EXPECT_EQ(S(49), 0u);
    EXPECT_FALSE(modem_->AdaptiveAnswer().IsArmed());
}

// ---- #UD listing ---------------------------------------------------------------

class ListingTest : public ControllerTest
{
  protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        // Zeroed for each test, so items a test does not set have a known value.
        std::memset(record_, 0, sizeof(record_));
    }
    // Copies in the machine's byte order, so 0x10002 at offset 4 puts its low half first on a
    // little-endian host. The offset plus 4 must stay within RECORD_SIZE.
    void word(unsigned offset, uint32_t value) { std::memcpy(record_ + offset, &value, 4); }
    // Lines sent until the listing ends.
    std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        // The cap of 200 steps of 20 ms, 4 seconds of virtual time, stops a listing that never
        // ends. One step per line keeps each line a separate element.
        for (int i = 0; i < 200 && modem_->CommandUD()->IsListing(); ++i) {
            clock_run_for(20);
            const std::string got = received();
            if (!got.empty())
                out.push_back(got);
        }
        return out;
    }
    void setValue(const char *key, const char *name, const char *text)
    {
        int stored = -1;
        in_kernel([&] {
            const int k = modem_->OpenModemKey(key, true);
            // The length counts the terminating NUL. The result is carried out of the lambda
            // because an ASSERT inside it would only leave the lambda.
            stored =
                RegSetValueEx(k, name, 0, REG_SZ, text, static_cast<int>(std::strlen(text) + 1));
            RegCloseKey(k);
        });
        ASSERT_EQ(stored, 0);
    }
    int start()
    {
        // Starts at a value no test expects, so a call that never ran cannot pass for a result.
        int r = -2;
        in_kernel([&] { r = modem_->CommandUD()->MyStart(record_); });
        return r;
    }
    int commandUD()
    {
        int r = -2;
        in_kernel([&] { r = modem_->CommandUD()->Command(); });
        return r;
    }
    unsigned char record_[clCommandUD::RECORD_SIZE];
};

TEST_F(ListingTest, BuiltInListPrintsLinesEveryTwentyMilliseconds)
{
    // Item 00 prints only the low byte, AB, of this word.
    word(0, 0x123456AB);
    word(4, 0x5);
    word(8, 0xC);
    word(12, 0x7);
    // Four bytes, so the terminating NUL is copied as well.
    std::memcpy(record_ + 16, "V90", 4);
    word(136, 0xBEEF);
    word(168, 0x1FF); // "b": one byte
    ASSERT_EQ(start(), 0);
    clock_run_for(10);
    EXPECT_EQ(received(), "") << "the first line comes after 20 ms";
    clock_run_for(10);
    EXPECT_EQ(received(), "DIAG <2A4D3263 00=AB 01=5 02=C>\n\r");
    clock_run_for(20);
    EXPECT_EQ(received(), "DIAG <2A4D3263 03=7>\n\r");
    const std::vector<std::string> rest = lines();
    ASSERT_GE(rest.size(), 3u);
    EXPECT_NE(rest[0].find("04="), std::string::npos);
    EXPECT_NE(rest[0].find("V90"), std::string::npos);
    std::string all;
    for (const std::string &l : rest) {
        // rfind with position 0 looks only at the start of the line, which makes this a prefix
        // check.
        EXPECT_EQ(l.rfind("DIAG <2A4D3263 ", 0), 0u) << l;
        EXPECT_EQ(l.substr(l.size() - 3), ">\n\r") << l;
        all += l;
    }
    EXPECT_NE(all.find("18=beef"), std::string::npos) << all;
    EXPECT_NE(all.find("20=ff"), std::string::npos) << all;
    EXPECT_NE(all.find("61=00"), std::string::npos) << "the last item of the list";
    EXPECT_FALSE(modem_->CommandUD()->IsListing()) << "the record is freed after the last line";
}

TEST_F(ListingTest, ListFromTheRegistryWithBadItemsPassedOver)
{
    // This value names the key from which the items are then read. Each item gives an offset, a
    // type letter or digit, and the text to print.
    setValue("Strings1", "72", "MyList");
    setValue("Strings1", "75", "40");
    setValue("MyList", "a", "0 I w=%u");
    setValue("MyList", "b", "549 I beyond the record=%x"); // 549 + 4 > 552
    setValue("MyList", "c", "4 I two=%s%s");               // arguments that are not there
    setValue("MyList", "d", "4 W half=%u");
    setValue("MyList", "e", "no offset");
    setValue("MyList", "f", "8 4 hex=");
    setValue("MyList", "g", "548 S end=%s"); // text up to the record's end
    word(0, 42);
    // Read as a 16-bit item, this gives 2; the upper half must not show.
    word(4, 0x10002);
    // The "4" item prints the low four hex digits, CDEF.
    word(8, 0xABCDEF);
    // Fills bytes 548 to 551, the last of the record, with no NUL, so reading the text has to stop
    // at the record's end.
    std::memcpy(record_ + 548, "ABCD", 4);
    ASSERT_EQ(start(), 0);
    const std::vector<std::string> got = lines();
    // Items b, c and e vanish without leaving a gap; the other four fit on one line.
    ASSERT_EQ(got.size(), 1u);
    // Values added at run time come first in the key's enumeration order.
    EXPECT_EQ(got[0], "DIAG <2A4D3263 end=ABCD hex=CDEF half=2 w=42>\n\r");
}

TEST_F(ListingTest, HashUDCommandAnswersOkThenLists)
{
    EXPECT_EQ(command("AT#UD"), "\r\nOK\r\n");
    EXPECT_TRUE(modem_->CommandUD()->IsListing());
    const std::vector<std::string> got = lines();
    ASSERT_FALSE(got.empty());
    // All zeros, because the scripted stream layer logs the escape and writes nothing into the
    // record.
    EXPECT_EQ(got[0], "DIAG <2A4D3263 00=00 01=0 02=0>\n\r");
    EXPECT_EQ(command("AT#U"), "\r\nERROR\r\n");
    EXPECT_EQ(command("AT#XY"), "\r\nERROR\r\n");
}

TEST_F(ListingTest, CommandFillsTheRecordThroughTheStreamLayer)
{
    // Discards the calls made while the fixture was set up, so the count below covers this command
    // alone.
    stream().take_calls();
    EXPECT_EQ(commandUD(), CMD_OK);
    const std::vector<std::string> calls = stream().take_calls();
    ASSERT_EQ(calls.size(), 1u);
    // Only the start is compared, since the rest is the argument printed as a number.
    EXPECT_EQ(calls[0].rfind("CommEscape 7 ", 0), 0u);
    EXPECT_FALSE(lines().empty());

    // Closing ends a listing that still runs.
    EXPECT_EQ(commandUD(), CMD_OK);
    // Lets the listing get under way, so that Close meets it with lines still to come.
    clock_run_for(20);
    int opened = -1;
    in_kernel([&] {
        modem_->Close();
        // Close drops the listing object, so a pointer fetched earlier must not be used after it.
        EXPECT_EQ(modem_->CommandUD(), nullptr);
        opened = modem_->Open();
    });
    ASSERT_EQ(opened, 0);
}

} // namespace
