// The V.8 adapter over a scripted negotiation: what this side offers for
// each setting, the blocks it runs, the record it chooses from the remote's
// report (automode on and off), the idle time before the replacement, the
// errors that end the call, and the +A8x indications.  The V.8bis adapter's
// entries over a scripted exchange.
#include <string>

#include "controller/country/optmod.h"
#include "handshake_fixture.h"

namespace
{

using Words = std::vector<uint32_t>;

// The availability words v8_init got: V.90, V.34, V.32, V.22, V.17, V.23, V.21.
Words offered(const V8Config &c)
{
    // V.90 stands first here but last in the remote's report, so the two lists cannot be compared
    // word by word.
    return {c.v90, c.v34, c.v32, c.v22, c.v17, c.v23, c.v21};
}

class V8Adapter : public HandshakeFixture
{
  protected:
    // Runs periods until the adapter has asked for the next record, the
    // call has ended or `most` periods have passed; answers the periods run.
    static int runUntilDecided(int most = 200)
    {
        // The limit keeps a negotiation that never decides from looping forever. The idle time
        // before the replacement counts as well, so far more periods are allowed than the statuses
        // alone need.
        int n = 0;
        while (n < most && SmgrStatus.dataPump == STRM_DP_V8 && !disconnected()) {
            period();
            ++n;
        }
        return n;
    }
};

TEST_F(V8Adapter, OffersWhatTheSettingAsksFor)
{
    struct Case {
        uint8_t s32, automode;
        uint32_t side;
        bool v8bis, k56, v90; // V.8bis ran and allowed
        Words offer;
    };
    const uint32_t O = STRM_SIDE_ORIGINATE, A = STRM_SIDE_ANSWER;
    // With automode off a plain setting raises its own word alone, as 132 does for V.32. The rows
    // for 56, 65 and 91 that offer no V.34 raise the V.17 word; when K56flex is allowed for 56 or
    // 65, V.34 is offered in its place.
    const Case cases[] = {
        {34, 0, O, false, false, false, {0, 1, 0, 0, 0, 0, 0}},
        {22, 0, A, false, false, false, {0, 0, 0, 1, 0, 0, 0}},
        {132, 0, O, false, false, false, {0, 0, 1, 0, 0, 0, 0}},
        {21, 0, O, false, false, false, {0, 0, 0, 0, 0, 0, 1}},
        {23, 0, O, false, false, false, {0, 0, 0, 0, 0, 1, 0}},
        {56, 0, O, true, true, false, {0, 1, 0, 0, 0, 0, 0}},   // K56flex starts from V.34
        {65, 0, O, true, true, true, {0, 1, 0, 0, 0, 0, 0}},    // K56flex wins over V.90
        {56, 0, O, true, false, true, {0, 0, 0, 0, 1, 0, 0}},   // nothing of ours left
        {65, 0, O, false, false, false, {1, 0, 0, 0, 1, 0, 0}}, // V.90 without V.8bis
        {65, 0, A, false, false, false, {0, 0, 0, 0, 1, 0, 0}}, // V.90 offered by the caller only
        {91, 0, O, true, false, true, {1, 0, 0, 0, 1, 0, 0}},
        {91, 0, O, true, true, false, {0, 0, 0, 0, 1, 0, 0}}, // V.8bis did not allow V.90
        {90, 0, O, false, false, false, {1, 1, 0, 0, 0, 0, 0}},
        {34, 1, O, false, false, false, {0, 1, 1, 1, 0, 1, 1}}, // automode offers everything
        {90, 1, O, false, false, false, {1, 1, 1, 1, 0, 1, 1}},
        {90, 1, A, false, false, false, {0, 1, 1, 1, 0, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.s32) << " automode " << int(c.automode) << " side "
                                        << c.side << " k56 " << c.k56);
        fake_ctl::sreg(SREG_MODULATION) = c.s32;
        fake_ctl::sreg(SREG_AUTO_MODE) = c.automode;
        int32_t created = -9;
        in_kernel([&] {
            // What the previous row was permitted and the mark that V.8bis ran both outlast a
            // pump, so they are taken back before this row's own are given.
            STRM_V8BIS_WithdrawAssumptions();
            STRM_V8BIS_MarkNotRun();
            if (c.v8bis)
                permit(c.k56, c.v90);
            // Creation alone hands the offer to v8_init, so no period needs to run and the pump is
            // removed at once.
            created = STRM_MDM_CreateDPSynchronically(c.side, STRM_DP_V8);
            STRM_MDM_RemoveDPNow();
        });
        EXPECT_EQ(0, created);
        EXPECT_EQ(c.offer, offered(fake_v8::script.config));
        EXPECT_EQ(c.side == O ? uint32_t(V8_ROLE_CALLER) : uint32_t(V8_ROLE_ANSWERER),
                  fake_v8::script.role);
        EXPECT_EQ(c.v8bis ? 1u : 0u, fake_v8::script.config.v8bisRan);
        // No call function was given by a command here, which the negotiation sees as -1.
        EXPECT_EQ(-1, fake_v8::script.config.callFunction);
        EXPECT_EQ(7.0f, fake_v8::script.config.answerTimeout); // the rest stays default
    }
}

TEST_F(V8Adapter, CallFunctionFromTheCommandAndAFailedStart)
{
    StrmV8Settings s{};
    // The caller's value 6 asks for indications and the answerer's 1 does not, which is why the
    // notifications below read 1 and 0.
    s.originate = 6;
    s.answer = 1;
    s.hasCallFunction = 1;
    s.callFunction = 0x21;
    // The start is made to fail, so creation must answer -1 and leave no pump marked as created.
    fake_v8::script.initResult = -1;
    in_kernel([&] {
        StrmV8ProccessATCommand(&s);
        EXPECT_EQ(-1, STRM_MDM_CreateDPSynchronically(STRM_SIDE_ORIGINATE, STRM_DP_V8));
        EXPECT_EQ(0u, DPCreated);
        StrmV8Notifications n = STRM_V8_GetNotifications();
        EXPECT_EQ(1u, n.caller);
        EXPECT_EQ(0u, n.answerer);
        StrmV8ProccessATCommand(nullptr); // nothing changes
        EXPECT_EQ(0x21, STRM_V8_GetNotifications().callFunction);
    });
    // The call function from the command had already reached the configuration when the start
    // failed.
    EXPECT_EQ(0x21, fake_v8::script.config.callFunction);
}

// V.8's ANSam is the call's answer tone: the pump it chooses (a V.22
// answerer after V.8) sends no 2100 Hz tone of its own.
TEST_F(V8Adapter, TakesTheAnswerToneFlag)
{
    for (uint32_t side : {uint32_t(STRM_SIDE_ORIGINATE), uint32_t(STRM_SIDE_ANSWER)}) {
        SCOPED_TRACE(side);
        uint32_t left = 9;
        in_kernel([&] {
            // The flag is raised first and asked for again after creation. A 0 then means that
            // creating V.8 has already taken it, on the calling side as on the answering side.
            STRM_AUTO_RequireAnswerTone();
            ASSERT_EQ(0, STRM_MDM_CreateDPSynchronically(side, STRM_DP_V8));
            left = STRM_AUTO_TakeAnswerToneFlag();
            STRM_MDM_RemoveDPNow();
        });
        EXPECT_EQ(0u, left);
    }
}

TEST_F(V8Adapter, RunsBlocksOfTheRecord)
{
    fake_hal::setReadPattern({100});
    in_kernel([] {
        ASSERT_EQ(0, STRM_MDM_CreateDPSynchronically(STRM_SIDE_ORIGINATE, STRM_DP_V8));
        // The reset drops what creation wrote, so that just the three periods are counted. It also
        // clears the read pattern, which is why that is set again.
        fake_hal::reset();
        fake_hal::setReadPattern({100});
        for (int i = 0; i < 3; ++i)
            period();
    });
    EXPECT_EQ(Words(3, 40), fake_v8::script.blockSizes);
    // Tones of amplitude 0.25 leave at the record's transmit scale.
    ASSERT_EQ(120u, fake_hal::written().size());
    // Three blocks of 40 make the 120 samples, and 0.25 leaving as 800 corresponds to a scale of
    // 3200.
    for (int16_t s : fake_hal::written())
        ASSERT_EQ(800, s);
}

TEST_F(V8Adapter, ChoosesTheNextRecordFromTheReport)
{
    // Report words: V.34, V.32, V.22, V.17, V.23, V.21, V.90; -1 = the call
    // ends (21).
    struct Case {
        // `s32`, `automode` and `side` determine what this side offered, and `k56` whether V.8bis
        // permitted K56flex. `record` is the index in the protocol table expected next, and
        // `k56Needed` tells whether the K56flex driver must be asked for.
        uint8_t s32, automode;
        uint32_t side;
        bool k56;
        Words report;
        int32_t record;
        bool k56Needed;
        uint8_t s34 = 0; // the highest rate
    };
    const uint32_t O = STRM_SIDE_ORIGINATE, A = STRM_SIDE_ANSWER;
    // With automode on and no K56flex the order is V.90, V.34, V.32, V.22, V.23, V.21: a report of
    // V.32, V.22, V.23 and V.21 gives record 3, and without V.32 it gives 1. If nothing in the
    // report fits, automode goes on with V.34 (4), where a fixed setting ends the call. K56flex
    // goes ahead of V.90 for setting 65, but 34 does not ask for it even when permitted.
    const Case cases[] = {
        // Automode off: the setting's record when the remote has it.
        {34, 0, O, false, {1, 1, 1, 0, 1, 1, 0}, 4, false},
        {8, 0, A, false, {1, 0, 0, 0, 0, 0, 0}, 4, false},
        {21, 0, O, false, {0, 0, 0, 0, 0, 1, 0}, 16, false},
        {22, 0, O, false, {0, 0, 1, 0, 0, 0, 0}, 0, false},
        {22, 0, O, false, {0, 0, 1, 0, 0, 0, 0}, 1, false, 11}, // V.22 from 2400 is V.22bis
        {212, 0, A, false, {0, 0, 1, 0, 0, 0, 0}, 0, false},
        {23, 0, O, false, {0, 0, 0, 0, 1, 0, 0}, 14, false},
        {32, 0, O, false, {0, 1, 0, 0, 0, 0, 0}, 2, false},
        {122, 0, O, false, {0, 0, 1, 0, 0, 0, 0}, 1, false},
        {132, 0, A, false, {0, 1, 1, 0, 0, 0, 0}, 3, false},
        {56, 0, O, true, {1, 0, 0, 0, 0, 0, 0}, 4, true}, // K56flex from V.34
        {65, 0, O, false, {1, 0, 0, 0, 0, 0, 1}, 15, false},
        {90, 0, O, false, {1, 0, 0, 0, 0, 0, 1}, 15, false},
        {91, 0, O, false, {0, 0, 0, 0, 0, 0, 1}, 15, false},
        {90, 0, O, true, {1, 0, 0, 0, 0, 0, 0}, 4, true},    // only V.34 with K56flex left
        {34, 0, O, false, {0, 1, 1, 0, 1, 1, 0}, -1, false}, // nothing usable
        {90, 0, O, false, {1, 1, 0, 0, 0, 0, 0}, -1, false},
        {103, 0, O, false, {1, 1, 1, 1, 1, 1, 1}, -1, false}, // Bell 103 has no V.8 mode
        // Automode on: the best the remote has.
        {65, 1, O, true, {1, 1, 1, 0, 1, 1, 1}, 4, true},
        {90, 1, O, false, {1, 1, 1, 0, 1, 1, 1}, 15, false},
        {90, 1, A, false, {1, 1, 1, 0, 1, 1, 1}, 4, false}, // this side offered no V.90
        {56, 1, O, true, {1, 0, 0, 0, 0, 0, 0}, 4, true},
        {34, 1, O, true, {1, 0, 0, 0, 0, 0, 0}, 4, false},
        {34, 1, O, false, {0, 1, 1, 0, 1, 1, 0}, 3, false},
        {34, 1, A, false, {0, 0, 1, 0, 1, 1, 0}, 1, false},
        {34, 1, O, false, {0, 0, 0, 0, 1, 1, 0}, 14, false},
        {34, 1, O, false, {0, 0, 0, 0, 0, 1, 0}, 16, false},
        {34, 1, O, false, {0, 0, 0, 1, 0, 0, 0}, 4, false},
        {34, 1, O, false, {0, 0, 0, 0, 0, 0, 0}, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.s32) << " automode " << int(c.automode) << " side "
                                        << c.side << " record " << c.record);
        fake_ctl::sreg(SREG_MODULATION) = c.s32;
        fake_ctl::sreg(SREG_AUTO_MODE) = c.automode;
        fake_ctl::sreg(SREG_HIGHEST_RATE) = c.s34;
        // A new script drops the statuses and report of the previous row, so words not set here
        // are back at their defaults.
        fake_v8::script = fake_v8::Script{};
        fake_v8::script.statuses = {V8_STATUS_WAITING_ANSAM, V8_STATUS_SENDING_CM,
                                    V8_STATUS_SENDING_CJ, V8_STATUS_DONE};
        for (size_t i = 0; i < c.report.size(); ++i)
            fake_v8::script.report[i] = c.report[i];
        uint32_t next = 0;
        int k56State = 0;
        bool ended = false;
        in_kernel([&] {
            STRM_V8BIS_WithdrawAssumptions();
            STRM_V8BIS_MarkNotRun();
            if (c.k56)
                permit(true, false);
            // From this state a request for the driver shows as DRIVER_WANTED, while a choice
            // without K56flex leaves it as it is.
            aDriverLoadInfos[DRIVER_INDEX_K56].state = DRIVER_NOT_LOADED;
            // Some rows end the call, so the stream state is cleared to keep one row's ending out
            // of the next.
            SmgrStatus.streamState = 0;
            ASSERT_EQ(0, STRM_MDM_CreateDPSynchronically(c.side, STRM_DP_V8));
            runUntilDecided();
            next = SmgrStatus.dataPump;
            ended = disconnected();
            // The state is read before the next line puts DRIVER_NONE back, since the driver table
            // is shared with other tests.
            k56State = aDriverLoadInfos[DRIVER_INDEX_K56].state;
            aDriverLoadInfos[DRIVER_INDEX_K56].state = DRIVER_NONE;
            STRM_MDM_RemoveDPNow();
        });
        if (c.record < 0) {
            EXPECT_TRUE(ended);
            // A call that ends must not choose a successor either: the manager's pump is still
            // V.8.
            EXPECT_EQ(uint32_t(STRM_DP_V8), next);
        } else {
            EXPECT_FALSE(ended);
            EXPECT_EQ(uint32_t(c.record), next);
        }
        EXPECT_EQ(c.k56Needed ? DRIVER_WANTED : DRIVER_NOT_LOADED, k56State);
    }
}

TEST_F(V8Adapter, ReplacesItselfAfterTheIdleTime)
{
    fake_ctl::sreg(SREG_MODULATION) = 34;
    fake_v8::script.statuses = {V8_STATUS_WAITING_ANSAM, V8_STATUS_DONE};
    fake_v8::script.report[V8_REPORT_V34] = 1;
    in_kernel([] {
        ASSERT_EQ(0, STRM_MDM_CreateDPSynchronically(STRM_SIDE_ORIGINATE, STRM_DP_V8));
        period();
        // The idle time starts from the report of this second period, so the 18 periods are
        // counted after it.
        period(); // done
        // 40 samples at 8000 Hz are 5 ms; the gap of 6 periods adds 4 of
        // them to the 70 ms: 18 periods.
        for (int i = 0; i < 17; ++i) {
            period();
            ASSERT_EQ(uint32_t(STRM_DP_V8), SmgrStatus.dataPump) << i;
        }
        // This is the 18th idle period: 70 ms and 4 times 5 ms are 90 ms, or 18 blocks of 5 ms.
        period();
        EXPECT_EQ(uint32_t(STRM_DP_V34), SmgrStatus.dataPump);
        // The period above just asks for V.34. The current protocol changes once the queued events
        // have run.
        letEventsRun();
        EXPECT_EQ(uint32_t(STRM_DP_V34), CurrentModemProtocol);
    });
    // Two periods with scripted statuses and 18 idle ones make 20 blocks.
    EXPECT_EQ(20u, fake_v8::script.blockSizes.size()) << "the negotiation runs on meanwhile";
}

TEST_F(V8Adapter, ErrorStatusesEndTheCall)
{
    struct Case {
        int32_t status;
        bool ends;
    };
    // The negotiation's own time-outs end the call: no CM, no CJ, no ANSam.
    const Case cases[] = {{V8_STATUS_NO_CM, true},   {11, true}, {255, true}, {-1, true},
                          {V8_STATUS_NO_CJ, true},   {9, false}, {0, false},  {1, false},
                          {V8_STATUS_NO_ANSAM, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        fake_v8::script.statuses = {c.status};
        bool ended = false;
        uint32_t reported = 0;
        in_kernel([&] {
            SmgrStatus.streamState = 0;
            STRM_SREG_ClearSregImages();
            STRM_SREG_SetReportStatus(1);
            ASSERT_EQ(0, STRM_MDM_CreateDPSynchronically(STRM_SIDE_ANSWER, STRM_DP_V8));
            for (int i = 0; i < 3; ++i)
                period();
            ended = disconnected();
            // The status comes back through a byte register, so -1 reads as 255. That is why the
            // comparison below masks with 0xFF.
            reported = fake_ctl::sreg(SREG_PROTECTED);
            STRM_MDM_RemoveDPNow();
        });
        EXPECT_EQ(c.ends, ended);
        EXPECT_EQ(uint32_t(c.status) & 0xFF, reported); // the status is reported
    }
}

TEST_F(V8Adapter, IndicationsWhenTheCommandAskedForThem)
{
    struct Case {
        uint32_t originate, answer, side;
        std::string expected;
    };
    // The value belonging to the pump's own side decides: a caller with 1 stays silent although
    // the answerer's value is 5. The answering side sends no +A8A, as that one tells of the answer
    // tone heard by the caller.
    const Case cases[] = {
        {6, 1, STRM_SIDE_ORIGINATE, "\r\n+A8A: 1\r\n\r\n+A8M: C145\r\n\r\n+A8J: 1\r\n"},
        {1, 5, STRM_SIDE_ANSWER, "\r\n+A8M: C145\r\n\r\n+A8J: 1\r\n"},
        {1, 5, STRM_SIDE_ORIGINATE, ""},
        {6, 1, STRM_SIDE_ANSWER, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.originate << "," << c.answer << " side " << c.side);
        // The received bytes pile up over the cases, so the length is noted here and just the part
        // after it is compared.
        const size_t before = fake_ctl::received().size();
        fake_ctl::sreg(SREG_MODULATION) = 34;
        StrmV8Settings s{};
        s.originate = c.originate;
        s.answer = c.answer;
        fake_v8::script.report[V8_REPORT_V34] = 1;
        // The CM status comes twice in a row, but one +A8M is expected: an indication belongs to a
        // change of status, not to each period.
        fake_v8::script.statuses = {V8_STATUS_WAITING_ANSAM, V8_STATUS_SENDING_CM,
                                    V8_STATUS_SENDING_CM, V8_STATUS_DONE};
        in_kernel([&] {
            StrmV8ProccessATCommand(&s);
            ASSERT_EQ(0, STRM_MDM_CreateDPSynchronically(c.side, STRM_DP_V8));
            // Six periods cover the four statuses and stay well short of the idle time, so V.8 is
            // not replaced in the middle of the case.
            for (int i = 0; i < 6; ++i)
                period();
            STRM_MDM_RemoveDPNow();
        });
        const std::vector<uint8_t> &got = fake_ctl::received();
        EXPECT_EQ(c.expected, std::string(got.begin() + before, got.end()));
    }
}

TEST_F(V8Adapter, TheTableRunsTheAdapters)
{
    // Both handshake records are checked, with their monitors, because the manager calls the
    // adapters through these pointers alone.
    const ModemProtocolRecord &v8 = ModemProtocolDataBase[STRM_DP_V8];
    EXPECT_EQ(&STRM_V8_Create, v8.Create);
    EXPECT_EQ(&STRM_V8_main, v8.Run);
    EXPECT_EQ(&STRM_V8_Delete, v8.Delete);
    EXPECT_EQ(&MonitorV8, v8.Monitor);
    const ModemProtocolRecord &v8bis = ModemProtocolDataBase[STRM_DP_V8BIS];
    EXPECT_EQ(&STRM_V8BIS_Create, v8bis.Create);
    EXPECT_EQ(&STRM_V8BIS_main, v8bis.Run);
    EXPECT_EQ(&STRM_V8BIS_Delete, v8bis.Delete);
    EXPECT_EQ(&MonitorV8BIS, v8bis.Monitor);
}

class V8bisAdapterRun : public HandshakeFixture
{
};

TEST_F(V8bisAdapterRun, StatusesGivePermissionsAndTheNextRecord)
{
    struct Case {
        uint8_t s32, automode;
        int32_t status;
        // These two are what the setting in S32 lets the exchange agree on, not its outcome: 65
        // allows both, 90 the first, 56 the second and 34 neither.
        uint32_t allow56K, allowSecond; // what the exchange may agree on
        uint32_t k56, v90, next;
    };
    // Status 1 permits K56flex, 4 permits V.90 and 5 both, while 2 and 3 permit neither. The next
    // record depends on automode alone: V.8 when it is off and the automode record when it is on.
    const Case cases[] = {
        {65, 0, 1, 1, 1, 1, 0, STRM_DP_V8},       {90, 0, 4, 1, 0, 0, 1, STRM_DP_V8},
        {56, 1, 5, 0, 1, 1, 1, STRM_DP_AUTOMODE}, {34, 0, 2, 0, 0, 0, 0, STRM_DP_V8},
        {91, 1, 3, 1, 0, 0, 0, STRM_DP_AUTOMODE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        fake_ctl::sreg(SREG_MODULATION) = c.s32;
        fake_ctl::sreg(SREG_AUTO_MODE) = c.automode;
        fake_v8bis::script = fake_v8bis::Script{};
        // Two running periods come before the end, so `during` can show that the record stays in
        // place until the final status.
        fake_v8bis::script.statuses = {V8BIS_RUNNING, V8BIS_RUNNING, c.status};
        uint32_t k56 = 9, v90 = 9, ran = 9, during = 9, after = 0;
        in_kernel([&] {
            ASSERT_EQ(0, STRM_MDM_CreateDPSynchronically(STRM_SIDE_ORIGINATE, STRM_DP_V8BIS));
            // V.8bis counts as run from its creation on, before the first period.
            ran = STRM_V8BIS_HasRun();
            period();
            period();
            during = SmgrStatus.dataPump;
            period();
            after = SmgrStatus.dataPump;
            k56 = STRM_V8BIS_IsK56Allowed();
            v90 = STRM_V8BIS_IsV90Allowed();
            STRM_MDM_RemoveDPNow();
        });
        EXPECT_EQ(1u, ran);
        EXPECT_EQ(0u, fake_v8bis::script.side);
        EXPECT_EQ(c.allow56K, fake_v8bis::script.allow56K);
        EXPECT_EQ(c.allowSecond, fake_v8bis::script.allowSecondMode);
        EXPECT_EQ(uint32_t(STRM_DP_V8BIS), during);
        EXPECT_EQ(c.next, after);
        EXPECT_EQ(c.k56, k56);
        EXPECT_EQ(c.v90, v90);
        // Ending the exchange and removing the pump together must delete it exactly once.
        EXPECT_EQ(1, fake_v8bis::script.deleted);
    }
}

TEST_F(V8bisAdapterRun, AnExchangeThatCannotStartLeavesNoTrace)
{
    fake_v8bis::script.creates = false;
    in_kernel([] {
        EXPECT_EQ(-1, STRM_MDM_CreateDPSynchronically(STRM_SIDE_ANSWER, STRM_DP_V8BIS));
        EXPECT_EQ(0u, DPCreated);
        EXPECT_EQ(0u, STRM_V8BIS_HasRun());
        // An exchange that never ran forbids nothing, so V.90 still counts as allowed and V.8 can
        // offer it.
        EXPECT_EQ(1u, STRM_V8BIS_IsV90Allowed());
    });
    EXPECT_EQ(1u, fake_v8bis::script.side);
}

// With the K56flex module of the tests in the module folder.
class V8bisK56Loading : public WithTestModules<HandshakeFixture>
{
};

TEST_F(V8bisK56Loading, TheEndOfTheExchangeLoadsTheK56flexModuleWhenAllowed)
{
    fake_ctl::sreg(SREG_MODULATION) = 65;
    // The status that must not load the module comes first. The loop does not unload it, so the
    // other order would leave it present for the case that expects none.
    for (int32_t status : {V8BIS_56K, V8BIS_SECOND_MODE}) {
        SCOPED_TRACE(status);
        fake_v8bis::script = fake_v8bis::Script{};
        fake_v8bis::script.statuses = {status};
        in_kernel([] {
            InitDriverLoadStates();
            // The driver has to count as known but not loaded, or there would be no load to ask
            // for.
            aDriverLoadInfos[DRIVER_INDEX_K56].state = DRIVER_NOT_LOADED;
            ASSERT_EQ(0, STRM_MDM_CreateDPSynchronically(STRM_SIDE_ORIGINATE, STRM_DP_V8BIS));
            period();
            // The period that ends the exchange does not load the module itself. It is looked for
            // again after the section, by which time a load that was asked for has been carried
            // out.
            EXPECT_FALSE(linux24::module_loaded("cvk56"));
            STRM_MDM_RemoveDPNow();
        });
        EXPECT_EQ(status == V8BIS_SECOND_MODE, linux24::module_loaded("cvk56"));
    }
}

} // namespace
