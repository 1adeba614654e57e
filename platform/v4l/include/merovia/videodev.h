// The Video4Linux API 1 as the viewer and tunerprep use it: the video
// device's requests, their records and flag values, written from the
// published description of the kernel's video device interface.  The
// records are passed to devio::ioctl() on an open video device.
#pragma once

#include <cstdint>
#include <sys/ioctl.h>

namespace v4l1
{

// video_capability.type
enum : int {
    VID_TYPE_CAPTURE = 1,
    VID_TYPE_TUNER = 2,
    VID_TYPE_TELETEXT = 4,
    VID_TYPE_OVERLAY = 8,
    VID_TYPE_CHROMAKEY = 16,
    VID_TYPE_CLIPPING = 32,
    VID_TYPE_FRAMERAM = 64,
    VID_TYPE_SCALES = 128,
    VID_TYPE_MONOCHROME = 256,
    VID_TYPE_SUBCAPTURE = 512,
};

struct video_capability {
    char name[32];
    int type;
    int channels;
    int audios;
    int maxwidth;
    int maxheight;
    int minwidth;
    int minheight;
};

// video_channel.flags and .type
enum : std::uint32_t { VIDEO_VC_TUNER = 1, VIDEO_VC_AUDIO = 2 };
// Unlike the flags above, these are plain numbers to compare, not bits to combine.
enum : std::uint16_t { VIDEO_TYPE_TV = 1, VIDEO_TYPE_CAMERA = 2 };

struct video_channel {
    int channel;
    char name[32];
    int tuners;
    std::uint32_t flags;
    std::uint16_t type;
    std::uint16_t norm;
};

// video_tuner.flags and .mode (the norms)
enum : std::uint32_t {
    VIDEO_TUNER_PAL = 1,
    VIDEO_TUNER_NTSC = 2,
    VIDEO_TUNER_SECAM = 4,
    VIDEO_TUNER_LOW = 8,
    VIDEO_TUNER_NORM = 16,
    VIDEO_TUNER_STEREO_ON = 128,
    VIDEO_TUNER_RDS_ON = 256,
    VIDEO_TUNER_MBS_ON = 512,
};
// Modes count from 0 while the tuner flags are bits. For the three norms the flag is 1 << mode, so
// SECAM is mode 2 and flag 4. This does not extend to AUTO: 1 << 3 is VIDEO_TUNER_LOW.
enum : std::uint16_t {
    VIDEO_MODE_PAL = 0,
    VIDEO_MODE_NTSC = 1,
    VIDEO_MODE_SECAM = 2,
    VIDEO_MODE_AUTO = 3,
};

struct video_tuner {
    int tuner;
    char name[32];
    // The width of unsigned long makes this record 52 bytes on i386 and 64 on 64-bit Linux, so the
    // tuner request numbers differ between the two.
    unsigned long rangelow, rangehigh;
    std::uint32_t flags;
    std::uint16_t mode;
    std::uint16_t signal;
};

// video_picture.palette
enum : std::uint16_t {
    // Palettes are consecutive numbers, not bits; a picture has exactly one.
    VIDEO_PALETTE_GREY = 1,
    VIDEO_PALETTE_HI240 = 2,
    VIDEO_PALETTE_RGB565 = 3,
    VIDEO_PALETTE_RGB24 = 4,
    VIDEO_PALETTE_RGB32 = 5,
    VIDEO_PALETTE_RGB555 = 6,
    VIDEO_PALETTE_YUV422 = 7,
    VIDEO_PALETTE_YUYV = 8,
    VIDEO_PALETTE_UYVY = 9,
    VIDEO_PALETTE_YUV420 = 10,
    VIDEO_PALETTE_YUV411 = 11,
    VIDEO_PALETTE_RAW = 12,
    VIDEO_PALETTE_YUV422P = 13,
    VIDEO_PALETTE_YUV411P = 14,
    VIDEO_PALETTE_YUV420P = 15,
    VIDEO_PALETTE_YUV410P = 16,
};

struct video_picture {
    std::uint16_t brightness;
    std::uint16_t hue;
    std::uint16_t colour;
    std::uint16_t contrast;
    std::uint16_t whiteness;
    std::uint16_t depth;
    std::uint16_t palette;
};

// video_audio.flags and .mode
enum : std::uint32_t {
    // MUTE is the current state, whereas MUTABLE says that the input can be muted at all.
    VIDEO_AUDIO_MUTE = 1,
    VIDEO_AUDIO_MUTABLE = 2,
    VIDEO_AUDIO_VOLUME = 4,
    VIDEO_AUDIO_BASS = 8,
    VIDEO_AUDIO_TREBLE = 16,
    VIDEO_AUDIO_BALANCE = 32,
};
enum : std::uint16_t {
    VIDEO_SOUND_MONO = 1,
    VIDEO_SOUND_STEREO = 2,
    VIDEO_SOUND_LANG1 = 4,
    VIDEO_SOUND_LANG2 = 8,
};

struct video_audio {
    int audio;
    std::uint16_t volume;
    std::uint16_t bass, treble;
    std::uint32_t flags;
    // Half the length of the other records' names: 15 characters and the terminator.
    char name[16];
    std::uint16_t mode;
    std::uint16_t balance;
    std::uint16_t step;
};

struct video_clip {
    std::int32_t x, y;
    std::int32_t width, height;
    video_clip *next;
};

enum : std::uint32_t { VIDEO_WINDOW_INTERLACE = 1, VIDEO_WINDOW_CHROMAKEY = 16 };
// Stands in clipcount in place of a count, and clips then points to a bitmap instead of clip
// records.
enum : int { VIDEO_CLIP_BITMAP = -1 };

struct video_window {
    std::uint32_t x, y;
    std::uint32_t width, height;
    std::uint32_t chromakey;
    std::uint32_t flags;
    video_clip *clips;
    int clipcount;
};

struct video_buffer {
    void *base;
    // Height comes before width here and in video_mmap, the reverse of video_window, so positional
    // initialisers are easily swapped.
    int height, width;
    int depth;
    int bytesperline;
};

struct video_mmap {
    // Index of a buffer in the mapping that video_mbuf describes, counted from 0 and below its
    // frames.
    unsigned int frame;
    int height, width;
    unsigned int format;
};

enum : int { VIDEO_MAX_FRAME = 32 };

struct video_mbuf {
    int size;
    int frames;
    // Frame i starts offsets[i] bytes into the mapping, whose total length is size; just the first
    // frames entries count.
    int offsets[VIDEO_MAX_FRAME];
};

// The macros pack direction, record size, letter and number into the request. video_capability is
// 32 + 7 x 4 = 60 bytes, which gives 0x803C7601 on x86. Changing a record's layout therefore
// changes its request number, and a driver no longer recognises it.
constexpr unsigned long VIDIOCGCAP = _IOR('v', 1, video_capability);
// Goes both ways: the caller sets channel to choose the input, and the rest is filled in.
// VIDIOCGTUNER and its tuner field work alike.
constexpr unsigned long VIDIOCGCHAN = _IOWR('v', 2, video_channel);
constexpr unsigned long VIDIOCSCHAN = _IOW('v', 3, video_channel);
constexpr unsigned long VIDIOCGTUNER = _IOWR('v', 4, video_tuner);
constexpr unsigned long VIDIOCSTUNER = _IOW('v', 5, video_tuner);
constexpr unsigned long VIDIOCGPICT = _IOR('v', 6, video_picture);
constexpr unsigned long VIDIOCSPICT = _IOW('v', 7, video_picture);
constexpr unsigned long VIDIOCCAPTURE = _IOW('v', 8, int);
constexpr unsigned long VIDIOCGWIN = _IOR('v', 9, video_window);
constexpr unsigned long VIDIOCSWIN = _IOW('v', 10, video_window);
constexpr unsigned long VIDIOCGFBUF = _IOR('v', 11, video_buffer);
constexpr unsigned long VIDIOCSFBUF = _IOW('v', 12, video_buffer);
// The argument is a bare unsigned long, not a record; the emulated stations count it in 1/16 MHz,
// so 175.25 MHz is 2804.
constexpr unsigned long VIDIOCGFREQ = _IOR('v', 14, unsigned long);
constexpr unsigned long VIDIOCSFREQ = _IOW('v', 15, unsigned long);
constexpr unsigned long VIDIOCGAUDIO = _IOR('v', 16, video_audio);
constexpr unsigned long VIDIOCSAUDIO = _IOW('v', 17, video_audio);
// Takes a pointer to the frame number that an earlier VIDIOCMCAPTURE queued, and waits until that
// frame is complete.
constexpr unsigned long VIDIOCSYNC = _IOW('v', 18, int);
constexpr unsigned long VIDIOCMCAPTURE = _IOW('v', 19, video_mmap);
constexpr unsigned long VIDIOCGMBUF = _IOR('v', 20, video_mbuf);

} // namespace v4l1
