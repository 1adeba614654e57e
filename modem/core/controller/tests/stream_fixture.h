// A started stream layer with the fake controller's table, the recording
// hardware table and a hand-stepped event thread.
#pragma once

#include <gtest/gtest.h>

#include "controller/standin/strm_standins.h"
#include "controller/strm_internal.h"
#include "controller/strm_neighbours.h"
#include "fakes.h"

class StreamFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_os::reset();
        fake_hal::reset();
        fake_ctl::reset();
        ASSERT_EQ(0, reg_init());
        g_standinCallProgress = StandinCallProgress{};
        g_standinPumpManager = StandinPumpManager{};
        g_strmId = StrmIdentity{};
        DPCreated = 0;
        bHasNILDPRun = 0;
        SmgrStatus = StreamStatus{};
        ASSERT_EQ(1, QRB_INIT_Initialize());
        ASSERT_EQ(0, QRBSTRM_CommInit(fake_ctl::data(0)));
    }

    void TearDown() override
    {
        if (g_strmId.func)
            QRBSTRM_CommClose(0);
        QRB_INIT_Exit();
        EXPECT_EQ(0, fake_os::freedWhileQueued());
        reg_exit();
    }

    // Opens and brings the line to idle as the controller does at its Open.
    void openIdle()
    {
        ASSERT_EQ(0, QRBSTRM_CommOpen(0));
        QRBSTRM_CommCallDisable(0, STRM_MASK_RX_DATA | STRM_MASK_STREAM_NOTIFY);
        QRBSTRM_CommCallEnable(0, STRM_MASK_TX_DATA | STRM_MASK_LINE_NOTIFY);
        QRBSTRM_CommSetHook(0, 1);
    }

    static StreamStatus snap()
    {
        StreamStatus s;
        STRM_STAT_GetSTAT(&s);
        return s;
    }
};
