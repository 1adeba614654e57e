// The clip recorder's options: the modal tab dialog "Video Clip Options"
// (vtab) and its page "Frames" (sframerate), which edits the frame rate,
// the number of frames and "Capture infinitely" of the recorder's record.
// The frame count is what is stored; hours, minutes and seconds are
// derived from it at the rate.  GUI thread.
#pragma once

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
struct clipSettings;

class sframerateData : public QWidget
{
    Q_OBJECT
  public:
    explicit sframerateData(QWidget *parent = nullptr, const char *name = nullptr);

  protected Q_SLOTS:
    virtual void cbCaptureInfSLOT(bool) {}
    virtual void sbSecSLOT(int) {}
    virtual void sbHrSLOT(int) {}
    virtual void sbMinSLOT(int) {}
    virtual void sbFrameRateSLOT(int) {}
    virtual void sbCaptureFramesSLOT(int) {}

  protected:
    QGroupBox *GroupBox_4, *GroupBox_5;
    QSpinBox *SpinBox_2, *SpinBox_3, *SpinBox_4, *SpinBox_5, *SpinBox_6;
    QCheckBox *CheckBox_5;
    QLabel *Label_17, *Label_18, *Label_19, *Label_20, *Label_21, *Label_22, *Label_23;
};

class sframerate : public sframerateData
{
    Q_OBJECT
  public:
    explicit sframerate(QWidget *parent = nullptr, const char *name = nullptr);

    void loadSettings(const clipSettings *settings);
    void storeSettings(clipSettings *settings) const;

  protected Q_SLOTS:
    void cbCaptureInfSLOT(bool on) override;
    void sbSecSLOT(int value) override;
    void sbHrSLOT(int value) override;
    void sbMinSLOT(int value) override;
    void sbFrameRateSLOT(int value) override;
    void sbCaptureFramesSLOT(int value) override;

  private:
    void showDuration();
    void durationChanged();

    int fps_ = 10;
    bool unlimited_ = false;
    int frames_ = 0;
    int hours_ = 0, minutes_ = 0, seconds_ = 0;
};

class vtabData : public QDialog
{
    Q_OBJECT
  public:
    explicit vtabData(QWidget *parent = nullptr, const char *name = nullptr);

    void addTab(QWidget *page, const QString &label);
    QTabWidget *tabs() const { return tabs_; }

  Q_SIGNALS:
    void applyButtonPressed();
    void cancelButtonPressed();
    void defaultButtonPressed();

  protected:
    QTabWidget *tabs_;
    QPushButton *ok_, *cancel_, *defaults_;
};

class vtab : public vtabData
{
    Q_OBJECT
  public:
    explicit vtab(QWidget *parent = nullptr, const char *name = nullptr);
};
