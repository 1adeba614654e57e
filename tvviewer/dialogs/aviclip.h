// The AVI clip writer (clip type 0): one RIFF AVI file with one
// uncompressed picture stream and, when the record asks for sound, a PCM
// stream whose blocks from "/dev/dsp" precede each frame.  No index; the
// sizes and counts are filled in at close by writing the header block again
// at the start of the file.  Rows are stored bottom row first; 15-bit rows
// are little-endian words, 24-bit rows blue, green, red and 32-bit rows
// blue, green, red, pad, each as the card delivers them.  Every size field
// is 32 bits: a frame that would carry one past 2^32 - 1 is refused, the
// clip is full and closes valid.  GUI thread.
#pragma once

#include "videoclip.h"

#include <cstdint>
#include <vector>

class dspCapture;

class aviVideoClip : public videoClip
{
  public:
    aviVideoClip();
    ~aviVideoClip() override;

    int open(const QString &prefix, clipSettings *settings) override;
    int writeFrame(const char *frame) override;
    int close() override;
    bool full() const override { return full_; }

    // The sound device the writer records from.
    static const char *const kSoundDevice;

  private:
    std::vector<std::uint8_t> headers() const;
    bool put(const void *data, std::size_t size, const char *what);

    std::uint32_t headerBytes_ = 0, soundBytes_ = 0, moviBytes_ = 0;
    std::uint32_t frameSize_ = 0;
    int bytesPerPixel_ = 0;
    std::vector<char> rows_; // the frame, bottom row first
    int palette_ = 0;
    dspCapture *sound_ = nullptr;
    int soundBlock_ = 0;
    bool withSound_ = false;
    bool full_ = false, opened_ = false;
};
