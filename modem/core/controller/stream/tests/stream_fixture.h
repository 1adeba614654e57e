// A started stream layer on the kernel layer in virtual time, with the fake
// controller's table and the recording hardware table.  Test bodies run in
// process context through in_kernel(); letEventsRun() sleeps there so that
// the event thread runs what is queued.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/country/country.h"
#include "controller/country/events.h"
#include "controller/country/optmod.h"
#include "controller/registry/general_params.h"
#include "controller/registry/registry.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"
#include "controller/stream/tests/fake_callprog.h"
#include "controller/stream/tests/fake_cid.h"
#include "controller/stream/tests/fake_voice.h"
#include "fakes.h"
#include "linux24/host.h"
#include "linux24/testing.h"

class KernelFixture : public linux24::testing::KernelTest
{
  protected:
    using linux24::testing::KernelTest::SetUp;
    template <typename F> static void in_kernel(F fn) { linux24::call_in_kernel(fn); }
    // In process context: the event thread runs while the caller sleeps.
    static void letEventsRun() { sysdep_sleep(10); }
};

class StreamFixture : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        fake_hal::reset();
        fake_ctl::reset();
        g_standinCallProgress = StandinCallProgress{};
        g_strmId = StrmIdentity{};
        SelfModemId = 0;
        pQrbMdmFunc = nullptr;
        DPCreated = 0;
        CurrentModemProtocol = 0;
        bHasNILDPRun = 0;
        SmgrStatus = StreamStatus{};
        int registry = -1, init = 0, commInit = -1;
        in_kernel([&] {
            registry = reg_init();
            init = QRB_INIT_Initialize();
            commInit = QRBSTRM_CommInit(fake_ctl::data(0));
        });
        ASSERT_EQ(0, registry);
        ASSERT_EQ(1, init);
        ASSERT_EQ(0, commInit);
    }

    void TearDown() override
    {
        in_kernel([] {
            // As the controller does at its close: the line goes on hook
            // first, which ends a dial still under way.
            if (pQrbMdmFunc) {
                QRBSTRM_CommSetHook(0, 1);
                QRBSTRM_CommClose(0);
            }
            QRB_INIT_Exit();
            reg_exit();
        });
        KernelFixture::TearDown();
    }

    // Opens and brings the line to idle as the controller does at its Open.
    static void openIdle()
    {
        ASSERT_EQ(0, QRBSTRM_CommOpen(0));
        QRBSTRM_CommCallDisable(0, STRM_MASK_RX_DATA | STRM_MASK_STREAM_NOTIFY);
        QRBSTRM_CommCallEnable(0, STRM_MASK_TX_DATA | STRM_MASK_LINE_NOTIFY);
        QRBSTRM_CommSetHook(0, 1);
    }

    // Hardware-table calls of this kind since the last reset.
    static size_t halCalls(const std::string &op)
    {
        size_t n = 0;
        for (const auto &c : fake_hal::calls())
            n += c.op == op;
        return n;
    }

    static StreamStatus snap()
    {
        StreamStatus s;
        STRM_STAT_GetSTAT(&s);
        return s;
    }
};

#ifdef FAX_TEST_MODULE_DIR
// A fixture with the tests' own modules in the module folder (the scripted
// cvk56 and a cvfax that registers nothing); the K56flex module goes again
// at the end.
template <class Base> class WithTestModules : public Base
{
  protected:
    linux24::BootOptions options() const override
    {
        linux24::BootOptions o = Base::options();
        o.module_dir = FAX_TEST_MODULE_DIR;
        return o;
    }
    void TearDown() override
    {
        Base::in_kernel([] {
            MakeSureK56Unloaded();
            Base::letEventsRun();
        });
        Base::TearDown();
    }
};
#endif
