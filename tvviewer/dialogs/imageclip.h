// The raw and image-sequence clip writers.  rawVideoClip (clip type 2)
// writes every frame back to back into one headerless file, laid out as
// the chosen raw format says (".rgb" red, green, blue; ".gray" and ".raw"
// as delivered; ".411" planar 4:2:0; ".422" planar 4:2:2).  The two YUV
// layouts take pixels in pairs (and 4:2:0 rows in pairs): an odd width,
// and for ".411" an odd height, is rounded down to even at open, in the
// caller's record too, so the grab is made at the size written.
// ppmVideoClip (clip type 1) writes each frame into a file of its own,
// numbered from 00000: a P6 pixmap, a P5 greymap or a baseline JPEG of
// quality 75.  GUI thread.
#pragma once

#include "videoclip.h"

#include <vector>

class rawVideoClip : public videoClip
{
  public:
    int open(const QString &prefix, clipSettings *settings) override;
    int writeFrame(const char *frame) override;
    int close() override;

  private:
    int conversion_ = kConvNone;
    std::size_t outputSize_ = 0;
    std::vector<char> output_;
};

class ppmVideoClip : public videoClip
{
  public:
    int open(const QString &prefix, clipSettings *settings) override;
    int writeFrame(const char *frame) override;
    int close() override;

    const std::string &fileName() const { return fileName_; }
    // The next name of the sequence: the number before the extension plus
    // one, wrapping within its digits (video99999 -> video00000).
    static void advanceName(std::string *name);

  private:
    bool writeJpeg(FILE *out);

    std::string fileName_;
    std::size_t outputSize_ = 0;
    int bytesPerPixel_ = 0;
    std::vector<char> output_;
};
