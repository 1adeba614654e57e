// The handshake and low-speed adapters' decision rules: each pump's
// statuses in the table's convention with the rates reported once, the
// record of each data-pump setting, the automode codes and flags, the
// V.8bis permissions and the V.22 transmit mute.
#include "controller/stream/strm_lowspeed.h"
#include "controller/stream/strm_proto.h"
#include "stream_fixture.h"

namespace
{

// Each row feeds one raw status to a fresh watch, then feeds status 0 to the same watch. A
// failure, reported as 255, latches in the watch: {12, 255} reads 255 on both calls. A row such as
// {1, 0} reads 0 while waiting and then 1. Negative and large unlisted values such as -1 and 300
// count as failures too.
TEST(LowSpeedRules, V32StatusesAndTheFailedPump)
{
    struct Case {
        int32_t status, result;
    };
    const Case cases[] = {{0, 1},    {1, 0},    {11, 0},    {12, 255}, {13, 0},
                          {14, 255}, {15, 0},   {16, 255},  {23, 255}, {24, 0},
                          {28, 0},   {29, 255}, {300, 255}, {-1, 255}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // The watch is made anew for each row because the failure is kept in it. With one shared
        // watch, the rows after {12, 255} would read 255 whatever their status.
        StrmStatusWatch w;
        STRM_LS_ResetWatch(&w);
        EXPECT_EQ(c.result, STRM_V32_Status(&w, c.status));
        // Once failed, a good status does not bring the pump back.
        EXPECT_EQ(c.result == 255 ? 255 : 1, STRM_V32_Status(&w, 0));
    }
}

// The same raw status means different things to the three pumps. V.21 reads 0 as not yet and 1 as
// connected, the reverse of Bell and V.23. Failure is -1 here, not the 255 of V.32. Bell treats
// unlisted values such as 99 and -4 as still in progress, where the other two fail on them.
TEST(LowSpeedRules, BellV21AndV23Statuses)
{
    struct Case {
        int32_t status, bell, v21, v23;
    };
    const Case cases[] = {
        {0, 1, 0, 1},    {1, 0, 1, 0},   {2, 0, -1, -1},  {5, -1, -1, -1},
        {6, -1, -1, -1}, {7, 1, -1, -1}, {-4, 0, -1, -1}, {99, 0, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        StrmStatusWatch w;
        STRM_LS_ResetWatch(&w);
        EXPECT_EQ(c.bell, STRM_BELL_Status(&w, c.status));
        // Reset between the calls, so that a failure noted by one pump's rule can't colour the
        // next one's answer.
        STRM_LS_ResetWatch(&w);
        EXPECT_EQ(c.v21, STRM_V21_Status(&w, c.status));
        STRM_LS_ResetWatch(&w);
        EXPECT_EQ(c.v23, STRM_V23_Status(&w, c.status, 1));
    }
}

// Adds nothing to the stream fixture; it only gives these tests a suite name of their own with
// in_kernel available.
class LowSpeedRates : public StreamFixture
{
};

// The watch remembers that the rate was reported, so only the first good status after a reset
// writes the bit rate into the protocol record.
TEST_F(LowSpeedRates, V23ReportsItsRateOncePerConnection)
{
    in_kernel([] {
        // The status call is given no record, so the current protocol must name V.23 before it for
        // the rate to land in the record checked below.
        CurrentModemProtocol = STRM_DP_V23;
        ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V23];
        // The table is shared by the whole program, so the full record is copied here and put back
        // at the end.
        const ModemProtocolRecord saved = r;
        StrmStatusWatch w;
        STRM_LS_ResetWatch(&w);
        EXPECT_EQ(1, STRM_V23_Status(&w, 0, 2)); // the answering side receives 75
        EXPECT_EQ(75u, r.bitRate);
        // A marker no V.23 side would report: if the second call wrote the rate again, the 1 would
        // turn back into 75.
        r.bitRate = 1;
        EXPECT_EQ(1, STRM_V23_Status(&w, 0, 2));
        EXPECT_EQ(1u, r.bitRate); // not again
        // The reset arms the report again, and side 1 now gives 1200 where side 2 gave 75.
        STRM_LS_ResetWatch(&w);
        EXPECT_EQ(1, STRM_V23_Status(&w, 0, 1));
        EXPECT_EQ(1200u, r.bitRate);
        r = saved;
        CurrentModemProtocol = 0;
    });
}

// The V.22 records create their pump in either role and run it (a
// handshake in progress on a silent line).
TEST_F(LowSpeedRates, V22RecordsCreateAndRunTheirPump)
{
    in_kernel([] {
        for (uint32_t i : {STRM_DP_V22, STRM_DP_V22BIS, STRM_DP_V22_AFTER_V8}) {
            const ModemProtocolRecord &r = ModemProtocolDataBase[i];
            for (uint32_t mode : {uint32_t(r.side1Mode), uint32_t(r.side2Mode)}) {
                // A failed assertion leaves only the lambda. Nothing needs deleting then, as no
                // pump was created.
                ASSERT_EQ(0, r.Create(mode, r.bitRate)) << i;
                float rx[160] = {}, tx[160];
                // The sample and unit arrays hold 160 entries, so a record's period must not
                // exceed that. Both counts start at one full period.
                uint32_t units[160] = {}, got[16], n = r.ptcSize, m = r.ptcSize, k = 0, ask = 0;
                // Only the low byte of the result is the status, hence the mask; 1 is the
                // handshake still in progress.
                EXPECT_EQ(1, r.Run(rx, tx, got, units, &n, &m, &k, &ask) & 0xFF) << i;
                // Deleted before the next role or record, so that each creation starts with no
                // pump present.
                r.Delete();
            }
        }
    });
}

// The module's other pumps are not built yet: each of their records'
// creation fails cleanly and its run has nothing to run.
TEST_F(LowSpeedRates, WithoutTheirPumpsTheRecordsAreNotCreated)
{
    in_kernel([] {
        for (uint32_t i : {STRM_DP_V32, STRM_DP_V32BIS}) {
            const ModemProtocolRecord &r = ModemProtocolDataBase[i];
            EXPECT_EQ(-1, r.Create(r.side1Mode, r.bitRate)) << i;
            EXPECT_EQ(-1, r.Create(r.side2Mode, r.bitRate)) << i;
            float samples[160] = {};
            uint32_t units[160] = {}, n = r.ptcSize, m = r.ptcSize, got = 0, ask = 0;
            // Run is called although creation failed, and must answer -1 by itself. The same
            // arrays can stand for input and output since no pump touches them.
            EXPECT_EQ(-1, r.Run(samples, samples, units, units, &n, &m, &got, &ask)) << i;
        }
    });
}

// Allowing K56flex matters only to setting 65, which moves from record 15 to 12. Setting 56 gives
// 12 and setting 90 gives 15 either way, and setting 0 is looked up like 103.
TEST(LowSpeedRules, RecordOfEachSetting)
{
    const uint32_t table[][3] = {
        // setting, record, record with K56flex allowed
        {8, 4, 4},    {34, 4, 4},  {21, 16, 16}, {22, 0, 0},   {212, 0, 0},
        {23, 14, 14}, {32, 2, 2},  {56, 12, 12}, {65, 15, 12}, {90, 15, 15},
        {91, 15, 15}, {122, 1, 1}, {132, 3, 3},  {103, 9, 9},  {0, 9, 9},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t[0]);
        EXPECT_EQ(t[1], DPLookup(t[0], 0));
        EXPECT_EQ(t[2], DPLookup(t[0], 1));
    }
}

TEST(LowSpeedRules, AutomodeStartCodesAndAnswers)
{
    // These codes are a numbering of their own, not record numbers: setting 8 starts with code 0
    // here, while DPLookup gives it record 4.
    const uint32_t codes[][2] = {{8, 0},   {21, 6},  {22, 4},  {212, 4},  {23, 7},  {32, 2},
                                 {103, 5}, {122, 3}, {132, 1}, {255, 10}, {34, 11}, {90, 11}};
    for (const auto &c : codes)
        EXPECT_EQ(c[1], STRM_AUTO_StartCode(c[0])) << c[0];
    // For several settings the answer with the same number leads to the setting's own record: 122
    // has start code 3, and answer 3 gives record 1, as DPLookup does. Code 5 is different: 103
    // looks up as 9 but answer 5 gives 8. Values without an entry, such as 0, 8 and -1, give
    // record 6.
    const int32_t answers[][2] = {{1, 3},  {2, 2},  {3, 1}, {4, 0}, {5, 8}, {6, 16},
                                  {7, 14}, {10, 9}, {0, 6}, {8, 6}, {-1, 6}};
    for (const auto &a : answers)
        EXPECT_EQ(uint32_t(a[1]), STRM_AUTO_FirstRecord(a[0])) << a[0];
}

// The flag word may carry several flags at once, and the record and the three actions are decoded
// independently. A record of -1 means that no flag chose one, even when a tone or a disconnection
// is asked for.
TEST(LowSpeedRules, AutomodeFlags)
{
    struct Case {
        uint32_t flags;
        int32_t record;
        uint32_t tone, reset, disconnect;
    };
    // The combined rows fix the precedence: 0x2 wins over 0x4 (record 3, not 16) and 0x4000 wins
    // over 0x1 (record 6, not 1). 0x8 asks for the reset without disturbing the record chosen by
    // 0x10, and 0x2000 disconnects just as 0x40 does.
    const Case cases[] = {
        {0, -1, 0, 0, 0},        {0x4, 16, 0, 0, 0},
        {0x1, 1, 0, 0, 0},       {0x20, 14, 0, 0, 0},
        {0x2, 3, 0, 0, 0},       {0x10, 8, 0, 0, 0},
        {0x1000, 7, 0, 0, 0},    {0x4000, 6, 0, 0, 0},
        {0x4 | 0x2, 3, 0, 0, 0}, {0x4000 | 0x1, 6, 0, 0, 0},
        {0x80, -1, 1, 0, 0},     {0x8 | 0x10, 8, 0, 1, 0},
        {0x40, -1, 0, 0, 1},     {0x2000 | 0x80, -1, 1, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        StrmAutoFlags d = STRM_AUTO_DecodeFlags(c.flags);
        EXPECT_EQ(c.record, d.record);
        EXPECT_EQ(c.tone, d.answerTone);
        EXPECT_EQ(c.reset, d.resetCandidates);
        EXPECT_EQ(c.disconnect, d.disconnect);
    }
}

TEST(LowSpeedRules, V8bisPermissionsAndWhatFollows)
{
    EXPECT_EQ(STRM_V8BIS_ALLOWS_K56, STRM_V8BIS_Permissions(1));
    EXPECT_EQ(STRM_V8BIS_ALLOWS_V90, STRM_V8BIS_Permissions(4));
    EXPECT_EQ(STRM_V8BIS_ALLOWS_K56 | STRM_V8BIS_ALLOWS_V90, STRM_V8BIS_Permissions(5));
    // The status is matched as a whole value, not bit by bit: 3 and 6 share bits with 1 and 4 and
    // still permit nothing.
    for (int32_t s : {0, 2, 3, 6, -1})
        EXPECT_EQ(0u, STRM_V8BIS_Permissions(s)) << s;
    EXPECT_EQ(uint32_t(STRM_DP_AUTOMODE), STRM_V8BIS_NextRecord(1));
    EXPECT_EQ(uint32_t(STRM_DP_V8), STRM_V8BIS_NextRecord(0));
}

// The result is eight samples per millisecond, capped at 160: 19 ms gives 152, 20 ms reaches 160,
// and 68 ms stays there instead of giving 544.
TEST(LowSpeedRules, V22MuteZeroesEightSamplesPerMillisecondLeft)
{
    const uint32_t table[][2] = {{0, 0}, {1, 8}, {7, 56}, {19, 152}, {20, 160}, {68, 160}};
    for (const auto &t : table)
        EXPECT_EQ(t[1], STRM_V22_MutedSamples(t[0])) << t[0];
}

// Compares the function pointers only, without calling them. V.32 and V.32bis must share one
// entry.
TEST(LowSpeedRules, TableCarriesTheStatusRules)
{
    EXPECT_EQ(&V32Stat, ModemProtocolDataBase[STRM_DP_V32].Stat);
    EXPECT_EQ(&V32Stat, ModemProtocolDataBase[STRM_DP_V32BIS].Stat);
    EXPECT_EQ(&STRM_BELL_Stat, ModemProtocolDataBase[STRM_DP_BELL103].Stat);
}

} // namespace

namespace
{

// Report words: V.34, V.32, V.22, V.17, V.23, V.21, V.90.
StrmV8Situation situation(std::initializer_list<uint32_t> report, uint32_t automode,
                          uint32_t setting, uint32_t k56 = 0, uint32_t v90 = 0,
                          uint32_t maxSpeed = 1200)
{
    // Value-initialised, so report words left out of the list read as not offered.
    StrmV8Situation s{};
    size_t i = 0;
    // The copy has no bound of its own, so a caller must not list more words than the report array
    // holds.
    for (uint32_t w : report)
        s.report[i++] = w;
    s.automode = automode;
    s.setting = setting;
    s.k56Allowed = k56;
    s.v90Offered = v90;
    s.maxSpeed = maxSpeed;
    return s;
}

TEST(V8Choice, AutomodeTakesTheBestTheRemoteOffers)
{
    struct Case {
        StrmV8Situation s;
        int32_t record;
        uint32_t k56;
    };
    // With all modes offered the setting still limits the choice. K56flex has no record of its own
    // here: it is record 4 with registerK56 set, and it needs both the permission and a setting
    // that reaches it, so setting 34 leaves the flag at 0. Below V.34 the order is V.32, V.22,
    // V.23, V.21. A remote with only V.17 also gets record 4.
    const Case cases[] = {
        {situation({1, 1, 1, 0, 1, 1, 1}, 1, 65, 1), 4, 1},
        {situation({1, 1, 1, 0, 1, 1, 1}, 1, 90, 0, 1), 15, 0},
        {situation({1, 1, 1, 0, 1, 1, 1}, 1, 90, 0, 0), 4, 0}, // V.90 not offered here
        {situation({1, 0, 0, 0, 0, 0, 0}, 1, 56, 1), 4, 1},
        {situation({1, 0, 0, 0, 0, 0, 0}, 1, 34, 1), 4, 0},
        {situation({0, 1, 1, 0, 1, 1, 0}, 1, 34), 3, 0},
        {situation({0, 0, 1, 0, 1, 1, 0}, 1, 34), 1, 0},
        {situation({0, 0, 0, 0, 1, 1, 0}, 1, 34), 14, 0},
        {situation({0, 0, 0, 0, 0, 1, 0}, 1, 34), 16, 0},
        {situation({0, 0, 0, 1, 0, 0, 0}, 1, 34), 4, 0},
    };
    for (const Case &c : cases) {
        StrmV8Choice got = STRM_V8_ChooseRecord(&c.s);
        EXPECT_EQ(c.record, got.record) << c.s.setting;
        EXPECT_EQ(c.k56, got.registerK56) << c.s.setting;
    }
}

TEST(V8Choice, WithoutAutomodeTheSettingWhenTheRemoteHasIt)
{
    struct Case {
        StrmV8Situation s;
        int32_t record;
        uint32_t k56;
    };
    // Without automode there is no stepping down to a slower mode: setting 34 against a remote
    // with V.32, V.22, V.23 and V.21 gives -1, where automode takes record 3. The default top
    // speed of 1200 keeps setting 22 at record 0.
    const Case cases[] = {
        {situation({1, 0, 0, 0, 0, 0, 0}, 0, 34), 4, 0},
        {situation({0, 0, 0, 0, 0, 1, 0}, 0, 21), 16, 0},
        {situation({0, 0, 1, 0, 0, 0, 0}, 0, 22), 0, 0},
        {situation({0, 0, 1, 0, 0, 0, 0}, 0, 22, 0, 0, 2400), 1, 0}, // V.22 at 2400 is V.22bis
        {situation({0, 0, 1, 0, 0, 0, 0}, 0, 122), 1, 0},
        {situation({0, 1, 0, 0, 0, 0, 0}, 0, 132), 3, 0},
        {situation({0, 0, 0, 0, 1, 0, 0}, 0, 23), 14, 0},
        {situation({1, 0, 0, 0, 0, 0, 0}, 0, 56, 1), 4, 1}, // K56flex starts from V.34
        {situation({0, 0, 0, 0, 0, 0, 1}, 0, 90), 15, 0},
        {situation({1, 0, 0, 0, 0, 0, 0}, 0, 90, 1), 4, 1}, // only V.34 with K56flex remains
        {situation({0, 1, 1, 0, 1, 1, 0}, 0, 34), -1, 0},   // nothing usable
        {situation({0, 0, 0, 0, 0, 0, 0}, 0, 103), -1, 0},
    };
    for (const Case &c : cases) {
        StrmV8Choice got = STRM_V8_ChooseRecord(&c.s);
        EXPECT_EQ(c.record, got.record) << c.s.setting;
        EXPECT_EQ(c.k56, got.registerK56) << c.s.setting;
    }
}

// The count is (70 ms + the periods of gap above 2) / period, rounded down: a period of 20 with a
// gap of 6 gives 150 / 20 = 7. A zero period must give 0 rather than divide by it.
TEST(V8Choice, IdleTimeBeforeTheReplacement)
{
    EXPECT_EQ(14u, STRM_V8_IdlePeriods(5, 2)); // 70 ms of 5 ms periods
    EXPECT_EQ(15u, STRM_V8_IdlePeriods(5, 3)); // and one more period per gap above 2
    EXPECT_EQ(3u, STRM_V8_IdlePeriods(20, 2)); // 70 / 20
    EXPECT_EQ(7u, STRM_V8_IdlePeriods(20, 6)); // (80 + 70) / 20
    EXPECT_EQ(0u, STRM_V8_IdlePeriods(0, 6));
}

} // namespace
