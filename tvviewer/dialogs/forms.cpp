/*
 * Builds the small widgets the dialogs place at fixed positions and converts tuner numbers for
 * display. The widget helpers create a child of the given parent, which then owns it, and the list
 * helpers append to a combo box without clearing it. Apart from the one-time loading of the
 * picture resources, the functions keep no state of their own.
 */
#include "forms.h"

#include "country.h"
#include "v4lxif.h"

#include <KLocalizedString>
#include <QComboBox>
#include <QFrame>
#include <QLCDNumber>
#include <QLabel>
#include <chrono>
#include <thread>

// The pictures of this library and of the screens, which are static
// libraries: their resources are linked in only when named.
static void initPictures()
{
    // Q_INIT_RESOURCE declares an external function and so cannot be used inside a namespace; that
    // is why this helper stands outside forms.
    Q_INIT_RESOURCE(dialogs);
    Q_INIT_RESOURCE(resources);
}

namespace forms
{

QPixmap picture(const QString &name)
{
    // The static's initialiser runs once, on the first call, so the resources are registered
    // before the first lookup and not again.
    static const bool loaded = (initPictures(), true);
    (void)loaded;
    return QPixmap(QStringLiteral(":/telvan/") + name);
}

QLabel *label(QWidget *parent, const QRect &geometry, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(geometry);
    return l;
}

QLabel *boldLabel(QWidget *parent, const QRect &geometry, const QString &text)
{
    QLabel *l = label(parent, geometry, text);
    QFont font(QStringLiteral("helvetica"), 12);
    font.setBold(true);
    l->setFont(font);
    return l;
}

QFrame *separator(QWidget *parent, const QRect &geometry)
{
    auto *line = new QFrame(parent);
    line->setGeometry(geometry);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLCDNumber *lcd(QWidget *parent, const QRect &geometry, int digits, QRgb segments, bool flat)
{
    auto *display = new QLCDNumber(digits, parent);
    display->setGeometry(geometry);
    display->setMode(QLCDNumber::Dec);
    display->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    display->setLineWidth(2);
    if (flat)
        display->setSegmentStyle(QLCDNumber::Flat);
    QPalette palette = display->palette();
    palette.setColor(QPalette::WindowText, QColor(segments));
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::Light, QColor(segments).lighter());
    palette.setColor(QPalette::Dark, QColor(segments).darker());
    display->setPalette(palette);
    // Without this the widget would not paint its own background, and the black Window colour
    // would not show.
    display->setAutoFillBackground(true);
    return display;
}

void fillNorms(QComboBox *list, int tunerFlags)
{
    static const char *const names[] = {"PAL", "NTSC", "SECAM", "AUTO"};
    // Bit n of the flags stands for norm n. Flags of 5 add PAL and SECAM; SECAM is then row 1 but
    // carries 2, so callers should read the item's data and not its row.
    for (int norm = 0; norm < 4; norm++)
        if (tunerFlags & (1 << norm))
            list->addItem(QLatin1String(names[norm]), norm);
}

void fillRegions(QComboBox *list)
{
    // The table ends at the entry with a null name. Entries go in unsorted, so in an empty list
    // the row equals the table index.
    for (int i = 0; countryNames[i].name; i++)
        list->addItem(QLatin1String(countryNames[i].name));
}

int signalPercent(int signal)
{
    // Truncation means that 65534 still gives 99 and only full scale gives 100.
    return int(long(signal) * 100 / 65535);
}

QString megahertz(int frequency, int decimals)
{
    // 0.0625 is 1/16, so 7668 with two decimals gives "479.25".
    return QString::number(frequency * 0.0625, 'f', decimals);
}

void pauseMicroseconds(int us)
{
    // Blocks the calling thread; on the GUI thread no events are handled meanwhile.
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

v4lxif *card()
{
    return v4lxif::instance(nullptr, 0, 0);
}

} // namespace forms
