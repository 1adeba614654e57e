// The viewer's main window: a KXmlGuiWindow holding the TV screen as its
// central widget, the menu bar, the tool bar with the channel-number display
// and the status bar.  It owns the channel list and is the viewer's remote
// interface "TelvanIface" on the session bus.  Created by TVApplication,
// started once with startTV() after it is shown.  GUI thread.
//
// The slots and signals keep the viewer's published order.  The window's
// parts have sources of their own: channel switching (channels.cpp), the
// channel files, editing and the scan wizard (channelfiles.cpp), actions,
// full screen and sound.
#pragma once

#include "telvaniface.h"

#include <KXmlGuiWindow>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <vector>

class ChannelList;
class KActionMenu;
class KConfig;
class KDE2DockWidget;
class KSelectAction;
class KToggleAction;
class QAction;
class QLCDNumber;
class QLabel;
class QMenu;
class QToolButton;
class c2freq;
class c2opts;
class c2prog;
class channel;
class ctab;
class ofullscreen;
class ogeneral;
class omixdev;
class osnapshot;
class otab;
class rcfile;
class telvanScanWizard;
class telvanScreenWidget;

typedef union _XEvent XEvent;
Q_DECLARE_OPAQUE_POINTER(XEvent *)

// The kinds of keys of an infrared remote control; this viewer reads no
// remote, so its slots for them do nothing.
struct KCodeEntry {
    enum codeType { Key, Special };
};

// The command-line values the window reads (the application's parser).
struct TelvanCommandLine {
    QString bpp, palette, shift, device = QStringLiteral("/dev/video0");
    bool xfree = true, usexv = false;
};

class telvanMainWidget : public KXmlGuiWindow, public TelvanIface
{
    Q_OBJECT
  public:
    telvanMainWidget(rcfile *config, const TelvanCommandLine &commandLine,
                     QWidget *parent = nullptr, const char *name = nullptr);
    ~telvanMainWidget() override;

    void startTV();
    telvanScreenWidget *screen() const { return screen_; }
    ChannelList *channelList() const { return channels_; }
    ctab *channelSetup() const { return setup_; }
    c2prog *programPage() const { return program_; }
    c2freq *frequencyPage() const { return frequency_; }
    c2opts *picturePage() const { return picture_; }
    telvanScanWizard *scanWizard() const { return wizard_; }
    otab *options() const { return options_; }
    ogeneral *generalPage() const { return general_; }
    osnapshot *snapshotPage() const { return snapshot_; }
    ofullscreen *screenPage() const { return screenPage_; }
    omixdev *mixerPage() const { return mixerPage_; } // none without a mixer
    const channel *channelClipboard() const { return clipboard_; }
    bool captureIsOn() const { return captureOn_; }
    // The button of an action on the tool bar "mainToolBar"; none when the
    // action is not on it.
    QToolButton *getToolBarButton(QAction *action);

    // TelvanIface (fullScreen and disableFullScreen are slots below)
    bool isFullScreen() override { return fullScreenOn_; }
    void channelUp() override;
    void channelDown() override;
    void channelPrevious() override;
    void switchToChannel(int channel) override;

    // The caption name of an audio mode (0 to 8), none outside.
    static const char *audioModeCaptionName(int mode);

  public Q_SLOTS:
    void disableScreenSaverSLOT(bool disable);
    void fullScreen() override;
    void disableFullScreen() override;
    void toggleFullScreen();
    void hide();
    void show();
    void audioModeChangedSLOT(int mode);
    void volumeUpSLOT();
    void volumeDownSLOT();
    void volumeSLOT(int left, int right);
    void volMuteChangedExtSLOT(bool muted);
    void channelUpSLOT();
    void channelDownSLOT();
    void channelChangedSLOT();
    void channelPreviousSLOT();
    void enableChannelUp();
    void enableChannelDown();
    void addChannelSLOT();
    void editChannelSLOT();
    void deleteChannelSLOT();
    void copyChannelSLOT();
    void pasteChannelSLOT();
    void channelBoxDownSLOT();
    void mixerDown(int device);

  protected Q_SLOTS:
    void keyPressedSLOT(int key);
    void userKeysConfigSLOT();
    void closeRequestSLOT();
    void configureToolbars() override;
    void ircCodesConfigSLOT() {}
    void displaySpecialKeySLOT(KCodeEntry::codeType, int) {}
    void switchToChannelSLOT(int n);
    void setupSLOT();
    void naSLOT();
    void videoClipSLOT();
    void propertiesSLOT() {}
    void captureToggleSLOT();
    void screenShotSLOT();
    void volMuteChangedSLOT();
    void mixerSLOT();
    void setAudioModeSLOT(bool on);
    void adjustAspectRatioSLOT();
    void sizemenuSLOT(int item);
    void fullSizeSLOT(int width, int height);
    void scanChannelsSLOT();
    void readyScanChannelsSLOT();
    void newChannelsSLOT();
    void saveChannelsSLOT();
    void saveChannelsAsSLOT();
    void loadChannelsSLOT();
    void importXAWTVChannelsSLOT();
    void importXTVSCREENChannelsSLOT();
    void defaultTabSLOT();
    void applyTabSLOT();
    void cancelTabSLOT();
    void defaultMtabSLOT();
    void applyMtabSLOT();
    void cancelMtabSLOT() {}
    void saveRCSLOT();
    void toggleToolBarSLOT();
    void toggleMenuBarSLOT();
    void toggleStatusBarSLOT();
    void mousecursorToggleSLOT();
    void alwaysOnTopSLOT();
    void dockSLOT(bool on);
    void toggleChannelBoxSLOT();
    void toggleTVonlySLOT();
    void vtxSLOT() {}
    void dataReceivedSLOT(int) {}
    void showInfoSLOT();
    bool x11Event(XEvent *event);

  private Q_SLOTS:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void updateRects();
    void saveProperties(KConfig *config);
    void readProperties(KConfig *) {}
    void keyTimerSLOT();

  Q_SIGNALS:
    void captureToggleSIGNAL(int on);
    void audioModeChangedSIGNAL(int mode);
    void audioMuteToggledSIGNAL();
    void volumeChangedSIGNAL(int left, int right);
    void channelChangedSIGNAL();
    void volMuteChangedSIGNAL(bool muted);
    void newChannelListSIGNAL(ChannelList *list);
    void toggleChannelBoxSIGNAL(QPoint *at);
    void toggleVClipSIGNAL();
    void toggleMixerBoxSIGNAL(int device);
    void x11EventSIGNAL(XEvent *event);

  protected:
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;
    void saveProperties(KConfigGroup &group) override;
    void readProperties(const KConfigGroup &) override {}

  private:
    void setupActions();
    void buildStatusBar();
    // Replaces the list with the file's channels; an imported file is only
    // read, never written.
    void loadChannelFile(const QString &path, bool importing);
    void saveChannelFile(const QString &path, bool newName);
    channel *defaultChannel() const;
    void showSetup(const QString &caption);
    void loadOptions();
    void announceList();
    // A file chosen in a non-native file dialog; empty when none is.
    QString chooseFile(bool save, const QString &folder, const QString &filter,
                       const QString &caption);
    void startTunerprep(int bpp, int shift);
    void setCaptionFor(const QString &name, const char *modeText);
    void endNumberEntry();
    void numberKey(int digit);
    void makeDockIcon();
    void detectVidMode();
    void setStatusText(int item, const QString &text);
    void captionWithAudioMode();
    int numberAfterLastUnderscore(const QObject *sender) const;
    void repaintUnder();
    // The bars' extra width and height around the screen (floating or
    // hidden bars add nothing).
    QSize barsExtent() const;
    void toggleHorizontalBar(QWidget *bar);

    rcfile *config_;
    telvanScreenWidget *screen_ = nullptr;
    ChannelList *channels_ = nullptr;
    int previousChannel = -1;
    channel *clipboard_ = nullptr;
    bool clipboardFromCopy_ = false;
    ctab *setup_ = nullptr;
    c2prog *program_ = nullptr;
    c2freq *frequency_ = nullptr;
    c2opts *picture_ = nullptr;
    telvanScanWizard *wizard_ = nullptr;
    otab *options_ = nullptr;
    ogeneral *general_ = nullptr;
    osnapshot *snapshot_ = nullptr;
    ofullscreen *screenPage_ = nullptr;
    omixdev *mixerPage_ = nullptr;
    QPointer<KDE2DockWidget> dock_;

    // actions kept by the window
    KToggleAction *progBrowser_ = nullptr, *tvCapture_ = nullptr, *tvFullScreen_ = nullptr,
                  *audioMute_ = nullptr, *showMenuBar_ = nullptr, *showToolBar_ = nullptr,
                  *showStatusBar_ = nullptr, *hideAll_ = nullptr;
    KSelectAction *tvSetSize_ = nullptr;
    QAction *channelDownAction_ = nullptr, *channelUpAction_ = nullptr, *volDownAction_ = nullptr,
            *volUpAction_ = nullptr;
    QList<QAction *> mixerActions_, audioModeActions_;
    QLCDNumber *lcd_ = nullptr;
    QMenu *popup_ = nullptr;

    QTimer keyTimer_;
    int firstDigit = -1, secondDigit = -1;
    bool channelUpLocked = false, channelDownLocked = false;

    bool fullScreenOn_ = false, vidModeUsable_ = false, modeSwitched_ = false;
    bool captureOn_ = false;
    bool settingsChanged_ = false, editing_ = false, muteReentry_ = false;
    QString lastChannelFile_;
    QString screenSaverApp_, screenSaverObject_; // empty: the X screen saver
    unsigned screenSaverCookie_ = 0;             // of the desktop saver's inhibit
    bool muteSync = false;
    struct {
        int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    } savedSaver_;
    bool inSizeMenu_ = false, resizeRetried_ = false;
    struct {
        unsigned long state = 0;
        int type = 0, desktop = 0;
        bool onAllDesktops = false;
        QRect geometry;
    } savedWindow_;
    QStringList modeSizes_; // "%d x %d" of the display's mode lines
    struct ModeLine {
        int width, height;
    };
    std::vector<ModeLine> modeLines_; // the display's, the one in use first
    int bpp_ = 0, palette_ = 0, shift_ = 0;
    TelvanCommandLine commandLine_;
};
