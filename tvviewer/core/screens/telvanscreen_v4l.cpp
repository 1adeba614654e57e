/*
 * Shows live video that the capture card itself writes to the screen, so the main task is telling
 * the card where the picture lies and which rectangles other windows cover. updateOverlay places
 * the picture; X events reach refresh, which has computeClips walk the window stack and then
 * switches the overlay off and on around the new clips. captureOn_ holds whether video is wanted,
 * while overlayOnOff pauses it without changing that. Channel changes, the on-screen label and
 * snapshots use the same device_, which lives from the constructor to cleanupScreen.
 */
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QX11Info>

#include "channel.h"
#include "telvanscreen_v4l.h"
#include "v4lxif.h"
#include "x11display.h"
#include "x11events.h"
#include "xinerama.h"

#include "merovia/xext.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

// Xlib and libjpeg last: their macros clash with Qt's names
#include <X11/Xlib.h>
#include <X11/Xutil.h>
extern "C" {
#include <jpeglib.h>
}

namespace
{

// Xlib's default handler ends the process on an error. Windows of other programs may vanish
// between a query and its use, so errors are swallowed here.
int ignoreXErrors(Display *, XErrorEvent *)
{
    return 0;
}

Display *display()
{
    return telvanDisplay();
}

} // namespace

// Returns 0 when no map is made; otherwise the caller must free the map. The cube has 5 reds, 9
// greens and 5 blues, 225 colours in cells 16 to 240, which leaves cells 0 to 15 and 241 to 255
// for the greys.
unsigned long installColourCube(Display *d, unsigned long window, void *visualPointer)
{
    auto *visual = static_cast<Visual *>(visualPointer);
    if (!d || !visual || visual->c_class != PseudoColor)
        return 0;
    Colormap map = XCreateColormap(d, window, visual, AllocAll);
    XColor cells[256];
    for (int i = 0; i < 256; i++) {
        cells[i].pixel = static_cast<unsigned long>(i);
        cells[i].flags = DoRed | DoGreen | DoBlue;
        // the cells around the cube: grey ramps
        unsigned short grey =
            static_cast<unsigned short>(i < 16 ? i * 65535 / 15 : (i - 241) * 65535 / 14);
        cells[i].red = cells[i].green = cells[i].blue = grey;
    }
    for (int i = 0; i <= 224; i++) {
        // Blue runs fastest, then red, then green: i = 137 gives green 137 / 25 = 5, red (137 %
        // 25) / 5 = 2 and blue 137 % 5 = 2, so red and blue stand at half and green at 5/8.
        XColor &c = cells[16 + i];
        c.red = static_cast<unsigned short>(((i % 25) / 5) * 65535 / 4);
        c.green = static_cast<unsigned short>((i / 25) * 65535 / 8);
        c.blue = static_cast<unsigned short>((i % 5) * 65535 / 4);
    }
    XStoreColors(d, map, cells, 256);
    XSetWindowColormap(d, window, map);
    return map;
}

TelvanScreen_v4l::TelvanScreen_v4l(QWidget *parent, const char *name, bool startCapture,
                                   const char *device, int bpp, int palette, int frequency,
                                   int input)
    : telvanScreenWidget(parent, name, startCapture, device, bpp, palette, frequency, input)
{
    // a window of its own, for its visibility and exposure events
    setAttribute(Qt::WA_NativeWindow);
    // Qt must not erase the widget before painting, as paintEvent draws nothing while the card
    // shows video.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setMouseTracking(true);
    device_ = v4lxif::instance(device, bpp, palette);
    device_->setCapture(false);
    previousErrorHandler_ = reinterpret_cast<void *>(XSetErrorHandler(ignoreXErrors));
    // The filter sees the whole application's events, also while initScreen still runs;
    // constructed_ makes it pass them by until then.
    QCoreApplication::instance()->installNativeEventFilter(this);
    initScreen();
    constructed_ = true;
}

TelvanScreen_v4l::~TelvanScreen_v4l()
{
    if (constructed_)
        cleanupScreen();
}

// Climbs to the child of the root that holds this widget, which may be a window manager's frame
// and not our own top level. computeClips needs that one, because it compares stacking among the
// root's children.
unsigned long TelvanScreen_v4l::topLevelWindow()
{
    Display *d = display();
    Window w = Window(winId()), root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    while (XQueryTree(d, w, &root, &parent, &children, &count)) {
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        w = parent;
    }
    return w;
}

void TelvanScreen_v4l::initScreen()
{
    Display *d = display();
    Visual *visual = nullptr;
    int visualClass = 0;
    // the visual of the picture (Part of the pixel formats)
    XVisualInfo wanted;
    wanted.screen = DefaultScreen(d);
    int count = 0;
    XVisualInfo *list = XGetVisualInfo(d, VisualScreenMask, &wanted, &count);
    // The deepest visual of the screen wins, the first one on a tie.
    int best = -1;
    for (int i = 0; i < count; i++)
        if (best < 0 || list[i].depth > list[best].depth)
            best = i;
    if (best >= 0) {
        visual = list[best].visual;
        visualClass = list[best].c_class;
    }
    if (list)
        XFree(list);
    if (visualClass == PseudoColor) {
        colormap_ = installColourCube(d, window()->winId(), visual);
        ownColormap_ = colormap_ != 0;
    }
    // our events on the widget's window and on the root window, with Qt's
    XWindowAttributes a;
    Window own = Window(winId());
    // XSelectInput replaces this client's whole mask for the window, so the mask in force is read
    // and merged with ours; otherwise Qt would lose its own events.
    if (XGetWindowAttributes(d, own, &a))
        XSelectInput(d, own,
                     a.your_event_mask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                         ExposureMask | VisibilityChangeMask | StructureNotifyMask);
    Window root = DefaultRootWindow(d);
    if (XGetWindowAttributes(d, root, &a))
        XSelectInput(d, root,
                     a.your_event_mask | VisibilityChangeMask | StructureNotifyMask |
                         SubstructureNotifyMask | FocusChangeMask);
    XFlush(d);
    hasVolume_ = device_->capAudioVolume();
    telvanScreenWidget::initScreen();
}

// The order matters: the card is stopped while device_ still exists, and the event filter goes
// before device_ does, because a late event could call into it.
void TelvanScreen_v4l::cleanupScreen()
{
    captureOnOff(false);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(previousErrorHandler_));
    Display *d = display();
    if (ownColormap_) {
        XFreeColormap(d, Colormap(colormap_));
        ownColormap_ = false;
    }
    XSelectInput(d, DefaultRootWindow(d), NoEventMask);
    XFlush(d);
    QCoreApplication::instance()->removeNativeEventFilter(this);
    delete device_;
    device_ = nullptr;
    constructed_ = false;
}

// ---- plain operations ----

int TelvanScreen_v4l::pictureWidth()
{
    return device_->getWindowWidth();
}
int TelvanScreen_v4l::pictureHeight()
{
    return device_->getWindowHeight();
}
bool TelvanScreen_v4l::audioMuted()
{
    return device_->getMute();
}
int TelvanScreen_v4l::audioVolume()
{
    return device_->getVolume();
}

void TelvanScreen_v4l::setOverlayFormat(int format)
{
    if (format != 0)
        device_->setOverlayFormat(format);
}

void TelvanScreen_v4l::setFreq(int frequency)
{
    device_->setFreq(unsigned(frequency));
}
void TelvanScreen_v4l::getTunerRange(int *low, int *high)
{
    device_->getTunerRange(low, high);
}
void TelvanScreen_v4l::setChannel(int input)
{
    device_->setChannel(input);
}
void TelvanScreen_v4l::setChannelNorm(int norm)
{
    device_->setChannelNorm(norm);
}
int TelvanScreen_v4l::getTunerSignal()
{
    return device_->getTunerSignal();
}

// Each slot made here remembers the last value and skips the device when it is unchanged, so
// channels with equal settings cost no driver calls.
#define TELVAN_CHANGE(slot, member, call)                                                          \
    void TelvanScreen_v4l::slot(int value)                                                         \
    {                                                                                              \
        if (value == member)                                                                       \
            return;                                                                                \
        member = value;                                                                            \
        device_->call(value);                                                                      \
    }
TELVAN_CHANGE(changeFrequencySLOT, frequency_, setFreq)
TELVAN_CHANGE(changeBrightnessSLOT, brightness_, setBrightness)
TELVAN_CHANGE(changeContrastSLOT, contrast_, setContrast)
TELVAN_CHANGE(changeColorSLOT, color_, setColor)
TELVAN_CHANGE(changeHueSLOT, hue_, setHue)
TELVAN_CHANGE(changeSourceSLOT, input_, setChannel)
#undef TELVAN_CHANGE

void TelvanScreen_v4l::changeNormSLOT(int norm)
{
    if (norm == norm_)
        return;
    device_->setChannelNorm(norm);
    norm_ = norm;
    // The largest picture size may depend on the norm, and updateOverlay centres and cuts by it,
    // so it is read first.
    readMaxSize();
    updateOverlay(true);
}

void TelvanScreen_v4l::changeAudioVolumeSLOT(int, int) {}

void TelvanScreen_v4l::postInit()
{
    telvanScreenWidget::postInit();
    device_->setCapture(captureOn_);
}

void TelvanScreen_v4l::captureOnOff(bool on)
{
    // A hidden widget ignores the request altogether, so captureOn_ keeps its former value.
    if (!isVisible())
        return;
    if (on) {
        // Set before updateOverlay, which programs the window and clips only while captureOn_ is
        // true.
        captureOn_ = true;
        updateOverlay(false);
    } else {
        captureOn_ = false;
    }
    device_->setCapture(captureOn_);
    update();
}

// Pauses and resumes the card without touching captureOn_. Resuming works only if capture is
// wanted and the widget is visible; callers pair false with true around changes to clips, channel
// or label.
void TelvanScreen_v4l::overlayOnOff(bool on)
{
    if (on && captureOn_) {
        if (isVisible())
            device_->setCapture(true);
        return;
    }
    device_->setCapture(false);
}

void TelvanScreen_v4l::readMaxSize()
{
    int minW, minH;
    device_->getMinMaxSize(&minW, &minH, &maxWidth_, &maxHeight_);
}

void TelvanScreen_v4l::applyClips(int count)
{
    device_->setCapAClip(count != 0);
}

void TelvanScreen_v4l::restartRefreshTimer()
{
    refreshSuspended_ = false;
    refreshTimer_.start(refreshInterval_);
}

// ---- placing the overlay ----

void TelvanScreen_v4l::updateOverlay(bool restartRefresh)
{
    if (!isVisible())
        return;
    int dx, dy, dw, dh;
    device_->getCapAWindow(&dx, &dy, &dw, &dh);
    QPoint at = mapToGlobal(QPoint(0, 0));
    int W = width(), H = height();
    int hOffset = 0, vOffset = 0, w, h;
    // A widget larger than the card's maximum gets a centred picture: W = 1000 with maxWidth_ =
    // 768 gives hOffset 116 and w = 768. Sizes are cut to multiples of 4.
    if (W > maxWidth_) {
        hOffset = (W - maxWidth_) / 2;
        w = maxWidth_ & ~3;
    } else {
        w = W & ~3;
    }
    if (H > maxHeight_) {
        vOffset = (H - maxHeight_) / 2;
        h = maxHeight_ & ~3;
    } else {
        h = H & ~3;
    }
    // The origin moves up to the next multiple of 4 and the size shrinks by 4, which keeps the
    // picture inside the widget: x = 101 with w = 400 becomes 104 and 396, ending at 500 instead
    // of 501.
    int x = at.x() & ~3, y = at.y() & ~3;
    if (x != at.x()) {
        x += 4;
        w -= 4;
    }
    if (y != at.y()) {
        y += 4;
        h -= 4;
    }
    bool moved = x + hOffset != dx || y + vOffset != dy;
    bool change = w != dw || h != dh || moved;
    // A shrunken or moved picture leaves stale video outside its new place; grown_ makes the next
    // repaint cover the full screen.
    if (dw > w || dh > h || moved)
        grown_ = true;
    if (change && captureOn_) {
        applyClips(computeClips(true, x + hOffset, y + vOffset, w, h, 0, 0));
        if (refreshAfterMoves_ && restartRefresh)
            restartRefreshTimer();
    }
}

int TelvanScreen_v4l::computeClips(bool useGiven, int x, int y, int w, int h, int xOffset,
                                   int yOffset)
{
    // Rebuilds the clip list from nothing, sets the window on the device and returns what
    // setCapAWindow gives. With useGiven false the device's present window is used and the offsets
    // of the last given call still apply. Clips are corners relative to the picture, not to the
    // screen.
    if (!isVisible())
        return 0;
    device_->resetClips();
    if (!useGiven) {
        device_->getCapAWindow(&x, &y, &w, &h);
    } else {
        clipXOffset_ = xOffset;
        clipYOffset_ = yOffset;
    }
    // the parts outside the frame buffer
    int fbWidth = device_->getFBWidth(), fbHeight = device_->getFBHeight();
    // At x = -20 the left 20 columns are clipped; at x = 900 and w = 400 on a frame buffer 1024
    // wide, the clip runs from column 124 to 400.
    if (x < 0)
        device_->addClip(0, 0, -x, h, 0, 0);
    if (y < 0)
        device_->addClip(0, 0, w, -y, 0, 0);
    if (x + w > fbWidth)
        device_->addClip(fbWidth - x, 0, w, h, 0, 0);
    if (y + h > fbHeight)
        device_->addClip(0, fbHeight - y, w, h, 0, 0);

    // every window above the top level, as far as it covers the picture
    Display *d = display();
    Window top = Window(topLevelWindow());
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // XQueryTree lists children from bottom to top, so what follows our own top level lies above
    // it.
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        bool above = false;
        for (unsigned int i = 0; i < count; i++) {
            if (children[i] == top) {
                above = true;
                continue;
            }
            if (!above)
                continue;
            XWindowAttributes a;
            // A window gone since the query makes this call return 0 and is skipped; an unmapped
            // one covers nothing.
            if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable)
                continue;
            int x1 = a.x - x, y1 = a.y - y;
            int x2 = x1 + a.width + 2 * a.border_width, y2 = y1 + a.height + 2 * a.border_width;
            if (x2 < 0 || x1 >= w || y2 < 0 || y1 >= h)
                continue;
            device_->addClip(qMax(x1, 0), qMax(y1, 0), qMin(x2, w), qMin(y2, h), clipXOffset_,
                             clipYOffset_);
        }
        if (children)
            XFree(children);
    }
    return device_->setCapAWindow(x, y, w, h);
}

// Brings the clips in line with what covers the window. visibility_ holds X's state: 0 uncovered,
// 1 partly covered, 2 fully covered. The first branch serves a picture that can be seen at least
// in part; the rest switches the card off and drops its clips.
void TelvanScreen_v4l::refresh()
{
    if (mapped_ && visibility_ != 2) {
        // X sees no cover on a window that reaches past the screen, but the
        // card must still be kept inside its frame buffer
        int x, y, w, h;
        device_->getCapAWindow(&x, &y, &w, &h);
        bool inside =
            x >= 0 && y >= 0 && x + w <= device_->getFBWidth() && y + h <= device_->getFBHeight();
        bool update;
        if (visibility_ == 1 || !inside) {
            int old = clipCount_;
            clipCount_ = computeClips(false, 0, 0, 0, 0, 0, 0);
            // The count stays equal when a covering window merely moves, so the device is also
            // asked whether the clips differ.
            update = clipCount_ != old || device_->clipsChanged();
        } else {
            clipCount_ = 0;
            update = dirty_;
        }
        if (update) {
            dirty_ = false;
            overlayOnOff(false);
            applyClips(clipCount_);
            overlayOnOff(true);
            if (refreshAfterMoves_ && !noRefreshAfterClips_ && !refreshSuspended_)
                restartRefreshTimer();
        }
        return;
    }
    overlayOnOff(false);
    applyClips(0);
    // the card holds no clips now: when the window shows again, they go anew
    clipCount_ = 0;
    dirty_ = false;
    if (refreshAfterMoves_ && !refreshSuspended_)
        restartRefreshTimer();
}

void TelvanScreen_v4l::refreshTVActionSLOT()
{
    // Makes X repaint the places where stale video may be left. A moved or shrunken picture takes
    // the whole screen; otherwise it is the widget and 40 pixels on each side, so 400x300 at (100,
    // 100) gives 480x380 at (60, 60).
    refreshTimer_.stop();
    if (refreshSuspended_ || (visibility_ == 0 && !grown_))
        return;
    Display *d = display();
    int x, y, w, h;
    if (grown_) {
        x = y = 0;
        w = DisplayWidth(d, DefaultScreen(d));
        h = DisplayHeight(d, DefaultScreen(d));
        grown_ = false;
    } else {
        QPoint at = mapToGlobal(QPoint(0, 0));
        x = at.x() - 40;
        y = at.y() - 40;
        w = width() + 80;
        h = height() + 80;
    }
    // a window mapped and gone at once: X repaints everything below it
    XSetWindowAttributes a;
    // override_redirect keeps the window manager from framing or placing the window. Backing store
    // and save-under are not asked for, since a server that restored the old pixels would bring
    // the stale video back.
    a.override_redirect = True;
    a.backing_store = NotUseful;
    a.save_under = False;
    Window repaint =
        XCreateWindow(d, DefaultRootWindow(d), x, y, unsigned(qMax(1, w)), unsigned(qMax(1, h)), 0,
                      CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackingStore | CWSaveUnder, &a);
    XMapWindow(d, repaint);
    XUnmapWindow(d, repaint);
    XDestroyWindow(d, repaint);
    XFlush(d);
    // Our own window is covered and uncovered by this too. The suspension keeps those events from
    // starting another repaint, which would repeat without end; the next visibility change to 0 or
    // 1 lifts it.
    refreshSuspended_ = true;
}

// ---- events ----

bool TelvanScreen_v4l::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (eventType != "xcb_generic_event_t" || !constructed_)
        return false;
    auto *e = static_cast<const xcb_generic_event_t *>(message);
    xcb_window_t window = 0;
    switch (e->response_type & 0x7f) {
    case XCB_EXPOSE:
        window = reinterpret_cast<const xcb_expose_event_t *>(e)->window;
        break;
    case XCB_VISIBILITY_NOTIFY:
        window = reinterpret_cast<const xcb_visibility_notify_event_t *>(e)->window;
        break;
    default:
        return false;
    }
    if (window == xcb_window_t(winId()))
        x11Event(e);
    return false; // passed on
}

void TelvanScreen_v4l::x11Event(const xcb_generic_event_t *e)
{
    if (!isVisible())
        return;
    int type = e->response_type & 0x7f;
    if (!captureOn_)
        return;
    if (type == XCB_EXPOSE) {
        // count tells how many Expose events of the series still follow, so only the last one
        // acts.
        if (reinterpret_cast<const xcb_expose_event_t *>(e)->count == 0 && visibility_ == 0) {
            dirty_ = true;
            refresh();
        }
    } else if (type == XCB_VISIBILITY_NOTIFY) {
        visibility_ = reinterpret_cast<const xcb_visibility_notify_event_t *>(e)->state;
        if (visibility_ == 0 || visibility_ == 1) {
            dirty_ = true;
            mapped_ = true;
            // The suspension swallows what the repaint window itself caused;
            // a window that came up meanwhile must still be clipped out.
            bool suspended = refreshSuspended_;
            refreshSuspended_ = false;
            if (!suspended || visibility_ == 1)
                refresh();
        } else if (!refreshSuspended_) {
            refresh();
        }
    }
}

bool TelvanScreen_v4l::event(QEvent *event)
{
    if (event->type() == QEvent::Type(kX11RWEventType)) {
        auto *e = static_cast<X11RWEvent *>(event);
        int t = e->xType();
        // Other windows that map, unmap or move can change the covered area while our visibility
        // stays at 1, and X then sends no new VisibilityNotify.
        if (captureOn_ && isVisible() &&
            (t == XCB_UNMAP_NOTIFY || t == XCB_MAP_NOTIFY || t == XCB_CONFIGURE_NOTIFY) &&
            e->window() != std::uint32_t(winId()) && !refreshSuspended_)
            refresh();
        return true;
    }
    return telvanScreenWidget::event(event);
}

// Pointer motion comes as Qt's mouse moves: with XInput 2 the X server
// sends Qt no core motion events.
void TelvanScreen_v4l::mouseMoveEvent(QMouseEvent *event)
{
    if (isVisible() && cursorHiding_) {
        pointerMoved();
        if (fullScreen_.enabled)
            followViewport(event->globalPos().x(), event->globalPos().y());
    }
    telvanScreenWidget::mouseMoveEvent(event);
}

void TelvanScreen_v4l::Shellx11EventSLOT(xcb_generic_event_t *event)
{
    if (!captureOn_ || !event)
        return;
    int t = event->response_type & 0x7f;
    if (t == XCB_UNMAP_NOTIFY) {
        dirty_ = true;
        // With mapped_ false, refresh takes its last path: card off, clips dropped.
        mapped_ = false;
        refresh();
    } else if (t == XCB_MAP_NOTIFY) {
        dirty_ = true;
        mapped_ = true;
        refresh();
    }
}

void TelvanScreen_v4l::paintEvent(QPaintEvent *event)
{
    if (captureOn_)
        return; // the card paints
    QPainter p(this);
    p.setClipRegion(event->region());
    p.fillRect(rect(), Qt::black);
    p.drawPixmap((width() - title_.width()) / 2, (height() - title_.height()) / 2, title_);
}

void TelvanScreen_v4l::followViewport(int px, int py)
{
    // Puts the viewport back on the picture when the video mode has panned away from it; otherwise
    // nothing happens. The pointer is moved as well: to the neighbouring screen beyond the edge it
    // reached, or to the picture's centre when it comes back or no neighbour exists.
    Display *d = display();
    XLockDisplay(d);
    int wantedX = fullScreen_.x + 2 * fullScreen_.offset, wantedY = fullScreen_.y;
    int vx = 0, vy = 0;
    xext::vidModeGetViewPort(d, fullScreen_.screen, &vx, &vy);
    if (vx != wantedX || vy != wantedY) {
        int sx, sy, sw, sh;
        xineramaGeometry(fullScreen_.screen, &sx, &sy, &sw, &sh);
        xext::vidModeSetViewPort(d, fullScreen_.screen, wantedX, wantedY);
        fullScreen_.viewX = wantedX;
        fullScreen_.viewY = wantedY;
        int centreX = sx + fullScreen_.x + fullScreen_.width / 2;
        int centreY = sy + fullScreen_.y + fullScreen_.height / 2;
        int toX = centreX, toY = centreY;
        if (fullScreen_.pointerOnScreen) {
            // Made relative to the screen's origin, as the fullScreen_ rectangle is. A left
            // neighbour at x = 0 and 1280 wide gives toX = 1275, 5 pixels inside its right edge,
            // at the pointer's own height.
            int rx = px - sx, ry = py - sy;
            int next = -1, nx, ny, nw, nh;
            if (rx <= fullScreen_.x) {
                next = xineramaLeftOf(fullScreen_.screen);
                xineramaGeometry(next, &nx, &ny, &nw, &nh);
                toX = nx + nw - 5;
                toY = py;
            } else if (rx >= fullScreen_.x + fullScreen_.width) {
                next = xineramaRightOf(fullScreen_.screen);
                xineramaGeometry(next, &nx, &ny, &nw, &nh);
                toX = nx + 5;
                toY = py;
            } else if (ry <= fullScreen_.y) {
                next = xineramaAbove(fullScreen_.screen);
                xineramaGeometry(next, &nx, &ny, &nw, &nh);
                toX = px;
                toY = ny + nh - 5;
            } else if (ry >= fullScreen_.y + fullScreen_.height) {
                next = xineramaBelow(fullScreen_.screen);
                xineramaGeometry(next, &nx, &ny, &nw, &nh);
                toX = px;
                toY = ny + 5;
            }
            if (next >= 0) {
                // Remembered so that the next pan counts as the pointer coming back and centres
                // it.
                fullScreen_.pointerOnScreen = false;
            } else {
                toX = centreX;
                toY = centreY;
            }
        } else {
            fullScreen_.pointerOnScreen = true;
        }
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, toX, toY);
        XFlush(d);
    }
    XUnlockDisplay(d);
}

// ---- channels and sound ----

void TelvanScreen_v4l::changeChannelValuesSLOT(channel *c, int index)
{
    if (!c)
        return;
    overlayOnOff(false);
    bool tuner = device_->capChannelTuner(c->input);
    if (!userMuted_ && tuner) {
        Q_EMIT requestMixerMute(true);
        device_->setMute(true);
        // Gives pending events up to 250 ms, so that the mute can act before the tuner moves.
        // Other slots can run in here: c must stay alive, and members may have changed afterwards.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 250);
        usleep(40);
        muteTimer_.start(muteInterval_);
    }
    changeSourceSLOT(c->input);
    changeNormSLOT(c->norm);
    if (tuner)
        changeFrequencySLOT(c->frequency);
    changeBrightnessSLOT(c->brightness);
    changeColorSLOT(c->color);
    changeHueSLOT(c->hue);
    changeContrastSLOT(c->contrast);
    overlayOnOff(true);
    // Counted from 0 and set before showOSDSLOT, which adds 1 for display.
    c->number = index;
    if (osdLevel_ >= 2)
        showOSDSLOT(c);
}

void TelvanScreen_v4l::setMuteStateAfterFChangeSLOT()
{
    muteTimer_.stop();
    // A mute the user chose in the meantime stays; otherwise the device and mixer mutes set for
    // the channel change are both lifted.
    if (userMuted_)
        return;
    device_->setMute(false);
    Q_EMIT requestMixerMute(false);
}

void TelvanScreen_v4l::toggleAudioMuteSLOT()
{
    userMuted_ = !userMuted_;
    device_->setMute(userMuted_);
    if (osdLevel_ >= 2)
        showOSDSLOT(userMuted_ ? "sound muted" : "sound unmuted");
}

void TelvanScreen_v4l::changeAudioModeSLOT(int mode)
{
    // A positive mode is set at once and reported. Zero or less is only stored, and the timer is
    // set to one second.
    if (mode > 0) {
        audioModeTimer_.stop();
        audioMode_ = mode;
        device_->setAudioMode(mode);
        Q_EMIT autoDetectAudioModeSIGNAL(device_->getAudioMode());
        return;
    }
    audioMode_ = mode;
    audioModeTimer_.start(1000);
}

void TelvanScreen_v4l::autoDetectAudioModeSLOT()
{
    device_->setAudioMode(0);
    int mode = device_->getAudioMode();
    // The added 256 marks a detected mode: 2 is sent as 258, while changeAudioModeSLOT reports the
    // plain value.
    if (mode != audioMode_)
        Q_EMIT autoDetectAudioModeSIGNAL(mode + 256);
}

// ---- on-screen display ----

void TelvanScreen_v4l::placeLabel()
{
    int x, y, w, h;
    device_->getCapAWindow(&x, &y, &w, &h);
    // Low in the picture, in the coordinates of the device's window: for 640x480 at (0, 0) the
    // label sits at (64, 422), 516 wide and (48 + 7) & ~3 = 52 high.
    label_->setGeometry(x + w / 10, y + h - h / 10 - 10, (w / 10) * 8 + 4, (h / 10 + 7) & ~3);
}

void TelvanScreen_v4l::showLabel(const QString &text)
{
    label_->setText(text);
    osdShown_ = true;
    overlayOnOff(false);
    label_->show();
    overlayOnOff(true);
}

void TelvanScreen_v4l::showOSDSLOT(channel *c)
{
    if (!c || !captureOn_ || !isVisible() || osdLevel_ == 0)
        return;
    osdTimer_.start(osdInterval_);
    placeLabel();
    QString text = QStringLiteral(" %1 -- %2")
                       .arg(c->number + 1)
                       .arg(QString::fromLatin1(c->name ? c->name : ""));
    // Padding to 25 characters lines up the time; a longer text is not cut and pushes it right.
    text = text.leftJustified(25, QLatin1Char(' ')) +
           QLocale().toString(QTime::currentTime(), QLocale::ShortFormat);
    showLabel(text);
}

void TelvanScreen_v4l::showOSDSLOT(const char *text)
{
    if (!captureOn_ || !isVisible() || osdLevel_ == 0)
        return;
    osdTimer_.stop();
    placeLabel();
    showLabel(QStringLiteral(" ") + QString::fromLocal8Bit(text ? text : ""));
    osdTimer_.start(osdInterval_);
}

// ---- snapshots ----

namespace
{

bool writeJpeg(FILE *f, const std::vector<unsigned char> &rgb, int w, int h, int quality)
{
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on the colour space, so that is set first; the quality then rescales the
    // tables the defaults made.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPROW> rows(static_cast<std::size_t>(h));
    for (int i = 0; i < h; i++)
        rows[std::size_t(i)] = const_cast<JSAMPROW>(rgb.data() + std::size_t(i) * w * 3);
    // The stdio destination does not suspend, so one call takes all h rows.
    jpeg_write_scanlines(&c, rows.data(), JDIMENSION(h));
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}

} // namespace

void TelvanScreen_v4l::snapShotSLOT(const char *prefix, int fixed, int width, int height,
                                    int format, int quality)
{
    // Nothing is saved while capture is off. Format 1 means JPEG, 2 PNG and anything else PNM;
    // quality is libjpeg's 0 to 100 for JPEG, but a compression level for PNG.
    if (!captureOn_)
        return;
    device_->setupGrab(fixed != 0, &width, &height, v4l1::VIDEO_PALETTE_RGB24);
    const char *frame = device_->nextFrame(true);
    if (!frame || width <= 0 || height <= 0) {
        qWarning("screen: no picture from the card for a snapshot");
        return;
    }
    const char *extension = format == 1 ? ".jpg" : format == 2 ? ".png" : ".pnm";
    QDateTime now = QDateTime::currentDateTime();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d-", now.date().year(),
                  now.date().month(), now.date().day(), now.time().hour(), now.time().minute(),
                  now.time().second());
    QByteArray name;
    // Counts up until the name is free, so shots within one second do not overwrite one another.
    // The counter is hexadecimal, 010 after 00f, and is kept for the next shot.
    while (true) {
        char counter[16];
        std::snprintf(counter, sizeof counter, "%03x", unsigned(snapshots_));
        name = QByteArray(prefix ? prefix : "");
        name += stamp;
        name += counter;
        name += extension;
        FILE *probe = std::fopen(name.constData(), "r");
        if (!probe)
            break;
        std::fclose(probe);
        snapshots_++;
    }
    // the card gives blue, green, red
    std::vector<unsigned char> rgb(reinterpret_cast<const unsigned char *>(frame),
                                   reinterpret_cast<const unsigned char *>(frame) +
                                       std::size_t(width) * height * 3);
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        std::swap(rgb[i], rgb[i + 2]);

    FILE *f = std::fopen(name.constData(), "wb");
    if (!f) {
        qWarning("screen: Can't open file %s: %s", name.constData(), std::strerror(errno));
        return;
    }
    if (format == 1) {
        writeJpeg(f, rgb, width, height, quality);
    } else if (format == 2) {
        QFile out;
        // A QFile opened on a FILE only flushes it on close, so std::fclose below is still needed.
        out.open(f, QIODevice::WriteOnly);
        // The row length is given because QImage would otherwise expect rows padded to 4 bytes. It
        // reads rgb's own memory, which must outlive it.
        QImage image(rgb.data(), width, height, width * 3, QImage::Format_RGB888);
        QImageWriter writer(&out, "png");
        // the compression level 0..9 of the option page, as Qt's quality
        int level = qBound(0, quality, 9);
        // Level 0 gives 100, 5 gives 100 - 463 / 9 = 49 and 9 gives 9, so stronger compression
        // means a lower quality number; the + 8 rounds the division up.
        writer.setQuality(100 - (level * 91 + 8) / 9);
        writer.write(image);
        out.close();
    } else {
        std::fprintf(f, "P6\n%d\n%d\n255\n", width, height);
        std::fwrite(rgb.data(), 1, rgb.size(), f);
    }
    std::fclose(f);
    // When the program runs under another effective user, the new file belongs to that one; this
    // hands it to the real user.
    if (chown(name.constData(), getuid(), getgid()) != 0) {
        // the file stays the effective user's
    }
    lastSnapshot_ = QString::fromLocal8Bit(name);
    if (osdLevel_ > 0)
        showOSDSLOT((QByteArray("wrote ") + name).constData());
}
