// The overlay screen: the TV card writes the picture straight into the
// graphics card's frame buffer.  The screen tells the card where the widget
// lies and which rectangles other windows cover (the clips), keeps both up
// to date as windows move, appear and go, and makes X repaint what the
// picture dirtied.  It owns the process's device object while it lives.
// GUI thread.
#pragma once

#include "telvanscreenwidget.h"

#include <QAbstractNativeEventFilter>

class v4lxif;

typedef struct _XDisplay Display;

class TelvanScreen_v4l : public telvanScreenWidget, private QAbstractNativeEventFilter
{
    Q_OBJECT
  public:
    TelvanScreen_v4l(QWidget *parent, const char *name, bool startCapture, const char *device,
                     int bpp, int palette, int frequency, int input);
    ~TelvanScreen_v4l() override;

    int pictureWidth() override;
    int pictureHeight() override;
    bool audioMuted() override;
    int audioVolume() override;
    void setOverlayFormat(int format) override;
    void updateOverlay(bool restartRefresh) override;
    void setFreq(int frequency) override;
    void getTunerRange(int *low, int *high) override;
    void setChannel(int input) override;
    void setChannelNorm(int norm) override;
    int getTunerSignal() override;

    int snapshotCounter() const { return snapshots_; }
    // The name of the last snapshot written (for the OSD and its callers).
    const QString &lastSnapshot() const { return lastSnapshot_; }

  public Q_SLOTS:
    void showOSDSLOT(channel *c) override;
    void showOSDSLOT(const char *text) override;
    void changeFrequencySLOT(int frequency) override;
    void changeBrightnessSLOT(int value) override;
    void changeContrastSLOT(int value) override;
    void changeColorSLOT(int value) override;
    void changeHueSLOT(int value) override;
    void changeSourceSLOT(int input) override;
    void changeNormSLOT(int norm) override;
    void changeChannelValuesSLOT(channel *c, int index) override;
    void toggleAudioMuteSLOT() override;
    void changeAudioVolumeSLOT(int left, int right) override;
    void changeAudioModeSLOT(int mode) override;
    void snapShotSLOT(const char *prefix, int fixed, int width, int height, int format,
                      int quality) override;
    void postInit() override;
    void Shellx11EventSLOT(xcb_generic_event_t *event) override;
    void refreshTVActionSLOT() override;
    void autoDetectAudioModeSLOT() override;
    void setMuteStateAfterFChangeSLOT() override;

  protected:
    void captureOnOff(bool on) override;
    void overlayOnOff(bool on) override;
    void initScreen() override;
    void cleanupScreen() override;
    void refresh() override;
    void readMaxSize() override;
    void restartRefreshTimer() override;
    void applyClips(int count) override;
    int computeClips(bool useGiven, int x, int y, int width, int height, int xOffset,
                     int yOffset) override;

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

  private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;
    void x11Event(const xcb_generic_event_t *event);
    void followViewport(int pointerX, int pointerY);
    void placeLabel();
    void showLabel(const QString &text);
    unsigned long topLevelWindow();

    v4lxif *device_ = nullptr;
    void *previousErrorHandler_ = nullptr;
    unsigned long colormap_ = 0;
    bool ownColormap_ = false;
    int snapshots_ = 0;
    QString lastSnapshot_;
    bool constructed_ = false;
};

// Gives the window an own colour map with all 256 cells writable: from cell
// 16 on the 225 colours of the card's 8-bit palette, grey ramps below and
// above.  Returns the colour map (0 when the visual is not PseudoColor).
unsigned long installColourCube(Display *display, unsigned long window, void *visual);
