// The controller over the real stream layer, the recording hardware table
// and the virtual clock: answer, hang-up and online commands reach the stream
// layer and give their result codes; notifications travel through the
// deferred event; without hardware the controller cannot open.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "controller/modem.h"
#include "controller/registry.h"
#include "controller/standin/strm_standins.h"
#include "controller/strm_internal.h"
#include "controller/strm_neighbours.h"
#include "fakes.h"
#include "tests/controller_fixture.h"
#include "tests/controller_sysdep.h"

namespace {

// Drives the controller from the user's end of a fake port down to the recorded hardware
// properties, with the stream layer in between. Each test starts from a reset clock, reset fakes
// and a newly initialised registry. Time passes only when the clock is run, so timeouts and
// deferred notifications come at known points. Commands go in through port_.out and answers come
// back in port_.in, while line events are injected as stream state changes.
class ControllerOverStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock_reset();
        fake_hal::reset();
        g_standinPumpManager = StandinPumpManager{};
        g_standinCallProgress = StandinCallProgress{};
        ASSERT_EQ(0, reg_init());
        ASSERT_EQ(1, QRB_INIT_Initialize());
        modem_ = new clModem(0, &port_, "");
        pModem[0] = modem_;
    }
    void TearDown() override
    {
        // Close runs while the stream layer and the registry are still up; those two are then
        // taken down in the reverse of the order in which SetUp started them.
        modem_->Close();
        pModem[0] = nullptr;
        delete modem_;
        QRB_INIT_Exit();
        reg_exit();
    }
    // Kept out of SetUp so that a test can arrange a hardware failure before the controller opens.
    void open()
    {
        ASSERT_EQ(0, modem_->Open());
        modem_->SRegs().set_internal(13, 0);   // no echo
    }
    std::string command(const std::string &line)
    {
        port_.in.clear();
        for (char c : line + "\r")
            port_.out.push_back(static_cast<unsigned char>(c));
        modem_->DataNotification(0xFFFF);
        // 10 ms is one step of the virtual clock, enough to run the tasks the command queued, so
        // an answer given from a deferred task is returned too.
        clock_run_for(10);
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
    // A state change as the sample path makes it.
    static void streamState(uint32_t code)
    {
        StreamStatus s;
        // The change is applied to a snapshot taken just before it, so it starts from the layer's
        // current status.
        STRM_STAT_GetSTAT(&s);
        STRM_STAT_ChangeStreamState(&s, code);
    }
    static uintptr_t hook() { return fake_hal::property(STRM_HWPROP_HOOK); }

    FakePort port_;
    clModem *modem_ = nullptr;
};

TEST_F(ControllerOverStream, WithoutHardwareTheControllerCannotOpen)
{
    fake_hal::setCreateFails(true);
    EXPECT_NE(0, modem_->Open());
    EXPECT_FALSE(fake_hal::created());
}

TEST_F(ControllerOverStream, OpenGoesIdleOnHookWithTheCallbackRegistered)
{
    open();
    EXPECT_TRUE(fake_hal::created());
    EXPECT_EQ(1u, hook());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&STRM_IRQ_OnInterrupt),
              fake_hal::property(STRM_HWPROP_CALLBACK));
    EXPECT_EQ(1u, SmgrStatus.maskLineNotify);
    EXPECT_EQ(1u, SmgrStatus.mode);
}

TEST_F(ControllerOverStream, AnswerWithoutAPumpEndsInNoCarrierAfterS7)
{
    open();
    command("ATS7=5");
    EXPECT_EQ("", command("ATA"));
    EXPECT_EQ(0u, hook());
    EXPECT_EQ(uint32_t(STRM_SIDE_ANSWER), g_standinPumpManager.lastSide);
    // The factory settings have automode on: answer-tone detection first,
    // which this build does not carry.
    EXPECT_EQ(uint32_t(STRM_DP_AUTOMODE), g_standinPumpManager.lastRecord);
    EXPECT_EQ(-1, g_standinPumpManager.lastCreateResult);
    // 5100 ms lies just past the 5 s set in S7, on top of the 10 ms that command() has already
    // spent.
    clock_run_for(5100);
    EXPECT_EQ("\r\nNO CARRIER\r\n", received());
    EXPECT_EQ(1u, hook());
    EXPECT_EQ(1u, SmgrStatus.mode);
}

TEST_F(ControllerOverStream, HangupAndOnlineInCommandState)
{
    open();
    EXPECT_EQ("\r\nOK\r\n", command("ATH"));
    EXPECT_EQ(1u, hook());
    EXPECT_EQ("\r\nERROR\r\n", command("ATO"));
}

TEST_F(ControllerOverStream, ConnectAndCarrierLossArriveThroughTheDeferredEvent)
{
    open();
    command("ATA");
    // Set before the state change, because the result code expected once the event has run is the
    // one for 28800.
    modem_->SRegs().set_internal(38, 21);
    streamState(STRM_STREAM_CONNECTED);
    EXPECT_EQ("", received()) << "nothing before the event thread runs";
    clock_run_for(10);
    EXPECT_EQ("\r\nCONNECT 28800\r\n", received());
    EXPECT_EQ(1u, SmgrStatus.maskRxData);
    streamState(STRM_STREAM_DISCONNECTED);
    clock_run_for(10);
    EXPECT_EQ("\r\nNO CARRIER\r\n", received());
    EXPECT_EQ(1u, hook());
}

} // namespace
