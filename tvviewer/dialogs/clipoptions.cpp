/*
 * Builds the tabbed options dialog of the clip recorder and keeps the figures on its frame page in
 * step. Values enter through loadSettings, live in members while the user edits, and leave through
 * storeSettings, so the record is untouched in between. The frame box and the three time boxes
 * drive each other: an edited time goes through durationChanged into the frame box, whose signal
 * leads through showDuration back to the time boxes. The dialog only emits signals for its buttons
 * and leaves storing and hiding to its owner.
 */
#include "clipoptions.h"

#include "videoclip.h"

#include <KLocalizedString>

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace
{

QSpinBox *spinBox(QWidget *parent, int low, int high, const QRect &place)
{
    auto *box = new QSpinBox(parent);
    box->setRange(low, high);
    box->setGeometry(place);
    return box;
}

QLabel *label(QWidget *parent, const char *text, const QRect &place)
{
    auto *l = new QLabel(i18n(text), parent);
    l->setGeometry(place);
    return l;
}

} // namespace

sframerateData::sframerateData(QWidget *parent, const char *name) : QWidget(parent)
{
    setObjectName(QLatin1String(name ? name : "sframerateData"));
    resize(300, 300);
    GroupBox_4 = new QGroupBox(i18n("Frame rate"), this);
    GroupBox_4->setGeometry(10, 10, 280, 80);
    GroupBox_5 = new QGroupBox(i18n("Capture frames"), this);
    GroupBox_5->setGeometry(10, 105, 280, 185);
    GroupBox_4->lower();
    GroupBox_5->lower();
    Label_17 = label(this, "frame rate", QRect(30, 40, 75, 30));
    SpinBox_2 = spinBox(this, 1, 30, QRect(110, 40, 70, 30));
    Label_18 = label(this, "fps", QRect(190, 40, 40, 30));
    CheckBox_5 = new QCheckBox(i18n("Capture infinitely"), this);
    CheckBox_5->setGeometry(30, 135, 245, 30);
    Label_19 = label(this, "capture", QRect(30, 185, 75, 30));
    SpinBox_3 = spinBox(this, 1, 9999999, QRect(110, 185, 100, 30));
    Label_20 = label(this, "frames", QRect(220, 185, 60, 30));
    SpinBox_4 = spinBox(this, 0, 99, QRect(30, 240, 50, 30));
    Label_21 = label(this, "hr", QRect(85, 240, 20, 30));
    SpinBox_5 = spinBox(this, 0, 59, QRect(110, 240, 50, 30));
    Label_22 = label(this, "min", QRect(165, 240, 30, 30));
    SpinBox_6 = spinBox(this, 0, 59, QRect(200, 240, 50, 30));
    Label_23 = label(this, "sec", QRect(255, 240, 30, 30));

    const std::pair<QWidget *, const char *> names[] = {
        {GroupBox_4, "GroupBox_4"}, {GroupBox_5, "GroupBox_5"}, {SpinBox_2, "SpinBox_2"},
        {SpinBox_3, "SpinBox_3"},   {SpinBox_4, "SpinBox_4"},   {SpinBox_5, "SpinBox_5"},
        {SpinBox_6, "SpinBox_6"},   {CheckBox_5, "CheckBox_5"}};
    for (auto &n : names)
        n.first->setObjectName(QLatin1String(n.second));
    // The connections follow the setRange calls because a range starting at 1 moves a new box from
    // 0 to 1 and emits valueChanged. The slots are virtual, so these signals reach the overrides
    // in sframerate.
    connect(SpinBox_2, qOverload<int>(&QSpinBox::valueChanged), this,
            &sframerateData::sbFrameRateSLOT);
    connect(CheckBox_5, &QCheckBox::toggled, this, &sframerateData::cbCaptureInfSLOT);
    connect(SpinBox_3, qOverload<int>(&QSpinBox::valueChanged), this,
            &sframerateData::sbCaptureFramesSLOT);
    connect(SpinBox_4, qOverload<int>(&QSpinBox::valueChanged), this, &sframerateData::sbHrSLOT);
    connect(SpinBox_5, qOverload<int>(&QSpinBox::valueChanged), this, &sframerateData::sbMinSLOT);
    connect(SpinBox_6, qOverload<int>(&QSpinBox::valueChanged), this, &sframerateData::sbSecSLOT);
}

sframerate::sframerate(QWidget *parent, const char *name) : sframerateData(parent, name) {}

// Takes over the record and shows it; a null record leaves the page as it was.
void sframerate::loadSettings(const clipSettings *settings)
{
    if (!settings)
        return;
    // a rate the boxes cannot hold counts as the default
    fps_ = settings->fps >= 1 && settings->fps <= 30 ? settings->fps : kDefaultClipFps;
    unlimited_ = settings->framesUnlimited;
    frames_ = settings->frames;
    {
        // With signals live, each box would run its slot while the others still show old values,
        // and the frame slot would overwrite frames_ with the box's value.
        const QSignalBlocker a(SpinBox_2), b(CheckBox_5), c(SpinBox_3);
        SpinBox_2->setValue(fps_);
        CheckBox_5->setChecked(unlimited_);
        SpinBox_3->setValue(frames_);
    }
    // The blocked check box did not run its slot, so the number boxes are enabled or disabled by
    // hand here.
    cbCaptureInfSLOT(unlimited_);
    showDuration();
}

void sframerate::storeSettings(clipSettings *settings) const
{
    if (!settings)
        return;
    settings->fps = fps_;
    settings->framesUnlimited = unlimited_;
    settings->frames = frames_;
}

void sframerate::showDuration()
{
    // All three members are set before the first setValue, so a time slot called back from a box
    // finds its value unchanged and returns. At 10 fps, 655 frames are 65 whole seconds, shown as
    // 0 hr 1 min 5 sec; the 5 odd frames are not shown but stay in frames_. fps_ divides here and
    // must not be 0, which the box's range and the check in loadSettings ensure.
    hours_ = frames_ / fps_ / 3600;
    minutes_ = frames_ / fps_ / 60 % 60;
    seconds_ = frames_ / fps_ % 60;
    SpinBox_4->setValue(hours_);
    SpinBox_5->setValue(minutes_);
    SpinBox_6->setValue(seconds_);
}

void sframerate::durationChanged()
{
    // The frame box does the rest: its signal stores frames_ and refreshes the time. At 10 fps, 1
    // min 6 sec gives 660 frames. The box limits the result to 1..9999999, so 99:59:59 at 30 fps
    // ends as 9999999 frames and the time falls back to 92:35:33.
    SpinBox_3->setValue(fps_ * (hours_ * 3600 + minutes_ * 60 + seconds_));
}

void sframerate::cbCaptureInfSLOT(bool on)
{
    unlimited_ = on;
    for (QSpinBox *box : {SpinBox_3, SpinBox_4, SpinBox_5, SpinBox_6})
        box->setEnabled(!on);
}

void sframerate::sbSecSLOT(int value)
{
    // An unchanged value means showDuration set the box; going on would recompute the frame count
    // from whole seconds and lose the odd frames.
    if (value == seconds_)
        return;
    seconds_ = value;
    durationChanged();
}

void sframerate::sbHrSLOT(int value)
{
    if (value == hours_)
        return;
    hours_ = value;
    durationChanged();
}

void sframerate::sbMinSLOT(int value)
{
    if (value == minutes_)
        return;
    minutes_ = value;
    durationChanged();
}

void sframerate::sbFrameRateSLOT(int value)
{
    // The frame count stays and the time follows: 300 frames last 30 seconds at 10 fps and 12
    // seconds at 25 fps.
    fps_ = value;
    showDuration();
}

void sframerate::sbCaptureFramesSLOT(int value)
{
    frames_ = value;
    showDuration();
}

vtabData::vtabData(QWidget *parent, const char *name) : QDialog(parent)
{
    setObjectName(QLatin1String(name ? name : "vtabData"));
    setWindowTitle(i18n("Video Clip Options"));
    setModal(true);
    setFixedSize(320, 380);
    auto *layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);
    auto *buttons = new QHBoxLayout;
    ok_ = new QPushButton(i18n("OK"), this);
    defaults_ = new QPushButton(i18n("Defaults"), this);
    cancel_ = new QPushButton(i18n("Cancel"), this);
    buttons->addWidget(ok_);
    buttons->addWidget(defaults_);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    ok_->setDefault(true);
    // None of the three buttons closes the dialog by itself; whoever handles the signal must hide
    // it.
    connect(ok_, &QPushButton::clicked, this, &vtabData::applyButtonPressed);
    connect(cancel_, &QPushButton::clicked, this, &vtabData::cancelButtonPressed);
    connect(defaults_, &QPushButton::clicked, this, &vtabData::defaultButtonPressed);
}

void vtabData::addTab(QWidget *page, const QString &label)
{
    tabs_->addTab(page, label);
}

vtab::vtab(QWidget *parent, const char *name) : vtabData(parent, name) {}
