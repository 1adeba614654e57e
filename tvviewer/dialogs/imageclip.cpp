/*
 * Writes video frames without a container: rawVideoClip appends them to one open file,
 * ppmVideoClip opens, fills and closes a file per frame. For both, open must come first, since it
 * fixes the size and allocates the output buffer that writeFrame converts into. Formats needing no
 * conversion are written straight from the caller's frame. JPEG frames take a further step through
 * libjpeg, whose errors come back by a long jump.
 */
#include "imageclip.h"

#include "pixelformats.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace
{

std::size_t outputBytes(const clipFormat &format, int width, int height)
{
    // A negative count must not reach the cast, where it would become a huge size; it gives 0
    // instead.
    long long n = clipFrameBytes(format, width, height);
    return n > 0 ? std::size_t(n) : 0;
}

} // namespace

int rawVideoClip::open(const QString &prefix, clipSettings *settings)
{
    framesWritten_ = 0;
    const clipFormat &format = clipFormatOf(*settings);
    conversion_ = format.conversion;
    // The rounding must come before takeSettings and outputBytes, so that file, buffer and grab
    // agree on one size. 321x241 becomes 320x241 for planar 4:2:2 and 320x240 for planar 4:2:0.
    if (conversion_ == kConvPlanar422 || conversion_ == kConvPlanar420)
        settings->width &= ~1;
    if (conversion_ == kConvPlanar420)
        settings->height &= ~1;
    path_ = takeSettings(prefix, settings, format.extension);
    outputSize_ = outputBytes(format, settings_.width, settings_.height);
    output_.assign(outputSize_, 0);
    if (int error = file_->create(path_, 0666)) {
        report("open", error);
        return -1;
    }
    return 0;
}

int rawVideoClip::writeFrame(const char *frame)
{
    const int w = settings_.width, h = settings_.height;
    const char *out = frame;
    // Any conversion not named here leaves out pointing at the caller's frame, which is written as
    // delivered.
    switch (conversion_) {
    case kConvSwapRGB24:
        swapRGB24(output_.data(), frame, w, h);
        out = output_.data();
        break;
    case kConvPlanar422:
        packedToPlanar422(output_.data(), frame, w, h);
        out = output_.data();
        break;
    case kConvPlanar420:
        packedToPlanar420(output_.data(), frame, w, h);
        out = output_.data();
        break;
    }
    ssize_t n = file_->write(out, outputSize_);
    // A partial write counts as a failure, and framesWritten_ grows only for whole frames.
    if (n < 0 || std::size_t(n) != outputSize_) {
        report("write", file_->error());
        return -1;
    }
    framesWritten_++;
    return 0;
}

int rawVideoClip::close()
{
    file_->close();
    return 0;
}

int ppmVideoClip::open(const QString &prefix, clipSettings *settings)
{
    framesWritten_ = 0;
    const clipFormat &format = clipFormatOf(*settings);
    std::string name = prefix.toLocal8Bit().toStdString() + "00000";
    if (name.find(format.extension) == std::string::npos)
        name += format.extension;
    takeSettings(prefix, settings, format.extension);
    // The numbered name replaces the path here; fileName_ holds the next file to write, path_ the
    // current one.
    fileName_ = path_ = name;
    outputSize_ = outputBytes(format, settings_.width, settings_.height);
    bytesPerPixel_ = format.numerator;
    output_.assign(outputSize_, 0);
    return 0;
}

// Adds one with carry from the last digit leftwards: video00199.ppm turns both nines into zeros
// and the 1 into 2, giving video00200.ppm. The search takes the last digit in the whole name, so
// an extension must not contain one.
void ppmVideoClip::advanceName(std::string *name)
{
    std::size_t i = name->find_last_of("0123456789");
    if (i == std::string::npos)
        return;
    while ((*name)[i] == '9') {
        (*name)[i] = '0';
        // A name that starts with its digits can carry out at the front; the digits are then all
        // zero already.
        if (i == 0)
            return;
        i--;
    }
    // If the carry has run into a letter, the letter stays and the number has wrapped.
    if ((*name)[i] >= '0' && (*name)[i] <= '8')
        (*name)[i]++;
}

int ppmVideoClip::writeFrame(const char *frame)
{
    const int w = settings_.width, h = settings_.height;
    int index = settings_.formatIndex;
    // Index 0 is the pixmap, 1 the greymap and 2 the JPEG; another index writes nothing and counts
    // no frame.
    if (index < 0 || index > 2)
        return 0;
    // P6 and JCS_RGB both want red first, so these frames are swapped; grey bytes need no change.
    if (index != 1)
        swapRGB24(output_.data(), frame, w, h);
    path_ = fileName_;
    FILE *out = std::fopen(fileName_.c_str(), "w");
    if (!out) {
        report("open", errno);
        return -1;
    }
    // Advanced only once the file is open, so a failed open leaves the number for the next call.
    advanceName(&fileName_);
    bool ok = true;
    if (index == 2) {
        ok = writeJpeg(out);
    } else {
        ok = std::fprintf(out, "%s\n%d %d\n255\n", index == 0 ? "P6" : "P5", w, h) > 0;
        const char *pixels = index == 0 ? output_.data() : frame;
        std::size_t row = std::size_t(w) * std::size_t(index == 0 ? bytesPerPixel_ : 1);
        for (int r = 0; ok && r < h; r++)
            ok = std::fwrite(pixels + std::size_t(r) * row, 1, row, out) == row;
    }
    // errno is saved before fclose can change it. fclose flushes the buffered rest, so a full disk
    // may show only there.
    int error = ok ? 0 : errno;
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok)
        report("write", error ? error : EIO);
    framesWritten_++;
    return 0;
}

namespace
{

struct jpegError {
    // Must stay the first member: libjpeg hands back a pointer to the manager, and jpegFailed
    // casts it to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

// libjpeg does not expect error_exit to return, and its default ends the process; the jump goes
// back to writeJpeg instead.
void jpegFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<jpegError *>(info->err)->back, 1);
}

} // namespace

bool ppmVideoClip::writeJpeg(FILE *out)
{
    jpeg_compress_struct info;
    jpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFailed;
    // Set before the first compressor call, because an error may jump here from then on. The file
    // stays open for writeFrame to close.
    if (setjmp(error.back)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(settings_.width);
    info.image_height = JDIMENSION(settings_.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t(settings_.width) * 3;
    // jpeg_write_scanlines advances next_scanline itself, which ends the loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(output_.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

int ppmVideoClip::close()
{
    output_.clear();
    // clear alone would keep the memory; this asks for its release.
    output_.shrink_to_fit();
    return 0;
}
