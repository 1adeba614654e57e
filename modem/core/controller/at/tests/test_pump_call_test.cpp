// A call over the loop-back test pump (S32=254) through the controller, the
// real stream layer and the test-pump module cvtest loaded by name: the
// user answers, is connected, gets back what is typed, escapes and hangs
// up; and calls in error-control framing whose connect reports name the
// link's protocol and compression.  The recording hardware table is below;
// the test clocks the transfer periods itself, as a card's interrupt would.
#include <gtest/gtest.h>

#include <string>

#include "controller/at/modem.h"
#include "controller/at/tests/controller_kernel.h"
#include "controller/at/tests/fake_port.h"
#include "controller/registry/general_params.h"
#include "controller/registry/registry.h"
#include "controller/stream/strm_internal.h"
#include "controller/stream/tests/fakes.h"
#include "errorcontrol/ec_v44.h"

// The stream layer's calls to create the error-control engine come here
// (the program is linked with --wrap=V42VMI_create): the words are kept,
// and a test may add configuration bits the module never sets itself.
// Over the loop-back pump an engine hears its own frames, and only an
// originator's XID and SABME answer themselves, so the engine is made with
// the originator's flag whatever side the call has.
extern "C" uint32_t __real_V42VMI_create(uint32_t speed, uint32_t bits, uint32_t answerer,
                                         uint32_t v44Config, uint32_t v44Period,
                                         uint32_t v44Threshold);

namespace
{

uint32_t createdWith[6];
uint32_t creations = 0;
uint32_t addedV44Config = 0;

} // namespace

extern "C" uint32_t __wrap_V42VMI_create(uint32_t speed, uint32_t bits, uint32_t answerer,
                                         uint32_t v44Config, uint32_t v44Period,
                                         uint32_t v44Threshold)
{
    const uint32_t words[6] = {speed, bits, answerer, v44Config, v44Period, v44Threshold};
    for (int i = 0; i < 6; ++i)
        createdWith[i] = words[i];
    ++creations;
    return __real_V42VMI_create(speed, bits, 0, v44Config | addedV44Config, v44Period,
                                v44Threshold);
}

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

// A call over the loop-back pump in error-control framing: the engine the
// stream layer creates links with itself, and the connect report says what
// the XID agreed.  The stream layer hands the engine the module's V.44
// settings (configuration 0, check period 500, factor threshold 100) and
// the engine reads its options from S100 to S119 (\N4 LAPM only, S109=63
// without the detection phase, which no engine passes with itself), so %C0
// leaves the link without compression; with configuration bit 0 added on
// the way the link agrees V.44 in place of V.42bis.
TEST_F(TestPumpCall, ErrorControlLinkReportsWhatTheXidAgreed)
{
    struct Case {
        const char *setup;
        uint32_t added; // V.44 configuration bits added to the module's
        const char *report;
        unsigned s124, s126;
    } cases[] = {
        {"\\N4S109=63", 0, "\r\nPROTOCOL: LAPM\r\nCOMPRESSION: V.42BIS\r\nCONNECT\r\n", 0x50, 0xD0},
        {"\\N4S109=63%C0", 0, "\r\nPROTOCOL: LAPM\r\nCOMPRESSION: NONE\r\nCONNECT\r\n", 0x50, 0},
        {"\\N4S109=63", V44_CFG_OFFER, "\r\nPROTOCOL: LAPM\r\nCOMPRESSION: V.44\r\nCONNECT\r\n",
         0x50, 0xD1},
        {"\\N4S109=63%C0", V44_CFG_OFFER, "\r\nPROTOCOL: LAPM\r\nCOMPRESSION: NONE\r\nCONNECT\r\n",
         0x50, 0},
        {"\\N4S109=63V0", V44_CFG_OFFER, "77\r\n68\r\n\r\n1\r\n", 0x50, 0xD1},
        // MNP only: V.44 is no matter for Annex A, which has class 5.
        {"\\N5", V44_CFG_OFFER, "\r\nPROTOCOL: MNP\r\nCOMPRESSION: CLASS 5\r\nCONNECT\r\n", 0x40,
         0xC0},
    };
    ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_TEST];
    const ModemProtocolRecord saved = r;
    r.framing = STRM_FRAMING_EC;
    r.bitsPerBaud = 8;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setup);
        addedV44Config = c.added;
        creations = 0;
        type("AT&FE0&A2S32=254" + std::string(c.setup) + "\r");
        type("ATA\r");
        std::string connect;
        for (int i = 0; i < 2000 && connect.find(c.report) == std::string::npos; ++i)
            connect += periods(1);
        EXPECT_EQ(connect, c.report);
        EXPECT_EQ(creations, 1u);
        EXPECT_EQ(createdWith[1], 8u);
        EXPECT_EQ(createdWith[2], 1u); // answering
        EXPECT_EQ(createdWith[3], uint32_t(GetV44GenConfig()));
        EXPECT_EQ(createdWith[3], 0u); // the module never offers V.44 itself
        EXPECT_EQ(createdWith[4], 500u);
        EXPECT_EQ(createdWith[5], 100u);
        EXPECT_EQ(modem_->SRegs().get(124), c.s124);
        EXPECT_EQ(modem_->SRegs().get(126), c.s126);
        EXPECT_EQ(modem_->GetMdmState(), unsigned(MDM_STATE_ONLINE));

        clock_run_for(1100);
        type("+++");
        periods(1);
        clock_run_for(1100);
        periods(1);
        type("ATH\r");
        clock_run_for(1000);
        port_.in.clear();
        EXPECT_EQ(SmgrStatus.hook, 1u);
    }
    addedV44Config = 0;
    r = saved;
}

} // namespace
