// The options dialog and its four pages.
#include "options.h"

#include "forms.h"
#include "mixer.h"
#include "rcfile.h"

#include <KLocalizedString>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

namespace
{

// Drops tool-tip events application-wide while the tool tips are off.
class ToolTipFilter : public QObject
{
  public:
    using QObject::QObject;
    // True at the start, so tips show until a caller turns them off.
    bool enabled = true;
    // The filter sits on the application object, so it sees the events of all widgets. Returning
    // true ends the event there; returning false lets it go on to its receiver.
    bool eventFilter(QObject *, QEvent *event) override
    {
        return !enabled && event->type() == QEvent::ToolTip;
    }
};

// The filter is made and installed once, on the first call, and is owned by the application
// object. That first call therefore needs an existing QApplication.
ToolTipFilter *toolTipFilter()
{
    static ToolTipFilter *filter = [] {
        auto *f = new ToolTipFilter(qApp);
        qApp->installEventFilter(f);
        return f;
    }();
    return filter;
}

// Returns the widget with its own type, so a new expression can be wrapped and assigned in one
// statement. Ownership stays with the parent given to the widget's constructor.
template <class W> W *named(W *widget, const char *name, const QRect &geometry)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QRect &geometry, const QString &text)
{
    return named(new QCheckBox(text, parent), name, geometry);
}

QRadioButton *radioButton(QWidget *parent, const char *name, const QRect &geometry,
                          const QString &text)
{
    return named(new QRadioButton(text, parent), name, geometry);
}

QGroupBox *groupBox(QWidget *parent, const char *name, const QRect &geometry, const QString &title)
{
    return named(new QGroupBox(title, parent), name, geometry);
}

// At most 10 items shown, no typed text.
QComboBox *comboBox(QWidget *parent, const char *name, const QRect &geometry,
                    const QStringList &items)
{
    auto *box = named(new QComboBox(parent), name, geometry);
    box->setMaxVisibleItems(10);
    box->setEditable(false);
    box->addItems(items);
    return box;
}

QLabel *label(QWidget *parent, const char *name, const QRect &geometry, const QString &text)
{
    QLabel *l = forms::label(parent, geometry, text);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Both signals of a combo box that a page follows as the user moves in it.
template <class P> void activatedAndHighlighted(QComboBox *box, P *page, void (P::*slot)(int))
{
    // Both signals come from the user only: setCurrentIndex() in setData() emits neither, so
    // loading a page does not run these slots. QOverload picks the int form where Qt 5 also has a
    // text form.
    QObject::connect(box, QOverload<int>::of(&QComboBox::activated), page, slot);
    QObject::connect(box, QOverload<int>::of(&QComboBox::highlighted), page, slot);
}

// Changes the button without its toggled signal, so the page's slot does not write the shown state
// back into the working copy. The blocker restores the earlier signal state when it goes out of
// scope.
void setCheckedQuietly(QAbstractButton *button, bool on)
{
    QSignalBlocker quiet(button);
    button->setChecked(on);
}

void fixPage(QWidget *page, const char *name)
{
    if (name)
        page->setObjectName(QLatin1String(name));
    // The controls sit at absolute rectangles with no layout, so the page must keep the size those
    // rectangles were chosen for.
    page->setFixedSize(400, 300);
}

// Snapshot sizes and image formats, by the index the page stores.
struct SnapSize {
    int width, height;
    const char *text;
};
// The row order is also the order of the size combo box: osnapshot fills it from here and
// thesizeSLOT() indexes here with the row. setData() finds a row by width alone, so the widths
// must stay distinct.
constexpr SnapSize kSizes[] = {
    {160, 120, "160 x 120 (1/4 NTSC)"}, {192, 144, "192 x 144 (1/4 PAL)"},
    {320, 240, "320 x 240 (1/2 NTSC)"}, {384, 288, "384 x 288 (1/2 PAL)"},
    {400, 300, "400 x 300 (default)"},  {640, 480, "640 x 480 (NTSC)"},
    {768, 576, "768 x 576 (PAL)"},
};
constexpr int kSizeCount = int(sizeof kSizes / sizeof kSizes[0]);

// adjustable opens the quality spin box; lowest to highest is the range in which a loaded quality
// is kept; standard replaces one outside it and is set when the user picks the format.
struct ImageFormat {
    const char *text;
    bool adjustable;
    int lowest, highest, standard;
};
// The index is the stored ss_format: 0 is PNM, 1 is JPEG, 2 is PNG. Inserting or reordering rows
// would change the meaning of values already stored.
constexpr ImageFormat kFormats[] = {
    {"PNM", false, 0, 0, 0},
    {"JPEG", true, 1, 100, 75},
    {"PNG", true, 0, 9, 6},
};
constexpr int kFormatCount = int(sizeof kFormats / sizeof kFormats[0]);

// Null for an index outside the table, such as -1 or 3, so callers must test the result before
// using a range.
const ImageFormat *format(int index)
{
    return index >= 0 && index < kFormatCount ? &kFormats[index] : nullptr;
}

} // namespace

void setToolTipsEnabled(bool on)
{
    toolTipFilter()->enabled = on;
}

bool toolTipsEnabled()
{
    return toolTipFilter()->enabled;
}

// ---- the dialog ----

otabData::otabData(QWidget *parent, const char *name) : ctabData(parent, name)
{
    setFixedSize(435, 370);
}

otab::otab(QWidget *parent, const char *name) : otabData(parent, name)
{
    setWindowTitle(i18n("General Options"));
}

// ---- the general page ----

ogeneraldata::ogeneraldata(QWidget *parent, const char *name) : QWidget(parent)
{
    // The signals are connected here to the empty virtual slots of the form class. A call through
    // such a member pointer is still virtual, so an ogeneral runs its own overrides.
    fixPage(this, name);
    CheckBox_1 =
        checkBox(this, "CheckBox_1", QRect(40, 30, 335, 30), i18n("Startup with capture enabled"));
    CheckBox_2 =
        checkBox(this, "CheckBox_2", QRect(40, 60, 325, 30), i18n("Disable screensaver when: "));
    ComboBox_3 = comboBox(this, "ComboBox_3", QRect(250, 60, 160, 30),
                          {i18n("application is running"), i18n("main window is visible"),
                           i18n("in fullscreen mode")});
    CheckBox_4 = checkBox(this, "CheckBox_4", QRect(40, 95, 330, 30),
                          i18n("Restore window size and position"));
    CheckBox_7 =
        checkBox(this, "CheckBox_7", QRect(40, 125, 330, 30), i18n("Restore active channel"));
    CheckBox_3 = checkBox(this, "CheckBox_3", QRect(40, 160, 335, 30),
                          i18n("Save program file when going down"));
    CheckBox_5 =
        checkBox(this, "CheckBox_5", QRect(40, 190, 175, 30), i18n("AutoPlace Program Box to"));
    ComboBox_2 = comboBox(
        this, "ComboBox_2", QRect(250, 190, 160, 30),
        {i18n("upper left"), i18n("lower left"), i18n("upper right"), i18n("lower right")});
    CheckBox_8 = checkBox(this, "CheckBox_8", QRect(40, 220, 320, 30), i18n("Disable ToolTips"));
    CheckBox_9 = checkBox(this, "CheckBox_9", QRect(40, 250, 320, 30),
                          i18n("Allow docking of main TV window"));

    connect(CheckBox_1, &QCheckBox::toggled, this, &ogeneraldata::captureSLOT);
    connect(CheckBox_2, &QCheckBox::toggled, this, &ogeneraldata::ssSLOT);
    // The list of modes is open only while the check box is on, since without it the mode is
    // "Never".
    connect(CheckBox_2, &QCheckBox::toggled, ComboBox_3, &QWidget::setEnabled);
    activatedAndHighlighted(ComboBox_3, this, &ogeneraldata::ssmodeSLOT);
    connect(CheckBox_4, &QCheckBox::toggled, this, &ogeneraldata::autorestoreSLOT);
    connect(CheckBox_7, &QCheckBox::toggled, this, &ogeneraldata::r_activechannelSLOT);
    connect(CheckBox_3, &QCheckBox::toggled, this, &ogeneraldata::autosaveSLOT);
    connect(CheckBox_5, &QCheckBox::toggled, this, &ogeneraldata::autoplaceSLOT);
    activatedAndHighlighted(ComboBox_2, this, &ogeneraldata::autoposSLOT);
    connect(CheckBox_8, &QCheckBox::toggled, this, &ogeneraldata::c_tooltipsSLOT);
    connect(CheckBox_9, &QCheckBox::toggled, this, &ogeneraldata::c_dockingSLOT);
}

ogeneral::ogeneral(QWidget *parent, const char *name) : ogeneraldata(parent, name)
{
    // the program box's place is only shown
    CheckBox_5->setEnabled(false);
    ComboBox_2->setEnabled(false);
}

// Defined here rather than in the header, which only forward declares telvanSettings: unique_ptr
// needs the complete type to delete it.
ogeneral::~ogeneral() = default;

// Replaces the working copy, so a pointer taken earlier from data() is no longer valid. All fields
// are copied before a control is touched, because setChecked() emits toggled on a change and the
// slots then write into the copy.
void ogeneral::setData(rcfile *config)
{
    working_ = std::make_unique<telvanSettings>();
    telvanSettings &w = *working_;
    w.capture = config->capture;
    w.autosave = config->autosave;
    w.ScreenSaverMode = config->ScreenSaverMode;
    w.ol_restore = config->ol_restore;
    w.posOfChannelBox = config->posOfChannelBox;
    w.autoplaceChannelBox = config->autoplaceChannelBox;
    w.ol_channel = config->ol_channel;
    w.ol_tooltips = config->ol_tooltips;
    w.ol_allowdocking = config->ol_allowdocking;

    CheckBox_1->setChecked(w.capture != 0);
    const QString mode = w.ScreenSaverMode;
    // The row must be set before CheckBox_2, because switching that on runs ssSLOT(), which takes
    // the mode from the current row. With "Fullscreen" the row becomes 2 and ssmodeSLOT(2) stores
    // "Fullscreen" again; in the other order the old row's mode would replace it. Other texts,
    // "Never" among them, show row 1.
    ComboBox_3->setCurrentIndex(mode == QLatin1String("Always")       ? 0
                                : mode == QLatin1String("Fullscreen") ? 2
                                                                      : 1);
    CheckBox_2->setChecked(mode != QLatin1String("Never"));
    CheckBox_3->setChecked(w.autosave != 0);
    CheckBox_4->setChecked(w.ol_restore != 0);
    CheckBox_7->setChecked(w.ol_channel != -1);
    // The box says "disable", so it is the inverse of the stored value. If this changes its state,
    // c_tooltipsSLOT() switches the tips of the whole application at once.
    CheckBox_8->setChecked(w.ol_tooltips == 0);
    CheckBox_9->setChecked(w.ol_allowdocking != 0);
    CheckBox_5->setChecked(w.autoplaceChannelBox != 0);
    // The stored place counts from 1 and the rows from 0: 1 shows "upper left", 4 shows "lower
    // right". A stored 0 gives row -1, which selects nothing.
    ComboBox_2->setCurrentIndex(w.posOfChannelBox - 1);
}

void ogeneral::captureSLOT(bool on)
{
    // There is no working copy before the first setData(), so this slot, like the others that edit
    // the copy, tests for one first.
    if (working_)
        working_->capture = on;
}

// Off stores "Never"; on takes the mode from the row that the list shows at that moment.
void ogeneral::ssSLOT(bool on)
{
    if (!on) {
        if (working_)
            working_->ScreenSaverMode = QStringLiteral("Never");
    } else {
        ssmodeSLOT(ComboBox_3->currentIndex());
    }
}

void ogeneral::ssmodeSLOT(int id)
{
    // In the order of the rows of ComboBox_3. setData() compares with these same texts, so a
    // change here must be made there too.
    static const char *const modes[] = {"Always", "WindowVisible", "Fullscreen"};
    if (id < 0 || id > 2) {
        qDebug("ogeneraldata::ssmodeSLOT: id out of range: %d", id);
        return;
    }
    if (working_)
        working_->ScreenSaverMode = QLatin1String(modes[id]);
}

void ogeneral::autorestoreSLOT(bool on)
{
    if (working_)
        working_->ol_restore = on;
}

void ogeneral::r_activechannelSLOT(bool on)
{
    // -1 stands for not restoring a channel and setData() shows any other value as on, so 0 is
    // enough to switch it on.
    if (working_)
        working_->ol_channel = on ? 0 : -1;
}

void ogeneral::autosaveSLOT(bool on)
{
    if (working_)
        working_->autosave = on;
}

void ogeneral::autoplaceSLOT(bool on)
{
    if (working_)
        working_->autoplaceChannelBox = on;
}

void ogeneral::autoposSLOT(int item)
{
    // The inverse of the step in setData(): row 2, "upper right", is stored as 3.
    if (working_)
        working_->posOfChannelBox = item + 1;
    // Choosing a place implies placing the box there. If the check box was off, this runs
    // autoplaceSLOT(true), which records it.
    CheckBox_5->setChecked(true);
}

void ogeneral::c_tooltipsSLOT(bool off)
{
    if (working_)
        working_->ol_tooltips = !off;
    // Takes effect before OK and also without a working copy.
    setToolTipsEnabled(!off);
}

void ogeneral::c_dockingSLOT(bool on)
{
    if (working_)
        working_->ol_allowdocking = on;
}

// ---- the mixer page ----

omixdevdata::omixdevdata(QWidget *parent, const char *name) : QWidget(parent)
{
    fixPage(this, name);
    CheckBox_1 = checkBox(this, "CheckBox_1", QRect(30, 30, 194, 30),
                          i18n("Use the Mixer Device of the TV card"));
    CheckBox_2 = checkBox(this, "CheckBox_2", QRect(30, 60, 278, 30),
                          i18n("Startup with volume restored from last session"));
    CheckBox_3 = checkBox(this, "CheckBox_3", QRect(30, 90, 278, 30),
                          QStringLiteral("Mute sound if window is hidden or minimized"));
    GroupBox_25 = groupBox(this, "GroupBox_25", QRect(30, 130, 340, 140), i18n("Input Source"));
    label(this, "Label_37", QRect(60, 160, 120, 30), i18n("Select input source"));
    // Left empty here; omixdev fills it with the channels that its mixer reports.
    ComboBox_1 = comboBox(this, "ComboBox_1", QRect(180, 160, 160, 30), {});
    forms::separator(this, QRect(50, 200, 300, 10))->setObjectName(QStringLiteral("Frame_1"));
    Slider_33 = named(new QSlider(Qt::Horizontal, this), "Slider_33", QRect(60, 220, 280, 20));
    Slider_33->setRange(0, 255);
    Slider_33->setSingleStep(1);
    Slider_33->setPageStep(10);
    label(this, "Label_39", QRect(60, 240, 280, 20), i18n("Test actual input source"));

    connect(CheckBox_1, &QCheckBox::toggled, this, &omixdevdata::volGrabberSLOT);
    connect(CheckBox_2, &QCheckBox::toggled, this, &omixdevdata::masterVolSLOT);
    connect(CheckBox_3, &QCheckBox::toggled, this, &omixdevdata::focusMuteSLOT);
    // The slot has a QString and a const char * form, so the wanted one must be named.
    connect(ComboBox_1, &QComboBox::textHighlighted, this,
            QOverload<const QString &>::of(&omixdevdata::mixDeviceSLOT));
    connect(Slider_33, &QSlider::valueChanged, this, &omixdevdata::newVolumeSLOT);
}

omixdev::omixdev(QWidget *parent, const char *name, const QString &, bool tvAudio)
    : omixdevdata(parent, name), mixer_(std::make_unique<mixer>(0)), tvAudio_(tvAudio)
{
    int channel = 0;
    // setData() walks the recordable channels in the same way, so the count of a channel in that
    // walk is its row in this box.
    for (const char *text = mixer_->firstChannel(&channel, true); text;
         text = mixer_->nextChannel(&channel, true))
        ComboBox_1->addItem(QLatin1String(text));
    if (ComboBox_1->count() == 0)
        ComboBox_1->addItem(i18n("<empty>"));
    // Narrows the form's range of 0 to 255. A value given to the slider later is held within 0 to
    // 100.
    Slider_33->setRange(0, 100);
}

omixdev::~omixdev() = default;

void omixdev::setData(rcfile *config)
{
    working_ = std::make_unique<telvanSettings>();
    telvanSettings &w = *working_;
    w.vol_right = config->vol_right;
    w.use_tv_volume = config->use_tv_volume;
    w.use_master_volume = config->use_master_volume;
    w.mixerDevice = config->mixerDevice;
    w.focusmute = config->focusmute;

    // Position is the row of the stored channel and first is the channel of row 0. With recordable
    // channels 1, 6 and 7 and a stored 6, position becomes 1 and first 1; with a stored 3,
    // position stays -1.
    int position = -1, first = mixer::kNoChannel, channel = 0, index = 0;
    for (const char *text = mixer_->firstChannel(&channel, true); text;
         text = mixer_->nextChannel(&channel, true), index++) {
        if (index == 0)
            first = channel;
        if (channel == w.mixerDevice)
            position = index;
    }
    if (position >= 0) {
        ComboBox_1->setCurrentIndex(position);
    } else {
        // The stored channel is not a recordable one here, so the first that is takes its place in
        // the working copy and becomes a record source on the device at once. With no recordable
        // channel, mixerDevice becomes 255 and the device is left alone.
        w.mixerDevice = first;
        ComboBox_1->setCurrentIndex(0);
        if (first != mixer::kNoChannel)
            mixer_->setRecordSource(first, true);
    }

    // Must follow the choice of the channel: if the slider's value changes, newVolumeSLOT() writes
    // it to the device on working_->mixerDevice.
    showVolume(w.vol_right);

    if (tvAudio_) {
        // If this changes the state, volGrabberSLOT() also opens or closes the slider, the restore
        // box and the source list.
        CheckBox_1->setChecked(w.use_tv_volume != 0);
    } else {
        // the stored choice stays as it is
        setCheckedQuietly(CheckBox_1, false);
        CheckBox_1->setEnabled(false);
    }
    // The box is the inverse of use_master_volume, as in masterVolSLOT(): a stored 0 shows it
    // checked.
    CheckBox_2->setChecked(w.use_master_volume == 0);
    CheckBox_3->setChecked(w.focusmute != 0);
}

void omixdev::showVolume(int value)
{
    // Setting the value that the slider already has emits nothing, so the device is not written
    // then.
    Slider_33->setValue(value);
}

void omixdev::volGrabberSLOT(bool on)
{
    if (working_)
        working_->use_tv_volume = on;
    // With the TV card's own control in use, the controls for the mixer channel and its restored
    // volume are closed.
    Slider_33->setEnabled(!on);
    CheckBox_2->setEnabled(!on);
    ComboBox_1->setEnabled(!on);
}

void omixdev::masterVolSLOT(bool on)
{
    if (working_)
        working_->use_master_volume = !on;
}

void omixdev::focusMuteSLOT(bool on)
{
    if (working_)
        working_->focusmute = on;
}

void omixdev::mixDeviceSLOT(const QString &label)
{
    // The Latin-1 bytes are a temporary that lives until the end of this statement, long enough
    // for the lookup. The new channel must be stored before showVolume() below, because a moved
    // slider writes to the stored channel.
    const int channel = mixer::channelIndex(label.toLatin1().constData());
    if (working_)
        working_->mixerDevice = channel;
    if (channel == mixer::kNoChannel)
        qWarning("omix: error setting new device %s %d", qPrintable(label), channel);
    showVolume(mixer_->getVolume(channel, 1));
}

void omixdev::newVolumeSLOT(int value)
{
    // Acts on the device while the user drags. Before the first setData() no channel is known, so
    // a move does nothing.
    if (working_)
        mixer_->setVolume(working_->mixerDevice, value, 3);
}

// ---- the snapshot page ----

osnapshotdata::osnapshotdata(QWidget *parent, const char *name) : QWidget(parent)
{
    fixPage(this, name);
    // The group box is only a frame: the controls inside it are children of the page, and their
    // rectangles count from the page's corner.
    ButtonGroup_7 = groupBox(this, "ButtonGroup_7", QRect(30, 40, 340, 100), i18n("Image Size"));
    buttons = new QButtonGroup(this);
    RadioButton_1 =
        radioButton(this, "RadioButton_1", QRect(50, 60, 170, 30), i18n("Same size as TV screen"));
    RadioButton_2 = radioButton(this, "RadioButton_2", QRect(50, 100, 90, 30), i18n("Fix size to"));
    // The ids are the values stored as ss_fixed: 0 follows the TV screen, 1 uses the size from the
    // list.
    buttons->addButton(RadioButton_1, 0);
    buttons->addButton(RadioButton_2, 1);
    ComboBox_1 = comboBox(this, "ComboBox_1", QRect(140, 100, 210, 30), {});
    GroupBox_35 = groupBox(this, "GroupBox_35", QRect(30, 155, 340, 125), i18n("Image File"));
    label(this, "Label_2", QRect(50, 180, 50, 30), i18n("Format:"));
    ComboBox_2 = comboBox(this, "ComboBox_2", QRect(100, 180, 125, 30), {});
    label(this, "Label_3", QRect(240, 180, 50, 30), i18n("Quality:"));
    SpinBox_1 = named(new QSpinBox(this), "SpinBox_1", QRect(290, 180, 60, 30));
    SpinBox_1->setRange(1, 100);
    SpinBox_1->setSingleStep(1);
    LineEdit_1 = named(new QLineEdit(this), "LineEdit_1", QRect(50, 225, 220, 30));
    PushButton_1 =
        named(new QPushButton(i18n("Browse"), this), "PushButton_1", QRect(275, 225, 75, 30));
    label(this, "Label_1", QRect(50, 255, 220, 15), i18n("Directory to save images in"));
    // the radio buttons over their group's frame
    RadioButton_1->raise();
    RadioButton_2->raise();
    ComboBox_1->raise();
    ComboBox_2->raise();
    SpinBox_1->raise();
    LineEdit_1->raise();
    PushButton_1->raise();

    // idClicked does not follow setChecked(), so setData() has to open or close the size list
    // itself.
    connect(buttons, &QButtonGroup::idClicked, this, &osnapshotdata::buttonSLOT);
    connect(RadioButton_1, &QRadioButton::toggled, this, &osnapshotdata::tvsizeSLOT);
    connect(RadioButton_2, &QRadioButton::toggled, this, &osnapshotdata::fixedsizeSLOT);
    connect(ComboBox_1, QOverload<int>::of(&QComboBox::highlighted), this,
            &osnapshotdata::thesizeSLOT);
    connect(ComboBox_2, QOverload<int>::of(&QComboBox::highlighted), this,
            &osnapshotdata::imageformatSLOT);
    connect(SpinBox_1, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &osnapshotdata::newQualitySLOT);
    connect(LineEdit_1, &QLineEdit::textChanged, this,
            QOverload<const QString &>::of(&osnapshotdata::imagenameSLOT));
    connect(PushButton_1, &QPushButton::clicked, this, &osnapshotdata::browseSLOT);
}

osnapshot::osnapshot(QWidget *parent, const char *name) : osnapshotdata(parent, name)
{
    for (const SnapSize &size : kSizes)
        ComboBox_1->addItem(QLatin1String(size.text));
    for (const ImageFormat &f : kFormats)
        ComboBox_2->addItem(QLatin1String(f.text));
}

osnapshot::~osnapshot() = default;

void osnapshot::setData(rcfile *config)
{
    working_ = std::make_unique<telvanSettings>();
    telvanSettings &w = *working_;
    w.ss_quality = config->ss_quality;
    w.ss_fixed = config->ss_fixed;
    w.ss_width = config->ss_width;
    w.ss_height = config->ss_height;
    w.ss_format = config->ss_format;
    directory_ = config->ss_prefix;
    LineEdit_1->setText(directory_);

    // One button is enough: the group is exclusive, so checking it unchecks the other.
    setCheckedQuietly(w.ss_fixed == 0 ? RadioButton_1 : RadioButton_2, true);

    ComboBox_2->setCurrentIndex(w.ss_format);
    // A quality left from another format may not fit: 75 with PNG lies outside 0 to 9 and becomes
    // 6, and 0 with JPEG becomes 75. For an unknown format the quality is kept.
    if (const ImageFormat *f = format(w.ss_format))
        if (w.ss_quality < f->lowest || w.ss_quality > f->highest)
            w.ss_quality = f->standard;
    showQuality();

    // Only the list's row is set, so the stored height stays even if it differs from the table's.
    // A width that is not in the table leaves the row as it was.
    for (int i = 0; i < kSizeCount; i++)
        if (kSizes[i].width == w.ss_width) {
            ComboBox_1->setCurrentIndex(i);
            break;
        }
    ComboBox_1->setEnabled(w.ss_fixed != 0);
}

// The spin box shows the working quality (it cannot show a quality below 1,
// which then stays as it is) and is open only where the format has one.
void osnapshot::showQuality()
{
    // Needs a working copy; both callers make sure of one.
    const ImageFormat *f = format(working_->ss_format);
    {
        // A quality of 0 is raised to 1 by the spin box. Unblocked, that change would reach
        // newQualitySLOT() and overwrite the 0. The inner braces end the blocking before the box
        // is opened or closed.
        QSignalBlocker quiet(SpinBox_1);
        SpinBox_1->setValue(working_->ss_quality);
    }
    SpinBox_1->setEnabled(f && f->adjustable);
}

void osnapshot::buttonSLOT(int id)
{
    if (working_)
        working_->ss_fixed = id;
    ComboBox_1->setEnabled(id == 1);
}

void osnapshot::thesizeSLOT(int item)
{
    if (!working_ || item < 0 || item >= kSizeCount)
        return;
    working_->ss_width = kSizes[item].width;
    working_->ss_height = kSizes[item].height;
}

void osnapshot::imageformatSLOT(int item)
{
    const ImageFormat *f = format(item);
    if (!working_ || !f)
        return;
    working_->ss_format = item;
    // The formats have different scales, so a quality is not carried over: picking JPEG sets 75,
    // picking PNG sets 6. The format is stored first because showQuality() reads it.
    working_->ss_quality = f->standard;
    showQuality();
}

void osnapshot::newQualitySLOT(int value)
{
    if (working_)
        working_->ss_quality = value;
}

void osnapshot::imagenameSLOT(const QString &text)
{
    // The folder is kept beside the working copy, not in it. Typing, setData() and browseSLOT()
    // all arrive here through textChanged.
    directory_ = text;
}

void osnapshot::browseSLOT()
{
    QFileDialog chooser(nullptr, QString(), directory_);
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    chooser.setFileMode(QFileDialog::Directory);
    // Cancelling leaves the text and the folder as they were.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    const QString folder = chooser.selectedFiles().first();
    // The slash makes the folder usable as a prefix: "/tmp/pics" becomes "/tmp/pics/". Setting the
    // text also updates directory_ by way of imagenameSLOT().
    if (!folder.isEmpty())
        LineEdit_1->setText(folder + QLatin1Char('/'));
}

// ---- the screen page ----

ofullscreendata::ofullscreendata(QWidget *parent, const char *name) : QWidget(parent)
{
    fixPage(this, name);
    GroupBox_3 = groupBox(this, "GroupBox_3", QRect(20, 35, 360, 85), i18n("Aspect ratio"));
    ButtonGroup_6 = groupBox(this, "ButtonGroup_6", QRect(30, 50, 100, 70), QString());
    ButtonGroup_6->setFlat(true);
    buttons = new QButtonGroup(this);
    RadioButton_7 =
        radioButton(this, "RadioButton_7", QRect(45, 55, 55, 30), QStringLiteral("4:3"));
    RadioButton_8 =
        radioButton(this, "RadioButton_8", QRect(45, 85, 55, 30), QStringLiteral("16:9"));
    // These ids are not the stored values: buttonSLOT() turns id 0 into ratio 2 and id 1 into
    // ratio 1.
    buttons->addButton(RadioButton_7, 0);
    buttons->addButton(RadioButton_8, 1);
    label(this, "Label_3", QRect(140, 55, 95, 30), i18n("Fix aspect ratio:"));
    ComboBox_2 =
        comboBox(this, "ComboBox_2", QRect(235, 55, 135, 30),
                 {i18n("horizontal+vertical"), i18n("horizontal only"), i18n("vertical only")});
    CheckBox_6 = checkBox(this, "CheckBox_6", QRect(135, 85, 230, 30),
                          i18n("automatically fix it after every resize"));
    GroupBox_2 = groupBox(this, "GroupBox_2", QRect(20, 130, 360, 70), i18n("Full screen mode"));
    label(this, "Label_2", QRect(30, 155, 155, 30), i18n("Switch to this resolution:"));
    ComboBox_1 = comboBox(this, "ComboBox_1", QRect(190, 155, 180, 30), {});
    GroupBox_5 = groupBox(this, "GroupBox_5", QRect(20, 210, 360, 70), i18n("On Screen Display"));
    label(this, "Label_4", QRect(30, 235, 165, 30), i18n("Show on-screen information:"));
    ComboBox_3 = comboBox(this, "ComboBox_3", QRect(190, 235, 180, 30),
                          {i18n("never"), i18n("full screen only"), i18n("always")});
    // the controls over the groups' frames
    for (QWidget *w : std::initializer_list<QWidget *>{RadioButton_7, RadioButton_8, ComboBox_1,
                                                       ComboBox_2, ComboBox_3, CheckBox_6})
        w->raise();
    // The labels have no members, so they are found as direct children of the page; the empty name
    // matches any.
    for (QLabel *l : findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        l->raise();

    connect(buttons, &QButtonGroup::idClicked, this, &ofullscreendata::buttonSLOT);
    connect(ComboBox_2, QOverload<int>::of(&QComboBox::highlighted), this,
            &ofullscreendata::whattofixSLOT);
    connect(CheckBox_6, &QCheckBox::toggled, this, &ofullscreendata::fixalwaysSLOT);
    connect(ComboBox_1, QOverload<int>::of(&QComboBox::highlighted), this,
            &ofullscreendata::resSLOT);
    activatedAndHighlighted(ComboBox_3, this, &ofullscreendata::modeSLOT);
}

ofullscreen::ofullscreen(QWidget *parent, const char *name, const QStringList *resolutions)
    : ofullscreendata(parent, name)
{
    if (resolutions) {
        // The row is what fs_res stores. With three modes, rows 0 to 2 are the modes and row 3 is
        // the automatic selection; an empty list leaves just the automatic row.
        ComboBox_1->addItems(*resolutions);
        ComboBox_1->addItem(i18n("<automatic selection>"));
    } else {
        ComboBox_1->addItem(i18n("<empty>"));
        ComboBox_1->setEnabled(false);
    }
}

ofullscreen::~ofullscreen() = default;

void ofullscreen::setData(rcfile *config)
{
    working_ = std::make_unique<telvanSettings>();
    telvanSettings &w = *working_;
    w.fs_infooverlay = config->fs_infooverlay;
    w.fs_res = config->fs_res;
    // Set to 1 here and not taken from the configuration.
    w.fs_switch_res = 1;

    // A stored row past the end, perhaps from a longer list, shows the last row: with four rows, 9
    // shows row 3. The working copy keeps the 9 until the user moves in the list.
    ComboBox_1->setCurrentIndex(w.fs_res < ComboBox_1->count() ? w.fs_res
                                                               : ComboBox_1->count() - 1);
    ComboBox_3->setCurrentIndex(w.fs_infooverlay);

    w.autoar = config->autoar;
    w.aspect_ratio = config->aspect_ratio;
    w.fixar = config->fixar;
    ComboBox_2->setCurrentIndex(w.fixar);
    CheckBox_6->setChecked(w.autoar != 0);
    // neither radio button on for a ratio that is neither
    buttons->setExclusive(false);
    // In an exclusive group the checked button cannot be unchecked by setChecked(false), so the
    // group is opened for these two calls. Ratio 2 is 4:3 and ratio 1 is 16:9.
    setCheckedQuietly(RadioButton_7, w.aspect_ratio == 2);
    setCheckedQuietly(RadioButton_8, w.aspect_ratio == 1);
    // Without this the user could have both ratios checked at once.
    buttons->setExclusive(true);
}

void ofullscreen::buttonSLOT(int id)
{
    if (working_)
        working_->aspect_ratio = id == 1 ? 1 : 2;
}

void ofullscreen::whattofixSLOT(int item)
{
    if (working_)
        working_->fixar = item;
}

void ofullscreen::fixalwaysSLOT(bool on)
{
    if (working_)
        working_->autoar = on;
}

void ofullscreen::resSLOT(int item)
{
    if (working_)
        working_->fs_res = item;
}

void ofullscreen::modeSLOT(int item)
{
    // The row is the stored value: 0 never, 1 in full screen only, 2 always.
    if (working_)
        working_->fs_infooverlay = item;
}
