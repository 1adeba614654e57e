// The scan wizard: five pages (introduction, norm, receiving region, the
// scan, completion) on a QWizard.  The scan page tunes the card step by
// step through the TV screen widget, watches the signal and makes one
// channel record per station found, into the wizard's found list.  On
// Finish or Cancel the wizard emits endWizardSIGNAL(); the main window then
// takes the found records over with handOver().  GUI thread; the scan runs
// on single-shot timers.
#pragma once

#include "channel.h"
#include "country.h"

#include <QWidget>
#include <QWizard>

class QCheckBox;
class QComboBox;
class QLCDNumber;
class QLabel;
class QProgressBar;
class QPushButton;
class telvanScreenWidget;

// ---- the start and finish pages ----

class wizFinishData : public QWidget
{
    Q_OBJECT
  public:
    explicit wizFinishData(QWidget *parent = nullptr, const char *name = nullptr);
    QLabel *picture, *completion, *introduction;
};

class wizFinish : public wizFinishData
{
    Q_OBJECT
  public:
    explicit wizFinish(QWidget *parent = nullptr, const char *name = nullptr);
    void showIntroduction();
    void showCompletion();
};

// ---- the norm page ----

class wizNormData : public QWidget
{
    Q_OBJECT
  public:
    explicit wizNormData(QWidget *parent = nullptr, const char *name = nullptr);
    QLabel *picture;
    QComboBox *normList;

  public Q_SLOTS:
    virtual void wizCBNormSLOT(int) {}
};

class wizNorm : public wizNormData
{
    Q_OBJECT
  public:
    explicit wizNorm(QWidget *parent = nullptr, const char *name = nullptr);
    int norm() const { return norm_; }

  public Q_SLOTS:
    void wizCBNormSLOT(int index) override;

  private:
    int norm_ = 0;
};

// ---- the region page ----

class wizRegionData : public QWidget
{
    Q_OBJECT
  public:
    explicit wizRegionData(QWidget *parent = nullptr, const char *name = nullptr);
    QLabel *picture;
    QCheckBox *wholeBandBox;
    QComboBox *regionList;

  public Q_SLOTS:
    virtual void wizCBScanAllSLOT(bool) {}
    virtual void wizCBRegionSLOT(int) {}
};

class wizRegion : public wizRegionData
{
    Q_OBJECT
  public:
    explicit wizRegion(QWidget *parent = nullptr, const char *name = nullptr);
    int region() const { return region_; }
    bool wholeBand() const { return wholeBand_; }

  public Q_SLOTS:
    void wizCBScanAllSLOT(bool on) override;
    void wizCBRegionSLOT(int index) override;

  private:
    int region_ = 0;
    bool wholeBand_ = true;
};

// ---- the scan page ----

class wizScanData : public QWidget
{
    Q_OBJECT
  public:
    explicit wizScanData(QWidget *parent = nullptr, const char *name = nullptr);
    QLCDNumber *frequencyDisplay;
    QLabel *foundCounter;
    QProgressBar *progress;
    QPushButton *startButton, *stopButton;

  public Q_SLOTS:
    virtual void wizPBStartSLOT() {}
    virtual void wizPBStopSLOT() {}
};

class wizScan : public wizScanData
{
    Q_OBJECT
  public:
    wizScan(QWidget *parent, const char *name, telvanScreenWidget *screen);

    void prepareScan(ChannelList *found, int norm, int region, bool wholeBand);

    enum ScanState { Ready, StopRequested, Paused, Pausing, Scanning, Finished };
    int scanState() const { return scanState_; }
    int lowLimit() const { return lowLimit_; }
    int highLimit() const { return highLimit_; }

  public Q_SLOTS:
    void wizPBStopSLOT() override;
    void wizPBStartSLOT() override;
    void wizAutoScanSLOT();

  Q_SIGNALS:
    void wizScanScanReadySIGNAL();

  private:
    void start();
    void resume();
    void stepWholeBand();
    void nextEntry();
    void finish();
    void showFrequency();
    void addRecord(const char *name, const char *channelId);
    void stationFound();

    telvanScreenWidget *screen_;
    ChannelList *found_ = nullptr;
    int norm_ = 0, region_ = 0;
    bool wholeBand_ = true;
    country walker_;
    char nameBuffer_[256] = {0};
    int frequency_ = 0;
    int lowLimit_ = 0, highLimit_ = 32767;
    int scanRange_ = 1;
    int scanState_ = Ready;
    int scanStep_ = 5;
    int signalThreshold_ = 21626;
    bool belowThreshold_ = false, inStation_ = false, stationEnded_ = false;
    int stationStart_ = 0, stationEnd_ = 0, bestSignal_ = 0, bestFrequency_ = 0;
    int samplesInStation_ = 0;
    int foundCount_ = 0;
};

// ---- the wizard ----

class telvanScanWizard : public QWizard
{
    Q_OBJECT
  public:
    telvanScanWizard(QWidget *parent, const char *name, telvanScreenWidget *screen);
    ~telvanScanWizard() override;

    void showFirstPage();
    ChannelList *channelList() { return &found_; }
    bool isAccepted() const { return accepted_; }
    // Moves the found records to the end of that list, which owns them
    // from then on; the found list is left empty.
    void handOver(ChannelList *to);

    wizFinish *startPage() const { return start_; }
    wizNorm *normPage() const { return norm_; }
    wizRegion *regionPage() const { return region_; }
    wizScan *scanPage() const { return scan_; }
    wizFinish *finishPage() const { return finish_; }

  Q_SIGNALS:
    void endWizardSIGNAL();

  public Q_SLOTS:
    void selectedSLOT(const QString &title);
    void okClickedSLOT();
    void cancelClickedSLOT();
    void scanFinishedSLOT();

  private:
    telvanScreenWidget *screen_;
    ChannelList found_;
    wizFinish *start_;
    wizNorm *norm_;
    wizRegion *region_;
    wizScan *scan_;
    wizFinish *finish_;
    bool accepted_ = false;
    bool scanEnded_ = false;
    QWidget *previous_ = nullptr;
};
