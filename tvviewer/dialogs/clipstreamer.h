// The clip recorder: the window "Telvan - Video Clip Streamer"
// (telvanStreamWidget) with its recorder view (telvanstreamview) and the
// options dialog.  The view keeps the clip settings record, chooses clip
// type, format, size and sound, and runs the recording inside the Record
// button's slot: frames from the process's device object go to one clip
// writer, paced by the average rate since the start, while events run for
// up to 10 ms a pass.  Recordings carry no sound: Record clears the sound
// flag.  The application creates the window hidden and toggles it from
// the main window's toggleVClipSIGNAL.  GUI thread.
#pragma once

#include "videoclip.h"

#include <KMainWindow>

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class rcfile;
class sframerate;
class v4lxif;
class vtab;

class telvanstreamviewData : public QWidget
{
    Q_OBJECT
  public:
    explicit telvanstreamviewData(QWidget *parent = nullptr, const char *name = nullptr);

  public Q_SLOTS:
    virtual void cbAudioModeSLOT(int) {}
    virtual void bStreamStopSLOT() {}
    virtual void bCloseSLOT() {}
    virtual void cbSampleRateSLOT(int) {}
    virtual void cbAudioBitsSLOT(int) {}
    virtual void cbKeepARSLOT(bool) {}
    virtual void cbCaptureAudioSLOT(bool) {}
    virtual void bStreamRecordSLOT() {}
    virtual void cbCaptureVideoSLOT(bool) {}
    virtual void bStartTimerSLOT() {}
    virtual void cbTypeSLOT(int) {}
    virtual void cbFormatSLOT(int) {}
    virtual void bStreamPauseSLOT() {}
    virtual void cbXResSLOT(const QString &) {}
    virtual void cbYResSLOT(const QString &) {}

  public:
    QComboBox *ComboBox_9, *ComboBox_10, *ComboBox_2, *ComboBox_3, *ComboBox_6, *ComboBox_7,
        *ComboBox_8;
    QCheckBox *CheckBox_4, *CheckBox_1, *CheckBox_3;
    QLabel *Label_14, *Label_15, *Label_2, *Label_5, *Label_6, *Label_7, *Label_10, *Label_11,
        *Label_12, *Label_13, *Label_16, *Label_17, *Label_18;
    QPushButton *PushButton_1, *PushButton_2, *PushButton_3, *PushButton_5, *PushButton_4;
};

class telvanstreamview : public telvanstreamviewData
{
    Q_OBJECT
  public:
    telvanstreamview(rcfile *config, QWidget *parent = nullptr, const char *name = nullptr);
    ~telvanstreamview() override;

    enum streamState { idle, recording, stopRequested };
    streamState state() const { return streamState_; }
    clipSettings *settings() { return &settings_; }
    int framesTaken() const { return framesTaken_; }
    int framesLost() const { return framesLost_; }

  public Q_SLOTS:
    void cbAudioModeSLOT(int index) override;
    void bStreamStopSLOT() override;
    void bCloseSLOT() override;
    void cbSampleRateSLOT(int index) override;
    void cbAudioBitsSLOT(int index) override;
    void cbKeepARSLOT(bool on) override;
    void cbCaptureAudioSLOT(bool on) override;
    void bStreamRecordSLOT() override;
    void cbCaptureVideoSLOT(bool on) override;
    void bStartTimerSLOT() override;
    void cbTypeSLOT(int index) override;
    void cbFormatSLOT(int type) override;
    void bStreamPauseSLOT() override;
    void cbXResSLOT(const QString &text) override;
    void cbYResSLOT(const QString &text) override;

  Q_SIGNALS:
    void closeRequestSIGNAL();

  private:
    void fillFormats(int type);
    void enableForType(int type);
    bool sizeFits();
    void runLoop();
    void stoppedLook();
    // Selects the first entry whose value, bit of value 2 cleared, is
    // wanted; else appends wanted.  The value now selected.
    static int selectSize(QComboBox *list, int wanted);

    rcfile *config_;
    v4lxif *device_;
    clipSettings settings_;
    streamState streamState_ = idle;
    videoClip *clip_ = nullptr;
    int framesTaken_ = 0, framesLost_ = 0;
    qint64 elapsed_ = 0;
    bool updatingWidth = false, updatingHeight = false;
};

class telvanStreamWidget : public KMainWindow
{
    Q_OBJECT
  public:
    telvanStreamWidget(rcfile *config, QWidget *parent = nullptr, const char *name = nullptr);
    ~telvanStreamWidget() override;

    telvanstreamview *view() const { return view_; }
    vtab *options() const { return options_; }
    sframerate *framesPage() const { return page_; }

  public Q_SLOTS:
    void toggleVClipSLOT();

  protected Q_SLOTS:
    void optionsSLOT();
    void saveAsSLOT() {}
    void closeSLOT();
    void applyTabSLOT();
    void defaultTabSLOT();
    void cancelTabSLOT();

  private:
    telvanstreamview *view_;
    vtab *options_;
    sframerate *page_;
};
