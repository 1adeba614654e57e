/*
 * Writes a clip in three stages that share running byte and frame counts. open() fixes the frame
 * and sound block sizes and writes a header block with zero counts. writeFrame() appends one sound
 * chunk, if there is sound, and one picture chunk, and adds them to the counts. close() rewinds
 * and writes the header block again with the final counts. This works because headers() gives the
 * same length both times, so withSound_ must not change while a clip is open.
 */
#include "aviclip.h"

#include "dspcapture.h"
#include "merovia/videodev.h"

#include <QDebug>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char *const aviVideoClip::kSoundDevice = "/dev/dsp";

namespace
{

// These lengths must match what headers() appends. The main part is 12 for RIFF, 12 for the list
// and 8 + 56 for avih, 88 in all; the picture list is 12 + 56 + 48 = 116 and the sound list 12 +
// 56 + 24 = 92.
constexpr std::uint32_t kMainHeaderBytes = 88, kPictureListBytes = 116, kSoundListBytes = 92,
                        kMoviHeaderBytes = 12, kChunkHeaderBytes = 8;
constexpr std::uint64_t kLargestField = 0xffffffffu;

// Little-endian fields appended to a header block.
struct Bytes {
    // Held by reference, so chained calls append to the caller's vector, which must outlive this
    // helper.
    std::vector<std::uint8_t> &out;
    Bytes &tag(const char *fourcc)
    {
        // Copies exactly four characters, which is why the shorter tag is written "AVI " with a
        // space.
        out.insert(out.end(), fourcc, fourcc + 4);
        return *this;
    }
    Bytes &u32(std::uint32_t v)
    {
        // Lowest byte first: 300 becomes 2C 01 00 00.
        for (int i = 0; i < 4; i++)
            out.push_back(std::uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes &u16(std::uint16_t v)
    {
        out.push_back(std::uint8_t(v));
        out.push_back(std::uint8_t(v >> 8));
        return *this;
    }
    Bytes &zeros(int n)
    {
        out.insert(out.end(), std::size_t(n), 0);
        return *this;
    }
};

std::vector<std::uint8_t> chunkHeader(const char *fourcc, std::uint32_t length)
{
    std::vector<std::uint8_t> out;
    Bytes{out}.tag(fourcc).u32(length);
    return out;
}

} // namespace

aviVideoClip::aviVideoClip() = default;

// A clip left open still gets its final sizes and counts written.
aviVideoClip::~aviVideoClip()
{
    if (opened_)
        close();
}

// A short write counts as a failure just like a negative result; both are reported under the name
// of the step.
bool aviVideoClip::put(const void *data, std::size_t size, const char *what)
{
    ssize_t n = file_->write(data, size);
    if (n >= 0 && std::size_t(n) == size)
        return true;
    report(what, file_->error());
    return false;
}

std::vector<std::uint8_t> aviVideoClip::headers() const
{
    const clipSettings &s = settings_;
    // Whole microseconds: 25 frames a second give 40000 and 30 give 33333. open() keeps fps within
    // 1 to 30, so the division is never by zero.
    std::uint32_t usPerFrame = std::uint32_t(1000000 / s.fps);
    std::uint32_t soundRate = withSound_ ? std::uint32_t(s.bits / 8 * s.channels * s.rate) : 0;
    std::uint32_t blockAlign = std::uint32_t(s.channels * (s.bits / 8));
    // Derived from the frame size: 1327104 bytes at 768 x 576 are 3 bytes a pixel, so 24 bits.
    // With no picture area the format's own ratio is used instead.
    std::uint32_t bitsPerPixel =
        s.width > 0 && s.height > 0
            ? frameSize_ / std::uint32_t(s.width) / std::uint32_t(s.height) * 8
            : std::uint32_t(clipFormatOf(s).numerator * 8 / clipFormatOf(s).denominator);
    std::vector<std::uint8_t> out;
    Bytes b{out};
    // The RIFF size leaves out its own 8 bytes: a silent clip without frames has 204 + 12 - 8 =
    // 208.
    b.tag("RIFF").u32(headerBytes_ + kMoviHeaderBytes + moviBytes_ - 8).tag("AVI ");
    // Leaves out the 12 RIFF bytes before this list and the list's own 8, so a silent clip has 204
    // - 20 = 184.
    b.tag("LIST").u32(headerBytes_ - 20).tag("hdrl");
    b.tag("avih").u32(56).u32(usPerFrame).u32(frameSize_ * std::uint32_t(s.fps) + soundRate);
    b.u32(0).u32(0).u32(std::uint32_t(framesWritten_)).u32(0).u32(withSound_ ? 2 : 1).u32(0);
    b.u32(std::uint32_t(s.width)).u32(std::uint32_t(s.height)).zeros(16);

    b.tag("LIST").u32(kPictureListBytes - 8).tag("strl");
    b.tag("strh").u32(48).tag("vids").u32(0).u32(0).u16(0).u16(0).u32(0);
    b.u32(usPerFrame).u32(1000000).u32(0).u32(std::uint32_t(framesWritten_)).u32(0).u32(0).u32(0);
    b.tag("strf").u32(40).u32(40).u32(std::uint32_t(s.width)).u32(std::uint32_t(s.height));
    b.u16(1).u16(std::uint16_t(bitsPerPixel)).u32(0).u32(frameSize_).zeros(16);

    if (withSound_) {
        b.tag("LIST").u32(kSoundListBytes - 8).tag("strl");
        b.tag("strh").u32(48).tag("auds").u32(0).u32(0).u16(0).u16(0).u32(0);
        b.u32(blockAlign).u32(blockAlign * std::uint32_t(s.rate)).u32(0).u32(soundBytes_);
        b.u32(0).u32(0).u32(blockAlign);
        b.tag("strf").u32(16).u16(1).u16(std::uint16_t(s.channels)).u32(std::uint32_t(s.rate));
        b.u32(blockAlign * std::uint32_t(s.rate)).u16(std::uint16_t(blockAlign));
        b.u16(std::uint16_t(s.bits));
    }
    // The 4 counts the word "movi" itself. The chunks follow directly, so this list has to stay
    // last in the block.
    b.tag("LIST").u32(4 + moviBytes_).tag("movi");
    return out;
}

int aviVideoClip::open(const QString &prefix, clipSettings *settings)
{
    if (opened_)
        close();
    framesWritten_ = 0;
    soundBytes_ = headerBytes_ = moviBytes_ = 0;
    full_ = false;
    const clipFormat &format = clipFormatOf(*settings);
    path_ = takeSettings(prefix, settings, format.extension);
    // A rate outside 1 to 30 is replaced, not clamped to the nearer end.
    if (settings_.fps < 1 || settings_.fps > 30)
        settings_.fps = kDefaultClipFps;
    long long frame = clipFrameBytes(format, settings_.width, settings_.height);
    frameSize_ = frame > 0 && frame < (long long)kLargestField ? std::uint32_t(frame) : 0;
    bytesPerPixel_ = format.numerator;
    palette_ = format.palette;
    rows_.assign(frameSize_, 0);
    opened_ = true;

    if (int error = file_->create(path_, 0600))
        report("open", error);

    // The sound device is set up before the headers, so that they announce
    // only a stream whose block size is known.
    withSound_ = settings_.captureAudio;
    if (withSound_) {
        sound_ = new dspCapture(kSoundDevice);
        if (sound_->configureDevice(&settings_) == 0) {
            qDebug().noquote().nospace()
                << "sound capture: " << kSoundDevice << ": set-up failed, the clip has no sound";
            delete sound_;
            sound_ = nullptr;
            withSound_ = false;
            settings_.captureAudio = false;
        } else {
            soundBlock_ = sound_->blockSize();
        }
    }
    // Must be set before headers() runs, since the size fields are computed from it: 204 bytes
    // without sound, 296 with it.
    headerBytes_ = kMainHeaderBytes + kPictureListBytes + (withSound_ ? kSoundListBytes : 0);
    std::vector<std::uint8_t> block = headers();
    put(block.data(), block.size(), "write avi header");
    return 0;
}

int aviVideoClip::writeFrame(const char *frame)
{
    if (!opened_ || full_)
        return -1;
    // Added up in 64 bits, so the sum cannot wrap before it is compared. Silent 24-bit frames of
    // 768 x 576 take 1327112 bytes each, so 3236 of them fit and the next one is refused.
    std::uint64_t adding = std::uint64_t(frameSize_) + kChunkHeaderBytes;
    if (withSound_)
        adding += std::uint64_t(soundBlock_) + kChunkHeaderBytes;
    // the largest field is the file length less 8
    if (std::uint64_t(headerBytes_) + 4 + moviBytes_ + adding > kLargestField) {
        // Stays set until the next open(), so later frames are refused at once without another
        // report.
        full_ = true;
        report("write frame", EFBIG);
        return -1;
    }
    if (withSound_) {
        auto header = chunkHeader("01wb", std::uint32_t(soundBlock_));
        put(header.data(), header.size(), "write audio header");
        const void *block = sound_->readBlock();
        put(block, std::size_t(soundBlock_), "write audio");
        // The stream header counts sound data alone, while the movi list also counts the 8 header
        // bytes of the chunk.
        soundBytes_ += std::uint32_t(soundBlock_);
        moviBytes_ += std::uint32_t(soundBlock_) + kChunkHeaderBytes;
    }
    // The digits are the stream number: 00 is the picture list and 01 the sound list, in the order
    // headers() writes them.
    auto header = chunkHeader("00db", frameSize_);
    put(header.data(), header.size(), "write frame header");
    switch (palette_) {
    case v4l1::VIDEO_PALETTE_RGB24:
    case v4l1::VIDEO_PALETTE_RGB555:
    case v4l1::VIDEO_PALETTE_RGB32: {
        std::size_t row = std::size_t(settings_.width) * std::size_t(bytesPerPixel_);
        // Turns the picture upside down: with 576 rows, row 575 of the card goes to row 0 of
        // rows_. A row of zero bytes skips the loop.
        for (int r = settings_.height - 1, to = 0; r >= 0 && row; r--, to++)
            std::memcpy(rows_.data() + std::size_t(to) * row, frame + std::size_t(r) * row, row);
        break;
    }
    default:
        std::fprintf(stderr, "%s:%d:%s\n", "avivideoclip", 331, "unsupported video format");
        std::exit(1);
    }
    put(rows_.data(), frameSize_, "write frame");
    framesWritten_++;
    moviBytes_ += frameSize_ + kChunkHeaderBytes;
    return 0;
}

// A second call finds opened_ cleared and does nothing, so an explicit close() followed by the
// destructor writes the headers once.
int aviVideoClip::close()
{
    if (!opened_)
        return 0;
    opened_ = false;
    if (file_->rewind()) {
        // Overwrites the first block in place; a longer or shorter block would run into the chunks
        // or leave old bytes before them.
        std::vector<std::uint8_t> block = headers();
        put(block.data(), block.size(), "write avi header");
    } else {
        report("write avi header", file_->error());
    }
    file_->close();
    if (sound_) {
        sound_->freeBuffer();
        delete sound_;
        sound_ = nullptr;
    }
    rows_.clear();
    // clear() alone would keep the frame buffer's memory allocated.
    rows_.shrink_to_fit();
    return 0;
}
