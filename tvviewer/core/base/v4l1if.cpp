// The Video4Linux 1 device object.
#include <QtGlobal>

#include "pixelformats.h"
#include "v4lxif.h"
#include "x11display.h"

#include "merovia/devio.h"
#include "merovia/xext.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>

using namespace v4l1;

// The position in this table is the overlay format number that the constructor chooses and
// setOverlayFormat accepts. A palette of 0 means there is none to ask the driver for. bits is the
// size of a pixel in memory, so the 15 bit formats carry 16; the constructor compares it with the
// depth of the card's frame buffer.
const OverlayFormat kOverlayFormats[kOverlayFormatCount] = {
    {"", 0, 0},
    {"8 bit PseudoColor (dithering)", 8, VIDEO_PALETTE_HI240},
    {"8 bit StaticGray", 8, VIDEO_PALETTE_GREY},
    {"15 bit TrueColor (LE)", 16, VIDEO_PALETTE_RGB555},
    {"16 bit TrueColor (LE)", 16, VIDEO_PALETTE_RGB565},
    {"15 bit TrueColor (BE)", 16, 0},
    {"16 bit TrueColor (BE)", 16, 0},
    {"24 bit TrueColor (LE: bgr)", 24, VIDEO_PALETTE_RGB24},
    {"32 bit TrueColor (LE: bgr-)", 32, VIDEO_PALETTE_RGB32},
    {"24 bit TrueColor (BE: rgb)", 24, 0},
    {"32 bit TrueColor (BE: -rgb)", 32, 0},
    {"16 bit TrueColor (lut)", 16, 0},
    {"32 bit TrueColor (lut)", 32, 0},
    {"16 bit YUV 4:2:2", 16, 0},
    {"12 bit YUV 4:2:0", 12, 0},
    {"12 bit YUV 4:1:1", 12, 0},
};

// Gives static text for any mode, never null, so the result can be printed directly and must not
// be freed.
const char *audioModeName(int mode)
{
    switch (mode) {
    case 0:
        return "autodetection";
    case VIDEO_SOUND_MONO:
        return "mono";
    case VIDEO_SOUND_STEREO:
        return "stereo";
    case VIDEO_SOUND_LANG1:
        return "language 1";
    case VIDEO_SOUND_LANG2:
        return "language 2";
    default:
        return "???";
    }
}

namespace
{

// Largest picture per norm (PAL, NTSC, SECAM).
const int kNormWidth[3] = {768, 640, 768};
// Both arrays are indexed by the norm number, so getMinMaxSize must check for 0 to 2 before it
// uses them.
const int kNormHeight[3] = {576, 480, 576};

// The one device object; instance() sets it once the constructor has returned, and the base
// destructor clears it.
v4lxif *theInstance = nullptr;

// Numbers outside 0 to 10 fall back to the empty entry 0, so 13 gives 0 although the table goes
// on.
int overlayIndex(int format)
{
    return format < 0 || format > 10 ? 0 : format;
}

} // namespace

// The arguments count for the call that creates the object; later calls return the existing one
// and ignore them. After the object is deleted, the next call opens a device anew.
v4lxif *v4lxif::instance(const char *device, int forcedBpp, int forcedFormat)
{
    if (!theInstance)
        theInstance = new v4l1if(device ? device : "", forcedBpp, forcedFormat);
    return theInstance;
}

v4lxif::v4lxif(const char *device, int api) : api_(api), device_(device ? device : "")
{
    fd_ = devio::open(device_.c_str(), O_RDWR);
    if (fd_ < 0) {
        qWarning("v4lx: Error opening v4lx device %s: %s in ::v4lxif", device_.c_str(),
                 std::strerror(errno));
        // Construction goes on after a failed open; openFailed_ is what tells the outside about
        // it.
        openFailed_ = 1;
    }
}

v4lxif::~v4lxif()
{
    // Runs after ~v4l1if, which still needs the open descriptor for muting, the last frame and
    // stopping capture.
    if (devio::close(fd_) != 0)
        qWarning("v4l1: Error closing the v4lx device %s: %s in ::v4lxif", device_.c_str(),
                 std::strerror(errno));
    if (theInstance == this)
        theInstance = nullptr;
}

// True on success. On failure errno is left for the caller, and grabOne relies on it.
bool v4l1if::request(unsigned long r, void *arg)
{
    return devio::ioctl(fd_, r, arg) == 0;
}

// Asks the card for its abilities, puts it into a known state (input 0, PAL, muted) and matches
// the overlay to the X screen. A failed request is reported and the set-up continues. What ends
// the program is a missing X display, no matching pixmap format, a zero DGA base address or a card
// that disagrees with the X server. grabMap_ starts as MAP_FAILED, the mark for "no mapping" that
// nextFrame and the destructor test.
v4l1if::v4l1if(const char *device, int forcedBpp, int forcedFormat)
    : v4lxif(device, 1), grabMap_(static_cast<char *>(MAP_FAILED))
{
    grabs_[0].frame = 0;
    grabs_[1].frame = 1;
    // 2. capabilities
    if (!request(VIDIOCGCAP, &capability_))
        qWarning("v4l1: VIDIOC_G_CAP in ::v4l1if");
    // the counts come from the device: keep them to what an array can hold
    capability_.channels = qBound(0, capability_.channels, 64);
    capability_.audios = qBound(0, capability_.audios, 64);
    // The driver fills a fixed array; the terminator guarantees that it can be read as a C string.
    capability_.name[sizeof capability_.name - 1] = 0;

    // 3. inputs
    inputs_ = new video_channel[std::size_t(capability_.channels) + 1]();
    // The array has one element more than there are channels, zero-filled, so inputs_[0] exists
    // even for a card that reports none.
    for (int i = 0; i < capability_.channels; i++) {
        inputs_[i].channel = i;
        if (!request(VIDIOCGCHAN, &inputs_[i]))
            qWarning("v4l1: VIDIOC_G_CHAN in ::v4l1if");
        // Set again because the request may have written over it; the record is sent back later
        // and must name its own input.
        inputs_[i].channel = i;
        inputs_[i].name[sizeof inputs_[i].name - 1] = 0;
    }

    // 4. input 0 in PAL
    currentInput_ = 0;
    if (capability_.channels > 0)
        inputs_[0].norm = VIDEO_MODE_PAL;
    // A copy is sent, so what the driver writes back does not reach the stored record of input 0.
    video_channel first = inputs_[0];
    first.norm = VIDEO_MODE_PAL;
    if (!request(VIDIOCSCHAN, &first))
        qWarning("v4l1: you need a newer bttv version (>= 0.5.14)");

    // 5. audio entries, all muted
    audios_ = new video_audio[std::size_t(capability_.audios) + 1]();
    for (int i = 0; i < capability_.audios; i++) {
        audios_[i].audio = i;
        if (!request(VIDIOCGAUDIO, &audios_[i]))
            qWarning("v4l1: VIDIOC_G_AUDIO in ::v4l1if");
        audios_[i].audio = i;
    }
    currentAudio_ = 0;
    // Entries without the mutable flag are skipped; for those the driver offers no mute to set.
    for (int i = 0; i < capability_.audios; i++) {
        if (!(audios_[i].flags & VIDEO_AUDIO_MUTABLE))
            continue;
        audios_[i].flags |= VIDEO_AUDIO_MUTE;
        if (!request(VIDIOCSAUDIO, &audios_[i]))
            qWarning("v4l1: VIDIOC_S_AUDIO in ::v4l1if");
    }
    muted_ = true;

    // 6. one tuner per input is supported
    for (int i = 0; i < capability_.channels; i++) {
        if (inputs_[i].tuners > 1) {
            qWarning("v4l1: Found more than one [%d] tuner for source channel %s.",
                     inputs_[i].tuners, inputs_[i].name);
            qWarning("v4l1: Only the first tuner of channel %s will be supported!",
                     inputs_[i].name);
            qWarning("v4l1: This warning can be ignored...");
        }
    }

    // 7. tuner
    currentTuner_ = 0;
    // Zeroed first, so that a card without a tuner reports the range 0 to 0 instead of leftovers.
    std::memset(&tuner_, 0, sizeof tuner_);
    if (capability_.type & VID_TYPE_TUNER) {
        if (!request(VIDIOCGTUNER, &tuner_))
            qWarning("v4l1: VIDIOC_G_TUNER in ::v4l1if");
    }
    // The range is kept apart from tuner_, which later tuner requests overwrite.
    rangeLow_ = tuner_.rangelow;
    rangeHigh_ = tuner_.rangehigh;

    // 8. overlay window, picture, frame buffer
    if (!request(VIDIOCGWIN, &window_))
        qWarning("v4l1: VIDIOC_G_WIN in ::v4l1if");
    // No clip list is attached yet; setCapAWindow points the window at clips_ later.
    window_.clips = nullptr;
    window_.clipcount = 0;
    if (!request(VIDIOCGPICT, &picture_))
        qWarning("v4l1: VIDIOC_G_PICT in ::v4l1if");
    if (!request(VIDIOCGFBUF, &frameBuffer_))
        qWarning("v4l1: ioctl VIDIOC_G_FBUF in ::v4l1if");

    // 9. the overlay format of the X screen
    Display *display = telvanDisplay();
    if (!display)
        qFatal("v4l1: can't open the X display in ::v4l1if");
    Visual *visual = nullptr;
    int visualClass = 0;
    int depth = chooseVisual(display, &visual, &visualClass);
    // Two depths are in play: planes, that of the default visual, finds the bytes per pixel, while
    // depth, that of the deepest visual, serves to tell 15 from 16 bits.
    int planes = DefaultDepth(display, DefaultScreen(display));
    int count = 0, bytesPerPixel = 0;
    XPixmapFormatValues *formats = XListPixmapFormats(display, &count);
    // Storage size can exceed the depth: 24 planes are often kept in 32 bits, and (32 + 7) / 8
    // gives 4 bytes.
    for (int i = 0; i < count; i++)
        if (formats[i].depth == planes)
            bytesPerPixel = (formats[i].bits_per_pixel + 7) / 8;
    if (formats)
        XFree(formats);
    if (!bytesPerPixel)
        qFatal("v4l1: no X pixmap format of depth %d in ::v4l1if", planes);
    bool lsbFirst = ImageByteOrder(display) == LSBFirst;
    // Picks the row of kOverlayFormats by pixel size and byte order: 2 bytes, least significant
    // first and depth 15 give 3, the same with depth 16 gives 4.
    switch (bytesPerPixel) {
    case 1:
        overlayFormat_ = 1;
        break;
    case 2:
        overlayFormat_ = lsbFirst ? (depth == 15 ? 3 : 4) : (depth == 15 ? 5 : 6);
        break;
    case 3:
        overlayFormat_ = lsbFirst ? 7 : 9;
        break;
    case 4:
        overlayFormat_ = lsbFirst ? 8 : 10;
        break;
    default:
        qWarning("v4l1: Unknown color depth found: %d", depth);
    }
    // A forced format from 1 to 10 wins over the detected one; other values leave the detection in
    // force.
    if (forcedFormat >= 1 && forcedFormat <= 10)
        overlayFormat_ = forcedFormat;

    // 10. the overlay palette
    picture_.palette = std::uint16_t(kOverlayFormats[overlayFormat_].palette);
    // The big-endian rows end up here, as their palette is 0; grey is then sent to the driver
    // instead.
    if (picture_.palette == 0) {
        qWarning("v4l1: unsupported overlay video format <%d-%s> in ::v4l1if", overlayFormat_,
                 kOverlayFormats[overlayFormat_].name);
        picture_.palette = VIDEO_PALETTE_GREY;
    }
    if (!request(VIDIOCSPICT, &picture_))
        qWarning("v4l1: VIDIOC_S_PICT in ::v4l1if");

    // 11. the card's frame buffer against the X server's
    int screen = DefaultScreen(display);
    int flags = 0;
    // The comparison needs DGA. Where the server does not offer it, the checks are skipped and
    // usable_ stays as it was.
    if (xext::dgaQueryExtension(display) && xext::dgaQueryDirectVideo(display, screen, &flags) &&
        (flags & xext::kDgaDirectPresent)) {
        unsigned long base = 0;
        int lineWidth = 0, bank = 0, ram = 0;
        xext::dgaGetVideo(display, screen, &base, &lineWidth, &bank, &ram);
        if (base == 0)
            qFatal("v4l1: can not allocate frame buffer base: 0x%lx", base);
        unsigned long cardBase = reinterpret_cast<unsigned long>(frameBuffer_.base);
        // The lowest 12 bits are ignored, so addresses within the same 4096-byte page agree:
        // 0xd0000000 and 0xd0000800 match, 0xd0001000 does not.
        if ((cardBase ^ base) & ~0xffful) {
            qWarning("v4l1: Video4Linux and DGA disagree about the framebuffer base");
            qWarning("v4l1: Video4Linux: 0x%lx, dga: 0x%lx!", cardBase, base);
            usable_ = false;
        }
        // A forced depth or format skips the depth and size checks; the base address above is
        // compared in any case.
        if (!forcedBpp && !forcedFormat) {
            // Rounds the depth up to whole bytes, so a card reporting 15 becomes 16 and fits the
            // 15 bit formats.
            if (((frameBuffer_.depth + 7) & ~7) != kOverlayFormats[overlayFormat_].bits) {
                qWarning("v4l1: Video4Linux and DGA disagree about the color depth");
                qWarning("v4l1: Video4Linux: %d, DGA: %d.", frameBuffer_.depth,
                         kOverlayFormats[overlayFormat_].bits);
                qWarning("v4l1: Is tunerprep installed correctly?");
                usable_ = false;
            }
            int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
            // DGA gives the line length in pixels, the driver in bytes: 1024 pixels of 4 bytes
            // must meet 4096.
            if (frameBuffer_.bytesperline != lineWidth * bytesPerPixel ||
                frameBuffer_.width != width || frameBuffer_.height != height) {
                qWarning("v4l1: Video4Linux and DGA disagree about the screen size");
                qWarning("v4l1: Video4Linux: %dx%dx%d, DGA: %dx%dx%d!", frameBuffer_.width,
                         frameBuffer_.height, frameBuffer_.bytesperline, width, height,
                         lineWidth * bytesPerPixel);
                qWarning("v4l1: Is tunerprep installed correctly?");
                usable_ = false;
            }
        }
    }

    // 12. the grab buffer
    if (!request(VIDIOCGMBUF, &grabBuffer_))
        qWarning("v4l1: VIDIOC_G_MBUF in ::v4l1if");
    if (grabBuffer_.size > 0)
        grabMap_ = static_cast<char *>(devio::mmap(nullptr, std::size_t(grabBuffer_.size),
                                                   PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0));
    // Not fatal: the overlay works without the buffer, and nextFrame returns null from then on.
    if (grabMap_ == MAP_FAILED)
        qWarning("v4l1: unable to allocate memory for snap shots and video clips!");
    else
        grabMapLength_ = std::size_t(grabBuffer_.size);

    // 13.
    grabsIssued_ = grabsWaited_ = 0;
    // With true, the first nextFrame call works with frame 1 as the one to queue last.
    nextGrabFrame_ = true;
    // Left to the end so that the log shows each disagreement found. Exiting inside the
    // constructor means that neither destructor runs for this object.
    if (!usable_)
        std::exit(1);
}

// Leaves the card silent and idle. The order matters: the queued frame is waited for and capture
// is switched off before the buffer is unmapped, as the driver might otherwise still be filling
// it.
v4l1if::~v4l1if()
{
    for (int i = 0; i < capability_.audios; i++) {
        if (!(audios_[i].flags & VIDEO_AUDIO_MUTABLE))
            continue;
        audios_[i].flags |= VIDEO_AUDIO_MUTE;
        if (!request(VIDIOCSAUDIO, &audios_[i]))
            qWarning("v4l1: VIDIOC_S_AUDIO in ::v4l1if");
    }
    muted_ = true;
    if (grabsIssued_ > grabsWaited_) {
        // nextFrame flips the flag after queuing, so the test is the reverse of the one there:
        // having queued frame 1, it leaves the flag false, which gives 1 here.
        int frame = nextGrabFrame_ ? 0 : 1; // the one queued last
        if (!request(VIDIOCSYNC, &frame))
            qWarning("v4l1: VIDIOCSYNC in ::~v4l1if");
        else
            grabsWaited_++;
    }
    int off = 0;
    if (!request(VIDIOCCAPTURE, &off))
        qWarning("v4l1: ioctl VIDIOCCAPTURE in v4l1if::~v4l1if");
    if (grabMap_ != MAP_FAILED)
        devio::munmap(grabMap_, grabMapLength_);
    delete[] inputs_;
    delete[] audios_;
}

void v4l1if::setCapture(bool on)
{
    int value = on ? 1 : 0;
    if (!request(VIDIOCCAPTURE, &value))
        qWarning("v4l1: VIDIOCCAPTURE in ::setCapture");
    // Records the wish, even when the driver refused it.
    captureOn_ = on;
}

void v4l1if::setFreq(unsigned long frequency)
{
    // The driver reads the value through a pointer, hence the address of the parameter.
    if (!request(VIDIOCSFREQ, &frequency))
        qWarning("v4l1: VIDIOC_S_FREQ in ::setFreq");
}

namespace
{
// Maps -128..127 to 0..65280, with 0 at the middle, 32768. A value of 128 would wrap round to 0.
std::uint16_t signedScale(int value)
{
    return std::uint16_t((value + 128) * 256);
}
// Maps 0..511 to 0..65408; 254, for example, becomes 32512. From 512 on the 16 bits wrap round.
std::uint16_t unsignedScale(int value)
{
    return std::uint16_t(value * 128);
}
} // namespace

// Changes one field in a copy and keeps the copy if the driver takes it, so a refused value does
// not travel along with the next picture setting. The other fields are sent unchanged from
// picture_.
#define V4L1_SET_PICTURE(operation, field, scale)                                                  \
    void v4l1if::operation(int value)                                                              \
    {                                                                                              \
        video_picture p = picture_;                                                                \
        p.field = scale(value);                                                                    \
        if (request(VIDIOCSPICT, &p))                                                              \
            picture_ = p;                                                                          \
        else                                                                                       \
            qWarning("v4l1: VIDIOC_S_PICT in ::" #operation);                                      \
    }
V4L1_SET_PICTURE(setBrightness, brightness, signedScale)
V4L1_SET_PICTURE(setHue, hue, signedScale)
V4L1_SET_PICTURE(setColor, colour, unsignedScale)
V4L1_SET_PICTURE(setContrast, contrast, unsignedScale)
#undef V4L1_SET_PICTURE

void v4l1if::setChannel(int input)
{
    // Sends the stored record, so the input returns with the norm it had last. An unknown input
    // changes nothing; a request that fails is reported, yet the input still becomes the current
    // one.
    if (inputValid(input)) {
        if (!request(VIDIOCSCHAN, &inputs_[input]))
            qWarning("v4l1: VIDIOC_S_CHAN in ::setChannel");
    } else {
        // no record of such an input to send
        qWarning("v4l1: VIDIOC_S_CHAN in ::setChannel");
        return;
    }
    currentInput_ = input;
    // Audio entries are taken to run parallel to the inputs. A card can have fewer of them, which
    // is why the audio methods ask audioValid() first.
    currentAudio_ = input;
}

void v4l1if::setChannelNorm(int norm)
{
    if (!inputValid(currentInput_)) {
        qWarning("v4l1: VIDIOC_S_CHAN in ::setChannel");
        return;
    }
    // The norm is stored with the input once the driver accepts it, and setChannel sends it again
    // when the input is next selected.
    video_channel c = inputs_[currentInput_];
    c.norm = std::uint16_t(norm);
    if (request(VIDIOCSCHAN, &c))
        inputs_[currentInput_] = c;
    else
        qWarning("v4l1: VIDIOC_S_CHAN in ::setChannel");
}

void v4l1if::setTuner(int tuner)
{
    // Nothing is sent here; the number goes into the next tuner request.
    currentTuner_ = tuner;
}

void v4l1if::setTunerMode(int mode)
{
    video_tuner t = tuner_;
    t.tuner = currentTuner_;
    t.mode = std::uint16_t(mode);
    if (request(VIDIOCSTUNER, &t))
        tuner_ = t;
    else
        qWarning("v4l1: VIDIOC_S_TUNER in ::setTunerMode");
    // Printed on success as well: a reminder that the norm of the input is set elsewhere.
    qWarning("v4l1: Use ::setChannelNorm to set input NORM in ::setTunerMode");
}

// Stores the record as it was asked for, not the copy the driver may have altered. The caller must
// have checked audioValid(), since currentAudio_ is used as an index.
void v4l1if::sendAudio(const video_audio &record, const char *warning)
{
    video_audio a = record;
    if (request(VIDIOCSAUDIO, &a))
        audios_[currentAudio_] = record;
    else
        qWarning("%s", warning);
}

void v4l1if::setMute(bool mute)
{
    // An entry that cannot be muted is left alone, and muted_ keeps its value too.
    if (!audioValid() || !(audios_[currentAudio_].flags & VIDEO_AUDIO_MUTABLE))
        return;
    // The record is read afresh before the flag changes, so that sending it back does not undo
    // what the driver changed meanwhile. If the reading fails, the last known record is used.
    video_audio a = audios_[currentAudio_];
    if (request(VIDIOCGAUDIO, &a))
        audios_[currentAudio_] = a;
    else
        qWarning("v4l1: VIDIOC_G_AUDIO in ::setMute");
    a = audios_[currentAudio_];
    if (mute)
        a.flags |= VIDEO_AUDIO_MUTE;
    else
        a.flags &= ~std::uint32_t(VIDEO_AUDIO_MUTE);
    sendAudio(a, "v4l1: VIDIOC_S_AUDIO in ::setMute");
    // Follows the request, not the outcome of sending it.
    muted_ = mute;
}

void v4l1if::setVolume(int volume)
{
    if (!audioValid())
        return;
    video_audio a = audios_[currentAudio_];
    // Cut to 16 bits: 65535 is the largest volume, and 65536 would become 0.
    a.volume = std::uint16_t(volume);
    sendAudio(a, "v4l1: VIDIOC_S_AUDIO in ::setVolume");
}

void v4l1if::setAudioMode(int mode)
{
    if (!audioValid())
        return;
    video_audio a = audios_[currentAudio_];
    a.mode = std::uint16_t(mode);
    sendAudio(a, "v4l1: VIDIOC_S_AUDIO in ::setAudioMode");
}

void v4l1if::setOverlayFormat(int format)
{
    // An out-of-range number selects entry 0, whose palette is 0, and so leads to the warning
    // below.
    int index = overlayIndex(format);
    video_picture p = picture_;
    p.palette = std::uint16_t(kOverlayFormats[index].palette);
    if (p.palette == 0)
        qWarning("v4l1: unsupported overlay video format <%s> in ::v4l1if",
                 kOverlayFormats[index].name);
    if (request(VIDIOCSPICT, &p))
        picture_ = p;
    else
        qWarning("v4l1: VIDIOC_S_PICT in ::v4l1if");
}

// Refreshes tuner_ from the driver and then evaluates result, so result must read tuner_. When the
// request fails, the last known value is returned after the warning. The warning serves as the
// format string and must not contain a per cent sign.
#define V4L1_READ_TUNER(operation, warning, result)                                                \
    int v4l1if::operation()                                                                        \
    {                                                                                              \
        video_tuner t = tuner_;                                                                    \
        t.tuner = currentTuner_;                                                                   \
        if (request(VIDIOCGTUNER, &t))                                                             \
            tuner_ = t;                                                                            \
        else                                                                                       \
            qWarning(warning);                                                                     \
        return result;                                                                             \
    }
V4L1_READ_TUNER(getTunerMode, "v4l1: VIDIOC_G_TUNER in ::getTunerMode", tuner_.mode)
V4L1_READ_TUNER(getTunerSignal, "v4l1: VIDIOC_G_TUNER in ::getTunerSignal", tuner_.signal)
V4L1_READ_TUNER(getTunerFlags, "v4l1: VIDIOC_G_TUNER in ::getTunerFlags", int(tuner_.flags))
#undef V4L1_READ_TUNER

bool v4l1if::capTunerStereo()
{
    video_tuner t = tuner_;
    t.tuner = currentTuner_;
    if (request(VIDIOCGTUNER, &t))
        tuner_ = t;
    else
        qWarning("v4l1: VIDIOC_G_TUNER in ::getTunerMode");
    // Refers to the record just read, so the answer can change with the station and is not a fixed
    // ability of the card.
    return tuner_.flags & VIDEO_TUNER_STEREO_ON;
}

bool v4l1if::capTunerNorm()
{
    video_tuner t = tuner_;
    t.tuner = currentTuner_;
    if (request(VIDIOCGTUNER, &t))
        tuner_ = t;
    else
        qWarning("v4l1: VIDIOC_G_TUNER in ::getTunerMode");
    // Tests the flag for a tuner whose norm can be set; as in capTunerStereo, a failed request
    // leaves the answer to the previous record.
    return tuner_.flags & VIDEO_TUNER_NORM;
}

// The audio counterpart of V4L1_READ_TUNER. Without a valid entry it returns 0 or false and sends
// nothing; otherwise r is the stored record, refreshed if the request succeeded. The result
// expression must use r.
#define V4L1_READ_AUDIO(type, operation, warning, result)                                          \
    type v4l1if::operation()                                                                       \
    {                                                                                              \
        if (!audioValid())                                                                         \
            return 0;                                                                              \
        video_audio a = audios_[currentAudio_];                                                    \
        if (request(VIDIOCGAUDIO, &a))                                                             \
            audios_[currentAudio_] = a;                                                            \
        else                                                                                       \
            qWarning(warning);                                                                     \
        const video_audio &r = audios_[currentAudio_];                                             \
        return result;                                                                             \
    }
V4L1_READ_AUDIO(bool, getMute, "v4l1: VIDIOC_G_AUDIO in ::getMute", r.flags &VIDEO_AUDIO_MUTE)
V4L1_READ_AUDIO(int, getVolume, "v4l1: VIDIOC_G_AUDIO in ::getVolume", r.volume)
V4L1_READ_AUDIO(int, getAudioMode, "v4l1: VIDIOC_G_AUDIO in ::getAudioMode", r.mode)
V4L1_READ_AUDIO(bool, capAudioVolume, "v4l1: VIDIOC_G_AUDIO in ::capAudioVolume",
                r.flags &VIDEO_AUDIO_VOLUME)
V4L1_READ_AUDIO(bool, capAudioMutable, "v4l1: VIDIOC_G_AUDIO in ::capAudioMutable",
                r.flags &VIDEO_AUDIO_MUTABLE)
#undef V4L1_READ_AUDIO

int v4l1if::getChannelType()
{
    // Answered from the record read at construction, without asking the driver; 0 when there is no
    // such input.
    return inputValid(currentInput_) ? inputs_[currentInput_].type : 0;
}

int v4l1if::getChannelNorm()
{
    return inputValid(currentInput_) ? inputs_[currentInput_].norm : 0;
}

void v4l1if::getTunerRange(int *low, int *high)
{
    // A reported upper end of 65536 or more is replaced by a fixed pair; smaller ranges pass
    // through as read at construction.
    if (rangeHigh_ >= 65536) {
        *low = 142;
        *high = 32767;
        return;
    }
    *low = int(rangeLow_);
    *high = int(rangeHigh_);
}

bool v4l1if::capChannelAudio(int input)
{
    return inputValid(input) && (inputs_[input].flags & VIDEO_VC_AUDIO);
}

bool v4l1if::capChannelTuner(int input)
{
    return inputValid(input) && (inputs_[input].flags & VIDEO_VC_TUNER);
}

const char *v4l1if::getChannelName(int input)
{
    // The pointer leads into inputs_ and is valid as long as this object; an unknown input gives
    // an empty string, not null.
    return inputValid(input) ? inputs_[input].name : "";
}

void v4l1if::getMinMaxSize(int *minW, int *minH, int *maxW, int *maxH)
{
    *minW = capability_.minwidth;
    *minH = capability_.minheight;
    // The maximum follows the norm of the current input: norm 1 gives 640x480. Without a valid
    // input getChannelNorm returns 0, which gives 768x576.
    int norm = getChannelNorm();
    if (norm >= 0 && norm <= 2) {
        *maxW = kNormWidth[norm];
        *maxH = kNormHeight[norm];
    } else {
        // automatic norm: what the card can at most
        *maxW = capability_.maxwidth;
        *maxH = capability_.maxheight;
    }
}

// Starts a new clip list. The old rectangles stay in clips_ on purpose: addClip compares with them
// to find out whether anything moved. The usual order is resetClips, addClip for each rectangle,
// setCapAWindow, then setCapAClip.
void v4l1if::resetClips()
{
    clipCount_ = 0;
    clipsChanged_ = false;
}

int v4l1if::addClip(int x1, int y1, int x2, int y2, int xOffset, int yOffset)
{
    // When the card cannot clip or the list is full, the rectangle is dropped and the count
    // returned is unchanged.
    if (!(capability_.type & VID_TYPE_CLIPPING) || clipCount_ >= kMaxClips)
        return clipCount_;
    video_clip &c = clips_[clipCount_];
    // Turns two corners into position and size relative to the offset: (110,70) to (210,120) with
    // offset (100,50) becomes x 10, y 20, width 100, height 50.
    video_clip n{x1 - xOffset, y1 - yOffset, x2 - x1, y2 - y1, nullptr};
    if (c.x != n.x || c.y != n.y || c.width != n.width || c.height != n.height)
        clipsChanged_ = true;
    c = n;
    return ++clipCount_;
}

// Fills the stored window only; the driver sees it when setCapAClip is called.
int v4l1if::setCapAWindow(int x, int y, int width, int height)
{
    if (capability_.type & VID_TYPE_CHROMAKEY)
        window_.chromakey = 0;
    window_.flags = 0;
    if (capability_.type & VID_TYPE_CLIPPING) {
        // The list is shared but the count is copied, so clips added after this call stay out
        // until setCapAWindow runs again.
        window_.clips = clips_;
        window_.clipcount = clipCount_;
    }
    // A negative position becomes a large unsigned number and turns back into the same negative
    // one in getCapAWindow.
    window_.x = std::uint32_t(x);
    window_.y = std::uint32_t(y);
    window_.width = std::uint32_t(width);
    window_.height = std::uint32_t(height);
    return clipCount_;
}

void v4l1if::getCapAWindow(int *x, int *y, int *width, int *height)
{
    *x = int(window_.x);
    *y = int(window_.y);
    *width = int(window_.width);
    *height = int(window_.height);
}

bool v4l1if::setCapAClip(bool withClips)
{
    // A copy is sent, since the driver may write into the structure. Without clips, or with no
    // list attached, the count is set to 0 so that the driver does not follow the pointer.
    video_window sent = window_;
    if (!withClips)
        sent.clipcount = 0;
    else if (!sent.clips)
        sent.clipcount = 0;
    if (!request(VIDIOCSWIN, &sent))
        qWarning("v4l1: VIDIOC_S_WIN in ::setCapAClip");
    // position and size stay what they were, whatever the driver made of them
    return withClips;
}

// Gives both frames the same size and palette. With useGiven false the size is taken from the
// overlay window and handed back through width and height.
bool v4l1if::setupGrab(bool useGiven, int *width, int *height, int palette)
{
    if (!useGiven) {
        *width = int(window_.width);
        *height = int(window_.height);
    }
    for (int frame = 0; frame < 2; frame++) {
        grabs_[frame].frame = unsigned(frame);
        grabs_[frame].width = *width;
        grabs_[frame].height = *height;
        grabs_[frame].format = unsigned(palette);
    }
    // One trial capture with the new settings. Its result is not looked at, so the return value
    // says nothing about whether grabbing works.
    nextFrame(true);
    return true;
}

bool v4l1if::grabOne(int frame)
{
    // The request gets a copy, keeping the size and palette in grabs_ for the next round.
    video_mmap m = grabs_[frame];
    if (!request(VIDIOCMCAPTURE, &m)) {
        // errno must be read before another call can change it.
        if (errno == EAGAIN)
            qWarning("v4l1: Grabber chip can't sync");
        else
            qWarning("v4l1: VIDIOCMCAPTURE in ::grabOne: %s", std::strerror(errno));
        return false; // no frame is coming: nothing to wait for
    }
    grabsIssued_++;
    return true;
}

// Blocks until the driver has finished the frame. If that fails, the frame still counts as
// outstanding, and nextFrame and the destructor go by that difference.
void v4l1if::grabWait(int frame)
{
    int f = frame;
    if (!request(VIDIOCSYNC, &f)) {
        qWarning("v4l1: VIDIOCSYNC in ::grabWait (frame %d)", frame);
        return;
    }
    grabsWaited_++;
}

// Double buffering. The first streaming call queues frames 0 and 1, waits for 0 and returns it
// while 1 is being filled; the second queues 0 again and returns 1. A picture is therefore valid
// until the next call, which gives its buffer back to the driver. With single set and nothing
// outstanding, one frame is queued, waited for and returned. Null means that no picture could be
// had.
char *v4l1if::nextFrame(bool single)
{
    if (grabMap_ == MAP_FAILED)
        return nullptr;
    int c = nextGrabFrame_ ? 1 : 0;
    // Streaming with nothing under way: the other frame is queued first, so that two are in flight
    // from here on.
    if (!single && grabsIssued_ == grabsWaited_ && !grabOne(1 - c))
        return nullptr;
    if (!grabOne(c))
        return nullptr;
    // With two outstanding, the older one is taken; with one, it is the frame just queued.
    int taken = grabsIssued_ - grabsWaited_ > 1 ? 1 - c : c;
    grabWait(taken);
    nextGrabFrame_ = !nextGrabFrame_;
    long offset = grabBuffer_.offsets[taken];
    const video_mmap &m = grabs_[taken];
    // 768x576 in RGB32 needs 1769472 bytes. Palettes not named here count as one byte per pixel.
    long size = long(m.width) * m.height *
                (m.format == VIDEO_PALETTE_RGB32   ? 4
                 : m.format == VIDEO_PALETTE_RGB24 ? 3
                 : (m.format == VIDEO_PALETTE_RGB565 || m.format == VIDEO_PALETTE_RGB555 ||
                    m.format == VIDEO_PALETTE_YUV422)
                     ? 2
                     : 1);
    // The offset comes from the driver; a picture that would reach past the mapping is refused.
    // The frame has been waited for by then, so the counters stay in step.
    if (offset < 0 || size < 0 || offset + size > long(grabMapLength_))
        return nullptr;
    return grabMap_ + offset;
}
