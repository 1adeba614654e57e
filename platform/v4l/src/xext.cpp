#include "merovia/xext.h"
#include "merovia/emu.h"

#include <map>
#include <mutex>

extern "C" {
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/xf86dga1.h>
#include <X11/extensions/xf86vmode.h>
}

namespace xext
{
namespace
{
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
    unsigned int address = 0;
    if (!display || !dgaQueryExtension(display) ||
        !XF86DGAGetVideoLL(display, screen, &address, width, bankSize, ramSize))
        return false;
    *base = address;
    return true;
}

std::vector<XineramaScreen> xineramaScreens(Display *display)
{
    std::vector<XineramaScreen> list;
    const emu::Machine *m = emu::machine();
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
        auto it = viewports.find(screen);
        *x = it == viewports.end() ? 0 : it->second.first;
        *y = it == viewports.end() ? 0 : it->second.second;
        return true;
    }
    int event = 0, error = 0;
    return display && XF86VidModeQueryExtension(display, &event, &error) &&
           XF86VidModeGetViewPort(display, screen, x, y);
}

bool vidModeSetViewPort(Display *display, int screen, int x, int y)
{
    const emu::Machine *m = emu::machine();
    if (m && m->vidMode) {
        std::lock_guard<std::mutex> g(viewportLock);
        viewports[screen] = {x, y};
        emu::note("XF86VidModeSetViewPort screen=" + std::to_string(screen) +
                  " x=" + std::to_string(x) + " y=" + std::to_string(y));
        return true;
    }
    int event = 0, error = 0;
    return display && XF86VidModeQueryExtension(display, &event, &error) &&
           XF86VidModeSetViewPort(display, screen, x, y);
}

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

bool vidModeSwitchToMode(Display *display, int screen, int index)
{
    const emu::Machine *m = emu::machine();
    if (m && m->vidMode) {
        if (index < 0 || index >= int(m->vidMode->modes.size()))
            return false;
        const auto &mode = m->vidMode->modes[std::size_t(index)];
        emu::note("XF86VidModeSwitchToMode screen=" + std::to_string(screen) +
                  " mode=" + std::to_string(mode.width) + "x" + std::to_string(mode.height));
        return true;
    }
    int event = 0, error = 0, count = 0;
    XF86VidModeModeInfo **modes = nullptr;
    if (!display || !XF86VidModeQueryExtension(display, &event, &error) ||
        !XF86VidModeGetAllModeLines(display, screen, &count, &modes))
        return false;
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
