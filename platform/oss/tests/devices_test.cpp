// The emulated mixers and dsp as the viewer's mixer and sound capture use them.
#include "fixture/display.h"
#include "merovia/devio.h"
#include "merovia/emu.h"
#include "merovia/soundcard.h"
#include "merovia/videodev.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>

using namespace oss;

namespace
{

// Drives the emulated mixers and dsp through devio calls, as a client program would, and compares
// the answers with the machine description. The emulator is restarted before each test, after the
// fixture's session has been constructed. Two helpers open a device and send integer requests, so
// that a test can state a request and its answer in one line. Tests that need another device
// append a line to the standard machine and restart the emulator before they open it.
class Oss : public testing::Test
{
  protected:
    void SetUp() override { emu::restart(); }
    int open(const char *path)
    {
        int fd = devio::open(path, O_RDONLY);
        EXPECT_GE(fd, 0) << path;
        return fd;
    }
    // Works on a copy, so constants can be passed, and folds both outcomes into one number: the
    // value the device left behind, or the negative errno.
    int request(int fd, unsigned long r, int value)
    {
        int v = value;
        if (devio::ioctl(fd, r, &v) < 0)
            return -errno;
        return v;
    }
    fixture::Session session_{fixture::kStandardMachine};
};

TEST_F(Oss, MixerReportsItselfAndItsMasks)
{
    int fd = open("/dev/mixer1");
    mixer_info info{};
    ASSERT_EQ(devio::ioctl(fd, SOUND_MIXER_INFO, &info), 0);
    EXPECT_STREQ(info.id, "EMUTV");
    EXPECT_STREQ(info.name, "Emulated TV Mixer");
    // Bits 0 and 6, the master volume and Line; just Line can record, hence 0x40 below.
    EXPECT_EQ(request(fd, SOUND_MIXER_READ_DEVMASK, 0), 0x41);
    EXPECT_EQ(request(fd, SOUND_MIXER_READ_RECMASK, 0), 0x40);
    EXPECT_EQ(request(fd, SOUND_MIXER_READ_RECSRC, 0), 0x40);
    EXPECT_EQ(request(fd, SOUND_MIXER_READ_STEREODEVS, 0), 0x41);
    EXPECT_EQ(request(fd, MIXER_READ(SOUND_MIXER_PCM), 0), -EINVAL); // not on this mixer
    devio::close(fd);
    for (const char *missing : {"/dev/mixer2", "/dev/mixer3"}) {
        EXPECT_EQ(devio::open(missing, O_RDONLY), -1);
        EXPECT_EQ(errno, ENOENT);
    }
}

TEST_F(Oss, VolumesAreRoundedToTheHardwaresLevels)
{
    int fd = open("/dev/mixer");
    // The low byte is the left side: 0x1e46 asks for 70 on the left and 30 on the right.
    const struct {
        int channel, written, read;
    } cases[] = {
        {SOUND_MIXER_VOLUME, 0x1e46, 0x1d47}, // 32 levels: 30 -> 29, 70 -> 71
        {SOUND_MIXER_PCM, 0x6464, 0x6464},    {SOUND_MIXER_LINE, 0x0000, 0x0000},
        {SOUND_MIXER_LINE, 0xc8c8, 0x6464}, // above 100 is 100
        {SOUND_MIXER_MIC, 0x1e46, 0x4747},  // mono: the right follows the left
    };
    for (auto &c : cases) {
        EXPECT_EQ(request(fd, MIXER_WRITE(c.channel), c.written), c.read) << c.channel;
        // The separate read shows that the rounded value was kept and not merely echoed by the
        // write.
        EXPECT_EQ(request(fd, MIXER_READ(c.channel), 0), c.read) << c.channel;
    }
    auto log = emu::requests();
    // Each case ends with a write and a read, so the last but one entry is the write to Mic. It
    // holds the value as asked, 0x1e46, although 0x4747 was applied.
    EXPECT_EQ(log[log.size() - 2].args, "channel=7 value=0x1e46");
    devio::close(fd);
}

TEST_F(Oss, RecordSourcesOneOrSeveral)
{
    int fd = open("/dev/mixer"); // one source at a time, Mic at start
    EXPECT_EQ(request(fd, SOUND_MIXER_READ_RECSRC, 0), 1 << 7);
    // Mic (bit 7) is current, so Line (bit 6) is the newly named source and wins; in the next
    // request bit 8 replaces it in the same way.
    EXPECT_EQ(request(fd, SOUND_MIXER_WRITE_RECSRC, (1 << 7) | (1 << 6)), 1 << 6);
    EXPECT_EQ(request(fd, SOUND_MIXER_WRITE_RECSRC, (1 << 6) | (1 << 8)), 1 << 8);
    EXPECT_EQ(request(fd, SOUND_MIXER_WRITE_RECSRC, 1 << 4), 0); // Pcm cannot record
    devio::close(fd);
    session_.setMachine(std::string(fixture::kStandardMachine) +
                        "mixer path=/dev/mixer2 devmask=6,7,8 recmask=6,7,8 sources=several\n");
    emu::restart();
    fd = open("/dev/mixer2");
    // This mixer allows several sources, so both bits stay set.
    EXPECT_EQ(request(fd, SOUND_MIXER_WRITE_RECSRC, (1 << 7) | (1 << 6)), (1 << 7) | (1 << 6));
    devio::close(fd);
}

TEST_F(Oss, DspRecordsTheTunedStationsToneFromLineIn)
{
    // the card on channel 11 (1000 Hz), unmuted
    int video = devio::open("/dev/video0", O_RDWR);
    unsigned long f = 3508;
    ASSERT_EQ(devio::ioctl(video, v4l1::VIDIOCSFREQ, &f), 0);
    int mixer = open("/dev/mixer");
    ASSERT_EQ(request(mixer, MIXER_WRITE(SOUND_MIXER_LINE), 0x6464), 0x6464);

    // Records four blocks in the given format and answers the frequency heard on the left channel,
    // in Hz, or 0 for silence.
    auto record = [&](int format) {
        int dsp = open("/dev/dsp");
        EXPECT_EQ(request(dsp, SNDCTL_DSP_SETFMT, format), format);
        EXPECT_EQ(request(dsp, SNDCTL_DSP_CHANNELS, 2), 2);
        EXPECT_EQ(request(dsp, SNDCTL_DSP_SPEED, 44100), 44100);
        int block = request(dsp, SNDCTL_DSP_GETBLKSIZE, 0);
        EXPECT_EQ(block, 4096);
        // 16384 bytes are 4096 stereo frames of 16 bits, about 93 ms, or 8192 frames of 8 bits,
        // about 186 ms.
        std::vector<std::uint8_t> b(std::size_t(block) * 4);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(devio::read(dsp, b.data(), b.size()), ssize_t(b.size()));
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        devio::close(dsp);
        // samples come at the sample rate
        double expected = double(b.size()) / (44100.0 * 2 * (format == AFMT_S16_LE ? 2 : 1));
        // There is just a lower bound, so a slow host cannot fail the test, while a read that
        // returns at once does.
        EXPECT_GE(seconds, expected * 0.9);
        // crossings of the middle of the left channel: 2 per period of the tone
        int crossings = 0, frames = 0;
        double last = 0;
        // The step is one stereo frame, and the first sample in it is the left one. The bound
        // keeps b[i + 1] inside the buffer.
        for (std::size_t i = 0; i + 3 < b.size(); i += (format == AFMT_S16_LE ? 4 : 2), frames++) {
            double s = format == AFMT_S16_LE ? std::int16_t(b[i] | b[i + 1] << 8) / 32768.0
                                             : (b[i] - 128) / 128.0;
            // The first sample has no predecessor to compare with. Silence stays on one side of
            // the middle and yields no crossing.
            if (i && ((s >= 0) != (last >= 0)))
                crossings++;
            last = s;
        }
        // For 16 bits, 1000 Hz gives about 186 crossings, and 186 * 44100 / 2 / 4096 is 1001. One
        // crossing is worth about 5.4 Hz, or 2.7 Hz with 8 bits, so the tolerance of 1 used for
        // silence admits none at all.
        return crossings * 44100.0 / 2 / frames;
    };
    EXPECT_EQ(request(mixer, SOUND_MIXER_READ_RECSRC, 0), 1 << 7);
    EXPECT_NEAR(record(AFMT_U8), 0, 1); // Mic records: silence
    ASSERT_EQ(request(mixer, SOUND_MIXER_WRITE_RECSRC, 1 << 6), 1 << 6);
    EXPECT_NEAR(record(AFMT_S16_LE), 1000, 30);
    EXPECT_NEAR(record(AFMT_U8), 1000, 30);
    v4l1::video_audio a{};
    a.flags = v4l1::VIDEO_AUDIO_MUTE;
    // Full volume together with the mute flag, so the silence can be put down to muting alone.
    a.volume = 65535;
    ASSERT_EQ(devio::ioctl(video, v4l1::VIDIOCSAUDIO, &a), 0);
    EXPECT_NEAR(record(AFMT_S16_LE), 0, 1); // the card is muted
    a.flags = 0;
    ASSERT_EQ(devio::ioctl(video, v4l1::VIDIOCSAUDIO, &a), 0);
    // The card sounds again by now, which leaves the mixer's Line level as the cause of the
    // silence.
    ASSERT_EQ(request(mixer, MIXER_WRITE(SOUND_MIXER_LINE), 0), 0);
    EXPECT_NEAR(record(AFMT_S16_LE), 0, 1); // Line In turned down
    devio::close(mixer);
    devio::close(video);
}

TEST_F(Oss, DspTakesOnlyWhatItHas)
{
    session_.setMachine(std::string(fixture::kStandardMachine) +
                        "dsp path=/dev/dsp1 formats=u8 block=1024\n");
    emu::restart();
    int dsp = open("/dev/dsp1");
    // Unsupported settings do not fail: the dsp answers the value it took instead, here U8, two
    // channels and 48000.
    EXPECT_EQ(request(dsp, SNDCTL_DSP_SETFMT, AFMT_S16_LE), AFMT_U8);
    EXPECT_EQ(request(dsp, SNDCTL_DSP_CHANNELS, 6), 2);
    EXPECT_EQ(request(dsp, SNDCTL_DSP_SPEED, 200000), 48000);
    EXPECT_EQ(request(dsp, SNDCTL_DSP_GETBLKSIZE, 0), 1024);
    // The complement clears the input bit and sets the others; the dsp hands the word back
    // unchanged.
    EXPECT_EQ(request(dsp, SNDCTL_DSP_SETTRIGGER, ~PCM_ENABLE_INPUT), ~PCM_ENABLE_INPUT);
    EXPECT_EQ(request(dsp, SNDCTL_DSP_SETTRIGGER, PCM_ENABLE_INPUT), PCM_ENABLE_INPUT);
    EXPECT_EQ(devio::open("/dev/dsp1", O_RDONLY), -1); // one reader at a time
    EXPECT_EQ(errno, EBUSY);
    devio::close(dsp);
}

} // namespace
