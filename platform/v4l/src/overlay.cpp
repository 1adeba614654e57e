/*
 * Runs a thread that asks a callback for a frame, renders and converts it, and draws the bytes on
 * the X root window where their frame buffer address puts them. The constructor starts run(),
 * which opens the display, then loops over callback, paint() and a timed wait. The destructor sets
 * stop_, wakes the wait and joins, so it blocks until a callback or paint in progress has ended.
 * Without a usable display the loop still calls the callback at the same pace but draws nothing.
 */
#include "overlay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstring>

namespace emu
{

Overlay::Overlay(std::function<bool(OverlayFrame *)> next, std::chrono::milliseconds period)
    : next_(std::move(next)), period_(period)
{
    thread_ = std::thread([this] { run(); });
}

Overlay::~Overlay()
{
    {
        // Set under the lock so that the change cannot fall between run() testing stop_ and going
        // to sleep, where the wake-up would be lost.
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

namespace
{

struct Screen {
    Display *display = nullptr;
    Window root = 0;
    Visual *visual = nullptr;
    int depth = 0, width = 0, height = 0, bytesPerPixel = 0, bytesPerLine = 0;
    GC gc = nullptr;
};

bool openScreen(Screen *s)
{
    s->display = XOpenDisplay(nullptr);
    if (!s->display)
        return false;
    int n = DefaultScreen(s->display);
    s->root = RootWindow(s->display, n);
    s->visual = DefaultVisual(s->display, n);
    s->depth = DefaultDepth(s->display, n);
    s->width = DisplayWidth(s->display, n);
    s->height = DisplayHeight(s->display, n);
    int count = 0;
    XPixmapFormatValues *formats = XListPixmapFormats(s->display, &count);
    int bitsPerPixel = 0, pad = 32;
    for (int i = 0; i < count; i++)
        if (formats[i].depth == s->depth) {
            bitsPerPixel = formats[i].bits_per_pixel;
            pad = formats[i].scanline_pad;
        }
    if (formats)
        XFree(formats);
    // Also taken when no format matched the depth and bitsPerPixel stayed 0. The display stays
    // open here; run() closes it.
    if (bitsPerPixel < 8)
        return false;
    s->bytesPerPixel = bitsPerPixel / 8;
    // Rounds a row up to the server's padding: 1366 pixels of 24 bits are 32784 bits, or 1025
    // units of 32, which makes 4100 bytes and not 4098.
    s->bytesPerLine = (s->width * bitsPerPixel + pad - 1) / pad * (pad / 8);
    XGCValues values;
    values.subwindow_mode = IncludeInferiors;
    s->gc = XCreateGC(s->display, s->root, GCSubwindowMode, &values);
    return true;
}

// Writes one frame's bytes where the card's DMA would put them.
void paint(Screen &s, const OverlayFrame &f, std::vector<std::uint8_t> &rgb,
           std::vector<std::uint8_t> &pixels, std::vector<char> &memory)
{
    int cardBytes = tvpicture::overlayBytesPerPixel(f.palette);
    if (!cardBytes || f.width <= 0 || f.height <= 0 || f.depth == 0 || f.bytesPerLine <= 0)
        return;
    // Byte offset from the start of screen memory; a base below machineBase gives a negative one
    // through the cast. With equal bases, x=10, y=2, 4096 bytes a line and 4 a pixel it is 8232:
    // row 2, pixel 10.
    long start = long(f.base - f.machineBase) + long(f.y) * f.bytesPerLine + long(f.x) * cardBytes;
    if (start < 0)
        return;
    long rowFirst = start / s.bytesPerLine;
    long last = start + long(f.height - 1) * f.bytesPerLine + long(f.width) * cardBytes - 1;
    long rowLast = std::min<long>(last / s.bytesPerLine, s.height - 1);
    if (rowFirst > rowLast)
        return;
    rgb.resize(std::size_t(f.width) * f.height * 3);
    tvpicture::render(f.scene, f.width, f.height, rgb.data());
    pixels.resize(std::size_t(f.width) * f.height * cardBytes);
    tvpicture::convert(f.palette, rgb.data(), f.width, f.height, pixels.data());

    long rows = rowLast - rowFirst + 1;
    std::size_t size = std::size_t(rows) * s.bytesPerLine;
    memory.assign(size, 0);
    long lineBytes = long(f.width) * cardBytes;
    for (int j = 0; j < f.height; j++) {
        // Rows step by the card's line length but land in memory laid out by the screen's, so the
        // picture shears when the two differ.
        long at = start + long(j) * f.bytesPerLine - rowFirst * s.bytesPerLine;
        if (at < 0 || at >= long(size))
            continue;
        long n = std::min(lineBytes, long(size) - at);
        std::memcpy(memory.data() + at, pixels.data() + std::size_t(j) * lineBytes, std::size_t(n));
    }

    // The screen area that the card's writes cover, less the clips.
    int px = int((start % s.bytesPerLine) / s.bytesPerPixel);
    int py = int(start / s.bytesPerLine);
    // Card pixels to screen pixels by the bytes they cover: 100 pixels of 2 bytes span 50 pixels
    // of 4.
    auto across = [&](int cardPixels) { return cardPixels * cardBytes / s.bytesPerPixel; };
    Region area = XCreateRegion();
    XRectangle r;
    r.x = short(px);
    r.y = short(py);
    r.width = static_cast<unsigned short>(std::max(0, across(f.width)));
    r.height = static_cast<unsigned short>(f.height);
    XUnionRectWithRegion(&r, area, area);
    for (auto &c : f.clips) {
        if (c.width <= 0 || c.height <= 0)
            continue;
        Region clip = XCreateRegion();
        XRectangle cr;
        cr.x = short(px + across(c.x));
        cr.y = short(py + c.y);
        cr.width = static_cast<unsigned short>(across(c.width));
        cr.height = static_cast<unsigned short>(c.height);
        XUnionRectWithRegion(&cr, clip, clip);
        XSubtractRegion(area, clip, area);
        XDestroyRegion(clip);
    }
    XSetRegion(s.display, s.gc, area);
    XDestroyRegion(area);

    XImage *image = XCreateImage(s.display, s.visual, unsigned(s.depth), ZPixmap, 0, memory.data(),
                                 unsigned(s.width), unsigned(rows), 32, s.bytesPerLine);
    if (image) {
        int width = std::min(across(f.width), s.width - px);
        if (width > 0)
            XPutImage(s.display, s.root, s.gc, image, px, 0, px, int(rowFirst), unsigned(width),
                      unsigned(rows));
        image->data = nullptr; // ours
        XDestroyImage(image);
    }
    XSync(s.display, False);
}

} // namespace

void Overlay::run()
{
    Screen screen;
    bool haveScreen = openScreen(&screen);
    std::vector<std::uint8_t> rgb, pixels;
    std::vector<char> memory;
    auto next = std::chrono::steady_clock::now();
    while (true) {
        OverlayFrame frame;
        if (!next_(&frame))
            break;
        if (haveScreen)
            paint(screen, frame, rgb, pixels, memory);
        // The deadline moves on from the last deadline, not from now, so a 15 ms paint in a 40 ms
        // period leaves a 25 ms wait. A late one is pulled up to now, which avoids a burst of
        // frames to catch up.
        next += period_;
        auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now;
        std::unique_lock<std::mutex> g(lock_);
        if (wake_.wait_until(g, next, [this] { return stop_; }))
            break;
    }
    if (screen.display) {
        if (screen.gc)
            XFreeGC(screen.display, screen.gc);
        XCloseDisplay(screen.display);
    }
}

} // namespace emu
