// Full screen on the Xinerama screen that holds the window, the size menu,
// the picture's aspect ratio, the bars around the picture, staying on top
// and the mouse-cursor switch.
#include "telvanmainwidget.h"

#include "channel.h"
#include "messages.h"
#include "rcfile.h"
#include "telvanscreenwidget.h"
#include "xinerama.h"

#include <KSelectAction>
#include <KToggleAction>
#include <KToolBar>
#include <KWindowInfo>
#include <KWindowSystem>
#include <KX11Extras>
#include <QCursor>
#include <QMenuBar>
#include <QStatusBar>
#include <QX11Info>

#include "merovia/xext.h"

#include <X11/Xlib.h> // after Qt

namespace msg = telvan_msg;

namespace
{

struct Size {
    int width, height;
};
// Indexed by the entry of the size menu, so its order must match sizeItems in actions.cpp.
const Size sizeTable[] = {{160, 120}, {192, 144}, {320, 240}, {384, 288},
                          {400, 300}, {640, 480}, {768, 576}};

} // namespace

// The display's XFree86-VidModeExtension, from version 0.8 on; the
// command line's "noxfree" switches it off after this.
void telvanMainWidget::detectVidMode()
{
    vidModeUsable_ = false;
    if (!QX11Info::isPlatformX11())
        return;
    int major = 0, minor = 0;
    if (!xext::vidModeQueryVersion(QX11Info::display(), &major, &minor))
        return;
    // Accepts any major version above 0, and within 0 only minor 8 or higher: 0.7 is refused,
    // while 0.8 and 2.0 pass.
    if (major > 0 || minor >= 8) {
        vidModeUsable_ = true;
        qDebug(msg::vidmode_supported, major, minor);
        Display *display = QX11Info::display();
        XLockDisplay(display);
        modeLines_.clear();
        modeSizes_.clear();
        for (const xext::VidModeLine &line :
             xext::vidModeModeLines(display, DefaultScreen(display))) {
            // Both lists are filled in step, so one index means the same mode in each. The same
            // index is the mode number that fs_res holds and that fullScreen() passes to the
            // switch.
            modeLines_.push_back({line.width, line.height});
            modeSizes_ << QString::asprintf("%d x %d", line.width, line.height);
        }
        XUnlockDisplay(display);
    } else {
        qWarning("main: VideoModeExtension Version is %d.%d", major, minor);
        qWarning("main: Version 0.8 or newer required -> disabled use of VideoModeExtension");
    }
}

void telvanMainWidget::captionWithAudioMode()
{
    channel *c = channels_->current();
    setCaptionFor(QString::fromLatin1(c && c->name ? c->name : ""),
                  audioModeCaptionName(screen_->audioMode()));
}

void telvanMainWidget::toggleFullScreen()
{
    if (fullScreenOn_)
        disableFullScreen();
    else
        fullScreen();
}

// Everything about the normal window is recorded first, because showFullScreen() changes it. Then
// the window goes full screen, a video mode is chosen and perhaps switched to, and the screen
// widget is told where the picture goes. disableFullScreen() undoes these steps from savedWindow_
// and modeSwitched_.
void telvanMainWidget::fullScreen()
{
    // 1.
    if (fullScreenOn_ || !screen_->refreshTimerIdle())
        return;
    // 2.
    if (config_->ScreenSaverMode == QLatin1String("Fullscreen"))
        disableScreenSaverSLOT(true);
    // 3.-4.
    int dW = frameGeometry().width() - width();
    int dH = frameGeometry().height() - height();
    KWindowInfo info(winId(), NET::WMState | NET::WMWindowType | NET::WMDesktop | NET::WMGeometry);
    savedWindow_.state = info.state();
    savedWindow_.type = info.windowType(NET::AllTypesMask);
    savedWindow_.desktop = info.desktop();
    savedWindow_.onAllDesktops = info.onAllDesktops();
    savedWindow_.geometry = geometry();
    // 5.-7.
    showFullScreen();
    if (!savedWindow_.onAllDesktops && savedWindow_.desktop > 0)
        KX11Extras::setOnDesktop(winId(), savedWindow_.desktop);
    KX11Extras::setOnAllDesktops(winId(), savedWindow_.onAllDesktops);
    fullScreenOn_ = true;
    captionWithAudioMode();
    // Hides the bars without touching the check marks of their actions, from which
    // disableFullScreen() later learns which bars to bring back.
    toolBar()->hide();
    menuBar()->hide();
    statusBar()->hide();
    screen_->enableOSDSLOT(2);
    // 8. the video mode nearest the picture's largest size
    int W = screen_->largestWidth(), H = screen_->largestHeight();
    int dx = 0, dy = 0, modeWidth = 0, modeHeight = 0;
    bool chosen = false;
    modeSwitched_ = false;
    // Taken from the saved geometry, since the window has already gone full screen. The centre
    // decides which Xinerama screen counts when the window lies across two.
    QPoint centre = savedWindow_.geometry.center();
    int number = xineramaScreenAt(centre.x(), centre.y());
    Display *display = QX11Info::isPlatformX11() ? QX11Info::display() : nullptr;
    if (vidModeUsable_ && display && !modeLines_.empty()) {
        XLockDisplay(display);
        int count = int(modeLines_.size()), mode = 0;
        // A valid fs_res names the mode outright. Any other value, such as -1, leads to the search
        // for the nearest one.
        if (config_->fs_res >= 0 && config_->fs_res < count) {
            mode = config_->fs_res;
            dx = modeLines_[mode].width - W;
            dy = modeLines_[mode].height - H;
        } else {
            int byWidth = 0, byHeight = 0;
            // Looks for the nearest width and the nearest height separately. The strict comparison
            // keeps the earlier mode on a tie.
            for (int i = 1; i < count; i++) {
                if (std::abs(modeLines_[i].width - W) < std::abs(modeLines_[byWidth].width - W))
                    byWidth = i;
                if (std::abs(modeLines_[i].height - H) < std::abs(modeLines_[byHeight].height - H))
                    byHeight = i;
            }
            int widthDiff = std::abs(modeLines_[byWidth].width - W);
            int heightDiff = std::abs(modeLines_[byHeight].height - H);
            // The dimension with the smaller difference decides. For a picture of 768 x 576 and
            // the modes 1024 x 768, 800 x 600 and 640 x 480, both searches find mode 1, with
            // differences of 32 and 24, so dx is 32 and dy is 24.
            mode = widthDiff < heightDiff ? byWidth : byHeight;
            dx = modeLines_[byWidth].width - W;
            dy = modeLines_[byHeight].height - H;
        }
        chosen = true;
        modeWidth = modeLines_[mode].width;
        modeHeight = modeLines_[mode].height;
        // Mode 0 counts as the one already in use, so it needs no switch, and leaving full screen
        // returns to it. modeSwitched_ is set only if the switch succeeded.
        if (config_->fs_switch_res && mode != 0 && xext::vidModeSwitchToMode(display, number, mode))
            modeSwitched_ = true;
        XUnlockDisplay(display);
    }
    // 9.-10.
    int sx = 0, sy = 0, sw = 0, sh = 0;
    xineramaGeometry(number, &sx, &sy, &sw, &sh);
    if (config_->fs_upper_left)
        setGeometry(sx, sy, W, H);
    else
        setGeometry(sx, sy, sw, sh + dH + dW);
    // 11.
    if (vidModeUsable_ && modeSwitched_ && display) {
        XLockDisplay(display);
        // While this lock holds, the mode can't be changed by hot keys or requests.
        // disableFullScreen() releases it.
        xext::vidModeLockModeSwitch(display, number, true);
        // W + dx is the mode's width, so the first part centres the visible area on the desktop.
        // On a screen of 1024 x 768 with the 800 x 600 mode above, (1024 - 768 - 32) / 2 gives 112
        // and (768 - 576 - 24) / 2 gives 84.
        xext::vidModeSetViewPort(display, number, (sw - W - dx) / 2 + 2 * dW, (sh - H - dy) / 2);
        XUnlockDisplay(display);
    }
    // 12.
    if (QRect(sx, sy, sw, sh).contains(QCursor::pos()))
        QCursor::setPos(sx + sw / 2, sy + sh / 2);
    // 13.
    tvFullScreen_->setChecked(true);
    tvSetSize_->setEnabled(false);
    hideAll_->setEnabled(false);
    showMenuBar_->setEnabled(false);
    showToolBar_->setEnabled(false);
    showStatusBar_->setEnabled(false);
    // 14. Without a mode the screen gets the whole Xinerama screen as its
    // display area.
    if (!chosen) {
        modeWidth = sw;
        modeHeight = sh;
    }
    if (display)
        XLockDisplay(display);
    // Without a chosen mode dx and dy are 0, so the offsets centre the picture on the screen: 768
    // x 576 on 1024 x 768 gives 128 and 96.
    screen_->setFullScreenMode(true, (sw - W - dx) / 2, (sh - H - dy) / 2, modeWidth, modeHeight,
                               dW, dH + dW, number);
    if (display)
        XUnlockDisplay(display);
}

void telvanMainWidget::disableFullScreen()
{
    if (!fullScreenOn_)
        return;
    // 1.
    showNormal();
    KWindowSystem::setType(winId(), NET::WindowType(savedWindow_.type));
    if (!savedWindow_.onAllDesktops && savedWindow_.desktop > 0)
        KX11Extras::setOnDesktop(winId(), savedWindow_.desktop);
    KX11Extras::setOnAllDesktops(winId(), savedWindow_.onAllDesktops);
    KWindowSystem::setState(winId(), NET::States(int(savedWindow_.state)));
    // Comes after showNormal(), as a geometry set earlier would be overridden by the return to the
    // normal state.
    setGeometry(savedWindow_.geometry);
    fullScreenOn_ = false;
    // 2.-3.
    captionWithAudioMode();
    Display *display = QX11Info::isPlatformX11() ? QX11Info::display() : nullptr;
    if (vidModeUsable_ && display) {
        XLockDisplay(display);
        QPoint centre = geometry().center();
        int number = xineramaScreenAt(centre.x(), centre.y());
        // The lock has to be released before the switch below, because a locked server refuses to
        // change the mode.
        xext::vidModeLockModeSwitch(display, number, false);
        if (config_->fs_switch_res && modeSwitched_) {
            xext::vidModeSwitchToMode(display, number, 0);
            modeSwitched_ = false;
        }
        XUnlockDisplay(display);
    }
    // 4.
    screen_->enableOSDSLOT(config_->fs_infooverlay);
    hideAll_->setEnabled(true);
    // With "Hide All" checked the bars stay hidden and their actions disabled, just as before full
    // screen. Otherwise each bar follows its own check mark.
    if (!hideAll_->isChecked()) {
        showMenuBar_->setEnabled(true);
        showToolBar_->setEnabled(true);
        showStatusBar_->setEnabled(true);
        menuBar()->setVisible(showMenuBar_->isChecked());
        toolBar()->setVisible(showToolBar_->isChecked());
        statusBar()->setVisible(showStatusBar_->isChecked());
    }
    // 5.-7.
    updateRects();
    screen_->setFullScreenMode(false, 0, 0, 0, 0, 0, 0, 0);
    tvFullScreen_->setChecked(false);
    tvSetSize_->setEnabled(true);
    if (config_->ScreenSaverMode == QLatin1String("Fullscreen"))
        disableScreenSaverSLOT(false);
}

void telvanMainWidget::sizemenuSLOT(int item)
{
    if (item < 0 || item >= int(std::size(sizeTable)))
        return;
    // Tells resizeEvent() that the size comes from the menu, so that the chosen entry keeps its
    // mark.
    inSizeMenu_ = true;
    fullSizeSLOT(sizeTable[item].width, sizeTable[item].height);
    inSizeMenu_ = false;
}

// The room the bars take from the window beside and above or below the picture. Hidden bars and a
// floating tool bar count as nothing. A menu bar of 24, a tool bar of 36 at the top and a status
// bar of 22 give 0 x 82; the same tool bar at the side adds its width instead.
QSize telvanMainWidget::barsExtent() const
{
    int w = 0, h = 0;
    KToolBar *bar = const_cast<telvanMainWidget *>(this)->toolBar();
    if (bar->isVisible() && !bar->isFloating()) {
        Qt::ToolBarArea area = toolBarArea(bar);
        if (area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea)
            w += bar->width();
        else
            h += bar->height();
    }
    QMenuBar *menu = const_cast<telvanMainWidget *>(this)->menuBar();
    if (menu->isVisible())
        h += menu->height();
    QStatusBar *status = const_cast<telvanMainWidget *>(this)->statusBar();
    if (status->isVisible())
        h += status->height();
    return QSize(w, h);
}

// Sizes the window so that the picture gets w x h. If the picture's height is then off by more
// than 4 pixels, the bars are measured again and the resize is repeated once. After that the
// result stands, so the loop can't run on.
void telvanMainWidget::fullSizeSLOT(int w, int h)
{
    for (;;) {
        QSize extra = barsExtent();
        resize(w + extra.width(), h + extra.height());
        if (std::abs(screen_->height() - h) <= 4 || resizeRetried_)
            break;
        resizeRetried_ = true; // bars can change height after a resize
    }
    resizeRetried_ = false;
}

void telvanMainWidget::resizeEvent(QResizeEvent *event)
{
    KXmlGuiWindow::resizeEvent(event);
    // A size set by any other means matches no menu entry for certain, so the mark is removed. The
    // action may not exist yet when the first event arrives.
    if (!inSizeMenu_ && tvSetSize_)
        tvSetSize_->setCurrentItem(-1);
    // The adjustment may resize the window and so bring another resizeEvent(). This settles once
    // the computed size equals the present one.
    if (config_->autoar)
        adjustAspectRatioSLOT();
    updateRects();
}

void telvanMainWidget::moveEvent(QMoveEvent *event)
{
    KXmlGuiWindow::moveEvent(event);
}

void telvanMainWidget::updateRects()
{
    if (screen_)
        setStatusText(8, QStringLiteral("%1x%2").arg(screen_->width()).arg(screen_->height()));
}

void telvanMainWidget::adjustAspectRatioSLOT()
{
    if (!isVisible() || !screen_)
        return;
    int num, den;
    if (config_->aspect_ratio == 1) {
        num = 16, den = 9;
    } else if (config_->aspect_ratio == 2) {
        num = 4, den = 3;
    } else {
        qWarning(msg::aspect_unsupported, config_->aspect_ratio);
        return;
    }
    QSize extra = barsExtent();
    int w = screen_->width(), h = screen_->height();
    // hw is the height that suits the present width and wh the width that suits the present
    // height. For 640 x 480 at 16:9 they are 360 and 853.
    int hw = w * den / num, wh = h * num / den;
    int newWidth = w, newHeight = h;
    switch (config_->fixar) {
    // Meets halfway, so that neither side changes by the full amount. With 640 x 480 at 16:9 the
    // width is short by 213, so it grows by 106 to 746, and the height becomes 419.
    case 0:
        if (h < hw) {
            newHeight = h + (hw - h) / 2;
            newWidth = newHeight * num / den;
        } else if (w < wh) {
            newWidth = w + (wh - w) / 2;
            newHeight = newWidth * den / num;
        }
        break;
    // Keeps the height and changes the width, which gives 853 x 480 in the same example.
    case 1:
        if (w != wh)
            newWidth = wh;
        break;
    // Keeps the width and changes the height, which gives 640 x 360.
    case 2:
        if (h != hw)
            newHeight = hw;
        break;
    default:
        qWarning(msg::aspect_fix_unsupported, config_->fixar);
        return;
    }
    resize(newWidth + extra.width(), newHeight + extra.height());
}

// Shows or hides a bar above or below the picture, the window growing or
// shrinking by the bar's height (its width stays).
void telvanMainWidget::toggleHorizontalBar(QWidget *bar)
{
    if (fullScreenOn_)
        return;
    // Worked out before the bar changes. A visible bar is measured as it is, while a hidden one
    // may never have been laid out, so its size hint is used.
    int grow = bar->isVisible() ? -bar->height() : bar->sizeHint().height();
    bar->setVisible(!bar->isVisible());
    resize(width(), height() + grow);
}

void telvanMainWidget::toggleMenuBarSLOT()
{
    toggleHorizontalBar(menuBar());
}

void telvanMainWidget::toggleStatusBarSLOT()
{
    toggleHorizontalBar(statusBar());
}

// Like toggleHorizontalBar(), but a tool bar at the left or right edge changes the window's width
// instead of its height. A floating bar takes no room from the window and is left alone.
void telvanMainWidget::toggleToolBarSLOT()
{
    KToolBar *bar = toolBar();
    if (fullScreenOn_ || bar->isFloating())
        return;
    Qt::ToolBarArea area = toolBarArea(bar);
    bool sideways = area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea;
    bool shown = bar->isVisible();
    int extent = shown ? (sideways ? bar->width() : bar->height())
                       : (sideways ? bar->sizeHint().width() : bar->sizeHint().height());
    bar->setVisible(!shown);
    int grow = shown ? -extent : extent;
    resize(width() + (sideways ? grow : 0), height() + (sideways ? 0 : grow));
}

// Hides or restores all the bars while the picture keeps its size. ol_allbar is true while the
// bars are shown, so it is the reverse of the "Hide All" check mark, which is set here to agree
// with it.
void telvanMainWidget::toggleTVonlySLOT()
{
    if (fullScreenOn_)
        return;
    config_->ol_allbar = !config_->ol_allbar;
    if (config_->ol_allbar) {
        hideAll_->setChecked(false);
        showMenuBar_->setEnabled(true);
        showToolBar_->setEnabled(true);
        showStatusBar_->setEnabled(true);
        menuBar()->setVisible(showMenuBar_->isChecked());
        toolBar()->setVisible(showToolBar_->isChecked());
        statusBar()->setVisible(showStatusBar_->isChecked());
        // Measured after the bars are back, because hidden ones don't count.
        QSize extra = barsExtent();
        resize(screen_->width() + extra.width(), screen_->height() + extra.height());
    } else {
        // Measured before hiding, for the same reason: afterwards the extent would be zero and the
        // window would not shrink.
        QSize extra = barsExtent();
        menuBar()->hide();
        statusBar()->hide();
        if (!toolBar()->isFloating())
            toolBar()->hide();
        hideAll_->setChecked(true);
        showMenuBar_->setEnabled(false);
        showToolBar_->setEnabled(false);
        showStatusBar_->setEnabled(false);
        resize(width() - extra.width(), height() - extra.height());
    }
}

void telvanMainWidget::alwaysOnTopSLOT()
{
    // The setting is flipped first and the window manager's keep-above state then follows it.
    config_->alwaysOnTop = !config_->alwaysOnTop;
    if (config_->alwaysOnTop)
        KWindowSystem::setState(winId(), NET::KeepAbove);
    else
        KWindowSystem::clearState(winId(), NET::KeepAbove);
}

void telvanMainWidget::mousecursorToggleSLOT()
{
    screen_->toggleMouseCursorHidingSLOT();
    // Read back from the screen widget instead of being flipped here, so the setting can't drift
    // from what the screen does.
    config_->automouse = screen_->cursorHiding();
}
