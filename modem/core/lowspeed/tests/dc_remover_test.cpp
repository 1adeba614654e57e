// The DC remover over blocks of received samples, against the stream
// layer's properties and status record faked beneath it: the first
// estimate after skip and window, subtraction on and off, the card's own
// removal engaged and released, saturation, and a window the ring cannot
// hold.
#include "lowspeed/dc_remover.h"

#include "lowspeed/tests/stream_fakes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

const int kBlock = 160;

std::vector<int16_t> block(int dc, int n = kBlock)
{
    std::vector<int16_t> b(n);
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<int16_t>(dc + (i % 2 ? 300 : -300));
    return b;
}

class DcRemover : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        lowspeedStream.clear();
        DCR_setActive(1);
    }
    // The connection-control defaults.
    void reset(int mode = 1, uint32_t caps = 0)
    {
        lowspeedStream.properties[0] = caps;
        DCR_reset(4800, 19200, 480, 3000, mode, 0);
    }
    // Runs one block and answers what came out of it.
    std::vector<int16_t> run(int dc, int n = kBlock)
    {
        std::vector<int16_t> b = block(dc, n);
        DCR_progress(b.data(), n);
        return b;
    }
};

TEST_F(DcRemover, TheFirstEstimateComesAfterSkipAndWindow)
{
    reset();
    // 4800 + 19200 samples are 150 blocks; the last of them completes the
    // window and is the first one corrected.
    for (int b = 0; b < 149; ++b)
        ASSERT_EQ(run(500), block(500)) << b;
    EXPECT_EQ(run(500), block(0));
    EXPECT_EQ(run(500), block(0));
}

TEST_F(DcRemover, WithSubtractionOffOrInactiveSamplesPassUnchanged)
{
    reset(0);
    for (int b = 0; b < 300; ++b)
        ASSERT_EQ(run(500), block(500)) << b;
    reset(1);
    DCR_setActive(0);
    for (int b = 0; b < 300; ++b)
        ASSERT_EQ(run(500), block(500)) << b;
}

TEST_F(DcRemover, ACardThatRemovesDcIsEngagedAndReleased)
{
    reset(0, 1u << 20);
    for (int b = 0; b < 150; ++b)
        run(4000);
    // The large estimate, kept though not subtracted, engaged the card.
    ASSERT_FALSE(lowspeedStream.writes.empty());
    EXPECT_EQ(lowspeedStream.writes.back(), (std::pair<unsigned int, uintptr_t>(114, 1)));
    const size_t writes = lowspeedStream.writes.size();
    run(4000);
    EXPECT_EQ(lowspeedStream.writes.size(), writes); // engaged: nothing new

    // The card reports its removal done: released, back to skipping
    // (480 samples after removal), then a fresh estimate.
    lowspeedStream.properties[114] = 3;
    run(4000);
    lowspeedStream.properties[114] = 1;
    for (int b = 0; b < 3 + 120; ++b)
        run(100);
    lowspeedStream.writes.clear();
    for (int b = 0; b < 10; ++b)
        run(100);
    EXPECT_TRUE(lowspeedStream.writes.empty()); // a small offset leaves the card alone

    // While the stream connects (state 2) the card is not engaged.
    reset(1, 1u << 20);
    lowspeedStream.status.streamState = 2;
    lowspeedStream.writes.clear();
    for (int b = 0; b < 200; ++b)
        run(4000);
    EXPECT_TRUE(lowspeedStream.writes.empty());
}

TEST_F(DcRemover, FullScaleSamplesSaturate)
{
    reset();
    for (int b = 0; b < 150; ++b)
        run(-1000);
    // The block joins the sliding window first: the estimate becomes -999.
    std::vector<int16_t> peaks = {32767, -32768, 32000, -32000};
    DCR_progress(peaks.data(), 4);
    EXPECT_EQ(peaks, (std::vector<int16_t>{32767, -31769, 32767, -31001}));
}

TEST_F(DcRemover, AWindowLongerThanTheRingHoldsNeverCorruptsTheSums)
{
    // 16-sample blocks: the 19200-sample window would need 1200 records.
    reset();
    for (int b = 0; b < 20000; ++b)
        ASSERT_EQ(run(700, 16), block(700, 16)) << b;
    // A window the ring holds (400 records of 48) still estimates exactly.
    DCR_reset(480, 19200, 480, 3000, 1, 0);
    for (int b = 0; b < 10 + 400 - 1; ++b)
        run(700, 48);
    EXPECT_EQ(run(700, 48), block(0, 48));
}

} // namespace
