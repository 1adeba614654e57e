// The emulated TV card: a Video4Linux 1 video device with inputs, a tuner
// over the machine's stations, picture controls, audio entries, an overlay
// into the screen's frame buffer and two grab frames.  Its registers persist
// in the state folder, so tunerprep's frame buffer reaches the viewer.
#include "merovia/emu_devices.h"
#include "merovia/tvpicture.h"
#include "merovia/videodev.h"
#include "overlay.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/mman.h>

namespace emu
{
namespace
{

using namespace v4l1;

constexpr int kGrabFrames = 2;
// Bounds how many clips setWindow() copies from the caller in one request.
constexpr int kMaxClips = 2048;

std::string hex(unsigned long v)
{
    char b[24];
    std::snprintf(b, sizeof b, "0x%lx", v);
    return b;
}

// Requests enter through ioctl(), which holds lock_ and hands them to one handler each. Most
// setters change a register and call save(); scene() turns the registers into a picture
// description, which both the overlay thread and sync() render. The overlay thread reads the
// registers through nextOverlayFrame() under the same lock, so the thread must not be joined while
// lock_ is held.
class TvCard : public Device
{
  public:
    // Registers start from the description, and the first open() lays the saved ones over them.
    // norms_ and audios_ get one entry for each described input and audio, which the index checks
    // in the handlers rely on.
    explicit TvCard(const CardDesc &d) : Device(d.path), desc_(d)
    {
        norms_.resize(d.inputs.size());
        for (size_t i = 0; i < d.inputs.size(); i++)
            norms_[i] = d.inputs[i].norm;
        for (auto &a : d.audios)
            audios_.push_back(AudioState{a.volume, false, 0});
        // RGB32 has the most bytes a pixel of the palettes, so a slot holds the largest picture in
        // any accepted format. A 720 x 480 maximum needs 1382400 bytes, rounded up below to 338
        // pages or 1384448.
        frameSize_ = tvpicture::frameSize(VIDEO_PALETTE_RGB32, d.maxWidth, d.maxHeight);
        // the frames start on page boundaries
        frameSize_ = (frameSize_ + 4095) / 4096 * 4096;
        buffer_.base = reinterpret_cast<void *>(d.frameBufferBase);
    }
    // The overlay thread calls back into this object, so it has to end before the members go.
    ~TvCard() override { stopOverlay(); }

    int open(int) override
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (int e = fault("open"))
            return log("open", "", e);
        // Only the first opener reads the state file; later ones share the registers in memory. An
        // open that fails above is not counted and so needs no close.
        if (opens_++ == 0)
            load();
        return log("open", "", 0);
    }

    void close() override
    {
        // Declared outside the locked block so that the overlay is destroyed after the lock is
        // released. Its destructor joins a thread that may be waiting for lock_ in
        // nextOverlayFrame(), which would deadlock under the lock.
        std::unique_ptr<Overlay> stopped;
        {
            std::lock_guard<std::recursive_mutex> g(lock_);
            log("close", "", 0);
            if (--opens_ == 0) {
                capture_ = false;
                stopped = std::move(overlay_);
            }
        }
    }

    int ioctl(unsigned long request, void *arg) override;
    void *mmap(std::size_t length, int prot, off_t offset, int *error) override;
    int munmap(void *address, std::size_t length) override;

  private:
    struct AudioState {
        int volume;
        bool muted;
        int mode; // set by VIDIOCSAUDIO; 0 automatic
    };

    int getCap(video_capability *cap);
    int getChannel(video_channel *c);
    int setChannel(const video_channel *c);
    int getTuner(video_tuner *t);
    int setTuner(const video_tuner *t);
    int setPicture(const video_picture *p);
    int setCapture(int on);
    int setWindow(const video_window *w);
    int setBuffer(const video_buffer *b);
    int getAudio(video_audio *a);
    int setAudio(const video_audio *a);
    int mcapture(const video_mmap *m);
    int sync(int frame);

    // Both a tuner count and the tuner flag are required; otherwise signal() reports nothing and
    // scene() shows the input's own pattern.
    bool inputHasTuner() const
    {
        return input_ < int(desc_.inputs.size()) && desc_.inputs[input_].tuners > 0 &&
               (desc_.inputs[input_].flags & VIDEO_VC_TUNER);
    }
    // Signal at the tuned frequency and the station giving it (or null).
    int signal(const StationDesc **station) const
    {
        *station = nullptr;
        if (!inputHasTuner())
            return 0;
        int best = 0;
        for (auto &s : desc_.stations) {
            long d = std::labs(long(frequency_) - long(s.frequency));
            // Full strength within the plateau, then a straight fall to 0 over falloff. With
            // falloff 100, a distance of plateau + 50 gives 65535 - 32767 = 32768, just enough for
            // scene() to show the station.
            long v = d <= s.plateau ? 65535
                                    : 65535 - (d - s.plateau) * 65535 / std::max(1, desc_.falloff);
            // Far stations come out negative and lose to the initial 0, which leaves the station
            // null. On a tie the earlier station in the list stays.
            if (v > best) {
                best = int(v);
                *station = &s;
            }
        }
        return best;
    }
    // Describes the picture from the registers as they are now; the caller must hold lock_. The
    // overlay and the grabber pass separate frame counters.
    tvpicture::Scene scene(std::uint32_t frame) const
    {
        tvpicture::Scene s;
        s.brightness = picture_.brightness;
        s.hue = picture_.hue;
        s.colour = picture_.colour;
        s.contrast = picture_.contrast;
        // Mixing in the frequency gives each tuning its own noise pattern, repeatable for the same
        // card seed.
        s.seed = desc_.seed ^ std::uint32_t(frequency_ * 2654435761u);
        s.frame = frame;
        const StationDesc *station;
        int strength = signal(&station);
        if (!inputHasTuner()) {
            s.kind = tvpicture::Scene::Input;
            s.number = input_;
        } else if (strength >= 32768 && station) {
            // Half strength separates picture from noise, the same threshold that getTuner() and
            // getAudio() use for stereo.
            s.kind = tvpicture::Scene::Station;
            s.number = station->number;
        } else {
            s.kind = tvpicture::Scene::Noise;
        }
        return s;
    }

    // Runs on the overlay's thread. Copies all it needs under the lock, so painting goes on
    // without it and a register change shows in the next frame. Returning false ends the thread
    // once capture is off.
    bool nextOverlayFrame(OverlayFrame *f)
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (!capture_)
            return false;
        // The window position is stored unsigned; the cast brings back a negative one, so
        // 4294967286 becomes -10.
        f->x = int(window_.x);
        f->y = int(window_.y);
        f->width = int(window_.width);
        f->height = int(window_.height);
        f->clips = clips_;
        f->base = reinterpret_cast<unsigned long>(buffer_.base);
        f->bytesPerLine = buffer_.bytesperline;
        f->depth = buffer_.depth;
        f->palette = picture_.palette;
        // The real start of screen memory, against which paint() measures the base set by
        // VIDIOCSFBUF. A wrong base therefore moves the picture or makes it vanish.
        f->machineBase = desc_.frameBufferBase;
        f->scene = scene(overlayFrames_++);
        return true;
    }
    void stopOverlay()
    {
        // Outlives the guard below, so the join happens with lock_ free, as in close().
        std::unique_ptr<Overlay> stopped;
        {
            std::lock_guard<std::recursive_mutex> g(lock_);
            capture_ = false;
            stopped = std::move(overlay_);
        }
    }

    void load();
    void save();

    const CardDesc desc_;
    std::recursive_mutex lock_;
    int opens_ = 0;
    int input_ = 0;
    std::vector<int> norms_;
    unsigned long frequency_ = 0;
    // Neutral controls, with which rendered colours pass through unchanged until a program sets
    // others.
    video_picture picture_{32768, 32768, 32768, 32768, 32768, 16, VIDEO_PALETTE_RGB565};
    std::vector<AudioState> audios_;
    video_buffer buffer_{};
    video_window window_{};
    std::vector<video_clip> clips_;
    bool capture_ = false;
    // Set while capture_ is true. Changed under lock_, but moved out and destroyed only after the
    // lock is released.
    std::unique_ptr<Overlay> overlay_;
    std::uint32_t overlayFrames_ = 0;
    // grabbing
    std::size_t frameSize_ = 0;
    // One block for all grab frames, shared by all mappings and null while there are none.
    void *grab_ = nullptr;
    int mappings_ = 0;
    // True from VIDIOCMCAPTURE until VIDIOCSYNC on the same frame; requests_ holds the size and
    // format asked for.
    bool queued_[kGrabFrames] = {false, false};
    video_mmap requests_[kGrabFrames]{};
    std::uint32_t grabbed_ = 0;
};

int TvCard::ioctl(unsigned long request, void *arg)
{
    std::unique_lock<std::recursive_mutex> g(lock_);
    switch (request) {
    case VIDIOCGCAP:
        return getCap(static_cast<video_capability *>(arg));
    case VIDIOCGCHAN:
        return getChannel(static_cast<video_channel *>(arg));
    case VIDIOCSCHAN:
        return setChannel(static_cast<const video_channel *>(arg));
    case VIDIOCGTUNER:
        return getTuner(static_cast<video_tuner *>(arg));
    case VIDIOCSTUNER:
        return setTuner(static_cast<const video_tuner *>(arg));
    case VIDIOCGPICT: {
        if (int e = fault("VIDIOCGPICT"))
            return log("VIDIOCGPICT", "", e);
        *static_cast<video_picture *>(arg) = picture_;
        return log("VIDIOCGPICT", "", 0);
    }
    case VIDIOCSPICT:
        return setPicture(static_cast<const video_picture *>(arg));
    case VIDIOCCAPTURE: {
        // Read before the unlock. setCapture() takes lock_ itself, and since the mutex is
        // recursive, holding it here too would keep it locked during the join.
        int on = *static_cast<int *>(arg);
        g.unlock(); // stopping the overlay waits for its thread
        return setCapture(on);
    }
    case VIDIOCGWIN: {
        if (int e = fault("VIDIOCGWIN"))
            return log("VIDIOCGWIN", "", e);
        video_window *w = static_cast<video_window *>(arg);
        *w = window_;
        // The clip list is not handed back; the caller gets a null pointer and a count of 0.
        w->clips = nullptr;
        w->clipcount = 0;
        return log("VIDIOCGWIN", "", 0);
    }
    case VIDIOCSWIN:
        return setWindow(static_cast<const video_window *>(arg));
    case VIDIOCGFBUF: {
        if (int e = fault("VIDIOCGFBUF"))
            return log("VIDIOCGFBUF", "", e);
        *static_cast<video_buffer *>(arg) = buffer_;
        return log("VIDIOCGFBUF", "", 0);
    }
    case VIDIOCSFBUF:
        return setBuffer(static_cast<const video_buffer *>(arg));
    case VIDIOCGFREQ: {
        if (int e = fault("VIDIOCGFREQ"))
            return log("VIDIOCGFREQ", "", e);
        *static_cast<unsigned long *>(arg) = frequency_;
        return log("VIDIOCGFREQ", "", 0);
    }
    case VIDIOCSFREQ: {
        unsigned long f = *static_cast<unsigned long *>(arg);
        std::string args = std::to_string(f);
        if (int e = fault("VIDIOCSFREQ"))
            return log("VIDIOCSFREQ", args, e);
        // A card without a tuner refuses any frequency and keeps its register.
        if (!desc_.hasTuner)
            return log("VIDIOCSFREQ", args, EINVAL);
        frequency_ = f;
        save();
        return log("VIDIOCSFREQ", args, 0);
    }
    case VIDIOCGAUDIO:
        return getAudio(static_cast<video_audio *>(arg));
    case VIDIOCSAUDIO:
        return setAudio(static_cast<const video_audio *>(arg));
    case VIDIOCMCAPTURE:
        return mcapture(static_cast<const video_mmap *>(arg));
    case VIDIOCSYNC:
        return sync(*static_cast<int *>(arg));
    case VIDIOCGMBUF: {
        if (int e = fault("VIDIOCGMBUF"))
            return log("VIDIOCGMBUF", "", e);
        video_mbuf *m = static_cast<video_mbuf *>(arg);
        std::memset(m, 0, sizeof *m);
        m->size = int(frameSize_ * kGrabFrames);
        m->frames = kGrabFrames;
        // Frame i starts at i * frameSize_, the same place sync() writes to, so the two must
        // change together.
        for (int i = 0; i < kGrabFrames; i++)
            m->offsets[i] = int(frameSize_ * std::size_t(i));
        return log("VIDIOCGMBUF", "", 0);
    }
    default: {
        char name[32];
        // Unknown requests are logged by number and fail with ENOTTY, the usual answer of a driver
        // that does not know a request.
        std::snprintf(name, sizeof name, "ioctl-0x%lx", request);
        return log(name, "", ENOTTY);
    }
    }
}

int TvCard::getCap(video_capability *cap)
{
    if (int e = fault("VIDIOCGCAP"))
        return log("VIDIOCGCAP", "", e);
    std::memset(cap, 0, sizeof *cap);
    std::snprintf(cap->name, sizeof cap->name, "%s", desc_.name.c_str());
    cap->type = desc_.type;
    cap->channels = int(desc_.inputs.size());
    cap->audios = int(desc_.audios.size());
    cap->maxwidth = desc_.maxWidth;
    cap->maxheight = desc_.maxHeight;
    cap->minwidth = desc_.minWidth;
    cap->minheight = desc_.minHeight;
    return log("VIDIOCGCAP", "", 0);
}

int TvCard::getChannel(video_channel *c)
{
    std::string args = "channel=" + std::to_string(c->channel);
    if (int e = fault("VIDIOCGCHAN"))
        return log("VIDIOCGCHAN", args, e);
    if (c->channel < 0 || c->channel >= int(desc_.inputs.size()))
        return log("VIDIOCGCHAN", args, EINVAL);
    const InputDesc &in = desc_.inputs[size_t(c->channel)];
    // Cleared first so that the bytes after a short name are zero; snprintf cuts a long name and
    // still ends it.
    std::memset(c->name, 0, sizeof c->name);
    std::snprintf(c->name, sizeof c->name, "%s", in.name.c_str());
    c->tuners = in.tuners;
    c->flags = in.flags;
    c->type = std::uint16_t(in.type);
    c->norm = std::uint16_t(norms_[size_t(c->channel)]);
    return log("VIDIOCGCHAN", args, 0);
}

int TvCard::setChannel(const video_channel *c)
{
    std::string args = "channel=" + std::to_string(c->channel) + " norm=" + std::to_string(c->norm);
    if (int e = fault("VIDIOCSCHAN"))
        return log("VIDIOCSCHAN", args, e);
    if (c->channel < 0 || c->channel >= int(desc_.inputs.size()) || c->norm > VIDEO_MODE_AUTO)
        return log("VIDIOCSCHAN", args, EINVAL);
    input_ = c->channel;
    // The norm belongs to the input, so switching away and back with getChannel() finds the one
    // last set for it.
    norms_[size_t(input_)] = c->norm;
    save();
    return log("VIDIOCSCHAN", args, 0);
}

int TvCard::getTuner(video_tuner *t)
{
    std::string args = "tuner=" + std::to_string(t->tuner);
    if (int e = fault("VIDIOCGTUNER"))
        return log("VIDIOCGTUNER", args, e);
    if (!desc_.hasTuner || t->tuner != 0)
        return log("VIDIOCGTUNER", args, EINVAL);
    std::memset(t->name, 0, sizeof t->name);
    std::snprintf(t->name, sizeof t->name, "%s", desc_.tunerName.c_str());
    t->rangelow = desc_.tunerLow;
    t->rangehigh = desc_.tunerHigh;
    const StationDesc *station;
    int strength = signal(&station);
    t->flags = desc_.tunerFlags;
    // Stereo is reported only for a stereo station received at half strength or more.
    if (station && strength >= 32768 && station->stereo)
        t->flags |= VIDEO_TUNER_STEREO_ON;
    // The tuner's mode is the current input's norm, the same register that setTuner() and
    // setChannel() write.
    t->mode = std::uint16_t(input_ < int(norms_.size()) ? norms_[size_t(input_)] : 0);
    t->signal = std::uint16_t(strength);
    return log("VIDIOCGTUNER", args, 0);
}

int TvCard::setTuner(const video_tuner *t)
{
    std::string args = "tuner=" + std::to_string(t->tuner) + " mode=" + std::to_string(t->mode);
    if (int e = fault("VIDIOCSTUNER"))
        return log("VIDIOCSTUNER", args, e);
    if (!desc_.hasTuner || t->tuner != 0 || t->mode > VIDEO_MODE_AUTO)
        return log("VIDIOCSTUNER", args, EINVAL);
    // Without the norm flag the request still succeeds but changes nothing.
    if ((desc_.tunerFlags & VIDEO_TUNER_NORM) && input_ < int(norms_.size()))
        norms_[size_t(input_)] = t->mode;
    save();
    return log("VIDIOCSTUNER", args, 0);
}

int TvCard::setPicture(const video_picture *p)
{
    std::ostringstream a;
    a << "brightness=" << p->brightness << " hue=" << p->hue << " colour=" << p->colour
      << " contrast=" << p->contrast << " whiteness=" << p->whiteness << " depth=" << p->depth
      << " palette=" << p->palette;
    if (int e = fault("VIDIOCSPICT"))
        return log("VIDIOCSPICT", a.str(), e);
    // A one-pixel frame size of 0 marks an unsupported palette. YUV422 passes with 2 bytes, though
    // the overlay cannot draw it and pauses its painting while it is set.
    if (p->palette == 0 || tvpicture::frameSize(p->palette, 1, 1) == 0)
        return log("VIDIOCSPICT", a.str(), EINVAL);
    picture_ = *p;
    save();
    return log("VIDIOCSPICT", a.str(), 0);
}

int TvCard::setCapture(int on)
{
    // Destroyed after the guard in the block below on every way out, so an overlay being stopped
    // is joined without lock_.
    std::unique_ptr<Overlay> stopped;
    int result;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        std::string args = std::to_string(on);
        if (int e = fault("VIDIOCCAPTURE"))
            return log("VIDIOCCAPTURE", args, e);
        // Switching off is accepted even on a card without overlay.
        if (!(desc_.type & VID_TYPE_OVERLAY) && on)
            return log("VIDIOCCAPTURE", args, EINVAL);
        capture_ = on != 0;
        // Switching on twice keeps the running thread. A new thread may call nextOverlayFrame() at
        // once, but it waits there until this block gives up the lock.
        if (!capture_)
            stopped = std::move(overlay_);
        else if (!overlay_)
            overlay_ =
                std::make_unique<Overlay>([this](OverlayFrame *f) { return nextOverlayFrame(f); });
        result = log("VIDIOCCAPTURE", args, 0);
    }
    return result;
}

int TvCard::setWindow(const video_window *w)
{
    std::ostringstream a;
    a << "x=" << std::int32_t(w->x) << " y=" << std::int32_t(w->y) << " width=" << w->width
      << " height=" << w->height << " chromakey=" << w->chromakey << " flags=" << w->flags
      << " clipcount=" << w->clipcount;
    if (int e = fault("VIDIOCSWIN"))
        return log("VIDIOCSWIN", a.str(), e);
    // Checked before the copy, because the count decides how much is read from the caller's array.
    // A null array is fine with a count of 0.
    if (w->clipcount < 0 || w->clipcount > kMaxClips || (w->clipcount > 0 && !w->clips))
        return log("VIDIOCSWIN", a.str(), EINVAL);
    // Copied now because the card needs the clips for later frames, when the caller's array may be
    // gone.
    std::vector<video_clip> clips(w->clips, w->clips + w->clipcount);
    a << " clips=";
    for (size_t i = 0; i < clips.size(); i++) {
        a << (i ? ";" : "") << clips[i].x << "," << clips[i].y << "," << clips[i].width << ","
          << clips[i].height;
        clips[i].next = nullptr;
    }
    // The log shows the size asked for, the register the size granted: 1024 wide on a card with a
    // maximum of 768 is stored as 768 and still succeeds. A program learns the result from
    // VIDIOCGWIN.
    window_ = *w;
    // the card takes what it can: at most its largest picture
    window_.width = std::min<std::uint32_t>(w->width, std::uint32_t(desc_.maxWidth));
    window_.height = std::min<std::uint32_t>(w->height, std::uint32_t(desc_.maxHeight));
    // The clips live in clips_ from here on, so the caller's pointer is not kept.
    window_.clips = nullptr;
    window_.clipcount = 0;
    clips_ = std::move(clips);
    save();
    return log("VIDIOCSWIN", a.str(), 0);
}

int TvCard::setBuffer(const video_buffer *b)
{
    std::ostringstream a;
    a << "base=" << hex(reinterpret_cast<unsigned long>(b->base)) << " width=" << b->width
      << " height=" << b->height << " depth=" << b->depth << " bytesperline=" << b->bytesperline;
    if (int e = fault("VIDIOCSFBUF"))
        return log("VIDIOCSFBUF", a.str(), e);
    // Only signs and the depth limit are tested. Depth 0 is accepted and means that paint() draws
    // nothing. The base is not checked either; it serves as a number for working out the screen
    // position.
    if (b->width < 0 || b->height < 0 || b->bytesperline < 0 || b->depth < 0 || b->depth > 32)
        return log("VIDIOCSFBUF", a.str(), EINVAL);
    buffer_ = *b;
    save();
    return log("VIDIOCSFBUF", a.str(), 0);
}

int TvCard::getAudio(video_audio *a)
{
    std::string args = "audio=" + std::to_string(a->audio);
    if (int e = fault("VIDIOCGAUDIO"))
        return log("VIDIOCGAUDIO", args, e);
    if (a->audio < 0 || a->audio >= int(audios_.size()))
        return log("VIDIOCGAUDIO", args, EINVAL);
    const AudioDesc &d = desc_.audios[size_t(a->audio)];
    const AudioState &s = audios_[size_t(a->audio)];
    std::memset(a->name, 0, sizeof a->name);
    std::snprintf(a->name, sizeof a->name, "%s", d.name.c_str());
    a->volume = std::uint16_t(s.volume);
    a->bass = a->treble = 32768;
    // The mute bit of the description is replaced by the register, so the answer shows what
    // setAudio() last stored.
    a->flags = (d.flags & ~std::uint32_t(VIDEO_AUDIO_MUTE)) |
               (s.muted ? std::uint32_t(VIDEO_AUDIO_MUTE) : 0u);
    const StationDesc *station;
    int strength = signal(&station);
    int received = (station && strength >= 32768 && station->stereo) ? int(VIDEO_SOUND_STEREO)
                                                                     : int(VIDEO_SOUND_MONO);
    // A mode set by the program wins; 0 reports what the tuned station delivers.
    a->mode = std::uint16_t(s.mode ? s.mode : received);
    a->balance = 32768;
    a->step = 1;
    return log("VIDIOCGAUDIO", args, 0);
}

int TvCard::setAudio(const video_audio *a)
{
    std::ostringstream args;
    args << "audio=" << a->audio << " volume=" << a->volume << " flags=" << a->flags
         << " mode=" << a->mode;
    if (int e = fault("VIDIOCSAUDIO"))
        return log("VIDIOCSAUDIO", args.str(), e);
    if (a->audio < 0 || a->audio >= int(audios_.size()))
        return log("VIDIOCSAUDIO", args.str(), EINVAL);
    const AudioDesc &d = desc_.audios[size_t(a->audio)];
    AudioState &s = audios_[size_t(a->audio)];
    // A control the entry does not have is left alone without an error, so a volume sent to an
    // entry with only mute changes nothing but still returns success.
    if (d.flags & VIDEO_AUDIO_MUTABLE)
        s.muted = (a->flags & VIDEO_AUDIO_MUTE) != 0;
    if (d.flags & VIDEO_AUDIO_VOLUME)
        s.volume = a->volume;
    s.mode = a->mode;
    save();
    return log("VIDIOCSAUDIO", args.str(), 0);
}

int TvCard::mcapture(const video_mmap *m)
{
    std::ostringstream a;
    a << "frame=" << m->frame << " width=" << m->width << " height=" << m->height
      << " format=" << m->format;
    if (int e = fault("VIDIOCMCAPTURE"))
        return log("VIDIOCMCAPTURE", a.str(), e);
    // The frame number is unsigned, so this one comparison also catches a negative value. The size
    // limits keep the picture within its slot, and the format limit comes before the cast to int.
    if (!(desc_.type & VID_TYPE_CAPTURE) || m->frame >= unsigned(kGrabFrames) ||
        m->width < desc_.minWidth || m->width > desc_.maxWidth || m->height < desc_.minHeight ||
        m->height > desc_.maxHeight || m->format > 0xffff ||
        tvpicture::frameSize(int(m->format), 1, 1) == 0)
        return log("VIDIOCMCAPTURE", a.str(), EINVAL);
    // A frame must be synced before it can be queued again, or its pending request would be
    // overwritten.
    if (queued_[m->frame])
        return log("VIDIOCMCAPTURE", a.str(), EBUSY);
    // Only notes the request; the picture is made in sync().
    queued_[m->frame] = true;
    requests_[m->frame] = *m;
    return log("VIDIOCMCAPTURE", a.str(), 0);
}

int TvCard::sync(int frame)
{
    std::string args = std::to_string(frame);
    if (int e = fault("VIDIOCSYNC"))
        return log("VIDIOCSYNC", args, e);
    if (frame < 0 || frame >= kGrabFrames || !queued_[frame])
        return log("VIDIOCSYNC", args, EINVAL);
    // Freed before drawing, so the frame can be queued again even if nothing is mapped and no
    // picture is made. A second sync without a new request gets EINVAL.
    queued_[frame] = false;
    const video_mmap &m = requests_[frame];
    if (grab_) {
        std::vector<std::uint8_t> rgb(std::size_t(m.width) * std::size_t(m.height) * 3);
        // Size and format come from the queued request, but input, frequency and picture controls
        // are those at this moment.
        tvpicture::render(scene(grabbed_++), m.width, m.height, rgb.data());
        tvpicture::convert(int(m.format), rgb.data(), m.width, m.height,
                           static_cast<std::uint8_t *>(grab_) + frameSize_ * std::size_t(frame));
    }
    return log("VIDIOCSYNC", args, 0);
}

void *TvCard::mmap(std::size_t length, int, off_t offset, int *error)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::string args = "length=" + std::to_string(length) + " offset=" + std::to_string(offset);
    if (int e = fault("mmap")) {
        *error = -log("mmap", args, e);
        return nullptr;
    }
    // A mapping must start at 0 and may be shorter than the whole block; a single frame further in
    // is reached through the VIDIOCGMBUF offsets.
    if (offset != 0 || length == 0 || length > frameSize_ * kGrabFrames) {
        *error = -log("mmap", args, EINVAL);
        return nullptr;
    }
    // The first caller creates the whole block, whatever length it asked for. Later callers get
    // the same address, so they see the same frames.
    if (!grab_) {
        void *p = ::mmap(nullptr, frameSize_ * kGrabFrames, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            *error = -log("mmap", args, ENOMEM);
            return nullptr;
        }
        grab_ = p;
    }
    mappings_++;
    log("mmap", args, 0);
    return grab_;
}

int TvCard::munmap(void *address, std::size_t length)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::string args = "length=" + std::to_string(length);
    // The count test also covers a null address while nothing is mapped, when it would equal
    // grab_.
    if (address != grab_ || mappings_ == 0)
        return log("munmap", args, EINVAL);
    // The block goes away with the last mapping, in its full size and not the length passed in.
    // After that sync() succeeds without drawing.
    if (--mappings_ == 0) {
        ::munmap(grab_, frameSize_ * kGrabFrames);
        grab_ = nullptr;
    }
    return log("munmap", args, 0);
}

// ---- registers in the state folder ----

void TvCard::save()
{
    // Writes all registers anew, one line each with a key and its values. load() and cardSound()
    // read this layout, so a change of order must be made in all three. Clips, capture and queued
    // frames are not saved.
    std::ostringstream s;
    s << "input " << input_ << "\n";
    for (size_t i = 0; i < norms_.size(); i++)
        s << "norm " << i << " " << norms_[i] << "\n";
    s << "frequency " << frequency_ << "\n";
    s << "picture " << picture_.brightness << " " << picture_.hue << " " << picture_.colour << " "
      << picture_.contrast << " " << picture_.whiteness << " " << picture_.depth << " "
      << picture_.palette << "\n";
    for (size_t i = 0; i < audios_.size(); i++)
        s << "audio " << i << " " << audios_[i].volume << " " << audios_[i].muted << " "
          << audios_[i].mode << "\n";
    // The base is written as a decimal number, which load() turns back into a pointer.
    s << "fbuf " << reinterpret_cast<unsigned long>(buffer_.base) << " " << buffer_.width << " "
      << buffer_.height << " " << buffer_.depth << " " << buffer_.bytesperline << "\n";
    s << "window " << window_.x << " " << window_.y << " " << window_.width << " " << window_.height
      << " " << window_.chromakey << " " << window_.flags << "\n";
    writeStateFile(statePath(), s.str());
}

// Lines are matched by key, so their order does not matter and unknown keys are skipped. A
// register without a line keeps its present value.
void TvCard::load()
{
    std::istringstream in(readStateFile(statePath()));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string key;
        l >> key;
        if (key == "input") {
            int v;
            // An input the card does not have is ignored, for instance when the description has
            // lost inputs since the file was written.
            if (l >> v && v >= 0 && v < int(desc_.inputs.size()))
                input_ = v;
        } else if (key == "norm") {
            int i, v;
            if (l >> i >> v && i >= 0 && i < int(norms_.size()) && v >= 0 && v <= 3)
                norms_[size_t(i)] = v;
        } else if (key == "frequency") {
            l >> frequency_;
        } else if (key == "picture") {
            video_picture p{};
            // Read into a temporary first, so an incomplete line leaves the register whole; the
            // audio, fbuf and window lines do the same.
            if (l >> p.brightness >> p.hue >> p.colour >> p.contrast >> p.whiteness >> p.depth >>
                p.palette)
                picture_ = p;
        } else if (key == "audio") {
            int i;
            AudioState a{};
            if (l >> i >> a.volume >> a.muted >> a.mode && i >= 0 && i < int(audios_.size()))
                audios_[size_t(i)] = a;
        } else if (key == "fbuf") {
            unsigned long base;
            video_buffer b{};
            if (l >> base >> b.width >> b.height >> b.depth >> b.bytesperline) {
                b.base = reinterpret_cast<void *>(base);
                buffer_ = b;
            }
        } else if (key == "window") {
            video_window w{};
            if (l >> w.x >> w.y >> w.width >> w.height >> w.chromakey >> w.flags)
                window_ = w;
        }
    }
}

} // namespace

std::unique_ptr<Device> makeTvCard(const CardDesc &card)
{
    return std::make_unique<TvCard>(card);
}

// Works out what the card sounds like from the saved state alone, without a TvCard object, so it
// follows a card as soon as save() has run. Wherever no sound is due it returns a default
// CardSound.
CardSound cardSound(const CardDesc &card)
{
    int input = 0;
    unsigned long frequency = 0;
    std::map<int, std::pair<int, bool>> audio; // entry -> volume, muted
    std::istringstream in(readStateFile(statePathOf(card.path)));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string key;
        l >> key;
        if (key == "input") {
            l >> input;
        } else if (key == "frequency") {
            l >> frequency;
        } else if (key == "audio") {
            int i, volume, muted;
            if (l >> i >> volume >> muted)
                audio[i] = {volume, muted != 0};
        }
    }
    CardSound sound;
    // Sound needs a valid input that has a tuner and carries audio; the saved input number is
    // checked here because it was read unchecked.
    if (input < 0 || input >= int(card.inputs.size()) || !card.inputs[size_t(input)].tuners ||
        !(card.inputs[size_t(input)].flags & v4l1::VIDEO_VC_AUDIO))
        return sound;
    // the entry of the input, as the viewer picks it
    int entry = input < int(card.audios.size()) ? input : 0;
    if (card.audios.empty())
        return sound;
    // The description's volume, unmuted, holds until a saved audio line for this entry replaces
    // it.
    int volume = card.audios[size_t(entry)].volume;
    bool muted = false;
    if (audio.count(entry)) {
        volume = audio[entry].first;
        muted = audio[entry].second;
    }
    if (muted)
        return sound;
    for (auto &s : card.stations) {
        long d = std::labs(long(frequency) - long(s.frequency));
        // Half the falloff is where signal() gives about 32768, so sound and picture appear at the
        // same distance. The first station in the list within reach is taken.
        if (d <= s.plateau + card.falloff / 2) {
            // A station without a tone of its own gets one from its number: station 5 sounds at
            // 700 Hz.
            sound.toneHz = s.toneHz ? s.toneHz : 200 + 100 * s.number;
            // An entry without volume control plays at full level, whatever volume was saved.
            sound.level =
                (card.audios[size_t(entry)].flags & v4l1::VIDEO_AUDIO_VOLUME) ? volume : 65535;
            break;
        }
    }
    return sound;
}

} // namespace emu
