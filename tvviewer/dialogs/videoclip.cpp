/*
 * Turns the stored configuration into a settings record, looks up the format row that record
 * selects, and gives the clip writers their common base. Type and format are plain indexes into
 * the tables below, so the order of the rows is part of what a stored configuration means. A
 * writer from makeVideoClip() starts with a POSIX file behind it, which setFile() can replace
 * before the clip is opened. takeSettings() returns the path without storing it, while report()
 * prints path_, so a writer has to set path_ before it reports an error.
 */
#include "videoclip.h"

#include "aviclip.h"
#include "imageclip.h"
#include "merovia/videodev.h"
#include "rcfile.h"

#include <QDebug>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace v4l1;

namespace
{

// The row counts in clipTypes are written by hand and must follow any row added or removed here.
// The last row also serves as the fallback for a bad index.
const clipFormat kAviFormats[] = {
    {".avi", "15 bit palette", VIDEO_PALETTE_RGB555, 2, 1, kConvNone, true, true},
    {".avi", "24 bit palette", VIDEO_PALETTE_RGB24, 3, 1, kConvSwapRGB24, true, true},
    {".avi", "32 bit palette", VIDEO_PALETTE_RGB32, 4, 1, kConvSwapRGB24, true, true},
};
const clipFormat kImageFormats[] = {
    {".ppm", "ppm files (24 bit)", VIDEO_PALETTE_RGB24, 3, 1, kConvSwapRGB24, true, false},
    {".pgm", "pgm files (8 bit)", VIDEO_PALETTE_GREY, 1, 1, kConvNone, true, false},
    {".jpeg", "jpeg files (24 bit)", VIDEO_PALETTE_RGB24, 3, 1, kConvSwapRGB24, true, false},
};
// Both YUV rows capture the same palette and differ in the conversion. The fraction gives the size
// per pixel: at 320x240 the 3/2 row needs 115200 bytes and the 2/1 row 153600.
const clipFormat kRawFormats[] = {
    {".rgb", "24 bit palette ", VIDEO_PALETTE_RGB24, 3, 1, kConvSwapRGB24, true, false},
    {".gray", "grey palette", VIDEO_PALETTE_GREY, 1, 1, kConvNone, true, false},
    {".411", "YUV411", VIDEO_PALETTE_YUV422, 3, 2, kConvPlanar420, true, false},
    {".422", "YUV422", VIDEO_PALETTE_YUV422, 2, 1, kConvPlanar422, true, false},
    {".raw", "raw data", VIDEO_PALETTE_RAW, 1, 1, kConvNone, true, false},
};

// The system's files.
class posixClipFile : public clipFile
{
  public:
    ~posixClipFile() override { close(); }
    // Closes a file still open from an earlier create(), so the object can be reused without
    // leaking a descriptor. An existing file at the path is emptied.
    int create(const std::string &path, int mode) override
    {
        close();
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, mode);
        return fd_ < 0 ? (error_ = errno) : 0;
    }
    // A short write does not set errno, so it is recorded as a full disk. The caller has to
    // compare the returned count with the size to notice it.
    ssize_t write(const void *data, std::size_t size) override
    {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0)
            error_ = errno;
        else if (std::size_t(n) != size)
            error_ = ENOSPC;
        return n;
    }
    // Later writes overwrite from the first byte; the file keeps its length.
    bool rewind() override
    {
        if (::lseek(fd_, 0, SEEK_SET) == 0)
            return true;
        error_ = errno;
        return false;
    }
    void close() override
    {
        if (fd_ >= 0)
            ::close(fd_);
        // Marks the file as closed, so a second close() or the destructor cannot close a
        // descriptor number that has been reused since.
        fd_ = -1;
    }
    int error() const override { return error_; }

  private:
    int fd_ = -1;
    int error_ = 0;
};

} // namespace

const clipTypeRow clipTypes[kClipTypeCount] = {
    {"avi video+audio", kAviFormats, 3},
    {"file streaming", kImageFormats, 3},
    {"raw video data", kRawFormats, 5},
};

const clipResolution clipResolutions[kClipResolutionCount] = {
    {160, 120}, {192, 144}, {320, 240}, {384, 288}, {400, 300}, {640, 480}, {768, 576}};

const clipChoice clipSampleRates[kSampleRateCount] = {
    {"11025", 11025}, {"22050", 22050}, {"44100", 44100}};
const clipChoice clipSampleSizes[kSampleSizeCount] = {{" 8", 8}, {"16", 16}};
const clipChoice clipAudioModes[kAudioModeCount] = {{"mono", 1}, {"stereo", 2}};

clipSettings clipSettingsFrom(const rcfile &config)
{
    clipSettings s;
    s.captureVideo = config.vc_videocapture;
    s.captureAudio = config.vc_audiocapture;
    // Settled before the format index, because a negative index is resolved against the row count
    // of this type.
    s.clipType = config.vc_video_clip >= 0 && config.vc_video_clip < kClipTypeCount
                     ? config.vc_video_clip
                     : kClipAvi;
    s.prefix = config.vc_tempName.toLocal8Bit().toStdString();
    s.formatIndex = config.vc_format;
    // For raw clips -1 becomes 5 - 1 = 4, the ".raw" row. An index that is too large stays as it
    // is and is brought back in clipFormatOf().
    if (s.formatIndex < 0)
        s.formatIndex = clipTypes[s.clipType].count - 1;
    s.width = config.vc_width;
    s.height = config.vc_height;
    s.fps = config.vc_fps >= 1 && config.vc_fps <= 30 ? config.vc_fps : kDefaultClipFps;
    s.audioFormat = config.vc_audioformat;
    s.channels = config.vc_audiocapture ? config.vc_channels : 0;
    s.bits = config.vc_bits;
    s.rate = config.vc_rate;
    s.framesUnlimited = config.vc_frames_unlimited != 0;
    s.frames = config.vc_frames;
    return s;
}

// With type 0 and index 9 this returns row 2. The reference points into a static table, so it
// stays valid after the settings are gone.
const clipFormat &clipFormatOf(const clipSettings &settings)
{
    const clipTypeRow &type =
        clipTypes[settings.clipType >= 0 && settings.clipType < kClipTypeCount ? settings.clipType
                                                                               : 0];
    int i = settings.formatIndex;
    return type.formats[i >= 0 && i < type.count ? i : type.count - 1];
}

long long clipFrameBytes(const clipFormat &format, int width, int height)
{
    if (width < 0 || height < 0 || width > 65535 || height > 65535)
        return -1;
    // The cast comes first so the product is formed in long long, and the division comes last
    // because 3 / 2 alone would give 1. Odd sizes round down: 161x121 at 3/2 gives 29221.
    return (long long)width * height * format.numerator / format.denominator;
}

videoClip::videoClip() : file_(new posixClipFile) {}

videoClip::~videoClip()
{
    delete file_;
}

// Takes ownership and destroys the previous file object, which for the POSIX one also closes its
// descriptor.
void videoClip::setFile(clipFile *file)
{
    delete file_;
    file_ = file;
}

std::string videoClip::takeSettings(const QString &prefix, clipSettings *settings,
                                    const char *extension)
{
    std::string path = prefix.toLocal8Bit().toStdString();
    // "clip" becomes "clip.avi", while "clip.avi" stays as it is.
    if (path.find(extension) == std::string::npos)
        path += extension;
    // Set before the copy, so the caller's record and the writer's own both hold the extension.
    settings->extension = extension;
    settings_ = *settings;
    return path;
}

void videoClip::report(const char *what, int error) const
{
    qDebug().noquote().nospace() << what << ": " << QString::fromLocal8Bit(path_.c_str()) << ": "
                                 << QString::fromLocal8Bit(std::strerror(error));
}

// The caller owns the writer and must check for null.
videoClip *makeVideoClip(int clipType)
{
    switch (clipType) {
    case kClipAvi:
        return new aviVideoClip;
    case kClipImages:
        return new ppmVideoClip;
    case kClipRaw:
        return new rawVideoClip;
    }
    return nullptr;
}
