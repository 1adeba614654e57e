// Status record, state machines, deferred notifications and the instance
// check of the controller's interface.
#include <cstring>
#include <string>

#include "stream_fixture.h"

namespace
{

using Status = StreamFixture;

TEST_F(Status, RecordLayoutIsTheControllersView)
{
    in_kernel([&] {
        EXPECT_EQ(140u, sizeof(StreamStatus));
        EXPECT_EQ(76u, offsetof(StreamStatus, lineState));
        EXPECT_EQ(92u, offsetof(StreamStatus, hook));
        EXPECT_EQ(132u, offsetof(StreamStatus, sampleRoute));
        EXPECT_EQ(&SmgrStatus, QRBSTRM_CommGetStatusPtr(0));
        SmgrStatus.dataPump = 7;
        uint8_t copy[140];
        EXPECT_EQ(1, QRBSTRM_CommGetStatus(0, copy));
        EXPECT_EQ(0, std::memcmp(copy, &SmgrStatus, 140));
    });
}

TEST_F(Status, ResetGivesTheIdleValuesAndKeepsThePumpFields)
{
    in_kernel([&] {
        SmgrStatus.dataPump = 4;
        SmgrStatus.sampleRoute = 1;
        SmgrStatus.maskLineNotify = 1;
        SmgrStatus.hook = 0;
        STRM_STAT_Init();
        EXPECT_EQ(1, SmgrStatus.lineState);
        EXPECT_EQ(1, SmgrStatus.prevLineState);
        EXPECT_EQ(0, SmgrStatus.streamState);
        EXPECT_EQ(1u, SmgrStatus.hook);
        EXPECT_EQ(1u, SmgrStatus.controllerPresent);
        EXPECT_EQ(0u, SmgrStatus.maskLineNotify);
        EXPECT_EQ(4u, SmgrStatus.dataPump);
        EXPECT_EQ(1u, SmgrStatus.sampleRoute);
    });
}

TEST_F(Status, StreamChangeToTheSameStateOrMaskedSchedulesNothing)
{
    in_kernel([&] {
        SmgrStatus.maskStreamNotify = 0;
        StreamStatus s = snap();
        EXPECT_EQ(0, STRM_STAT_ChangeStreamState(&s, STRM_STREAM_CONNECTED));
        SmgrStatus.maskStreamNotify = 1;
        SmgrStatus.streamState = STRM_STREAM_CONNECTED;
        s = snap();
        EXPECT_EQ(0, STRM_STAT_ChangeStreamState(&s, STRM_STREAM_CONNECTED));
        letEventsRun();
        EXPECT_TRUE(fake_ctl::notes().empty());
    });
}

TEST_F(Status, StreamChangeIsDeliveredOnlyByTheDeferredEvent)
{
    in_kernel([&] {
        SmgrStatus.maskStreamNotify = 1;
        StreamStatus s = snap();
        EXPECT_EQ(1, STRM_STAT_ChangeStreamState(&s, STRM_STREAM_CONNECTED));
        EXPECT_TRUE(fake_ctl::notes().empty());
        letEventsRun();
        ASSERT_EQ(1u, fake_ctl::notes().size());
        EXPECT_EQ('S', fake_ctl::notes()[0].kind);
        EXPECT_EQ(17u, fake_ctl::notes()[0].code);
        EXPECT_EQ(1u, bModemsConnected);
        EXPECT_EQ(17, SmgrStatus.streamState);
    });
}

TEST_F(Status, FaxCodesAreRewrittenByTheDataPumpSetting)
{
    in_kernel([&] {
        struct Case {
            uint8_t s32, s49;
            uint32_t code, delivered;
        } cases[] = {
            {56, 0, 32, 21}, {100, 0, 32, 32}, {100, 0, 17, 38}, {56, 0, 17, 17}, {56, 1, 32, 32},
        };
        for (const Case &c : cases) {
            fake_ctl::reset();
            fake_ctl::sreg(32) = c.s32;
            fake_ctl::sreg(49) = c.s49;
            SmgrStatus.maskStreamNotify = 1;
            SmgrStatus.streamState = 0;
            StreamStatus s = snap();
            ASSERT_EQ(1, STRM_STAT_ChangeStreamState(&s, c.code));
            letEventsRun();
            ASSERT_EQ(1u, fake_ctl::notes().size());
            EXPECT_EQ(c.delivered, fake_ctl::notes()[0].code) << "S32=" << int(c.s32);
        }
    });
}

TEST_F(Status, RingIsReportedEveryTimeOtherLineStatesOnce)
{
    in_kernel([&] {
        SmgrStatus.maskLineNotify = 1;
        for (int i = 0; i < 2; ++i) {
            StreamStatus s = snap();
            EXPECT_EQ(1, STRM_STAT_ChangeLineState(&s, STRM_LINE_RING));
            letEventsRun();
        }
        StreamStatus s = snap();
        EXPECT_EQ(1, STRM_STAT_ChangeLineState(&s, STRM_LINE_LOST));
        letEventsRun();
        s = snap();
        EXPECT_EQ(0, STRM_STAT_ChangeLineState(&s, STRM_LINE_LOST));
        letEventsRun();
        ASSERT_EQ(3u, fake_ctl::notes().size());
        EXPECT_EQ(7u, fake_ctl::notes()[0].code);
        EXPECT_EQ(7u, fake_ctl::notes()[1].code);
        EXPECT_EQ('L', fake_ctl::notes()[2].kind);
        EXPECT_EQ(9u, fake_ctl::notes()[2].code);
        // The argument is the previous line state as the record held it
        // before this change (the ring left it at 1).
        EXPECT_EQ(1u, fake_ctl::notes()[2].argument);
    });
}

TEST_F(Status, LineChangeWithNotificationsOffChangesTheStateSilently)
{
    in_kernel([&] {
        SmgrStatus.maskLineNotify = 0;
        StreamStatus s = snap();
        EXPECT_EQ(0, STRM_STAT_ChangeLineState(&s, STRM_LINE_BUSY));
        EXPECT_EQ(STRM_LINE_BUSY, SmgrStatus.lineState);
        letEventsRun();
        EXPECT_TRUE(fake_ctl::notes().empty());
    });
}

TEST_F(Status, TwoChangesBeforeDeliveryArriveAsTheNewerOne)
{
    in_kernel([&] {
        SmgrStatus.maskStreamNotify = 1;
        SmgrStatus.maskLineNotify = 1;
        StreamStatus s = snap();
        STRM_STAT_ChangeStreamState(&s, STRM_STREAM_CONNECTED);
        s = snap();
        STRM_STAT_ChangeLineState(&s, STRM_LINE_LOST);
        letEventsRun();
        ASSERT_EQ(1u, fake_ctl::notes().size());
        EXPECT_EQ('L', fake_ctl::notes()[0].kind);
        EXPECT_EQ(9u, fake_ctl::notes()[0].code);
    });
}

// A change that arrives while the controller handles a notification is
// delivered once, and delivery ends.
TEST_F(Status, ChangeDuringDeliveryIsDeliveredOnceAndDeliveryEnds)
{
    in_kernel([&] {
        SmgrStatus.maskStreamNotify = 1;
        fake_ctl::duringNextNotification([] {
            StreamStatus s;
            STRM_STAT_GetSTAT(&s);
            STRM_STAT_ChangeStreamState(&s, STRM_STREAM_DISCONNECTED);
        });
        StreamStatus s = snap();
        STRM_STAT_ChangeStreamState(&s, STRM_STREAM_CONNECTED);
        letEventsRun();
        letEventsRun();
        ASSERT_EQ(2u, fake_ctl::notes().size());
        EXPECT_EQ(17u, fake_ctl::notes()[0].code);
        EXPECT_EQ(21u, fake_ctl::notes()[1].code);
        EXPECT_EQ(0u, bModemsConnected);
    });
}

TEST_F(Status, EqualClassOneResultsInARowBothReachTheController)
{
    in_kernel([&] {
        fake_ctl::sreg(32) = 100;
        SmgrStatus.maskStreamNotify = 1;
        for (int i = 0; i < 2; ++i) {
            QRBSTRM_FaxClass1(0, 1, 96);
            StreamStatus s = snap();
            EXPECT_EQ(1, STRM_STAT_ChangeStreamState(&s, STRM_STREAM_FAX_CONNECT));
            letEventsRun();
        }
        ASSERT_EQ(2u, fake_ctl::notes().size());
        EXPECT_EQ(32u, fake_ctl::notes()[1].code);
    });
}

TEST_F(Status, DialStringIsCutTo127Characters)
{
    in_kernel([&] {
        std::string number(200, '5');
        STRM_STAT_SetDialNum(number.c_str(), 'T');
        EXPECT_EQ(std::string(127, '5'), STRM_STAT_GetDialNum());
        EXPECT_EQ(uint32_t('T'), STRM_STAT_GetDialMode());
    });
}

TEST_F(Status, ForeignInstanceIsRefusedWithoutEffect)
{
    in_kernel([&] {
        uint8_t buffer[140];
        StrmGenericRequest req{0, 6, 3};
        EXPECT_EQ(-1, QRBSTRM_Get_Version(1));
        EXPECT_EQ(-1, QRBSTRM_CommOpen(1));
        EXPECT_EQ(-1, QRBSTRM_CommSetSubmode(1, 3));
        EXPECT_EQ(-1, QRBSTRM_CommStart(1, 1));
        EXPECT_EQ(-1, QRBSTRM_CommCallEnable(1, 15));
        EXPECT_EQ(-1, QRBSTRM_CommDial(1, 'T', "123"));
        EXPECT_EQ(-1, QRBSTRM_CommSetHook(1, 0));
        EXPECT_EQ(-1, QRBSTRM_CommGetStatus(1, buffer));
        EXPECT_EQ(nullptr, QRBSTRM_CommGetStatusPtr(1));
        EXPECT_EQ(-1, QRBSTRM_CommEscape(1, 2, 5));
        EXPECT_EQ(-1, QRBSTRM_GenericService(1, STRM_GS_SET_PROPERTY, &req));
        EXPECT_EQ(-1, QRBSTRM_CommClose(1));
        EXPECT_EQ(0u, SmgrStatus.maskTxData);
        EXPECT_EQ(0u, SmgrStatus.submode);
        EXPECT_TRUE(fake_hal::calls().empty());
        EXPECT_EQ(512, QRBSTRM_Get_Version(0));
    });
}

TEST_F(Status, GenericServiceThreeTakesAnyInstanceAndMovesTheInstance)
{
    in_kernel([&] {
        StrmGenericRequest req{0, 0, 5};
        EXPECT_EQ(0, QRBSTRM_GenericService(9, STRM_GS_SET_INSTANCE, &req));
        EXPECT_EQ(5u, StrmGetSelfModemId());
        EXPECT_EQ(1u, STRM_bSlaveModemMode());
        EXPECT_EQ(-1, QRBSTRM_Get_Version(0));
        EXPECT_EQ(512, QRBSTRM_Get_Version(5));
        EXPECT_EQ(0, QRBSTRM_GenericService(5, STRM_GS_BOOSTER, nullptr));
        EXPECT_EQ(1u, STRM_bModemBoosterCapsNeeded());
        EXPECT_EQ(-1, QRBSTRM_GenericService(5, 7, &req));
        EXPECT_EQ(-1, QRBSTRM_GenericService(5, STRM_GS_GET_PROPERTY, nullptr));
        req.value = 0;
        QRBSTRM_GenericService(5, STRM_GS_SET_INSTANCE, &req);
        QRBSTRM_CommClose(0);
    });
}

TEST_F(Status, CallMasksFollowTheFourBits)
{
    in_kernel([&] {
        EXPECT_EQ(0, QRBSTRM_CommCallEnable(0, 0xF));
        EXPECT_EQ(4u, SmgrStatus.maskTxData + SmgrStatus.maskRxData + SmgrStatus.maskStreamNotify +
                          SmgrStatus.maskLineNotify);
        EXPECT_EQ(0, QRBSTRM_CommCallDisable(0, STRM_MASK_RX_DATA | STRM_MASK_STREAM_NOTIFY));
        EXPECT_EQ(1u, SmgrStatus.maskTxData);
        EXPECT_EQ(0u, SmgrStatus.maskRxData);
        EXPECT_EQ(0u, SmgrStatus.maskStreamNotify);
        EXPECT_EQ(1u, SmgrStatus.maskLineNotify);
    });
}

TEST_F(Status, ControllerWrappersWithoutATableCallNothing)
{
    in_kernel([&] {
        pQrbMdmFunc = nullptr;
        EXPECT_EQ(0, QRBMDM_StrmNotification(0, 17, 0));
        EXPECT_EQ(0, QRBMDM_GetQData(0, nullptr, 0));
        EXPECT_EQ(-1, QRBMDM_GetSRegister(0, 0));
        EXPECT_EQ(1, QRBMDM_PutSRegister(0, 0, 1));
        EXPECT_TRUE(fake_ctl::notes().empty());
    });
}

TEST_F(Status, ChangeWithoutItsEventIsNotLeftPending)
{
    in_kernel([&] {
        event_scheduler_free();
        SmgrStatus.maskStreamNotify = 1;
        StreamStatus s = snap();
        STRM_STAT_ChangeStreamState(&s, STRM_STREAM_CONNECTED);
        EXPECT_EQ(0u, STRM_STAT_NotificationPending());
        ASSERT_EQ(0, event_scheduler_init());
    });
}

TEST_F(Status, ExitLetsAQueuedNotificationRunBeforeFreeingItsEvent)
{
    in_kernel([&] {
        SmgrStatus.maskStreamNotify = 1;
        StreamStatus s = snap();
        STRM_STAT_ChangeStreamState(&s, STRM_STREAM_CONNECTED);
        EXPECT_TRUE(fake_ctl::notes().empty());
        QRB_INIT_Exit(); // a freed queued task would show as a fault
        EXPECT_EQ(1u, fake_ctl::notes().size());
        ASSERT_EQ(1, QRB_INIT_Initialize()); // for TearDown
    });
}

TEST_F(Status, ExitLetsEveryQueuedEventRunBeforeFreeingIt)
{
    in_kernel([&] {
        // The ring-timer and call-progress events run stand-in handlers
        // here; what matters is that their tasks are not freed while queued.
        EXPECT_EQ(1, event_schedule(EVENT_RING_TIMER, nullptr));
        EXPECT_EQ(1, event_schedule(EVENT_DELETE_CALLPROG, nullptr));
        QRB_INIT_Exit();                     // a freed queued task would show as a fault
        ASSERT_EQ(1, QRB_INIT_Initialize()); // for TearDown
    });
}

} // namespace

namespace
{

using SampleRoute = StreamFixture;

// Route 0 reads the hardware; routes 1 and 3 take the injection queue's
// samples instead, report a disconnection once when it runs dry, and route 3
// loops a full block out and reports a connection.
TEST_F(SampleRoute, InjectionQueueReplacesTheHardwareSamples)
{
    in_kernel([&] {
        uint8_t storage[64];
        ASSERT_EQ(1, CreateQueue(&Que[STRM_Q_INJECTION], 0, sizeof(storage), storage));
        int16_t in[4] = {}, out[4] = {};
        const int16_t injected[4] = {1, -2, 3, -4};

        STRM_STAT_SetDataInjectionRoute(0);
        EXPECT_EQ(1, STRM_SYNT_bSamplesForDataPumpAvailable(in, out, 4));

        STRM_STAT_SetDataInjectionRoute(1);
        PutQue(&Que[STRM_Q_INJECTION], reinterpret_cast<const uint8_t *>(injected), 8, 0);
        EXPECT_EQ(1, STRM_SYNT_bSamplesForDataPumpAvailable(in, out, 4));
        EXPECT_EQ(0, std::memcmp(in, injected, 8));
        EXPECT_EQ(0, STRM_SYNT_bSamplesForDataPumpAvailable(in, out, 4)); // dry
        EXPECT_EQ(1u, SmgrStatus.injectionUnderrun);
        PutQue(&Que[STRM_Q_INJECTION], reinterpret_cast<const uint8_t *>(injected), 8, 0);
        EXPECT_EQ(0, STRM_SYNT_bSamplesForDataPumpAvailable(in, out, 4)); // still dry
        EXPECT_EQ(1u, STRM_MDM_IsDisconnectionFromRemote());

        SmgrStatus.maskStreamNotify = 1;
        STRM_STAT_SetDataInjectionRoute(3);
        EXPECT_EQ(0, STRM_SYNT_bSamplesForDataPumpAvailable(in, out, 4));
        EXPECT_EQ(0, std::memcmp(out, injected, 8));
        letEventsRun();
        ASSERT_EQ(1u, fake_ctl::notes().size());
        EXPECT_EQ(17u, fake_ctl::notes()[0].code);

        STRM_STAT_SetDataInjectionRoute(2);
        EXPECT_EQ(1, STRM_SYNT_bSamplesForDataPumpAvailable(in, out, 4));
        DeleteQueue(&Que[STRM_Q_INJECTION]);
    });
}

} // namespace
