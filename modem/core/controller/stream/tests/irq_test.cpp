// The interrupt path against the recording hardware table and the fake
// controller: event queue and nesting limit, dispatch, the hardware
// wrappers' software levels and the controller exchange.
#include <string>
#include <vector>

#include "lowspeed/float_section.h"
#include "stream_fixture.h"

namespace
{

using Irq = StreamFixture;

uint32_t retrains;
void countRetrain()
{
    ++retrains;
}

// A pump that counts its periods (and runs `duringPeriod` inside each),
// installed in the V.34 record.
uint32_t pumpPeriods;
// Called from inside countingRun, which lets a test raise events while a period is still being
// handled.
void (*duringPeriod)(void);
int32_t countingRun(void *, void *, uint32_t *, uint32_t *, uint32_t *, uint32_t *,
                    uint32_t *received, uint32_t *toSend)
{
    ++pumpPeriods;
    if (duringPeriod)
        duringPeriod();
    *received = 0;
    *toSend = 0;
    return 0;
}

// Makes the V.34 record look like a running pump without calling its Create entry. It overwrites
// the shared table, so the tests that use it save the record first, then restore it and clear
// DPCreated at the end. It also clears the hook and the period count, so a hook has to be set
// after this call.
void installCountingPump()
{
    ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V34];
    r.Run = countingRun;
    r.Monitor = nullptr;
    r.framing = STRM_FRAMING_NONE;
    // The requested and the in-force block size both take the record's own size, so the two agree
    // from the first period on.
    r.ptcRequested = r.ptcInForce = r.ptcSize;
    r.linkPhase = STRM_LINK_DATA;
    CurrentModemProtocol = STRM_DP_V34;
    DPCreated = 1;
    pumpPeriods = 0;
    duringPeriod = nullptr;
}

// Call progress idles with blocks of 512 silent samples.
size_t silentBlocks()
{
    // Counts over the whole recorded call list, so a caller that does not reset the hardware fake
    // must compare the counts from before and after.
    size_t n = 0;
    for (const auto &c : fake_hal::calls())
        n += c.op == "Write" && c.number == 512;
    return n;
}

void openForEvents()
{
    // A failed assertion leaves this helper only; the calling test goes on.
    ASSERT_EQ(0, QRBSTRM_CommOpen(0));
    QRBSTRM_CommCallEnable(0, STRM_MASK_STREAM_NOTIFY | STRM_MASK_LINE_NOTIFY | STRM_MASK_TX_DATA |
                                  STRM_MASK_RX_DATA);
}

// Enters the interrupt path the way the hardware callback would. The tests expect 0 when the event
// was handled in this call and 1 when it was queued behind one in progress.
int32_t event(uint32_t flags)
{
    return STRM_IRQ_OnInterrupt(0, flags);
}

// Two ring events are raised a set gap apart and the ring notes are counted. The limit itself
// belongs to the accepted side: 2999 us still makes one ring, 3000 us makes two.
TEST_F(Irq, RingFlagsCloserThanThreeMillisecondsCountOnce)
{
    struct Case {
        uint64_t gapUs;
        uint32_t rings;
    };
    // A card that detects rings itself: every indication handed on is a ring.
    for (Case c : {Case{2000, 1}, Case{2999, 1}, Case{3000, 2}, Case{50000, 2}}) {
        linux24::run_for(20); // far from any earlier ring
        in_kernel([&] {
            // The stream stays open from one case to the next, so only the first round has to open
            // it.
            if (!g_strmId.opened || !g_strmHwInstance)
                openForEvents();
            fake_hal::setProperty(STRM_HWPROP_CAPS, 0x1000);
            // Done after the opening, so that no earlier note is left when the rings are counted.
            fake_ctl::reset_notes();
            EXPECT_EQ(0, event(QRBHAL_EVENT_RING));
        });
        linux24::run_for_us(c.gapUs);
        in_kernel([&] { event(QRBHAL_EVENT_RING); });
        // Gives the second ring time to reach the controller before the notes are read.
        linux24::run_for(20);
        size_t rings = 0;
        for (const auto &note : fake_ctl::notes())
            rings += note.kind == 'L' && note.code == STRM_LINE_RING;
        EXPECT_EQ(c.rings, rings) << c.gapUs << " us apart";
    }
}

// Each row sets the modem state by hand, raises one event word and checks four effects: the
// controller's note, the pump periods, the call progress blocks and the retrains. The last row
// carries two flags in one word and expects both to take effect, a retrain note as well as a pump
// period.
TEST_F(Irq, EventsAreDispatchedByKindAndModemState)
{
    struct Case {
        uint32_t flags;
        uint32_t active;
        uint32_t mode;
        char kind;            // the controller's note, 0 for none
        uint32_t code;        //
        uint32_t pumpPeriods; // of the pump manager
        uint32_t callProgressPeriods;
        uint32_t retrains; // of the running record
    };
    const Case cases[] = {
        {QRBHAL_EVENT_LINE_LOST, 1, STRM_MODE_PUMP, 'L', STRM_LINE_LOST, 0, 0, 0},
        {QRBHAL_EVENT_LINE_LOST, 0, STRM_MODE_PUMP, 'S', STRM_STREAM_DISCONNECTED, 0, 0, 0},
        {QRBHAL_EVENT_LINE_LOST_2, 1, STRM_MODE_COMMAND, 'L', STRM_LINE_NO_DIALTONE, 0, 0, 0},
        {QRBHAL_EVENT_LINE_LOST_2, 0, STRM_MODE_COMMAND, 'S', STRM_STREAM_DISCONNECTED, 0, 0, 0},
        {QRBHAL_EVENT_PERIOD, 0, STRM_MODE_PUMP, 0, 0, 0, 0, 0},
        {QRBHAL_EVENT_PERIOD, 1, STRM_MODE_PUMP, 0, 0, 1, 0, 0},
        {QRBHAL_EVENT_PERIOD, 1, STRM_MODE_COMMAND, 0, 0, 0, 1, 0},
        {QRBHAL_EVENT_OVERRUN, 0, STRM_MODE_PUMP, 'S', STRM_STREAM_RETRAIN, 0, 0, 1},
        {QRBHAL_EVENT_UNDERRUN | QRBHAL_EVENT_PERIOD, 1, STRM_MODE_PUMP, 'S', STRM_STREAM_RETRAIN,
         1, 0, 1},
    };
    in_kernel([] {
        openForEvents();
        fake_hal::setProperty(STRM_HWPROP_PTC_SIZE, 160);
    });
    ModemProtocolRecord saved = ModemProtocolDataBase[STRM_DP_V34];
    // installCountingPump leaves InitiateRetrain alone, so this one assignment holds for all the
    // cases.
    ModemProtocolDataBase[STRM_DP_V34].InitiateRetrain = countRetrain;
    for (const Case &c : cases) {
        fake_ctl::reset();
        // The hardware fake is not reset between the cases, so the blocks of earlier rows must be
        // subtracted.
        const size_t writesBefore = silentBlocks();
        retrains = 0;
        in_kernel([&] {
            installCountingPump();
            SmgrStatus.modemActive = c.active;
            SmgrStatus.mode = c.mode;
            SmgrStatus.lineState = 1;
            SmgrStatus.streamState = 0;
            EXPECT_EQ(0, event(c.flags));
            // Notes may reach the controller from deferred work, so that has to run before they
            // are read.
            letEventsRun();
        });
        std::vector<fake_ctl::Note> notes = fake_ctl::notes();
        if (c.kind) {
            ASSERT_EQ(1u, notes.size()) << std::hex << c.flags;
            EXPECT_EQ(c.kind, notes[0].kind) << std::hex << c.flags;
            EXPECT_EQ(c.code, notes[0].code) << std::hex << c.flags;
            if (c.kind == 'L') {
                // A line note also takes the modem back to command mode, even in the row that
                // starts in pump mode.
                EXPECT_EQ(uint32_t(STRM_MODE_COMMAND), SmgrStatus.mode);
            }
        } else {
            EXPECT_TRUE(notes.empty()) << std::hex << c.flags;
        }
        EXPECT_EQ(c.pumpPeriods, pumpPeriods) << std::hex << c.flags;
        // A call progress period shows up as one silent write, so the difference in writes is the
        // number of periods.
        EXPECT_EQ(c.callProgressPeriods, silentBlocks() - writesBefore) << std::hex << c.flags;
        EXPECT_EQ(c.retrains, retrains) << std::hex << c.flags;
    }
    ModemProtocolDataBase[STRM_DP_V34] = saved;
    DPCreated = 0;
}

// Events that arrive while one is handled are queued and handled in turn;
// beyond five pending the callback is withdrawn and the loss reported.
uint32_t reentries;
// The total for a whole case, not for one call of reenter: later periods call the hook again, find
// the count reached and add nothing. Without that the queue would keep refilling itself.
uint32_t reentriesWanted;
void reenter()
{
    while (reentries < reentriesWanted) {
        ++reentries;
        // The answer 1 says the event was queued, since the outer event is still being handled.
        EXPECT_EQ(1, event(QRBHAL_EVENT_PERIOD));
    }
}

// With four nested events the outer period and the four queued ones make 5 periods. A fifth nested
// event goes over the limit: the queued ones are dropped, so 1 period remains, the callback
// property reads 0 and one loss is reported. The note is a line loss with the modem active and a
// disconnection otherwise.
TEST_F(Irq, PendingEventsAreHandledUpToTheNestingLimit)
{
    struct Case {
        uint32_t active;  // a pump period (1) or a ring (0) is being handled
        uint32_t nested;  // events arriving during it
        uint32_t periods; // pump periods run
        bool withdrawn;   // property 5 cleared
        char kind;        // the loss reported
        uint32_t code;
    };
    const Case cases[] = {
        {1, 2, 3, false, 0, 0},
        {1, 4, 5, false, 0, 0},
        {1, 5, 1, true, 'L', STRM_LINE_LOST},
        {0, 5, 0, true, 'S', STRM_STREAM_DISCONNECTED},
    };
    in_kernel([] { openForEvents(); });
    ModemProtocolRecord saved = ModemProtocolDataBase[STRM_DP_V34];
    for (const Case &c : cases) {
        fake_ctl::reset();
        fake_hal::reset();
        in_kernel([] { installCountingPump(); });
        reentries = 0;
        reentriesWanted = c.nested;
        // Must follow installCountingPump, which clears the hook.
        duringPeriod = reenter;
        // inside the ring's handling: its capability read
        fake_hal::setOnGetProp([](uint32_t n) {
            if (n == STRM_HWPROP_CAPS)
                reenter();
        });
        linux24::run_for(20); // no ring flag is dropped as a repeat
        in_kernel([&] {
            // The reset at the top of the round cleared the properties, so the callback is put
            // back; otherwise a withdrawal could not be told from a callback that was not there.
            fake_hal::setProperty(STRM_HWPROP_CALLBACK,
                                  reinterpret_cast<uintptr_t>(&STRM_IRQ_OnInterrupt));
            SmgrStatus.modemActive = c.active;
            SmgrStatus.mode = STRM_MODE_PUMP;
            SmgrStatus.lineState = 1;
            SmgrStatus.streamState = 0;
            EXPECT_EQ(0, event(c.active ? QRBHAL_EVENT_PERIOD : QRBHAL_EVENT_RING));
            // The nesting level is back at zero once the outer call returns, also after the queue
            // overflowed.
            EXPECT_EQ(0u, STRM_IRQ_IsInterruptOn());
            letEventsRun();
        });
        EXPECT_EQ(c.periods, pumpPeriods) << c.nested;
        EXPECT_EQ(c.withdrawn ? 0u : reinterpret_cast<uintptr_t>(&STRM_IRQ_OnInterrupt),
                  fake_hal::property(STRM_HWPROP_CALLBACK))
            << c.nested;
        std::vector<fake_ctl::Note> notes = fake_ctl::notes();
        if (c.kind) {
            ASSERT_EQ(1u, notes.size());
            EXPECT_EQ(c.kind, notes[0].kind);
            EXPECT_EQ(c.code, notes[0].code);
        } else {
            EXPECT_TRUE(notes.empty());
        }
    }
    ModemProtocolDataBase[STRM_DP_V34] = saved;
    DPCreated = 0;
}

TEST_F(Irq, HardwareNotificationReachesTheControllerFromItsTask)
{
    std::string longLine(300, 'x');
    // The null pointer ends the list.
    const char *lines[] = {"DATE=1231", "NMBR=5551234", longLine.c_str(), nullptr};
    in_kernel([&] {
        openForEvents();
        fake_hal::setProperty(STRM_HWPROP_NOTIFICATION, reinterpret_cast<uintptr_t>(lines));
        event(QRBHAL_EVENT_NOTIFICATION);
        EXPECT_TRUE(fake_ctl::notes().empty()); // not from the bottom half
        // Replaces the pointer before the task has run. The controller still gets the old text,
        // which shows that the lines were taken over during the event.
        lines[0] = "changed after the event";
        letEventsRun();
    });
    ASSERT_EQ(1u, fake_ctl::notes().size());
    EXPECT_EQ(uint32_t(STRM_STREAM_HW_NOTIFICATION), fake_ctl::notes()[0].code);
    const std::vector<std::string> &got = fake_ctl::noteLines();
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ("DATE=1231", got[0]);
    EXPECT_EQ("NMBR=5551234", got[1]);
    // The 300 characters are cut to the line size less one, which leaves room for the terminator.
    EXPECT_EQ(std::string(STRM_IRQ_NOTE_LINE_SIZE - 1, 'x'), got[2]);
}

// Levels in software on cards that ask for it (bit 6 of property 0).
TEST_F(Irq, SoftwareLevelsScaleAndSaturateTheSamples)
{
    struct Case {
        uintptr_t caps;
        uintptr_t txDb, rxDb;
        uintptr_t passedTx; // what the card is given for property 8
        int16_t readIn, readOut;
        int16_t writeIn, writeOut;
    };
    // 6 dB is a factor of about 1.995. Reading 20000 would give about 39900 and is held at 32767,
    // the negative side at -32767 rather than -32768; writing 1000 gives 1000 / 1.995, about 501.
    // Without the capability bit the card gets the 6 itself and the samples pass unchanged.
    const Case cases[] = {
        {0x40, 6, 6, 0, 20000, 32767, 1000, 501},
        {0x40, 6, 6, 0, -20000, -32767, -1000, -501},
        {0x40, 0, 0, 0, 1234, 1234, -1234, -1234},
        {0x00, 6, 6, 6, 20000, 20000, 1000, 1000},
    };
    for (const Case &c : cases) {
        fake_hal::reset();
        in_kernel([&] {
            fake_hal::setProperty(STRM_HWPROP_CAPS, c.caps);
            openForEvents();
            HW_SetProp(STRM_HWPROP_TX_ATTEN, c.txDb);
            HW_SetProp(STRM_HWPROP_RX_ATTEN, c.rxDb);
            EXPECT_EQ(c.passedTx, fake_hal::property(STRM_HWPROP_TX_ATTEN));
            fake_hal::setReadPattern({c.readIn});
            std::vector<int16_t> out(1000, c.writeIn);
            int16_t in[4] = {};
            uint8_t area[FLOAT_SAVE_AREA_SIZE];
            // The scaling uses floating point in kernel context, so the register state is saved
            // around the reads and writes and restored with the same token and area.
            unsigned token = FloatPrefix(area);
            HW_Read(in, 4);
            EXPECT_EQ(1000, HW_Write(out.data(), 1000));
            FloatSuffix(token, area);
            EXPECT_EQ(c.readOut, in[3]);
            ASSERT_EQ(1000u, fake_hal::written().size());
            EXPECT_EQ(c.writeOut, fake_hal::written()[999]);
            std::vector<uint32_t> writes;
            for (const fake_hal::Call &call : fake_hal::calls())
                if (call.op == "Write")
                    writes.push_back(call.number);
            // Scaled output goes to the card in pieces of at most 320 samples, and 320 + 320 + 320
            // + 40 makes the 1000. HW_Write still answers the full count. At 0 dB, or when the
            // card sets the level, the block goes out in one write.
            if (c.caps && c.txDb)
                EXPECT_EQ((std::vector<uint32_t>{320, 320, 320, 40}), writes);
            else
                EXPECT_EQ(std::vector<uint32_t>{1000}, writes);
            // Closing here lets the next case open the stream again with its own capabilities.
            QRBSTRM_CommClose(0);
        });
    }
}

TEST_F(Irq, ControllerDataMovesInChunksAndIsNeverLost)
{
    std::vector<uint8_t> sent(3000);
    // The factor 7 is odd, so the bytes run through 256 different values before they repeat, and a
    // lost, doubled or swapped chunk would nearly always show in the comparison.
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<uint8_t>(i * 7 + 3);
    fake_ctl::offer(sent);
    in_kernel([&] {
        openForEvents();
        QueueDesc &tx = Que[STRM_Q_TX_DATA];
        // The queue holds 2048: the rest stays with the controller.
        EXPECT_EQ(2048u, STRM_MDM_ReadCommPortData(&SmgrStatus, &tx));
        for (uint32_t size : fake_ctl::requests())
            EXPECT_LE(size, uint32_t(STRM_COMM_CHUNK));
        std::vector<uint8_t> got(3000);
        EXPECT_EQ(2048, GetQue(&tx, got.data(), 2048, 0));
        // The read above emptied the queue, so the remaining 3000 - 2048 = 952 bytes now fit.
        EXPECT_EQ(952u, STRM_MDM_ReadCommPortData(&SmgrStatus, &tx));
        EXPECT_EQ(952, GetQue(&tx, got.data() + 2048, 952, 0));
        EXPECT_EQ(sent, got);

        // Back toward the controller, in calls no larger than its room.
        QueueDesc &rx = Que[STRM_Q_RX_DATA];
        EXPECT_EQ(2000, PutQue(&rx, sent.data(), 2000, 0));
        fake_ctl::setRoom(700);
        // One write stops at the 700 bytes of room and leaves 1300 in the queue; the flush below
        // moves those too, though they are more than the room for one call.
        EXPECT_EQ(700u, STRM_MDM_WriteCommPortData(&SmgrStatus, &rx));
        EXPECT_EQ(1300u, STRM_MDM_FlushCommPortData(&SmgrStatus, &rx));
        EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 2000), fake_ctl::received());
        EXPECT_EQ(uintptr_t(1), fake_hal::property(STRM_HWPROP_FLOW_CONTROL));

        // Without the transmit-data mask nothing is asked for.
        QRBSTRM_CommCallDisable(0, STRM_MASK_TX_DATA);
        size_t asked = fake_ctl::requests().size();
        fake_ctl::offer(sent);
        EXPECT_EQ(0u, STRM_MDM_ReadCommPortData(&SmgrStatus, &tx));
        // The request count is unchanged, so the controller was not even asked; a return of 0
        // alone would not show that.
        EXPECT_EQ(asked, fake_ctl::requests().size());
    });
}

} // namespace
