// The Open Sound System requests the viewer uses on the mixer devices and on
// "/dev/dsp", with their records and values, written from the published OSS
// programmer's description.  They are passed to devio::ioctl().
#pragma once

#include <sys/ioctl.h>

namespace oss
{

enum : int {
    SOUND_MIXER_NRDEVICES = 25,
    SOUND_MIXER_VOLUME = 0,
    SOUND_MIXER_BASS = 1,
    SOUND_MIXER_TREBLE = 2,
    SOUND_MIXER_SYNTH = 3,
    SOUND_MIXER_PCM = 4,
    SOUND_MIXER_SPEAKER = 5,
    SOUND_MIXER_LINE = 6,
    SOUND_MIXER_MIC = 7,
    SOUND_MIXER_CD = 8,
    SOUND_MIXER_IMIX = 9,
    SOUND_MIXER_ALTPCM = 10,
    SOUND_MIXER_RECLEV = 11,
    SOUND_MIXER_IGAIN = 12,
    SOUND_MIXER_OGAIN = 13,
    SOUND_MIXER_LINE1 = 14,
    SOUND_MIXER_LINE2 = 15,
    SOUND_MIXER_LINE3 = 16,
    // the masks, read with MIXER_READ of these numbers
    SOUND_MIXER_RECSRC = 0xff,
    SOUND_MIXER_DEVMASK = 0xfe,
    SOUND_MIXER_RECMASK = 0xfd,
    SOUND_MIXER_CAPS = 0xfc,
    SOUND_MIXER_STEREODEVS = 0xfb,
};

// The driver information record of SOUND_MIXER_INFO (92 bytes).
struct mixer_info {
    char id[16];
    char name[32];
    int modify_counter;
    int fillers[10];
};
static_assert(sizeof(mixer_info) == 92, "the OSS mixer information record is 92 bytes");

constexpr unsigned long MIXER_READ(int channel)
{
    return _IOR('M', channel, int);
}
constexpr unsigned long MIXER_WRITE(int channel)
{
    return _IOWR('M', channel, int);
}
constexpr unsigned long SOUND_MIXER_READ_DEVMASK = _IOR('M', SOUND_MIXER_DEVMASK, int);
constexpr unsigned long SOUND_MIXER_READ_RECMASK = _IOR('M', SOUND_MIXER_RECMASK, int);
constexpr unsigned long SOUND_MIXER_READ_RECSRC = _IOR('M', SOUND_MIXER_RECSRC, int);
constexpr unsigned long SOUND_MIXER_READ_STEREODEVS = _IOR('M', SOUND_MIXER_STEREODEVS, int);
constexpr unsigned long SOUND_MIXER_WRITE_RECSRC = _IOWR('M', SOUND_MIXER_RECSRC, int);
constexpr unsigned long SOUND_MIXER_INFO = _IOR('M', 101, mixer_info);

constexpr unsigned long SNDCTL_DSP_SPEED = _IOWR('P', 2, int);
constexpr unsigned long SNDCTL_DSP_GETBLKSIZE = _IOWR('P', 4, int);
constexpr unsigned long SNDCTL_DSP_SETFMT = _IOWR('P', 5, int);
constexpr unsigned long SNDCTL_DSP_CHANNELS = _IOWR('P', 6, int);
constexpr unsigned long SNDCTL_DSP_SETTRIGGER = _IOW('P', 16, int);

enum : int { AFMT_U8 = 8, AFMT_S16_LE = 16 };
enum : int { PCM_ENABLE_INPUT = 1, PCM_ENABLE_OUTPUT = 2 };

} // namespace oss
