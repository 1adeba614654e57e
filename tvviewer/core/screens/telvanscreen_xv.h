// The XVideo screen: the X server puts the TV picture into the widget
// through the video extension (KXv), so there is no clip list and no
// desktop refresh.  Tuning and picture values go to the port as named
// attributes; input, norm, snapshots, audio mode and volume do nothing
// here.  Without the extension or a video port it shows the title picture
// and every video operation does nothing.  GUI thread.
#pragma once

#include "telvanscreenwidget.h"

class KXv;
class KXvDevice;

class TelvanScreen_xv : public telvanScreenWidget
{
    Q_OBJECT
  public:
    TelvanScreen_xv(QWidget *parent, const char *name, bool startCapture, const char *device,
                    int bpp, int palette, int frequency, int input);
    ~TelvanScreen_xv() override;

    bool hasXvDevice() const { return xvDevice_ != nullptr; }
    KXvDevice *xvDevice() const { return xvDevice_; }

    int pictureWidth() override { return 0; }
    int pictureHeight() override { return 0; }
    bool audioMuted() override;
    int audioVolume() override { return 0; }
    void setOverlayFormat(int) override {}
    void updateOverlay(bool) override {}
    void setFreq(int frequency) override;
    void getTunerRange(int *, int *) override {}
    void setChannel(int) override {}
    void setChannelNorm(int) override {}
    int getTunerSignal() override { return 0; }

  public Q_SLOTS:
    void showOSDSLOT(channel *c) override;
    void showOSDSLOT(const char *text) override;
    void changeFrequencySLOT(int frequency) override;
    void changeBrightnessSLOT(int value) override;
    void changeContrastSLOT(int value) override;
    void changeColorSLOT(int value) override;
    void changeHueSLOT(int value) override;
    void changeSourceSLOT(int) override {}
    void changeNormSLOT(int) override {}
    void changeChannelValuesSLOT(channel *c, int index) override;
    void toggleAudioMuteSLOT() override;
    void changeAudioVolumeSLOT(int, int) override {}
    void changeAudioModeSLOT(int) override {}
    void snapShotSLOT(const char *, int, int, int, int, int) override {}
    void postInit() override;
    void Shellx11EventSLOT(xcb_generic_event_t *) override {}
    void refreshTVActionSLOT() override {}
    void autoDetectAudioModeSLOT() override {}
    void setMuteStateAfterFChangeSLOT() override {}

  protected:
    void captureOnOff(bool on) override;
    void overlayOnOff(bool on) override;
    void cleanupScreen() override {}
    void refresh() override {}
    void readMaxSize() override {}
    void restartRefreshTimer() override {}
    void applyClips(int) override {}
    int computeClips(bool, int, int, int, int, int, int) override { return 0; }

    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

  private:
    void setPortAttribute(const char *name, int value);
    void showLabel(const QString &text);

    KXv *xv_ = nullptr;
    KXvDevice *xvDevice_ = nullptr;
    bool constructed_ = false;
};
