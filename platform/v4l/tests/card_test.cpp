// The emulated TV card: grabbing, tuning and sound as the viewer sees them.
#include "fixture/display.h"
#include "merovia/devio.h"
#include "merovia/emu.h"
#include "merovia/tvpicture.h"
#include "merovia/videodev.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <vector>

using namespace v4l1;

namespace
{

// Every test starts with a restarted emulator, an open descriptor and the whole capture buffer
// mapped. session_ is a member, so it is constructed before SetUp() calls emu::restart().
class Card : public testing::Test
{
  protected:
    void SetUp() override
    {
        emu::restart();
        fd_ = devio::open("/dev/video0", O_RDWR);
        ASSERT_GE(fd_, 0);
        // The reply gives both the size to map and the offset of each frame, so it has to come
        // before devio::mmap.
        ASSERT_EQ(devio::ioctl(fd_, VIDIOCGMBUF, &mbuf_), 0);
        map_ = static_cast<std::uint8_t *>(devio::mmap(nullptr, std::size_t(mbuf_.size),
                                                       PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0));
        ASSERT_NE(map_, MAP_FAILED);
    }
    void TearDown() override
    {
        devio::munmap(map_, std::size_t(mbuf_.size));
        devio::close(fd_);
    }
    void tune(unsigned long f) { ASSERT_EQ(devio::ioctl(fd_, VIDIOCSFREQ, &f), 0); }
    // Queues one frame and waits for it, so the pixels are complete when 0 comes back. A refused
    // request gives its errno instead of a test failure, which lets the limit tests compare with
    // EINVAL.
    int grab(int frame, int width, int height, int format)
    {
        // video_mmap takes the height before the width, the reverse of this method's parameters.
        // Both are ints, so the compiler would not notice a swap.
        video_mmap m{unsigned(frame), height, width, unsigned(format)};
        if (devio::ioctl(fd_, VIDIOCMCAPTURE, &m) < 0)
            return errno;
        if (devio::ioctl(fd_, VIDIOCSYNC, &frame) < 0)
            return errno;
        return 0;
    }
    // Builds the expected bytes without the card: the scene is rendered as RGB24, three bytes a
    // pixel, then converted to the wanted format. At 101 x 77 the intermediate picture takes 23331
    // bytes.
    std::vector<std::uint8_t> reference(const tvpicture::Scene &s, int w, int h, int format)
    {
        std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
        tvpicture::render(s, w, h, rgb.data());
        std::vector<std::uint8_t> out(tvpicture::frameSize(format, w, h));
        tvpicture::convert(format, rgb.data(), w, h, out.data());
        return out;
    }
    // Uses EXPECT_EQ because gtest's ASSERT macros only work in functions that return void. The
    // zeroed struct asks for tuner 0.
    int signal()
    {
        video_tuner t{};
        EXPECT_EQ(devio::ioctl(fd_, VIDIOCGTUNER, &t), 0);
        return t.signal;
    }

    fixture::Session session_{fixture::kStandardMachine};
    int fd_ = -1;
    video_mbuf mbuf_{};
    std::uint8_t *map_ = nullptr;
};

TEST_F(Card, GrabsEveryFormatAtAnySizeWithinItsLimits)
{
    tune(3508);
    tvpicture::Scene station;
    station.kind = tvpicture::Scene::Station;
    station.number = 11;
    // 48 x 32 and 768 x 576 are the smallest and largest sizes accepted; 101 x 77 and 49 x 33 add
    // odd sizes, where a row or pixel pair doesn't divide evenly.
    const struct {
        int format, width, height;
    } cases[] = {
        {VIDEO_PALETTE_GREY, 320, 240},  {VIDEO_PALETTE_RGB555, 48, 32},
        {VIDEO_PALETTE_RGB565, 101, 77}, {VIDEO_PALETTE_RGB24, 768, 576},
        {VIDEO_PALETTE_RGB32, 160, 120}, {VIDEO_PALETTE_YUV422, 49, 33},
        {VIDEO_PALETTE_RAW, 384, 288},   {VIDEO_PALETTE_HI240, 64, 48},
    };
    int frame = 0;
    for (auto &c : cases) {
        ASSERT_EQ(grab(frame, c.width, c.height, c.format), 0) << c.format;
        auto want = reference(station, c.width, c.height, c.format);
        // Stops the test before memcmp could read past the end of the mapping.
        ASSERT_LE(std::size_t(mbuf_.offsets[frame]) + want.size(), std::size_t(mbuf_.size));
        EXPECT_EQ(std::memcmp(map_ + mbuf_.offsets[frame], want.data(), want.size()), 0)
            << "format " << c.format << " at " << c.width << "x" << c.height;
        // Alternates between frames 0 and 1, so both offsets in mbuf_ get used.
        frame ^= 1;
    }
}

TEST_F(Card, RefusesGrabsOutsideItsLimits)
{
    // Each row breaks one rule: a width or height one step outside 48 to 768 or 32 to 576, a frame
    // number past 0 and 1, or a format the card doesn't grab.
    const struct {
        int frame, format, width, height;
    } cases[] = {
        {0, VIDEO_PALETTE_RGB24, 47, 32},
        {0, VIDEO_PALETTE_RGB24, 48, 31},
        {0, VIDEO_PALETTE_RGB24, 769, 576},
        {0, VIDEO_PALETTE_RGB24, 768, 577},
        {2, VIDEO_PALETTE_RGB24, 320, 240},
        {0, VIDEO_PALETTE_YUV420P, 320, 240},
        {0, 0, 320, 240},
    };
    for (auto &c : cases)
        EXPECT_EQ(grab(c.frame, c.width, c.height, c.format), EINVAL)
            << c.frame << " " << c.format << " " << c.width << "x" << c.height;
    // No row above names frame 1, so waiting for it has to fail at once instead of blocking.
    int frame = 1;
    EXPECT_EQ(devio::ioctl(fd_, VIDIOCSYNC, &frame), -1); // nothing queued
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(Card, SignalFallsOffAroundStationsAndHoldsOnAPlateau)
{
    // The signal falls in a straight line to 0 over 16 steps: 3500 is 8 steps from 3508 and gives
    // half of 65535. The last station holds full strength from 7994 to 8006 and falls from there,
    // so 8007 gives 15/16, about 61440, and 8022 gives 0.
    const struct {
        unsigned long frequency;
        int signal;
    } cases[] = {
        {3508, 65535}, {3500, 32768}, {3516, 32768}, {3524, 0},     {3492, 0},
        {2000, 0},     {7994, 65535}, {8006, 65535}, {8007, 61440}, {8022, 0},
    };
    for (auto &c : cases) {
        tune(c.frequency);
        // The tolerance of 1 takes up rounding: half of 65535 is 32767.5.
        EXPECT_NEAR(signal(), c.signal, 1) << c.frequency;
    }
}

TEST_F(Card, PictureShowsStationNoiseOrTheInputsOwnPattern)
{
    const int w = 96, h = 72;
    // Selects the input, tunes, grabs into frame 0 and returns a copy, because the next grab
    // overwrites the same memory. It reads from map_ directly and so relies on frame 0 starting at
    // offset 0.
    auto frameAt = [&](unsigned long f, int input) {
        video_channel ch{};
        ch.channel = input;
        EXPECT_EQ(devio::ioctl(fd_, VIDIOCSCHAN, &ch), 0);
        tune(f);
        EXPECT_EQ(grab(0, w, h, VIDEO_PALETTE_RGB24), 0);
        return std::vector<std::uint8_t>(map_, map_ + w * h * 3);
    };
    auto channel1 = frameAt(772, 0), channel3 = frameAt(884, 0);
    auto noise1 = frameAt(2000, 0), noise2 = frameAt(2000, 0), noiseElsewhere = frameAt(2600, 0);
    // S-video is grabbed last on purpose: input 2 stays selected, and the signal check at the end
    // of the test depends on that.
    auto composite = frameAt(772, 1), svideo = frameAt(772, 2);
    EXPECT_NE(channel1, channel3);
    EXPECT_NE(noise1, noise2); // noise moves from frame to frame
    EXPECT_NE(noise1, noiseElsewhere);
    EXPECT_NE(composite, svideo);
    EXPECT_NE(composite, channel1);
    tvpicture::Scene input2;
    input2.kind = tvpicture::Scene::Input;
    input2.number = 2;
    EXPECT_EQ(svideo, reference(input2, w, h, VIDEO_PALETTE_RGB24));
    EXPECT_EQ(signal(), 0); // no tuner on that input
}

TEST_F(Card, PictureValuesChangeThePicture)
{
    tune(772);
    const int w = 64, h = 48;
    // The plain picture has to be grabbed before the first VIDIOCSPICT, since every later one is
    // measured against it.
    EXPECT_EQ(grab(0, w, h, VIDEO_PALETTE_RGB24), 0);
    std::vector<std::uint8_t> plain(map_, map_ + w * h * 3);
    // Each row moves one value away from the middle, 32768, and leaves the other three there, so a
    // change can be put down to that value.
    const struct {
        int brightness, hue, colour, contrast;
    } cases[] = {{50000, 32768, 32768, 32768},
                 {32768, 50000, 32768, 32768},
                 {32768, 32768, 10000, 32768},
                 {32768, 32768, 32768, 60000}};
    for (auto &c : cases) {
        // The fields are positional: after the four values come whiteness, depth and palette.
        video_picture p{std::uint16_t(c.brightness),
                        std::uint16_t(c.hue),
                        std::uint16_t(c.colour),
                        std::uint16_t(c.contrast),
                        32768,
                        24,
                        VIDEO_PALETTE_RGB24};
        ASSERT_EQ(devio::ioctl(fd_, VIDIOCSPICT, &p), 0);
        EXPECT_EQ(grab(0, w, h, VIDEO_PALETTE_RGB24), 0);
        std::vector<std::uint8_t> changed(map_, map_ + w * h * 3);
        // Sums the absolute differences of all 9216 bytes. The integer mean must exceed 5, so the
        // sum has to reach 55296. This shows that the value has a visible effect, which comparing
        // with the reference alone would not.
        long difference = 0;
        for (std::size_t i = 0; i < plain.size(); i++)
            difference += std::abs(int(plain[i]) - int(changed[i]));
        EXPECT_GT(difference / long(plain.size()), 5)
            << c.brightness << " " << c.hue << " " << c.colour << " " << c.contrast;
        tvpicture::Scene s;
        s.kind = tvpicture::Scene::Station;
        s.number = 1;
        s.brightness = c.brightness;
        s.hue = c.hue;
        s.colour = c.colour;
        s.contrast = c.contrast;
        EXPECT_EQ(changed, reference(s, w, h, VIDEO_PALETTE_RGB24));
    }
}

TEST_F(Card, StereoStationsAndAudioModes)
{
    video_audio a{};
    // Reads entry 0 afresh into the shared struct a. The index is set each time because a also
    // serves other requests, and the flags checked later are those fetched by the latest call.
    auto mode = [&] {
        a.audio = 0;
        EXPECT_EQ(devio::ioctl(fd_, VIDIOCGAUDIO, &a), 0);
        return a.mode;
    };
    video_tuner t{};
    tune(3508);
    EXPECT_EQ(mode(), VIDEO_SOUND_STEREO);
    ASSERT_EQ(devio::ioctl(fd_, VIDIOCGTUNER, &t), 0);
    EXPECT_TRUE(t.flags & VIDEO_TUNER_STEREO_ON);
    tune(772);
    EXPECT_EQ(mode(), VIDEO_SOUND_MONO);
    ASSERT_EQ(devio::ioctl(fd_, VIDIOCGTUNER, &t), 0);
    EXPECT_FALSE(t.flags & VIDEO_TUNER_STEREO_ON);
    // a mode set sticks; 0 is automatic again
    a.mode = VIDEO_SOUND_LANG1;
    // The other fields still hold what mode() last read, so only the mode and the flags are
    // altered.
    a.flags = VIDEO_AUDIO_MUTE;
    ASSERT_EQ(devio::ioctl(fd_, VIDIOCSAUDIO, &a), 0);
    EXPECT_EQ(mode(), VIDEO_SOUND_LANG1);
    EXPECT_TRUE(a.flags & VIDEO_AUDIO_MUTE);
    a.mode = 0;
    ASSERT_EQ(devio::ioctl(fd_, VIDIOCSAUDIO, &a), 0);
    // Automatic follows the station, and 772, still tuned, is the mono one.
    EXPECT_EQ(mode(), VIDEO_SOUND_MONO);
    // The machine describes two audio entries, 0 and 1, so 2 is the first index refused.
    a.audio = 2; // past the entries
    EXPECT_EQ(devio::ioctl(fd_, VIDIOCGAUDIO, &a), -1);
    EXPECT_EQ(errno, EINVAL);
}

} // namespace
