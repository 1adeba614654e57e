// The clip writers and the sound capture: AVI files checked field by field
// and through ffprobe and ffmpeg, image sequences through identify, raw
// files byte by byte against the pattern generator's picture, the sound
// path on the emulated "/dev/dsp", and the 32-bit limits of the AVI sizes
// through a counting sink.
#include "aviclip.h"
#include "dspcapture.h"
#include "imageclip.h"
#include "videoclip.h"

#include "fixture/display.h"
#include "merovia/devio.h"
#include "merovia/emu.h"
#include "merovia/soundcard.h"
#include "merovia/tvpicture.h"
#include "v4lxif.h"

#include <QtGlobal>
#include <gtest/gtest.h>

#include "pixelformats.h"
#include <cmath>
#include <cstring>
#include <fcntl.h>

namespace
{

// Writes clips with the AVI, image and raw writers, then reads the files back and compares them
// with the picture frameIn made, with computed sizes and with what ffprobe, ffmpeg and identify
// report. The usual path is record() for the settings, open() with a prefix, writeFrame() and
// close(), after which the file is complete. The writers and the sound capture write into the
// settings they are given, so tests check those as well. Failures are observed in two ways: Qt
// messages through this pointer, which a living DebugLines sets to its own list, and stderr
// through stderrOf().
std::vector<std::string> *debugLines = nullptr;
// Takes messages of all types, not only debug ones, and does not pass them to the earlier handler,
// so they stay off the test's output.
void keepDebug(QtMsgType, const QMessageLogContext &, const QString &text)
{
    // The pointer is null between installing the handler and the end of the constructor's body,
    // and again while the destructor runs. A message in those moments is dropped.
    if (debugLines)
        debugLines->push_back(text.toStdString());
}

// The debug lines of what runs while the object lives.
struct DebugLines {
    std::vector<std::string> lines;
    QtMessageHandler old;
    // Keep one object alive at a time: there is a single pointer, and an inner object would set it
    // to null for the outer one too.
    DebugLines() : old(qInstallMessageHandler(keepDebug)) { debugLines = &lines; }
    ~DebugLines()
    {
        // Cleared before the old handler returns, so that a message in between is not written to a
        // list about to be destroyed.
        debugLines = nullptr;
        qInstallMessageHandler(old);
    }
};

// Reads a little-endian number as AVI files store it: the bytes 00 10 00 00 give 4096. Each byte
// goes through an unsigned type first, because a signed char such as 0x80 would fill the upper
// bits with ones. The range is not checked, so at + 3 must lie inside s.
std::uint32_t u32(const std::string &s, std::size_t at)
{
    return std::uint32_t(std::uint8_t(s[at])) | std::uint32_t(std::uint8_t(s[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(s[at + 3])) << 24;
}
std::uint16_t u16(const std::string &s, std::size_t at)
{
    return std::uint16_t(std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8);
}

// The card's picture of channel 3 and its layout in a palette.
std::vector<std::uint8_t> picture(int w, int h)
{
    tvpicture::Scene s;
    s.kind = tvpicture::Scene::Station;
    s.number = 3;
    // The cast makes the whole product unsigned and wide, so it is not computed in int.
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    tvpicture::render(s, w, h, rgb.data());
    return rgb;
}
// Renders the picture as RGB and lays it out the way the card delivers it in that palette. The
// result is what writeFrame() expects, provided the palette, width and height agree with the
// clip's settings.
std::vector<char> frameIn(int palette, int w, int h)
{
    auto rgb = picture(w, h);
    std::vector<char> out(tvpicture::frameSize(palette, w, h));
    tvpicture::convert(palette, rgb.data(), w, h, reinterpret_cast<std::uint8_t *>(out.data()));
    return out;
}

class ClipWriters : public testing::Test
{
  protected:
    void SetUp() override
    {
        folder_ = session_.folder() + "/clips";
        fixture::run({"mkdir", "-p", folder_});
    }
    // Returned by value so that a test has its own copy to change: open() fills in the extension,
    // may round the width and may correct the sound values. Sound is off unless the test turns it
    // on.
    clipSettings record(int type, int format, int w = 160, int h = 120)
    {
        clipSettings s;
        s.clipType = type;
        s.formatIndex = format;
        s.width = w;
        s.height = h;
        s.fps = 10;
        s.captureAudio = false;
        return s;
    }
    QString prefix(const std::string &name = "video") const
    {
        return QString::fromStdString(folder_ + "/" + name);
    }
    std::string ffprobe(const std::string &file, const std::string &entries)
    {
        fixture::Run r = fixture::run({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                       entries, "-of", "default=noprint_wrappers=1", file});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    // Being a member, the session exists before SetUp asks for its folder and lasts until the test
    // object is gone.
    fixture::Session session_{fixture::kStandardMachine};
    std::string folder_;
};

TEST_F(ClipWriters, SilentAviFilesOfEachRow)
{
    const struct {
        int row, palette, bits;
        const char *pixelFormat;
    } rows[] = {{0, v4l1::VIDEO_PALETTE_RGB555, 16, "rgb555le"},
                {1, v4l1::VIDEO_PALETTE_RGB24, 24, "bgr24"},
                {2, v4l1::VIDEO_PALETTE_RGB32, 32, "bgra"}};
    const int n = 3;
    for (auto &row : rows) {
        SCOPED_TRACE(row.row);
        clipSettings s = record(kClipAvi, row.row);
        aviVideoClip clip;
        ASSERT_EQ(clip.open(prefix("row" + std::to_string(row.row)), &s), 0);
        EXPECT_EQ(s.extension, ".avi");
        std::vector<char> frame = frameIn(row.palette, 160, 120);
        for (int i = 0; i < n; i++)
            EXPECT_EQ(clip.writeFrame(frame.data()), 0);
        EXPECT_EQ(clip.frameCount(), n);
        EXPECT_EQ(clip.close(), 0);
        std::string file = folder_ + "/row" + std::to_string(row.row) + ".avi";
        std::string avi = fixture::readFile(file);
        std::uint32_t fs = 160 * 120 * row.bits / 8;
        // The headers take 88 bytes for the file, 116 for the picture stream and 12 for the start
        // of the movie list, 216 together. With 24 bits and three frames that makes 216 + 3 *
        // 57608 = 173040. It is an ASSERT because the fixed offsets read below need a file of this
        // layout.
        ASSERT_EQ(avi.size(), 88 + 116 + 12 + n * (8 + fs));
        EXPECT_EQ(avi.substr(0, 4), "RIFF");
        // A RIFF size leaves out its own 8 byte chunk header: 173032 for the 24 bit file.
        EXPECT_EQ(u32(avi, 4), avi.size() - 8);
        // The header list holds its 4 byte type, the 64 byte main header chunk and the 116 byte
        // stream list, 184 in all.
        EXPECT_EQ(u32(avi, 16), 184u);
        EXPECT_EQ(u32(avi, 32), 100000u);
        EXPECT_EQ(u32(avi, 36), fs * 10);
        EXPECT_EQ(u32(avi, 48), unsigned(n));
        EXPECT_EQ(u32(avi, 56), 1u);
        // The rate is stored as a fraction: 1000000 over 100000 microseconds per frame gives 10
        // frames a second.
        EXPECT_EQ(u32(avi, 128), 100000u);
        EXPECT_EQ(u32(avi, 132), 1000000u);
        EXPECT_EQ(u32(avi, 140), unsigned(n));
        EXPECT_EQ(u16(avi, 178), row.bits);
        EXPECT_EQ(u32(avi, 184), fs);
        EXPECT_EQ(avi.substr(204, 4), "LIST");
        // The list size counts the 4 byte type word and the chunks, but not the 8 bytes in front
        // of it.
        EXPECT_EQ(u32(avi, 208), 4 + n * (8 + fs));
        EXPECT_EQ(avi.substr(212, 8), "movi00db");
        EXPECT_EQ(u32(avi, 220), fs);
        // bottom row first
        std::size_t row0 = 160 * std::size_t(row.bits / 8);
        // The first picture bytes in the file are row 119 of the frame. The rows here, from 320 to
        // 640 bytes, are multiples of four, so no padding follows them.
        EXPECT_EQ(avi.substr(224, row0), std::string(frame.data() + 119 * row0, row0));
        // The expected text has pix_fmt after the height although it is asked for earlier, since
        // ffprobe prints fields in its own order.
        EXPECT_EQ(ffprobe(file, "stream=codec_name,pix_fmt,width,height,r_frame_rate,"
                                "nb_read_frames"),
                  std::string("codec_name=rawvideo\nwidth=160\nheight=120\npix_fmt=") +
                      row.pixelFormat + "\nr_frame_rate=10/1\nnb_read_frames=3\n");
        // 16 bit pixels keep five bits per colour, so decoding cannot give back the exact picture
        // and the comparison is left to the other rows.
        if (row.bits == 16)
            continue;
        // a decoded frame is the card's picture, right way up
        fixture::Run r =
            fixture::run({"ffmpeg", "-v", "error", "-i", file, "-frames:v", "1", "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-y", folder_ + "/decoded.rgb"});
        ASSERT_EQ(r.status, 0) << r.err;
        auto want = picture(160, 120);
        EXPECT_TRUE(fixture::readFile(folder_ + "/decoded.rgb") ==
                    std::string(want.begin(), want.end()));
    }
}

TEST_F(ClipWriters, AviRatesEmptyClipsAndPrefixes)
{
    clipSettings s = record(kClipAvi, 1);
    s.fps = 30;
    {
        aviVideoClip clip;
        clip.open(prefix("empty"), &s);
        clip.close();
    }
    std::string avi = fixture::readFile(folder_ + "/empty.avi");
    ASSERT_EQ(avi.size(), 216u);
    // 1000000 / 30 is cut to 33333 microseconds, and the same whole number has to stand in the
    // main header and in the stream header.
    EXPECT_EQ(u32(avi, 32), 33333u);
    EXPECT_EQ(u32(avi, 128), 33333u);
    EXPECT_EQ(u32(avi, 48), 0u);
    // Without frames the list holds just its type word, 4 bytes.
    EXPECT_EQ(u32(avi, 208), 4u);
    EXPECT_EQ(u32(avi, 4), 208u);
    // a prefix holding ".avi" anywhere gets no extension
    fixture::run({"mkdir", "-p", folder_ + "/clips.avi"});
    aviVideoClip clip;
    clip.open(prefix("clips.avi/take"), &s);
    clip.close();
    EXPECT_EQ(clip.path(), folder_ + "/clips.avi/take");
    EXPECT_EQ(fixture::readFile(clip.path()).size(), 216u);
    // a rate of 0 would divide by zero: the default is used
    s.fps = 0;
    aviVideoClip zero;
    zero.open(prefix("zero"), &s);
    zero.close();
    // 100000 microseconds per frame means that the default is 10 frames a second.
    EXPECT_EQ(u32(fixture::readFile(folder_ + "/zero.avi"), 32), 100000u);
}

TEST_F(ClipWriters, AviInAMissingFolderReportsAndCarriesOn)
{
    DebugLines debug;
    clipSettings s = record(kClipAvi, 1);
    aviVideoClip clip;
    std::string path = folder_ + "/missing/video.avi";
    // The AVI writer does not pass the failure on: open() and writeFrame() return 0 and the frame
    // is counted, while the failed steps appear as messages. The raw writer behaves differently
    // and returns -1.
    EXPECT_EQ(clip.open(prefix("missing/video"), &s), 0);
    std::vector<char> frame = frameIn(v4l1::VIDEO_PALETTE_RGB24, 160, 120);
    EXPECT_EQ(clip.writeFrame(frame.data()), 0);
    clip.close();
    // At least four, because closing may add messages of its own; the first four are fixed in text
    // and order.
    ASSERT_GE(debug.lines.size(), 4u);
    EXPECT_EQ(debug.lines[0], "open: " + path + ": No such file or directory");
    EXPECT_EQ(debug.lines[1], "write avi header: " + path + ": Bad file descriptor");
    EXPECT_EQ(debug.lines[2], "write frame header: " + path + ": Bad file descriptor");
    EXPECT_EQ(debug.lines[3], "write frame: " + path + ": Bad file descriptor");
    EXPECT_EQ(clip.frameCount(), 1);
}

// Keeps the bytes written below 512 at their offsets and counts the rest.
class CountingSink : public clipFile
{
  public:
    std::string head = std::string(512, '\0');
    // 64 bits wide, so that a writer which did not stop in time would show up as a total past 4
    // GiB instead of wrapping round.
    std::uint64_t position = 0, written = 0;
    int create(const std::string &, int) override { return 0; }
    ssize_t write(const void *data, std::size_t size) override
    {
        for (std::size_t i = 0; i < size && position + i < head.size(); i++)
            head[position + i] = static_cast<const char *>(data)[i];
        position += size;
        // The headers are written again after rewind(), which moves the position back to 0. Taking
        // the larger value keeps the total at the full length of the clip.
        written = std::max(written, position);
        return ssize_t(size);
    }
    bool rewind() override
    {
        position = 0;
        return true;
    }
    void close() override {}
    int error() const override { return 0; }
};

TEST_F(ClipWriters, AviSizesStopShortOf4GiB)
{
    DebugLines debug;
    clipSettings s = record(kClipAvi, 2, 768, 576);
    auto *sink = new CountingSink;
    aviVideoClip clip;
    // Set before open(), so that the clip writes into the sink and no 4 GiB file is made. The test
    // reads the sink again after close().
    clip.setFile(sink);
    clip.open(prefix("big"), &s);
    std::vector<char> frame(768 * 576 * 4, 0);
    int frames = 0;
    while (clip.writeFrame(frame.data()) == 0)
        frames++;
    EXPECT_TRUE(clip.full());
    EXPECT_EQ(clip.writeFrame(frame.data()), -1);
    clip.close();
    const std::uint64_t chunk = 8 + 768 * 576 * 4;
    // The limit applies to the RIFF size, which covers 208 of the 216 header bytes. A chunk is
    // 1769480 bytes, so (4294967295 - 208) / 1769480 gives 2427 frames; one more would no longer
    // fit in 32 bits.
    EXPECT_EQ(frames, int((0xffffffffull - 208) / chunk));
    EXPECT_EQ(sink->written, 216 + frames * chunk);
    EXPECT_LE(sink->written - 8, 0xffffffffull);
    EXPECT_EQ(u32(sink->head, 4), sink->written - 8);
    EXPECT_EQ(u32(sink->head, 48), unsigned(frames));
    EXPECT_EQ(u32(sink->head, 208), 4 + frames * chunk);
    // Two writes were refused, the one ending the loop and the one after it, but the message
    // appears once.
    EXPECT_EQ(debug.lines,
              std::vector<std::string>({"write frame: " + folder_ + "/big.avi: File too large"}));
}

// The card tuned to channel 11 (a 1000 Hz tone), the first mixer
// recording from Line In.
void tuneChannel11()
{
    v4lxif *device = v4lxif::instance("/dev/video0", 0, 0);
    device->setChannel(0);
    device->setFreq(3508);
    device->setMute(false);
    int fd = devio::open("/dev/mixer", O_RDWR);
    // The recording source is a mask with one bit per mixer channel, so the channel number is
    // shifted into place first. The volume request below takes the plain number.
    int source = 1 << oss::SOUND_MIXER_LINE;
    devio::ioctl(fd, oss::SOUND_MIXER_WRITE_RECSRC, &source);
    // The low byte is the left volume and the next one the right, both at 100.
    int volume = 100 | 100 << 8;
    devio::ioctl(fd, oss::MIXER_WRITE(oss::SOUND_MIXER_LINE), &volume);
    devio::close(fd);
}

// The tone's frequency from its rising zero crossings.
double toneOf(const std::string &s16, int rate)
{
    std::size_t n = s16.size() / 2;
    int crossings = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = 1; i < n; i++) {
        auto a = std::int16_t(u16(s16, 2 * (i - 1))), b = std::int16_t(u16(s16, 2 * i));
        // A step from below zero to zero or above counts as one crossing, so a sample of exactly 0
        // is not counted twice.
        if (a < 0 && b >= 0) {
            if (!crossings)
                first = i;
            last = i;
            crossings++;
        }
    }
    // n crossings enclose n - 1 whole periods: at 22050 samples a second, 101 crossings spread
    // over 2205 samples give 100 * 22050 / 2205 = 1000 Hz. With fewer than two there is no
    // distance to divide by and the result is 0.
    return crossings > 1 ? (crossings - 1) * double(rate) / double(last - first) : 0;
}

TEST_F(ClipWriters, SoundPathCarriesTheChannelsTone)
{
    tuneChannel11();
    const struct {
        int bits, channels;
    } cases[] = {{8, 1}, {16, 2}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.bits * 10 + c.channels);
        clipSettings s = record(kClipAvi, 1);
        s.captureAudio = true;
        s.bits = c.bits;
        s.channels = c.channels;
        s.rate = 22050;
        std::string name = "sound" + std::to_string(c.bits) + std::to_string(c.channels);
        aviVideoClip clip;
        clip.open(prefix(name), &s);
        std::vector<char> frame = frameIn(v4l1::VIDEO_PALETTE_RGB24, 160, 120);
        for (int i = 0; i < 3; i++)
            clip.writeFrame(frame.data());
        clip.close();
        std::string file = folder_ + "/" + name + ".avi";
        std::string avi = fixture::readFile(file);
        std::uint32_t block = 4096, fs = 57600;
        // The sound stream adds 92 bytes of header, and each frame adds a block of 4096 bytes with
        // its own chunk header: 308 + 3 * 61712 = 185444.
        ASSERT_EQ(avi.size(), 88 + 116 + 92 + 12 + 3 * (8 + block + 8 + fs));
        EXPECT_EQ(u32(avi, 56), 2u);
        EXPECT_EQ(u32(avi, 16), 276u);
        EXPECT_EQ(avi.substr(224, 4), "auds");
        EXPECT_EQ(u32(avi, 256), 3 * block);
        EXPECT_EQ(u16(avi, 292), c.channels * c.bits / 8);
        // The size bytes contain zeros, so the length 4 must be given; otherwise the string would
        // end before its first byte.
        EXPECT_EQ(avi.substr(308, 8), "01wb" + std::string("\0\x10\0\0", 4));
        // The sound block comes before the picture of the same frame.
        EXPECT_EQ(avi.substr(316 + block, 4), "00db");
        EXPECT_EQ(ffprobe(file, "stream=codec_type,sample_rate,channels"),
                  "codec_type=video\ncodec_type=audio\nsample_rate=22050\nchannels=" +
                      std::to_string(c.channels) + "\n");
        // Takes the sound stream alone, mixed to one channel of 16 bit samples, which is the form
        // toneOf() reads, whatever the clip was recorded in.
        fixture::Run r = fixture::run({"ffmpeg", "-v", "error", "-i", file, "-map", "0:a", "-ac",
                                       "1", "-f", "s16le", "-y", folder_ + "/tone.raw"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The same three blocks hold 12288 samples in 8 bit mono but 3072 per channel in 16 bit
        // stereo. Even the shorter one spans about 139 periods of the tone, enough for a result
        // within 5 Hz.
        EXPECT_NEAR(toneOf(fixture::readFile(folder_ + "/tone.raw"), 22050), 1000.0, 5.0);
    }
}

// Calls must not be nested, as gtest keeps one stderr capture at a time.
std::string stderrOf(const std::function<void()> &run)
{
    testing::internal::CaptureStderr();
    run();
    return testing::internal::GetCapturedStderr();
}

TEST_F(ClipWriters, SoundCaptureRequestsAndRefusals)
{
    // the requests, in order, and the values the device took
    emu::clearRequests();
    clipSettings s = record(kClipAvi, 1);
    s.bits = 16;
    s.channels = 3;
    s.rate = 96000;
    {
        // The inner block ends the capture before the log is read, so that the final close is part
        // of it.
        dspCapture dsp("/dev/dsp");
        EXPECT_GT(dsp.configureDevice(&s), 0);
        EXPECT_EQ(dsp.blockSize(), 4096);
        EXPECT_NE(dsp.readBlock(), nullptr);
    }
    // The settings now hold what the device accepted and not what was asked for: 3 channels became
    // 2, and 96000 became 48000.
    EXPECT_EQ(s.bits, 16);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.rate, 48000);
    std::vector<std::string> names;
    for (auto &r : emu::requests())
        if (r.device == "/dev/dsp")
            names.push_back(r.name + " " + r.args);
    // The order matters to the device: format, channels and speed come before the block size is
    // asked for, since they can change it. The trigger value -2 has every bit but the lowest set,
    // so input is switched off and then on again with 1. Requests without arguments end in a blank
    // because of how the names are joined.
    EXPECT_EQ(names, std::vector<std::string>({"open ", "SNDCTL_DSP_SETFMT 16",
                                               "SNDCTL_DSP_CHANNELS 3", "SNDCTL_DSP_SPEED 96000",
                                               "SNDCTL_DSP_GETBLKSIZE ", "SNDCTL_DSP_SETTRIGGER -2",
                                               "SNDCTL_DSP_SETTRIGGER 1", "read 4096", "close "}));
    // 12 bits
    s = record(kClipAvi, 1);
    s.bits = 12;
    s.channels = 1;
    // An unsupported sample size is refused with 0 and clears bits, channels and rate in the
    // settings, so a caller can see there that no sound is to be had.
    EXPECT_EQ(stderrOf([&] {
                  dspCapture dsp("/dev/dsp");
                  EXPECT_EQ(dsp.configureDevice(&s), 0);
              }),
              "12 bit sound not supported\n");
    EXPECT_EQ(s.bits, 0);
    EXPECT_EQ(s.channels, 0);
    EXPECT_EQ(s.rate, 0);
    // a device that is not there
    EXPECT_EQ(stderrOf([] { dspCapture dsp("/dev/dsp7"); }),
              "open: /dev/dsp7: No such file or directory\n");
}

TEST_F(ClipWriters, SixteenBitsOnAnEightBitDsp)
{
    std::string machine = fixture::kStandardMachine;
    std::string dsp = "formats=u8,s16le block=4096";
    // The text must occur in the standard machine exactly as written: if it is not found,
    // replace() throws.
    machine.replace(machine.find(dsp), dsp.size(), "formats=u8 block=1024");
    session_.setMachine(machine);
    // The changed description is followed by a restart here, and again at the end when the
    // standard machine is put back.
    emu::restart();
    clipSettings s = record(kClipAvi, 1);
    s.captureAudio = true;
    s.bits = 16;
    s.channels = 1;
    s.rate = 11025;
    std::string err = stderrOf([&] {
        aviVideoClip clip;
        clip.open(prefix("eight"), &s);
        std::vector<char> frame = frameIn(v4l1::VIDEO_PALETTE_RGB24, 160, 120);
        clip.writeFrame(frame.data());
        clip.close();
    });
    EXPECT_EQ(err, "no 16 bit sound, trying 8 bit...\n");
    std::string avi = fixture::readFile(folder_ + "/eight.avi");
    // Offset 294 is the sample size in the sound format. It must be the 8 bits really delivered
    // and not the 16 asked for, or players would misread the data.
    EXPECT_EQ(u16(avi, 294), 8) << "the header tells the bits the device delivers";
    EXPECT_EQ(ffprobe(folder_ + "/eight.avi", "stream=codec_name"),
              "codec_name=rawvideo\ncodec_name=pcm_u8\n");
    session_.setMachine(fixture::kStandardMachine);
    emu::restart();
}

TEST_F(ClipWriters, SoundFailuresLeaveAValidClip)
{
    // a set-up that fails gives a picture-only clip
    {
        DebugLines debug;
        clipSettings s = record(kClipAvi, 1);
        s.captureAudio = true;
        s.bits = 12;
        std::string err = stderrOf([&] {
            aviVideoClip clip;
            clip.open(prefix("nosound"), &s);
            clip.close();
        });
        EXPECT_EQ(err, "12 bit sound not supported\n");
        EXPECT_EQ(debug.lines,
                  std::vector<std::string>(
                      {"sound capture: /dev/dsp: set-up failed, the clip has no sound"}));
        std::string avi = fixture::readFile(folder_ + "/nosound.avi");
        // The same 216 bytes and single stream as a clip recorded with sound off: a failed set-up
        // leaves no trace of a sound stream in the headers.
        EXPECT_EQ(avi.size(), 216u);
        EXPECT_EQ(u32(avi, 56), 1u);
    }
    // a read that fails gives a silent block and the clip goes on
    emu::injectFault("/dev/dsp", "read", 1, EIO);
    clipSettings s = record(kClipAvi, 1);
    s.captureAudio = true;
    s.bits = 8;
    s.channels = 1;
    std::string err = stderrOf([&] {
        aviVideoClip clip;
        clip.open(prefix("shortread"), &s);
        std::vector<char> frame = frameIn(v4l1::VIDEO_PALETTE_RGB24, 160, 120);
        clip.writeFrame(frame.data());
        clip.writeFrame(frame.data());
        clip.close();
    });
    emu::clearFaults();
    EXPECT_EQ(err, "read /dev/dsp: Input/output error\n");
    std::string avi = fixture::readFile(folder_ + "/shortread.avi");
    // The failed read does not shorten the file: 308 + 2 * 61712 = 123732 bytes, as with two good
    // blocks, so sound and picture stay in step.
    ASSERT_EQ(avi.size(), 308 + 2 * (8 + 4096 + 8 + 57600));
    EXPECT_EQ(u32(avi, 48), 2u);
    // In unsigned 8 bit sound the middle of the range, 0x80, is silence; zeros would be the lowest
    // level.
    EXPECT_EQ(avi.substr(316, 4096), std::string(4096, '\x80'));
}

TEST_F(ClipWriters, ImageSequences)
{
    const struct {
        int row, palette;
        const char *extension, *kind;
    } rows[] = {{0, v4l1::VIDEO_PALETTE_RGB24, ".ppm", "PPM"},
                {1, v4l1::VIDEO_PALETTE_GREY, ".pgm", "PGM"},
                {2, v4l1::VIDEO_PALETTE_RGB24, ".jpeg", "JPEG"}};
    for (auto &row : rows) {
        SCOPED_TRACE(row.kind);
        clipSettings s = record(kClipImages, row.row);
        ppmVideoClip clip;
        EXPECT_EQ(clip.open(prefix(), &s), 0);
        EXPECT_EQ(s.extension, row.extension);
        std::vector<char> frame = frameIn(row.palette, 160, 120);
        EXPECT_EQ(clip.writeFrame(frame.data()), 0);
        EXPECT_EQ(clip.writeFrame(frame.data()), 0);
        EXPECT_EQ(clip.frameCount(), 2);
        clip.close();
        for (const char *n : {"00000", "00001"}) {
            std::string file = folder_ + "/video" + n + row.extension;
            fixture::Run r = fixture::run({"identify", "-format", "%m %w %h", file});
            EXPECT_EQ(r.out, std::string(row.kind) + " 160 120") << r.err;
        }
        std::string first = fixture::readFile(folder_ + "/video00000" + row.extension);
        if (row.row == 0) {
            // The uncompressed kinds are compared byte for byte, header included. JPEG loses
            // detail, so for it the test settles for the quality.
            auto rgb = picture(160, 120);
            EXPECT_TRUE(first == "P6\n160 120\n255\n" + std::string(rgb.begin(), rgb.end()));
        } else if (row.row == 1) {
            EXPECT_EQ(first.size(), 15u + 19200u);
            EXPECT_TRUE(first == "P5\n160 120\n255\n" + std::string(frame.begin(), frame.end()));
        } else {
            fixture::Run r = fixture::run({"identify", "-format", "%Q %[jpeg:sampling-factor]",
                                           folder_ + "/video00000.jpeg"});
            // Only the first two characters, the quality, are compared; the sampling factor that
            // follows is not.
            EXPECT_EQ(r.out.substr(0, 2), "75");
        }
    }
}

TEST_F(ClipWriters, NamesAdvanceAndUnwritableNamesAreRetried)
{
    const std::pair<const char *, const char *> names[] = {
        {"video00000.ppm", "video00001.ppm"},
        {"video00009.ppm", "video00010.ppm"},
        {"video99999.ppm", "video00000.ppm"},
        {"./clip7/video00199.jpeg", "./clip7/video00200.jpeg"}};
    for (auto &n : names) {
        std::string name = n.first;
        // Counts up the five digits in front of the extension with carry, and 99999 wraps to
        // 00000. Digits elsewhere in the path, such as those of clip7, stay as they are.
        ppmVideoClip::advanceName(&name);
        EXPECT_EQ(name, n.second);
    }
    DebugLines debug;
    clipSettings s = record(kClipImages, 0);
    ppmVideoClip clip;
    clip.open(prefix("gone/video"), &s);
    std::vector<char> frame = frameIn(v4l1::VIDEO_PALETTE_RGB24, 160, 120);
    std::string path = folder_ + "/gone/video00000.ppm";
    // A failed write keeps both the name and the count, so the next frame tries the same file
    // again. That is why the write succeeds as number 00000 once the folder exists.
    EXPECT_EQ(clip.writeFrame(frame.data()), -1);
    EXPECT_EQ(clip.fileName(), path);
    EXPECT_EQ(clip.frameCount(), 0);
    EXPECT_EQ(debug.lines,
              std::vector<std::string>({"open: " + path + ": No such file or directory"}));
    fixture::run({"mkdir", folder_ + "/gone"});
    EXPECT_EQ(clip.writeFrame(frame.data()), 0);
    EXPECT_EQ(fixture::readFile(path).size(), 15u + 57600u);
    // a name the system refuses fails like any open
    clip.open(prefix(std::string(300, 'n')), &s);
    EXPECT_EQ(clip.writeFrame(frame.data()), -1);
    // The last 20 characters are exactly the system's reason with its colon, which spares spelling
    // out the long path.
    EXPECT_EQ(debug.lines.back().substr(debug.lines.back().size() - 20), ": File name too long");
}

TEST_F(ClipWriters, RawFiles)
{
    // 24-bit: red, green, blue, top row first
    {
        clipSettings s = record(kClipRaw, 0);
        rawVideoClip clip;
        EXPECT_EQ(clip.open(prefix(), &s), 0);
        EXPECT_EQ(clip.path(), folder_ + "/video.rgb");
        std::vector<char> frame = frameIn(v4l1::VIDEO_PALETTE_RGB24, 160, 120);
        clip.writeFrame(frame.data());
        clip.writeFrame(frame.data());
        clip.close();
        auto rgb = picture(160, 120);
        std::string one(rgb.begin(), rgb.end());
        // Raw clips have no headers: two frames are the picture's bytes twice, 115200 in all.
        EXPECT_TRUE(fixture::readFile(folder_ + "/video.rgb") == one + one);
    }
    // the two YUV layouts at 320 x 240, and an odd width rounded down
    const struct {
        int row, width;
        const char *extension;
        // At 320 x 240 the first layout takes one and a half bytes per pixel, 115200, and the
        // other two bytes, 153600. The extension .411 goes with the 4:2:0 conversion.
        std::size_t bytes;
        void (*convert)(char *, const char *, int, int);
    } yuv[] = {{2, 320, ".411", 115200, packedToPlanar420},
               {3, 320, ".422", 153600, packedToPlanar422},
               {3, 321, ".422", 153600, packedToPlanar422}};
    for (auto &c : yuv) {
        SCOPED_TRACE(c.extension);
        clipSettings s = record(kClipRaw, c.row, c.width, 240);
        rawVideoClip clip;
        EXPECT_EQ(clip.open(prefix("yuv"), &s), 0);
        // For the third case the settings change from 321 to 320, and the frame below is made at
        // that rounded width, which is the one the writer uses.
        EXPECT_EQ(s.width, 320);
        std::vector<char> frame = frameIn(v4l1::VIDEO_PALETTE_YUV422, 320, 240);
        EXPECT_EQ(clip.writeFrame(frame.data()), 0);
        clip.close();
        std::vector<char> want(c.bytes);
        // The expected bytes come from the conversion functions themselves. The test therefore
        // shows that the writer picks the right one and writes its whole result, not that the
        // conversion is correct.
        c.convert(want.data(), frame.data(), 320, 240);
        std::string got = fixture::readFile(folder_ + "/yuv" + c.extension);
        EXPECT_EQ(got.size(), c.bytes);
        EXPECT_TRUE(got == std::string(want.begin(), want.end()));
    }
    // a file that cannot be created: open fails, every write is reported
    DebugLines debug;
    clipSettings s = record(kClipRaw, 1);
    rawVideoClip clip;
    std::string path = folder_ + "/gone/video.gray";
    // Here open() does report the failure. Writing anyway gives -1 and a message, and the frame is
    // not counted.
    EXPECT_EQ(clip.open(prefix("gone/video"), &s), -1);
    std::vector<char> frame(160 * 120);
    EXPECT_EQ(clip.writeFrame(frame.data()), -1);
    EXPECT_EQ(clip.frameCount(), 0);
    EXPECT_EQ(debug.lines,
              std::vector<std::string>({"open: " + path + ": No such file or directory",
                                        "write: " + path + ": Bad file descriptor"}));
}

} // namespace
