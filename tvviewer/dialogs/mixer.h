// One OSS sound mixer device: the process-wide probe of "/dev/mixer" to
// "/dev/mixer3", the channels a device has, their volumes and the recording
// sources.  Failures are one "Warning: mixer: " line on standard error and
// 0, false or none for the caller.  Channel 255 means no channel.
// GUI thread only; the probe state is not locked.
#pragma once

class mixer
{
  public:
    explicit mixer(int cardId);
    ~mixer();
    mixer(const mixer &) = delete;
    mixer &operator=(const mixer &) = delete;

    // The number of usable devices; probes unless a probe found some.
    static int scanDevices();
    // The driver's name of a usable device (card id below scanDevices()),
    // null when it gave none or the id names no usable device.
    static const char *deviceName(int cardId);

    static int channelIndex(const char *label); // 255 when no label matches
    const char *firstChannel(int *channel, bool onlyRecordable);
    const char *nextChannel(int *channel, bool onlyRecordable);
    bool isStereo(int channel) const { return bit(stereodevs_, channel); }
    bool isRecordable(int channel) const { return bit(recmask_, channel); }
    bool isRecordSource(int channel) const { return bit(recmask_ & recsrc_, channel); }
    bool setRecordSource(int channel, bool on);
    void setVolume(int channel, int value, int which);
    void setStereoVolume(int channel, int right, int left);
    int getVolume(int channel, int which);

    bool hasDevice() const { return fd_ >= 0; }
    static constexpr int kNoChannel = 255;

  private:
    static bool bit(unsigned mask, int channel)
    {
        return channel >= 0 && channel < 32 && (mask >> channel & 1u);
    }
    void writeVolume(int channel);

    int volume_ = 0; // left in bits 0-7, right in bits 8-15
    int fd_ = -1;
    unsigned devmask_ = 0, recmask_ = 0, recsrc_ = 0, stereodevs_ = 0;
    int cursor_ = -1;
};
