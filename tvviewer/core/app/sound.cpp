// The TV sound (volume steps, mute, audio mode), capture and snapshots, the
// mixer actions, the on-screen information and the screen saver while TV is
// watched.  Every volume pair the window emits is (right, left), as the
// mixer window takes it.
#include "telvanmainwidget.h"

#include "channel.h"
#include "kde2dockwidget.h"
#include "messages.h"
#include "rcfile.h"
#include "telvanscreen_v4l.h"

#include <KConfig>
#include <KConfigGroup>
#include <KLocalizedString>
#include <KToggleAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLabel>
#include <QStatusBar>
#include <QX11Info>
#include <algorithm>

#include <X11/Xlib.h> // after Qt

namespace msg = telvan_msg;

// Lets several actions share one slot: the number at the end of the sender's object name tells
// them apart, so "mode_3" gives 3. A null object, a name without underscore or a tail that is no
// number gives -1, which callers must check before indexing.
int telvanMainWidget::numberAfterLastUnderscore(const QObject *from) const
{
    const QString name = from ? from->objectName() : QString();
    int at = name.lastIndexOf(QLatin1Char('_'));
    bool ok = false;
    int number = at < 0 ? -1 : name.mid(at + 1).toInt(&ok);
    return ok ? number : -1;
}

// Finds the label by the object name that buildStatusBar gave it, so item 6 is "status_6". An item
// without a label is silently passed over.
void telvanMainWidget::setStatusText(int item, const QString &text)
{
    if (auto *label = statusBar()->findChild<QLabel *>(QStringLiteral("status_%1").arg(item)))
        label->setText(text);
}

void telvanMainWidget::captureToggleSLOT()
{
    // captureOn_ is the user's wish and is changed here; the menu entry and the screen follow it.
    // Other methods stop the picture for a while without touching it.
    captureOn_ = !captureOn_;
    tvCapture_->setChecked(captureOn_);
    Q_EMIT captureToggleSIGNAL(captureOn_);
}

void telvanMainWidget::screenShotSLOT()
{
    // Qt adds nothing between prefix and "image", so "/tmp/tv" becomes "/tmp/tvimage". The array
    // must outlive the call because only its pointer is handed over.
    QByteArray prefix = (config_->ss_prefix + QStringLiteral("image")).toLocal8Bit();
    screen_->snapShotSLOT(prefix.constData(), config_->ss_fixed, config_->ss_width,
                          config_->ss_height, config_->ss_format, config_->ss_quality);
    // The overlay screen counts a snapshot once it is written, after this.
    if (auto *overlay = qobject_cast<TelvanScreen_v4l *>(screen_))
        setStatusText(4, QString::number(overlay->snapshotCounter() + 1));
}

void telvanMainWidget::videoClipSLOT()
{
    Q_EMIT toggleVClipSIGNAL();
}

// Leaves captureOn_ alone and does nothing when the user has capture off, so docking never starts
// a picture that was not wanted.
void telvanMainWidget::dockSLOT(bool docked)
{
    if (captureOn_)
        Q_EMIT captureToggleSIGNAL(docked ? 1 : 0);
}

void telvanMainWidget::hide()
{
    // Stops the picture while the window is still there. captureOn_ stays true, and the map
    // notification handled in x11Event starts capture again when the window returns.
    if (captureOn_)
        Q_EMIT captureToggleSIGNAL(0);
    KXmlGuiWindow::hide();
    if (config_->focusmute)
        Q_EMIT volMuteChangedSIGNAL(true);
}

void telvanMainWidget::show()
{
    KXmlGuiWindow::show();
    if (config_->focusmute)
        Q_EMIT volMuteChangedSIGNAL(false);
}

void telvanMainWidget::showEvent(QShowEvent *event)
{
    KXmlGuiWindow::showEvent(event);
    if (config_->focusmute)
        Q_EMIT volMuteChangedSIGNAL(false);
    // Paired with hideEvent, which releases the saver under the same mode; both must test the same
    // string.
    if (config_->ScreenSaverMode == QLatin1String("WindowVisible"))
        disableScreenSaverSLOT(true);
}

void telvanMainWidget::hideEvent(QHideEvent *event)
{
    KXmlGuiWindow::hideEvent(event);
    // Minimizing with a dock icon present turns into a full hide, so that only the icon is left.
    // hide() sends the mute request itself, hence the else.
    if (isMinimized() && dock_)
        hide();
    else if (config_->focusmute)
        Q_EMIT volMuteChangedSIGNAL(true);
    if (config_->ScreenSaverMode == QLatin1String("WindowVisible"))
        disableScreenSaverSLOT(false);
    repaintUnder();
}

// Makes the X server repaint what the window covered (the card's overlay
// wrote there behind its back): a window without background mapped over
// the frame and destroyed again.
void telvanMainWidget::repaintUnder()
{
    // Without an X server there is no display to open the covering window on.
    if (!QX11Info::isPlatformX11())
        return;
    Display *display = QX11Info::display();
    QRect frame = frameGeometry();
    XSetWindowAttributes attributes;
    // With no background the server paints nothing into the new window, so it appears without a
    // flash of colour.
    attributes.background_pixmap = None;
    attributes.backing_store = NotUseful;
    attributes.save_under = False;
    // Keeps the window manager from framing or placing the window, which has to lie exactly over
    // the old frame.
    attributes.override_redirect = True;
    Window w = XCreateWindow(
        display, DefaultRootWindow(display), frame.x(), frame.y(), unsigned(frame.width() + 1),
        unsigned(frame.height() + 1), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWBackPixmap | CWBackingStore | CWSaveUnder | CWOverrideRedirect, &attributes);
    XMapWindow(display, w);
    // Destroying the mapped window exposes what lies under it, and that makes the other programs
    // redraw their parts.
    XDestroyWindow(display, w);
    // Xlib buffers requests; without the flush the repaint could wait until some later call.
    XFlush(display);
}

// Each side is capped by itself, so the balance shifts at the top: right 98 and left 90 become 100
// and 95.
void telvanMainWidget::volumeUpSLOT()
{
    Q_EMIT volumeChangedSIGNAL(std::min(100, config_->vol_right + 5),
                               std::min(100, config_->vol_left + 5));
}

// The mirror of volumeUpSLOT, stopping at 0: a side at 3 goes to 0, not to -2.
void telvanMainWidget::volumeDownSLOT()
{
    Q_EMIT volumeChangedSIGNAL(std::max(0, config_->vol_right - 5),
                               std::max(0, config_->vol_left - 5));
}

// The mixer keeps the values in the configuration; the arguments are not used.
void telvanMainWidget::volumeSLOT(int, int)
{
    // One figure stands for both sides, the mean rounded down: left 50 and right 55 show as "52%".
    QString text = QString::number((config_->vol_left + config_->vol_right) / 2) + QLatin1Char('%');
    setStatusText(6, text);
    // In full screen the volume always appears on the picture; in a window only from overlay level
    // 2 on, whereas showInfoSLOT is content with level 1.
    if (fullScreenOn_ || config_->fs_infooverlay > 1)
        screen_->showOSDSLOT((i18n("volume -- ") + text).toLocal8Bit().constData());
}

void telvanMainWidget::volMuteChangedSLOT()
{
    // Swallows one call after volMuteChangedExtSLOT has set the flag, so a mute change that came
    // from outside is not sent back as a new request.
    if (muteSync) {
        muteSync = false;
        return;
    }
    // The argument asks for mute: if sound is on now (unmuted is 1), true goes out. The check mark
    // is set only afterwards, from whatever the configuration then holds.
    Q_EMIT volMuteChangedSIGNAL(config_->unmuted != 0);
    Q_EMIT audioMuteToggledSIGNAL();
    audioMute_->setChecked(config_->unmuted == 0);
    if (int(audioMute_->isChecked()) == config_->unmuted)
        muteSync = true;
}

void telvanMainWidget::volMuteChangedExtSLOT(bool)
{
    // Must be set before setChecked, since changing the check mark can lead straight into
    // volMuteChangedSLOT.
    muteSync = true;
    audioMute_->setChecked(config_->unmuted == 0);
    Q_EMIT audioMuteToggledSIGNAL();
}

void telvanMainWidget::setAudioModeSLOT(bool on)
{
    QObject *action = sender();
    qDebug("telvanMainWidget::setAudioModeSLOT %s,%s",
           qPrintable(action ? action->objectName() : QString()), on ? "true" : "false");
    // In a radio group one choice makes two changes, the old entry going off and the new one on;
    // only the latter counts.
    if (!on)
        return;
    // The object name gives the position in audioModeActions_, and the action's data gives the
    // mode; the two numbers need not be equal.
    int index = numberAfterLastUnderscore(action);
    if (index < 0 || index >= audioModeActions_.size())
        return;
    QAction *chosen = audioModeActions_.at(index);
    int mode = chosen->data().toInt();
    qDebug("switching to: %d %s", mode, qPrintable(chosen->text()));
    Q_EMIT audioModeChangedSIGNAL(mode);
    // The mark follows the mode the screen reports after the change, which may differ from the one
    // asked for.
    for (QAction *radio : qAsConst(audioModeActions_))
        if (radio->data().toInt() == screen_->audioMode())
            radio->setChecked(true);
}

void telvanMainWidget::audioModeChangedSLOT(int mode)
{
    channel *c = channels_->current();
    QString caption = QString::fromLatin1(c && c->name ? c->name : "");
    // Bit 256 marks a mode found by autodetection: 258 is 256 + 2 and puts " - (auto) stereo"
    // after the channel name.
    bool automatic = mode & 256;
    const char *name = audioModeCaptionName(automatic ? mode - 256 : mode);
    caption += automatic ? i18n(" - (auto) ") : QStringLiteral(" - ");
    // audioModeCaptionName returns null outside 0 to 8, and the caption then ends after the dash.
    if (name)
        caption += QLatin1String(name);
    setPlainCaption(caption);
}

void telvanMainWidget::mixerSLOT()
{
    qDebug("telvanMainWidget::mixerSLOT %s",
           qPrintable(sender() ? sender()->objectName() : QString()));
    // A sender without a number in its name, or no sender at all, passes -1 on to the receiver.
    Q_EMIT toggleMixerBoxSIGNAL(numberAfterLastUnderscore(sender()));
}

void telvanMainWidget::mixerDown(int window)
{
    qDebug("telvanMainWidget::mixerDown");
    // Unticks the menu entry of a mixer window that went away; the check lets the -1 of mixerSLOT
    // and other stray numbers pass without effect.
    if (window >= 0 && window < mixerActions_.size())
        mixerActions_.at(window)->setChecked(false);
}

void telvanMainWidget::showInfoSLOT()
{
    if (fullScreenOn_ || config_->fs_infooverlay > 0)
        screen_->showOSDSLOT(channels_->current());
}

// true switches the screen saver off, false on again.  The desktop's saver
// (org.freedesktop.ScreenSaver) is inhibited and released without waiting
// for its answer; the X screen saver gets its timeout back only when nobody
// else changed its values meanwhile.
void telvanMainWidget::disableScreenSaverSLOT(bool disable)
{
    // An empty name means that the constructor found no saver service on the session bus, so the X
    // server's own saver is handled instead.
    if (screenSaverApp_.isEmpty()) {
        if (!QX11Info::isPlatformX11())
            return;
        Display *display = QX11Info::display();
        int timeout, interval, blanking, exposures;
        XGetScreenSaver(display, &timeout, &interval, &blanking, &exposures);
        if (disable) {
            savedSaver_ = {timeout, interval, blanking, exposures};
            // A timeout of 0 switches the X saver off; the other three values are written back
            // unchanged, so the later comparison can recognise them.
            XSetScreenSaver(display, 0, interval, blanking, exposures);
        } else if (timeout == 0 && interval == savedSaver_.interval &&
                   blanking == savedSaver_.blanking && exposures == savedSaver_.exposures &&
                   savedSaver_.timeout != 0) {
            // With 600 saved and 0 now in force, 600 returns. Had another program set 300
            // meanwhile, the timeout would no longer be 0 and its value would stand.
            XSetScreenSaver(display, savedSaver_.timeout, interval, blanking, exposures);
        }
        XFlush(display);
        return;
    }
    KConfig desktop(QStringLiteral("kdesktoprc"), KConfig::NoGlobals);
    bool enabled = KConfigGroup(&desktop, "ScreenSaver").readEntry("Enabled", false);
    QDBusMessage call;
    if (disable) {
        call = QDBusMessage::createMethodCall(screenSaverApp_, screenSaverObject_, screenSaverApp_,
                                              QStringLiteral("Inhibit"));
        // The service expects the application's name first and the reason second.
        call << QStringLiteral("telvan") << QStringLiteral("watching TV");
    } else {
        // Cookie 0 means that no inhibition is held, so a release without an earlier Inhibit
        // answer sends nothing.
        if (!enabled || screenSaverCookie_ == 0)
            return;
        call = QDBusMessage::createMethodCall(screenSaverApp_, screenSaverObject_, screenSaverApp_,
                                              QStringLiteral("UnInhibit"));
        call << screenSaverCookie_;
        // Cleared at once, without waiting for the answer, so a second release does not send the
        // same cookie again.
        screenSaverCookie_ = 0;
    }
    // As a child of the window the watcher dies with it, and an answer arriving after that cannot
    // reach the lambda's this.
    auto *watch = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watch, &QDBusPendingCallWatcher::finished, this,
            [this, disable](QDBusPendingCallWatcher *w) {
                if (w->isError())
                    qDebug("%s", msg::screen_saver_failed);
                else if (disable)
                    screenSaverCookie_ = QDBusPendingReply<unsigned>(*w).value();
                // The watcher is still emitting its own signal here, so it may only be deleted
                // later, from the event loop.
                w->deleteLater();
            });
}
