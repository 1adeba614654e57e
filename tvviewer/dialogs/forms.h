// What the dialogs' forms share: labels, LCD displays, separators at fixed
// places, the norm and region lists, the MHz text of a tuner frequency and
// the short pauses between tuning calls.  Used by the dialogs' own sources.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QString>

class QComboBox;
class QFrame;
class QLCDNumber;
class QLabel;
class QWidget;
class v4lxif;

namespace forms
{

QLabel *label(QWidget *parent, const QRect &geometry, const QString &text);
QLabel *boldLabel(QWidget *parent, const QRect &geometry, const QString &text);
QFrame *separator(QWidget *parent, const QRect &geometry);
// A decimal LCD with a sunken panel of line width 2, segments of that
// colour on black.
QLCDNumber *lcd(QWidget *parent, const QRect &geometry, int digits, QRgb segments, bool flat);

// One entry per norm (0 PAL, 1 NTSC, 2 SECAM, 3 AUTO) whose bit is set in
// the tuner flags, carrying the norm number.
void fillNorms(QComboBox *list, int tunerFlags);
// The frequency tables' names in index order.
void fillRegions(QComboBox *list);

// A tuner signal (0..65535) as a whole percentage of full scale, truncated.
int signalPercent(int signal);

// Tuner units (1/16 MHz) as MHz with that many decimals.
QString megahertz(int frequency, int decimals);

void pauseMicroseconds(int us);

// A picture of the viewer's own ("telvan_24x24.png", "mix_cd.png", ...).
QPixmap picture(const QString &name);

// The process's Video4Linux object (the screen made it first).
v4lxif *card();

} // namespace forms
