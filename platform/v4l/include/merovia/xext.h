// The X extensions the TV viewer and tunerprep ask about the screen, each
// over its own client library, or answered by the emulated machine when its
// description has an answer for that extension (README.md).
//   XFree86-DGA 1: whether the screen's frame buffer is directly reachable,
//   and where it lies.
//   Xinerama: the monitors a desktop spreads over.
//   XVideo: the adaptors of a window's screen, a port's encodings,
//   attributes and image formats, live video into a window, attributes by
//   name.
//   XFree86-VidModeExtension: its version, a screen's mode lines (the first
//   is the mode in use), the switch to one of them, the lock of mode
//   switching and the viewport.
//
// Callers: the viewer's device object and tunerprep, on the thread that
// owns the display connection.
#pragma once

#include <X11/Xlib.h>
#include <string>
#include <vector>

namespace xext
{

constexpr int kDgaDirectPresent = 0x0001;

// The server has XFree86-DGA.
bool dgaQueryExtension(Display *display);
// The flags of direct video for a screen (kDgaDirectPresent).
bool dgaQueryDirectVideo(Display *display, int screen, int *flags);
// The frame buffer's base address, line width in pixels, bank and memory
// sizes (kilobytes).
bool dgaGetVideo(Display *display, int screen, unsigned long *base, int *width, int *bankSize,
                 int *ramSize);

struct XineramaScreen {
    int number;
    short x, y, width, height;
};

// The monitors when Xinerama is present and active, else none.
std::vector<XineramaScreen> xineramaScreens(Display *display);

bool vidModeQueryVersion(Display *display, int *major, int *minor);
bool vidModeGetViewPort(Display *display, int screen, int *x, int *y);
bool vidModeSetViewPort(Display *display, int screen, int x, int y);

struct VidModeLine {
    int width, height; // the horizontal and vertical display sizes
};
// The screen's mode lines, the one in use first; none without the extension.
std::vector<VidModeLine> vidModeModeLines(Display *display, int screen);
// Switches the screen to its mode line of that index.
bool vidModeSwitchToMode(Display *display, int screen, int index);
bool vidModeLockModeSwitch(Display *display, int screen, bool lock);

// XVideo's adaptor type flags.
constexpr unsigned kXvInput = 0x01, kXvOutput = 0x02, kXvVideo = 0x04, kXvStill = 0x08,
                   kXvImage = 0x10;

struct XvAdaptor {
    std::string name;
    unsigned long basePort = 0;
    unsigned long ports = 0;
    unsigned type = 0;
};
struct XvEncoding {
    unsigned long id = 0;
    std::string name;
    unsigned long width = 0, height = 0;
};
struct XvAttribute {
    std::string name;
    int flags = 0; // 1 gettable, 2 settable
    int minimum = 0, maximum = 0;
};
struct XvImageFormat {
    int id = 0;
    char guid[4] = {0, 0, 0, 0};
    bool planar = false;
};

bool xvQueryExtension(Display *display, unsigned *version, unsigned *revision,
                      unsigned *requestBase, unsigned *eventBase, unsigned *errorBase);
// The adaptors of the window's screen; false when the server cannot say.
bool xvQueryAdaptors(Display *display, Window window, std::vector<XvAdaptor> *adaptors);
bool xvQueryEncodings(Display *display, unsigned long port, std::vector<XvEncoding> *encodings);
std::vector<XvAttribute> xvQueryPortAttributes(Display *display, unsigned long port);
std::vector<XvImageFormat> xvListImageFormats(Display *display, unsigned long port);
// Live video of the port's source rectangle into the drawable's rectangle.
bool xvPutVideo(Display *display, unsigned long port, Drawable drawable, GC gc, int sx, int sy,
                unsigned sw, unsigned sh, int dx, int dy, unsigned dw, unsigned dh);
bool xvStopVideo(Display *display, unsigned long port, Drawable drawable);
bool xvGetPortAttribute(Display *display, unsigned long port, const char *name, int *value);
bool xvSetPortAttribute(Display *display, unsigned long port, const char *name, int value);

} // namespace xext
