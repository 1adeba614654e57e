/*
 * Holds what the TV screens share: the on-screen label, the cursor hiding, the capture and
 * full-screen state and the timers. The work on the picture itself is left to virtual methods such
 * as overlayOnOff() and updateOverlay(), which the code here calls in a fixed order. A derived
 * constructor runs initScreen() for the defaults, and postInit() later starts capture if it was
 * asked for. Changes that affect the picture's place or cover are put between overlayOnOff(false)
 * and overlayOnOff(true).
 */
#include "telvanscreenwidget.h"
#include "xinerama.h"

#include <QDebug>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>

// frequency_ and input_ start with the values given here, the other applied values with kUnset.
telvanScreenWidget::telvanScreenWidget(QWidget *parent, const char *name, bool startCapture,
                                       const char *device, int bpp, int forcedPalette,
                                       int frequency, int input)
    : QWidget(parent), mainWindow_(parent), device_(device ? device : ""), bpp_(bpp),
      palette_(forcedPalette), startCapture_(startCapture), frequency_(frequency), input_(input)
{
    setObjectName(QLatin1String(name));
    setMinimumSize(160, 120);
    setMaximumSize(32000, 32000);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    title_ = QPixmap(QStringLiteral(":/telvan/telvan_title.png"));

    // The on-screen display: a frameless top level outside the window
    // manager's control, so that the overlay's clips leave it out.
    label_ = new QLabel(nullptr, Qt::Window | Qt::FramelessWindowHint |
                                     Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
    label_->setObjectName(QStringLiteral("label"));
    label_->setFont(osdFont());
    QPalette lp = label_->palette();
    lp.setColor(QPalette::Window, Qt::black);
    lp.setColor(QPalette::WindowText, Qt::white);
    label_->setPalette(lp);
    label_->setAutoFillBackground(true);
    label_->hide();

    muteTimer_.setTimerType(Qt::PreciseTimer); // the sound returns no earlier than it should
    // Only these two fire once; the refresh, mute and audio mode timers repeat until something
    // stops them.
    osdTimer_.setSingleShot(true);
    cursorTimer_.setSingleShot(true);
    // The slots are virtual, so a timeout runs the derived screen's version although the base
    // class is named here.
    connect(&osdTimer_, &QTimer::timeout, this, &telvanScreenWidget::unShowOSDSLOT);
    connect(&refreshTimer_, &QTimer::timeout, this, &telvanScreenWidget::refreshTVActionSLOT);
    connect(&muteTimer_, &QTimer::timeout, this, &telvanScreenWidget::setMuteStateAfterFChangeSLOT);
    connect(&audioModeTimer_, &QTimer::timeout, this, &telvanScreenWidget::autoDetectAudioModeSLOT);
    connect(&cursorTimer_, &QTimer::timeout, this, &telvanScreenWidget::mouseCursorOffTimerSLOT);
    installEventFilter(this);
    qDebug("telvanSCreenWidget - base constructor called");
}

// The label's "ledfixed" at 12 points; where the X server has no such font,
// the desktop's fixed-pitch font, said once.
QFont telvanScreenWidget::osdFont()
{
    const QString wanted = QStringLiteral("ledfixed");
    if (QFontDatabase().families().contains(wanted, Qt::CaseInsensitive))
        return QFont(wanted, 12);
    static bool told = false;
    if (!told) {
        told = true;
        qWarning("telvanScreenWidget: no font \"ledfixed\", the fixed-pitch font stands in");
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(12);
    return font;
}

telvanScreenWidget::~telvanScreenWidget()
{
    // The label was made without a parent, so Qt does not delete it along with this widget.
    delete label_;
    qDebug("telvanSCreenWidget - base destructor called");
}

// Resets the settings too, so values given through setters such as setRefreshInterval() must come
// after it.
void telvanScreenWidget::initScreen()
{
    refreshInterval_ = 150;
    muteInterval_ = 300;
    cursorHiding_ = true;
    osdInterval_ = 3000;
    cursorShown_ = true;
    userMuted_ = false;
    clipCount_ = oldClipCount_ = 0;
    dirty_ = mapped_ = true;
    refreshAfterMoves_ = true;
    // postInit() and setFullScreenMode() lift this.
    refreshSuspended_ = true;
    noRefreshAfterClips_ = false;
    grown_ = false;
    osdShown_ = false;
    readMaxSize();
}

void telvanScreenWidget::postInit()
{
    if (startCapture_) {
        updateOverlay(false);
        captureOn_ = true;
    }
    refreshSuspended_ = false;
}

void telvanScreenWidget::enableOSDSLOT(int level)
{
    osdLevel_ = level;
}

// Any non-zero value means on: 2 while capture runs changes nothing. The flag is flipped before
// captureOnOff(), so the derived screen already sees the new state there.
void telvanScreenWidget::changeCaptureSLOT(int on)
{
    if ((on != 0) == captureOn_)
        return;
    captureOn_ = !captureOn_;
    captureOnOff(on != 0);
}

void telvanScreenWidget::setFrequency(int frequency)
{
    changeFrequencySLOT(frequency);
}

// Only records the viewport for the derived screens; it neither moves nor resizes the widget.
void telvanScreenWidget::setFullScreenMode(bool enabled, int x, int y, int width, int height,
                                           int offset, int spare, int screen)
{
    fullScreen_.enabled = enabled;
    fullScreen_.x = x;
    fullScreen_.y = y;
    fullScreen_.width = width;
    fullScreen_.height = height;
    fullScreen_.offset = offset;
    fullScreen_.spare = spare;
    fullScreen_.screen = screen;
    refreshSuspended_ = false;
    grown_ = true;
    // Looked up on entry only; leaving full screen keeps the old answer.
    if (enabled) {
        QPoint p = QCursor::pos();
        fullScreen_.pointerOnScreen = xineramaScreenAt(p.x(), p.y()) == screen;
    }
}

void telvanScreenWidget::toggleMouseCursorHidingSLOT()
{
    cursorHiding_ = !cursorHiding_;
    // Once hiding is off, pointer motion may no longer call pointerMoved(), so a cursor hidden at
    // this moment has to be brought back here.
    if (!cursorShown_) {
        cursorTimer_.stop();
        setCursor(savedCursor_);
        cursorShown_ = true;
    }
}

// Reached from the timer or by a direct call; osdShown_ makes a second call do nothing.
void telvanScreenWidget::unShowOSDSLOT()
{
    if (!osdShown_)
        return;
    osdTimer_.stop();
    osdShown_ = false;
    overlayOnOff(false);
    if (label_->isVisible())
        label_->hide();
    overlayOnOff(true);
    // Comes after the label is hidden, so that the new clips no longer count it as a covering
    // window.
    applyClips(computeClips(false, 0, 0, 0, 0, 0, 0));
}

void telvanScreenWidget::mouseCursorOffTimerSLOT()
{
    cursorTimer_.stop();
    // Must run while the normal cursor is set: saving after the change, or twice in a row, would
    // keep the blank cursor as the one to restore.
    savedCursor_ = cursor();
    setCursor(Qt::BlankCursor);
    cursorShown_ = false;
}

void telvanScreenWidget::pointerMoved()
{
    if (!cursorShown_) {
        setCursor(savedCursor_);
        cursorShown_ = true;
    }
    // start() begins the wait anew: motions at 0 and 500 ms hide the cursor at 1200 ms.
    cursorTimer_.start(700);
}

// A right click without a popup menu set does nothing.
void telvanScreenWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton && popup_)
        popup_->popup(QCursor::pos());
    else if (event->button() == Qt::MiddleButton)
        Q_EMIT toggleTVonlySIGNAL();
}

void telvanScreenWidget::mouseDoubleClickEvent(QMouseEvent *)
{
    Q_EMIT fullScreenRequest();
}

void telvanScreenWidget::keyPressEvent(QKeyEvent *event)
{
    Q_EMIT keyPressedSIGNAL(event->key());
    event->ignore(); // the parent handles the key
}

void telvanScreenWidget::moveEvent(QMoveEvent *)
{
    dirty_ = true;
    overlayOnOff(false);
    updateOverlay(true);
    overlayOnOff(true);
}

// The off/on pair matters even where updateOverlay() is empty: the Xv screen passes its new width
// and height to the port only when the video is started again.
void telvanScreenWidget::resizeEvent(QResizeEvent *)
{
    dirty_ = true;
    overlayOnOff(false);
    updateOverlay(true);
    overlayOnOff(true);
}

// The widget filters its own events, and the base version returns false, so each goes on to its
// normal handler. Returning true here would swallow it.
bool telvanScreenWidget::eventFilter(QObject *watched, QEvent *event)
{
    return QWidget::eventFilter(watched, event);
}
