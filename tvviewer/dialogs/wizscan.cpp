// The scan page of the scan wizard: the whole-band scan in steps of 5, 2
// and 1 tuner units, and the scan of a region's known channels.
#include "forms.h"
#include "scanwizard.h"
#include "telvanscreenwidget.h"

#include <KLocalizedString>
#include <QLCDNumber>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace
{
constexpr QRgb kOrange = 0xDB8467;
constexpr int kStepMs = 40;   // a step of the whole band
constexpr int kEntryMs = 160; // an entry of a region's table
// Counted in steps of 1 inside a station. A signal that rises at 8000 and is gone at 8009 gives 9
// samples and is dropped; gone at 8010 it gives 10 and is kept.
constexpr int kMinimumSamples = 10;
} // namespace

wizScanData::wizScanData(QWidget *parent, const char *name) : QWidget(parent)
{
    if (name)
        setObjectName(QLatin1String(name));
    resize(510, 230);
    frequencyDisplay = forms::lcd(this, QRect(50, 50, 120, 30), 7, kOrange, true);
    forms::boldLabel(this, QRect(170, 50, 30, 30), i18n("MHz"));
    forms::label(this, QRect(40, 100, 100, 30), i18n("Programs found:"));
    foundCounter = forms::label(this, QRect(150, 100, 50, 30), QStringLiteral("0"));
    foundCounter->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    foundCounter->setLineWidth(2);
    QPalette palette = foundCounter->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Window, Qt::white);
    foundCounter->setPalette(palette);
    foundCounter->setAutoFillBackground(true);
    progress = new QProgressBar(this);
    progress->setGeometry(30, 150, 190, 30);
    progress->setRange(0, 100);
    progress->setAlignment(Qt::AlignCenter);
    QLabel *explanation = forms::label(this, QRect(270, 30, 210, 120),
                                       i18n("Now you can start the scan. Scanning can take some "
                                            "time..."));
    explanation->setWordWrap(true);
    startButton = new QPushButton(i18n("Start"), this);
    startButton->setGeometry(270, 160, 90, 30);
    stopButton = new QPushButton(i18n("Stop"), this);
    stopButton->setGeometry(390, 160, 90, 30);
    connect(startButton, &QPushButton::clicked, this, &wizScanData::wizPBStartSLOT);
    connect(stopButton, &QPushButton::clicked, this, &wizScanData::wizPBStopSLOT);
}

// The screen must not be null, as its tuner range is read here. The limits count in sixteenths of
// a MHz, so 640 / 16 is 40 MHz.
wizScan::wizScan(QWidget *parent, const char *name, telvanScreenWidget *screen)
    : wizScanData(parent, name), screen_(screen)
{
    foundCount_ = 0;
    foundCounter->setText(QStringLiteral("0"));
    progress->reset();
    scanState_ = Ready;
    lowLimit_ = 0;
    highLimit_ = 32767;
    screen_->getTunerRange(&lowLimit_, &highLimit_);
    if (lowLimit_ == 142)
        lowLimit_ = 640; // 40 MHz
    if (highLimit_ == 32767)
        highLimit_ = 16383; // 1023.9375 MHz
    scanRange_ = highLimit_ - lowLimit_;
    frequencyDisplay->display(forms::megahertz(lowLimit_, 2));
    stopButton->setEnabled(false);
}

void wizScan::prepareScan(ChannelList *found, int norm, int region, bool wholeBand)
{
    scanState_ = Ready;
    // The list is borrowed, not owned, and has to outlive the scan that fills it.
    found_ = found;
    norm_ = norm;
    region_ = region;
    wholeBand_ = wholeBand;
    walker_.setCountry(region);
    // The divisor for the progress bar: tuner units for the whole band, table entries for a
    // region. The walker needs its country first, because index() picks the table.
    scanRange_ = wholeBand_ ? highLimit_ - lowLimit_ : frequencyTable(walker_.index()).count;
    screen_->setChannel(0);
    screen_->setChannelNorm(norm_);
    frequencyDisplay->display(forms::megahertz(lowLimit_, 2));
    startButton->setText(i18n("Start"));
    startButton->setEnabled(true);
    stopButton->setEnabled(false);
    foundCounter->setText(QStringLiteral("0"));
    progress->reset();
}

void wizScan::showFrequency()
{
    frequencyDisplay->display(forms::megahertz(frequency_, 2));
}

// Serves the Start button and also drives the scan: wizAutoScanSLOT() ends here after each sample,
// and the state decides what follows. Paused is therefore also a passing state, which resume()
// leaves at once after a station or a table entry. Once Finished, the call does nothing.
void wizScan::wizPBStartSLOT()
{
    switch (scanState_) {
    case Ready:
        start();
        break;
    case Paused:
        resume();
        break;
    case StopRequested:
        startButton->setText(i18n("Continue"));
        startButton->setEnabled(true);
        stopButton->setEnabled(false);
        scanState_ = Pausing;
        scanState_ = Paused;
        break;
    case Scanning:
        if (wholeBand_)
            stepWholeBand();
        else
            nextEntry();
        break;
    default:
        break;
    }
}

void wizScan::start()
{
    if (found_)
        found_->clear();
    progress->reset();
    startButton->setEnabled(false);
    stopButton->setEnabled(true);
    scanStep_ = 5;
    foundCount_ = 0;
    foundCounter->setText(QStringLiteral("0"));
    scanState_ = Scanning;
    int signal = screen_->getTunerSignal();
    inStation_ = false;
    stationEnded_ = false;
    // If the signal is already strong, the scan first waits for it to drop, so that it does not
    // take the tail of a station for a whole one.
    belowThreshold_ = signal < signalThreshold_;
    if (wholeBand_) {
        // stepWholeBand() adds the step before tuning, so from 640 the first measured frequency is
        // 645.
        frequency_ = stationStart_ = stationEnd_ = lowLimit_;
        screen_->setFreq(frequency_);
        stepWholeBand();
    } else {
        frequency_ = walker_.firstChannel(nameBuffer_);
        screen_->setFreq(frequency_);
        showFrequency();
        progress->setValue(0);
        QTimer::singleShot(kEntryMs, this, &wizScan::wizAutoScanSLOT);
    }
}

void wizScan::resume()
{
    startButton->setEnabled(false);
    stopButton->setEnabled(true);
    scanState_ = Scanning;
    if (wholeBand_) {
        belowThreshold_ = true;
        scanStep_ = 2;
        inStation_ = false;
        stationEnded_ = false;
        // Goes on from the end of the last peak, not from the station's centre that stationFound()
        // tuned to. With stationEnd_ at 8009 the next sample is at 8011. A scan continued after
        // Stop also starts from there, or from the low limit if no peak has ended yet.
        frequency_ = stationStart_ = stationEnd_;
        stepWholeBand();
    } else {
        nextEntry();
    }
}

void wizScan::stepWholeBand()
{
    frequency_ += scanStep_;
    showFrequency();
    // For 640 to 16383 the range is 15743, so 8512 shows 7872 * 100 / 15743 = 50 percent. qMax()
    // keeps an empty range from dividing by zero.
    progress->setValue(int(long(frequency_ - lowLimit_) * 100 / qMax(1, scanRange_)));
    if (frequency_ > highLimit_) {
        finish();
        return;
    }
    screen_->setFreq(frequency_);
    // The delay lets the tuner settle before the slot reads its signal.
    QTimer::singleShot(kStepMs, this, &wizScan::wizAutoScanSLOT);
}

void wizScan::nextEntry()
{
    // Checked before moving on, so the last entry is still measured and the walker is not asked
    // for one beyond it.
    if (walker_.currentIndex() >= frequencyTable(walker_.index()).count - 1) {
        finish();
        return;
    }
    frequency_ = walker_.nextChannel(nameBuffer_);
    showFrequency();
    progress->setValue(walker_.currentIndex() * 100 / qMax(1, scanRange_));
    screen_->setFreq(frequency_);
    QTimer::singleShot(kEntryMs, this, &wizScan::wizAutoScanSLOT);
}

// The Start button stays disabled until prepareScan() runs again, which happens when the scan page
// is entered anew.
void wizScan::finish()
{
    scanState_ = Finished;
    stopButton->setEnabled(false);
    Q_EMIT wizScanScanReadySIGNAL();
}

// Uses the current frequency_, so callers set it to the station first. The new channel is handed
// to the list; without a list only the counter moves.
void wizScan::addRecord(const char *name, const char *channelId)
{
    if (found_)
        found_->append(new channel(frequency_, name, 254, 0, 0, 216, norm_, 0, region_, channelId));
    foundCount_++;
    foundCounter->setText(QString::number(foundCount_));
}

// Takes one sample per timer and then lets wizPBStartSLOT() arm the next. For the whole band it
// waits for a weak signal, looks for one above the threshold, follows it in single steps while
// noting the strongest point, and records the station one timer after the signal has dropped.
void wizScan::wizAutoScanSLOT()
{
    // 1.
    if (scanState_ == StopRequested) {
        wizPBStartSLOT();
        return;
    }
    if (scanState_ != Scanning)
        return; // a timer left over from a scan that was prepared again
    // 2.
    int s = screen_->getTunerSignal();
    if (!wholeBand_) {
        // 3.
        if (s >= signalThreshold_) {
            QByteArray name = QByteArray("channel ") + QByteArray(nameBuffer_);
            addRecord(name.constData(), nameBuffer_);
        }
        // Makes wizPBStartSLOT() go through resume() to the next table entry.
        scanState_ = Paused;
    } else if (stationEnded_) {
        // 4.
        stationFound();
    } else if (!belowThreshold_) {
        belowThreshold_ = s < signalThreshold_;
        if (belowThreshold_)
            scanStep_ = 2;
    } else if (inStation_) {
        // Strictly greater keeps the first of several equal peaks, which stationFound() relies on
        // to recognise a saturated signal.
        if (s > bestSignal_) {
            bestSignal_ = s;
            bestFrequency_ = frequency_;
        }
        samplesInStation_++;
        stationEnded_ = s < signalThreshold_;
        if (stationEnded_) {
            // Inside a station the step is 1, so this is the last frequency that still had a
            // signal.
            stationEnd_ = frequency_ - 1;
            if (samplesInStation_ < kMinimumSamples) {
                stationEnded_ = false; // too narrow for a station
                inStation_ = false;
            }
        }
    } else {
        // A signal exactly at the threshold does not open a station, but it does not end one
        // either.
        inStation_ = s > signalThreshold_;
        if (inStation_) {
            bestSignal_ = s;
            scanStep_ = 1;
            stationStart_ = bestFrequency_ = frequency_;
            samplesInStation_ = 0;
        }
    }
    // 5.
    wizPBStartSLOT();
}

// Whole band, the step after the station ended: the record for it.
void wizScan::stationFound()
{
    if (belowThreshold_ && inStation_) {
        int station = bestFrequency_;
        // A signal at full scale from its first sample has no peak to pick, so the middle is used:
        // from 8000 to 8011 this gives 16011 / 2 + 1 = 8006.
        if (bestFrequency_ == stationStart_ && bestSignal_ == 65535)
            station = (bestFrequency_ + stationEnd_) / 2 + 1;
        screen_->setFreq(station);
        // Moved to the station before the record is made, since both the name and the stored
        // frequency come from it.
        frequency_ = station;
    }
    QByteArray name = forms::megahertz(frequency_, 4).toLatin1();
    // no table entry: "??" lets the channel setup name it from its region
    addRecord(name.constData(), "??");
    scanStep_ = 2;
    scanState_ = Paused;
}

// The scan pauses at its next timer; what that timer would have evaluated
// is dropped.
void wizScan::wizPBStopSLOT()
{
    // The pending timer is not cancelled; it finds this state and switches the buttons to
    // Continue. Without a running scan the state simply stays until prepareScan() resets it.
    scanState_ = StopRequested;
    Q_EMIT wizScanScanReadySIGNAL();
}
