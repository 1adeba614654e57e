// Sound capture from an OSS sound device for the AVI clip writer: opens the
// device for reading, sets sample format, channels and rate from the clip
// settings record, learns the block size, starts the input and hands out
// one full block per call.  The device is reached through the device seam
// (devio), so tests record from the emulated "/dev/dsp".  GUI thread.
#pragma once

struct clipSettings;

class dspCapture
{
  public:
    explicit dspCapture(const char *device);
    ~dspCapture();
    dspCapture(const dspCapture &) = delete;
    dspCapture &operator=(const dspCapture &) = delete;

    // Sets the device up from the record's bits, channels and rate and
    // writes back what the device took; the descriptor, or 0 on failure
    // (the record's channels, bits and rate then 0).
    int configureDevice(clipSettings *settings);
    // One block of sound; a read that falls short is reported ("read
    // /dev/dsp") and gives a silent block, so the clip carries on.
    const void *readBlock();
    void freeBuffer();
    int blockSize() const { return blockSize_; }

  private:
    int fd_ = -1;
    int blockSize_ = 0;
    unsigned char *buffer_ = nullptr;
    int silence_ = 0; // the byte of a silent sample
};
