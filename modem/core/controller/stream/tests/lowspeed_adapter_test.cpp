// The low-speed pump adapters over scripted pumps: what each create gives
// its pump, what run hands back, and the status rules as the table calls
// them after each run.
#include <cstring>
#include <vector>

#include "controller/stream/strm_lowspeed.h"
#include "controller/stream/strm_proto.h"
#include "controller/stream/strm_v34.h"
#include "fake_lowspeed_pumps.h"
#include "lowspeed/equaliser.h"
#include "lowspeed/float_utils.h"
#include "stream_fixture.h"

namespace
{

// 160 samples are 20 ms at 8000 samples a second, or 8 samples a millisecond. The mute and bit
// count checks below build on this.
constexpr uint32_t kBlock = 160;

// The buffers and counters for one call of a table Run entry. The counts go in as the block size
// and come back as the pump left them.
struct Period {
    float rx[kBlock] = {};
    float tx[kBlock] = {};
    uint32_t rxUnits[kBlock] = {};
    uint32_t txUnits[kBlock] = {};
    uint32_t rxCount = 0, txCount = 0, received = 0, toSend = 0;
    int32_t status = 0;

    int32_t run(DpRunFn fn, uint32_t count)
    {
        rxCount = txCount = count;
        // Cleared before each run, so what is read afterwards comes from this run. It also means
        // no request is carried over to the next block; the tests that need that call the adapter
        // directly with their own counter.
        received = 0;
        toSend = 0;
        status = fn(rx, tx, rxUnits, txUnits, &rxCount, &txCount, &received, &toSend);
        return status;
    }
};

class LowSpeedAdapters : public StreamFixture
{
  protected:
    void SetUp() override
    {
        // The scripts are global, so they are reset for each test, or one test's statuses and
        // refusals would leak into the next.
        StreamFixture::SetUp();
        fake_ls::reset();
    }
    void TearDown() override
    {
        // Deletes all five pumps whichever the test created; deleting one that does not exist does
        // nothing. It has to happen before the base fixture takes the stream layer down.
        in_kernel([] {
            STRM_V22_DP_Delete();
            STRM_V32_DP_Delete();
            STRM_BELL_DP_Delete();
            STRM_V23_DP_Delete();
            STRM_V21_Delete();
            CurrentModemProtocol = 0;
        });
        StreamFixture::TearDown();
    }

    // Runs the record's pump once per status of its script and answers
    // what the record's Stat entry made of each.
    static std::vector<int32_t> statResults(uint32_t record, size_t periods)
    {
        const ModemProtocolRecord &r = ModemProtocolDataBase[record];
        std::vector<int32_t> got;
        Period p;
        for (size_t i = 0; i < periods; ++i) {
            const int32_t status = p.run(r.Run, r.ptcSize);
            // A record without a Stat entry answers its raw status.
            got.push_back(r.Stat ? r.Stat(status) : status);
        }
        return got;
    }
};

TEST_F(LowSpeedAdapters, TheTableRunsTheAdapters)
{
    for (uint32_t i : {STRM_DP_V22, STRM_DP_V22BIS, STRM_DP_V22_AFTER_V8}) {
        const ModemProtocolRecord &r = ModemProtocolDataBase[i];
        EXPECT_EQ(&STRM_V22_DP_Create, r.Create) << i;
        EXPECT_EQ(&STRM_V22_DP_Run, r.Run) << i;
        EXPECT_EQ(&STRM_V22_DP_Delete, r.Delete) << i;
        EXPECT_EQ(&V22Stat, r.Stat) << i;
        // The record used after V.8 shares the V.22 adapter but has no constellation entry.
        EXPECT_EQ(i == STRM_DP_V22_AFTER_V8 ? nullptr : &STRM_V22_DP_GetConstl, r.GetConstl) << i;
    }
    for (uint32_t i : {STRM_DP_V32, STRM_DP_V32BIS}) {
        const ModemProtocolRecord &r = ModemProtocolDataBase[i];
        EXPECT_EQ(&STRM_V32_DP_Create, r.Create) << i;
        EXPECT_EQ(&STRM_V32_DP_Run, r.Run) << i;
        EXPECT_EQ(&STRM_V32_DP_Delete, r.Delete) << i;
        EXPECT_EQ(&V32Stat, r.Stat) << i;
    }
    const ModemProtocolRecord &bell = ModemProtocolDataBase[STRM_DP_BELL103];
    EXPECT_EQ(&STRM_BELL_DP_Create, bell.Create);
    EXPECT_EQ(&STRM_BELL_DP_Run, bell.Run);
    EXPECT_EQ(&STRM_BELL_DP_Delete, bell.Delete);
    EXPECT_EQ(&STRM_BELL_Stat, bell.Stat);
    const ModemProtocolRecord &v23 = ModemProtocolDataBase[STRM_DP_V23];
    EXPECT_EQ(&STRM_V23_DP_Create, v23.Create);
    EXPECT_EQ(&STRM_V23_DP_Run, v23.Run);
    EXPECT_EQ(&STRM_V23_DP_Delete, v23.Delete);
    const ModemProtocolRecord &v21 = ModemProtocolDataBase[STRM_DP_V21];
    EXPECT_EQ(&STRM_V21_Create, v21.Create);
    EXPECT_EQ(&STRM_V21_main, v21.Run);
    EXPECT_EQ(&STRM_V21_Delete, v21.Delete);
}

// The setting comes from an S register, the role and rate from the call. A mode above 2 is refused
// before any pump is made, which the create count of 0 confirms.
TEST_F(LowSpeedAdapters, V22RoleAndRateFromTheCall)
{
    struct Case {
        uint32_t mode, bitRate, setting;
        int32_t result;
        uint16_t role, rate;
    };
    const Case cases[] = {
        {1, 1200, PUMP_V22, 0, LS_ROLE_ORIGINATE, 1200},
        {2, 2400, PUMP_V22BIS, 0, LS_ROLE_ANSWER, 2400},
        {0, 2400, PUMP_V22BIS, 0, LS_ROLE_LOCAL_LOOP, 2400}, // the automatic role
        {1, 2400, PUMP_BELL212, 0, LS_ROLE_ORIGINATE, 1200}, // 212 stays at 1200
        {2, 4800, PUMP_V22BIS, 0, LS_ROLE_ANSWER, 1200},     // only 2400 is asked for
        {3, 2400, PUMP_V22BIS, -1, 0, 0},
    };
    for (const Case &c : cases) {
        fake_ls::reset();
        fake_ctl::sreg(SREG_MODULATION) = static_cast<uint8_t>(c.setting);
        // A value the create does not answer in these cases, so a call that did not happen would
        // show.
        int32_t result = 99;
        in_kernel([&] { result = STRM_V22_DP_Create(c.mode, c.bitRate); });
        EXPECT_EQ(c.result, result) << c.mode << " " << c.bitRate;
        if (c.result != 0) {
            EXPECT_EQ(0, fake_ls::v22.creates);
            continue;
        }
        const V22Config &cfg = fake_ls::v22Config;
        EXPECT_EQ(c.role, cfg.mode) << c.mode;
        EXPECT_EQ(c.rate, cfg.txRate) << c.mode << " " << c.bitRate;
        EXPECT_EQ(c.rate, cfg.rxRate);
        EXPECT_EQ(60000u, cfg.timeoutMs);
        // The rest is the built-in configuration; automode asked for no
        // answer tone.
        EXPECT_EQ(V22_CFG.options, cfg.options);
        // The built-in configuration may carry the answer tone bit. It must be gone here, because
        // the flag was not raised before this create.
        EXPECT_EQ(V22_CFG.options2 & ~V22_OPT2_ANSWER_TONE, cfg.options2);
        EXPECT_FLOAT_EQ(V22_CFG.txGain, cfg.txGain);
        EXPECT_EQ(V22_CFG.band, cfg.band);
    }
}

TEST_F(LowSpeedAdapters, AutomodeAnswerToneFlagReachesTheConfigurationOnceAndIsTaken)
{
    // What each create gives its pump for the automode's answer-tone flag.
    struct Case {
        const char *name;
        int32_t (*create)(uint32_t, uint32_t);
        uint32_t (*tone)();
        uint32_t bit;
    };
    const Case cases[] = {
        {"V.22", STRM_V22_DP_Create,
         [] { return uint32_t(fake_ls::v22Config.options2 & V22_OPT2_ANSWER_TONE); },
         V22_OPT2_ANSWER_TONE},
        {"V.32", STRM_V32_DP_Create,
         [] { return uint32_t(fake_ls::v32Config.options2 & V32_OPT2_ANSWER_TONE); },
         V32_OPT2_ANSWER_TONE},
        {"V.23", STRM_V23_DP_Create, [] { return fake_ls::v23Config[V23_CFG_ANSWER_TONE]; }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake_ls::reset();
        // The starting 9s match no expected value, so a step that was skipped fails the checks
        // below.
        uint32_t left = 9, withFlag = 0, without = 9;
        in_kernel([&] {
            STRM_AUTO_RequireAnswerTone();
            ASSERT_EQ(0, c.create(2, 2400));
            withFlag = c.tone();
            // Taking the flag clears it as well, so this has to be read right after the first
            // create: the 0 shows that the create itself had taken it.
            left = STRM_AUTO_TakeAnswerToneFlag(); // the create took it
            ASSERT_EQ(0, c.create(2, 2400));       // the next create finds it clear
            without = c.tone();
        });
        EXPECT_EQ(c.bit, withFlag);
        EXPECT_EQ(0u, left);
        EXPECT_EQ(0u, without);
    }
}

// A refused pump makes Create answer -1, and Run must then cope with having no pump and answer -1
// too.
TEST_F(LowSpeedAdapters, CreationFailsWhenThePumpCannotBeMade)
{
    fake_ls::v22.refuse = fake_ls::v32.refuse = fake_ls::b103.refuse = true;
    fake_ls::v23.refuse = fake_ls::v21.refuse = true;
    in_kernel([] {
        for (uint32_t i : {STRM_DP_V22, STRM_DP_V22BIS, STRM_DP_V32, STRM_DP_V32BIS,
                           STRM_DP_V22_AFTER_V8, STRM_DP_BELL103, STRM_DP_V23, STRM_DP_V21}) {
            const ModemProtocolRecord &r = ModemProtocolDataBase[i];
            EXPECT_EQ(-1, r.Create(r.side1Mode, r.bitRate)) << i;
            Period p;
            EXPECT_EQ(-1, p.run(r.Run, r.ptcSize)) << i; // nothing to run
        }
    });
}

// The low byte decides the result: 0x2900 and 0x0500 have a low byte of 0 and give 1, 0x1001
// counts as code 1 and gives 0, and the codes 0x10, 0x17 and 0x18 give -1. Codes 3 and 4 also make
// the rule read the pump's rates into the record.
TEST_F(LowSpeedAdapters, V22StatusRuleAndTheConnectionRate)
{
    // Status words: code, flags, second flags.
    fake_ls::v22.statuses = {0x0001, 0x1001, 0x0003, 0x0003, 0x2900, 0x0500, 0x0009,
                             0x0002, 0x0004, 0x0005, 0x0210, 0x0217, 0x0218};
    const std::vector<int32_t> want = {0, 0, 0, 0, 1, 1, 0, 0, 0, 0, -1, -1, -1};
    fake_ls::v22Status.txRate = 2400;
    fake_ls::v22Status.rxRate = 2400;
    std::vector<int32_t> got;
    uint32_t rateAt3 = 0, readsAt3 = 0;
    in_kernel([&] {
        CurrentModemProtocol = STRM_DP_V22BIS;
        ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V22BIS];
        const ModemProtocolRecord saved = r;
        // A rate no modem has, so a later 2400 must have been written by the status rule.
        r.bitRate = 1;
        ASSERT_EQ(0, r.Create(r.side1Mode, 2400));
        // Covers the first four statuses, up to the second 3. The record and the number of status
        // reads are looked at before the script goes on.
        got = statResults(STRM_DP_V22BIS, 4);
        rateAt3 = r.bitRate;
        readsAt3 = static_cast<uint32_t>(fake_ls::v22StatusReads);
        fake_ls::v22Status.txRate = 1200;
        fake_ls::v22Status.rxRate = 1200;
        // Goes on with the remaining nine statuses, now with the pump reporting 1200.
        for (int32_t v : statResults(STRM_DP_V22BIS, want.size() - 4))
            got.push_back(v);
        EXPECT_EQ(1200u, r.bitRate); // status 4 reported the fall to 1200
        r = saved;
    });
    EXPECT_EQ(want, got);
    EXPECT_EQ(2400u, rateAt3);
    EXPECT_EQ(1u, readsAt3); // status 3 twice: one report
    // One read for the pair of 3s and one for the 4; the other statuses cause none.
    EXPECT_EQ(2, fake_ls::v22StatusReads);
}

TEST_F(LowSpeedAdapters, V22RunGainRequestAndMute)
{
    struct Case {
        uint8_t s220;
        float bels;
    };
    const Case cases[] = {{0, 0.0f}, {246, -0.1f}, {156, -1.0f}, {100, 1.0f}};
    for (const Case &c : cases) {
        fake_ls::reset();
        fake_ctl::sreg(220) = c.s220;
        fake_ls::v22.statuses = {0x0001, 0x0500};
        fake_ls::v22.received = 12;
        Period p;
        uint32_t zeroed = 0, leftMs = 0;
        float gain = 0;
        std::vector<uint32_t> requests, counts;
        in_kernel([&] {
            gain = fFltutlExtractPowerValueFromTable(c.bels);
            // Long after any stop: nothing is muted.
            sysdep_sleep(100);
            ASSERT_EQ(0, STRM_V22_DP_Create(1, 1200));
            for (int i = 0; i < 2; ++i) {
                p.run(STRM_V22_DP_Run, kBlock);
                requests.push_back(p.toSend);
                counts.insert(counts.end(), {p.rxCount, p.txCount, p.received});
            }
            // Right after a stop the whole block is muted; later the
            // milliseconds left give 8 samples each.
            QRB_HW_StopStream(STRM_STREAM_SAMPLES);
            ASSERT_EQ(0, STRM_V22_DP_Create(1, 1200));
            p.run(STRM_V22_DP_Run, kBlock);
            for (float v : p.tx)
                zeroed += v == 0.0f;
            EXPECT_EQ(kBlock, zeroed);
            // Leaves roughly 13 ms of mute, so that it ends inside a block.
            sysdep_sleep(55);
            // Worked out right before the run from the same clock and stop time, so both see the
            // same remainder even if the sleep took a little longer than asked.
            leftMs = STRM_V22_MUTE_MS - (sysdep_get_utime() - STRM_MDM_GetLastStopTimeUs()) / 1000;
            p.run(STRM_V22_DP_Run, kBlock);
            zeroed = 0;
            while (zeroed < kBlock && p.tx[zeroed] == 0.0f)
                ++zeroed;
        });
        // The pump reports 12 received units in both runs, but nothing is asked for until the
        // status shows the connection; then the request equals the received count.
        EXPECT_EQ((std::vector<uint32_t>{0, 12}), requests);
        EXPECT_EQ((std::vector<uint32_t>{160, 160, 12, 160, 160, 12}), counts);
        ASSERT_GT(leftMs, 0u);
        // Fewer than 20 ms must be left, or the whole block would be muted and the end of the mute
        // would not be seen. With 13 ms left, 13 * 8 = 104 samples are zero and the other 56 carry
        // the signal.
        ASSERT_LT(leftMs, 20u);
        EXPECT_EQ(leftMs * 8, zeroed);
        for (uint32_t i = zeroed; i < kBlock; ++i)
            ASSERT_FLOAT_EQ(fake_ls::kV22Sample * gain, p.tx[i]) << int(c.s220);
    }
}

// The microsecond clock wraps about every 71 minutes: the mute still ends
// 68 ms after the stop, whether the wrap came soon after the stop or the
// stop was long before it.
TEST_F(LowSpeedAdapters, V22MuteEndsAcrossTheClockWrap)
{
    // Counts the zeros at the start of the block. The fake's own sample is not zero, so the first
    // other value marks the end of the mute.
    auto zeroedAtStart = [](Period &p) {
        p.run(STRM_V22_DP_Run, kBlock);
        uint32_t n = 0;
        while (n < kBlock && p.tx[n] == 0.0f)
            ++n;
        return n;
    };
    fake_ls::v22.statuses = {0x0001};
    Period p;
    uint32_t rightAfter = 0, wrappedSoon = 0, wrappedLater = 0;
    // Stopped 20 ms before the wrap.
    linux24::set_time_of_day(4294, 947000);
    in_kernel([&] {
        QRB_HW_StopStream(STRM_STREAM_SAMPLES);
        ASSERT_EQ(0, STRM_V22_DP_Create(1, 1200));
        rightAfter = zeroedAtStart(p);
        sysdep_sleep(100);
        wrappedSoon = zeroedAtStart(p);
    });
    // Stopped an hour before the wrap, the call 5 minutes after it.
    linux24::set_time_of_day(700, 0);
    in_kernel([] { QRB_HW_StopStream(STRM_STREAM_SAMPLES); });
    // 3894 s after the stop. In microseconds that is 3894000000, which fits an unsigned 32-bit
    // difference but is too large for a signed one, where it would look like a stop still to come
    // and keep the mute on.
    linux24::set_time_of_day(4594, 0);
    in_kernel([&] {
        ASSERT_EQ(0, STRM_V22_DP_Create(1, 1200));
        wrappedLater = zeroedAtStart(p);
    });
    EXPECT_EQ(kBlock, rightAfter);
    EXPECT_EQ(0u, wrappedSoon);
    EXPECT_EQ(0u, wrappedLater);
}

// A slicer that decides for point 0 whatever comes in; the equaliser needs one to be set up, but
// no sample is given to it here.
int16_t firstPoint(FSE *, float *, float *)
{
    return 0;
}

// Diagnostics mode 2 shows the equaliser's taps, any other its points.
TEST_F(LowSpeedAdapters, V22ConstellationOrTapsByTheDiagnosticsMode)
{
    constexpr int kTaps = 4;
    float initial[kTaps] = {1, 0, 0, 0}, steps[1] = {0.01f}, phases[1] = {0};
    float k[3] = {0, 0, 0};
    FSE_CONFIG cfg{};
    cfg.maxSamples = 160;
    cfg.samplesPerSymbol = 1;
    cfg.initialI = initial;
    cfg.initialQ = initial;
    cfg.taps = kTaps;
    cfg.steps = steps;
    cfg.phaseTable = phases;
    cfg.timingModulus = 1;
    cfg.timingIncrement = 1;
    cfg.k1 = k;
    cfg.k2 = k;
    cfg.slicer = firstPoint;
    std::vector<uint32_t> got;
    in_kernel([&] {
        FSE e;
        ASSERT_EQ(1, FSE_init(&e, &cfg, 0));
        int16_t none[1];
        // A receive with zero samples is enough to record the taps, and it adds no point that the
        // other modes could show.
        FSE_receive(&e, nullptr, none, 0); // captures the taps
        int32_t points[2 * 64];
        // Mode 2 is asked twice in a row. The first call gives 2 values for each of the 4 taps, 8
        // in all; the second gives 0, although the pump was created again in between.
        for (uint32_t mode : {1u, 0u, 2u, 2u}) {
            SetDiagnosticsMode(mode);
            ASSERT_EQ(0, STRM_V22_DP_Create(1, 1200));
            got.push_back(STRM_V22_DP_GetConstl(points, 64));
        }
        FSE_free(&e);
        // The mode outlives the pump, so it is put back for the tests that follow.
        SetDiagnosticsMode(0);
    });
    // No point was received; the taps are shown once.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 2 * kTaps, 0}), got);
}

// Any mode other than 0 becomes role 1, as the row with mode 5 shows. The trellis setting is off
// at 4800 and on at the higher rates listed, and both directions get the rate of the call.
TEST_F(LowSpeedAdapters, V32ConfigurationFromTheCall)
{
    struct Case {
        uint32_t mode, bitRate;
        uint16_t role, trellis;
    };
    const Case cases[] = {
        {0, 4800, 0, 0}, {1, 7200, 1, 1}, {0, 9600, 0, 1}, {5, 12000, 1, 1}, {1, 14400, 1, 1},
    };
    for (const Case &c : cases) {
        fake_ls::reset();
        in_kernel([&] { ASSERT_EQ(0, STRM_V32_DP_Create(c.mode, c.bitRate)); });
        const V32Config &cfg = fake_ls::v32Config;
        EXPECT_EQ(c.role, cfg.mode) << c.bitRate;
        EXPECT_EQ(c.bitRate, cfg.txRate);
        EXPECT_EQ(c.bitRate, cfg.rxRate);
        EXPECT_EQ(c.trellis, cfg.trellis9600) << c.bitRate;
        EXPECT_EQ(0u, cfg.blockIndex); // 40-sample blocks
        EXPECT_EQ(0u, cfg.symbolIndex);
        EXPECT_EQ(V32_CFG.options, cfg.options);
        EXPECT_EQ(V32_CFG.timeoutMs, cfg.timeoutMs);
    }
}

// A low byte of 0 gives 1, so 0x1900 counts as connected, while a failing code gives 255. After
// that the adapter keeps answering the failed status without running the pump, so the two 0s at
// the end of the script are not reached.
TEST_F(LowSpeedAdapters, V32StatusRuleAndTheFailedPump)
{
    // Flags in the upper bytes do not count; 17 fails the pump.
    fake_ls::v32.statuses = {0x4001, 15, 11, 28, 0x1900, 9, 17, 0, 0};
    const std::vector<int32_t> want = {0, 0, 0, 0, 1, 0, 255, 255, 255};
    std::vector<int32_t> got;
    std::vector<int32_t> runs;
    uint32_t rate = 0, ptc = 0;
    in_kernel([&] {
        CurrentModemProtocol = STRM_DP_V32BIS;
        ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V32BIS];
        const ModemProtocolRecord saved = r;
        // Spoilt on purpose, so the 8000 read after the create must have been set by it.
        r.sampleRate = 1;
        ASSERT_EQ(0, r.Create(r.side2Mode, 14400));
        rate = r.sampleRate;
        ptc = r.ptcSize;
        got = statResults(STRM_DP_V32BIS, want.size());
        Period p;
        // Past the failure the raw status stays 17 and the sample count comes back as it was
        // given.
        runs.push_back(p.run(r.Run, 40)); // still the failed status
        runs.push_back(static_cast<int32_t>(p.rxCount));
        r = saved;
        CurrentModemProtocol = 0;
    });
    EXPECT_EQ(want, got);
    // The seventh status is the 17; the two periods after it and the extra run did not reach the
    // pump.
    EXPECT_EQ(7, fake_ls::v32.runs); // not run after the failure
    EXPECT_EQ((std::vector<int32_t>{17, 40}), runs);
    EXPECT_EQ(8000u, rate);
    EXPECT_EQ(40u, ptc);

    // Every code of the table: only a new pump runs again.
    const std::vector<int32_t> failing = {12, 14, 16, 20, 23, 29, 40, 255};
    for (int32_t code : failing) {
        fake_ls::reset();
        // The 0 would give 1 if the second period still ran the pump. It is held back until the
        // new create, which is why the pump has run just twice at the end.
        fake_ls::v32.statuses = {code, 0};
        in_kernel([&] {
            ASSERT_EQ(0, STRM_V32_DP_Create(0, 9600));
            Period p;
            EXPECT_EQ(255, V32Stat(p.run(STRM_V32_DP_Run, 40))) << code;
            EXPECT_EQ(255, V32Stat(p.run(STRM_V32_DP_Run, 40))) << code;
            ASSERT_EQ(0, STRM_V32_DP_Create(0, 9600));
            EXPECT_EQ(1, V32Stat(p.run(STRM_V32_DP_Run, 40))) << code;
        });
        EXPECT_EQ(2, fake_ls::v32.runs) << code;
    }
}

// The codes 0 and 7 mean connected, 5 and 6 end the call with -1, and the others give 0. As with
// V.22 the upper byte does not count: 0x0907 is a 7.
TEST_F(LowSpeedAdapters, BellStatusRuleReportsTheRateOnce)
{
    fake_ls::b103.statuses = {1, 2, 3, 4, 0x0907, 0, 7, 5, 6, 8};
    fake_ls::b103.received = 6;
    const std::vector<int32_t> want = {0, 0, 0, 0, 1, 1, 1, -1, -1, 0};
    std::vector<int32_t> got;
    std::vector<uint32_t> rates;
    uint16_t mode = 9;
    in_kernel([&] {
        CurrentModemProtocol = STRM_DP_BELL103;
        ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_BELL103];
        const ModemProtocolRecord saved = r;
        ASSERT_EQ(0, r.Create(r.side2Mode, r.bitRate));
        mode = fake_ls::b103Config.mode;
        r.bitRate = 1;
        // Five statuses, so the last one is the first connected one and the rate has just been
        // written.
        got = statResults(STRM_DP_BELL103, 5);
        rates.push_back(r.bitRate);
        // Spoilt again: the statuses 0 and 7 that follow are connected too, but must leave the
        // record alone.
        r.bitRate = 1;
        for (int32_t v : statResults(STRM_DP_BELL103, want.size() - 5))
            got.push_back(v);
        rates.push_back(r.bitRate); // not reported again
        Period p;
        // The script has run out, so its last status comes again; the units received and the units
        // asked for are both 6.
        p.run(r.Run, 160);
        rates.insert(rates.end(), {p.toSend, p.received});
        r = saved;
    });
    EXPECT_EQ(want, got);
    EXPECT_EQ(1u, mode);
    EXPECT_EQ((std::vector<uint32_t>{300, 1, 6, 6}), rates);
}

// The two sides run at different rates in the two directions. Here the pump's 0 means connected
// and gives 1, its 1 gives 0, and 2 or 3 give -1. The adapter's Run already answers these results,
// so Stat is not called.
TEST_F(LowSpeedAdapters, V23SidesStatusesAndRates)
{
    struct Case {
        uint32_t mode, side, rate;
    };
    for (const Case &c : {Case{0, 0, 1200}, Case{1, 1, 75}}) {
        fake_ls::reset();
        fake_ls::v23.statuses = {1, 1, 0, 0, 1, 2, 3};
        fake_ls::v23.used = 0;
        const std::vector<int32_t> want = {0, 0, 1, 1, 0, -1, -1};
        std::vector<int32_t> got;
        std::vector<uint32_t> rates, requests;
        in_kernel([&] {
            CurrentModemProtocol = STRM_DP_V23;
            ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V23];
            const ModemProtocolRecord saved = r;
            ASSERT_EQ(0, r.Create(c.mode, r.bitRate));
            r.bitRate = 1;
            Period p;
            for (size_t i = 0; i < want.size(); ++i) {
                got.push_back(p.run(r.Run, 160));
                requests.push_back(p.toSend);
                rates.push_back(r.bitRate);
                // Set back after each period, so the list shows in which one the rate was written:
                // the third, which is the first connected one, and not the fourth.
                r.bitRate = 1;
                fake_ls::v23.used = 1;
            }
            r = saved;
        });
        EXPECT_EQ(c.side, fake_ls::v23Side);
        EXPECT_EQ(0u, fake_ls::v23Config[V23_CFG_ANSWER_TONE]);
        float rate = 0;
        // The configuration is an array of 32-bit words, and this one holds the bits of a float;
        // copying them avoids a numeric conversion.
        memcpy(&rate, &fake_ls::v23Config[V23_CFG_SAMPLE_RATE], sizeof(rate));
        EXPECT_FLOAT_EQ(8000.0f, rate);
        EXPECT_EQ(want, got) << c.mode;
        EXPECT_EQ((std::vector<uint32_t>{1, 1, c.rate, 1, 1, 1, 1}), rates) << c.mode;
        // Nothing given and nothing left over: a block's worth each time.
        EXPECT_EQ(c.mode ? 24u : 2u, requests[0]);
        EXPECT_EQ(c.mode ? 24u : 2u, requests[1]);
    }
}

// The V.23 pump takes its bits from the start of what it is given, as many
// as its bit timing needs (at 75 bit/s one or two a block, none during the
// tone): what it leaves is given again, so every bit goes out once, in
// order.
TEST_F(LowSpeedAdapters, V23HandsOverEveryBitOnceInOrder)
{
    struct Case {
        uint32_t mode;
        std::vector<uint32_t> takes;
    };
    // The first take is 0 in both scripts, because the first block comes before any request and
    // carries no bits.
    const Case cases[] = {{0, {0, 2, 1, 2, 1, 1, 2, 0, 2, 1, 1}}, {1, {0, 24, 24, 0, 24, 24}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        fake_ls::reset();
        fake_ls::v23.statuses = {0};
        fake_ls::v23.takes = c.takes;
        in_kernel([&] {
            ASSERT_EQ(0, STRM_V23_DP_Create(c.mode, 1200));
            float rx[kBlock] = {}, tx[kBlock] = {};
            uint32_t rxUnits[kBlock] = {}, txUnits[kBlock] = {};
            // Kept over the whole loop: what one run asks for is the number of units that the next
            // block supplies.
            uint32_t toSend = 0, next = 1000;
            for (size_t i = 0; i < c.takes.size(); ++i) {
                for (uint32_t k = 0; k < kBlock; ++k)
                    txUnits[k] = k < toSend ? next++ : 0xBAD;
                uint32_t rxCount = kBlock, txCount = kBlock, received = 0;
                STRM_V23_DP_Run(rx, tx, rxUnits, txUnits, &rxCount, &txCount, &received, &toSend);
            }
        });
        // The expected list is the plain sequence from 1000, as long as the sum of the takes: 13
        // units for the first case and 96 for the second.
        std::vector<uint32_t> inOrder;
        for (uint32_t t : c.takes)
            for (uint32_t k = 0; k < t; ++k)
                inOrder.push_back(1000 + static_cast<uint32_t>(inOrder.size()));
        EXPECT_EQ(inOrder, fake_ls::v23.taken);
    }
}

// Here a 1 from the pump is the connected status and 0 the waiting one, the reverse of V.23; 2
// gives -1. The rate of 300 is written in the first connected period and not in the next.
TEST_F(LowSpeedAdapters, V21SideStatusesAndRates)
{
    fake_ls::v21.statuses = {0, 1, 1, 0, 2};
    fake_ls::v21.received = 6;
    fake_ls::v21.used = 7;
    const std::vector<int32_t> want = {0, 1, 1, 0, -1};
    std::vector<int32_t> got;
    std::vector<uint32_t> rates;
    in_kernel([&] {
        CurrentModemProtocol = STRM_DP_V21;
        ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V21];
        const ModemProtocolRecord saved = r;
        ASSERT_EQ(0, r.Create(r.side2Mode, r.bitRate));
        r.bitRate = 1;
        Period p;
        for (size_t i = 0; i < want.size(); ++i) {
            got.push_back(p.run(r.Run, 160));
            rates.push_back(r.bitRate);
            // Spoilt after each period, so just the period that wrote the rate shows 300.
            r.bitRate = 1;
        }
        EXPECT_EQ(7u, p.toSend); // what the pump asks for
        EXPECT_EQ(6u, p.received);
        r = saved;
    });
    EXPECT_FLOAT_EQ(8000.0f, fake_ls::v21Rate);
    EXPECT_EQ(1u, fake_ls::v21Side);
    EXPECT_EQ(want, got);
    EXPECT_EQ((std::vector<uint32_t>{1, 300, 1, 1, 1}), rates);
}

// The V.21 pump is told how many bits the block carries (what it asked for
// last time, none before its first answer) and asks for the next block's.
TEST_F(LowSpeedAdapters, V21PassesTheTransmitBitCounts)
{
    fake_ls::v21.statuses = {1};
    std::vector<uint32_t> asked;
    in_kernel([&] {
        ASSERT_EQ(0, STRM_V21_Create(1, 300));
        float rx[kBlock] = {}, tx[kBlock] = {};
        uint32_t rxUnits[kBlock] = {}, txUnits[kBlock] = {};
        // Carried from block to block, unlike in Period::run, since the count the pump is told
        // depends on the previous answer.
        uint32_t toSend = 0;
        for (uint32_t want : {7u, 0u, 6u}) {
            fake_ls::v21.used = want;
            uint32_t rxCount = kBlock, txCount = kBlock, received = 0;
            STRM_V21_main(rx, tx, rxUnits, txUnits, &rxCount, &txCount, &received, &toSend);
            asked.push_back(toSend);
        }
    });
    // The same numbers shifted by one block: the pump asks for 7, 0 and 6 and is told 0, 7 and 0.
    // The last request of 6 would belong to a fourth block.
    EXPECT_EQ((std::vector<uint32_t>{0, 7, 0}), fake_ls::v21.given);
    EXPECT_EQ((std::vector<uint32_t>{7, 0, 6}), asked);
}

TEST_F(LowSpeedAdapters, DeleteFreesEachPumpOnce)
{
    in_kernel([] {
        ASSERT_EQ(0, STRM_V22_DP_Create(1, 1200));
        ASSERT_EQ(0, STRM_V32_DP_Create(0, 9600));
        ASSERT_EQ(0, STRM_BELL_DP_Create(0, 300));
        ASSERT_EQ(0, STRM_V23_DP_Create(0, 1200));
        ASSERT_EQ(0, STRM_V21_Create(0, 300));
        STRM_V22_DP_Delete();
        STRM_V32_DP_Delete();
        STRM_BELL_DP_Delete();
        STRM_V23_DP_Delete();
        STRM_V21_Delete();
        // The second round finds no pumps left and must not free them again, so the delete count
        // of each stays at 1.
        STRM_V22_DP_Delete();
        STRM_V32_DP_Delete();
        STRM_BELL_DP_Delete();
        STRM_V23_DP_Delete();
        STRM_V21_Delete();
    });
    for (const fake_ls::Pump *p :
         {&fake_ls::v22, &fake_ls::v32, &fake_ls::b103, &fake_ls::v23, &fake_ls::v21})
        EXPECT_EQ(1, p->deletes);
}

} // namespace
