// Ring detection in virtual time: ring indications from the interrupt path
// against the country's cadence and universal detectors and the card's own
// detection, counted as the ring reports the controller receives.
#include <cstring>

#include "stream_fixture.h"

namespace
{

class Ring : public StreamFixture
{
  protected:
    void SetUp() override
    {
        StreamFixture::SetUp();
        std::memcpy(saved_, get_country_set()->data, sizeof(saved_));
    }
    void TearDown() override
    {
        std::memcpy(get_country_set()->data, saved_, sizeof(saved_));
        StreamFixture::TearDown();
    }

    static void setRecord(int offset, unsigned char value)
    {
        get_country_set()->data[offset - COUNTRY_RECORD_BLOCK_OFFSET] = value;
    }

    static void open()
    {
        in_kernel([] { openIdle(); });
        fake_ctl::reset_notes();
    }

    // `count` indications `gapMs` apart, the last followed by `pauseMs`.
    static void indications(int count, unsigned gapMs, unsigned pauseMs)
    {
        for (int i = 0; i < count; ++i) {
            in_kernel([] { STRM_IRQ_OnInterrupt(0, QRBHAL_EVENT_RING); });
            linux24::run_for(i + 1 < count ? gapMs : pauseMs);
        }
    }

    static size_t rings()
    {
        size_t n = 0;
        for (const auto &note : fake_ctl::notes())
            n += note.kind == 'L' && note.code == STRM_LINE_RING;
        return n;
    }

  private:
    unsigned char saved_[COUNTRY_BLOCK_SIZE];
};

TEST_F(Ring, CadenceDetectorReportsEachRingOfTheUsaPattern)
{
    open();
    for (int ring = 0; ring < 3; ++ring)
        indications(40, 50, 4000); // 2 s of 20 Hz, then 4 s of silence
    EXPECT_EQ(3u, rings());
}

TEST_F(Ring, CadenceDetectorRefusesBurstsOutsideTheWindows)
{
    struct Case {
        const char *what;
        int count;
        unsigned gapMs;
    };
    const Case cases[] = {
        {"an on-time too short for the country", 5, 25},
        {"an on-time too long", 80, 50},
        {"indications too sparse for a ringing signal", 10, 200},
        {"two indications", 2, 50},
    };
    open();
    for (const Case &c : cases) {
        fake_ctl::reset_notes();
        indications(c.count, c.gapMs, 4000);
        EXPECT_EQ(0u, rings()) << c.what;
        // the detector starts over: a proper ring after it is reported
        indications(40, 50, 4000);
        EXPECT_EQ(1u, rings()) << c.what;
    }
}

TEST_F(Ring, UniversalDetectorReportsOneRingPerTrain)
{
    setRecord(156, 1); // universal detector
    setRecord(152, 15);
    setRecord(153, 68);
    open();
    for (int train = 0; train < 3; ++train)
        indications(8, 40, 3000);
    EXPECT_EQ(3u, rings());
    // out of the frequency range: 8 indications 100 ms apart (g = 700 ms)
    indications(8, 100, 3000);
    EXPECT_EQ(3u, rings());
}

TEST_F(Ring, CardDetectionReportsEveryIndication)
{
    open();
    in_kernel([] { fake_hal::setProperty(STRM_HWPROP_CAPS, 0x1000); });
    indications(2, 10, 10); // two in a row
    EXPECT_EQ(2u, rings());
    indications(3, 500, 10);
    EXPECT_EQ(5u, rings());
}

TEST_F(Ring, IndicationsBeforeInitAndAnyNumberStayInTheTrain)
{
    // before the stream opens, the detector is not initialised
    in_kernel([] { STRM_RING_RingInt(); });
    linux24::run_for(200);
    EXPECT_EQ(0u, rings());

    setRecord(156, 1);
    open();
    for (int train = 0; train < 30; ++train)
        indications(8, 40, 300);
    EXPECT_EQ(30u, rings());
    uint32_t record[1 + 2 * 100 + 1];
    record[201] = 0xA5A5A5A5;
    in_kernel([&] { STRM_RING_GetRingTrain(record); });
    EXPECT_EQ(240u % 100u, record[0]);
    EXPECT_EQ(0xA5A5A5A5u, record[201]);
    EXPECT_EQ(40u, record[1 + 2 * 39]); // the newest interval

    in_kernel([&] { STRM_RING_ResetRingTrain(); });
    in_kernel([&] { STRM_RING_GetRingTrain(record); });
    EXPECT_EQ(0u, record[0]);
    EXPECT_EQ(0u, record[1]);
}

} // namespace
