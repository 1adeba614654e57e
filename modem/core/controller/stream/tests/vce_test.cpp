// The voice adapter against the recording hardware table: the controller's
// voice requests, the audio route and voice channel of each line selection,
// the pump statuses and the handset report.
#include <map>
#include <vector>

#include "lowspeed/fdsp.h"
#include "lowspeed/voice.h"
#include "stream_fixture.h"

namespace
{

class Voice : public StreamFixture
{
  protected:
    void SetUp() override
    {
        StreamFixture::SetUp();
        g_standinVoice = StandinVoice{};
        in_kernel([] {
            openIdle();
            QRBSTRM_CommCallEnable(0, STRM_MASK_ALL);
        });
        // Comes last, so that notes raised while opening the line are not taken for the test's
        // own.
        fake_ctl::reset_notes();
    }
    void TearDown() override
    {
        // The line selection and the voice pump are adapter state that outlives a test. Both are
        // released while the base fixture is still up.
        in_kernel([] {
            STRM_VCE_Command(STRM_VOICE_LINE, 0, 0, 0);
            STRM_VCE_DP_Delete();
        });
        StreamFixture::TearDown();
    }

    static int32_t command(uint32_t code, uintptr_t a, uintptr_t b = 0, uintptr_t c = 0)
    {
        int32_t r = 0;
        // The request runs in kernel context and its answer comes back through the captured
        // variable.
        in_kernel([&] { r = QRBSTRM_Voice(0, code, a, b, c); });
        return r;
    }

    // The properties set since `from` in the hardware table's log.
    static std::map<uint32_t, uintptr_t> propsSince(size_t from)
    {
        // Keyed by property: one set twice keeps its last value, and one that was not set is
        // absent, so count() tells whether it was touched.
        std::map<uint32_t, uintptr_t> out;
        const auto &log = fake_hal::calls();
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].op == "SetProp")
                out[log[i].number] = log[i].value;
        return out;
    }
};

TEST_F(Voice, LevelsOfTlAndRgStayInTheirRanges)
{
    ASSERT_EQ(0, command(STRM_VOICE_LINE, 2)); // the voice path is on
    // Property 20 falls from 32 to 0 as the transmit level rises, while property 19 rises from 0
    // to 12 with the gain. The gain moves by 6 for each doubling above 0x2000: 0x4000 gives 6 and
    // 0x7FFF, just under the next doubling, gives 12. Values outside the range, such as 0 and
    // 0xFFFFFFFF, take the nearest end.
    const struct {
        uint32_t code;
        uint32_t value;
        uint32_t prop;
        uintptr_t level;
    } cases[] = {
        {STRM_VOICE_TX_LEVEL, 0x7FFF, 20, 0},       {STRM_VOICE_TX_LEVEL, 0x100, 20, 32},
        {STRM_VOICE_TX_LEVEL, 0, 20, 32},           {STRM_VOICE_TX_LEVEL, 0xFFFFFFFF, 20, 0},
        {STRM_VOICE_TX_LEVEL, 0x4000, 20, 3},       {STRM_VOICE_RING_GAIN, 0x100, 19, 0},
        {STRM_VOICE_RING_GAIN, 0x7FFF, 19, 12},     {STRM_VOICE_RING_GAIN, 0, 19, 0},
        {STRM_VOICE_RING_GAIN, 0xFFFFFFFF, 19, 12}, {STRM_VOICE_RING_GAIN, 0x1000, 19, 0},
        {STRM_VOICE_RING_GAIN, 0x2000, 19, 0},      {STRM_VOICE_RING_GAIN, 0x4000, 19, 6},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(0, command(c.code, c.value));
        EXPECT_EQ(c.level, fake_hal::property(c.prop)) << c.code << " " << std::hex << c.value;
    }
}

TEST_F(Voice, SpeakerphoneRegistersSetBothLevels)
{
    ASSERT_EQ(0, command(STRM_VOICE_LINE, 2));
    // With register 88 at 2 both levels are 50. Otherwise the speaker value is doubled, 7 to 14
    // and 4 to 8, but 16 gives 50 and not 32. The microphone side depends on register 88 as well:
    // with register 90 at 2, it gives -100 for 0 and -1 for 3.
    const struct {
        uint8_t mute, speaker, mic;
        intptr_t out, in;
    } cases[] = {
        {2, 7, 3, 50, 50}, {1, 7, 3, 14, 12},  {1, 16, 1, 50, 6},
        {1, 0, 9, 0, 9},   {0, 4, 2, 8, -100}, {3, 4, 2, 8, -1},
    };
    for (const auto &c : cases) {
        fake_ctl::sreg(88) = c.mute;
        fake_ctl::sreg(89) = c.speaker;
        fake_ctl::sreg(90) = c.mic;
        // The registers are read when the request runs, so they have to be set before it.
        EXPECT_EQ(0, command(STRM_VOICE_SPEAKERPHONE, 0));
        // The table stores properties unsigned; the cast back to signed lets -100 and -1 compare
        // as written.
        EXPECT_EQ(c.out, static_cast<intptr_t>(fake_hal::property(20))) << int(c.mute);
        EXPECT_EQ(c.in, static_cast<intptr_t>(fake_hal::property(19))) << int(c.mute);
    }
}

TEST_F(Voice, LineSelectionsSetTheirRouteAndChannels)
{
    in_kernel([] { STRM_VCE_DP_Create(0, 0); });
    // The route holds just the properties that are checked: selections 4 and 0 name property 16
    // alone. A channel of -1 means there is none, as when recording with selection 2.
    const struct {
        uint32_t selection;
        std::map<uint32_t, uintptr_t> props; // of the route
        int32_t online, record, play;        // channel by submode
    } cases[] = {
        {1, {{16, 1}, {17, 9}, {18, 3}, {28, 1}}, 1, 19, 18},
        {2, {{16, 1}, {17, 8}, {18, 1}, {28, 0}}, 2, -1, 2},
        {3, {{16, 1}, {17, 1}, {18, 2}, {28, 0}}, 0, 3, -1},
        {4, {{16, 0}}, 0, 21, 20},
        {0, {{16, 0}}, 0, 0, 0},
    };
    for (const auto &c : cases) {
        // Marks the end of the log before the request, so earlier selections do not count.
        const size_t from = fake_hal::calls().size();
        ASSERT_EQ(0, command(STRM_VOICE_LINE, c.selection));
        std::map<uint32_t, uintptr_t> got = propsSince(from);
        for (const auto &p : c.props)
            EXPECT_EQ(p.second, got[p.first]) << "#VLS=" << c.selection << " property " << p.first;
        in_kernel([&] {
            // The submode is set by hand because the channel is worked out from selection and
            // submode at the time of the call. With selection 1, submodes 5, 6 and 7 give 1, 19
            // and 18; submode 4 gives 0 and submode 8 gives -1 for every selection in the table.
            SmgrStatus.submode = 4;
            EXPECT_EQ(0, STRM_VCE_GetCurChannel());
            SmgrStatus.submode = 5;
            EXPECT_EQ(c.online, STRM_VCE_GetCurChannel()) << c.selection;
            SmgrStatus.submode = 6;
            EXPECT_EQ(c.record, STRM_VCE_GetCurChannel()) << c.selection;
            SmgrStatus.submode = 7;
            EXPECT_EQ(c.play, STRM_VCE_GetCurChannel()) << c.selection;
            SmgrStatus.submode = 8;
            EXPECT_EQ(-1, STRM_VCE_GetCurChannel()) << c.selection;
        });
    }
    // The speakerphone with the handset off hook routes to the handset and
    // enters duplex.
    fake_hal::setProperty(25, 1);
    ASSERT_EQ(0, command(STRM_VOICE_LINE, 6));
    EXPECT_EQ(9u, fake_hal::property(17));
    EXPECT_EQ(3u, fake_hal::property(18));
    EXPECT_EQ(8u, SmgrStatus.submode);
    // Submode 8 had no channel with the selections in the table; with selection 6 it has one.
    EXPECT_EQ(6, STRM_VCE_GetCurChannel());
    // 5 and anything above 6 are refused.
    EXPECT_EQ(-1, command(STRM_VOICE_LINE, 5));
    EXPECT_EQ(-1, command(STRM_VOICE_LINE, 7));
}

TEST_F(Voice, ARepeatedSelectionOnlyReappliesTheSpeaker)
{
    ASSERT_EQ(0, command(STRM_VOICE_LINE, 2));
    const size_t from = fake_hal::calls().size();
    ASSERT_EQ(0, command(STRM_VOICE_LINE, 2));
    std::map<uint32_t, uintptr_t> got = propsSince(from);
    // Properties 16 and 17 belong to the route and must not be written again, while 20, the
    // speaker level, is. No Stop may appear in the log either, so the audio keeps running.
    EXPECT_EQ(0u, got.count(16));
    EXPECT_EQ(0u, got.count(17));
    EXPECT_EQ(1u, got.count(20));
    for (size_t i = from; i < fake_hal::calls().size(); ++i)
        EXPECT_NE("Stop", fake_hal::calls()[i].op);
}

TEST_F(Voice, ModeRequestsFreezeDataUntilThePumpReportsTheMode)
{
    EXPECT_EQ(-1, command(STRM_VOICE_STREAM, 1)); // no voice pump yet
    in_kernel([] { STRM_VCE_DP_Create(0, 0); });
    EXPECT_EQ(uint32_t(STRM_MODE_VOICE), SmgrStatus.mode);
    // Creating the pump may send commands of its own, so the count starts again here and the mode
    // request is commands[0].
    g_standinVoice.commandCount = 0;
    EXPECT_EQ(0, command(STRM_VOICE_STREAM, 1));
    ASSERT_EQ(1u, g_standinVoice.commandCount);
    EXPECT_EQ(uint32_t(VOICE_CMD_MODE), g_standinVoice.commands[0][0]);
    EXPECT_EQ(0u, g_standinVoice.commands[0][1]); // record
    // 119 is the channel reported while a requested mode is pending. It stays until the pump's
    // status confirms the mode.
    EXPECT_EQ(119, STRM_VCE_GetCurChannel());
    // Status 4 confirms recording: the submode becomes 6 and the channel is again taken from the
    // line selection.
    in_kernel([] { STRM_VCE_MonitorVCE(4); });
    EXPECT_EQ(6u, SmgrStatus.submode);
    EXPECT_NE(119, STRM_VCE_GetCurChannel());
    // The controller's note is not delivered inside the monitor call, so the simulated kernel has
    // to run before it can be seen.
    linux24::run_for(20);
    ASSERT_FALSE(fake_ctl::notes().empty());
    EXPECT_EQ(uint32_t(STRM_STREAM_VOICE_RECORD), fake_ctl::notes().back().code);
}

TEST_F(Voice, ThePumpGetsTheByteAreaAndTheEchoDelays)
{
    in_kernel([] {
        // Word 1 names the record the environment is for, 200 being the voice record. Word 4
        // carries the delay in its low part: 0x30028 gives 0x28, or 40 samples, for both line and
        // speaker.
        uint32_t environment[5] = {0, 200, 0, 0, 0x30028};
        // Set before the pump exists, so the delays have to be remembered and handed over when it
        // is created.
        STRM_VCE_SetEnvironmentalParams(environment);
        STRM_VCE_DP_Create(0, 0);
        EXPECT_EQ(0x28u, g_standinVoice.lineDelay);
        EXPECT_EQ(0x28u, g_standinVoice.speakerDelay);
        float rx[160] = {}, tx[160] = {};
        // STRM_BYTE_AREA counts bytes and the units are 32-bit words, hence the division by 4.
        std::vector<uint32_t> rxUnits(STRM_BYTE_AREA / 4), txUnits(STRM_BYTE_AREA / 4);
        uint32_t rxCount = 0, txCount = 0, received = 0, toSend = 0;
        STRM_VCE_DP_Run(rx, tx, rxUnits.data(), txUnits.data(), &rxCount, &txCount, &received,
                        &toSend);
        EXPECT_EQ(STRM_BYTE_AREA, g_standinVoice.hostRoom);
        // With the pump in place a new delay reaches it at once. The 0 also leaves the remembered
        // delays clear for the tests that follow.
        environment[4] = 0;
        STRM_VCE_SetEnvironmentalParams(environment);
        EXPECT_EQ(0u, g_standinVoice.lineDelay);
    });
}

TEST_F(Voice, AStatusAfterAZeroIsActedOnAgain)
{
    in_kernel([] {
        STRM_VCE_MonitorVCE(2);
        EXPECT_EQ(5u, SmgrStatus.submode);
        // Moved away from 5 by hand, so the 5 seen at the end can only come from the second status
        // 2.
        SmgrStatus.submode = 7;
        STRM_VCE_MonitorVCE(0);
        STRM_VCE_MonitorVCE(2);
        EXPECT_EQ(5u, SmgrStatus.submode) << "the second 2 acts";
    });
}

TEST_F(Voice, StatusesGiveDleCodesAndStreamStates)
{
    in_kernel([] { STRM_VCE_MonitorVCE(0); }); // every status from here on acts
    const int statuses[] = {10, 11, 12, 13};
    for (int s : statuses)
        in_kernel([&] { STRM_VCE_MonitorVCE(s); });
    linux24::run_for(20);
    // Each status becomes a pair, DLE (0x10) and a letter: 10 gives b, 11 gives d, 12 gives c and
    // 13 gives u, in the order they were reported.
    const std::vector<uint8_t> want = {0x10, 'b', 0x10, 'd', 0x10, 'c', 0x10, 'u'};
    EXPECT_EQ(want, fake_ctl::received());
    in_kernel([] { STRM_VCE_MonitorVCE(7); });
    linux24::run_for(20);
    ASSERT_FALSE(fake_ctl::notes().empty());
    EXPECT_EQ(uint32_t(STRM_STREAM_VOICE_ERROR), fake_ctl::notes().back().code);
    // The end of the beeps reaches the controller from its task, twice.
    fake_ctl::reset_notes();
    in_kernel([] { STRM_VCE_MonitorVCE(1); });
    // Run between the two statuses so that the first end of beeps is delivered before the second
    // is reported. Unlike the test above, no 0 comes between them, and both still count.
    linux24::run_for(20);
    in_kernel([] { STRM_VCE_MonitorVCE(1); });
    linux24::run_for(20);
    size_t beeps = 0;
    // Other notes may arrive in the same time, so kind and code are both matched.
    for (const auto &n : fake_ctl::notes())
        beeps += n.kind == 'S' && n.code == STRM_STREAM_VOICE_BEEPS_ENDED;
    EXPECT_EQ(2u, beeps);
}

TEST_F(Voice, HandsetChangesReachTheHostInVoiceClass)
{
    // Class 8 is voice, where handset changes are reported to the host.
    fake_ctl::sreg(SREG_CLASS) = 8;
    in_kernel([] {
        fake_hal::setProperty(25, 1);
        // The interrupt says just that the handset changed; its state is read from property 25,
        // where 1 sends DLE t and 0 sends DLE h.
        STRM_IRQ_OnInterrupt(0, QRBHAL_EVENT_HANDSET);
    });
    linux24::run_for(20);
    in_kernel([] {
        fake_hal::setProperty(25, 0);
        STRM_IRQ_OnInterrupt(0, QRBHAL_EVENT_HANDSET);
    });
    linux24::run_for(20);
    EXPECT_EQ((std::vector<uint8_t>{0x10, 't', 0x10, 'h'}), fake_ctl::received());
    // In data class only the handset's line hook is released.
    fake_ctl::sreg(SREG_CLASS) = 0;
    in_kernel([] { STRM_IRQ_OnInterrupt(0, QRBHAL_EVENT_HANDSET); });
    linux24::run_for(20);
    // Still the four bytes of the two earlier reports: in class 0 the change adds nothing for the
    // host.
    EXPECT_EQ(4u, fake_ctl::received().size());
}

} // namespace

namespace
{

// The voice record's diagnostics entry reports the speakerphone; the
// environment record of the voice record sets its echo delays.
TEST_F(Voice, TheDiagnosticsEntryAndTheEchoDelays)
{
    in_kernel([] {
        const ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_VOICE];
        // Has to stop the block here, since the entry is called through this pointer next.
        ASSERT_NE(r.GetConstl, nullptr);
        std::vector<uint32_t> record(FDSP_DIAGNOSTICS_BYTES / 4, 0);
        // The caller states the room it offers in the size word. The exact size is accepted once a
        // speakerphone exists, and one byte less is refused below.
        record[FDSP_DIAG_SIZE] = FDSP_DIAGNOSTICS_BYTES;
        EXPECT_EQ(0u, r.GetConstl(record.data(), 0)); // no speakerphone
        // The entry is given no handle, yet it reports on this object, so creating one is enough
        // for it to be found.
        FDSP_OBJECT *speakerphone = FDSP_DP_Create(nullptr, 0, 0);
        ASSERT_NE(speakerphone, nullptr);
        EXPECT_EQ(1u, r.GetConstl(record.data(), 0));
        EXPECT_EQ(uint32_t(FDSP_STATE_CANCELLING), record[FDSP_DIAG_STATE]);
        EXPECT_EQ(uint32_t(FDSP_LINE_TAPS), record[FDSP_DIAG_REPORT]);
        record[FDSP_DIAG_SIZE] = FDSP_DIAGNOSTICS_BYTES - 1;
        EXPECT_EQ(0u, r.GetConstl(record.data(), 0));
        FDSP_DP_Delete(speakerphone);

        // They start at 1 so that the 0 read back is seen to be written.
        uint32_t nearDelay = 1, farDelay = 1;
        STRM_VCE_GetEchoDelays(&nearDelay, &farDelay);
        EXPECT_EQ(0u, nearDelay);
        uint32_t environment[5] = {0, 200, 0, 0, 0x30028};
        STRM_VCE_SetEnvironmentalParams(environment);
        STRM_VCE_GetEchoDelays(&nearDelay, &farDelay);
        EXPECT_EQ(0x28u, nearDelay);
        EXPECT_EQ(0x28u, farDelay);
        // Another record's environment leaves them.
        environment[1] = 22;
        // 7 would show up in the delays if the adapter ignored that word 1 is now 22 and not 200.
        environment[4] = 7;
        STRM_VCE_SetEnvironmentalParams(environment);
        STRM_VCE_GetEchoDelays(&nearDelay, &farDelay);
        EXPECT_EQ(0x28u, nearDelay);
        // The delays outlive the test, so they are set back to 0, the value this test itself
        // expects at its start.
        environment[1] = 200;
        environment[4] = 0;
        STRM_VCE_SetEnvironmentalParams(environment);
    });
}

} // namespace
