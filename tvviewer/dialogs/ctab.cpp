// The channel-setup tab dialog and its picture page.
#include "channelsetup.h"

#include "channel.h"
#include "forms.h"
#include "v4lxif.h"

#include <KLocalizedString>
#include <QDialogButtonBox>
#include <QLCDNumber>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

ctabData::ctabData(QWidget *parent, const char *name) : QDialog(parent)
{
    // The name is optional; without one the dialog keeps an empty object name.
    if (name)
        setObjectName(QLatin1String(name));
    setModal(true);
    setFixedSize(410, 370);
    auto *layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);
    // OK and Cancel arrive at accept and reject below, which emit their own signals before the
    // dialog closes. Defaults goes straight to defaultButtonPressed, passing neither of them.
    buttons_ = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
    buttons_->button(QDialogButtonBox::RestoreDefaults)->setText(i18n("Defaults"));
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &ctabData::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &ctabData::reject);
    connect(buttons_->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            &ctabData::defaultButtonPressed);
}

void ctabData::addTab(QWidget *page, const QString &title)
{
    tabs_->addTab(page, title);
}

void ctabData::accept()
{
    // The signal goes out before QDialog::accept hides the dialog, so directly connected receivers
    // still find it open with its pages as the user left them.
    Q_EMIT applyButtonPressed();
    QDialog::accept();
}

// Qt also calls this for the Escape key and for closing a visible dialog, so cancelButtonPressed
// covers those ways out as well as the Cancel button.
void ctabData::reject()
{
    Q_EMIT cancelButtonPressed();
    QDialog::reject();
}

ctab::ctab(QWidget *parent, const char *name) : ctabData(parent, name)
{
    setWindowTitle(i18n("Channel Setup"));
    // Closing only hides the dialog, so the same object and its pages can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

// ---- the picture page ----

namespace
{

// The top byte, alpha, is zero here; QColor ignores it when built from a QRgb, so the colour comes
// out opaque.
constexpr QRgb kGreen = 0x8EC25B;

QSlider *slider(QWidget *parent, int y, int low, int high)
{
    auto *s = new QSlider(Qt::Horizontal, parent);
    s->setGeometry(20, y, 305, 15);
    s->setRange(low, high);
    s->setSingleStep(1);
    s->setPageStep(10);
    // Nothing is connected yet, so this start value reaches no slot. It is the middle of a
    // -127..127 range but the low end of 0..511.
    s->setValue(0);
    // With tracking on, valueChanged fires during the drag and not just on release, so picture and
    // number follow the handle.
    s->setTracking(true);
    s->setTickPosition(QSlider::TicksAbove);
    return s;
}

} // namespace

c2optsData::c2optsData(QWidget *parent, const char *name) : QWidget(parent)
{
    if (name)
        setObjectName(QLatin1String(name));
    setFixedSize(400, 280);
    // One row builds one setting: the slider at y, its caption 15 below and its display 5 above.
    // Brightness at 35 therefore has its caption at 50 and its display at 30.
    struct Row {
        QSlider **slider;
        QLCDNumber **display;
        int y, low, high;
        const char *caption;
        bool flat;
        void (c2optsData::*slot)(int);
    };
    const Row rows[] = {
        {&brightness, &brightnessDisplay, 35, -127, 127, I18N_NOOP("Brightness"), false,
         &c2optsData::newS1ValueSLOT},
        {&contrast, &contrastDisplay, 75, 0, 511, I18N_NOOP("Contrast"), true,
         &c2optsData::newS2ValueSLOT},
        {&colour, &colourDisplay, 115, 0, 511, I18N_NOOP("Colour"), true,
         &c2optsData::newS3ValueSLOT},
        {&hue, &hueDisplay, 155, -127, 127, I18N_NOOP("Hue"), false, &c2optsData::newS4ValueSLOT},
        {&whiteness, &whitenessDisplay, 195, 0, 511, I18N_NOOP("Whiteness"), false,
         &c2optsData::news5ValueSLOT},
    };
    for (const Row &row : rows) {
        *row.slider = slider(this, row.y, row.low, row.high);
        forms::label(this, QRect(20, row.y + 15, 305, 15), i18n(row.caption));
        *row.display = forms::lcd(this, QRect(330, row.y - 5, 50, 25), 4, kGreen, row.flat);
        connect(*row.slider, &QSlider::valueChanged, this, row.slot);
    }
}

c2opts::c2opts(QWidget *parent, const char *name)
    : c2optsData(parent, name), working_(std::make_unique<channel>())
{
}

c2opts::~c2opts() = default;

// Loads the page from a channel; null loads zeros. Moving the sliders runs the slots below, so the
// card takes the new picture values too.
void c2opts::setChannel(channel *c)
{
    // Declared outside the if because c may point to it until the end of the method.
    channel none;
    none.color = none.brightness = none.hue = none.contrast = 0;
    if (!c)
        c = &none;
    brightness->setValue(c->brightness);
    contrast->setValue(c->contrast);
    colour->setValue(c->color);
    hue->setValue(c->hue);
    whiteness->setValue(0);
    // Stored again after the sliders because a slider already at the value emits nothing, and one
    // given a value out of range clamps it. A contrast of 600 puts the slider and card at 511,
    // while these lines keep 600 for getChannel.
    working_->brightness = c->brightness;
    working_->contrast = c->contrast;
    working_->color = c->color;
    working_->hue = c->hue;
}

// Copies back just the four picture values, so the channel's other fields stay as they are. Null
// is ignored.
void c2opts::getChannel(channel *c)
{
    if (!c)
        return;
    c->color = working_->color;
    c->brightness = working_->brightness;
    c->hue = working_->hue;
    c->contrast = working_->contrast;
}

// Like the next three slots, sends the value to the card at once, keeps it in working_ for
// getChannel and shows it. The card therefore changes before the user presses OK.
void c2opts::newS1ValueSLOT(int v)
{
    forms::card()->setBrightness(v);
    working_->brightness = v;
    brightnessDisplay->display(v);
}

void c2opts::newS2ValueSLOT(int v)
{
    forms::card()->setContrast(v);
    working_->contrast = v;
    contrastDisplay->display(v);
}

void c2opts::newS3ValueSLOT(int v)
{
    forms::card()->setColor(v);
    working_->color = v;
    colourDisplay->display(v);
}

void c2opts::newS4ValueSLOT(int v)
{
    forms::card()->setHue(v);
    working_->hue = v;
    hueDisplay->display(v);
}

// Whiteness is shown only: it goes neither to the card nor into working_, so getChannel does not
// return it.
void c2opts::news5ValueSLOT(int v)
{
    whitenessDisplay->display(v);
}
