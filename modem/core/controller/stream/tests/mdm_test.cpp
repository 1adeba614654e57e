// The pump manager's queries, setters, retrains and disconnection report
// on the protocol table, with the recording hardware table and the fake
// controller.
#include "controller/registry/registry.h"
#include "stream_fixture.h"

namespace
{

// Saves the V.34 and V.90 records whole, because the tests overwrite their entries, rates and
// phases in the shared table.
class Manager : public StreamFixture
{
  protected:
    void SetUp() override
    {
        StreamFixture::SetUp();
        saved_ = ModemProtocolDataBase[STRM_DP_V34];
        savedV90_ = ModemProtocolDataBase[STRM_DP_V90];
    }
    // Undoes the changes in reverse order of SetUp. Clearing DPCreated and the current protocol
    // keeps the next test from seeing a pump that was never really created.
    void TearDown() override
    {
        ModemProtocolDataBase[STRM_DP_V34] = saved_;
        ModemProtocolDataBase[STRM_DP_V90] = savedV90_;
        DPCreated = 0;
        CurrentModemProtocol = 0;
        StreamFixture::TearDown();
    }
    // Makes the manager believe that a pump runs, without creating one: its queries go by these
    // two globals and by the record's phase.
    static void run(uint32_t record, uint32_t phase)
    {
        DPCreated = 1;
        CurrentModemProtocol = record;
        ModemProtocolDataBase[record].linkPhase = phase;
    }

  private:
    ModemProtocolRecord saved_, savedV90_;
};

// A global counter, since the record's entry is a plain function pointer and can't carry state of
// its own.
uint32_t retrainCalls;
void countRetrain()
{
    ++retrainCalls;
}

TEST_F(Manager, ShortV90PeriodsRaiseThePendingLimitAndChangeTheDelays)
{
    struct Case {
        uint32_t accelerated;
        uint32_t record;
        uint32_t limit;
        uint32_t samplesAddition;
    };
    // The raised limit of 7 needs both the accelerated setting and V.90; V.34 keeps 5 either way.
    // The additions come to 400 samples for V.34, 672 for V.90 with 192-sample periods and 192
    // with 48-sample ones.
    const Case cases[] = {
        {0, STRM_DP_V34, 5, 2 * 160 + 80},     {1, STRM_DP_V34, 5, 2 * 160 + 80},
        {0, STRM_DP_V90, 5, 3 * 192 + 96},     {1, STRM_DP_V90, 7, 5 * 48 - 48},
        {0, STRM_DP_K56FLEX, 5, 3 * 192 + 96},
    };
    for (const Case &c : cases) {
        in_kernel([&] {
            // Must be set before STRM_MDM_Init, which takes the setting from the registry and
            // returns it.
            SetRegistryDword(REG_ID_ACCELERATED, c.accelerated);
            // Put back to 3 for each row, so that a value left by an earlier row can't enter the
            // sums.
            ModemProtocolDataBase[STRM_DP_V90].txAhead = 3;
            EXPECT_EQ(c.accelerated, STRM_MDM_Init());
            EXPECT_EQ(c.accelerated ? 48u : 192u, STRM_MDM_uSteadyStateV90PTCSize());
            run(c.record, STRM_LINK_DATA);
            EXPECT_EQ(c.limit, STRM_MDM_uMaxManagablePendingInts()) << c.record;
            EXPECT_EQ(c.samplesAddition, QRBSTRM_MDMuGetSamplesAddition()) << c.record;
            // With no pump created the limit falls back to 5, even when the accelerated V.90
            // record is still the current one.
            DPCreated = 0;
            EXPECT_EQ(5u, STRM_MDM_uMaxManagablePendingInts());
        });
    }
}

TEST_F(Manager, RetrainsStartOnlyWithTheirEntryAndInAnEstablishedLink)
{
    struct Case {
        uint32_t phase;
        bool entry;
        bool selective; // through STRM_MDM_InitiateRetrainSelectively
        uint32_t calls;
    };
    // The direct call asks only for a retrain entry and starts even from the created phase. The
    // selective call also wants an established link: data, or established with or without error
    // control. It does nothing while error control is starting or a retrain is already under way.
    const Case cases[] = {
        {STRM_LINK_DATA, true, false, 1},          {STRM_LINK_CREATED, true, false, 1},
        {STRM_LINK_DATA, false, false, 0},         {STRM_LINK_DATA, true, true, 1},
        {STRM_LINK_EC_ESTABLISHED, true, true, 1}, {STRM_LINK_ESTABLISHED_NO_EC, true, true, 1},
        {STRM_LINK_EC_STARTING, true, true, 0},    {STRM_LINK_RETRAIN, true, true, 0},
    };
    in_kernel([] { openIdle(); });
    for (const Case &c : cases) {
        // Notes and calls are counted per row, so both start from zero here.
        fake_ctl::reset();
        retrainCalls = 0;
        in_kernel([&] {
            // Enables the stream notices; the retrain is checked through the note it sends as well
            // as through the call count.
            QRBSTRM_CommCallEnable(0, STRM_MASK_STREAM_NOTIFY);
            SmgrStatus.streamState = 0;
            ModemProtocolDataBase[STRM_DP_V34].InitiateRetrain = c.entry ? countRetrain : nullptr;
            run(STRM_DP_V34, c.phase);
            if (c.selective)
                STRM_MDM_InitiateRetrainSelectively();
            else
                STRM_MDM_InitiateRetrain();
            // The notice arrives through a queued event, so the events must run before the notes
            // are counted.
            letEventsRun();
        });
        EXPECT_EQ(c.calls, retrainCalls) << c.phase;
        EXPECT_EQ(c.calls ? uint32_t(STRM_LINK_RETRAIN) : c.phase,
                  ModemProtocolDataBase[STRM_DP_V34].linkPhase);
        // An assertion rather than an expectation, because the first note is indexed just below.
        ASSERT_EQ(c.calls, fake_ctl::notes().size()) << c.phase;
        if (c.calls) {
            EXPECT_EQ(uint32_t(STRM_STREAM_RETRAIN), fake_ctl::notes()[0].code);
        }
    }
}

// A budget of 2 grants two retrains and refuses the third. The refusal isn't counted, so
// nestingRetrains stays at 2. With no pump, or with a budget of 0, the answer is no at once.
TEST_F(Manager, NestingLimitRetrainsAreCountedAgainstTheRecordsBudget)
{
    in_kernel([] {
        EXPECT_EQ(0u, IsRetrainPermittedOnReachingNestedInterruptsLimit()); // no pump
        run(STRM_DP_V34, STRM_LINK_DATA);
        EXPECT_EQ(0u, IsRetrainPermittedOnReachingNestedInterruptsLimit()); // budget 0
        ModemProtocolDataBase[STRM_DP_V34].retrainsAtNestingLimit = 2;
        EXPECT_EQ(1u, IsRetrainPermittedOnReachingNestedInterruptsLimit());
        EXPECT_EQ(1u, IsRetrainPermittedOnReachingNestedInterruptsLimit());
        EXPECT_EQ(0u, IsRetrainPermittedOnReachingNestedInterruptsLimit());
        EXPECT_EQ(2u, ModemProtocolDataBase[STRM_DP_V34].nestingRetrains);
    });
}

TEST_F(Manager, AdaptiveRatesKeepTheOldValuesWhereTheBaudSaysSo)
{
    struct Case {
        uint32_t bitRate, baud;
        uint32_t wantBaud, wantBitsPerBaud;
    };
    // 28000 / 2800 gives 10 bits per baud. A baud of 0xFFFF means keep the old one, so 48000 /
    // 2400 gives 20. A baud of 0 is stored as it is, and the old 6 bits stay because there is
    // nothing to divide by.
    const Case cases[] = {
        {28000, 2800, 2800, 10},   // derived: bit rate / baud
        {48000, 0xFFFF, 2400, 20}, // the baud rate stays
        {26000, 0, 0, 6},          // no baud: the bits per baud stay
    };
    for (const Case &c : cases) {
        in_kernel([&] {
            openIdle();
            run(STRM_DP_V90, STRM_LINK_DATA);
            ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V90];
            // Starting values that differ from the derived results, so a field that was kept can
            // be told from one that was computed.
            r.bitRate = 56000;
            r.baudRate = 2400;
            r.bitsPerBaud = 6;
            r.deriveBitsPerBaud = 1;
            EXPECT_NE(0, STRM_MDM_SetAdaptiveBitAndBaudRate(c.bitRate, 31200, c.baud));
            EXPECT_EQ(c.bitRate, r.bitRate);
            EXPECT_EQ(c.wantBaud, r.baudRate);
            EXPECT_EQ(c.wantBitsPerBaud, r.bitsPerBaud);
            EXPECT_EQ(uintptr_t(1), fake_hal::property(105));
            QRBSTRM_CommClose(0);
        });
    }
}

// 1500 samples is the largest period taken; 1501 is refused, and so is the index one past the last
// record even with a small period. A refused call must leave the size, the requested size and the
// sample rate as the last accepted call set them.
TEST_F(Manager, PeriodsBeyondTheBuffersAreRefused)
{
    in_kernel([] {
        ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V34];
        EXPECT_EQ(1, SetDPSampleRateAndPTCSize(STRM_DP_V34, 9600, 1500));
        EXPECT_EQ(1500u, r.ptcInForce);
        EXPECT_EQ(9600u, r.sampleRate);
        EXPECT_EQ(0, SetDPSampleRateAndPTCSize(STRM_DP_V34, 8000, 1501));
        EXPECT_EQ(0, SetDPSampleRateAndPTCSize(STRM_DP_COUNT, 8000, 40));
        EXPECT_EQ(1500u, r.ptcSize);
        EXPECT_EQ(1500u, r.ptcRequested);
        EXPECT_EQ(9600u, r.sampleRate);
    });
}

TEST_F(Manager, RemoteDisconnectionWithdrawsTheCallbackAndKeepsTheLastStatus)
{
    in_kernel([] {
        openIdle();
        QRBSTRM_CommCallEnable(0, STRM_MASK_STREAM_NOTIFY);
        run(STRM_DP_V34, STRM_LINK_DATA);
        // A good status to start from, so that the change to -1 can be seen.
        ModemProtocolDataBase[STRM_DP_V34].lastStatus = 1;
        STRM_MDM_ReportDisconnection();
        // The callback is already withdrawn when the call returns, before any queued event has
        // run; the controller's notice comes only with the events.
        EXPECT_EQ(0u, fake_hal::property(STRM_HWPROP_CALLBACK));
        EXPECT_EQ(1u, STRM_MDM_IsDisconnectionFromRemote());
        EXPECT_EQ(0xFFFFFFFFu, ModemProtocolDataBase[STRM_DP_V34].lastStatus); // word 1: -1
        letEventsRun();
    });
    ASSERT_EQ(1u, fake_ctl::notes().size());
    EXPECT_EQ(uint32_t(STRM_STREAM_DISCONNECTED), fake_ctl::notes()[0].code);
}

uint32_t hangups;
uint32_t checks;
uint32_t completeAfter;
void initiateHangup()
{
    ++hangups;
}
// Counts first and then compares, so with completeAfter at 3 the answers are 0, 0, 1.
int32_t checkHangup()
{
    return ++checks >= completeAfter ? 1 : 0;
}

// The on-hook waits for the pump's hang-up, but never for ever.
TEST_F(Manager, ControlledHangupWaitsAtMostFiveSeconds)
{
    struct Case {
        uint32_t completeAfter; // checks until the pump is done
        uint32_t framing;
        uint32_t hangups, checks;
        // Checked from both sides below, so this is the expected time and not just an upper bound.
        uint64_t mostUs;
    };
    // The checks are half a second apart. Success on the third check takes two waits, 1 s; a pump
    // that never finishes gets ten checks and ten waits, 5 s. Under error control the pump's
    // entries aren't called at all, and the wait is a single half second.
    const Case cases[] = {
        {1, STRM_FRAMING_NONE, 1, 1, 0},
        {3, STRM_FRAMING_NONE, 1, 3, 1000000},
        {1000000, STRM_FRAMING_NONE, 1, 10, 5000000},
        {1, STRM_FRAMING_EC, 0, 0, 500000}, // the error-control engine hangs up
    };
    for (const Case &c : cases) {
        hangups = checks = 0;
        completeAfter = c.completeAfter;
        uint64_t took = 0;
        in_kernel([&] {
            ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V34];
            r.InitiateHangup = initiateHangup;
            r.CheckHangupCompletion = checkHangup;
            r.framing = c.framing;
            run(STRM_DP_V34, STRM_LINK_EC_ESTABLISHED);
            uint64_t before = linux24::uptime_us();
            STRM_MDM_ControlledOnhook();
            took = linux24::uptime_us() - before;
            // With error control the phase must show a local release, which takes the place of the
            // pump's own hang-up.
            if (c.framing == STRM_FRAMING_EC) {
                EXPECT_EQ(uint32_t(STRM_LINK_LOCAL_RELEASE), r.linkPhase);
            }
        });
        EXPECT_EQ(c.hangups, hangups) << c.completeAfter;
        EXPECT_EQ(c.checks, checks) << c.completeAfter;
        EXPECT_LE(took, c.mostUs + 20000) << c.completeAfter;
        // The 20 ms tolerance is added to the measured time instead of taken from the expected
        // one: the values are unsigned, and 0 - 20000 would wrap to a huge number.
        EXPECT_GE(took + 20000, c.mostUs) << c.completeAfter;
    }
}

} // namespace
