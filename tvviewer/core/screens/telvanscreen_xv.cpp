/*
 * Shows TV through an XVideo port: the constructor takes a video source from KXv, and the slots
 * pass tuning and picture values to it as attributes. The change slots drop a value equal to the
 * one last applied. captureOn_ records whether a picture is wanted, while overlayOnOff() stops and
 * restarts the port around a channel change or the showing of the on-screen label. xvDevice_ stays
 * null when no source was found, so it is tested before use.
 */
#include "telvanscreen_xv.h"

#include "channel.h"
#include "kxv.h"

#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTime>
#include <QX11Info>

#include "merovia/xext.h" // Xlib after Qt

namespace
{

// Xlib's default handler prints the error and ends the process; with this one a failed request is
// dropped and the program runs on. The handler counts for the whole process, not just for this
// widget.
int ignoreXErrors(Display *, XErrorEvent *)
{
    return 0;
}

} // namespace

TelvanScreen_xv::TelvanScreen_xv(QWidget *parent, const char *name, bool startCapture,
                                 const char *device, int bpp, int palette, int frequency, int input)
    : telvanScreenWidget(parent, name, startCapture, device, bpp, palette, frequency, input)
{
    xv_ = KXv::connect(winId());
    if (xv_)
        for (KXvDevice *d : xv_->devices())
            if (d->isVideoSource()) {
                // The first video source in the list wins. The pointer is borrowed: the device
                // goes away with xv_ and is not deleted by itself.
                xvDevice_ = d;
                break;
            }
    if (xvDevice_) {
        qDebug("Taking Xv video source: %s", qPrintable(xvDevice_->xvName()));
        xvDevice_->startVideo(this, width(), height());
    }
    XSetErrorHandler(ignoreXErrors);
    // The base constructor cannot do this: initScreen() calls readMaxSize(), which is pure virtual
    // until this class is under construction.
    telvanScreenWidget::initScreen();
    constructed_ = true;
}

TelvanScreen_xv::~TelvanScreen_xv()
{
    qDebug("TelvanScreen_xv destructor called");
    if (constructed_)
        cleanupScreen();
    delete xv_; // stops the devices' video
}

void TelvanScreen_xv::setPortAttribute(const char *name, int value)
{
    if (xvDevice_)
        xvDevice_->setAttribute(QLatin1String(name), value);
}

bool TelvanScreen_xv::audioMuted()
{
    int muted = 0;
    // A port that is absent or cannot answer counts as not muted.
    if (!xvDevice_ || !xvDevice_->getAttribute(QStringLiteral("XV_MUTE"), &muted))
        return false;
    return muted != 0;
}

// Sends without comparing or storing: frequency_ keeps the value last given to
// changeFrequencySLOT().
void TelvanScreen_xv::setFreq(int frequency)
{
    setPortAttribute("XV_FREQ", frequency);
}

// Picture members start at kUnset, so a first brightness of 0 is sent and a second 0 is dropped.
// The member is stored even without a port.
#define TELVAN_XV_CHANGE(slot, member, attribute)                                                  \
    void TelvanScreen_xv::slot(int value)                                                          \
    {                                                                                              \
        if (value == member)                                                                       \
            return;                                                                                \
        member = value;                                                                            \
        setPortAttribute(attribute, value);                                                        \
    }
TELVAN_XV_CHANGE(changeFrequencySLOT, frequency_, "XV_FREQ")
TELVAN_XV_CHANGE(changeBrightnessSLOT, brightness_, "XV_BRIGHTNESS")
TELVAN_XV_CHANGE(changeContrastSLOT, contrast_, "XV_CONTRAST")
TELVAN_XV_CHANGE(changeHueSLOT, hue_, "XV_HUE")
#undef TELVAN_XV_CHANGE

// The colour value is a saturation: it goes to the port's saturation
// attribute, never to "XV_COLORKEY" (the key colour of the video window).
void TelvanScreen_xv::changeColorSLOT(int value)
{
    if (value == color_)
        return;
    color_ = value;
    setPortAttribute("XV_SATURATION", value);
}

void TelvanScreen_xv::captureOnOff(bool on)
{
    // changeCaptureSLOT() has already flipped captureOn_, so for a hidden widget the flag changes
    // and the port is left alone.
    if (!isVisible())
        return;
    if (on) {
        captureOn_ = true;
        updateOverlay(false);
    } else {
        captureOn_ = false;
    }
    if (!xvDevice_)
        return;
    if (captureOn_)
        xvDevice_->startVideo(this, width(), height());
    else
        xvDevice_->stopVideo();
}

void TelvanScreen_xv::overlayOnOff(bool on)
{
    if (!xvDevice_)
        return;
    // Switching on is only a request: with capture off it ends in stopVideo(), so an off/on pair
    // never starts an unwanted picture.
    if (on && captureOn_) {
        if (isVisible())
            xvDevice_->startVideo(this, width(), height());
    } else {
        xvDevice_->stopVideo();
    }
}

// A channel tunes too: the port's "XV_FREQ" follows the channel's frequency
// as changeFrequencySLOT gives it.
void TelvanScreen_xv::changeChannelValuesSLOT(channel *c, int index)
{
    if (!c)
        return;
    // The values change while the video is stopped; the matching call below restarts it once,
    // after the last of them.
    overlayOnOff(false);
    changeSourceSLOT(c->input);
    changeNormSLOT(c->norm);
    changeFrequencySLOT(c->frequency);
    changeBrightnessSLOT(c->brightness);
    changeColorSLOT(c->color);
    changeHueSLOT(c->hue);
    changeContrastSLOT(c->contrast);
    overlayOnOff(true);
    // Must come before the label, which shows number + 1: index 4 appears as channel 5.
    c->number = index;
    if (osdLevel_ >= 2)
        showOSDSLOT(c);
}

void TelvanScreen_xv::toggleAudioMuteSLOT()
{
    bool wasMuted = userMuted_;
    userMuted_ = !userMuted_;
    if (osdLevel_ >= 2)
        showOSDSLOT(wasMuted ? "sound unmuted" : "sound muted");
}

void TelvanScreen_xv::postInit()
{
    telvanScreenWidget::postInit();
}

void TelvanScreen_xv::showLabel(const QString &text)
{
    QPoint at = mapToGlobal(QPoint(0, 0));
    int x = at.x(), y = at.y(), w = width(), h = height();
    // The label is a top level of its own, hence global coordinates. For a 640x480 widget at 0,0
    // it lies at 64,422 and is 516 wide; the height is 48 + 7 = 55, cut to 52, a multiple of 4.
    label_->setGeometry(x + w / 10, y + h - h / 10 - 10, (w / 10) * 8 + 4, (h / 10 + 7) & ~3);
    label_->setText(text);
    // Without this flag unShowOSDSLOT() returns at once and the label would stay up.
    osdShown_ = true;
    overlayOnOff(false);
    label_->show();
    overlayOnOff(true);
}

void TelvanScreen_xv::showOSDSLOT(channel *c)
{
    if (!c || !captureOn_ || !isVisible() || osdLevel_ == 0)
        return;
    osdTimer_.start(osdInterval_);
    QString text = QStringLiteral(" %1 -- %2")
                       .arg(c->number + 1)
                       .arg(QString::fromLatin1(c->name ? c->name : ""));
    // Padding puts the time at column 25: " 5 -- News" has 10 characters and gets 15 blanks. A
    // longer text is not cut, it pushes the time to the right.
    showLabel(text.leftJustified(25, QLatin1Char(' ')) +
              QLocale().toString(QTime::currentTime(), QLocale::ShortFormat));
}

void TelvanScreen_xv::showOSDSLOT(const char *text)
{
    if (!captureOn_ || !isVisible() || osdLevel_ == 0)
        return;
    osdTimer_.stop();
    showLabel(QStringLiteral(" ") + QString::fromLocal8Bit(text ? text : ""));
    osdTimer_.start(osdInterval_);
}

void TelvanScreen_xv::paintEvent(QPaintEvent *event)
{
    if (captureOn_ && xvDevice_)
        return; // the server paints
    QPainter p(this);
    p.setClipRegion(event->region());
    p.fillRect(rect(), Qt::black);
    // A title larger than the widget gets a negative offset and loses the same amount on both
    // sides.
    p.drawPixmap((width() - title_.width()) / 2, (height() - title_.height()) / 2, title_);
}

// Pointer motion shows the cursor again; in full screen the video mode's
// viewport follows the picture.
void TelvanScreen_xv::mouseMoveEvent(QMouseEvent *event)
{
    if (cursorHiding_)
        pointerMoved();
    // The Xlib display exists only on the X11 platform, so the test must precede its use.
    if (fullScreen_.enabled && QX11Info::isPlatformX11()) {
        Display *d = QX11Info::display();
        int vx = 0, vy = 0;
        xext::vidModeGetViewPort(d, DefaultScreen(d), &vx, &vy);
        // The comparison keeps the pointer from being thrown back to the centre on each motion;
        // that happens only after the viewport has drifted.
        if (vx != fullScreen_.x || vy != fullScreen_.y) {
            xext::vidModeSetViewPort(d, DefaultScreen(d), fullScreen_.x, fullScreen_.y);
            QCursor::setPos(fullScreen_.x + fullScreen_.width / 2,
                            fullScreen_.y + fullScreen_.height / 2);
        }
    }
    QWidget::mouseMoveEvent(event);
}
