// A started and opened stream layer whose handshake pumps are the scripted
// ones of handshake_fakes.h, with the pump manager's periods at hand.
#pragma once

#include "controller/stream/strm_proto.h"
#include "controller/stream/strm_v8.h"
#include "controller/stream/strm_v8bis.h"
#include "handshake_fakes.h"
#include "stream_fixture.h"

class HandshakeFixture : public StreamFixture
{
  protected:
    void SetUp() override
    {
        StreamFixture::SetUp();
        fake_v8::script = fake_v8::Script{};
        fake_v8bis::script = fake_v8bis::Script{};
        fake_amode::script = fake_amode::Script{};
        in_kernel([] {
            ASSERT_EQ(0, QRBSTRM_CommOpen(0));
            QRBSTRM_CommCallEnable(0, STRM_MASK_STREAM_NOTIFY);
            const StrmV8Settings none{};
            StrmV8ProccessATCommand(&none);
            // A call where V.8bis did not run.
            STRM_V8BIS_WithdrawAssumptions();
            STRM_V8BIS_MarkNotRun();
        });
    }
    void TearDown() override
    {
        in_kernel([] {
            STRM_MDM_RemoveDPNow();
            STRM_AUTO_Delete();
        });
        StreamFixture::TearDown();
    }

    // As if V.8bis had run and allowed this much (in kernel context).
    static void permit(bool k56, bool v90)
    {
        STRM_V8BIS_NoteCreated();
        MonitorV8BIS(k56 && v90 ? 5 : k56 ? 1 : v90 ? 4 : 2);
        STRM_MDM_RemoveDPNow(); // the replacement it asked for
    }

    // One period of the running pump (in kernel context).
    static void period() { STRM_MDM_ActivateDataPumpProcess(); }

    static bool disconnected() { return SmgrStatus.streamState == STRM_STREAM_DISCONNECTED; }
};
