// The controller over the real stream layer: the two meet only through the
// QRBSTRM_ operations, the status record and the controller's table, and
// line and stream changes reach the controller as deferred notifications.
// The hardware below the stream layer is a recording table.
#include <gtest/gtest.h>

#include <string>

#include "controller/at/modem.h"
#include "controller/at/tests/controller_kernel.h"
#include "controller/at/tests/fake_port.h"
#include "controller/registry/registry.h"
#include "controller/stream/strm_internal.h"
#include "controller/stream/tests/fakes.h"

class StreamMeeting : public KernelTest
{
  protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        fake_hal::reset();
        int opened = -2;
        in_kernel([&] {
            ASSERT_EQ(reg_init(), 0);
            ASSERT_EQ(QRB_INIT_Initialize(), 1);
            modem_ = new clModem(0, &port_, "");
            pModem[0] = modem_;
            opened = modem_->Open();
        });
        ASSERT_EQ(opened, 0);
        modem_->SRegs().set_internal(13, 0);
    }
    void TearDown() override
    {
        in_kernel([&] {
            modem_->Close();
            pModem[0] = nullptr;
            delete modem_;
            QRB_INIT_Exit();
        });
        clock_run_for(10);
        in_kernel([] { reg_exit(); });
        KernelTest::TearDown();
    }

    // A change on the line as the stream layer's sample path makes it; the
    // notification runs as a deferred event.
    void line(uint32_t code)
    {
        in_kernel([&] {
            StreamStatus snapshot = SmgrStatus;
            STRM_STAT_ChangeLineState(&snapshot, code);
        });
        clock_run_for(0);
    }
    void stream(uint32_t code)
    {
        in_kernel([&] {
            StreamStatus snapshot = SmgrStatus;
            STRM_STAT_ChangeStreamState(&snapshot, code);
        });
        clock_run_for(0);
    }
    std::string command(const std::string &text)
    {
        port_.in.clear();
        for (char c : text + "\r")
            port_.out.push_back(static_cast<unsigned char>(c));
        in_kernel([&] { modem_->DataNotification(0xFFFF); });
        clock_run_for(0);
        std::string s;
        s.swap(port_.in);
        return s;
    }
    std::string received()
    {
        std::string s;
        s.swap(port_.in);
        return s;
    }

    FakePort port_;
    clModem *modem_ = nullptr;
};

TEST_F(StreamMeeting, IdleAfterOpen)
{
    EXPECT_EQ(SmgrStatus.hook, 1u);
    EXPECT_EQ(SmgrStatus.maskTxData, 1u);
    EXPECT_EQ(SmgrStatus.maskLineNotify, 1u);
    EXPECT_EQ(SmgrStatus.maskRxData, 0u);
    EXPECT_EQ(SmgrStatus.maskStreamNotify, 0u);
    EXPECT_EQ(command("AT"), "\r\nOK\r\n");
    // Registers written by commands are seen through the stream layer's view.
    command("ATS7=45");
    int s7 = -1;
    in_kernel([&] { s7 = QRBMDM_GetSRegister(0, 7); });
    EXPECT_EQ(s7, 45);
}

TEST_F(StreamMeeting, RingAnswerConnectAndCarrierLoss)
{
    command("ATS0=2");
    line(7);
    EXPECT_EQ(received(), "\r\nRING\r\n");
    EXPECT_EQ(modem_->SRegs().get(1), 1u);
    line(7); // a ring is reported every time
    EXPECT_EQ(received(), "\r\nRING\r\n");
    EXPECT_EQ(modem_->GetSubState(), unsigned(MDM_SUB_DATA_ANSWER));
    EXPECT_EQ(SmgrStatus.side, 2u);
    EXPECT_EQ(SmgrStatus.maskStreamNotify, 1u);

    modem_->SRegs().set_internal(38, 21);
    stream(17);
    EXPECT_EQ(received(), "\r\nCONNECT 28800\r\n");
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_ONLINE));
    EXPECT_EQ(SmgrStatus.maskRxData, 1u);
    EXPECT_EQ(port_.GetShadowStatus(), 0xB0u);

    stream(21);
    EXPECT_EQ(received(), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_COMMAND));
    EXPECT_EQ(SmgrStatus.hook, 1u);
    EXPECT_EQ(SmgrStatus.maskStreamNotify, 0u);
    clock_run_for(8000);
}

TEST_F(StreamMeeting, StreamChangesAreSilentUntilTheControllerAsks)
{
    stream(17); // no call: stream notifications are off
    EXPECT_EQ(received(), "");
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_COMMAND));
}

// What call progress and the interrupt path report during a dial, by the
// names both sides use, and what the user sees of each.
TEST_F(StreamMeeting, LineStatesOfADialReachTheUserAsTheirResults)
{
    const struct {
        uint32_t code;
        const char *result;
        bool ends; // the call ends: the modem goes back on hook
    } cases[] = {
        {STRM_LINE_BUSY, "\r\nBUSY\r\n", true},
        {STRM_LINE_NO_DIALTONE, "\r\nNO DIALTONE\r\n", true},
        {STRM_LINE_NO_ANSWER, "\r\nNO ANSWER\r\n", true},
        {STRM_LINE_NO_CARRIER, "\r\nNO CARRIER\r\n", true},
        {STRM_LINE_LOST, "\r\nERROR\r\n", true},
        {STRM_LINE_DIAL_CONTINUES, "\r\nOK\r\n", false},
        {STRM_LINE_DIALLING, "", false},
        {STRM_LINE_RINGBACK, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(command("ATX4DT5551234"), "");
        EXPECT_EQ(SmgrStatus.hook, 0u) << "off hook for the dial";
        line(c.code);
        EXPECT_EQ(received(), c.result);
        EXPECT_EQ(modem_->GetSubState() == unsigned(MDM_SUB_IDLE), c.ends);
        if (!c.ends)
            command("ATH");
        EXPECT_EQ(SmgrStatus.hook, 1u);
        line(STRM_LINE_IDLE); // the next call starts from an idle line
        received();
    }
}
