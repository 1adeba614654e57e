// The automode adapter and the pump manager's automode monitor over a
// scripted detector: the start code each setting gives it, the record its
// answer starts, what its flags make of the running candidate pump, and the
// answer-tone flag.
#include "handshake_fixture.h"

namespace
{

class Automode : public HandshakeFixture
{
  protected:
    // Starts automode with the detector accepting `accepts` (-1: what it
    // was asked for); answers the record it runs.
    static uint32_t start(uint32_t side, int32_t accepts)
    {
        fake_amode::script.accepts = accepts;
        uint32_t record = 99;
        in_kernel([&] {
            // A creation of its own ends what is left of an earlier
            // automode (no answer-delay silence in front).
            SwitchDataPumpsConditionally(side, STRM_DP_NONE, STRM_DP_AUTOMODE);
            letEventsRun();
            record = CurrentModemProtocol;
        });
        return record;
    }

    struct Outcome {
        uint32_t next;
        bool ended;
    };
    // One period of the candidate pump with the detector reporting `flags`:
    // the record that runs next and whether the call ended.
    static Outcome afterFlags(uint32_t flags, uint32_t side)
    {
        fake_amode::script = fake_amode::Script{};
        fake_amode::script.flags = {flags};
        EXPECT_EQ(uint32_t(STRM_DP_V8), start(side, 0));
        Outcome o{};
        in_kernel([&] {
            SmgrStatus.streamState = 0;
            period();
            o.next = SmgrStatus.dataPump;
            o.ended = disconnected();
            STRM_MDM_RemoveDPNow();
        });
        return o;
    }
};

TEST_F(Automode, StartCodeOfEachSettingAndTheRecordOfEachAnswer)
{
    const uint32_t codes[][2] = {{8, 0},  {21, 6},  {22, 4},  {212, 4}, {23, 7},
                                 {32, 2}, {103, 5}, {122, 3}, {132, 1}, {34, 11}};
    for (const auto &c : codes) {
        SCOPED_TRACE(c[0]);
        fake_ctl::sreg(SREG_MODULATION) = static_cast<uint8_t>(c[0]);
        start(STRM_SIDE_ANSWER, 0);
        EXPECT_EQ(c[1], fake_amode::script.modeAsked);
        EXPECT_EQ(1u, fake_amode::script.role);
        in_kernel([] { STRM_MDM_RemoveDPNow(); });
    }
    const uint32_t answers[][2] = {{1, 3},  {2, 2},  {3, 1},  {4, 0}, {5, 8},
                                   {6, 16}, {7, 14}, {10, 9}, {0, 6}, {11, 6}};
    fake_ctl::sreg(SREG_MODULATION) = 34;
    for (const auto &a : answers) {
        SCOPED_TRACE(a[0]);
        EXPECT_EQ(a[1], start(STRM_SIDE_ORIGINATE, static_cast<int32_t>(a[0])));
        EXPECT_EQ(0u, fake_amode::script.role);
        in_kernel([] { STRM_MDM_RemoveDPNow(); });
    }
}

TEST_F(Automode, AfterTheAnswerDelaySilenceItStartsWithSilence)
{
    fake_ctl::sreg(SREG_MODULATION) = 132;
    fake_ctl::sreg(SREG_ADAPTIVE_ANSWER) = 1;
    fake_ctl::sreg(SREG_ANSWER_DELAY) = 2;
    in_kernel([] {
        STRM_MDM_CreateDP(STRM_SIDE_ANSWER, STRM_DP_V32BIS);
        letEventsRun();
        EXPECT_EQ(uint32_t(STRM_DP_SINE), CurrentModemProtocol);
    });
    EXPECT_EQ(10u, fake_amode::script.modeAsked);
}

TEST_F(Automode, TheDetectorHearsTheCandidatesBlockWithItsStatus)
{
    fake_hal::setReadPattern({-1234});
    fake_v8::script.statuses = {V8_STATUS_SENDING_ANSAM, V8_STATUS_SENDING_JM};
    ASSERT_EQ(uint32_t(STRM_DP_V8), start(STRM_SIDE_ANSWER, 0));
    in_kernel([] {
        period();
        period();
    });
    const auto &b = fake_amode::script.blocks;
    ASSERT_EQ(2u, b.size());
    for (size_t i = 0; i < b.size(); ++i) {
        EXPECT_EQ(40u, b[i].count);
        EXPECT_EQ(1u, b[i].gain); // the 16-bit samples to full scale ±1
        EXPECT_EQ(-1234.0f, b[i].first);
    }
    EXPECT_EQ(uint32_t(V8_STATUS_SENDING_ANSAM), b[0].indication);
    EXPECT_EQ(uint32_t(V8_STATUS_SENDING_JM), b[1].indication);
}

TEST_F(Automode, FlagsChooseTheNextRecord)
{
    struct Case {
        uint32_t flags;
        uint32_t next;
    };
    const Case cases[] = {
        {0, STRM_DP_V8},
        {AMODE_V21_CHOSEN, STRM_DP_V21},
        {AMODE_V22_CHOSEN, STRM_DP_V22BIS},
        {AMODE_V23_CHOSEN, STRM_DP_V23},
        {AMODE_V32_CHOSEN, STRM_DP_V32BIS},
        {AMODE_BELL103_CHOSEN | AMODE_DECISION_COMPLETE, STRM_DP_BELL103},
        {AMODE_CALLING_TONE_HEARD | AMODE_DECISION_COMPLETE, STRM_DP_FAX},
        {AMODE_BACK_TO_V8, STRM_DP_V8}, // runs already
        {AMODE_V21_CHOSEN | AMODE_V32_CHOSEN, STRM_DP_V32BIS},
        {AMODE_ANSWER_SIGNAL_HEARD, STRM_DP_V8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        const Outcome o = afterFlags(c.flags, STRM_SIDE_ORIGINATE);
        EXPECT_EQ(c.next, o.next);
        EXPECT_FALSE(o.ended);
    }
}

TEST_F(Automode, NoPermittedFamilyOrNoCarrierEndsTheCall)
{
    for (uint32_t flags : {AMODE_NOTHING_PERMITTED | AMODE_DECISION_COMPLETE,
                           AMODE_CARRIER_WAIT_EXPIRED | AMODE_DECISION_COMPLETE,
                           AMODE_NOTHING_PERMITTED | AMODE_V22_CHOSEN}) {
        SCOPED_TRACE(flags);
        const Outcome o = afterFlags(flags, STRM_SIDE_ANSWER);
        EXPECT_TRUE(o.ended);
        EXPECT_EQ(uint32_t(STRM_DP_V8), o.next);
    }
}

TEST_F(Automode, CandidatesWatchThemselvesOnceTheDecisionIsComplete)
{
    // A V.8 answerer whose ANSam times out: while automode decides, the
    // detector has the status; once it has decided, V.8's own monitor ends
    // the call.
    fake_v8::script.statuses = {V8_STATUS_NO_CM};
    fake_amode::script.flags = {0, 0, AMODE_DECISION_COMPLETE, 0};
    ASSERT_EQ(uint32_t(STRM_DP_V8), start(STRM_SIDE_ANSWER, 0));
    in_kernel([] {
        SmgrStatus.streamState = 0;
        EXPECT_EQ(1u, ModemProtocolDataBase[STRM_DP_V8].automodeCandidate);
        for (int i = 0; i < 3; ++i)
            period();
        EXPECT_FALSE(disconnected());
        EXPECT_EQ(0u, ModemProtocolDataBase[STRM_DP_V8].automodeCandidate);
        EXPECT_EQ(0u, ModemProtocolDataBase[STRM_DP_V32BIS].automodeCandidate);
        period();
        EXPECT_TRUE(disconnected());
        // No longer a candidate, the pump takes the detector with it.
        STRM_MDM_RemoveDPNow();
    });
    EXPECT_EQ(3u, fake_amode::script.blocks.size());
    EXPECT_EQ(1, fake_amode::script.deleted);
}

TEST_F(Automode, TheStreamsCloseTakesTheDetectorWithItsCandidate)
{
    ASSERT_EQ(uint32_t(STRM_DP_V8), start(STRM_SIDE_ORIGINATE, 0));
    in_kernel([] {
        EXPECT_EQ(1u, ModemProtocolDataBase[STRM_DP_V8].automodeCandidate);
        QRBSTRM_CommClose(0);
        EXPECT_EQ(0u, ModemProtocolDataBase[STRM_DP_V8].automodeCandidate);
    });
    EXPECT_EQ(1, fake_amode::script.made);
    EXPECT_EQ(1, fake_amode::script.deleted);
}

TEST_F(Automode, WithoutADetectorThePumpsWatchThemselves)
{
    fake_amode::script.creates = false;
    fake_ctl::sreg(SREG_MODULATION) = 122;
    fake_v8::script.statuses = {V8_STATUS_NO_CM};
    EXPECT_EQ(uint32_t(STRM_DP_V22BIS), start(STRM_SIDE_ANSWER, -1));
    in_kernel([] { STRM_MDM_RemoveDPNow(); });
    fake_ctl::sreg(SREG_MODULATION) = 34;
    ASSERT_EQ(uint32_t(STRM_DP_V8), start(STRM_SIDE_ANSWER, -1));
    in_kernel([] {
        SmgrStatus.streamState = 0;
        period();
        EXPECT_EQ(0u, ModemProtocolDataBase[STRM_DP_V8].automodeCandidate);
        EXPECT_FALSE(disconnected());
        period();
        EXPECT_TRUE(disconnected());
    });
    EXPECT_TRUE(fake_amode::script.blocks.empty());
}

TEST_F(Automode, AnswerToneFlagIsSetAtStartAndByTheDetectorAndTakenOnce)
{
    fake_amode::script.flags = {0, AMODE_ANSWER_TONE_REQUIRED, 0};
    ASSERT_EQ(uint32_t(STRM_DP_V8), start(STRM_SIDE_ANSWER, 0));
    in_kernel([] {
        STRM_AUTO_RequireAnswerTone();
        EXPECT_EQ(1u, STRM_AUTO_TakeAnswerToneFlag());
        EXPECT_EQ(0u, STRM_AUTO_TakeAnswerToneFlag());
        period();
        EXPECT_EQ(0u, STRM_AUTO_TakeAnswerToneFlag());
        period();
        period();
        EXPECT_EQ(1u, STRM_AUTO_TakeAnswerToneFlag());
        EXPECT_EQ(0u, STRM_AUTO_TakeAnswerToneFlag());
    });
}

} // namespace
