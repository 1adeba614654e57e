// The V.34 adapter over a scripted pump: what creation asks of the pump
// (booster detector, configuration, computation mode, K56flex option, the
// fall-back parameters, rate window and baud offset), the run entry's line
// quality, SNR, error counting and status, the constellation's draw map,
// the forwarded requests, and the fall-back from V.34 to K56flex.
#include <algorithm>
#include <cstring>
#include <vector>

#include "controller/stream/strm_k56.h"
#include "controller/stream/strm_proto.h"
#include "controller/stream/strm_v34.h"
#include "controller/stream/strm_v34_adapter.h"
#include "controller/stream/strm_v8bis.h"
#include "fake_v34_pump.h"
#include "stream_fixture.h"

namespace
{

// Drives the V.34 adapter's create, run, delete and request entries from inside in_kernel sections
// and checks what reaches the scripted pump g_fakeV34, the S-registers and the modem protocol
// table. A test sets registers, properties or pump words, calls create(), perhaps runs a block,
// and then compares the values recorded in the fake. The adapter remembers requests between calls,
// such as a pending rate decrease or a phase II report, and creation consumes them, so they have
// to be made before create(). Those requests, the draw map and the table outlive a test, which is
// why the fixture resets some of them and the tests put back the rest.
constexpr int kIsALawOffset = 110;

// With the K56flex module of the tests in the module folder.
class V34Adapter : public WithTestModules<StreamFixture>
{
  protected:
    void SetUp() override
    {
        StreamFixture::SetUp();
        // The scripted pump is one global object, so its counters, call list and switches from the
        // previous test are dropped here by replacing it whole.
        g_fakeV34 = FakeV34Pump{};
        in_kernel([] {
            // A rate decrease or phase II report left pending would send the next creation down a
            // fall-back path, for example from phase 3 with mode 1 forced. Acknowledging both
            // requests and forgetting the report makes an ordinary start.
            STRM_V8BIS_WithdrawAssumptions();
            AcknowledgeK56RequestForRateDecrease();
            AcknowledgeV90RequestForRateDecrease();
            SetDiagnosticsMode(0);
            STRM_V34_ForgetPhaseIIReport();
            // Scale 1 and offset 0 on both axes leave the points' values as they are.
            STRM_V34_DP_SetDrawMap(1, 0, 1, 0);
        });
    }
    void TearDown() override
    {
        // This also runs after tests that deleted the pump themselves or never got one, so a
        // delete without a pump has to be harmless. It comes before the base teardown, while the
        // fixture is still up.
        in_kernel([] { STRM_V34_DP_Delete(); });
        WithTestModules<StreamFixture>::TearDown();
    }

    // Creates the pump in a float section, as the manager does.
    static int32_t create(uint32_t mode = 0)
    {
        // 99 is neither of the results the tests expect, 0 and -1, so a creation that never ran
        // cannot pass for one of them.
        int32_t result = 99;
        in_kernel([&] { result = STRM_V34_DP_Create(mode, 33600); });
        return result;
    }

    // One block of `length` samples through the run entry; answers the status.
    static int32_t run(uint32_t length = 160)
    {
        int32_t status = 99;
        in_kernel([&] {
            // The buffers are static, which keeps more than 8 KB off the stack. They hold 160
            // samples, so `length` must not be larger.
            static float rx[160], tx[160];
            static uint32_t rxUnits[900], txUnits[900];
            // The run entry gets the lengths and counts by address and may change them. The helper
            // drops what comes back and hands on the status alone.
            uint32_t n = length, m = length, received = 0, toSend = 0;
            status = STRM_V34_DP_Run(rx, tx, rxUnits, txUnits, &n, &m, &received, &toSend);
        });
        return status;
    }

    // Measurements whose SNR values have this mean and whose frequency
    // values this spread.
    static void measure(float mean, float spread)
    {
        // One value is raised above the others, so the largest less the smallest is exactly the
        // spread: 27 gives -10 everywhere but 17 at index 7.
        for (int i = 0; i < V34_FREQ_VALUES; ++i)
            g_fakeV34.freq[i] = -10.0f + (i == 7 ? spread : 0.0f);
        // The +1.5 and -1.5 cancel, so the values differ among themselves while their mean stays
        // as given.
        for (int i = 0; i < V34_SNR_VALUES; ++i)
            g_fakeV34.snr[i] = mean + (i == 0 ? 1.5f : i == 1 ? -1.5f : 0.0f);
    }
};

TEST_F(V34Adapter, WithoutAPumpCreationFails)
{
    g_fakeV34.present = false;
    EXPECT_EQ(-1, create());
    // The pump is found missing before any initialisation, and a run after the failed creation
    // answers -1 as well instead of touching a pump.
    EXPECT_EQ(0u, g_fakeV34.inits);
    EXPECT_EQ(-1, run());
}

TEST_F(V34Adapter, CreationSetsThePumpUp)
{
    fake_ctl::sreg(SREG_LINE_QUALITY) = 2;
    fake_ctl::sreg(SREG_LOWEST_RATE) = 11;  // 2400
    fake_ctl::sreg(SREG_HIGHEST_RATE) = 23; // 33600
    fake_ctl::sreg(190) = 1;                // low CPU load
    fake_hal::setProperty(37, 12);
    // Properties are stored as uintptr_t, so the negative offset goes in as its unsigned image and
    // has to come out signed, as -7.0f below.
    fake_hal::setProperty(36, static_cast<uintptr_t>(-7));
    in_kernel([] {
        ASSERT_EQ(0, QRBSTRM_CommOpen(0));
        SetDiagnosticsMode(4);
    });
    ASSERT_EQ(0, create(1));
    EXPECT_EQ(1u, g_fakeV34.defaultMode);
    EXPECT_EQ(1u, g_fakeV34.enable336); // above 28800
    EXPECT_EQ(2u, g_fakeV34.autoReneg);
    EXPECT_EQ(1u, g_fakeV34.initMode);
    EXPECT_EQ(0u, g_fakeV34.k56Option); // V.8bis allowed nothing
    EXPECT_EQ(2400u, g_fakeV34.minRate);
    EXPECT_EQ(33600u, g_fakeV34.maxRate);
    EXPECT_EQ(12.0f, g_fakeV34.rxBaudOffset);
    EXPECT_EQ(-7.0f, g_fakeV34.txBaudOffset);
    // The whole list is compared, so an extra or misplaced call fails too. Initialisation comes
    // first and the rate window last, and there is no "phase3" because no fall-back is pending.
    EXPECT_EQ((std::vector<std::string>{"init", "lowcpu", "rates"}), g_fakeV34.calls);
    // Diagnostics mode 4 sets its capture switch alone.
    EXPECT_EQ(1u, g_fakeV34.diagnostics[4]);
    // Counting the ones over the whole array proves that no other capture switch was set along
    // with number 4.
    EXPECT_EQ(1u,
              std::count(std::begin(g_fakeV34.diagnostics), std::end(g_fakeV34.diagnostics), 1u));
    EXPECT_TRUE(g_fakeV34.runtimeTexts.empty()); // no hardware with a text of its own
}

TEST_F(V34Adapter, EachHardwarePassesItsKeyText)
{
    // Property 0 holds `caps` and property 104 `codec`. With 0x20000 set the codec is not looked
    // at, so codec 4 gives "CONFIG 2" there and "CONFIG 3" without the bit; codecs 5 and 0 pass no
    // text at all.
    struct Case {
        uint32_t caps, codec;
        std::vector<std::string> texts;
    } cases[] = {
        {0x20000, 0, {"CONFIG 2"}}, {0x20000, 4, {"CONFIG 2"}}, // the capability bit comes first
        {0, 4, {"CONFIG 3"}},       {0, 9, {"CONFIG 9"}},       {0, 5, {}}, {0, 0, {}},
    };
    in_kernel([] { ASSERT_EQ(0, QRBSTRM_CommOpen(0)); }); // the hardware answers
    for (const Case &c : cases) {
        // The fake collects texts over all creations, so the list is emptied to leave just this
        // case's.
        g_fakeV34.runtimeTexts.clear();
        fake_hal::setProperty(0, c.caps);
        fake_hal::setProperty(104, c.codec);
        ASSERT_EQ(0, create());
        EXPECT_EQ(c.texts, g_fakeV34.runtimeTexts) << c.caps << " " << c.codec;
        in_kernel([] { STRM_V34_DP_Delete(); });
    }
    // The Lucent driver's text and the empty one of the V.90 loader.
    g_fakeV34.runtimeTexts.clear();
    in_kernel([] {
        STRM_V34_SetRuntimeParameters(STRM_V34_TEXT_LUCENT);
        STRM_V34_SetRuntimeParameters(STRM_V34_TEXT_EMPTY);
    });
    EXPECT_EQ((std::vector<std::string>{"CONFIG 1", ""}), g_fakeV34.runtimeTexts);
}

TEST_F(V34Adapter, BoosterMakesTheWaitingCallDetector)
{
    g_strmId.booster = 1;
    ASSERT_EQ(0, create());
    EXPECT_EQ(1u, g_fakeV34.booster);
    EXPECT_EQ(1u, g_fakeV34.detectorsMade);
    EXPECT_EQ(8000u, g_fakeV34.detectorRate);
    EXPECT_EQ(150u, g_fakeV34.detectorMs);
    EXPECT_FLOAT_EQ(0.85f, g_fakeV34.detectorThreshold);
    // The register is a byte: 250 read as signed is 250 - 256 = -6, and that signed value must
    // arrive in property 10.
    fake_ctl::sreg(SREG_RX_LEVEL) = 250; // -6
    in_kernel([] {
        ASSERT_EQ(0, QRBSTRM_CommOpen(0));
        STRM_V34_DP_Delete();
    });
    EXPECT_EQ(1u, g_fakeV34.detectorsDeleted);
    bool restored = false;
    // Other properties may be set as well, so the whole record is searched for the pair instead of
    // looking at a fixed place.
    for (const auto &p : fake_hal::setProps())
        restored |= p.first == 10 && p.second == static_cast<uintptr_t>(-6);
    EXPECT_TRUE(restored);
}

TEST_F(V34Adapter, ComputationModeReachesThePump)
{
    struct Case {
        uint8_t debug2, debug3;
        uint32_t mode;
    };
    // The mode is S173 less 120, so 121 gives 1, but just for 120 to 122 and with S172 at 98.
    // Outside that, as with 123 or with S172 at 97, it falls back to 0.
    const Case cases[] = {{98, 120, 0}, {98, 121, 1}, {98, 122, 2}, {98, 123, 0}, {97, 121, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.debug3));
        fake_ctl::sreg(172) = c.debug2;
        fake_ctl::sreg(173) = c.debug3;
        ASSERT_EQ(0, create());
        EXPECT_EQ(c.mode, g_fakeV34.computationMode);
    }
}

TEST_F(V34Adapter, LineQualityIntoS215WhenTheBlockLengthChanges)
{
    // Limits 45 and 27 for a good line, 35 and 30 for a fair one.
    struct Case {
        float mean, spread;
        uint8_t quality;
    };
    // The limits themselves still count as good enough. A mean of 45 with spread 28 misses the
    // good spread of 27 but gives 2, while 35 with spread 31 fails the fair limit and gives 3.
    const Case cases[] = {{45, 27, 1}, {45, 28, 2}, {44.9f, 27, 2},
                          {35, 30, 2}, {35, 31, 3}, {34.9f, 0, 3}};
    ASSERT_EQ(0, create());
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mean << " " << c.spread);
        measure(c.mean, c.spread);
        // No quality is 0, so a zero left in S215 shows that nothing was written.
        fake_ctl::sreg(215) = 0;
        g_fakeV34.nextBlock = 40;
        run(40); // same length: nothing measured
        EXPECT_EQ(0, fake_ctl::sreg(215));
        // The pump now asks for 160 samples after a block of 40. That change of length is what
        // triggers the measurement.
        g_fakeV34.nextBlock = 160;
        run(40);
        EXPECT_EQ(c.quality, fake_ctl::sreg(215));
    }
}

TEST_F(V34Adapter, StatusSnrAndErrorCounting)
{
    ASSERT_EQ(0, create());
    in_kernel([] {
        STRM_SREG_SetReportStatus(1);
        // The rates go into the V.34 record that r refers to, so V.34 is made the current protocol
        // until the end of the test.
        CurrentModemProtocol = STRM_DP_V34;
    });
    ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V34];
    // The table is shared by all tests, so the record is copied here and put back at the end.
    const ModemProtocolRecord saved = r;
    V34StatusWords &s = g_fakeV34.status;

    s.rxEvent = 9;
    // The fraction is cut off, not rounded: 31.7 is reported as 31 in S42.
    s.pdsnr = 31.7f;
    EXPECT_EQ(0, run());
    EXPECT_EQ(31, fake_ctl::sreg(42));
    s.rxEvent = 0;
    s.linkFlags = 0x1; // one direction only
    EXPECT_EQ(0, run());
    s.linkFlags = 0x7;
    s.rxBitRate = 31200;
    s.txBitRate = 28800;
    s.longInData = 1;
    EXPECT_EQ(1, run());
    EXPECT_EQ(31200u, r.bitRate);
    uint32_t stable = 0;
    in_kernel([&] { stable = IsEqualizerStable(); });
    EXPECT_EQ(1u, stable);
    // The mark 1 replaces the reported rate. If the next run reported the rates again, it would
    // turn back into 31200.
    r.bitRate = 1;
    EXPECT_EQ(1, run());
    EXPECT_EQ(1u, r.bitRate); // the rates are reported once
    s.linkFlags = 0;
    s.longInData = 0;
    s.rxEvent = 21; // call-waiting tone
    EXPECT_EQ(2, run());
    in_kernel([&] { stable = IsEqualizerStable(); });
    EXPECT_EQ(0u, stable);
    s.rxEvent = 0;
    // This SNR of 12 must not reach S42, because the call is done by the time the block runs; the
    // earlier 31 stays.
    s.pdsnr = 12;
    s.callDone = 1;
    EXPECT_EQ(-1, run());
    EXPECT_EQ(31, fake_ctl::sreg(42)); // no SNR from an idle pump
    int32_t over = 0;
    in_kernel([&] { over = bSTRM_V34_CheckHangupCompletion(); });
    EXPECT_EQ(1, over);
    s.callDone = 0;
    // The ended stage gives -1 by itself, with callDone already cleared.
    s.stage = V34_STAGE_ENDED;
    EXPECT_EQ(-1, run());
    s.stage = 2;
    // No run comes between the new stage and this question, so the hang-up check has to look at
    // the pump's present state and not at the last status.
    in_kernel([&] { over = bSTRM_V34_CheckHangupCompletion(); });
    EXPECT_EQ(0, over);
    in_kernel([] { CurrentModemProtocol = 0; });
    r = saved;
}

TEST_F(V34Adapter, K56flexOption)
{
    uint32_t *dropAnswer = nullptr;
    in_kernel([&] {
        InitDriverLoadStates();
        ASSERT_EQ(1, LoadK56());
    });
    // The variable lives in the test module, so it can be looked up once LoadK56 has succeeded. It
    // sets what the module answers to a rate decrease.
    dropAnswer = static_cast<uint32_t *>(linux24::module_symbol("cvk56", "fake_cvk56_drop_answer"));
    ASSERT_NE(nullptr, dropAnswer);
    // The offset counts from the start of the country record, while `data` begins
    // COUNTRY_RECORD_BLOCK_OFFSET bytes into it, hence the subtraction.
    unsigned char &aLaw = get_country_set()->data[kIsALawOffset - COUNTRY_RECORD_BLOCK_OFFSET];
    const unsigned char savedLaw = aLaw;
    struct Case {
        bool allowed, decrease, aLaw;
        uint32_t answer, option, noK56Retrain, retrains;
    };
    // Without a decrease the option is 0 when V.8bis allowed nothing, else 1, or 2 with A-law.
    // When it is allowed and a decrease is pending, answers 0 and 3 become the option and set the
    // no-K56flex-retrain flag, while 1 and 2 leave the flag clear. A decrease brings one retrain
    // in every row, even where K56flex is not allowed.
    const Case cases[] = {
        {false, false, false, 1, 0, 0, 0}, {false, true, true, 1, 0, 0, 1},
        {true, false, false, 1, 1, 0, 0},  {true, false, true, 1, 2, 0, 0},
        {true, true, false, 1, 1, 0, 1},   {true, true, true, 1, 2, 0, 1},
        {true, true, true, 2, 2, 0, 1},    {true, true, false, 0, 0, 1, 1},
        {true, true, true, 3, 3, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.allowed << c.decrease << c.aLaw << c.answer);
        g_fakeV34 = FakeV34Pump{};
        *dropAnswer = c.answer;
        aLaw = c.aLaw ? 1 : 0;
        in_kernel([&] {
            // The permission from the previous case is withdrawn first, so a row with `allowed`
            // false really starts without one.
            STRM_V8BIS_WithdrawAssumptions();
            if (c.allowed)
                MonitorV8BIS(1);
            if (c.decrease)
                STRM_MDM_SetK56RateDecrease();
        });
        ASSERT_EQ(0, create());
        uint32_t noRetrain = 9, pending = 9;
        in_kernel([&] {
            noRetrain = HasNoK56RetrainOccured();
            pending = HasK56AskedForRateDecrease();
            letEventsRun();
        });
        EXPECT_EQ(c.option, g_fakeV34.k56Option);
        EXPECT_EQ(c.noK56Retrain, noRetrain);
        EXPECT_EQ(c.retrains, g_fakeV34.retrains); // a retrain at once after the decrease
        EXPECT_EQ(0u, pending);
    }
    aLaw = savedLaw;
}

TEST_F(V34Adapter, AfterAV90FallBackTheCallGoesOnFromPhase3)
{
    uint32_t report[STRM_V34_PHASE2_WORDS];
    // Numbering the words from 500 makes the first and last recognisable: 759 in the last place
    // means 260 words arrived in order.
    for (uint32_t i = 0; i < STRM_V34_PHASE2_WORDS; ++i)
        report[i] = 500 + i;
    uint32_t pending = 9;
    in_kernel([&] {
        RegisterPhaseIIReport(report);
        STRM_MDM_SetV90RateDecrease();
    });
    ASSERT_EQ(0, create(0));
    in_kernel([&] { pending = HasV90AskedForRateDecrease(); });
    EXPECT_EQ(0u, pending);
    EXPECT_EQ(1u, g_fakeV34.defaultMode); // forced to mode 1
    EXPECT_EQ(1u, g_fakeV34.initMode);
    ASSERT_NE(nullptr, g_fakeV34.phase3From);
    EXPECT_EQ(500u, g_fakeV34.phase3From[0]);
    EXPECT_EQ(759u, g_fakeV34.phase3From[STRM_V34_PHASE2_WORDS - 1]);
    EXPECT_EQ((std::vector<std::string>{"init", "phase3", "rates"}), g_fakeV34.calls);

    g_fakeV34 = FakeV34Pump{};
    // The first creation used up the request, so this one keeps the mode it was given and does not
    // start from phase 3.
    ASSERT_EQ(0, create(0)); // no fall-back pending
    EXPECT_EQ(0u, g_fakeV34.initMode);
    EXPECT_EQ(nullptr, g_fakeV34.phase3From);
}

TEST_F(V34Adapter, ConstellationThroughTheDrawMap)
{
    // Four floats are two points, x before y. The map scales and then shifts: 1.0 * 100 + 10 = 110
    // and 2.0 * -200 + 20 = -380.
    g_fakeV34.points = {1.0f, 2.0f, -1.5f, -0.5f};
    ASSERT_EQ(0, create());
    struct Case {
        uint8_t s32, s36;
        int32_t spread;
    };
    // The spread needs S32 at 134 and S36 not zero. It moves the first point by +3000 on both axes
    // and the second by -3000, whatever the sign after mapping: -380 becomes 2620.
    for (const Case &c : {Case{34, 1, 0}, Case{134, 0, 0}, Case{134, 1, 3000}}) {
        SCOPED_TRACE(int(c.s32));
        fake_ctl::sreg(32) = c.s32;
        fake_ctl::sreg(36) = c.s36;
        int32_t xy[8] = {};
        uint32_t n = 0;
        in_kernel([&] {
            STRM_V34_DP_SetDrawMap(100, 10, -200, 20);
            n = STRM_V34_DP_GetConstl(xy, 4);
        });
        ASSERT_EQ(2u, n);
        EXPECT_EQ(110 + c.spread, xy[0]);
        EXPECT_EQ(-380 + c.spread, xy[1]);
        EXPECT_EQ(-140 - c.spread, xy[2]);
        EXPECT_EQ(120 - c.spread, xy[3]);
    }
}

TEST_F(V34Adapter, RequestsReachThePump)
{
    g_fakeV34.statistics.roundTripMs = 42;
    g_fakeV34.statistics.txSymbolRate = 3200;
    g_fakeV34.statistics.rxSymbolRate = 3429;
    ASSERT_EQ(0, create());
    in_kernel([] {
        EXPECT_EQ(5, STRM_V34_GetAttenuationValue(0));
        EXPECT_EQ(3, STRM_V34_GetAttenuationValue(1));
        STRM_V34_InitiateHangup();
        STRM_V34_InitiateRetrain();
        STRM_V34_InitiateRateRenegotiation();
        // The record starts at zero, so the three words checked below can hold their values just
        // because the update wrote them.
        uint32_t record[STRM_DIAG_WORDS] = {};
        STRM_V34_UpdateStatistics(record);
        EXPECT_EQ(42u, record[33]);
        EXPECT_EQ(3200u, record[44]);
        EXPECT_EQ(3429u, record[45]);
        EXPECT_NE(nullptr, GetV34ObjectPtr());
    });
    EXPECT_EQ(1u, g_fakeV34.hangups);
    EXPECT_EQ(1u, g_fakeV34.retrains);
    EXPECT_EQ(1u, g_fakeV34.ratesDown);
}

TEST_F(V34Adapter, PeriodGrowthWithK56flexEnabledGoesToK56flex)
{
    // V.8bis allows K56flex in both rounds. The pump's own enable switch is what differs, and it
    // decides whether the call may change over.
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        g_fakeV34 = FakeV34Pump{};
        g_fakeV34.enable56k = enabled ? 1 : 0;
        ASSERT_EQ(0, create());
        uint32_t dataPump = 0, asked = 9;
        in_kernel([&] {
            ASSERT_EQ(0, QRBSTRM_CommOpen(0));
            STRM_V8BIS_WithdrawAssumptions();
            MonitorV8BIS(1); // V.8bis allowed K56flex
            letEventsRun();
            ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V34];
            // The lines from here dress the manager's globals up as a V.34 call in its data phase,
            // with a period requested that differs from the one in force. They are undone before
            // the section ends.
            const ModemProtocolRecord saved = r;
            CurrentModemProtocol = STRM_DP_V34;
            DPCreated = 1;
            SmgrStatus.modemActive = 1;
            SmgrStatus.dataPump = STRM_DP_V34;
            asked = STRM_V34_IsK56Enabled();
            r.linkPhase = STRM_LINK_DATA;
            r.lastStatus = 0;
            r.ptcRequested = 40;
            r.ptcInForce = 160; // phase 2 is over
            STRM_MDM_ActivateDataPumpProcess();
            letEventsRun();
            // The chosen pump is read before the clean-up, whose last events could change the
            // manager's status again.
            dataPump = SmgrStatus.dataPump;
            DPCreated = 0;
            CurrentModemProtocol = 0;
            SmgrStatus.modemActive = 0;
            r = saved;
            letEventsRun();
        });
        EXPECT_EQ(enabled ? 1u : 0u, asked);
        if (enabled)
            EXPECT_EQ(uint32_t(STRM_DP_K56FLEX), dataPump);
        else
            EXPECT_NE(uint32_t(STRM_DP_K56FLEX), dataPump);
    }
}

TEST_F(V34Adapter, TheTableRunsTheAdapter)
{
    // The manager reaches the adapter through this record, so a wrong entry would go unnoticed by
    // the tests that call the functions directly.
    const ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V34];
    EXPECT_EQ(&STRM_V34_DP_Create, r.Create);
    EXPECT_EQ(&STRM_V34_DP_Run, r.Run);
    EXPECT_EQ(&STRM_V34_DP_Delete, r.Delete);
    EXPECT_EQ(&STRM_V34_GetAttenuationValue, r.GetAttenuationValue);
    EXPECT_EQ(&bSTRM_V34_CheckHangupCompletion, r.CheckHangupCompletion);
    EXPECT_EQ(&STRM_V34_DP_GetConstl, r.GetConstl);
    EXPECT_EQ(&STRM_V34_InitRunTimeVariables, r.InitRunTimeVariables);
    EXPECT_EQ(&STRM_V34_UpdateStatistics, r.UpdateStatistics);
}

} // namespace
