// The caller-ID adapter in virtual time: a start on the caller-ID side runs
// the caller-ID record; a received message reaches the controller as its
// lines from the notification task, nothing received ends the reception.
#include <string>
#include <vector>

#include "lowspeed/cid.h"
#include "stream_fixture.h"

namespace
{

class CallerId : public StreamFixture
{
  protected:
    void SetUp() override
    {
        StreamFixture::SetUp();
        g_standinCallerId = StandinCallerId{};
        in_kernel([] {
            QRBSTRM_CommOpen(0);
            QRBSTRM_CommCallEnable(0, STRM_MASK_ALL);
            fake_hal::setProperty(STRM_HWPROP_PTC_SIZE, 160);
        });
        fake_ctl::sreg(SREG_CALLER_ID) = 1;
    }

    static void start()
    {
        in_kernel([] {
            ASSERT_EQ(0, QRBSTRM_CommStart(0, STRM_SIDE_CALLER_ID));
            letEventsRun();
        });
        fake_ctl::reset_notes();
    }

    static void periods(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i) {
            in_kernel([] { STRM_IRQ_OnInterrupt(0, QRBHAL_EVENT_PERIOD); });
            linux24::run_for(20);
        }
    }

    static std::vector<uint32_t> streamStates()
    {
        std::vector<uint32_t> out;
        for (const auto &n : fake_ctl::notes())
            if (n.kind == 'S')
                out.push_back(n.code);
        return out;
    }
};

TEST_F(CallerId, AStartOnTheCallerIdSideRunsTheCallerIdRecord)
{
    start();
    EXPECT_EQ(uint32_t(STRM_DP_CALLER_ID), CurrentModemProtocol);
    EXPECT_EQ(1u, g_standinCallerId.creates);
    EXPECT_EQ(1, g_standinCallerId.format);
    EXPECT_EQ(1u, fake_hal::property(STRM_HWPROP_CALLER_ID));
    EXPECT_EQ(uint32_t(STRM_MODE_PUMP), SmgrStatus.mode);
}

TEST_F(CallerId, AMessageReachesTheControllerAsItsLinesFromTheTask)
{
    static const std::string longLine(300, 'N'); // fills a line buffer, unterminated
    const char *text[] = {"DATE = 0101", "TIME = 1200", "NMBR = 5551234", longLine.c_str(),
                          nullptr};
    g_standinCallerId.lines = text;
    g_standinCallerId.afterBlocks = 10;
    g_standinCallerId.result = CID_RECEIVED;
    start();
    // The lines are handed over outside the interrupt path.
    bool fromInterrupt = true;
    fake_ctl::duringNextNotification([&] { fromInterrupt = STRM_IRQ_IsInterruptOn() != 0; });
    periods(9);
    EXPECT_TRUE(fake_ctl::noteLines().empty());
    periods(1);
    EXPECT_FALSE(fromInterrupt);
    ASSERT_EQ(4u, fake_ctl::noteLines().size());
    EXPECT_EQ("DATE = 0101", fake_ctl::noteLines()[0]);
    EXPECT_EQ("NMBR = 5551234", fake_ctl::noteLines()[2]);
    EXPECT_EQ(std::string(STRM_IRQ_NOTE_LINE_SIZE - 1, 'N'), fake_ctl::noteLines()[3]);
    EXPECT_EQ(std::vector<uint32_t>{STRM_STREAM_HW_NOTIFICATION}, streamStates());
    // The reception ended: the pump goes, told once.
    periods(20);
    EXPECT_EQ(std::vector<uint32_t>{STRM_STREAM_HW_NOTIFICATION}, streamStates());
    EXPECT_EQ(1u, g_standinCallerId.deletes);
    EXPECT_EQ(0u, fake_hal::property(STRM_HWPROP_CALLER_ID));
    EXPECT_EQ(1u, fake_hal::property(STRM_HWPROP_RING_ENABLE));
    EXPECT_EQ(uint32_t(STRM_MODE_COMMAND), SmgrStatus.mode);
}

TEST_F(CallerId, NothingWithinTheLimitEndsTheReception)
{
    // 0.7 of the USA off-time (3.5 s) in 20 ms blocks: 122 blocks.
    start();
    periods(121);
    EXPECT_TRUE(streamStates().empty());
    periods(3);
    EXPECT_EQ(std::vector<uint32_t>{STRM_STREAM_CID_ENDED}, streamStates());
    EXPECT_TRUE(fake_ctl::noteLines().empty());
}

TEST_F(CallerId, ABadChecksumEndsTheReception)
{
    const char *text[] = {"NMBR = 1", nullptr};
    g_standinCallerId.lines = text;
    g_standinCallerId.afterBlocks = 2;
    g_standinCallerId.result = CID_BAD_CHECKSUM;
    start();
    periods(5);
    EXPECT_EQ(std::vector<uint32_t>{STRM_STREAM_CID_ENDED}, streamStates());
    EXPECT_TRUE(fake_ctl::noteLines().empty());
}

} // namespace
