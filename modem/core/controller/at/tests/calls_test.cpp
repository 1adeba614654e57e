// Calls as the stream layer reports them: ring, answer, connection, carrier
// loss and time-outs, and the modem-status lines the port shows.
#include <cstring>

#include "controller/at/tests/controller_fixture.h"

using E = FakeStream::Event;

TEST_F(ControllerTest, OpenTellsTheStreamLayerAndGoesIdle)
{
    // SetUp opened the controller: its table and record went to CommInit.
    EXPECT_EQ(stream().inits, 1);
    EXPECT_EQ(stream().data.version, 2u);
    EXPECT_EQ(stream().data.modemId, 0u);
    EXPECT_EQ(stream().registry_path, "System\\CurrentControlSet\\Services\\Class\\Modem\\0000");
    EXPECT_EQ(stream().status.hook, 1u);
    EXPECT_EQ(stream().status.maskTxData, 1u);
    EXPECT_EQ(stream().status.maskLineNotify, 1u);
    EXPECT_EQ(stream().status.maskStreamNotify, 0u);
    EXPECT_EQ(port_.GetShadowStatus(), 0x30u); // CTS and DSR in command state
    int again = -1;
    in_kernel([&] { again = modem_->Open(); });
    EXPECT_EQ(again, 0); // a second open changes nothing
    EXPECT_EQ(stream().inits, 1);
    EXPECT_TRUE(stream().take_calls().empty());
}

TEST_F(ControllerTest, RingsCountAndResetAfterS27)
{
    stream().play({{0, FakeStream::Line, 7, 0}, {3000, FakeStream::Line, 7, 0}});
    EXPECT_EQ(received(), "\r\nRING\r\n\r\nRING\r\n");
    EXPECT_EQ(S(1), 2u);
    EXPECT_EQ(modem_->GetSubState(), unsigned(MDM_SUB_IDLE));
    clock_run_for(7990);
    EXPECT_EQ(S(1), 2u);
    clock_run_for(20);
    EXPECT_EQ(S(1), 0u) << "S1 returns to 0 S27 seconds after the last ring";
}

TEST_F(ControllerTest, SecondRingAnswersWithS0Is2AndConnects)
{
    command("ATS0=2");
    stream().take_calls();
    stream().play({{0, FakeStream::Line, 7, 0}});
    EXPECT_FALSE(stream().called("CommSetHook 0"));
    stream().play({{6000, FakeStream::Line, 7, 0}});
    auto calls = stream().take_calls();
    const std::vector<std::string> answer = {"CommSetHook 0", "CommCallEnable 4", "CommStart 2"};
    EXPECT_TRUE(std::search(calls.begin(), calls.end(), answer.begin(), answer.end()) !=
                calls.end());
    EXPECT_EQ(modem_->GetSubState(), unsigned(MDM_SUB_DATA_ANSWER));
    EXPECT_EQ(S(1), 0u);
    EXPECT_EQ(received(), "\r\nRING\r\n\r\nRING\r\n");

    modem_->SRegs().set_internal(38, 21);
    stream().play({{4000, FakeStream::Stream, 17, 0}});
    EXPECT_EQ(received(), "\r\nCONNECT 28800\r\n");
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_ONLINE));
    EXPECT_EQ(port_.GetShadowStatus(), 0xB0u); // CD, DSR, CTS
    EXPECT_TRUE(stream().called("CommCallEnable 3"));

    stream().play({{60000, FakeStream::Stream, 21, 0}});
    EXPECT_EQ(received(), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_COMMAND));
    EXPECT_EQ(port_.GetShadowStatus(), 0x30u);
    EXPECT_EQ(stream().status.hook, 1u);
    clock_run_for(9000); // ring-count timer
}

TEST_F(ControllerTest, StatusBitsFollowTheRegisters)
{
    struct Case {
        const char *setup;
        bool online;
        unsigned bits;
    } cases[] = {
        {"AT&C1&S0", false, 0x30}, {"AT&C0&S0", false, 0xB0}, {"AT&C1&S1", false, 0x30},
        {"AT&C1&S1", true, 0xB0},  {"AT&C0&S1", true, 0xB0},
    };
    for (const Case &c : cases) {
        command(c.setup);
        if (c.online) {
            command("ATA");
            stream().stream(17);
        }
        EXPECT_EQ(port_.GetShadowStatus(), c.bits) << c.setup << (c.online ? " online" : "");
        if (c.online)
            stream().stream(21);
    }
    // A full transmit ring withdraws clear to send while online.
    command("ATA");
    stream().stream(17);
    port_.out_size = 0;
    in_kernel([&] { modem_->SetModemStatusReg(0); });
    EXPECT_EQ(port_.GetShadowStatus(), 0xA0u);
    port_.out_size = 4096;
    stream().stream(21);
    EXPECT_FALSE(port_.events.empty());
}

TEST_F(ControllerTest, WaitForCarrierEndsTheCall)
{
    command("ATS7=3");
    command("ATA");
    clock_run_for(2990);
    EXPECT_EQ(received(), "");
    clock_run_for(20);
    EXPECT_EQ(received(), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(modem_->GetSubState(), unsigned(MDM_SUB_IDLE));

    command("ATS7=0"); // a count of 0 expires after one second
    command("ATA");
    clock_run_for(1000);
    EXPECT_EQ(received(), "\r\nNO CARRIER\r\n");
}

TEST_F(ControllerTest, KeyWhileAnsweringHangsUp)
{
    command("ATA");
    received();
    type("\n"); // a lone line feed only discards what is pending
    EXPECT_EQ(received(), "");
    EXPECT_EQ(port_.tx_purges, 1);
    EXPECT_EQ(modem_->GetSubState(), unsigned(MDM_SUB_DATA_ANSWER));
    type("x");
    EXPECT_EQ(received(), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(modem_->GetSubState(), unsigned(MDM_SUB_IDLE));
    EXPECT_EQ(stream().status.hook, 1u);
}

TEST_F(ControllerTest, ConnectWhileOnlineChangesNothing)
{
    command("ATA");
    modem_->SRegs().set_internal(38, 21);
    stream().stream(17);
    received();
    stream().take_calls();
    stream().stream(17);
    EXPECT_EQ(received(), "");
    EXPECT_TRUE(stream().take_calls().empty());
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_ONLINE));
}

TEST_F(ControllerTest, CloseKeepsTheCallWithS63Is1)
{
    command("AT&D1");
    command("ATA");
    stream().stream(17);
    int closed = -1;
    in_kernel([&] { closed = modem_->Close(); });
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(modem_->IsModemOpened(), 1);
    EXPECT_FALSE(stream().called("CommClose"));
    command("AT&D0"); // online: the bytes are data, not a command
    EXPECT_EQ(S(63), 1u);
    modem_->SRegs().set_internal(63, 0);
    in_kernel([&] { closed = modem_->Close(); });
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(stream().called("CommClose"));
    EXPECT_EQ(modem_->IsModemOpened(), 0);
}

TEST_F(ControllerTest, LineEventsEndTheCall)
{
    const struct {
        uint32_t code;
        const char *bytes;
    } cases[] = {
        {1, "\r\nNO CARRIER\r\n"}, {11, "\r\nNO CARRIER\r\n"},  {3, "\r\nBUSY\r\n"},
        {9, "\r\nERROR\r\n"},      {10, "\r\nNO DIALTONE\r\n"}, {15, "\r\nNO ANSWER\r\n"},
    };
    for (const auto &c : cases) {
        command("ATA");
        stream().line(c.code);
        EXPECT_EQ(received(), c.bytes) << c.code;
        EXPECT_EQ(modem_->GetSubState(), unsigned(MDM_SUB_IDLE)) << c.code;
    }
    stream().line(13);
    EXPECT_EQ(received(), "\r\nOK\r\n");
}

TEST_F(ControllerTest, HangupSendsOkAfterItsDelay)
{
    command("ATA");
    stream().stream(17);
    in_kernel([&] { modem_->Hangup(); });
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_COMMAND));
    EXPECT_EQ(stream().status.hook, 1u);
    received();
    clock_run_for(10);
    EXPECT_EQ(received(), "\r\nOK\r\n");
    EXPECT_EQ(command("ATH"), "");
    clock_run_for(10);
    EXPECT_EQ(received(), "\r\nOK\r\n");
}

TEST_F(ControllerTest, DataPathBetweenPortAndStreamLayer)
{
    command("ATA");
    stream().stream(17);
    received();
    port_.reads.clear();
    in_kernel([&] {
        const QrbMdmFunc *t = stream().table;
        port_.out = {'a', 'b', 'c', 'd', 'e'};
        uint8_t buf[16] = {};
        EXPECT_EQ(t->GetQData(0, nullptr, 0), 4096 - 5);
        EXPECT_EQ(t->GetQData(0, buf, 3), 0);
        EXPECT_TRUE(port_.reads.empty()) << "size 3 reads nothing";
        EXPECT_EQ(t->GetQData(0, buf, 6), 3); // three bytes stay free for held escapes
        EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 3), "abc");
        port_.out.clear();
        stream().take_calls();
        EXPECT_EQ(t->GetQData(0, buf, 16), 0);
        EXPECT_TRUE(stream().called("CommCallDisable 1"));

        EXPECT_EQ(t->PutQData(0, nullptr, 0), 512);
        port_.in.clear();
        EXPECT_EQ(t->PutQData(0, reinterpret_cast<const uint8_t *>("hello"), 5), 5);
        EXPECT_EQ(port_.in, "hello");

        // Entries for a controller that is not there.
        EXPECT_EQ(t->GetQData(4, buf, 16), 0);
        EXPECT_EQ(t->PutQData(1, buf, 1), -1);
        EXPECT_EQ(t->StrmNotification(2, 17, 0), -1);
        EXPECT_EQ(t->LineNotification(9, 7, 0), -1);
        EXPECT_EQ(t->GetSRegister(3, 0), -1);
        EXPECT_EQ(t->PutSRegister(4, 0, 1), -1);
    });
}

// A call ended by the user's key: the result goes out at once, but the data
// path runs on until the hook is on. A command typed meanwhile is the
// command line's, not data for the line.
TEST_F(ControllerTest, CommandsTypedAfterAnAbortStayWithTheCommandLine)
{
    command("ATA");
    EXPECT_NE(command("").find("NO CARRIER"), std::string::npos);
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_COMMAND));
    in_kernel([&] {
        port_.out = {'A', 'T', 'H', '\r'};
        stream().take_calls();
        uint8_t buf[16] = {};
        EXPECT_EQ(stream().table->GetQData(0, buf, sizeof buf), 0);
        EXPECT_EQ(port_.out.size(), 4u) << "nothing taken";
        EXPECT_TRUE(stream().called("CommCallDisable 1"));
        port_.out.clear();
    });
    std::string answer = command("ATH");
    clock_run_for(10);
    answer += received();
    EXPECT_NE(answer.find("OK"), std::string::npos) << answer;
}

TEST_F(ControllerTest, FaxAndVoiceStreamCodes)
{
    const struct {
        uint32_t code;
        const char *bytes;
        unsigned state;
    } cases[] = {
        {32, "\r\nCONNECT\r\n", MDM_STATE_ONLINE},
        {34, "\r\nNO CARRIER\r\n", MDM_STATE_COMMAND},
        {32, "\r\nCONNECT\r\n", MDM_STATE_ONLINE},
        {33, "\r\nFCERROR\r\n", MDM_STATE_COMMAND},
        {32, "\r\nCONNECT\r\n", MDM_STATE_ONLINE},
        {35, "\r\nOK\r\n", MDM_STATE_COMMAND},
        {64, "\r\nVCON\r\n", MDM_STATE_COMMAND},
        {66, "\r\nCONNECT\r\n", MDM_STATE_VOICE_STREAM},
        {69, "\r\nOK\r\n", MDM_STATE_COMMAND},
        {65, "\r\nCONNECT\r\n", MDM_STATE_ONLINE},
        {40, "", MDM_STATE_COMMAND},
        {38, "\r\nERROR\r\n", MDM_STATE_COMMAND},
    };
    for (const auto &c : cases) {
        stream().stream(c.code);
        EXPECT_EQ(received(), c.bytes) << c.code;
        EXPECT_EQ(modem_->GetMdmState(), c.state) << c.code;
    }
    // Voice streaming: the user's bytes go to the voice adapter.
    stream().stream(66);
    stream().take_calls();
    type("xyz");
    EXPECT_TRUE(stream().called("Voice 13"));
    EXPECT_TRUE(port_.out.empty());
    stream().stream(69);
    // DLE ETX ends voice data; a shielded DLE before ETX does not, and
    // stream code 66 starts the watch afresh.
    struct Bytes {
        const char *bytes;
        int ended;
    } watches[] = {
        {"ab\x10", 0},
        {"\x03", 1},
        {"more", 1},
    };
    stream().stream(66);
    for (const Bytes &w : watches) {
        const unsigned char *b = reinterpret_cast<const unsigned char *>(w.bytes);
        EXPECT_EQ(modem_->CheckVoiceTermination(b, std::strlen(w.bytes)), w.ended) << w.bytes;
    }
    stream().stream(66);
    const unsigned char shielded[] = {0x10, 0x10, 0x03};
    EXPECT_EQ(modem_->CheckVoiceTermination(shielded, 3), 0);
    stream().stream(69);
}

TEST_F(ControllerTest, CallerIdLines)
{
    const char *lines[] = {"DATE = 0101", "NMBR = 5551234", nullptr};
    received();
    stream().stream(80, reinterpret_cast<uintptr_t>(lines));
    EXPECT_EQ(received(), "\r\nDATE = 0101\r\nNMBR = 5551234\r\n");
}

using ControllerClosed = KernelTest;

TEST_F(ControllerClosed, FailingStreamOpenLeavesItClosed)
{
    FakeStream::get().reset();
    FakeStream::get().open_result = -1;
    FakePort port;
    in_kernel([&] {
        ASSERT_EQ(reg_init(), 0);
        clModem *m = new clModem(0, &port, "");
        pModem[0] = m;
        EXPECT_EQ(m->Open(), -1);
        EXPECT_EQ(m->IsModemOpened(), 0);
        EXPECT_EQ(m->CallQRBSTRM_CommEscape(5, 1), 1);
        EXPECT_EQ(m->Close(), 0);
        pModem[0] = nullptr;
        delete m;
        reg_exit();
    });
}

TEST_F(ControllerTest, InactivityEndsADataCall)
{
    command("ATS19=1");
    command("ATA");
    stream().stream(17);
    received();
    clock_run_for(59990);
    EXPECT_EQ(received(), "");
    clock_run_for(20);
    EXPECT_EQ(received(), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_COMMAND));
}

TEST_F(ControllerTest, FirstRingStartsCallerIdWhenEnabled)
{
    modem_->SRegs().set_internal(75, 1);
    stream().line(7);
    stream().line(7);
    auto calls = stream().take_calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CommStart 3"), 1);
    clock_run_for(8000);
}

TEST_F(ControllerTest, StatusEvent14HangsUpUnlessS63Is1)
{
    command("ATA");
    stream().stream(17);
    in_kernel([&] { modem_->SetModemStatusReg(14); });
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_COMMAND));
    command("AT&D1");
    command("ATA");
    stream().stream(17);
    in_kernel([&] { modem_->SetModemStatusReg(14); });
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_ONLINE));
}

TEST_F(ControllerTest, RefusedDisableLeavesTheStateAlone)
{
    command("ATA");
    stream().stream(17);
    stream().call_disable_result = -1;
    int r = 0;
    in_kernel([&] { r = modem_->ClearModem1(); });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_ONLINE));
    stream().call_disable_result = 0;
    in_kernel([&] { r = modem_->ClearModem1(); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_COMMAND));
}

namespace
{

// A port set to seven data bits and a parity.
class SevenBitPort : public FakePort
{
  public:
    int GetByteSize() override { return 7; }
    int GetParity() override { return parity; }
    int parity = 2;
};

} // namespace

using ControllerParity = KernelTest;

TEST_F(ControllerParity, SevenBitPortsCarryTheParityBit)
{
    FakeStream::get().reset();
    SevenBitPort port;
    in_kernel([&] {
        ASSERT_EQ(reg_init(), 0);
        clModem *m = new clModem(0, &port, "");
        pModem[0] = m;
        ASSERT_EQ(m->Open(), 0);
        const uint8_t in[] = {'A', 'C', 0xC1}; // 0x41 two ones, 0x43 three
        port.in.clear();
        EXPECT_EQ(m->PutQData(in, 3), 3);
        EXPECT_EQ(port.in, std::string("\x41\xC3\x41", 3)); // even
        port.parity = 1;
        port.in.clear();
        m->PutQData(in, 3);
        EXPECT_EQ(port.in, std::string("\xC1\x43\xC1", 3)); // odd
        m->StrmNotification(17, 0);                         // online: the user's bytes are data
        port.out = {'C'};
        uint8_t out[8];
        EXPECT_EQ(m->GetQData(out, sizeof(out)), 1);
        EXPECT_EQ(out[0], 0x43);
        m->Close();
        pModem[0] = nullptr;
        delete m;
        reg_exit();
    });
}
