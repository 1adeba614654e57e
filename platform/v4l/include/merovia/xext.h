// The X extensions the TV viewer and tunerprep ask about the screen, each
// over its own client library, or answered by the emulated machine when its
// description has an answer for that extension (README.md).
//   XFree86-DGA 1: whether the screen's frame buffer is directly reachable,
//   and where it lies.
//   Xinerama: the monitors a desktop spreads over.
//   XFree86-VidModeExtension: its version, a screen's mode lines (the first
//   is the mode in use), the switch to one of them, the lock of mode
//   switching and the viewport.
//
// Callers: the viewer's device object and tunerprep, on the thread that
// owns the display connection.
#pragma once

#include <X11/Xlib.h>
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

} // namespace xext
