// The clip recorder's shared pieces: the clip settings record, the format
// tables of the three clip types, the frame sizes and sound choices the
// recorder offers, and the clip writer interface that the AVI, image
// sequence and raw writers implement.  The recorder (telvanstreamview) fills
// the record from the configuration and hands it to one writer per
// recording.  GUI thread only.
#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <sys/types.h>

class rcfile;

struct clipSettings {
    bool captureVideo = true;
    bool captureAudio = false;
    int clipType = 0;      // 0 AVI file, 1 image sequence, 2 raw frames
    std::string prefix;    // directory and leading part of the file name
    std::string extension; // written by the writer
    int formatIndex = 0;
    int width = 160, height = 120;
    int fps = 10;
    int audioFormat = 1; // 1 mono, 2 stereo
    int channels = 0;    // 0 when sound capture is off
    int bits = 8;
    int rate = 11025;
    bool framesUnlimited = true;
    int frames = 3600;
};

enum clipTypeIndex : int { kClipAvi = 0, kClipImages = 1, kClipRaw = 2, kClipTypeCount = 3 };

// Conversions of the raw writer.
enum clipConversion : int {
    kConvNone = 0,
    kConvSwapRGB24 = 1,
    kConvPlanar422 = 2,
    kConvPlanar420 = 3
};

struct clipFormat {
    const char *extension;
    const char *description;
    int palette;
    int numerator, denominator; // bytes per pixel
    int conversion;
    bool picture, sound;
};

struct clipTypeRow {
    const char *name;
    const clipFormat *formats;
    int count;
};
extern const clipTypeRow clipTypes[kClipTypeCount];

struct clipResolution {
    int width, height;
};
constexpr int kClipResolutionCount = 7;
extern const clipResolution clipResolutions[kClipResolutionCount];

struct clipChoice {
    const char *text;
    int value;
};
constexpr int kSampleRateCount = 3, kSampleSizeCount = 2, kAudioModeCount = 2;
extern const clipChoice clipSampleRates[kSampleRateCount];
extern const clipChoice clipSampleSizes[kSampleSizeCount];
extern const clipChoice clipAudioModes[kAudioModeCount];

// The frame rate used when the configuration holds none in 1..30.
constexpr int kDefaultClipFps = 10;

// The record as the configuration fills it, with out-of-range stored
// values brought back: a frame rate outside 1..30 becomes 10, a clip type
// outside 0..2 counts as 0, a negative format index as the type's last row.
clipSettings clipSettingsFrom(const rcfile &config);
// The format row of the record's type and index (the type's last row for
// an index outside it).
const clipFormat &clipFormatOf(const clipSettings &settings);
// width x height x numerator / denominator, or -1 when it overflows.
long long clipFrameBytes(const clipFormat &format, int width, int height);

// The writers' file seam: the AVI and raw writers create, write, rewind and
// close their file through it; tests put a counting sink in its place.
class clipFile
{
  public:
    virtual ~clipFile() = default;
    virtual int create(const std::string &path, int mode) = 0; // 0 or errno
    virtual ssize_t write(const void *data, std::size_t size) = 0;
    virtual bool rewind() = 0;
    virtual void close() = 0;
    virtual int error() const = 0; // errno of the last failure
};

class videoClip
{
  public:
    videoClip();
    virtual ~videoClip();
    videoClip(const videoClip &) = delete;
    videoClip &operator=(const videoClip &) = delete;

    virtual int open(const QString &prefix, clipSettings *settings) = 0;
    virtual int writeFrame(const char *frame) = 0;
    virtual int close() = 0;
    virtual int frameCount() { return framesWritten_; }
    // True once the clip cannot take another frame (its sizes are full).
    virtual bool full() const { return false; }

    // Puts another file behind the writer (before open); the writer owns it.
    void setFile(clipFile *file);
    const std::string &path() const { return path_; }

  protected:
    // The prefix followed by the extension unless it holds the extension
    // anywhere; copies the extension into the caller's record and the
    // record into the writer.
    std::string takeSettings(const QString &prefix, clipSettings *settings, const char *extension);
    // "what: path: error" on the debug stream.
    void report(const char *what, int error) const;

    clipFile *file_;
    std::string path_;
    clipSettings settings_;
    int framesWritten_ = 0;
};

// Writers by clip type; null for a type outside 0..2.
videoClip *makeVideoClip(int clipType);
