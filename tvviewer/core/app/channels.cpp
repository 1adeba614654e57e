// Channel switching: the up and down steps with their 275 ms locks, the
// previous channel, number entry from the keyboard, the remote interface's
// channel operations, and applying the current channel to the screen.
#include "telvanmainwidget.h"

#include "channel.h"
#include "rcfile.h"
#include "telvanscreenwidget.h"

#include <QKeyEvent>
#include <QLCDNumber>

namespace
{
// A held key or button steps at most once in 275 ms, which is three to four channels a second.
constexpr int kStepLockMs = 275;
}

// Goes to the entry before the current one, and from the first entry round to the last. The old
// position is stored before the move so that channelPrevious() can return to it. Steps in the
// other direction have their own lock and are not held up by this one.
void telvanMainWidget::channelUpSLOT()
{
    if (channelUpLocked)
        return;
    previousChannel = channels_->at();
    if (!channels_->prev())
        channels_->last();
    channelUpLocked = true;
    QTimer::singleShot(kStepLockMs, this, &telvanMainWidget::enableChannelUp);
    Q_EMIT channelChangedSIGNAL();
}

void telvanMainWidget::channelDownSLOT()
{
    if (channelDownLocked)
        return;
    previousChannel = channels_->at();
    // next() fails at the end of the list, and the step then wraps to the first entry.
    if (!channels_->next())
        channels_->first();
    channelDownLocked = true;
    QTimer::singleShot(kStepLockMs, this, &telvanMainWidget::enableChannelDown);
    Q_EMIT channelChangedSIGNAL();
}

void telvanMainWidget::enableChannelUp()
{
    channelUpLocked = false;
}

void telvanMainWidget::enableChannelDown()
{
    channelDownLocked = false;
}

void telvanMainWidget::channelPreviousSLOT()
{
    channelPrevious();
}

// The remote interface's names follow the actions' texts: "Channel Up" is
// the next entry of the list.
void telvanMainWidget::channelUp()
{
    channelDownSLOT();
}

void telvanMainWidget::channelDown()
{
    channelUpSLOT();
}

void telvanMainWidget::channelPrevious()
{
    // Swaps the shown and the previous channel: with 4 shown and 1 remembered, 1 is shown and 4
    // remembered, and a second call goes back. If the list has become too short for the remembered
    // index, the shown channel is selected again.
    int shown = channels_->at();
    if (!channels_->at(previousChannel))
        channels_->at(shown);
    previousChannel = shown;
    Q_EMIT channelChangedSIGNAL();
}

// Channel n of the list (1 to the count) at once, with capture on; nothing
// outside the list.
void telvanMainWidget::switchToChannel(int n)
{
    if (n < 1 || n > channels_->count())
        return;
    previousChannel = channels_->at();
    channels_->at(n - 1);
    Q_EMIT channelChangedSIGNAL();
    if (!captureOn_)
        captureToggleSLOT();
}

// Takes two kinds of number. Above 9 it is a list index counted from 0, so 12 selects the
// thirteenth channel at once. Up to 9 it counts as a typed digit and goes through number entry.
void telvanMainWidget::switchToChannelSLOT(int n)
{
    if (n > 9) {
        if (n >= channels_->count())
            return;
        int shown = channels_->at();
        if (!channels_->at(n)) {
            channels_->at(shown);
            return;
        }
        previousChannel = shown;
        Q_EMIT channelChangedSIGNAL();
        if (!captureOn_)
            captureToggleSLOT();
        return;
    }
    numberKey(n);
}

void telvanMainWidget::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    if (key < Qt::Key_0 || key > Qt::Key_9) {
        // Other keys are left unhandled so that the event can travel on to the parent.
        event->ignore();
        return;
    }
    numberKey(key - Qt::Key_0);
}

// Steps 2 to 4 of a typed digit.
void telvanMainWidget::numberKey(int digit)
{
    previousChannel = channels_->at();
    // A running timer means that a first digit is waiting. The second one completes the number at
    // once: 1 and then 2 selects channel 12. A single digit takes effect only when the time is up.
    if (keyTimer_.isActive()) {
        keyTimer_.stop();
        secondDigit = digit;
        endNumberEntry();
        return;
    }
    firstDigit = digit;
    secondDigit = -1;
    keyTimer_.start(config_->ol_keyTimeOut);
}

void telvanMainWidget::keyTimerSLOT()
{
    endNumberEntry();
}

void telvanMainWidget::endNumberEntry()
{
    keyTimer_.stop();
    // A secondDigit of -1 stands for "none". The digits 0 and 7 give 7, thus index 6, while a
    // single 0 gives index -1 and changes nothing.
    int number = secondDigit == -1 ? firstDigit : firstDigit * 10 + secondDigit;
    int index = number - 1;
    if (index < 0 || index >= channels_->count())
        return;
    int shown = channels_->at();
    if (!channels_->at(index)) {
        channels_->at(shown);
        return;
    }
    Q_EMIT channelChangedSIGNAL();
    if (!captureOn_)
        captureToggleSLOT();
}

void telvanMainWidget::channelChangedSLOT()
{
    int index = channels_->at();
    channel *c = channels_->current();
    // Nothing is applied without a current channel. The tests of screen_ and lcd_ below allow a
    // call before those widgets exist.
    if (index == -1 || !c)
        return;
    const char *mode = audioModeCaptionName(screen_ ? screen_->audioMode() : -1);
    setCaptionFor(QString::fromLatin1(c->name ? c->name : ""), mode);
    if (lcd_)
        lcd_->display(index + 1);
    if (screen_)
        screen_->changeChannelValuesSLOT(c, index);
}

void telvanMainWidget::setCaptionFor(const QString &name, const char *modeText)
{
    QString caption = name + QStringLiteral(" - ");
    // Without a mode text the caption ends after the dash.
    if (modeText)
        caption += QLatin1String(modeText);
    setPlainCaption(caption);
}
