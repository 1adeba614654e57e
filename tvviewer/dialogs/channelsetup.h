// The channel-setup dialog: the tab dialog ctab with the pages c2prog
// (name, receiving region, channel of the region's table, input, norm),
// c2freq (fine tuning and the manual scan) and c2opts (picture values).
// The main window builds it once, loads the pages from a channel with
// setChannel (c2prog, then c2freq, then c2opts) and reads them back with
// getChannel in the same order on OK.  While it is open the pages drive the
// card at once through the process's Video4Linux object; the channel list
// changes only on OK.  GUI thread.
#pragma once

#include "country.h"

#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLCDNumber;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class channel;
class rcfile;
class v4lxif;

// Qt 5 has no tab dialog: a modal dialog of fixed size with the tabs and
// OK, Cancel and Defaults, which emit the tab dialog's three signals.
// Closing it only hides it; closing it from the window frame or with
// Escape counts as Cancel.
class ctabData : public QDialog
{
    Q_OBJECT
  public:
    explicit ctabData(QWidget *parent = nullptr, const char *name = nullptr);
    void addTab(QWidget *page, const QString &title);
    QTabWidget *tabs() const { return tabs_; }
    QDialogButtonBox *buttons() const { return buttons_; }

  Q_SIGNALS:
    void applyButtonPressed();
    void cancelButtonPressed();
    void defaultButtonPressed();

  public Q_SLOTS:
    void accept() override;
    void reject() override;

  private:
    QTabWidget *tabs_;
    QDialogButtonBox *buttons_;
};

class ctab : public ctabData
{
    Q_OBJECT
  public:
    explicit ctab(QWidget *parent = nullptr, const char *name = nullptr);
};

// ---- the program page ----

class c2progData : public QDialog
{
    Q_OBJECT
  public:
    explicit c2progData(QWidget *parent = nullptr, const char *name = nullptr);

    QLineEdit *nameEdit;
    QPushButton *minusButton, *plusButton;
    QComboBox *channelList, *regionList, *normList, *inputList;

  public Q_SLOTS:
    virtual void c2pnameSLOT(const QString &) {}
    virtual void c2pupSLOT() {}
    virtual void c2pchannelsSLOT(const QString &) {}
    virtual void c2pdownSLOT() {}
    virtual void c2pcountriesSLOT(int) {}
    virtual void c2pnormSLOT(int) {}
    virtual void c2sourceSLOT(int) {}
    // kept empty; nothing connects them
    virtual void c2pchannelsSLOT(const char *) {}
    virtual void c2pnameSLOT(const char *) {}
};

class c2prog : public c2progData
{
    Q_OBJECT
  public:
    c2prog(rcfile *config, QWidget *parent = nullptr, const char *name = nullptr);
    ~c2prog() override;

    // Null counts as frequency 0, country -1, norm 0, input 0, no strings.
    void setChannel(channel *c);
    void getChannel(channel *c);

  Q_SIGNALS:
    void frequencyChangedSIGNAL(int frequency);
    void newRangeSIGNAL(int low, int high, int fineTuneSteps);

  public Q_SLOTS:
    void c2pcountriesSLOT(int index) override;
    void c2pchannelsSLOT(const QString &name) override;
    void c2pupSLOT() override;
    void c2pdownSLOT() override;
    void c2sourceSLOT(int input) override;
    void c2pnormSLOT(int index) override;
    void c2pnameSLOT(const QString &text) override;

  private:
    void fillChannelList();
    void enableTunerControls(bool on);
    void step(int frequency);
    void selectNorm(int norm);

    rcfile *config_;
    std::unique_ptr<channel> working_;
    country walker_;
    char nameBuffer_[256] = {0};
};

// ---- the frequency page ----

class c2freqData : public QDialog
{
    Q_OBJECT
  public:
    explicit c2freqData(QWidget *parent = nullptr, const char *name = nullptr);

    QLCDNumber *frequencyDisplay, *signalDisplay;
    QSlider *fineTune;
    QCheckBox *knownChannels;
    QPushButton *scanUp, *stop, *scanDown;

  public Q_SLOTS:
    virtual void c2fscupSLOT() {}
    virtual void c2fscdnSLOT() {}
    virtual void c2fallcSLOT(bool) {}
    virtual void c2ffineSLOT(int) {}
    virtual void c2fstopSLOT() {}
};

class c2freq : public c2freqData
{
    Q_OBJECT
  public:
    c2freq(rcfile *config, QWidget *parent = nullptr, const char *name = nullptr);
    ~c2freq() override;

    void setChannel(channel *c); // null counts as frequency 0
    void getChannel(channel *c);

    enum ScanMode { Idle, ScanningUp, ScanningDown };
    int scanMode() const { return scanMode_; }
    int workingFrequency() const;

  public Q_SLOTS:
    void newRangeSLOT(int low, int high, int steps);
    void frequencyChangedSLOT(int frequency);
    void c2fscupSLOT() override;
    void c2fscdnSLOT() override;
    void c2fallcSLOT(bool on) override;
    void c2ffineSLOT(int value) override;
    void c2fstopSLOT() override;

  private Q_SLOTS:
    void autoScanSLOT();

  private:
    void startScan(ScanMode mode);
    void scanStep();
    void showFrequency();
    int showSignal();
    void enableScanControls(bool idle);

    rcfile *config_;
    std::unique_ptr<channel> working_;
    int baseFrequency_ = 0;
    int scanMode_ = Idle;
    int scanStep_ = 5;
    int signalThreshold_ = 21626;
    int lowLimit_ = 0, highLimit_ = 0x7fff;
    bool knownChannelsOnly_ = false;
    bool belowThreshold_ = false, inStation_ = false, stationEnded_ = false;
    int stationStart_ = 0, stationEnd_ = 0, bestSignal_ = 0, bestFrequency_ = 0;
};

// ---- the picture page ----

class c2optsData : public QWidget
{
    Q_OBJECT
  public:
    explicit c2optsData(QWidget *parent = nullptr, const char *name = nullptr);

    QSlider *brightness, *contrast, *colour, *hue, *whiteness;
    QLCDNumber *brightnessDisplay, *contrastDisplay, *colourDisplay, *hueDisplay, *whitenessDisplay;

  public Q_SLOTS:
    virtual void newS1ValueSLOT(int) {}
    virtual void newS2ValueSLOT(int) {}
    virtual void newS3ValueSLOT(int) {}
    virtual void newS4ValueSLOT(int) {}
    virtual void news5ValueSLOT(int) {}
};

class c2opts : public c2optsData
{
    Q_OBJECT
  public:
    explicit c2opts(QWidget *parent = nullptr, const char *name = nullptr);
    ~c2opts() override;

    void setChannel(channel *c); // null counts as all values 0
    void getChannel(channel *c);

  public Q_SLOTS:
    void newS1ValueSLOT(int value) override;
    void newS2ValueSLOT(int value) override;
    void newS3ValueSLOT(int value) override;
    void newS4ValueSLOT(int value) override;
    void news5ValueSLOT(int value) override;

  private:
    std::unique_ptr<channel> working_;
};
