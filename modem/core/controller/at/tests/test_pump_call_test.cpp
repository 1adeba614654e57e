// A call over the loop-back test pump (S32=254) through the controller, the
// real stream layer and the test-pump module cvtest loaded by name: the
// user answers, is connected, gets back what is typed, escapes and hangs
// up.  The recording hardware table is below; the test clocks the transfer
// periods itself, as a card's interrupt would.
#include <gtest/gtest.h>

#include <string>

#include "controller/at/modem.h"
#include "controller/at/tests/controller_kernel.h"
#include "controller/at/tests/fake_port.h"
#include "controller/registry/registry.h"
#include "controller/stream/strm_internal.h"
#include "controller/stream/tests/fakes.h"

namespace
{

class TestPumpCall : public KernelTest
{
  protected:
    linux24::BootOptions options() const override
    {
        linux24::BootOptions o = KernelTest::options();
        o.module_dir = LINUX24_MODULE_DIR;
        return o;
    }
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

    std::string type(const std::string &text)
    {
        for (char c : text)
            port_.out.push_back(static_cast<unsigned char>(c));
        in_kernel([&] { modem_->DataNotification(0xFFFF); });
        clock_run_for(0);
        std::string s;
        s.swap(port_.in);
        return s;
    }
    // Transfer periods of 5 ms, each followed by what the event thread
    // has to do; answers what reached the user meanwhile.
    std::string periods(int n)
    {
        for (int i = 0; i < n; ++i) {
            in_kernel([] { STRM_IRQ_OnInterrupt(0, QRBHAL_EVENT_PERIOD); });
            clock_run_for(5);
        }
        std::string s;
        s.swap(port_.in);
        return s;
    }

    FakePort port_;
    clModem *modem_ = nullptr;
};

TEST_F(TestPumpCall, AnswerConnectEchoEscapeAndHangUp)
{
    type("ATE0\r");
    EXPECT_EQ(type("ATS32=254\r"), "\r\nOK\r\n");
    EXPECT_EQ(type("ATA\r"), "");
    std::string connect = periods(10);
    EXPECT_NE(connect.find("CONNECT"), std::string::npos) << connect;
    EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_ONLINE));

    const std::string text = "The quick brown fox jumps over the lazy dog 0123456789\r\n";
    type(text);
    EXPECT_EQ(periods(10), text);

    clock_run_for(1100); // the guard time before the escape
    type("+++");
    periods(1);
    clock_run_for(1100); // and after it
    EXPECT_EQ(periods(1), "\r\nOK\r\n");
    std::string hangup = type("ATH\r");
    clock_run_for(1000);
    EXPECT_EQ(hangup + port_.in, "\r\nOK\r\n");
    EXPECT_EQ(SmgrStatus.hook, 1u);
    EXPECT_EQ(DPCreated, 0u);
}

} // namespace
