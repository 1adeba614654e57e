/*
 * Answers queries about the DGA, Xinerama, VidMode and XVideo extensions from an emulated machine
 * when it describes the extension, and otherwise from the X server. The emulation is checked
 * before the display, so a null display still works there; without emulation it gives false or an
 * empty list. Lists from the X libraries are copied into the program's own types and released
 * before returning. Emulated VidMode keeps one viewport per screen under a lock. Emulated XVideo
 * keeps its attributes in one shared object, whose painter thread starts with xvPutVideo, reads
 * the attributes before each frame and ends with xvStopVideo.
 */
#include "merovia/xext.h"
#include "merovia/emu.h"
#include "merovia/tvpicture.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

extern "C" {
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xvlib.h>
#include <X11/extensions/xf86dga1.h>
#include <X11/extensions/xf86vmode.h>
}

namespace xext
{
namespace
{
// The result points into the machine's own description rather than to a copy. Null means no
// machine is emulated or it describes no DGA, and callers then go to the real server.
const emu::DgaDesc *emulatedDga()
{
    const emu::Machine *m = emu::machine();
    return m && m->dga ? &*m->dga : nullptr;
}
} // namespace

bool dgaQueryExtension(Display *display)
{
    if (emulatedDga())
        return true;
    int event = 0, error = 0;
    return display && XF86DGAQueryExtension(display, &event, &error);
}

// A true result only says the query worked. Whether direct video is there is told by
// kDgaDirectPresent in flags, which an emulated machine may leave clear while this still returns
// true.
bool dgaQueryDirectVideo(Display *display, int screen, int *flags)
{
    if (const emu::DgaDesc *d = emulatedDga()) {
        *flags = d->direct ? kDgaDirectPresent : 0;
        return true;
    }
    *flags = 0;
    return display && dgaQueryExtension(display) && XF86DGAQueryDirectVideo(display, screen, flags);
}

bool dgaGetVideo(Display *display, int screen, unsigned long *base, int *width, int *bankSize,
                 int *ramSize)
{
    if (const emu::DgaDesc *d = emulatedDga()) {
        *base = d->base;
        *width = d->width;
        *bankSize = d->bankSize;
        *ramSize = d->ramSize;
        return true;
    }
    // The library call writes an unsigned int, while the caller's base is an unsigned long. The
    // temporary gives the call the type it needs, and base is assigned only once the call has
    // succeeded.
    unsigned int address = 0;
    if (!display || !dgaQueryExtension(display) ||
        !XF86DGAGetVideoLL(display, screen, &address, width, bankSize, ramSize))
        return false;
    *base = address;
    return true;
}

// An empty list covers both a missing extension and one that is present but inactive, so callers
// can't tell these apart.
std::vector<XineramaScreen> xineramaScreens(Display *display)
{
    std::vector<XineramaScreen> list;
    const emu::Machine *m = emu::machine();
    // An emulated Xinerama settles the answer even when inactive: the empty list is returned
    // without asking the real server. Screen numbers are the positions in the machine's list,
    // counted from 0.
    if (m && m->xinerama) {
        if (m->xinerama->active)
            for (std::size_t i = 0; i < m->xinerama->screens.size(); i++) {
                const auto &s = m->xinerama->screens[i];
                list.push_back(XineramaScreen{int(i), short(s.x), short(s.y), short(s.width),
                                              short(s.height)});
            }
        return list;
    }
    int event = 0, error = 0, count = 0;
    if (!display || !XineramaQueryExtension(display, &event, &error) || !XineramaIsActive(display))
        return list;
    // The query may return null, so both the loop and the XFree test the pointer.
    XineramaScreenInfo *info = XineramaQueryScreens(display, &count);
    for (int i = 0; info && i < count; i++)
        list.push_back(XineramaScreen{info[i].screen_number, info[i].x_org, info[i].y_org,
                                      info[i].width, info[i].height});
    if (info)
        XFree(info);
    return list;
}

namespace
{
// The emulated VidMode viewports, per screen.
std::mutex viewportLock;
// Keyed by screen number. A screen gets an entry at its first vidModeSetViewPort, and until then
// vidModeGetViewPort reports 0,0 for it.
std::map<int, std::pair<int, int>> viewports;
} // namespace

bool vidModeQueryVersion(Display *display, int *major, int *minor)
{
    const emu::Machine *m = emu::machine();
    if (m && m->vidMode) {
        *major = m->vidMode->major;
        *minor = m->vidMode->minor;
        return true;
    }
    int event = 0, error = 0;
    return display && XF86VidModeQueryExtension(display, &event, &error) &&
           XF86VidModeQueryVersion(display, major, minor);
}

bool vidModeGetViewPort(Display *display, int screen, int *x, int *y)
{
    const emu::Machine *m = emu::machine();
    if (m && m->vidMode) {
        std::lock_guard<std::mutex> g(viewportLock);
        // Uses find rather than the index operator, so asking about a screen doesn't add an entry
        // for it.
        auto it = viewports.find(screen);
        *x = it == viewports.end() ? 0 : it->second.first;
        *y = it == viewports.end() ? 0 : it->second.second;
        return true;
    }
    int event = 0, error = 0;
    return display && XF86VidModeQueryExtension(display, &event, &error) &&
           XF86VidModeGetViewPort(display, screen, x, y);
}

// The emulated branch stores the position as given, with no range check against the screen or mode
// size, and vidModeGetViewPort returns exactly those numbers.
bool vidModeSetViewPort(Display *display, int screen, int x, int y)
{
    const emu::Machine *m = emu::machine();
    if (m && m->vidMode) {
        std::lock_guard<std::mutex> g(viewportLock);
        viewports[screen] = {x, y};
        // Written while the lock is held, so the notes appear in the order in which the positions
        // were stored.
        emu::note("XF86VidModeSetViewPort screen=" + std::to_string(screen) +
                  " x=" + std::to_string(x) + " y=" + std::to_string(y));
        return true;
    }
    int event = 0, error = 0;
    return display && XF86VidModeQueryExtension(display, &event, &error) &&
           XF86VidModeSetViewPort(display, screen, x, y);
}

// The order matters: a position in this list is the index vidModeSwitchToMode takes, since both
// walk the same source in the same order. Entries must not be sorted or dropped here.
std::vector<VidModeLine> vidModeModeLines(Display *display, int screen)
{
    std::vector<VidModeLine> lines;
    const emu::Machine *m = emu::machine();
    if (m && m->vidMode) {
        for (const auto &mode : m->vidMode->modes)
            lines.push_back({mode.width, mode.height});
        return lines;
    }
    int event = 0, error = 0, count = 0;
    XF86VidModeModeInfo **modes = nullptr;
    if (!display || !XF86VidModeQueryExtension(display, &event, &error) ||
        !XF86VidModeGetAllModeLines(display, screen, &count, &modes))
        return lines;
    for (int i = 0; i < count; i++)
        lines.push_back({modes[i]->hdisplay, modes[i]->vdisplay});
    XFree(modes);
    return lines;
}

// index counts from 0 in the list from vidModeModeLines. With three modes, 0 to 2 are accepted,
// and -1 or 3 give false.
bool vidModeSwitchToMode(Display *display, int screen, int index)
{
    const emu::Machine *m = emu::machine();
    if (m && m->vidMode) {
        if (index < 0 || index >= int(m->vidMode->modes.size()))
            return false;
        const auto &mode = m->vidMode->modes[std::size_t(index)];
        // Emulated switching only leaves a note; no current mode is stored here.
        emu::note("XF86VidModeSwitchToMode screen=" + std::to_string(screen) +
                  " mode=" + std::to_string(mode.width) + "x" + std::to_string(mode.height));
        return true;
    }
    int event = 0, error = 0, count = 0;
    XF86VidModeModeInfo **modes = nullptr;
    if (!display || !XF86VidModeQueryExtension(display, &event, &error) ||
        !XF86VidModeGetAllModeLines(display, screen, &count, &modes))
        return false;
    // The range test comes first so that modes[index] is never read outside the list. The switch
    // must also happen before XFree, because it reads the mode entry from that memory.
    bool ok = index >= 0 && index < count && XF86VidModeSwitchToMode(display, screen, modes[index]);
    XFree(modes);
    return ok;
}

bool vidModeLockModeSwitch(Display *display, int screen, bool lock)
{
    const emu::Machine *m = emu::machine();
    if (m && m->vidMode) {
        emu::note("XF86VidModeLockModeSwitch screen=" + std::to_string(screen) +
                  " lock=" + std::to_string(lock ? 1 : 0));
        return true;
    }
    int event = 0, error = 0;
    return display && XF86VidModeQueryExtension(display, &event, &error) &&
           XF86VidModeLockModeSwitch(display, screen, lock ? 1 : 0);
}

} // namespace xext

// ---- XVideo ----

namespace
{

// The emulated adaptor: one port whose attributes start at the card's
// picture defaults; live video paints the first card's picture at the
// port's frequency into its window, 25 times a second, from a connection of
// its own.
constexpr unsigned long kEmulatedPort = 42;

// One port attribute with its inclusive range. name points at a string literal, so copying the
// struct is cheap and the pointer stays valid.
struct EmulatedAttribute {
    const char *name;
    int minimum, maximum, value;
};

// Callers and the painter thread share this object. lock_ guards attributes_ and running_. The
// painter takes the attributes afresh for each frame, so a change through set shows without a
// restart, while window, position and size are fixed at start and need a new start to change.
class EmulatedXv
{
  public:
    EmulatedXv()
        : attributes_{{"XV_FREQ", 0, 65535, 0},
                      {"XV_BRIGHTNESS", -1000, 1000, 0},
                      {"XV_CONTRAST", -1000, 1000, 0},
                      {"XV_HUE", -1000, 1000, 0},
                      {"XV_SATURATION", -1000, 1000, 0},
                      {"XV_COLORKEY", 0, 0xFFFFFF, 0x0101FE},
                      {"XV_MUTE", 0, 1, 0}}
    {
    }
    // A std::thread destroyed while still joinable ends the program, so the painter has to be
    // stopped and joined first.
    ~EmulatedXv() { stop(); }

    // Returns a copy made under the lock, so the caller can walk it while other threads change
    // values.
    std::vector<EmulatedAttribute> attributes()
    {
        std::lock_guard<std::mutex> g(lock_);
        return attributes_;
    }
    // An unknown name gives false and leaves value untouched.
    bool get(const char *name, int *value)
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto &a : attributes_)
            if (std::strcmp(a.name, name) == 0) {
                *value = a.value;
                return true;
            }
        return false;
    }
    bool set(const char *name, int value)
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto &a : attributes_)
            if (std::strcmp(a.name, name) == 0) {
                // Values outside the range are clamped, not refused: 1500 for XV_BRIGHTNESS is
                // stored as 1000, and 5 for XV_MUTE as 1. The note shows the stored value, not the
                // requested one.
                a.value = std::max(a.minimum, std::min(a.maximum, value));
                emu::note("XvSetPortAttribute " + std::string(name) + "=" +
                          std::to_string(a.value));
                return true;
            }
        return false;
    }
    void start(Window window, int x, int y, unsigned width, unsigned height)
    {
        // Ends any earlier painter, as assigning to a thread that is still joinable would end the
        // program. It must come before the lock below, because stop takes the same non-recursive
        // mutex.
        stop();
        emu::note("XvPutVideo port=" + std::to_string(kEmulatedPort) + " " + std::to_string(width) +
                  "x" + std::to_string(height));
        std::lock_guard<std::mutex> g(lock_);
        // Set before the thread exists, since paint leaves its loop as soon as it finds the flag
        // false.
        running_ = true;
        painter_ = std::thread(
            [this, window, x, y, width, height] { paint(window, x, y, width, height); });
    }
    // Returns only when the painter has finished, so nothing more is drawn into the window
    // afterwards. With nothing running it returns at once and writes no note, so repeated calls do
    // no harm.
    void stop()
    {
        {
            std::lock_guard<std::mutex> g(lock_);
            if (!running_)
                return;
            running_ = false;
        }
        // The lock is already released here. The painter needs it to see that running_ is false,
        // so joining while holding it would deadlock.
        wake_.notify_all();
        painter_.join();
        emu::note("XvStopVideo port=" + std::to_string(kEmulatedPort));
    }

  private:
    // The caller must hold lock_, as attributes_ is read without locking here. The frame number is
    // left for paint to fill in.
    tvpicture::Scene scene()
    {
        tvpicture::Scene s;
        int frequency = 0, brightness = 0, contrast = 0, hue = 0, colour = 0;
        for (auto &a : attributes_) {
            std::string n = a.name;
            if (n == "XV_FREQ")
                frequency = a.value;
            else if (n == "XV_BRIGHTNESS")
                brightness = a.value;
            else if (n == "XV_CONTRAST")
                contrast = a.value;
            else if (n == "XV_HUE")
                hue = a.value;
            else if (n == "XV_SATURATION")
                colour = a.value;
        }
        // -1000..1000 onto the card's 0..65535 around 32768
        auto card = [](int v) { return 32768 + v * 32; };
        // With this scale -1000 becomes 768, 0 becomes 32768 and 1000 becomes 64768, so the ends
        // of the attribute range stay within 16 bits.
        s.brightness = card(brightness);
        s.contrast = card(contrast);
        s.hue = card(hue);
        s.colour = card(colour);
        const emu::Machine *m = emu::machine();
        // Noise stands unless a station of the first card matches, so a machine without cards
        // shows noise at every frequency.
        s.kind = tvpicture::Scene::Noise;
        if (m && !m->cards.empty())
            for (const auto &station : m->cards[0].stations)
                if (std::labs(long(station.frequency) - frequency) <= station.plateau) {
                    s.kind = tvpicture::Scene::Station;
                    s.number = station.number;
                }
        return s;
    }
    void paint(Window window, int x, int y, unsigned width, unsigned height)
    {
        // The painter opens its own connection and so never uses the caller's Display from this
        // thread. If that fails the thread just ends; running_ stays true, and the next stop still
        // joins it.
        Display *display = XOpenDisplay(nullptr);
        if (!display)
            return;
        int screen = DefaultScreen(display);
        Visual *visual = DefaultVisual(display, screen);
        int depth = DefaultDepth(display, screen);
        GC gc = XCreateGC(display, window, 0, nullptr);
        // Three bytes per pixel, rows without padding. One buffer serves all frames because the
        // size can't change while this painter runs.
        std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
        std::uint32_t frame = 0;
        for (;;) {
            tvpicture::Scene s;
            {
                // Held only to test the flag and copy the settings. Rendering and drawing run
                // unlocked, so get and set don't wait for a whole frame.
                std::unique_lock<std::mutex> g(lock_);
                if (!running_)
                    break;
                s = scene();
            }
            s.frame = frame++;
            tvpicture::render(s, int(width), int(height), rgb.data());
            // Pixels are built from the visual's colour masks, which suits only TrueColor. On
            // other visuals or lower depths the loop keeps running and counting frames but draws
            // nothing.
            if (visual->c_class == TrueColor && depth >= 15) {
                XImage *image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, nullptr,
                                             width, height, 32, 0);
                if (image) {
                    // The image was created with a row length of 0, so Xlib worked out
                    // bytes_per_line, padding included, and the buffer is sized from that. It must
                    // come from malloc because XDestroyImage releases the data with free.
                    image->data = static_cast<char *>(
                        std::malloc(std::size_t(image->bytes_per_line) * height));
                    // Position of the mask's lowest set bit: 0xF800 gives 11. The test for a zero
                    // mask keeps the loop from running forever.
                    auto shift = [](unsigned long mask) {
                        int n = 0;
                        while (mask && !(mask & 1)) {
                            mask >>= 1;
                            n++;
                        }
                        return n;
                    };
                    // Number of set bits, which is the channel's width: 0xF800 gives 5 and 0x07E0
                    // gives 6.
                    auto bits = [](unsigned long mask) {
                        int n = 0;
                        for (; mask; mask >>= 1)
                            n += int(mask & 1);
                        return n;
                    };
                    const unsigned long masks[3] = {visual->red_mask, visual->green_mask,
                                                    visual->blue_mask};
                    for (unsigned j = 0; j < height; j++)
                        for (unsigned i = 0; i < width; i++) {
                            const std::uint8_t *p = &rgb[(std::size_t(j) * width + i) * 3];
                            // Each 8-bit channel loses its low bits to fit its mask, then moves
                            // into place. For mask 0xF800, red 255 is shifted right by 3 to 31,
                            // then left by 11 to 0xF800. An 8-bit mask keeps the full value.
                            unsigned long pixel = 0;
                            for (int c = 0; c < 3; c++)
                                pixel |= (static_cast<unsigned long>(p[c]) >> (8 - bits(masks[c])))
                                         << shift(masks[c]);
                            // XPutPixel applies the image's own byte order and pixel size, which
                            // the code would otherwise have to handle for each server.
                            XPutPixel(image, int(i), int(j), pixel);
                        }
                    XPutImage(display, window, gc, image, 0, 0, x, y, width, height);
                    XDestroyImage(image);
                    // Waits until the server has handled the frame, so a slow server holds the
                    // painter back instead of gathering a queue of images.
                    XSync(display, False);
                }
            }
            std::unique_lock<std::mutex> g(lock_);
            // Sleeps up to 40 ms, at most 25 frames a second, with drawing time added on top. The
            // lock is released during the wait, and stop cuts it short; the predicate catches a
            // stop that came before the wait began.
            wake_.wait_for(g, std::chrono::milliseconds(40), [this] { return !running_; });
        }
        XFreeGC(display, gc);
        XCloseDisplay(display);
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<EmulatedAttribute> attributes_;
    std::thread painter_;
    bool running_ = false;
};

// Built on first use and shared by all the xv functions, so attribute values outlast a stop and a
// later start.
EmulatedXv &emulatedXv()
{
    static EmulatedXv xv;
    return xv;
}

} // namespace

namespace xext
{

bool xvQueryExtension(Display *display, unsigned *version, unsigned *revision,
                      unsigned *requestBase, unsigned *eventBase, unsigned *errorBase)
{
    const emu::Machine *m = emu::machine();
    if (m && m->xv) {
        *version = 2;
        *revision = 2;
        *requestBase = *eventBase = *errorBase = 0;
        return true;
    }
    // XvQueryExtension returns a status code whose success value is zero, unlike the Bool results
    // of the other extension queries, hence the comparison.
    return display && XvQueryExtension(display, version, revision, requestBase, eventBase,
                                       errorBase) == Success;
}

bool xvQueryAdaptors(Display *display, Window window, std::vector<XvAdaptor> *adaptors)
{
    // Cleared first, so on failure the caller gets an empty list rather than leftovers from an
    // earlier call.
    adaptors->clear();
    const emu::Machine *m = emu::machine();
    if (m && m->xv) {
        XvAdaptor a;
        a.name = m->xv->name;
        a.basePort = kEmulatedPort;
        a.ports = 1;
        // The same video flag decides whether xvPutVideo accepts the port, so the advertised type
        // and the behaviour agree.
        a.type = m->xv->video ? (kXvInput | kXvVideo) : (kXvInput | kXvImage);
        adaptors->push_back(a);
        return true;
    }
    unsigned count = 0;
    XvAdaptorInfo *info = nullptr;
    if (!display || XvQueryAdaptors(display, window, &count, &info) != Success)
        return false;
    for (unsigned i = 0; i < count; i++) {
        XvAdaptor a;
        // The library's name may be null, and building a std::string from null is undefined, so an
        // empty name is used instead.
        a.name = info[i].name ? info[i].name : "";
        a.basePort = info[i].base_id;
        a.ports = info[i].num_ports;
        a.type = info[i].type;
        adaptors->push_back(a);
    }
    if (info)
        XvFreeAdaptorInfo(info);
    return true;
}

// The emulated branch offers a single 768x576 encoding, and its result is true only for the
// emulated port.
bool xvQueryEncodings(Display *display, unsigned long port, std::vector<XvEncoding> *encodings)
{
    encodings->clear();
    const emu::Machine *m = emu::machine();
    if (m && m->xv) {
        XvEncoding e;
        e.id = 1;
        e.name = "pal-television";
        e.width = 768;
        e.height = 576;
        encodings->push_back(e);
        return port == kEmulatedPort;
    }
    unsigned count = 0;
    XvEncodingInfo *info = nullptr;
    if (!display || XvQueryEncodings(display, port, &count, &info) != Success)
        return false;
    for (unsigned i = 0; i < count; i++) {
        XvEncoding e;
        e.id = info[i].encoding_id;
        e.name = info[i].name ? info[i].name : "";
        e.width = info[i].width;
        e.height = info[i].height;
        encodings->push_back(e);
    }
    if (info)
        XvFreeEncodingInfo(info);
    return true;
}

std::vector<XvAttribute> xvQueryPortAttributes(Display *display, unsigned long port)
{
    std::vector<XvAttribute> list;
    const emu::Machine *m = emu::machine();
    if (m && m->xv) {
        // Walks a copy, so the painter isn't held up while the list is built. Names and ranges are
        // the ones set enforces by clamping.
        for (const auto &a : emulatedXv().attributes())
            list.push_back({a.name, 3, a.minimum, a.maximum});
        return list;
    }
    // Stays 0 when there is no display, so the loop is skipped along with the null pointer.
    int count = 0;
    ::XvAttribute *info = display ? XvQueryPortAttributes(display, port, &count) : nullptr;
    for (int i = 0; i < count; i++)
        list.push_back({info[i].name ? info[i].name : "", info[i].flags, info[i].min_value,
                        info[i].max_value});
    if (info)
        XFree(info);
    return list;
}

std::vector<XvImageFormat> xvListImageFormats(Display *display, unsigned long port)
{
    std::vector<XvImageFormat> list;
    const emu::Machine *m = emu::machine();
    if (m && m->xv) {
        XvImageFormat yuy2, yv12;
        // The id holds the four letters with the first in the lowest byte: 0x59, 0x55, 0x59, 0x32
        // are Y, U, Y, 2. The id and the guid text must be kept in step.
        yuy2.id = 0x32595559;
        std::memcpy(yuy2.guid, "YUY2", 4);
        yv12.id = 0x32315659;
        std::memcpy(yv12.guid, "YV12", 4);
        yv12.planar = true;
        list = {yuy2, yv12};
        return list;
    }
    int count = 0;
    XvImageFormatValues *formats = display ? XvListImageFormats(display, port, &count) : nullptr;
    for (int i = 0; i < count; i++) {
        XvImageFormat f;
        f.id = formats[i].id;
        // Copies the id's bytes as they lie in memory, so on a little-endian host the letters come
        // out in reading order, as in the emulated entries.
        std::memcpy(f.guid, &formats[i].id, 4);
        f.planar = formats[i].format == XvPlanar;
        list.push_back(f);
    }
    if (formats)
        XFree(formats);
    return list;
}

// Emulation uses only the drawable and the destination rectangle; gc and the source rectangle have
// no effect. Each accepted call replaces the running painter, which is how a move or resize takes
// effect.
bool xvPutVideo(Display *display, unsigned long port, Drawable drawable, GC gc, int sx, int sy,
                unsigned sw, unsigned sh, int dx, int dy, unsigned dw, unsigned dh)
{
    const emu::Machine *m = emu::machine();
    if (m && m->xv) {
        if (port != kEmulatedPort || !m->xv->video)
            return false;
        emulatedXv().start(drawable, dx, dy, dw, dh);
        return true;
    }
    return display &&
           XvPutVideo(display, port, drawable, gc, sx, sy, sw, sh, dx, dy, dw, dh) == Success;
}

// Under emulation this blocks until the painter thread has ended, so the caller may destroy the
// window afterwards.
bool xvStopVideo(Display *display, unsigned long port, Drawable drawable)
{
    const emu::Machine *m = emu::machine();
    if (m && m->xv) {
        emulatedXv().stop();
        return port == kEmulatedPort;
    }
    return display && XvStopVideo(display, port, drawable) == Success;
}

bool xvGetPortAttribute(Display *display, unsigned long port, const char *name, int *value)
{
    const emu::Machine *m = emu::machine();
    if (m && m->xv)
        return port == kEmulatedPort && emulatedXv().get(name, value);
    if (!display)
        return false;
    // False lets the server create the atom if the name is new, so an unknown attribute shows up
    // as a failure of the query, not of this lookup.
    Atom atom = XInternAtom(display, name, False);
    return XvGetPortAttribute(display, port, atom, value) == Success;
}

bool xvSetPortAttribute(Display *display, unsigned long port, const char *name, int value)
{
    const emu::Machine *m = emu::machine();
    if (m && m->xv)
        return port == kEmulatedPort && emulatedXv().set(name, value);
    if (!display)
        return false;
    Atom atom = XInternAtom(display, name, False);
    bool ok = XvSetPortAttribute(display, port, atom, value) == Success;
    // Pushes the request out and waits for the server, so the change is handled before returning
    // even if the caller sends nothing more. Any protocol error goes to the X error handler and
    // doesn't alter ok.
    XSync(display, False);
    return ok;
}

} // namespace xext
