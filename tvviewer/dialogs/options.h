// The options dialog otab and its pages: ogeneral (start-up, screen saver,
// restoring, the program box, tool tips, docking), omixdev (the TV sound's
// mixer channel and the test volume), osnapshot (size, format, quality and
// folder of snapshots) and ofullscreen (aspect ratio, the full-screen
// resolution, the on-screen display).  Each page is a form class (name
// ending in "data") that places the controls and declares the slots, and a
// page class that implements them.  setData(rcfile*) gives a page a new
// working copy of the values it edits; the main window reads the copies on
// OK.  A working copy never writes the configuration file.  The few
// immediate effects (tool tips, the test volume, a new record source) act
// at once.  GUI thread.
#pragma once

#include "channelsetup.h"

#include <QStringList>
#include <QWidget>
#include <memory>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class mixer;
class rcfile;
struct telvanSettings;

// The application-wide switch of the tool tips (Qt 5 has none: tool-tip
// events are dropped while they are off).
void setToolTipsEnabled(bool on);
bool toolTipsEnabled();

// The tab dialog of the options, modal and fixed at 435 x 370, with OK,
// Cancel and Defaults as the channel-setup dialog has them.
class otabData : public ctabData
{
    Q_OBJECT
  public:
    explicit otabData(QWidget *parent = nullptr, const char *name = nullptr);
};

class otab : public otabData
{
    Q_OBJECT
  public:
    explicit otab(QWidget *parent = nullptr, const char *name = nullptr);
};

// ---- the general page ----

class ogeneraldata : public QWidget
{
    Q_OBJECT
  public:
    explicit ogeneraldata(QWidget *parent = nullptr, const char *name = nullptr);

    QCheckBox *CheckBox_1, *CheckBox_2, *CheckBox_3, *CheckBox_4, *CheckBox_5, *CheckBox_7,
        *CheckBox_8, *CheckBox_9;
    QComboBox *ComboBox_2, *ComboBox_3;

  public Q_SLOTS:
    virtual void captureSLOT(bool) {}
    virtual void ssSLOT(bool) {}
    virtual void ssmodeSLOT(int) {}
    virtual void autorestoreSLOT(bool) {}
    virtual void r_activechannelSLOT(bool) {}
    virtual void autosaveSLOT(bool) {}
    virtual void autoplaceSLOT(bool) {}
    virtual void autoposSLOT(int) {}
    virtual void c_tooltipsSLOT(bool) {}
    virtual void c_dockingSLOT(bool) {}
};

class ogeneral : public ogeneraldata
{
    Q_OBJECT
  public:
    explicit ogeneral(QWidget *parent = nullptr, const char *name = nullptr);
    ~ogeneral() override;

    void setData(rcfile *config);
    // None before the first setData.
    const telvanSettings *data() const { return working_.get(); }

  public Q_SLOTS:
    void captureSLOT(bool on) override;
    void ssSLOT(bool on) override;
    void ssmodeSLOT(int id) override;
    void autorestoreSLOT(bool on) override;
    void r_activechannelSLOT(bool on) override;
    void autosaveSLOT(bool on) override;
    void autoplaceSLOT(bool on) override;
    void autoposSLOT(int item) override;
    void c_tooltipsSLOT(bool off) override;
    void c_dockingSLOT(bool on) override;

  private:
    std::unique_ptr<telvanSettings> working_;
};

// ---- the mixer page ----

class omixdevdata : public QWidget
{
    Q_OBJECT
  public:
    explicit omixdevdata(QWidget *parent = nullptr, const char *name = nullptr);

    QCheckBox *CheckBox_1, *CheckBox_2, *CheckBox_3;
    QGroupBox *GroupBox_25;
    QComboBox *ComboBox_1;
    QSlider *Slider_33;

  public Q_SLOTS:
    virtual void volGrabberSLOT(bool) {}
    virtual void masterVolSLOT(bool) {}
    virtual void focusMuteSLOT(bool) {}
    virtual void mixDeviceSLOT(const QString &) {}
    virtual void newVolumeSLOT(int) {}
    virtual void mixDeviceSLOT(const char *) {}
};

class omixdev : public omixdevdata
{
    Q_OBJECT
  public:
    // The device name is not used: the page works on the first mixer.
    // tvAudio: the TV card's audio has a volume control of its own.
    omixdev(QWidget *parent, const char *name, const QString &deviceName, bool tvAudio);
    ~omixdev() override;

    void setData(rcfile *config);
    const telvanSettings *data() const { return working_.get(); }

  public Q_SLOTS:
    void volGrabberSLOT(bool on) override;
    void masterVolSLOT(bool on) override;
    void focusMuteSLOT(bool on) override;
    void mixDeviceSLOT(const QString &label) override;
    void newVolumeSLOT(int value) override;

  private:
    // The slider shows that value; a move writes it to the device.
    void showVolume(int value);

    std::unique_ptr<mixer> mixer_;
    std::unique_ptr<telvanSettings> working_;
    bool tvAudio_;
};

// ---- the snapshot page ----

class osnapshotdata : public QWidget
{
    Q_OBJECT
  public:
    explicit osnapshotdata(QWidget *parent = nullptr, const char *name = nullptr);

    QGroupBox *ButtonGroup_7, *GroupBox_35;
    QButtonGroup *buttons;
    QRadioButton *RadioButton_1, *RadioButton_2;
    QComboBox *ComboBox_1, *ComboBox_2;
    QSpinBox *SpinBox_1;
    QLineEdit *LineEdit_1;
    QPushButton *PushButton_1;

  public Q_SLOTS:
    virtual void buttonSLOT(int) {}
    virtual void tvsizeSLOT(bool) {}
    virtual void fixedsizeSLOT(bool) {}
    virtual void thesizeSLOT(int) {}
    virtual void imageformatSLOT(int) {}
    virtual void newQualitySLOT(int) {}
    virtual void imagenameSLOT(const QString &) {}
    virtual void imagenameSLOT(const char *) {}
    virtual void browseSLOT() {}
};

class osnapshot : public osnapshotdata
{
    Q_OBJECT
  public:
    explicit osnapshot(QWidget *parent = nullptr, const char *name = nullptr);
    ~osnapshot() override;

    void setData(rcfile *config);
    const telvanSettings *data() const { return working_.get(); }
    // The folder text, which the main window stores as ss_prefix.
    QString directory() const { return directory_; }

  public Q_SLOTS:
    void buttonSLOT(int id) override;
    void thesizeSLOT(int item) override;
    void imageformatSLOT(int item) override;
    void newQualitySLOT(int value) override;
    void imagenameSLOT(const QString &text) override;
    void browseSLOT() override;

  private:
    void showQuality();

    std::unique_ptr<telvanSettings> working_;
    QString directory_;
};

// ---- the screen page ----

class ofullscreendata : public QWidget
{
    Q_OBJECT
  public:
    explicit ofullscreendata(QWidget *parent = nullptr, const char *name = nullptr);

    QGroupBox *GroupBox_3, *ButtonGroup_6, *GroupBox_2, *GroupBox_5;
    QButtonGroup *buttons;
    QRadioButton *RadioButton_7, *RadioButton_8;
    QComboBox *ComboBox_1, *ComboBox_2, *ComboBox_3;
    QCheckBox *CheckBox_6;

  public Q_SLOTS:
    virtual void buttonSLOT(int) {}
    virtual void whattofixSLOT(int) {}
    virtual void fixalwaysSLOT(bool) {}
    virtual void resSLOT(int) {}
    virtual void modeSLOT(int) {}
};

class ofullscreen : public ofullscreendata
{
    Q_OBJECT
  public:
    // resolutions: the texts of the modes full screen can switch to; none
    // leaves only "<empty>", disabled.
    ofullscreen(QWidget *parent, const char *name, const QStringList *resolutions);
    ~ofullscreen() override;

    void setData(rcfile *config);
    const telvanSettings *data() const { return working_.get(); }

  public Q_SLOTS:
    void buttonSLOT(int id) override;
    void whattofixSLOT(int item) override;
    void fixalwaysSLOT(bool on) override;
    void resSLOT(int item) override;
    void modeSLOT(int item) override;

  private:
    std::unique_ptr<telvanSettings> working_;
};
