/*
 * Answers questions about monitor layout from a list fetched anew on each call, so no state is
 * kept between calls. The four direction functions share one search and differ only in the edge
 * test they pass to it.
 */
#include "xinerama.h"
#include "x11display.h"

#include "merovia/xext.h"

#include <X11/Xlib.h>

namespace
{

// The monitors, when there is more than one.
std::vector<xext::XineramaScreen> screens()
{
    std::vector<xext::XineramaScreen> list = xext::xineramaScreens(telvanDisplay());
    // A single monitor counts as none, so callers fall back to the X screen.
    if (list.size() < 2)
        list.clear();
    return list;
}

// The result points into the caller's list and is valid only as long as that list.
const xext::XineramaScreen *find(const std::vector<xext::XineramaScreen> &list, int screen)
{
    for (auto &s : list)
        if (s.number == screen)
            return &s;
    return nullptr;
}

// match gets the candidate first and the reference monitor second; the first hit in list order
// wins. An unknown screen gives -1.
template <typename Neighbours> int neighbour(int screen, Neighbours match)
{
    auto list = screens();
    const xext::XineramaScreen *r = find(list, screen);
    if (!r)
        return -1;
    for (auto &s : list)
        if (match(s, *r))
            return s.number;
    return -1;
}

} // namespace

void xineramaGeometry(int screen, int *x, int *y, int *width, int *height)
{
    auto list = screens();
    const xext::XineramaScreen *r = find(list, screen);
    // Stays all zero when neither the monitor nor a display is found.
    int gx = 0, gy = 0, gw = 0, gh = 0;
    if (r) {
        gx = r->x;
        gy = r->y;
        gw = r->width;
        gh = r->height;
    } else if (Display *d = telvanDisplay()) {
        gw = DisplayWidth(d, 0);
        gh = DisplayHeight(d, 0);
    }
    if (x)
        *x = gx;
    if (y)
        *y = gy;
    if (width)
        *width = gw;
    if (height)
        *height = gh;
}

int xineramaScreenAt(int x, int y)
{
    // Right and bottom edges are exclusive: with two monitors 1920 wide side by side, x = 1919 is
    // on the first and x = 1920 on the second.
    for (auto &s : screens())
        if (s.x <= x && x < s.x + s.width && s.y <= y && y < s.y + s.height)
            return s.number;
    Display *d = telvanDisplay();
    return d ? DefaultScreen(d) : 0;
}

int xineramaLeftOf(int screen)
{
    // For monitors at 0,0 and 1920,0, both 1920 wide, the left neighbour of the second is the
    // first: 0 + 1920 == 1920 and the tops agree.
    return neighbour(screen, [](const xext::XineramaScreen &s, const xext::XineramaScreen &r) {
        return s.x + s.width == r.x && s.y == r.y;
    });
}

int xineramaRightOf(int screen)
{
    return neighbour(screen, [](const xext::XineramaScreen &s, const xext::XineramaScreen &r) {
        return s.x == r.x + r.width && s.y == r.y;
    });
}

int xineramaAbove(int screen)
{
    return neighbour(screen, [](const xext::XineramaScreen &s, const xext::XineramaScreen &r) {
        return s.y + s.height == r.y && s.x == r.x;
    });
}

int xineramaBelow(int screen)
{
    return neighbour(screen, [](const xext::XineramaScreen &s, const xext::XineramaScreen &r) {
        return s.y == r.y + r.height && s.x == r.x;
    });
}
