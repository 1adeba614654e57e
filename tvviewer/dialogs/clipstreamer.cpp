/*
 * Records video clips from the card in a window of its own. Choices in the view's lists and boxes
 * are written both to the configuration object and to the working settings, which a recording then
 * uses. Recording runs in the GUI thread: the record slot opens a writer and stays inside runLoop,
 * which handles events between frames, so the stop slot merely changes the state and runLoop does
 * the closing. The window around the view adds the menu and the frame options dialog, which is
 * loaded from the view's settings and stored back on OK.
 */
#include "clipstreamer.h"

#include "clipoptions.h"
#include "rcfile.h"
#include "v4lxif.h"

#include <KLocalizedString>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

namespace
{

// Returns the widget it was given with its own type, so creating, placing and assigning fit in one
// expression.
template <class T> T *place(T *widget, int x, int y, int w, int h)
{
    widget->setGeometry(x, y, w, h);
    return widget;
}

QLabel *label(QWidget *parent, const QString &text, int x, int y, int w, int h)
{
    return place(new QLabel(text, parent), x, y, w, h);
}

// A decimal integer and nothing else.
bool decimal(const QString &text, int *value)
{
    if (text.isEmpty())
        return false;
    // toInt alone would also accept a sign or surrounding spaces; the digit test turns away "-4"
    // and " 4".
    for (QChar c : text)
        if (!c.isDigit())
            return false;
    bool ok = false;
    *value = text.toInt(&ok);
    // A row of digits too large for int fails here, so callers may use the value only after a true
    // result.
    return ok;
}

} // namespace

telvanstreamviewData::telvanstreamviewData(QWidget *parent, const char *name) : QWidget(parent)
{
    setObjectName(QLatin1String(name ? name : "telvanstreamviewData"));
    resize(495, 245);
    // The two panels are siblings of the controls, not their parents. Being created first they lie
    // underneath, and the controls' coordinates count from the page itself.
    auto *top = place(new QWidget(this), 10, 45, 475, 105);
    auto *bottom = place(new QWidget(this), 10, 155, 475, 40);
    top->setAutoFillBackground(false);
    bottom->setAutoFillBackground(false);
    Label_14 = label(this, i18n("Capture Format"), 10, 10, 90, 30);
    ComboBox_9 = place(new QComboBox(this), 100, 10, 160, 30);
    Label_15 = label(this, i18n("using"), 275, 10, 60, 30);
    ComboBox_10 = place(new QComboBox(this), 345, 10, 140, 30);
    CheckBox_4 = place(new QCheckBox(i18n("Capture video"), this), 25, 50, 100, 20);
    ComboBox_2 = place(new QComboBox(this), 25, 85, 70, 30);
    Label_2 = label(this, i18n("X"), 100, 85, 20, 30);
    ComboBox_3 = place(new QComboBox(this), 125, 85, 70, 30);
    for (QComboBox *sizes : {ComboBox_2, ComboBox_3}) {
        sizes->setEditable(true);
        sizes->setInsertPolicy(QComboBox::NoInsert);
    }
    CheckBox_1 = place(new QCheckBox(i18n("Keep 4:3 aspect ratio"), this), 25, 120, 160, 20);
    CheckBox_3 = place(new QCheckBox(i18n("Capture audio"), this), 235, 50, 100, 20);
    ComboBox_6 = place(new QComboBox(this), 235, 85, 80, 30);
    Label_5 = label(this, i18n("samplerate"), 235, 115, 80, 20);
    ComboBox_7 = place(new QComboBox(this), 330, 85, 50, 30);
    Label_6 = label(this, i18n("bits"), 330, 115, 50, 20);
    ComboBox_8 = place(new QComboBox(this), 395, 85, 75, 30);
    Label_7 = label(this, i18n("mode"), 395, 115, 75, 20);
    Label_10 = label(this, i18n("Frames:"), 15, 160, 50, 30);
    Label_11 = label(this, QString(), 65, 160, 80, 30);
    Label_16 = label(this, i18n("Frames lost:"), 150, 160, 75, 30);
    Label_17 = label(this, QString(), 225, 160, 50, 30);
    Label_12 = label(this, i18n("Frames/sec:"), 330, 160, 75, 30);
    Label_13 = label(this, QString(), 405, 160, 80, 30);
    Label_18 = label(this, QString(), 255, 205, 120, 30);
    PushButton_1 = place(new QPushButton(this), 15, 205, 30, 30);
    PushButton_2 = place(new QPushButton(this), 60, 205, 30, 30);
    PushButton_3 = place(new QPushButton(this), 105, 205, 30, 30);
    PushButton_5 = place(new QPushButton(i18n("Start Timer"), this), 160, 205, 80, 30);
    PushButton_4 = place(new QPushButton(i18n("Close"), this), 385, 205, 100, 30);

    // highlighted fires as the user moves through an open list, so the slots follow the marked
    // entry before it is chosen. Setting an index from code does not emit it.
    connect(ComboBox_9, qOverload<int>(&QComboBox::highlighted), this,
            &telvanstreamviewData::cbFormatSLOT);
    connect(ComboBox_10, qOverload<int>(&QComboBox::highlighted), this,
            &telvanstreamviewData::cbTypeSLOT);
    connect(CheckBox_4, &QCheckBox::toggled, this, &telvanstreamviewData::cbCaptureVideoSLOT);
    connect(ComboBox_2, &QComboBox::textHighlighted, this, &telvanstreamviewData::cbXResSLOT);
    connect(ComboBox_3, &QComboBox::textHighlighted, this, &telvanstreamviewData::cbYResSLOT);
    // a typed size counts once it is entered
    connect(ComboBox_2, &QComboBox::textActivated, this, &telvanstreamviewData::cbXResSLOT);
    connect(ComboBox_3, &QComboBox::textActivated, this, &telvanstreamviewData::cbYResSLOT);
    connect(CheckBox_1, &QCheckBox::toggled, this, &telvanstreamviewData::cbKeepARSLOT);
    connect(CheckBox_3, &QCheckBox::toggled, this, &telvanstreamviewData::cbCaptureAudioSLOT);
    connect(ComboBox_6, qOverload<int>(&QComboBox::highlighted), this,
            &telvanstreamviewData::cbSampleRateSLOT);
    connect(ComboBox_7, qOverload<int>(&QComboBox::highlighted), this,
            &telvanstreamviewData::cbAudioBitsSLOT);
    connect(ComboBox_8, qOverload<int>(&QComboBox::highlighted), this,
            &telvanstreamviewData::cbAudioModeSLOT);
    connect(PushButton_1, &QPushButton::clicked, this, &telvanstreamviewData::bStreamRecordSLOT);
    connect(PushButton_2, &QPushButton::clicked, this, &telvanstreamviewData::bStreamPauseSLOT);
    connect(PushButton_3, &QPushButton::clicked, this, &telvanstreamviewData::bStreamStopSLOT);
    connect(PushButton_5, &QPushButton::clicked, this, &telvanstreamviewData::bStartTimerSLOT);
    connect(PushButton_4, &QPushButton::clicked, this, &telvanstreamviewData::bCloseSLOT);
}

telvanstreamview::telvanstreamview(rcfile *config, QWidget *parent, const char *name)
    : telvanstreamviewData(parent, name), config_(config)
{
    // 1.
    device_ = v4lxif::instance("", 0, 0);
    settings_ = clipSettingsFrom(*config_);
    // 2.
    for (const clipTypeRow &type : clipTypes)
        ComboBox_9->addItem(i18n(type.name));
    // The type is used as an index into clipTypes here and in the calls below, so it must lie
    // within the table.
    ComboBox_9->setCurrentIndex(settings_.clipType);
    // Has to run before enableForType, which indexes the formats with vc_format; this call brings
    // that number into range.
    fillFormats(settings_.clipType);
    // 3.
    updatingWidth = updatingHeight = true;
    // -1 means that the configured size has not been met in the table yet.
    int widthAt = -1, heightAt = -1;
    for (const clipResolution &size : clipResolutions) {
        ComboBox_2->addItem(QString::number(size.width));
        ComboBox_3->addItem(QString::number(size.height));
        // Each resolution adds one entry to both lists, so a width or height shared by several
        // resolutions appears repeatedly; the first one is selected.
        if (size.width == config_->vc_width && widthAt < 0)
            widthAt = ComboBox_2->count() - 1;
        if (size.height == config_->vc_height && heightAt < 0)
            heightAt = ComboBox_3->count() - 1;
    }
    // A configured size that is not in the table gets an entry of its own, so the list shows the
    // size that is really set.
    if (widthAt < 0) {
        ComboBox_2->addItem(QString::number(config_->vc_width));
        widthAt = ComboBox_2->count() - 1;
    }
    if (heightAt < 0) {
        ComboBox_3->addItem(QString::number(config_->vc_height));
        heightAt = ComboBox_3->count() - 1;
    }
    ComboBox_2->setCurrentIndex(widthAt);
    ComboBox_3->setCurrentIndex(heightAt);
    updatingWidth = updatingHeight = false;
    // 4.
    auto fill = [](QComboBox *list, const clipChoice *choices, int count, int selected) {
        // A value that no choice carries shows the first entry; the configuration itself is not
        // changed by this.
        int at = 0;
        for (int i = 0; i < count; i++) {
            list->addItem(QLatin1String(choices[i].text));
            if (choices[i].value == selected)
                at = i;
        }
        list->setCurrentIndex(at);
    };
    fill(ComboBox_6, clipSampleRates, kSampleRateCount, config_->vc_rate);
    fill(ComboBox_7, clipSampleSizes, kSampleSizeCount, config_->vc_bits);
    fill(ComboBox_8, clipAudioModes, kAudioModeCount, config_->vc_channels);
    // 5.
    {
        // Unblocked, the capture slots would run here and enable their lists without regard to
        // what the format can carry; enableForType decides that below.
        const QSignalBlocker a(CheckBox_1), b(CheckBox_3), c(CheckBox_4);
        CheckBox_1->setChecked(config_->vc_keepar);
        CheckBox_3->setChecked(config_->vc_audiocapture);
        CheckBox_4->setChecked(config_->vc_videocapture);
    }
    enableForType(settings_.clipType);
    // 6.
    PushButton_1->setIcon(QIcon::fromTheme(QStringLiteral("telvan_record")));
    PushButton_1->setToolTip(i18n("record a video stream"));
    PushButton_2->setIcon(QIcon::fromTheme(QStringLiteral("player_pause")));
    PushButton_2->setToolTip(i18n("pause recording"));
    PushButton_3->setIcon(QIcon::fromTheme(QStringLiteral("player_stop")));
    PushButton_3->setToolTip(i18n("stop recording"));
    // There is nothing to pause or stop yet; bStreamRecordSLOT enables these two and stoppedLook
    // disables them again.
    PushButton_2->setEnabled(false);
    PushButton_3->setEnabled(false);
    PushButton_5->setEnabled(false);
    // 7.
    Label_11->setText(QStringLiteral("0"));
    Label_13->setText(QStringLiteral("0.0"));
    Label_17->setText(QStringLiteral("0"));
    Label_18->setText(i18n("stopped"));
}

// A clip still held here has not been finished by runLoop, so it is closed before it is deleted,
// in the same order as there.
telvanstreamview::~telvanstreamview()
{
    if (clip_) {
        clip_->close();
        delete clip_;
    }
}

// Lists the formats of a clip type and settles which one is current. The type must be a valid
// index into clipTypes, and its row needs at least one format because the fallback is the last
// one.
void telvanstreamview::fillFormats(int type)
{
    const clipTypeRow &row = clipTypes[type];
    const QSignalBlocker block(ComboBox_10);
    ComboBox_10->clear();
    for (int i = 0; i < row.count; i++)
        ComboBox_10->addItem(i18n(row.formats[i].description));
    // The index is carried over from the previous type if it fits. With three formats, a stored 1
    // stays 1 and a stored 5 becomes 2.
    if (config_->vc_format < 0 || config_->vc_format >= row.count)
        config_->vc_format = row.count - 1;
    settings_.formatIndex = config_->vc_format;
    ComboBox_10->setCurrentIndex(config_->vc_format);
}

// Fits the controls to what the current format can hold, without altering the user's stored
// choices. vc_format must already be valid for the type.
void telvanstreamview::enableForType(int type)
{
    const clipFormat &row = clipTypes[type].formats[config_->vc_format];
    bool soundOK = row.sound, pictureOK = row.picture;
    CheckBox_3->setEnabled(soundOK);
    for (QComboBox *list : {ComboBox_6, ComboBox_7, ComboBox_8})
        list->setEnabled(soundOK && config_->vc_audiocapture);
    // Leaving the picture out is a choice only where the format can also hold sound.
    CheckBox_4->setEnabled(pictureOK && soundOK);
    for (QWidget *w : {static_cast<QWidget *>(ComboBox_2), static_cast<QWidget *>(ComboBox_3),
                       static_cast<QWidget *>(CheckBox_1)})
        w->setEnabled(pictureOK && config_->vc_videocapture);
    // The marks set below may differ from the configuration; with signals live the capture slots
    // would store them and the user's own choice would be lost at the next change of format.
    const QSignalBlocker a(CheckBox_3), b(CheckBox_4);
    // A format without picture shows sound as checked and one without sound shows picture as
    // checked, whatever is configured. For a sound-only format this gives audio on and video off.
    CheckBox_3->setChecked((soundOK && config_->vc_audiocapture) || !pictureOK);
    CheckBox_4->setChecked((pictureOK && config_->vc_videocapture) || !soundOK);
}

void telvanstreamview::cbFormatSLOT(int type)
{
    if (type < 0 || type >= kClipTypeCount)
        return;
    // The order matters: clipType is the limit that cbTypeSLOT checks against, and fillFormats
    // must correct vc_format before enableForType reads it.
    config_->vc_video_clip = type;
    settings_.clipType = type;
    fillFormats(type);
    enableForType(type);
}

void telvanstreamview::cbTypeSLOT(int index)
{
    if (index < 0 || index >= clipTypes[settings_.clipType].count)
        return;
    config_->vc_format = index;
    settings_.formatIndex = index;
}

// Selects the entry for a computed size and returns the size to store, which can differ from the
// wanted one. The wanted number must have the bit of value 2 cleared, as both callers do, or no
// entry can match.
int telvanstreamview::selectSize(QComboBox *list, int wanted)
{
    for (int i = 0; i < list->count(); i++) {
        int v = 0;
        // The same bit is cleared in the entry before comparing, so for a wanted 268 both 268 and
        // 270 match. The first match wins and its own number is returned, keeping the stored size
        // equal to the one shown.
        if (decimal(list->itemText(i), &v) && (v & ~2) == wanted) {
            list->setCurrentIndex(i);
            return v;
        }
    }
    // Without a match the size becomes a new entry, which the next call with the same number will
    // find.
    list->addItem(QString::number(wanted));
    list->setCurrentIndex(list->count() - 1);
    return wanted;
}

void telvanstreamview::cbXResSLOT(const QString &text)
{
    int x = 0;
    // Text that is not a plain number is ignored and the last size stays in force.
    if (updatingWidth || !decimal(text, &x))
        return;
    if (config_->vc_keepar) {
        // The mask applies after the division: 640 gives 480, while 360 gives 270 and then 268.
        int h = x * 3 / 4 & ~2;
        // While the flag is set cbYResSLOT returns at once, so filling in the height cannot lead
        // to a new width. Going back from 268 would give 357 in place of the 360 entered.
        updatingHeight = true;
        int stored = selectSize(ComboBox_3, h);
        updatingHeight = false;
        config_->vc_height = settings_.height = stored;
    }
    settings_.width = config_->vc_width = x;
}

void telvanstreamview::cbYResSLOT(const QString &text)
{
    int y = 0;
    if (updatingHeight || !decimal(text, &y))
        return;
    if (config_->vc_keepar) {
        // The reverse of the calculation in cbXResSLOT: a height of 240 gives 320, and 200 gives
        // 266 and then 264.
        int w = y * 4 / 3 & ~2;
        updatingWidth = true;
        int stored = selectSize(ComboBox_2, w);
        updatingWidth = false;
        config_->vc_width = settings_.width = stored;
    }
    settings_.height = config_->vc_height = y;
}

void telvanstreamview::cbKeepARSLOT(bool on)
{
    // The present sizes stay as they are; the ratio is applied when a width or height is next
    // picked.
    config_->vc_keepar = on;
}

void telvanstreamview::cbCaptureAudioSLOT(bool on)
{
    config_->vc_audiocapture = on;
    settings_.captureAudio = on;
    for (QComboBox *list : {ComboBox_6, ComboBox_7, ComboBox_8})
        list->setEnabled(on);
}

void telvanstreamview::cbCaptureVideoSLOT(bool on)
{
    config_->vc_videocapture = on;
    settings_.captureVideo = on;
    for (QWidget *w : {static_cast<QWidget *>(ComboBox_2), static_cast<QWidget *>(ComboBox_3),
                       static_cast<QWidget *>(CheckBox_1)})
        w->setEnabled(on);
}

void telvanstreamview::cbSampleRateSLOT(int index)
{
    // The index selects a row of the table, and the row's value, not the index, is what is stored.
    if (index >= 0 && index < kSampleRateCount)
        settings_.rate = config_->vc_rate = clipSampleRates[index].value;
}

void telvanstreamview::cbAudioBitsSLOT(int index)
{
    if (index >= 0 && index < kSampleSizeCount)
        settings_.bits = config_->vc_bits = clipSampleSizes[index].value;
}

void telvanstreamview::cbAudioModeSLOT(int index)
{
    if (index >= 0 && index < kAudioModeCount)
        settings_.audioFormat = config_->vc_audioformat = clipAudioModes[index].value;
}

// Checks the chosen size against the card's limits, both ends included, and tells the user when it
// is outside. It is asked before anything is opened, so a refusal leaves no writer or grab to
// undo.
bool telvanstreamview::sizeFits()
{
    int minW = 0, minH = 0, maxW = 0, maxH = 0;
    device_->getMinMaxSize(&minW, &minH, &maxW, &maxH);
    if (settings_.width >= minW && settings_.width <= maxW && settings_.height >= minH &&
        settings_.height <= maxH)
        return true;
    QMessageBox::warning(this, i18n("Telvan - Video Clip Streamer"),
                         i18n("The frame size %1 x %2 is outside what the card grabs: from "
                              "%3 x %4 to %5 x %6.",
                              QString::number(settings_.width), QString::number(settings_.height),
                              QString::number(minW), QString::number(minH), QString::number(maxW),
                              QString::number(maxH)));
    return false;
}

void telvanstreamview::bStreamRecordSLOT()
{
    // Events are handled during a recording, so this slot can be entered again while runLoop is
    // still on the stack; only the idle state may start a new clip.
    if (streamState_ != idle)
        return;
    // 1.
    if (!sizeFits())
        return;
    framesLost_ = 0;
    framesTaken_ = 0;
    clip_ = makeVideoClip(settings_.clipType);
    // A type without a writer ends the program, since qFatal does not return.
    if (!clip_)
        qFatal("streamer: unsupported video format %d", settings_.clipType);
    int palette = clipFormatOf(settings_).palette;
    // This clears only the working copy; vc_audiocapture and the check box keep the user's choice.
    settings_.captureAudio = false;
    clip_->open(QString::fromLocal8Bit(settings_.prefix.c_str()) + QStringLiteral("video"),
                &settings_);
    // The size is read after open, which was given a pointer to the settings. The grab gets local
    // copies, so a size it changes does not reach settings_.
    int w = settings_.width, h = settings_.height;
    device_->setupGrab(true, &w, &h, palette);
    Label_11->setText(QStringLiteral("0"));
    Label_13->setText(QStringLiteral("0.0"));
    Label_17->setText(QStringLiteral("0"));
    Label_18->setText(i18n("recording"));
    // 2.
    streamState_ = recording;
    // The buttons change before runLoop because that call returns only when the recording has
    // ended.
    PushButton_1->setEnabled(false);
    PushButton_2->setEnabled(true);
    PushButton_3->setEnabled(true);
    runLoop();
}

// Grabs and writes frames until the user stops, the frame limit is reached or the writer is full,
// then closes the clip. The state must already be recording. The frame limit is read on each pass,
// the rate just once at the start.
void telvanstreamview::runLoop()
{
    // Lets the new labels and buttons be drawn before the clock starts, so that this time does not
    // lower the measured rate. A stop pressed here is noticed by the loop condition, and no frame
    // is taken.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
    QElapsedTimer clock;
    clock.start();
    const double fps = settings_.fps;
    bool full = false;
    while (streamState_ == recording &&
           (settings_.framesUnlimited || framesTaken_ < settings_.frames)) {
        // Keeps the window alive and lets the stop button work; the state is tested again straight
        // after because a handler may have changed it.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (streamState_ != recording)
            break;
        qint64 t = clock.elapsed();
        // Waits while the average rate is ahead of the wanted one. At 10 fps with 3 frames taken,
        // 250 ms makes 12 fps and waits, while 300 ms makes 10 and grabs the fourth. After a
        // delay, frames are taken without waiting until the average has caught up. The test for 0
        // avoids a division by zero.
        if (t <= 0 || framesTaken_ * 1000.0 / double(t) > fps)
            continue;
        char *frame = device_->nextFrame(false);
        if (!frame) {
            // the device gave none: nothing for the writer
            Label_17->setText(QString::number(++framesLost_));
            // framesTaken_ is not raised, so the frame is still due and the next pass tries again;
            // several failures in a row are each counted as lost.
            continue;
        }
        clip_->writeFrame(frame);
        Label_11->setText(QString::number(framesTaken_));
        framesTaken_++;
        if (clip_->full()) {
            full = true;
            break;
        }
    }
    elapsed_ = clock.elapsed();
    // Tells an end by limit from an end by the user, whose stop has already changed the state. It
    // must be worked out before the state is changed below. A limit of 0 frames ends here at once
    // with an empty count.
    bool atLimit = streamState_ == recording &&
                   (full || (!settings_.framesUnlimited && framesTaken_ >= settings_.frames));
    if (atLimit)
        streamState_ = stopRequested;
    // The writer's own count replaces the loop's, so the final label and the rate describe what
    // the writer counted.
    framesTaken_ = clip_->frameCount();
    Label_11->setText(QString::number(framesTaken_));
    Label_17->setText(QString::number(framesLost_));
    // For example, 50 frames in 5000 ms show 10.000; with no measurable time the rate is shown as
    // zero.
    Label_13->setText(
        QString::number(elapsed_ > 0 ? framesTaken_ * 1000.0 / double(elapsed_) : 0.0, 'f', 3));
    if (streamState_ == stopRequested) {
        clip_->close();
        delete clip_;
        clip_ = nullptr;
        // The state turns idle only after the clip is gone, so a new recording cannot replace a
        // clip that is still open.
        streamState_ = idle;
        // After a stop by the user bStreamStopSLOT has already reset the buttons; only an end by
        // limit still needs it.
        if (atLimit)
            stoppedLook();
    }
}

void telvanstreamview::stoppedLook()
{
    Label_18->setText(i18n("stopped"));
    PushButton_1->setEnabled(true);
    PushButton_2->setEnabled(false);
    PushButton_3->setEnabled(false);
}

void telvanstreamview::bStreamStopSLOT()
{
    if (streamState_ == idle)
        return;
    // Only a request: this runs inside the event handling of runLoop, which still uses the clip
    // and closes it once control returns there. The record button is usable at once, but
    // bStreamRecordSLOT refuses until the state is idle.
    streamState_ = stopRequested;
    stoppedLook();
}

void telvanstreamview::bCloseSLOT()
{
    // The stop is requested first; the window is then merely hidden, so the view lives on and
    // runLoop can finish the clip.
    bStreamStopSLOT();
    Q_EMIT closeRequestSIGNAL();
}

void telvanstreamview::bStreamPauseSLOT() {}

void telvanstreamview::bStartTimerSLOT()
{
    Label_18->setText(i18n("timer"));
}

telvanStreamWidget::telvanStreamWidget(rcfile *config, QWidget *parent, const char *name)
    : KMainWindow(parent)
{
    setObjectName(QLatin1String(name ? name : "telvanStreamWidget"));
    // 1.
    setWindowTitle(i18n("Telvan - Video Clip Streamer"));
    setWindowIconText(i18n("Telvan - Video Clip Streamer"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("telvan_logo")));
    // 2.
    QMenu *file = menuBar()->addMenu(i18n("&File"));
    file->addAction(i18n("&Directory"), this, &telvanStreamWidget::saveAsSLOT);
    file->addSeparator();
    file->addAction(i18n("&Close"), this, &telvanStreamWidget::toggleVClipSLOT);
    menuBar()->addAction(i18n("&Options"), this, &telvanStreamWidget::optionsSLOT);
    // 3.
    view_ = new telvanstreamview(config, this);
    setCentralWidget(view_);
    connect(view_, &telvanstreamview::closeRequestSIGNAL, this, &telvanStreamWidget::closeSLOT);
    // 4.
    options_ = new vtab(nullptr, "vtab");
    page_ = new sframerate(options_, "sframerate");
    page_->loadSettings(view_->settings());
    options_->addTab(page_, i18n("Frames"));
    connect(options_, &vtabData::applyButtonPressed, this, &telvanStreamWidget::applyTabSLOT);
    connect(options_, &vtabData::cancelButtonPressed, this, &telvanStreamWidget::cancelTabSLOT);
    connect(options_, &vtabData::defaultButtonPressed, this, &telvanStreamWidget::defaultTabSLOT);
    // 5.
    QSize size(view_->width(), view_->height() + menuBar()->sizeHint().height());
    setFixedSize(size);
}

telvanStreamWidget::~telvanStreamWidget()
{
    delete options_;
}

void telvanStreamWidget::toggleVClipSLOT()
{
    // Hides a visible window and shows a hidden one; nothing is destroyed. Unlike the view's Close
    // button, this does not stop a recording.
    setVisible(!isVisible());
}

void telvanStreamWidget::closeSLOT()
{
    setVisible(!isVisible());
}

void telvanStreamWidget::optionsSLOT()
{
    options_->show();
    // show returns at once, so the page is refreshed before the user can edit it. This also
    // discards edits left behind by a cancelled visit.
    page_->loadSettings(view_->settings());
}

void telvanStreamWidget::applyTabSLOT()
{
    options_->hide();
    // The one place where the page's values reach the view's settings.
    page_->storeSettings(view_->settings());
}

void telvanStreamWidget::defaultTabSLOT()
{
    // Drops the edits by loading the view's current settings again; the dialog stays open.
    page_->loadSettings(view_->settings());
}

void telvanStreamWidget::cancelTabSLOT()
{
    // The page keeps its edits for now, but they are not stored, and optionsSLOT overwrites them
    // when the dialog is next opened.
    options_->hide();
}
