// The TV picture widget of the main window and of full screen: the slots
// and signals the main window, the channel setup and the mixer connect to,
// the on-screen display, the hiding of the mouse cursor, the automatic
// audio mode, the mute while a channel is tuned, the full-screen viewport
// data and the timers behind them.  Abstract: TelvanScreen_v4l shows the
// card's overlay.  GUI thread.
#pragma once

#include <QCursor>
#include <QFont>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QLabel;
class QMenu;
class channel;
#include <xcb/xcb.h>

class telvanScreenWidget : public QWidget
{
    Q_OBJECT
  public:
    telvanScreenWidget(QWidget *parent, const char *name, bool startCapture, const char *device,
                       int bpp, int palette, int frequency, int input);
    ~telvanScreenWidget() override;

    QSize sizeHint() const override { return QSize(320, 240); }

    virtual int pictureWidth() = 0;
    virtual int pictureHeight() = 0;
    virtual bool audioMuted() = 0;
    virtual int audioVolume() = 0;
    virtual void setOverlayFormat(int format) = 0;
    virtual void setFullScreenMode(bool enabled, int x, int y, int width, int height, int offset,
                                   int spare, int screen);
    virtual void setFrequency(int frequency);
    virtual void updateOverlay(bool restartRefresh) = 0;
    virtual void setFreq(int frequency) = 0;
    virtual void getTunerRange(int *low, int *high) = 0;
    virtual void setChannel(int input) = 0;
    virtual void setChannelNorm(int norm) = 0;
    virtual int getTunerSignal() = 0;

    int largestWidth() const { return maxWidth_; }
    int largestHeight() const { return maxHeight_; }
    bool captureOn() const { return captureOn_; }
    bool cursorHiding() const { return cursorHiding_; }
    int audioMode() const { return audioMode_; }
    bool hasVolumeControl() const { return hasVolume_; }
    void setPopupMenu(QMenu *menu) { popup_ = menu; }
    void setRefreshAfterMoves(bool on) { refreshAfterMoves_ = on; }
    bool refreshAfterMoves() const { return refreshAfterMoves_; }
    void setNoRefreshAfterClipChanges(bool on) { noRefreshAfterClips_ = on; }
    bool noRefreshAfterClipChanges() const { return noRefreshAfterClips_; }
    void setRefreshInterval(int ms) { refreshInterval_ = ms; }
    int refreshInterval() const { return refreshInterval_; }
    bool refreshTimerIdle() const { return !refreshTimer_.isActive(); }
    int osdLevel() const { return osdLevel_; }
    // The dialogs that try values out on the card go around the screen:
    // after them the next channel applies every value again.
    void forgetAppliedValues()
    {
        frequency_ = input_ = norm_ = brightness_ = contrast_ = color_ = hue_ = kUnset;
    }
    QLabel *osdLabel() const { return label_; }

  public Q_SLOTS:
    virtual void showOSDSLOT(channel *c) = 0;
    virtual void showOSDSLOT(const char *text) = 0;
    virtual void enableOSDSLOT(int level);
    virtual void changeCaptureSLOT(int on);
    virtual void changeFrequencySLOT(int frequency) = 0;
    virtual void changeBrightnessSLOT(int value) = 0;
    virtual void changeContrastSLOT(int value) = 0;
    virtual void changeColorSLOT(int value) = 0;
    virtual void changeHueSLOT(int value) = 0;
    virtual void changeSourceSLOT(int input) = 0;
    virtual void changeNormSLOT(int norm) = 0;
    virtual void changeChannelValuesSLOT(channel *c, int index) = 0;
    virtual void toggleAudioMuteSLOT() = 0;
    virtual void changeAudioVolumeSLOT(int left, int right) = 0;
    virtual void changeAudioModeSLOT(int mode) = 0;
    virtual void toggleMouseCursorHidingSLOT();
    virtual void snapShotSLOT(const char *prefix, int fixed, int width, int height, int format,
                              int quality) = 0;
    virtual void postInit();
    virtual void Shellx11EventSLOT(xcb_generic_event_t *event) = 0;
    virtual void refreshTVActionSLOT() = 0;
    virtual void autoDetectAudioModeSLOT() = 0;
    virtual void unShowOSDSLOT();
    virtual void setMuteStateAfterFChangeSLOT() = 0;
    virtual void mouseCursorOffTimerSLOT();

  Q_SIGNALS:
    void keyPressedSIGNAL(int key);
    void autoDetectAudioModeSIGNAL(int mode);
    void requestMixerMute(bool mute);
    void toggleTVonlySIGNAL();
    void fullScreenRequest();

  protected:
    // The on-screen label's font.
    static QFont osdFont();
    virtual void captureOnOff(bool on) = 0;
    virtual void overlayOnOff(bool on) = 0;
    virtual void initScreen();
    virtual void cleanupScreen() = 0;
    virtual void refresh() = 0;
    virtual void readMaxSize() = 0;
    virtual void restartRefreshTimer() = 0;
    virtual void applyClips(int count) = 0;
    virtual int computeClips(bool useGiven, int x, int y, int width, int height, int xOffset,
                             int yOffset) = 0;

    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Shows the cursor again and restarts its timer (pointer motion).
    void pointerMoved();

    QWidget *mainWindow_;
    QByteArray device_;
    int bpp_, palette_;
    bool startCapture_;
    bool captureOn_ = false;
    bool userMuted_ = false;
    int osdLevel_ = 0;
    bool osdShown_ = false;
    QLabel *label_ = nullptr;
    QPixmap title_;
    QTimer osdTimer_, refreshTimer_, muteTimer_, audioModeTimer_, cursorTimer_;
    int refreshInterval_ = 150, muteInterval_ = 300, osdInterval_ = 3000;
    bool cursorHiding_ = true, cursorShown_ = true;
    QCursor savedCursor_;
    int audioMode_ = 0;
    bool hasVolume_ = false;
    int maxWidth_ = 0, maxHeight_ = 0;
    // overlay book-keeping of the screens
    int visibility_ = 0; // 0 unobscured, 1 partly, 2 fully obscured
    bool mapped_ = true, dirty_ = true, grown_ = false;
    bool refreshSuspended_ = true, refreshAfterMoves_ = true, noRefreshAfterClips_ = false;
    int clipCount_ = 0, oldClipCount_ = 0;
    int clipXOffset_ = 0, clipYOffset_ = 0;
    QMenu *popup_ = nullptr;
    // full-screen viewport
    struct {
        bool enabled = false;
        int x = 0, y = 0, width = 0, height = 0, offset = 0, spare = 0, screen = 0;
        int viewX = 0, viewY = 0;
        bool pointerOnScreen = false;
    } fullScreen_;
    // the values last applied; unset ones are always applied
    static constexpr int kUnset = -0x7fffffff;
    int frequency_, input_, norm_ = kUnset, brightness_ = kUnset, contrast_ = kUnset,
                            color_ = kUnset, hue_ = kUnset;
};
