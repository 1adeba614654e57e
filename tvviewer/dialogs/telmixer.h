// The mixer window: one window per usable sound mixer device, a row of
// stereo volume controls telSlider, one per channel of the device.  The
// channel named by the configuration's mixerDevice carries the TV sound:
// its volume and mute state live in the configuration and travel to and
// from the main window as (right, left).  Each control can be split into
// two sliders, muted and made the recording source from its menu.  The
// application makes the windows; GUI thread.
#pragma once

#include <QColor>
#include <QMap>
#include <QPixmap>
#include <QWidget>

class QLabel;
class QMenu;
class QSlider;
class mixer;
class rcfile;

class telSlider : public QWidget
{
    Q_OBJECT
  public:
    telSlider(int channel, int minimum, int maximum, int left, int right, bool stereo,
              bool recordable, bool recordSource, bool muteAllowed, const QPixmap *picture,
              QWidget *parent, const char *name);

    int channel() const { return channel_; }
    bool isSplit() const { return split_; }
    bool isMuted() const { return muted_; }
    bool enabledState() const { return enabled_; }
    bool isRecordSource() const { return recordSource_; }
    int leftValue() const { return left_; }
    int rightValue() const { return right_; }
    // What the sliders are painted in: black muted, red as record source.
    QColor sliderColour() const { return colour_; }
    QSlider *leftSlider() const { return leftSlider_; }
    QSlider *rightSlider() const { return rightSlider_; }
    QLabel *iconLabel() const { return icon_; }
    QMenu *menu() const { return menu_; }
    // The menu's entry of that id (0 mute, 1 split, 2 record source).
    QAction *menuEntry(int id) const;

  public Q_SLOTS:
    void setLValue(int value);
    void setRValue(int value);
    void split(bool on);
    void mute(bool on);
    void crecsrc(bool on);
    void setEnabled(bool on);
    void valueLChangedI(int position);
    void valueRChangedI(int position);
    void popupSLOT(int id);

  Q_SIGNALS:
    void valueChanged(int channel, int right, int left);
    void splitChanged(int channel, bool split);
    void muteChanged(int channel, bool muted);
    void recsrcChanged(int channel, bool recordSource);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    void paintSliders();
    void layoutSliders();

    int channel_, minimum_, maximum_, left_, right_;
    bool stereo_, recordable_, muteAllowed_;
    bool split_, muted_ = false, enabled_ = true, recordSource_;
    QColor colour_;
    QSlider *leftSlider_, *rightSlider_;
    QLabel *icon_ = nullptr;
    QMenu *menu_;
};

class telMixer : public QWidget
{
    Q_OBJECT
  public:
    explicit telMixer(rcfile *config, QWidget *parent = nullptr, const char *name = nullptr);
    ~telMixer() override;

    int number() const { return number_; }
    bool available() const { return available_; }
    telSlider *control(int channel) const { return controls_.value(channel); }
    int controlCount() const { return controls_.size(); }

  public Q_SLOTS:
    void extVolSet(int right, int left);
    void extVolMute(bool mute);
    void showMixer();
    void extMuteRequest(bool on);
    void changeVol(int channel, int right, int left);
    void changeSize(int channel, bool split);
    void changeMute(int channel, bool muted);
    void changeRecsrc(int channel, bool on);

  Q_SIGNALS:
    void volChanged(int right, int left);
    void volMuteChanged(bool unmuted);
    void popDown(int number);

  protected:
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    QString group() const;
    void layoutControls();
    void sorry();

    rcfile *config_;
    int number_;
    mixer *device_;
    QMap<int, telSlider *> controls_;
    bool available_ = false;
    int width_ = 0;
};
