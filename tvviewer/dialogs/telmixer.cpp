/*
 * Shows one slider control per mixer channel and keeps the controls, the sound device and the
 * stored settings in step. A moved slider emits a signal from telSlider, and telMixer writes the
 * value to the device; for the channel in config_->mixerDevice it also updates config_ and tells
 * the rest of the program. The ext methods work the other way: they change config_ first and then
 * the control, whose signals reach the device by the same path. Comparing with config_ is what
 * stops a change from echoing back and forth. Sliders hold positions counted down from the
 * maximum, and volume pairs are passed as right, then left.
 */
#include "telmixer.h"

#include "forms.h"
#include "mixer.h"
#include "rcfile.h"

#include <KConfigGroup>
#include <KLocalizedString>
#include <KMessageBox>
#include <KSharedConfig>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>

namespace
{

enum MenuEntry { kMuteEntry = 0, kSplitEntry = 1, kRecordEntry = 2 };

constexpr int kLineIn = 6;
constexpr int kSplitWidth = 46, kUnsplitWidth = 24, kGap = 3, kMargin = 5;

QSlider *slider(QWidget *parent, int minimum, int maximum, QSlider::TickPosition ticks)
{
    auto *s = new QSlider(Qt::Vertical, parent);
    s->setRange(minimum, maximum);
    s->setSingleStep(1);
    s->setPageStep(10);
    s->setTracking(true);
    s->setTickInterval(10);
    s->setTickPosition(ticks);
    return s;
}

// The picture of a channel's control.
QPixmap channelPicture(int channel)
{
    static const char *const names[17] = {
        "audio",  "bass",  "treble", "midi",   "audio",  "unknown", "ext", "microphone", "cd",
        "recmon", "audio", "recmon", "recmon", "recmon", "ext",     "ext", "ext"};
    const char *name = channel >= 0 && channel <= 16 ? names[channel] : "unknown";
    return forms::picture(QStringLiteral("mix_%1.png").arg(QLatin1String(name)));
}

// Counts up and is not lowered when a window goes, so a number is not used twice. It picks the
// device and the settings group.
int mixerCount = 0; // windows made in this process

} // namespace

// ---- the control ----

telSlider::telSlider(int channel, int minimum, int maximum, int left, int right, bool stereo,
                     bool recordable, bool recordSource, bool muteAllowed, const QPixmap *picture,
                     QWidget *parent, const char *name)
    : QWidget(parent), channel_(channel), minimum_(minimum), maximum_(maximum), left_(left),
      right_(right), stereo_(stereo), recordable_(recordable), muteAllowed_(muteAllowed),
      split_(stereo), recordSource_(recordSource)
{
    if (name)
        setObjectName(QLatin1String(name));
    setMinimumSize(15, 60);
    leftSlider_ = slider(this, minimum_, maximum_, QSlider::TicksLeft);
    rightSlider_ = slider(this, minimum_, maximum_, QSlider::TicksRight);
    // A position is the maximum minus the value: with a maximum of 100, volume 70 is position 30.
    // The signals are connected further down, so these first positions are not reported as
    // changes.
    leftSlider_->setValue(maximum_ - left_);
    rightSlider_->setValue(maximum_ - right_);
    rightSlider_->setVisible(split_);
    if (picture && !picture->isNull()) {
        icon_ = new QLabel(this);
        icon_->setPixmap(*picture);
    }
    menu_ = new QMenu(this);
    // The menu gets just the entries this channel supports, so menuEntry() can return null and its
    // callers check for that.
    auto entry = [this](int id, const QString &text) {
        QAction *a = menu_->addAction(text);
        a->setData(id);
    };
    if (muteAllowed_)
        entry(kMuteEntry, i18n("&Mute"));
    if (stereo_)
        entry(kSplitEntry, i18n("Un&split"));
    if (recordable_)
        entry(kRecordEntry, i18n("Rec&Source"));
    connect(menu_, &QMenu::triggered, this, [this](QAction *a) { popupSLOT(a->data().toInt()); });
    connect(leftSlider_, &QSlider::valueChanged, this, &telSlider::valueLChangedI);
    connect(rightSlider_, &QSlider::valueChanged, this, &telSlider::valueRChangedI);
    leftSlider_->installEventFilter(this);
    rightSlider_->installEventFilter(this);
    paintSliders();
}

QAction *telSlider::menuEntry(int id) const
{
    for (QAction *a : menu_->actions())
        if (a->data().toInt() == id)
            return a;
    return nullptr;
}

// setValue() emits only if the position really changes; valueLChangedI() then reports the new
// volume. With joined sliders the hidden right one is moved along.
void telSlider::setLValue(int v)
{
    left_ = v;
    leftSlider_->setValue(maximum_ - v);
    if (!split_)
        rightSlider_->setValue(maximum_ - v);
}

// Reports through valueRChangedI() while split. When the sliders are joined nothing is emitted
// from here, and a later change of the left slider overwrites right_.
void telSlider::setRValue(int v)
{
    right_ = v;
    rightSlider_->setValue(maximum_ - v);
}

void telSlider::split(bool on)
{
    if (!stereo_ || on == split_)
        return;
    // Set before any slider moves, because valueLChangedI() and valueRChangedI() decide by it
    // whether the sides are separate.
    split_ = on;
    if (on) {
        if (QAction *a = menuEntry(kSplitEntry))
            a->setText(i18n("Un&split"));
        rightSlider_->setValue(maximum_ - right_);
        rightSlider_->show();
    } else {
        if (QAction *a = menuEntry(kSplitEntry))
            a->setText(i18n("&Split"));
        rightSlider_->hide();
        // Joining takes the mean of both sides. Left 80 and right 40 give 60, which is position 40
        // with a maximum of 100; valueLChangedI() then stores 60 for both and reports it.
        int middle = maximum_ - (left_ + right_) / 2;
        rightSlider_->setValue(middle);
        // setValue() with an unchanged position emits nothing. Left 50 and right 51 average to 50
        // in integer division, so the left slider already stands there, yet right_ still has to
        // become 50.
        if (leftSlider_->value() == middle)
            valueLChangedI(middle); // the values still become the middle
        else
            leftSlider_->setValue(middle);
    }
    layoutSliders();
    Q_EMIT splitChanged(channel_, split_);
}

// Changes the flag, the colour and the menu text, which names the action that comes next. left_
// and right_ stay untouched, so changeMute() can restore the volume from them.
void telSlider::mute(bool on)
{
    if (!muteAllowed_)
        return;
    muted_ = on;
    paintSliders();
    if (QAction *a = menuEntry(kMuteEntry))
        a->setText(muted_ ? i18n("&Unmute") : i18n("&Mute"));
    Q_EMIT muteChanged(channel_, muted_);
}

void telSlider::crecsrc(bool on)
{
    if (!recordable_)
        return;
    recordSource_ = on;
    paintSliders();
    Q_EMIT recsrcChanged(channel_, recordSource_);
}

void telSlider::setEnabled(bool on)
{
    enabled_ = on;
    leftSlider_->setEnabled(on);
    rightSlider_->setEnabled(on);
}

void telSlider::valueLChangedI(int position)
{
    left_ = maximum_ - position;
    // While joined, the left slider speaks for both sides. Moving the right one calls
    // valueRChangedI(), which returns early, so one signal goes out instead of two.
    if (!split_) {
        right_ = left_;
        rightSlider_->setValue(position);
    }
    Q_EMIT valueChanged(channel_, right_, left_);
}

void telSlider::valueRChangedI(int position)
{
    if (!split_)
        return; // the hidden slider only follows the left one
    right_ = maximum_ - position;
    Q_EMIT valueChanged(channel_, right_, left_);
}

void telSlider::popupSLOT(int id)
{
    switch (id) {
    case kMuteEntry:
        mute(!muted_);
        break;
    case kSplitEntry:
        split(!split_);
        break;
    case kRecordEntry:
        crecsrc(!recordSource_);
        break;
    default:
        qWarning("telSlider: popup");
    }
}

void telSlider::paintSliders()
{
    // Being the record source outranks being muted, so a muted record source stays red.
    if (recordSource_)
        colour_ = Qt::red;
    else if (muted_)
        colour_ = Qt::black;
    else
        colour_ = palette().color(QPalette::Mid);
    for (QSlider *s : {leftSlider_, rightSlider_}) {
        QPalette p = s->palette();
        p.setColor(QPalette::Button, colour_);
        p.setColor(QPalette::Highlight, colour_);
        s->setPalette(p);
    }
}

bool telSlider::eventFilter(QObject *watched, QEvent *event)
{
    // A right press on either slider opens the menu. Returning true keeps the press from the
    // slider itself.
    if ((watched == leftSlider_ || watched == rightSlider_) &&
        event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        menu_->popup(QCursor::pos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void telSlider::resizeEvent(QResizeEvent *)
{
    layoutSliders();
}

// Both window widths give sliders 22 pixels wide: a joined control of 24 uses 24 - 2, and a split
// one of 46 uses 46 / 2 - 1 for each side.
void telSlider::layoutSliders()
{
    int top = 0;
    if (icon_) {
        icon_->setGeometry(width() / 2 - 10, 0, 20, 20);
        top = 25;
    }
    int h = height() - top;
    if (!split_) {
        leftSlider_->setGeometry(0, top, width() - 2, h);
    } else {
        int w = width() / 2 - 1;
        leftSlider_->setGeometry(0, top, w, h);
        rightSlider_->setGeometry(w, top, w, h);
    }
}

// ---- the window ----

telMixer::telMixer(rcfile *config, QWidget *parent, const char *name)
    : QWidget(parent), config_(config), number_(mixerCount++)
{
    if (name)
        setObjectName(QLatin1String(name));
    // 1.-2.
    setWindowIcon(QIcon::fromTheme(QStringLiteral("telvan_48x48")));
    device_ = new mixer(number_);
    const char *deviceName = mixer::deviceName(number_);
    QString caption = i18n("Telvan Mixer ") + QLatin1String(deviceName ? deviceName : "");
    setWindowTitle(caption);
    setWindowIconText(caption);
    // 3.
    if (config_->mixerDevice == mixer::kNoChannel) {
        if (device_->isRecordable(kLineIn)) {
            config_->mixerDevice = kLineIn;
        } else {
            for (int c = 0; c <= 24; c++)
                if (device_->isRecordable(c)) {
                    config_->mixerDevice = c;
                    break;
                }
        }
        if (config_->mixerDevice == mixer::kNoChannel)
            qWarning("telslider: was unable to find any sound mixer input device!");
    }
    // 4.
    KConfigGroup settings(KSharedConfig::openConfig(QStringLiteral("telvanrc"), KConfig::NoGlobals),
                          group());
    int channel = 0;
    // A null label means the device offers no channels. The loop below is then skipped, and
    // available_ makes the later methods leave the device alone.
    const char *label = device_->firstChannel(&channel, false);
    available_ = label != nullptr;
    if (!available_)
        qWarning("telmixer: no devices found!");
    for (; label; label = device_->nextChannel(&channel, false)) {
        // The lower-case label becomes the control's object name, from which the destructor builds
        // the same "split_" key again.
        const QString lower = QString::fromLatin1(label).toLower();
        const bool tv = channel == config_->mixerDevice;
        QPixmap picture =
            tv ? forms::picture(QStringLiteral("telvan_24x24.png")) : channelPicture(channel);
        auto *control = new telSlider(
            channel, 0, 100, device_->getVolume(channel, 1), device_->getVolume(channel, 2),
            device_->isStereo(channel), device_->isRecordable(channel),
            device_->isRecordSource(channel), true, &picture, this, lower.toLatin1().constData());
        control->crecsrc(device_->isRecordSource(channel));
        // Without a stored entry a stereo control starts joined, which averages its two sides in
        // the control. The device does not hear of it, because the signals are not connected yet.
        control->split(settings.readEntry(QStringLiteral("split_") + lower, 0) != 0);
        controls_.insert(channel, control);
        if (tv) {
            // With the master volume in use, the settings take over what the device reports;
            // otherwise the control and the device are set from stored values.
            if (config_->use_master_volume) {
                config_->vol_right = device_->getVolume(channel, 2);
                config_->vol_left = device_->getVolume(channel, 1);
            } else {
                control->setRValue(config_->vol_right);
                control->setLValue(config_->vol_left);
                int left = settings.readEntry("vol_left", config_->vol_left);
                int right = settings.readEntry("vol_right", config_->vol_right);
                // Written directly, since moving the control does not reach changeVol() before the
                // connections below are made.
                device_->setStereoVolume(channel, right, left);
            }
            control->setToolTip(i18n("Telvan") + QStringLiteral(" (") + QLatin1String(label) +
                                QLatin1Char(')'));
        } else {
            control->setToolTip(QLatin1String(label));
        }
        connect(control, &telSlider::valueChanged, this, &telMixer::changeVol);
        connect(control, &telSlider::muteChanged, this, &telMixer::changeMute);
        connect(control, &telSlider::splitChanged, this, &telMixer::changeSize);
        connect(control, &telSlider::recsrcChanged, this, &telMixer::changeRecsrc);
    }
    // 5.-6.
    resize(45 * controls_.size(), 130);
    changeSize(0, false);
    if (config_->ol_restore)
        move(settings.readEntry("xypos", QPoint(10, 10)));
}

telMixer::~telMixer()
{
    if (available_) {
        KSharedConfig::Ptr file =
            KSharedConfig::openConfig(QStringLiteral("telvanrc"), KConfig::NoGlobals);
        KConfigGroup settings(file, group());
        settings.writeEntry("xypos", pos());
        // The split states have to be read before the controls are deleted below.
        for (telSlider *control : qAsConst(controls_))
            settings.writeEntry(QStringLiteral("split_") + control->objectName(),
                                control->isSplit() ? 1 : 0);
        file->sync();
    }
    // The controls are also children of this widget. Deleting a child takes it off its parent's
    // list, so QWidget does not delete it a second time.
    qDeleteAll(controls_);
    controls_.clear();
    delete device_;
}

QString telMixer::group() const
{
    return QStringLiteral("CONFIG__mixer-%1").arg(number_);
}

// Both arguments are ignored, as the width is added up afresh from the controls. One split and one
// joined control give 5 + 49 + 27 = 81 pixels.
void telMixer::changeSize(int, bool)
{
    width_ = kMargin;
    for (telSlider *control : qAsConst(controls_))
        width_ += (control->isSplit() ? kSplitWidth : kUnsplitWidth) + kGap;
    setFixedSize(width_, height());
    // Called explicitly because a fixed size equal to the present one causes no resize event.
    layoutControls();
}

void telMixer::layoutControls()
{
    int x = kMargin;
    for (telSlider *control : qAsConst(controls_)) {
        int w = control->isSplit() ? kSplitWidth : kUnsplitWidth;
        control->setGeometry(x, 5, w, height() - 10);
        x += w + kGap;
    }
}

void telMixer::resizeEvent(QResizeEvent *)
{
    layoutControls();
}

void telMixer::hideEvent(QHideEvent *)
{
    Q_EMIT popDown(number_);
}

void telMixer::sorry()
{
    KMessageBox::error(nullptr, i18n("Error accessing mixer.  Please check your settings."),
                       i18n("Telvan"));
}

// Works as a toggle: a visible window is hidden. Without a device it shows a message instead.
void telMixer::showMixer()
{
    if (!available_) {
        KMessageBox::information(
            nullptr, i18n("No sound mixer available: Error opening mixer device!"), i18n("Telvan"));
        if (isVisible())
            hide();
        return;
    }
    setVisible(!isVisible());
}

void telMixer::changeVol(int channel, int right, int left)
{
    if (!available_)
        return;
    device_->setStereoVolume(channel, right, left);
    // Just the configured channel's volume is kept in config_ and announced; other channels end at
    // the device.
    if (channel == config_->mixerDevice) {
        config_->vol_right = right;
        config_->vol_left = left;
        Q_EMIT volChanged(right, left);
    }
}

void telMixer::changeMute(int channel, bool muted)
{
    if (!available_)
        return;
    telSlider *control = controls_.value(channel);
    if (muted)
        device_->setStereoVolume(channel, 0, 0);
    else if (control)
        device_->setStereoVolume(channel, control->rightValue(), control->leftValue());
    // config_->unmuted has the opposite sense of the argument. Muting with unmuted at 1 compares
    // true with false, so it is set to 0 and volMuteChanged(false) goes out; when the state
    // already agrees nothing is emitted.
    if (channel == config_->mixerDevice && (config_->unmuted != 0) != !muted) {
        config_->unmuted = muted ? 0 : 1;
        Q_EMIT volMuteChanged(!muted);
    }
}

void telMixer::changeRecsrc(int channel, bool on)
{
    if (available_)
        device_->setRecordSource(channel, on);
}

void telMixer::extVolSet(int right, int left)
{
    // A receiver of volChanged() may send the same values straight back. They already match
    // config_, so the exchange ends here.
    if (!available_ || (config_->vol_right == right && config_->vol_left == left))
        return;
    config_->vol_right = right;
    config_->vol_left = left;
    telSlider *tv = controls_.value(config_->mixerDevice);
    if (!tv) {
        sorry();
        return;
    }
    // With split sliders the first call can report the new right side together with the old left
    // one; the second call completes the pair.
    tv->setRValue(right);
    tv->setLValue(left);
}

void telMixer::extVolMute(bool mute)
{
    if (!available_ || (config_->unmuted != 0) == !mute)
        return;
    // Stored before mute() runs, so changeMute() finds the state already matching. It silences or
    // restores the device without announcing a change that came from outside.
    config_->unmuted = mute ? 0 : 1;
    if (telSlider *tv = controls_.value(config_->mixerDevice))
        tv->mute(mute);
}

// Silences the device for a while without touching config_ or the control. A request during a
// user's mute is ignored, so its end cannot turn the sound back on; otherwise the end restores the
// values the control holds by then.
void telMixer::extMuteRequest(bool on)
{
    if (!available_ || !config_->unmuted)
        return;
    if (on) {
        device_->setStereoVolume(config_->mixerDevice, 0, 0);
        return;
    }
    telSlider *tv = controls_.value(config_->mixerDevice);
    if (!tv) {
        sorry();
        return;
    }
    device_->setStereoVolume(config_->mixerDevice, tv->rightValue(), tv->leftValue());
}
