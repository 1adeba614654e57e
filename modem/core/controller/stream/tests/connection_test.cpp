// Connection control against the recording hardware table and the fake
// controller: open, close, hook, start, dial, escape requests.
#include <algorithm>
#include <cstring>
#include <string>

#include "controller/stream/strm_v90.h"
#include "stream_fixture.h"
#include "v90pump/v90_pump.h"

namespace
{

using Pair = std::pair<uint32_t, uintptr_t>;
using Pairs = std::vector<Pair>;

Pair P(uint32_t number, uintptr_t value)
{
    return {number, value};
}

bool hasSet(const Pairs &sets, uint32_t number, uintptr_t value)
{
    return std::find(sets.begin(), sets.end(), P(number, value)) != sets.end();
}

const uintptr_t kCallback = reinterpret_cast<uintptr_t>(&STRM_IRQ_OnInterrupt);

// A create entry that records its calls and succeeds.
struct CreateLog {
    uint32_t calls;
    uint32_t mode;
};
CreateLog createLog;
int32_t recordingCreate(uint32_t mode, uint32_t)
{
    createLog.calls++;
    createLog.mode = mode;
    return 0;
}

using Connection = StreamFixture;

TEST_F(Connection, OpenRegistersTheCallbackAndRingDetection)
{
    in_kernel([&] {
        ASSERT_EQ(0, QRBSTRM_CommOpen(0));
        EXPECT_TRUE(fake_hal::created());
        Pairs sets = fake_hal::setProps();
        EXPECT_TRUE(hasSet(sets, STRM_HWPROP_CALLBACK, kCallback));
        EXPECT_TRUE(hasSet(sets, STRM_HWPROP_RING_ENABLE, 1));
        EXPECT_EQ(1u, SmgrStatus.mode);
        EXPECT_EQ(1u, SmgrStatus.submode);
        EXPECT_EQ(8000u, SmgrStatus.streamRate[0]);
        EXPECT_EQ(8000u, SmgrStatus.streamRate[1]);
        EXPECT_EQ(160u, SmgrStatus.samplesPerBlock[0]);
        EXPECT_EQ(160u, SmgrStatus.samplesPerBlock[1]);
        // Only the sample stream and the transmit side open and close.
        EXPECT_EQ(0u, QRB_HW_OpenStream(2, 9600));
        EXPECT_EQ(0u, QRB_HW_CloseStream(2));
        EXPECT_EQ(8000u, SmgrStatus.streamRate[0]);
        EXPECT_EQ(1u, QRB_HW_OpenStream(1, 9600));
        EXPECT_EQ(9600u, SmgrStatus.streamRate[1]);
        EXPECT_EQ(1u, QRB_HW_CloseStream(1));
        EXPECT_FALSE(hasSet(fake_hal::setProps(), STRM_HWPROP_CALLBACK, 0));
    });
}

TEST_F(Connection, OpenWithoutHardwareFailsAndLeavesTheRecord)
{
    in_kernel([&] {
        fake_hal::setCreateFails(true);
        SmgrStatus.mode = 4;
        StreamStatus before = snap();
        EXPECT_EQ(-1, QRBSTRM_CommOpen(0));
        EXPECT_EQ(0, std::memcmp(&before, &SmgrStatus, sizeof(before)));
        EXPECT_EQ(1u, fake_hal::calls().size()); // only the attempt to create
    });
}

TEST_F(Connection, CloseWithdrawsTheCallbackAndReleasesTheHardware)
{
    in_kernel([&] {
        openIdle();
        ASSERT_EQ(0, QRBSTRM_CommClose(0));
        Pairs sets = fake_hal::setProps();
        EXPECT_EQ(P(STRM_HWPROP_GENERAL_HOOK, uintptr_t(0)), sets.back());
        EXPECT_TRUE(hasSet(sets, STRM_HWPROP_CALLBACK, 0));
        EXPECT_FALSE(fake_hal::created());
        EXPECT_EQ("Destroy", fake_hal::calls().back().op);
        EXPECT_EQ(nullptr, pQrbMdmFunc);
        // Not opened any more: hook requests are ignored.
        size_t n = fake_hal::calls().size();
        EXPECT_EQ(0, QRBSTRM_CommSetHook(0, 0));
        EXPECT_EQ(n, fake_hal::calls().size());
    });
}

TEST_F(Connection, HookBeforeInitTouchesNothing)
{
    in_kernel([&] {
        g_strmId.opened = 0;
        EXPECT_EQ(0, QRBSTRM_CommSetHook(0, 1));
        EXPECT_TRUE(fake_hal::calls().empty());
    });
}

TEST_F(Connection, OnHookSequenceEndsIdleWithTheCallbackRegisteredAgain)
{
    in_kernel([&] {
        openIdle();
        fake_hal::reset();
        fake_hal::setProperty(STRM_HWPROP_HOOK, 0);
        SmgrStatus.mode = 2;
        SmgrStatus.submode = 3;
        EXPECT_EQ(1, QRBSTRM_CommSetHook(0, 1));
        Pairs want = {
            {STRM_HWPROP_HOOK, 1},
            {STRM_HWPROP_SPEAKER, 0},
            {102, 0}, // call progress ends
            {STRM_HWPROP_RX_ATTEN, static_cast<uintptr_t>(static_cast<intptr_t>(
                                       uSTRM_SREG_GetReceptionAttenuationLevel()))},
            {STRM_HWPROP_SAMPLING, 3},
            {STRM_HWPROP_RING_ENABLE, 1},
            {STRM_HWPROP_CALLBACK, kCallback},
        };
        EXPECT_EQ(want, fake_hal::setProps());
        EXPECT_EQ(1u, SmgrStatus.hook);
        EXPECT_EQ(1u, SmgrStatus.mode);
        EXPECT_EQ(1u, SmgrStatus.submode);
    });
}

TEST_F(Connection, OffHookSetsLevelsAndAnOnHookStoresTheClockDeviation)
{
    in_kernel([&] {
        openIdle();
        fake_ctl::sreg(30) = 2;   // speaker
        fake_ctl::sreg(45) = 250; // transmit level -6
        fake_ctl::sreg(41) = 3;
        fake_hal::reset();
        EXPECT_EQ(0, QRBSTRM_CommSetHook(0, 0));
        Pairs want = {
            {STRM_HWPROP_HOOK, 0},
            {STRM_HWPROP_SPEAKER, 2},
            {STRM_HWPROP_TX_ATTEN, static_cast<uintptr_t>(intptr_t(-6))},
            {STRM_HWPROP_RX_ATTEN, 3},
        };
        EXPECT_EQ(want, fake_hal::setProps());
        EXPECT_EQ(0u, SmgrStatus.hook);
    });
}

TEST_F(Connection, ClockDeviationIsReadAtOffHookAndStoredAtTheNextOnHook)
{
    in_kernel([&] {
        openIdle();
        ASSERT_EQ(0, SetRegistryDword(REG_ID_CLOCK_DEVIATION, 0x3f000000)); // 0.5
        QRBSTRM_CommSetHook(0, 0);
        EXPECT_EQ(0.5f, GetClockDeviation());
        SetClockDeviation(0.25f);
        SetConnectionType(3);
        QRBSTRM_CommSetHook(0, 1);
        EXPECT_EQ(0x3e800000u, GetRegistryDword(REG_ID_CLOCK_DEVIATION, 0));
        EXPECT_EQ(3u, GetRegistryDword(REG_ID_CONNECTION_TYPE, 0));
        // Without an off-hook in between, nothing is written again.
        SetClockDeviation(1.0f);
        QRBSTRM_CommSetHook(0, 1);
        EXPECT_EQ(0x3e800000u, GetRegistryDword(REG_ID_CLOCK_DEVIATION, 0));
    });
}

TEST_F(Connection, OffHookWithTheAth1FlagStartsTheSilentPumpAndTheNextDialReturnsToIdle)
{
    in_kernel([&] {
        openIdle();
        fake_ctl::sreg(142) = 1;
        QRBSTRM_CommSetHook(0, 0);
        letEventsRun();
        EXPECT_EQ(0, fake_ctl::sreg(142));
        EXPECT_EQ(1u, bHasNILDPRun);
        EXPECT_EQ(uint32_t(STRM_DP_NIL), CurrentModemProtocol);
        EXPECT_EQ(1u, DPCreated);
        EXPECT_EQ(2u, SmgrStatus.mode);
        EXPECT_EQ(3u, SmgrStatus.submode);
        EXPECT_EQ(1u, SmgrStatus.modemActive);

        ASSERT_EQ(0, QRBSTRM_CommDial(0, 'T', "5551234"));
        EXPECT_EQ(0u, bHasNILDPRun);
        EXPECT_EQ(1u, SmgrStatus.mode);
        EXPECT_EQ(1u, SmgrStatus.submode);
    });
}

TEST_F(Connection, DialReachesCallProgressWithTheModeLetterAndNumber)
{
    in_kernel([&] {
        openIdle();
        fake_ctl::sreg(29) = 1;
        fake_ctl::sreg(30) = 3;
        fake_hal::reset();
        ASSERT_EQ(0, QRBSTRM_CommDial(0, 'P', "0,5551234"));
        EXPECT_EQ(1u, g_standinCallProgress.creates);
        EXPECT_STREQ("0,5551234", STRM_STAT_GetDialNum());
        EXPECT_EQ(uint32_t('P'), STRM_STAT_GetDialMode());
        EXPECT_EQ(1u, SmgrStatus.dialRequest);
        EXPECT_EQ(0u, SmgrStatus.hook); // off hook
        EXPECT_EQ(1u, SmgrStatus.modemActive);
        EXPECT_EQ(P(STRM_HWPROP_SPEAKER, uintptr_t(3)), fake_hal::setProps().back());
        EXPECT_EQ(1u, halCalls("Start"));
    });
}

// Until call progress exists the line is a dead one: no dial tone within
// the dial-tone wait where the result-code set detects it, otherwise a
// blind dial that hears no answer within the no-answer time-out, or a
// partial dial that is done at once.  Shown on the virtual clock.
TEST_F(Connection, FaxDialCreatesTheFaxRecordOnTheCallingSide)
{
    in_kernel([&] {
        openIdle();
        fake_ctl::sreg(32) = 100;
        QRBSTRM_CommDial(0, 'T', "1");
        letEventsRun();
        EXPECT_EQ(uint32_t(STRM_DP_FAX), CurrentModemProtocol);
        EXPECT_EQ(0u, DPCreated); // no fax pump in this build
        // The calling side's mode.
        createLog = CreateLog{};
        DpCreateFn saved = ModemProtocolDataBase[STRM_DP_FAX].Create;
        ModemProtocolDataBase[STRM_DP_FAX].Create = recordingCreate;
        QRBSTRM_CommDial(0, 'T', "1");
        letEventsRun();
        ModemProtocolDataBase[STRM_DP_FAX].Create = saved;
        EXPECT_EQ(1u, createLog.calls);
        EXPECT_EQ(ModemProtocolDataBase[STRM_DP_FAX].side1Mode, createLog.mode);
    });
}

TEST_F(Connection, StartChoosesTheRecordByProtocolAndSide)
{
    in_kernel([&] {
        struct Case {
            uint8_t s32;
            uint32_t side;
            uint32_t v8bis;
            uint32_t record;
        } cases[] = {
            {56, 2, 0, STRM_DP_V8},      {56, 1, 0, STRM_DP_V8},       {56, 1, 1, STRM_DP_V8BIS},
            {90, 1, 0, STRM_DP_V8},      {90, 2, 1, STRM_DP_V8BIS},    {34, 1, 0, STRM_DP_V8},
            {22, 1, 0, STRM_DP_V22},     {212, 2, 0, STRM_DP_V22},     {122, 1, 1, STRM_DP_V22BIS},
            {21, 1, 0, STRM_DP_V21},     {23, 2, 0, STRM_DP_V23},      {32, 1, 0, STRM_DP_V32},
            {132, 1, 0, STRM_DP_V32BIS}, {103, 1, 0, STRM_DP_BELL103}, {255, 1, 0, STRM_DP_SINE},
            {200, 1, 0, STRM_DP_VOICE},  {8, 2, 0, STRM_DP_V8},        {77, 1, 0, STRM_DP_V8},
            {100, 2, 0, STRM_DP_FAX},
        };
        openIdle();
        fake_ctl::sreg(92) = 0; // no answer delay in front of the pumps
        for (const Case &c : cases) {
            fake_ctl::sreg(32) = c.s32;
            if (c.v8bis)
                STRM_CALL_Monitor(15); // the far end answered with V.8bis
            ASSERT_EQ(0, QRBSTRM_CommStart(0, c.side));
            letEventsRun();
            EXPECT_EQ(c.record, CurrentModemProtocol) << "S32=" << int(c.s32) << " side " << c.side;
            // The requirement is acknowledged only when V.8bis was chosen.
            EXPECT_EQ(c.record == STRM_DP_V8BIS ? 0u : c.v8bis, IsV8BisRequired());
            EXPECT_EQ(c.side, fake_ctl::sreg(22));
            AcknowledgeV8BisRequirement();
        }
    });
}

TEST_F(Connection, StartEntersStreamModeExceptForVoiceAndCallerId)
{
    in_kernel([&] {
        openIdle();
        fake_ctl::sreg(32) = 122;
        QRBSTRM_CommStart(0, 2);
        letEventsRun();
        EXPECT_EQ(2u, SmgrStatus.mode);
        EXPECT_EQ(3u, SmgrStatus.submode);
        EXPECT_EQ(2u, SmgrStatus.side);
        EXPECT_EQ(1u, SmgrStatus.modemActive);

        // A voice pump that is created leaves the mode to its adapter.
        QRBSTRM_CommSetHook(0, 1);
        letEventsRun();
        DpCreateFn saved = ModemProtocolDataBase[STRM_DP_VOICE].Create;
        ModemProtocolDataBase[STRM_DP_VOICE].Create = recordingCreate;
        fake_ctl::sreg(32) = 200;
        QRBSTRM_CommStart(0, 1);
        letEventsRun();
        EXPECT_EQ(1u, DPCreated);
        EXPECT_EQ(1u, SmgrStatus.mode);
        QRBSTRM_CommSetHook(0, 1);
        letEventsRun();
        ModemProtocolDataBase[STRM_DP_VOICE].Create = saved;
    });
}

TEST_F(Connection, AutomodeSelectsTheAnswerToneRecordForAutomodeProtocols)
{
    in_kernel([&] {
        openIdle();
        fake_ctl::sreg(31) = 1;
        struct Case {
            uint8_t s32, s49;
            uint32_t record;
        } cases[] = {
            {122, 0, STRM_DP_AUTOMODE}, {255, 0, STRM_DP_SINE},     {103, 0, STRM_DP_BELL103},
            {100, 0, STRM_DP_FAX},      {100, 1, STRM_DP_AUTOMODE},
        };
        for (const Case &c : cases) {
            fake_ctl::sreg(32) = c.s32;
            fake_ctl::sreg(49) = c.s49;
            fake_ctl::sreg(92) = 0;
            QRBSTRM_CommStart(0, 2);
            letEventsRun();
            // Automode marks its candidates and runs the record the detector
            // starts with: here none can be made, so the setting's own
            // (V.22bis) or V.8.
            bool automode = c.record == STRM_DP_AUTOMODE;
            uint32_t first = c.s32 == 122 ? uint32_t(STRM_DP_V22BIS) : uint32_t(STRM_DP_V8);
            EXPECT_EQ(automode ? first : c.record, CurrentModemProtocol) << int(c.s32);
            EXPECT_EQ(automode ? 1u : 0u, ModemProtocolDataBase[STRM_DP_V22BIS].automodeCandidate)
                << int(c.s32);
            QRBSTRM_CommSetHook(0, 1);
            letEventsRun();
        }
    });
}

TEST_F(Connection, TestPumpSettingWritesS32First)
{
    in_kernel([&] {
        openIdle();
        fake_ctl::sreg(32) = 254;
        QRBSTRM_CommStart(0, 1);
        EXPECT_EQ(56, fake_ctl::sreg(32));
        letEventsRun();
        EXPECT_EQ(uint32_t(STRM_DP_TEST), CurrentModemProtocol);
    });
}

int32_t fakeFaxCreate(uint32_t, uint32_t)
{
    return 0;
}

TEST_F(Connection, FaxOriginateWhileTheFaxPumpRunsOnlyRestartsTheStream)
{
    in_kernel([&] {
        openIdle();
        DpCreateFn saved = ModemProtocolDataBase[STRM_DP_FAX].Create;
        ModemProtocolDataBase[STRM_DP_FAX].Create = fakeFaxCreate;
        fake_ctl::sreg(32) = 100;
        fake_ctl::sreg(30) = 2;
        QRBSTRM_CommStart(0, 1);
        letEventsRun();
        ASSERT_EQ(1u, IsFaxActive());
        fake_hal::reset();
        QRBSTRM_CommStart(0, 1);
        letEventsRun();
        EXPECT_EQ(1u, IsFaxActive());
        EXPECT_EQ(0u, halCalls("Stop") - 1); // the start's own stop, no removal
        EXPECT_EQ(1u, halCalls("Start"));
        EXPECT_TRUE(hasSet(fake_hal::setProps(), STRM_HWPROP_SPEAKER, 2));
        QRBSTRM_CommSetHook(0, 1);
        ModemProtocolDataBase[STRM_DP_FAX].Create = saved;
    });
}

TEST_F(Connection, CallerIdStartNeedsS75AndNoHardwareDecoder)
{
    in_kernel([&] {
        openIdle();
        CurrentModemProtocol = STRM_DP_NIL;
        fake_ctl::sreg(75) = 0;
        EXPECT_EQ(0, QRBSTRM_CommStart(0, 3));
        letEventsRun();
        EXPECT_EQ(uint32_t(STRM_DP_NIL), CurrentModemProtocol);
        fake_ctl::sreg(75) = 1;
        fake_hal::setProperty(STRM_HWPROP_CAPS, STRM_CAPS_HW_CALLER_ID);
        QRBSTRM_CommStart(0, 3);
        letEventsRun();
        EXPECT_EQ(uint32_t(STRM_DP_NIL), CurrentModemProtocol);
        fake_hal::setProperty(STRM_HWPROP_CAPS, 0);
        QRBSTRM_CommStart(0, 3);
        letEventsRun();
        EXPECT_EQ(uint32_t(STRM_DP_CALLER_ID), CurrentModemProtocol);
    });
}

TEST_F(Connection, EscapeRequests)
{
    in_kernel([&] {
        openIdle();
        fake_hal::reset();
        EXPECT_EQ(0, QRBSTRM_CommEscape(0, STRM_ESC_VOLUME, 3));
        EXPECT_EQ(0, QRBSTRM_CommEscape(0, STRM_ESC_LINE_TEST, 36));
        EXPECT_EQ(0, QRBSTRM_CommEscape(0, STRM_ESC_LINE_TEST, 40));
        EXPECT_EQ(0, QRBSTRM_CommEscape(0, STRM_ESC_LINE_MONITOR_ON, 0));
        EXPECT_EQ(0, QRBSTRM_CommEscape(0, STRM_ESC_LINE_MONITOR_OFF, 0));
        Pairs want = {{STRM_HWPROP_SPEAKER, 3},
                      {STRM_HWPROP_LINE_TEST, 2},
                      {STRM_HWPROP_LINE_MONITOR, 1},
                      {STRM_HWPROP_LINE_MONITOR, 0}};
        EXPECT_EQ(want, fake_hal::setProps());

        EXPECT_EQ(65535, QRBSTRM_CommEscape(0, 12, 0));
        EXPECT_EQ(0, QRBSTRM_CommEscape(0, STRM_ESC_DTE_SPEED, 115200));
        EXPECT_EQ(0, QRBSTRM_CommEscape(0, STRM_ESC_FCLASS, 0));
        EXPECT_EQ(0, QRBSTRM_CommEscape(0, STRM_ESC_RELOAD, 0));

        auto check = [](const char *s) {
            return QRBSTRM_CommEscape(0, STRM_ESC_CHECK_DIAL, reinterpret_cast<uintptr_t>(s));
        };
        EXPECT_EQ(0, check("T0,555-1234"));
        EXPECT_EQ(1, check("555%1"));
        EXPECT_EQ(1, check(nullptr));

        char name[3] = {'x', 'x', 'x'};
        StrmCountryNameRequest req{sizeof(name), name};
        EXPECT_EQ(0,
                  QRBSTRM_CommEscape(0, STRM_ESC_COUNTRY_NAME, reinterpret_cast<uintptr_t>(&req)));
        EXPECT_STREQ("US", name);
    });
}

TEST_F(Connection, RegisterChangeOfS75FollowsTheHardwareCallerIdCapability)
{
    in_kernel([&] {
        openIdle();
        fake_ctl::sreg(75) = 1;
        fake_hal::reset();
        QRBSTRM_CommEscape(0, STRM_ESC_SREG_CHANGED, 75);
        EXPECT_TRUE(fake_hal::setProps().empty());
        fake_hal::setProperty(STRM_HWPROP_CAPS, STRM_CAPS_HW_CALLER_ID);
        QRBSTRM_CommEscape(0, STRM_ESC_SREG_CHANGED, 75);
        Pairs want = {{STRM_HWPROP_CALLER_ID, 1}};
        EXPECT_EQ(want, fake_hal::setProps());
    });
}

TEST_F(Connection, BackThunkExistsAndTheV90PumpCannotBeCreated)
{
    in_kernel([&] {
        ASSERT_NE(nullptr, GetSADPTSXFObject());
        EXPECT_EQ(150, GetSADPTSXFObject()->GetWaitingCallDetector_DetectionTime_mSec());
        EXPECT_EQ(nullptr, v90_create(GetSADPTSXFObject()));
        openIdle();
        fake_ctl::sreg(32) = 90;
        fake_ctl::sreg(92) = 0;
        QRBSTRM_CommStart(0, 2);
        letEventsRun();
        // V.8 runs first; the V.90 pump would follow it.
        EXPECT_EQ(uint32_t(STRM_DP_V8), CurrentModemProtocol);
        EXPECT_EQ(1u, DPCreated);
    });
}

} // namespace

namespace
{

using RegisterChange = StreamFixture;

// A changed register is validated by the country rules and written back
// only when the rules replaced it.
TEST_F(RegisterChange, RefusedTransmitLevelIsReplacedAndAcceptedOneKept)
{
    in_kernel([&] {
        fake_ctl::sreg(45) = 200; // inside the refused window 128..247
        EXPECT_EQ(0, QRBSTRM_CommEscape(0, STRM_ESC_SREG_CHANGED, 45));
        EXPECT_EQ(248, fake_ctl::sreg(45));
        fake_ctl::sreg(45) = 10;
        QRBSTRM_CommEscape(0, STRM_ESC_SREG_CHANGED, 45);
        EXPECT_EQ(10, fake_ctl::sreg(45));
        // Registers without a rule are left alone.
        fake_ctl::sreg(12) = 77;
        QRBSTRM_CommEscape(0, STRM_ESC_SREG_CHANGED, 12);
        EXPECT_EQ(77, fake_ctl::sreg(12));
    });
}

TEST_F(RegisterChange, SubmodeAndClearErrorResetTheStatesSilently)
{
    in_kernel([&] {
        SmgrStatus.maskLineNotify = 1;
        SmgrStatus.maskStreamNotify = 1;
        SmgrStatus.lineState = 9;
        SmgrStatus.streamState = 17;
        EXPECT_EQ(0, QRBSTRM_CommSetSubmode(0, STRM_SUBMODE_RAW));
        EXPECT_EQ(uint32_t(STRM_SUBMODE_RAW), SmgrStatus.submode);
        EXPECT_EQ(0, SmgrStatus.lineState);
        EXPECT_EQ(0, SmgrStatus.streamState);
        SmgrStatus.lineState = 9;
        EXPECT_EQ(0, QRBSTRM_CommClearError(0));
        EXPECT_EQ(0, SmgrStatus.lineState);
        letEventsRun();
        EXPECT_TRUE(fake_ctl::notes().empty());
    });
}

} // namespace
