// The pump manager and the data envelope on the kernel layer in virtual
// time: replacement requests and their merging, the answer-delay silence,
// the status watch, the start values of a record, and the loop-back test
// pump module moving the controller's bytes through every framing.
#include <cstring>
#include <vector>

#include "stream_fixture.h"

namespace
{

// Calls the interrupt entry of device 0 directly, so one call with QRBHAL_EVENT_PERIOD is one
// sample period. What the entry only queues runs later, in letEventsRun().
int32_t event(uint32_t flags)
{
    return STRM_IRQ_OnInterrupt(0, flags);
}

// The ASSERT makes this a void function, and when it fails it leaves only this helper: the calling
// test goes on.
void openForPeriods()
{
    ASSERT_EQ(0, QRBSTRM_CommOpen(0));
    QRBSTRM_CommCallEnable(0, STRM_MASK_STREAM_NOTIFY | STRM_MASK_LINE_NOTIFY | STRM_MASK_TX_DATA |
                                  STRM_MASK_RX_DATA);
}

// Create and delete entries that log what they were given and whether a
// pump existed when they ran.
struct PumpLog {
    std::vector<char> events; // 'c' create, 'd' delete
    uint32_t mode = 0;
    uint32_t bitRate = 0;
    // Sampled from DPCreated inside the create entry. True means that a new pump was made while
    // the old one still existed.
    bool otherPumpAtCreate = false;
};
// Global because the record's Create and Delete entries are plain functions with no context
// argument.
PumpLog pumpLog;

// Each creation overwrites mode, bitRate and otherPumpAtCreate, so they describe the last one,
// while events keeps the whole order.
int32_t loggingCreate(uint32_t mode, uint32_t bitRate)
{
    pumpLog.events.push_back('c');
    pumpLog.mode = mode;
    pumpLog.bitRate = bitRate;
    pumpLog.otherPumpAtCreate = DPCreated != 0;
    return 0;
}

void loggingDelete()
{
    pumpLog.events.push_back('d');
}

// Installs the logging entries into a record for the test's lifetime.
class LoggingRecord
{
  public:
    // saved_ is copied before the body replaces the two entries, so it holds the record's own
    // Create and Delete. The log starts empty for each instance.
    explicit LoggingRecord(uint32_t record) : record_(record), saved_(ModemProtocolDataBase[record])
    {
        ModemProtocolDataBase[record].Create = loggingCreate;
        ModemProtocolDataBase[record].Delete = loggingDelete;
        pumpLog = PumpLog{};
    }
    // Puts back the whole record, including fields the core filled in during the test, such as the
    // bit rate. The logged pump has to be removed before this runs, or its deletion would go to
    // the record's own Delete.
    ~LoggingRecord() { ModemProtocolDataBase[record_] = saved_; }

  private:
    uint32_t record_;
    ModemProtocolRecord saved_;
};

using PumpManager = StreamFixture;

TEST_F(PumpManager, RequestsWhileTheReplacementIsPendingAreMerged)
{
    in_kernel([&] {
        openIdle();
        LoggingRecord fax(STRM_DP_FAX);

        // A second request for the record about to be created changes only
        // the target: one creation.
        STRM_MDM_CreateDP(STRM_SIDE_ORIGINATE, STRM_DP_FAX);
        // Both requests come before letEventsRun(), so the second finds the first still pending.
        STRM_MDM_CreateDP(STRM_SIDE_ORIGINATE, STRM_DP_FAX);
        letEventsRun();
        EXPECT_EQ(std::vector<char>{'c'}, pumpLog.events);
        EXPECT_EQ(1u, IsFaxActive());

        // Removal, then a creation before the event ran: one event that
        // removes first, so two pumps never exist.
        pumpLog = PumpLog{};
        // The pump of the step above is still running, so this removal has a real pump to delete.
        STRM_MDM_RemoveDP();
        STRM_MDM_CreateDP(STRM_SIDE_ORIGINATE, STRM_DP_FAX);
        letEventsRun();
        EXPECT_EQ((std::vector<char>{'d', 'c'}), pumpLog.events);
        EXPECT_FALSE(pumpLog.otherPumpAtCreate);

        // Removing the record that is about to replace the running one
        // withdraws only the creation.
        pumpLog = PumpLog{};
        // The running pump is itself the fax record, so a delete and a create of the same record
        // are now pending. The removal that follows cancels the create and leaves the delete: one
        // 'd' and no 'c'.
        STRM_MDM_ReplaceDataPump(STRM_DP_FAX);
        STRM_MDM_RemoveDP();
        letEventsRun();
        EXPECT_EQ(std::vector<char>{'d'}, pumpLog.events);
        EXPECT_EQ(0u, DPCreated);

        // A creation withdrawn before its event ran never happens.
        pumpLog = PumpLog{};
        // No pump runs after the step above, so the removal has nothing to delete and the log
        // stays empty.
        STRM_MDM_CreateDP(STRM_SIDE_ORIGINATE, STRM_DP_FAX);
        STRM_MDM_RemoveDP();
        letEventsRun();
        EXPECT_TRUE(pumpLog.events.empty());
        EXPECT_EQ(0u, DPCreated);
        // ... and the next request is carried out again.
        STRM_MDM_CreateDP(STRM_SIDE_ORIGINATE, STRM_DP_FAX);
        letEventsRun();
        EXPECT_EQ(std::vector<char>{'c'}, pumpLog.events);
        // Removed while the logging entries are still installed, before fax goes out of scope.
        STRM_MDM_RemoveDP();
        letEventsRun();
    });
}

TEST_F(PumpManager, CloseRemovesThePumpAtOnceAndWithdrawsWhatIsPending)
{
    in_kernel([&] {
        openIdle();
        LoggingRecord fax(STRM_DP_FAX);
        STRM_MDM_CreateDP(STRM_SIDE_ORIGINATE, STRM_DP_FAX);
        letEventsRun();
        // Leaves a replacement pending, so that the close meets both a running pump and a queued
        // creation.
        STRM_MDM_ReplaceDataPump(STRM_DP_FAX);
        ASSERT_EQ(0, QRBSTRM_CommClose(0));
        // Checked before any queued event has run: the close itself deleted the pump. The same log
        // after letEventsRun() shows that the pending creation is gone too.
        EXPECT_EQ((std::vector<char>{'c', 'd'}), pumpLog.events);
        EXPECT_EQ(0u, DPCreated);
        letEventsRun();
        EXPECT_EQ((std::vector<char>{'c', 'd'}), pumpLog.events);
    });
}

TEST_F(PumpManager, CreationStartsTheStreamWithTheRecordsPeriodAndSpeed)
{
    in_kernel([&] {
        openIdle();
        LoggingRecord v34(STRM_DP_V34);
        fake_ctl::sreg(34) = 21; // highest rate 28800
        // Drops the calls made while opening, so that a Start found below belongs to this
        // creation.
        fake_hal::reset();
        STRM_MDM_CreateDP(STRM_SIDE_ORIGINATE, STRM_DP_V34);
        letEventsRun();
        ASSERT_EQ(1u, DPCreated);
        const ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V34];
        // The create entry was given the rate that register 34 allows, and the record keeps the
        // same value in bitRate.
        EXPECT_EQ(28800u, pumpLog.bitRate);
        EXPECT_EQ(uint32_t(r.side1Mode), pumpLog.mode);
        EXPECT_EQ(28800u, r.bitRate);
        EXPECT_EQ(3429u, r.baudRate);
        EXPECT_EQ(1u, r.bitsPerBaud);
        EXPECT_EQ(80u, r.delaySamples); // 40 samples x gap 2
        EXPECT_EQ(uint32_t(STRM_LINK_CREATED), r.linkPhase);
        EXPECT_EQ(400u, QRBSTRM_MDMuGetSamplesAddition()); // 2 x 160 + 80
        bool started = false;
        for (const auto &c : fake_hal::calls())
            if (c.op == "Start") {
                // The stream starts at 8000 samples per second with 40 samples per period, which
                // is 5 ms a period.
                EXPECT_EQ(8000u, c.number);
                EXPECT_EQ(40u, c.value);
                started = true;
            }
        EXPECT_TRUE(started);
        STRM_MDM_RemoveDP();
        letEventsRun();
        EXPECT_EQ(0u, DPCreated);
        EXPECT_EQ((std::vector<char>{'c', 'd'}), pumpLog.events);
    });
}

TEST_F(PumpManager, AnsweringStartRunsTheAnswerDelaySilenceFirst)
{
    in_kernel([&] {
        openForPeriods();
        STRM_SREG_SetReportStatus(1);
        // 2 s x 8000 samples / 40 per period = 400 periods of silence. The loop below runs 399 of
        // them and the last one comes by itself.
        fake_ctl::sreg(92) = 2; // seconds
        // The four registers get distinct values that differ from those expected during the
        // silence, so the checks at the end prove a restore and not a leftover.
        fake_ctl::sreg(170) = 5;
        fake_ctl::sreg(171) = 150;
        fake_ctl::sreg(172) = 3;
        fake_ctl::sreg(173) = 7;
        LoggingRecord v22(STRM_DP_V22);
        fake_ctl::sreg(32) = 22;
        QRBSTRM_CommStart(0, STRM_SIDE_ANSWER);
        letEventsRun();
        ASSERT_EQ(uint32_t(STRM_DP_SINE), CurrentModemProtocol);
        // The silence runs as the STRM_DP_SINE record. The V.22 create entry has not been called
        // yet, although a pump exists.
        EXPECT_TRUE(pumpLog.events.empty());
        ASSERT_EQ(1u, DPCreated);
        EXPECT_EQ(0, fake_ctl::sreg(170));
        EXPECT_EQ(100, fake_ctl::sreg(171));
        EXPECT_EQ(0, fake_ctl::sreg(172));
        EXPECT_EQ(0, fake_ctl::sreg(173));

        fake_hal::reset();
        // 2 s of 40-sample periods at 8000 Hz.
        for (int i = 0; i < 399; ++i)
            event(QRBHAL_EVENT_PERIOD);
        // Runs whatever the 399 periods may have queued. Without this a replacement requested too
        // early would go unseen.
        letEventsRun();
        EXPECT_EQ(uint32_t(STRM_DP_SINE), CurrentModemProtocol) << "not before its time";
        size_t silent = 0;
        for (const auto &c : fake_hal::calls())
            silent += c.op == "Write";
        // One write per period: the line is fed without a gap, and every sample written is zero.
        EXPECT_EQ(399u, silent);
        for (int16_t s : fake_hal::written())
            ASSERT_EQ(0, s);
        // The 400th period ends the delay. The replacement itself is carried out in
        // letEventsRun().
        event(QRBHAL_EVENT_PERIOD);
        letEventsRun();
        EXPECT_EQ(uint32_t(STRM_DP_V22), CurrentModemProtocol);
        EXPECT_EQ(1u, DPCreated);
        EXPECT_EQ(std::vector<char>{'c'}, pumpLog.events);
        // The answering side is kept across the delay: V.22 is created with side2Mode, where an
        // originating call gets side1Mode.
        EXPECT_EQ(uint32_t(ModemProtocolDataBase[STRM_DP_V22].side2Mode), pumpLog.mode);
        EXPECT_EQ(5, fake_ctl::sreg(170));
        EXPECT_EQ(150, fake_ctl::sreg(171));
        EXPECT_EQ(3, fake_ctl::sreg(172));
        EXPECT_EQ(7, fake_ctl::sreg(173));
        EXPECT_EQ(2, fake_ctl::sreg(92));

        // No delay in front of the records that answer themselves.
        STRM_MDM_RemoveDP();
        // Register 92 still holds 2 here, yes, but the test record is current at once and no
        // STRM_DP_SINE pump comes first.
        STRM_MDM_CreateDP(STRM_SIDE_ANSWER, STRM_DP_TEST);
        letEventsRun();
        EXPECT_EQ(uint32_t(STRM_DP_TEST), CurrentModemProtocol);
    });
}

TEST_F(PumpManager, StatusWatchReportsTheConnectionOnTheSecondDataStatusAndLossOtherwise)
{
    in_kernel([&] {
        openForPeriods();
        // The state is set by hand on the NIL record and statuses are passed straight to
        // MonitorModem(), so no pump is needed.
        CurrentModemProtocol = STRM_DP_NIL;
        DPCreated = 1;
        ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_NIL];
        r.linkPhase = STRM_LINK_CREATED;
        MonitorModem(1);
        // The first data status moves the link phase but sends no note. The controller hears of
        // the connection only at the next data status.
        EXPECT_EQ(uint32_t(STRM_LINK_DATA), r.linkPhase);
        letEventsRun();
        EXPECT_TRUE(fake_ctl::notes().empty());
        // A training status between the two data statuses does not take the phase back: the next 1
        // still reports the connection.
        MonitorModem(0); // still training
        MonitorModem(1);
        letEventsRun();
        ASSERT_EQ(1u, fake_ctl::notes().size());
        EXPECT_EQ(uint32_t(STRM_STREAM_CONNECTED), fake_ctl::notes()[0].code);
        EXPECT_EQ(0u, fake_hal::property(STRM_HWPROP_SPEAKER));

        fake_ctl::reset_notes();
        // With the link in data, status 9 counts as a loss: one disconnect note, the callback
        // property at 0, and the remote side named as the cause.
        MonitorModem(9);
        letEventsRun();
        ASSERT_EQ(1u, fake_ctl::notes().size());
        EXPECT_EQ(uint32_t(STRM_STREAM_DISCONNECTED), fake_ctl::notes()[0].code);
        EXPECT_EQ(0u, fake_hal::property(STRM_HWPROP_CALLBACK));
        EXPECT_EQ(1u, STRM_MDM_IsDisconnectionFromRemote());
        // Set by hand above, so cleared by hand: there is no pump for a removal to delete.
        DPCreated = 0;
    });
}

// A pump of float samples: what it heard first, and a transmit block of
// values around full scale.
float heardFirst;
// Counts the calls of floatRun, which tells a period that reached the pump from one the envelope
// answered itself.
uint32_t envelopeRuns;
uint32_t askedPeriod; // the period the pump asks for next, 0 = the same
// A run entry that reads and writes floats where the other pumps may use other samples. It moves
// no data bytes, so these tests see only the sample path.
int32_t floatRun(void *rx, void *tx, uint32_t *, uint32_t *, uint32_t *rxCount, uint32_t *txCount,
                 uint32_t *received, uint32_t *toSend)
{
    ++envelopeRuns;
    // Writing the receive count is how the pump asks for another period. The transmit loop below
    // still fills the count it was given for this period.
    if (askedPeriod)
        *rxCount = askedPeriod;
    heardFirst = static_cast<float *>(rx)[0];
    float *out = static_cast<float *>(tx);
    // Two values beyond full scale, one of each sign, and two within it, repeated over the block.
    const float values[] = {1.5f, -1.5f, 0.5f, -0.25f};
    for (uint32_t i = 0; i < *txCount; ++i)
        out[i] = values[i % 4];
    *received = 0;
    *toSend = 0;
    return 0;
}

// Puts the V.34 record into the data phase without a creation event, so that the next period
// interrupt calls floatRun at once.
class FloatPump
{
  public:
    FloatPump() : saved_(ModemProtocolDataBase[STRM_DP_V34])
    {
        ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V34];
        r.Run = floatRun;
        r.Monitor = nullptr;
        r.framing = STRM_FRAMING_NONE;
        r.txScaleBits = 0x46fa0000; // 32000
        r.rxScaleBits = 0x38000100; // 1/32767
        // Requested and in-force period start equal, so no period change is pending unless a test
        // asks for one.
        r.ptcRequested = r.ptcInForce = r.ptcSize;
        r.linkPhase = STRM_LINK_DATA;
        CurrentModemProtocol = STRM_DP_V34;
        DPCreated = 1;
        SmgrStatus.modemActive = 1;
        SmgrStatus.mode = STRM_MODE_PUMP;
        envelopeRuns = 0;
        askedPeriod = 0;
    }
    // Create was never called for this pump, so the flag is cleared directly instead of requesting
    // a removal.
    ~FloatPump()
    {
        ModemProtocolDataBase[STRM_DP_V34] = saved_;
        DPCreated = 0;
    }

  private:
    ModemProtocolRecord saved_;
};

TEST_F(PumpManager, EnvelopeScalesSamplesBothWaysAndSaturatesTheTransmitBlock)
{
    in_kernel([&] {
        openForPeriods();
        FloatPump pump;
        fake_hal::reset();
        fake_hal::setReadPattern({32767, -16384});
        event(QRBHAL_EVENT_PERIOD);
        EXPECT_EQ(1u, envelopeRuns);
        // The first sample read is 32767, and 32767 x 1/32767 = 1.0.
        EXPECT_FLOAT_EQ(1.0f, heardFirst);
        const std::vector<int16_t> &out = fake_hal::written();
        ASSERT_EQ(40u, out.size());
        // 1.5 x 32000 does not fit: it is the largest sample of its sign.
        EXPECT_EQ((std::vector<int16_t>{32767, -32767, 16000, -8000}),
                  std::vector<int16_t>(out.begin(), out.begin() + 4));
    });
}

TEST_F(PumpManager, PeriodBeyondTheBuffersIsRefusedAndThePumpStaysSilent)
{
    in_kernel([&] {
        openForPeriods();
        FloatPump pump;
        // One above the limit, the smallest period that has to be refused.
        ModemProtocolDataBase[STRM_DP_V34].ptcRequested = STRM_PERIOD_SAMPLES_MAX + 1;
        fake_hal::reset();
        event(QRBHAL_EVENT_PERIOD);
        // The pump must not be called at all, since it would fill a block longer than the
        // envelope's buffers.
        EXPECT_EQ(0u, envelopeRuns);
        const std::vector<int16_t> &out = fake_hal::written();
        EXPECT_EQ(40u, out.size()); // the period in force, silent
        for (int16_t v : out)
            EXPECT_EQ(0, v);
    });
}

TEST_F(PumpManager, LongerPeriodAskedForPrimesTheTransmitSideWithSilence)
{
    in_kernel([&] {
        openForPeriods();
        FloatPump pump;
        // Makes the period in force 40, so that the 80 asked for below is a real lengthening.
        fake_hal::setProperty(STRM_HWPROP_PTC_SIZE, 40);
        ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V34];
        uint32_t delay = r.delaySamples;
        askedPeriod = 80;
        fake_hal::reset();
        event(QRBHAL_EVENT_PERIOD);
        EXPECT_EQ(80u, r.ptcRequested);
        EXPECT_EQ(80u, r.ptcInForce);
        // The period, then two (periods kept ahead) of 80 silent samples;
        // the gap (2 x 40) already fills the rest.
        EXPECT_EQ(40u + 2 * 80u, fake_hal::written().size());
        // The record's delay grows by exactly the silence put in front: 2 x 80 = 160 samples.
        EXPECT_EQ(delay + 160u, r.delaySamples);
        event(QRBHAL_EVENT_PERIOD);
        // The pump asks for 80 again, which is now in force, so this period writes its 80 samples
        // and no new silence: 40 + 160 + 80 = 280.
        EXPECT_EQ(40u + 2 * 80u + 80u, fake_hal::written().size());
        EXPECT_EQ(2u, envelopeRuns);
    });
}

TEST_F(PumpManager, ConstellationKeepsAtMostItsPointsAndCopiesWhatIsAsked)
{
    in_kernel([&] {
        // Each point takes two words, so 600 points are 1200 words. Every word holds its own
        // index, which makes a shifted copy visible.
        std::vector<uint32_t> points(2 * 600);
        for (size_t i = 0; i < points.size(); ++i)
            points[i] = static_cast<uint32_t>(i);
        STRM_MDM_SetConstelationInfo(points.data(), 600);
        // The fill pattern is no valid index here, so it shows where the copy stopped.
        std::vector<uint32_t> out(2 * 600, 0xAAAAAAAA);
        // Ten points are words 0 to 19. Word 20 keeps the pattern.
        EXPECT_EQ(10u, STRM_MDM_GetConstelation(out.data(), 10));
        EXPECT_EQ(19u, out[19]);
        EXPECT_EQ(0xAAAAAAAAu, out[20]);
        // More was stored and asked for than is kept. The last word copied is 999, so 500 points
        // came back.
        EXPECT_EQ(uint32_t(STRM_CONSTELLATION_POINTS), STRM_MDM_GetConstelation(out.data(), 600));
        EXPECT_EQ(999u, out[999]);
        EXPECT_EQ(0xAAAAAAAAu, out[1000]);
        STRM_MDM_SetConstelationInfo(nullptr, 0);
    });
}

TEST_F(PumpManager, RoundTripTestSendsItsTextAndTimesTheAnswerOrEchoes)
{
    in_kernel([&] {
        openForPeriods();
        STRM_SREG_SetReportStatus(1);
        StrmQueFlush();
        // Set by hand: the sub-mode handler is called directly, with no pump or connection behind
        // it.
        bModemsConnected = 1;
        fake_ctl::sreg(50) = 1; // the test is on
        fake_ctl::sreg(51) = 0; // responder
        const uint8_t heard[] = "abc";
        // The text goes into the receive queue as if it came from the line. The responder moves it
        // unchanged to the transmit queue.
        PutQue(&Que[STRM_Q_RX_DATA], heard, 3, 0);
        HandleStrmMdmSubMode();
        uint8_t got[64] = {};
        EXPECT_EQ(3u, GetQue(&Que[STRM_Q_TX_DATA], got, sizeof(got), 1));
        EXPECT_EQ(0, std::memcmp(got, "abc", 3));

        fake_ctl::sreg(51) = 1; // initiator
        HandleStrmMdmSubMode();
        uint32_t n = GetQue(&Que[STRM_Q_TX_DATA], got, sizeof(got), 1);
        EXPECT_EQ("Test Message sent", std::string(reinterpret_cast<char *>(got), n));
        HandleStrmMdmSubMode(); // no second text before the answer
        EXPECT_EQ(0u, GetQue(&Que[STRM_Q_TX_DATA], got, sizeof(got), 1));
        sysdep_sleep(30);
        // The sent text itself is the answer, as a responder would echo it, 30 ms of virtual time
        // after it was sent.
        PutQue(&Que[STRM_Q_RX_DATA], got, n, 0);
        HandleStrmMdmSubMode();
        EXPECT_EQ(30, fake_ctl::sreg(54)); // milliseconds
        bModemsConnected = 0;
    });
    // Sent 20 ms before the microsecond clock wraps, answered after it.
    linux24::set_time_of_day(4294, 947000);
    in_kernel([&] {
        bModemsConnected = 1;
        HandleStrmMdmSubMode();
        uint8_t got[64] = {};
        uint32_t n = GetQue(&Que[STRM_Q_TX_DATA], got, sizeof(got), 1);
        ASSERT_EQ(17u, n);
        // The text left at 4294947000 us, 20296 us before 2^32. After 40 ms a 32-bit count stands
        // at 19704, and the difference modulo 2^32 is 40000 us, so the result must still be 40.
        sysdep_sleep(40);
        PutQue(&Que[STRM_Q_RX_DATA], got, n, 0);
        HandleStrmMdmSubMode();
        EXPECT_EQ(40, fake_ctl::sreg(54)); // milliseconds
        EXPECT_EQ(0, fake_ctl::sreg(55));
        bModemsConnected = 0;
        // Turns the test off again and empties the queues, so that neither reaches a later test.
        fake_ctl::sreg(50) = 0;
        StrmQueFlush();
    });
}

// The loop-back pump loaded by name from the module folder.
class LoopBack : public StreamFixture
{
  protected:
    // Keeps the fixture's options and changes only the folder from which modules are loaded by
    // name.
    linux24::BootOptions options() const override
    {
        linux24::BootOptions o = StreamFixture::options();
        o.module_dir = LINUX24_MODULE_DIR;
        return o;
    }
};

TEST_F(LoopBack, ControllerBytesComeBackExactlyInEveryFraming)
{
    std::vector<uint8_t> data(3000);
    // 7 is odd, so any 256 successive bytes are all different, and i / 256 shifts each further
    // block by one: byte 0 is 0, byte 256 is 1. A lost or repeated block of 256 therefore shows.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + i / 256);
    // The loop changes framing and bitsPerBaud of the shared record, so it is copied first.
    const ModemProtocolRecord saved = ModemProtocolDataBase[STRM_DP_TEST];
    in_kernel([] { openForPeriods(); });
    for (uint32_t framing : {STRM_FRAMING_NONE, STRM_FRAMING_V14, STRM_FRAMING_EC}) {
        SCOPED_TRACE(framing);
        // Bytes, requests and notes of the previous framing are dropped, so each pass is judged
        // alone.
        fake_ctl::reset();
        in_kernel([&] {
            QRBSTRM_CommCallEnable(0, STRM_MASK_ALL);
            ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_TEST];
            r.framing = framing;
            r.bitsPerBaud = framing == STRM_FRAMING_NONE ? 0 : 8;
            // The counters are compared with one pass's bytes, so they have to start from zero in
            // each pass.
            STRM_MDM_InitStatistics();
            STRM_MDM_CreateDP(STRM_SIDE_ORIGINATE, STRM_DP_TEST);
            letEventsRun();
            ASSERT_EQ(uint32_t(STRM_DP_TEST), CurrentModemProtocol);
            ASSERT_EQ(1u, DPCreated) << "cvtest did not load";
            STRM_EVNT_ActivateDataPump();
            fake_ctl::offer(data);
            // Stops as soon as all bytes are back. The bound of 200 periods ends the loop when
            // some are lost, and the comparison below then fails.
            for (int period = 0; period < 200 && fake_ctl::received().size() < data.size();
                 ++period)
                event(QRBHAL_EVENT_PERIOD);
            letEventsRun();
            // The envelope counts the characters it moves itself; a session's
            // engine moves its own.
            StrmStatistics stats;
            STRM_MDM_GetStatistics(&stats);
            uint32_t counted = framing == STRM_FRAMING_EC ? 0u : uint32_t(data.size());
            EXPECT_EQ(counted, stats.charsAccepted);
            EXPECT_EQ(counted, stats.charsTransmitted);
            EXPECT_EQ(counted != 0, stats.avgRxRate != 0);
            EXPECT_EQ(56000u, stats.bitRate); // the record's highest rate
        });
        // Compares length, order and content: framing must neither add, drop nor change a byte.
        EXPECT_EQ(data, fake_ctl::received());
        for (uint32_t size : fake_ctl::requests())
            EXPECT_LE(size, uint32_t(STRM_COMM_CHUNK));
        bool connected = false;
        for (const auto &n : fake_ctl::notes())
            connected |= n.kind == 'S' && n.code == STRM_STREAM_CONNECTED;
        EXPECT_TRUE(connected);
        // Takes the pump away before the next pass, so that the new framing is taken up by a fresh
        // creation.
        in_kernel([&] {
            STRM_MDM_RemoveDP();
            letEventsRun();
            EXPECT_EQ(0u, DPCreated);
            QRBSTRM_CommSetHook(0, 1);
            letEventsRun();
        });
    }
    // Reached even when an ASSERT above fails, because that returns only from the lambda it stands
    // in.
    ModemProtocolDataBase[STRM_DP_TEST] = saved;
}

} // namespace
