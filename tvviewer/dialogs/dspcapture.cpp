/*
 * Records sound from an OSS device in blocks of the size the driver reports. The constructor opens
 * the device, configureDevice must then succeed before readBlock has a buffer to fill, and the
 * destructor closes the device and frees that buffer. The settings record carries the request in
 * and the driver's answer out. The silence byte chosen during setup is what readBlock falls back
 * on when a read fails.
 */
#include "dspcapture.h"

#include "merovia/devio.h"
#include "merovia/soundcard.h"
#include "videoclip.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

// Blocks above this are refused: the device's answer sizes the buffer.
constexpr int kMaxBlock = 1 << 20;

dspCapture::dspCapture(const char *device)
{
    fd_ = devio::open(device, O_RDONLY);
    if (fd_ < 0)
        std::fprintf(stderr, "%s: %s: %s\n", "open", device, std::strerror(errno));
}

dspCapture::~dspCapture()
{
    if (fd_ >= 0)
        devio::close(fd_);
    freeBuffer();
}

int dspCapture::configureDevice(clipSettings *settings)
{
    auto fail = [settings] {
        settings->channels = 0;
        settings->bits = 0;
        settings->rate = 0;
        return 0;
    };
    int format = 0;
    bool sixteen = false;
    if (settings->bits == 16) {
        format = oss::AFMT_S16_LE;
        // The driver writes back the format it chose, so a successful call is not enough: the
        // value must also still be the one asked for.
        sixteen =
            devio::ioctl(fd_, oss::SNDCTL_DSP_SETFMT, &format) == 0 && format == oss::AFMT_S16_LE;
        if (!sixteen) {
            std::fprintf(stderr, "no 16 bit sound, trying 8 bit...\n");
            // The record must follow the fallback, since the silence byte below is chosen from it.
            settings->bits = 8;
        }
    } else if (settings->bits != 8) {
        std::fprintf(stderr, "%d bit sound not supported\n", settings->bits);
        return fail();
    }
    if (!sixteen) {
        format = oss::AFMT_U8;
        if (devio::ioctl(fd_, oss::SNDCTL_DSP_SETFMT, &format) != 0 || format != oss::AFMT_U8) {
            std::fprintf(stderr, "Oops: no 8 bit sound ?\n");
            return fail();
        }
    }
    // Both calls overwrite the record with what the driver took, so a request for 44100 may come
    // back slightly different. The block size is asked for last because it can depend on format,
    // channels and rate.
    devio::ioctl(fd_, oss::SNDCTL_DSP_CHANNELS, &settings->channels);
    devio::ioctl(fd_, oss::SNDCTL_DSP_SPEED, &settings->rate);
    if (devio::ioctl(fd_, oss::SNDCTL_DSP_GETBLKSIZE, &blockSize_) != 0 || blockSize_ <= 0 ||
        blockSize_ > kMaxBlock) {
        blockSize_ = 0;
        return fail();
    }
    freeBuffer();
    buffer_ = new unsigned char[std::size_t(blockSize_)];
    // Unsigned 8 bit samples rest at the midpoint 0x80, signed 16 bit samples at 0.
    silence_ = settings->bits == 8 ? 0x80 : 0;
    // Input is first held off and then enabled, so capture starts here.
    int trigger = ~oss::PCM_ENABLE_INPUT;
    devio::ioctl(fd_, oss::SNDCTL_DSP_SETTRIGGER, &trigger);
    trigger = oss::PCM_ENABLE_INPUT;
    devio::ioctl(fd_, oss::SNDCTL_DSP_SETTRIGGER, &trigger);
    return fd_;
}

const void *dspCapture::readBlock()
{
    if (!buffer_)
        return nullptr;
    ssize_t n = devio::read(fd_, buffer_, std::size_t(blockSize_));
    if (n != blockSize_) {
        // errno is set only when read returns a negative value; a short count is reported as EIO.
        // Either way the whole block turns silent, so 1000 bytes of a 4096 byte block are dropped
        // too.
        int error = n < 0 ? errno : EIO;
        std::fprintf(stderr, "read /dev/dsp: %s\n", std::strerror(error));
        std::memset(buffer_, silence_, std::size_t(blockSize_));
    }
    return buffer_;
}

void dspCapture::freeBuffer()
{
    delete[] buffer_;
    // The null makes a second call harmless and readBlock return null.
    buffer_ = nullptr;
}
