// The frequency page of the channel-setup dialog: the frequency and signal
// displays, fine tuning and the manual scan up and down the band.
#include "channel.h"
#include "channelsetup.h"
#include "forms.h"
#include "v4lxif.h"

#include <KLocalizedString>
#include <QCheckBox>
#include <QLCDNumber>
#include <QPushButton>
#include <QSlider>

namespace
{
constexpr QRgb kGreen = 0x8EC25B;
// The time between a scan step and the reading of its signal in autoScanSLOT().
constexpr int kStepMs = 40;
} // namespace

c2freqData::c2freqData(QWidget *parent, const char *name) : QDialog(parent)
{
    if (name)
        setObjectName(QLatin1String(name));
    resize(400, 300);
    frequencyDisplay = forms::lcd(this, QRect(35, 30, 140, 30), 8, kGreen, true);
    forms::boldLabel(this, QRect(180, 30, 35, 30), i18n("MHz"));
    signalDisplay = forms::lcd(this, QRect(240, 30, 100, 30), 3, kGreen, true);
    forms::boldLabel(this, QRect(345, 30, 25, 30), i18n("%"));
    forms::label(this, QRect(35, 60, 140, 20), i18n("frequency"));
    forms::label(this, QRect(240, 60, 100, 20), i18n("strength of signal"));
    fineTune = new QSlider(Qt::Horizontal, this);
    fineTune->setGeometry(35, 105, 330, 15);
    // Holds until newRangeSLOT() brings the range of the receiving region.
    fineTune->setRange(-32, 32);
    fineTune->setSingleStep(1);
    fineTune->setPageStep(5);
    fineTune->setValue(0);
    fineTune->setTickPosition(QSlider::TicksAbove);
    fineTune->setTickInterval(5);
    fineTune->setTracking(true);
    forms::label(this, QRect(35, 120, 330, 20), i18n("fine tune"));
    forms::separator(this, QRect(20, 150, 360, 10));
    knownChannels = new QCheckBox(i18n("Scan known channels only"), this);
    knownChannels->setGeometry(55, 180, 290, 30);
    knownChannels->setChecked(false);
    auto button = [this](const QRect &geometry, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setGeometry(geometry);
        return b;
    };
    scanUp = button(QRect(35, 230, 100, 30), i18n("Scan Up"));
    stop = button(QRect(155, 230, 95, 30), i18n("Stop"));
    scanDown = button(QRect(270, 230, 100, 30), i18n("Scan Down"));

    // Connected after the start values are set, so that setting them runs no slot.
    connect(fineTune, &QSlider::valueChanged, this, &c2freqData::c2ffineSLOT);
    connect(knownChannels, &QCheckBox::toggled, this, &c2freqData::c2fallcSLOT);
    connect(scanUp, &QPushButton::clicked, this, &c2freqData::c2fscupSLOT);
    connect(stop, &QPushButton::clicked, this, &c2freqData::c2fstopSLOT);
    connect(scanDown, &QPushButton::clicked, this, &c2freqData::c2fscdnSLOT);
}

c2freq::c2freq(rcfile *config, QWidget *parent, const char *name)
    : c2freqData(parent, name), config_(config), working_(std::make_unique<channel>())
{
    // Start values that stand if getTunerRange() writes nothing to them.
    lowLimit_ = 0;
    highLimit_ = 0x7fff;
    forms::card()->getTunerRange(&lowLimit_, &highLimit_);
    fineTune->setToolTip(i18n("fine tune"));
}

c2freq::~c2freq() = default;

int c2freq::workingFrequency() const
{
    return working_->frequency;
}

void c2freq::showFrequency()
{
    frequencyDisplay->display(forms::megahertz(working_->frequency, 4));
}

int c2freq::showSignal()
{
    int signal = forms::card()->getTunerSignal();
    signalDisplay->display(forms::signalPercent(signal));
    return signal;
}

// The slider moves back to 0 without tuning: a programmatic move is no
// fine tuning.
static void resetSlider(QSlider *slider)
{
    slider->blockSignals(true);
    slider->setValue(0);
    slider->blockSignals(false);
}

// Takes the channel's frequency as the new centre of fine tuning and tunes the card to it; null
// counts as frequency 0. The signal is read after a short pause that follows the tuning.
void c2freq::setChannel(channel *c)
{
    int frequency = c ? c->frequency : 0;
    working_->frequency = baseFrequency_ = frequency;
    forms::card()->setFreq(unsigned(frequency));
    showFrequency();
    forms::pauseMicroseconds(40);
    showSignal();
    resetSlider(fineTune);
    scanUp->setEnabled(true);
    scanDown->setEnabled(true);
    stop->setEnabled(false);
}

void c2freq::getChannel(channel *c)
{
    if (c)
        c->frequency = working_->frequency;
}

// Just the number of steps matters here: 20 gives a slider from -20 to 20. Qt pulls a slider value
// outside the new range back into it, and that counts as a move and runs c2ffineSLOT().
void c2freq::newRangeSLOT(int, int, int steps)
{
    fineTune->setRange(-steps, steps);
}

// Takes over a frequency chosen elsewhere as the new centre of fine tuning. It does not tune the
// card.
void c2freq::frequencyChangedSLOT(int frequency)
{
    working_->frequency = baseFrequency_ = frequency;
    resetSlider(fineTune);
    showFrequency();
    showSignal();
}

void c2freq::c2fallcSLOT(bool on)
{
    knownChannelsOnly_ = on;
}

void c2freq::c2ffineSLOT(int value)
{
    // The offset is added to the base, not to the last result, so moves do not add up: with base
    // 884, value 3 gives 887 and a later -2 gives 882.
    working_->frequency = baseFrequency_ + value;
    v4lxif *card = forms::card();
    // The mute is lifted at the end only if it was set here, so a card that was already muted
    // stays muted.
    bool wasMuted = card->getMute();
    if (!wasMuted) {
        card->setMute(true);
        forms::pauseMicroseconds(500);
    }
    // Tunes 16 below the target first, so the last step into it is upward: 871 and then 887.
    card->setFreq(unsigned(working_->frequency - 16));
    forms::pauseMicroseconds(40);
    card->setFreq(unsigned(working_->frequency));
    showFrequency();
    // The tuner gets 4 ms on the new frequency before the sound returns and the signal is read.
    forms::pauseMicroseconds(4000);
    if (!wasMuted)
        card->setMute(false);
    showSignal();
}

// Stop is the opposite of the other three controls. The slider is locked during a scan because its
// slot would change the working frequency between two steps.
void c2freq::enableScanControls(bool idle)
{
    scanUp->setEnabled(idle);
    scanDown->setEnabled(idle);
    fineTune->setEnabled(idle);
    stop->setEnabled(!idle);
}

void c2freq::startScan(ScanMode mode)
{
    scanStep_ = 5;
    scanMode_ = mode;
    // On a station the scan must first leave it; on a weak signal it looks for the next station at
    // once and keeps the step of 5 until one is found.
    belowThreshold_ = forms::card()->getTunerSignal() < signalThreshold_;
    inStation_ = false;
    stationEnded_ = false;
    stationStart_ = stationEnd_ = baseFrequency_ = working_->frequency;
    resetSlider(fineTune);
    enableScanControls(false);
    scanStep();
}

// Makes one step and leaves the rest to a timer, so the window still handles events such as Stop
// between steps. Passing a limit goes on at the other end: with limits 0 and 32767, a step of 5
// down from 3 gives -2 and so 32767.
void c2freq::scanStep()
{
    v4lxif *card = forms::card();
    if (scanMode_ == ScanningUp) {
        working_->frequency += scanStep_;
        card->setFreq(unsigned(working_->frequency));
        if (working_->frequency > highLimit_)
            working_->frequency = lowLimit_;
    } else {
        working_->frequency -= scanStep_;
        if (working_->frequency < lowLimit_)
            working_->frequency = highLimit_;
        card->setFreq(unsigned(working_->frequency));
    }
    QTimer::singleShot(kStepMs, this, &c2freq::autoScanSLOT);
}

// Serves both the button and the running scan: it starts a scan when idle, makes the next step of
// an upward scan and does nothing during a downward one.
void c2freq::c2fscupSLOT()
{
    if (scanMode_ == Idle)
        startScan(ScanningUp);
    else if (scanMode_ == ScanningUp)
        scanStep();
}

void c2freq::c2fscdnSLOT()
{
    if (scanMode_ == Idle)
        startScan(ScanningDown);
    else if (scanMode_ == ScanningDown)
        scanStep();
}

// Runs once per step through three phases: leave the current station, find a signal above the
// threshold, then follow it until it drops below. The step shrinks to 2 once a station is left and
// to 1 inside one. When the station has ended, one more step is made and the call after it settles
// on the frequency.
void c2freq::autoScanSLOT()
{
    int s = forms::card()->getTunerSignal();
    showFrequency();
    signalDisplay->display(forms::signalPercent(s));
    if (!stationEnded_) {
        if (!belowThreshold_) {
            belowThreshold_ = s < signalThreshold_;
            if (belowThreshold_)
                scanStep_ = 2;
        } else if (!inStation_) {
            // Both comparisons are strict, so a reading equal to the threshold neither starts nor
            // ends a station.
            inStation_ = s > signalThreshold_;
            if (inStation_) {
                bestSignal_ = s;
                stationStart_ = bestFrequency_ = working_->frequency;
                scanStep_ = 1;
            }
        } else {
            // Of equal readings the first is kept, so on a flat top bestFrequency_ is the edge
            // where the scan came in.
            if (s > bestSignal_) {
                bestSignal_ = s;
                bestFrequency_ = working_->frequency;
            }
            stationEnded_ = s < signalThreshold_;
            // Goes back one step of 1, to the last frequency that was not below the threshold: an
            // upward scan that drops at 889 ends the station at 888.
            if (stationEnded_)
                stationEnd_ = working_->frequency + (scanMode_ == ScanningDown ? 1 : -1);
        }
        if (scanMode_ == ScanningUp)
            c2fscupSLOT();
        else if (scanMode_ == ScanningDown)
            c2fscdnSLOT();
        return;
    }
    // the step after the one that ended the station
    bool down = scanMode_ == ScanningDown;
    if (belowThreshold_ && inStation_) {
        // With a full reading right at the entry the peak tells nothing about the middle, so the
        // middle of the station is taken, one further in the scan direction. Up from 880 to 888
        // gives 885, down from 888 to 880 gives 883.
        int station = bestFrequency_;
        if (bestFrequency_ == stationStart_ && bestSignal_ == 65535)
            station = (bestFrequency_ + stationEnd_) / 2 + (down ? -1 : 1);
        working_->frequency = station;
        v4lxif *card = forms::card();
        card->setFreq(unsigned(station - 16));
        forms::pauseMicroseconds(40);
        card->setFreq(unsigned(station));
    }
    // The station found becomes the centre of fine tuning; startScan() has already put the slider
    // at 0.
    baseFrequency_ = working_->frequency;
    // Waits for the signal to come back within 100 of the best reading, but for ten attempts at
    // most, so a fading station cannot hold up the window.
    for (int i = 0; i < 10; i++) {
        if (forms::card()->getTunerSignal() >= bestSignal_ - 100)
            break;
        forms::pauseMicroseconds(40);
    }
    showFrequency();
    showSignal();
    enableScanControls(true);
    scanMode_ = Idle;
}

// The timer of the last step may still fire after this. autoScanSLOT() then finds the mode Idle
// and makes no further step.
void c2freq::c2fstopSLOT()
{
    scanMode_ = Idle;
    enableScanControls(true);
}
