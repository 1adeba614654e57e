/*
 * Controls sound levels and recording sources through up to four OSS mixer devices. A probe shared
 * by the whole process maps card ids to the devices that opened, and each mixer object then opens
 * one of them and reads its channel masks. Channel walking works on those masks and a cursor,
 * without touching the device. Volume calls share one packed word per object, holding both sides
 * of the last level read or written.
 */
#include "mixer.h"

#include "merovia/devio.h"
#include "merovia/soundcard.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>

namespace
{

const char *const kPaths[4] = {"/dev/mixer", "/dev/mixer1", "/dev/mixer2", "/dev/mixer3"};

// Indexed by OSS channel number; a null entry is a channel without a label.
const char *const kLabels[oss::SOUND_MIXER_NRDEVICES] = {
    "Volume", "Bass",  "Treble", "Synth", "Pcm",   "Speaker", "Line In", "Microphone", "CD",
    "Mix",    "Pcm2",  "RecMon", "IGain", "OGain", "Line1",   "Line2",   "Line3",      nullptr,
    nullptr,  nullptr, nullptr,  nullptr, nullptr, nullptr,   nullptr};

// The probe, once per process.
struct Probe {
    bool done = false;
    int usable = 0;
    int list[4] = {0, 0, 0, 0};           // card id -> device number
    oss::mixer_info *info[4] = {nullptr}; // per device number, kept for the process
};
Probe probe;

void warn(const char *text)
{
    std::fprintf(stderr, "Warning: mixer: %s\n", text);
}

// Card ids are packed without gaps: if only /dev/mixer and /dev/mixer2 open, the list starts 0, 2
// and card 1 means device 2.
void runProbe()
{
    for (int n = 0; n < 4; n++) {
        int fd = devio::open(kPaths[n], O_RDONLY);
        if (fd < 0)
            continue;
        if (!probe.info[n])
            probe.info[n] = new oss::mixer_info();
        // Cleared first, so that a failed info call leaves an empty name and not an old one.
        std::memset(probe.info[n], 0, sizeof *probe.info[n]);
        devio::ioctl(fd, oss::SOUND_MIXER_INFO, probe.info[n]); // its outcome does not matter
        probe.info[n]->name[sizeof probe.info[n]->name - 1] = 0;
        devio::close(fd);
        if (probe.usable < 4)
            probe.list[probe.usable++] = n;
    }
    probe.done = true;
}

} // namespace

int mixer::scanDevices()
{
    // A count above zero is kept for the process. While no card has been found, each call probes
    // again, whereas the constructor probes only if no probe has run yet.
    if (probe.usable > 0)
        return probe.usable;
    probe.usable = 0;
    runProbe();
    return probe.usable;
}

const char *mixer::deviceName(int cardId)
{
    if (cardId < 0 || cardId >= probe.usable)
        return nullptr;
    // The returned name lies in the probe's own record, so the caller must not free it.
    oss::mixer_info *info = probe.info[probe.list[cardId]];
    return info ? info->name : nullptr;
}

mixer::mixer(int cardId)
{
    if (!probe.done)
        runProbe();
    if (cardId < 0 || cardId >= probe.usable) {
        warn("Wrong card id given!");
        return;
    }
    int n = probe.list[cardId];
    fd_ = devio::open(kPaths[n], O_RDONLY);
    if (fd_ < 0) {
        std::fprintf(stderr, "Warning: mixer: Error opening mixer device %d\n", n);
        return;
    }
    struct Mask {
        unsigned long request;
        unsigned *mask;
        const char *message;
    };
    const Mask masks[] = {
        {oss::SOUND_MIXER_READ_DEVMASK, &devmask_, "Error mixer read devmask"},
        {oss::SOUND_MIXER_READ_RECMASK, &recmask_, "Error mixer read recmask"},
        {oss::SOUND_MIXER_READ_RECSRC, &recsrc_, "Error mixer read recscr"},
        {oss::SOUND_MIXER_READ_STEREODEVS, &stereodevs_, "Error mixer read stereodevs"},
    };
    for (const Mask &m : masks) {
        int value = 0;
        if (devio::ioctl(fd_, m.request, &value) < 0) {
            warn(m.message);
            *m.mask = 0;
            devio::close(fd_);
            // Marks the device closed, so the destructor does not close it a second time.
            fd_ = -1;
            return;
        }
        *m.mask = unsigned(value);
    }
}

mixer::~mixer()
{
    if (fd_ >= 0)
        devio::close(fd_);
}

int mixer::channelIndex(const char *label)
{
    // A null label ends the loop at once and gives kNoChannel. Case is ignored, so "line in" finds
    // channel 6.
    for (int i = 0; label && i < oss::SOUND_MIXER_NRDEVICES; i++)
        if (kLabels[i] && strcasecmp(kLabels[i], label) == 0)
            return i;
    return kNoChannel;
}

const char *mixer::firstChannel(int *channel, bool onlyRecordable)
{
    cursor_ = -1;
    return nextChannel(channel, onlyRecordable);
}

// Continues after cursor_, so a walk begins with firstChannel. With a device mask of 0x11 it gives
// Volume (0), then Pcm (4), then null.
const char *mixer::nextChannel(int *channel, bool onlyRecordable)
{
    for (int i = cursor_ + 1; i < oss::SOUND_MIXER_NRDEVICES; i++) {
        if (!bit(devmask_, i) || (onlyRecordable && !bit(recmask_, i)))
            continue;
        cursor_ = i;
        *channel = i;
        return kLabels[i]; // none for a channel without label: the list ends there
    }
    // Parked at the end, so further calls keep returning null until firstChannel resets the
    // cursor.
    cursor_ = oss::SOUND_MIXER_NRDEVICES;
    *channel = 0;
    return nullptr;
}

bool mixer::setRecordSource(int channel, bool on)
{
    if (channel == kNoChannel)
        return false;
    // The range keeps the shift within the mask's 32 bits; a channel outside it changes no bit.
    if (channel >= 0 && channel < 32) {
        if (on)
            recsrc_ |= 1u << channel;
        else
            recsrc_ &= ~(1u << channel);
    }
    int value = int(recsrc_);
    if (devio::ioctl(fd_, oss::SOUND_MIXER_WRITE_RECSRC, &value) < 0) {
        warn("Error mixer write recsource");
        return false;
    }
    // The mask is read back because the driver decides which sources are really on. Adding CD
    // (0x100) to Line In (0x40) writes 0x140, but a card with a single source may answer 0x100.
    value = 0;
    if (devio::ioctl(fd_, oss::SOUND_MIXER_READ_RECSRC, &value) < 0) {
        warn("Error mixer read recsource");
        return false;
    }
    recsrc_ = unsigned(value);
    return true;
}

void mixer::writeVolume(int channel)
{
    if (channel == kNoChannel)
        return;
    // The driver gets the address of volume_ and may put the level it really set there, so a later
    // read without a channel sees that.
    if (channel < 0 || channel >= oss::SOUND_MIXER_NRDEVICES ||
        devio::ioctl(fd_, oss::MIXER_WRITE(channel), &volume_) < 0)
        std::fprintf(stderr, "Warning: mixer: Error mixer write volume to dev %d\n", channel);
}

// The left level is the low byte, the right one the byte above: 80 for side 1 turns 0x3232 into
// 0x3250. The other side comes from volume_, which all channels share, so read the same channel
// first when that side must be kept.
void mixer::setVolume(int channel, int value, int which)
{
    int byte = value & 0xff;
    if (which == 1)
        volume_ = (volume_ & ~0xff) | byte;
    else if (which == 2)
        volume_ = (volume_ & ~0xff00) | byte << 8;
    else
        volume_ = (volume_ & ~0xffff) | byte | byte << 8;
    writeVolume(channel);
}

void mixer::setStereoVolume(int channel, int right, int left)
{
    // Right comes before left in the arguments but goes into the higher byte: right 60 and left 40
    // give 0x3c28.
    volume_ = (volume_ & ~0xffff) | (left & 0xff) | (right & 0xff) << 8;
    writeVolume(channel);
}

int mixer::getVolume(int channel, int which)
{
    // With kNoChannel the device is not asked and the answer comes from volume_. Reading side 1 of
    // a channel and then side 2 of kNoChannel thus gives both levels from one device call.
    if (channel != kNoChannel) {
        if (channel < 0 || channel >= oss::SOUND_MIXER_NRDEVICES ||
            devio::ioctl(fd_, oss::MIXER_READ(channel), &volume_) < 0) {
            warn("Error mixer read volume");
            return 0;
        }
    }
    if (which == 1)
        return volume_ & 0xff;
    if (which == 2)
        return (volume_ >> 8) & 0xff;
    // One return value cannot hold two sides, so anything but 1 or 2 warns and gives 0.
    warn("Can not get VOL_BOTH!");
    return 0;
}
