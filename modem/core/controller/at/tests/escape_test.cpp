// The escape sequence "+++" in the data path: guard times before and after,
// characters typed slowly or in one block, escape characters inside data,
// and a silence that outlasts a wrap of the microsecond clock.
#include "controller/at/tests/controller_fixture.h"

namespace
{

class EscapeTest : public ControllerTest
{
  protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        goOnline();
    }

    void goOnline()
    {
        stream().stream(17);
        received();
        stream().take_calls();
        ASSERT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_ONLINE));
        ASSERT_NE(modem_->EscapeDetector(), nullptr);
    }

    // The user writes; the tty driver's task tells the controller.
    void write(const std::string &bytes) { type(bytes); }

    // One transfer period of the stream layer: while it may take transmit
    // data it asks the controller until the controller gives none.
    std::string period()
    {
        std::string sent;
        while (stream().status.maskTxData) {
            uint8_t buffer[1280];
            int n = 0;
            in_kernel([&] { n = stream().table->GetQData(0, buffer, sizeof(buffer)); });
            if (n <= 0)
                break;
            sent.append(reinterpret_cast<char *>(buffer), static_cast<size_t>(n));
        }
        return sent;
    }

    // Lets ms pass in periods of 20 ms; answers what was transmitted.
    std::string run(unsigned long ms)
    {
        std::string sent = period();
        for (unsigned long t = 0; t < ms; t += 20) {
            clock_run_for(20);
            sent += period();
        }
        return sent;
    }

    // Writes and lets the next period take it.
    std::string send(const std::string &bytes)
    {
        write(bytes);
        return period();
    }

    unsigned state() const { return modem_->GetMdmState(); }
};

TEST_F(EscapeTest, AfterGuardSilenceAndGuardSilenceGoesToOnlineCommandState)
{
    EXPECT_EQ(send("hello"), "hello");
    EXPECT_EQ(run(1500), "");
    EXPECT_EQ(send("+++"), "") << "escape characters are held";
    EXPECT_EQ(run(900), "");
    EXPECT_EQ(state(), unsigned(MDM_STATE_ONLINE)) << "before the guard time after the sequence";
    EXPECT_EQ(received(), "");
    EXPECT_EQ(run(200), "");
    EXPECT_EQ(received(), "\r\nOK\r\n");
    EXPECT_EQ(state(), unsigned(MDM_STATE_ONLINE_COMMAND));
    EXPECT_EQ(modem_->EscapeDetector(), nullptr);
    EXPECT_TRUE(stream().called("CommCallDisable 3"));

    // Commands work again; O goes back online with a new detector.
    const std::string answer = command("ATS12?");
    EXPECT_NE(answer.find("50"), std::string::npos) << answer;
    EXPECT_NE(answer.find("OK"), std::string::npos) << answer;
    EXPECT_EQ(command("ATO"), "\r\nCONNECT\r\n");
    EXPECT_EQ(state(), unsigned(MDM_STATE_ONLINE));
    EXPECT_NE(modem_->EscapeDetector(), nullptr);
    EXPECT_EQ(run(1500), "");
    EXPECT_EQ(send("+++"), "");
    run(1100);
    EXPECT_EQ(received(), "\r\nOK\r\n");
}

TEST_F(EscapeTest, TypedSlowlyStillEscapes)
{
    run(1200);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(send("+"), "");
        EXPECT_EQ(run(300), "");
    }
    run(800);
    EXPECT_EQ(received(), "\r\nOK\r\n");
    EXPECT_EQ(state(), unsigned(MDM_STATE_ONLINE_COMMAND));
}

// Every case starts after a guard time of silence, except where the script
// writes data first.
struct DataCase {
    const char *name;
    std::vector<std::pair<const char *, unsigned>> writes; // bytes, then ms of silence
    const char *transmitted;
};

TEST_F(EscapeTest, EscapeCharactersThatAreDataAreTransmitted)
{
    const DataCase cases[] = {
        {"no guard time before", {{"abc", 100}, {"+++", 1500}}, "abc+++"},
        {"held characters put back", {{"++", 100}, {"x", 1500}}, "++x"},
        {"four in one block", {{"++++", 1500}}, "++++"},
        {"inside data", {{"ab+++cd", 1500}}, "ab+++cd"},
        {"data inside the guard time after", {{"+++", 500}, {"x", 1500}}, "+++x"},
        {"slow, then data", {{"+", 300}, {"+", 300}, {"y", 1500}}, "++y"},
    };
    for (const DataCase &c : cases) {
        SCOPED_TRACE(c.name);
        run(1500);
        std::string sent;
        for (const auto &w : c.writes) {
            sent += send(w.first);
            sent += run(w.second);
        }
        EXPECT_EQ(sent, c.transmitted);
        EXPECT_EQ(received(), "");
        EXPECT_EQ(state(), unsigned(MDM_STATE_ONLINE));
    }
}

TEST_F(EscapeTest, ChangedGuardTimeCountsFromTheNextConnection)
{
    // S12 = 100 is two seconds; this connection keeps one.
    in_kernel([&] { modem_->SRegs().set(12, 100); });
    run(1200);
    send("+++");
    run(1100);
    EXPECT_EQ(received(), "\r\nOK\r\n");

    stream().stream(21); // carrier lost
    received();
    goOnline();
    run(1200);
    EXPECT_EQ(send("+++"), "+++") << "1.2 s of silence is no guard time now";
    run(2100);
    send("+++");
    run(1900);
    EXPECT_EQ(received(), "");
    run(200);
    EXPECT_EQ(received(), "\r\nOK\r\n");
}

TEST_F(EscapeTest, OtherEscapeCharacter)
{
    stream().stream(21);
    received();
    in_kernel([&] { modem_->SRegs().set(2, '~'); });
    goOnline();
    run(1200);
    EXPECT_EQ(send("+++"), "+++");
    run(1200);
    send("~~~");
    run(1100);
    EXPECT_EQ(received(), "\r\nOK\r\n");
}

TEST_F(EscapeTest, SilenceAcrossTheMicrosecondClockWrapStillCountsAsGuardTime)
{
    send("data");
    // 71.6 minutes and half a second: on the 32-bit microsecond clock alone
    // this silence reads as half a second, less than the guard time.
    const unsigned long wrap_ms = 4294967;
    clock_run_for(wrap_ms + 500);
    EXPECT_EQ(send("+++"), "");
    run(1100);
    EXPECT_EQ(received(), "\r\nOK\r\n");
    EXPECT_EQ(state(), unsigned(MDM_STATE_ONLINE_COMMAND));
}

TEST_F(EscapeTest, GetQDataKeepsRoomForHeldCharacters)
{
    run(1200);
    send("++");
    // A buffer of 8: five bytes come from the port, the two held go in front.
    write("abcdefgh");
    uint8_t buffer[8 + 1] = {};
    buffer[8] = 0xEE;
    int n = 0;
    in_kernel([&] { n = stream().table->GetQData(0, buffer, 8); });
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), static_cast<size_t>(n)), "++abcde");
    EXPECT_EQ(buffer[8], 0xEE);
    EXPECT_EQ(period(), "fgh");
}

} // namespace
