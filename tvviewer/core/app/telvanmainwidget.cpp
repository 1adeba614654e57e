// The main window's construction, start, options plumbing, closing and
// destruction.  Channel switching is in channels.cpp, the actions in
// actions.cpp.
#include "telvanmainwidget.h"

#include "channel.h"
#include "channelsetup.h"
#include "kde2dockwidget.h"
#include "messages.h"
#include "mixer.h"
#include "options.h"
#include "rcfile.h"
#include "scanwizard.h"
#include "telvanscreen_v4l.h"
#include "telvanscreen_xv.h"

#include <KActionCollection>
#include <KConfigGroup>
#include <KLocalizedString>
#include <KMessageBox>
#include <KSelectAction>
#include <KSharedConfig>
#include <KToggleAction>
#include <KToolBar>
#include <KWindowSystem>
#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QToolBar>
#include <QWheelEvent>
#include <xcb/xcb.h>

namespace msg = telvan_msg;

namespace
{

// A number of the command line, 0 when it is none.
int number(const QString &text)
{
    bool ok = false;
    // An option that was not given is an empty string and yields 0 like "16x" does; callers treat
    // 0 as "not set".
    int value = text.toInt(&ok);
    return ok ? value : 0;
}

} // namespace

// The status bar's items, by their numbers.
enum StatusItem {
    // The numbers become the label names "status_1" to "status_8". sound.cpp writes to items 4 and
    // 6 by bare number, the snapshot counter and the volume, so a new item belongs at the end.
    kFileLabel = 1,
    kFileName,
    kSnapLabel,
    kSnapCounter,
    kVolumeLabel,
    kVolume,
    kSizeLabel,
    kSize
};

// The order of the steps matters. The actions exist before the bars and check marks that use them,
// and the screen before the dialogs that ask it for its abilities. The signals are connected last,
// so whatever is emitted earlier does not reach the screen; startTV sends the important ones
// again.
telvanMainWidget::telvanMainWidget(rcfile *config, const TelvanCommandLine &commandLine,
                                   QWidget *parent, const char *name)
    : KXmlGuiWindow(parent, Qt::CustomizeWindowHint | Qt::Window | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                Qt::WindowCloseButtonHint),
      config_(config), commandLine_(commandLine)
{
    if (name)
        setObjectName(QLatin1String(name));
    // 2. the configuration, an empty channel list, the flags
    channels_ = new ChannelList(QString(), true);
    // Starts from the configured wish; startTV passes it to the screen once that is connected.
    captureOn_ = config_->capture;

    // 3.-4.
    setupActions();
    setPlainCaption(i18n("Telvan ") + QLatin1String(msg::version));

    // 5. the dock icon
    if (config_->ol_allowdocking)
        makeDockIcon();

    // 6.-7.
    setWindowIconText(i18n("Telvan"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("telvan_48x48")));
    setToolTipsEnabled(config_->ol_tooltips != 0);

    // 8.
    detectVidMode();

    // 9.-10.
    buildStatusBar();
    // The list owns its channels from here on and deletes them with itself.
    channels_->setAutoDelete(true);
    loadChannelFile(config_->dataDirPath + QLatin1Char('/') + config_->channelListName, false);

    // 11. the bars
    if (config_->ol_allbar == 0) {
        // With all bars off the three single entries are disabled too, while their own settings
        // stay untouched in the configuration.
        menuBar()->hide();
        toolBar()->hide();
        statusBar()->hide();
        showMenuBar_->setEnabled(false);
        showToolBar_->setEnabled(false);
        showStatusBar_->setEnabled(false);
    } else {
        if (!config_->ol_menubar)
            menuBar()->hide();
        if (!config_->ol_toolbar)
            toolBar()->hide();
        if (!config_->ol_statusbar)
            statusBar()->hide();
    }
    // A bar counts as shown only if its own setting and the common one are both on: menu bar 1
    // with all bars 0 leaves the entry unticked.
    showMenuBar_->setChecked(config_->ol_menubar && config_->ol_allbar);
    showToolBar_->setChecked(config_->ol_toolbar && config_->ol_allbar);
    showStatusBar_->setChecked(config_->ol_statusbar && config_->ol_allbar);
    hideAll_->setChecked(config_->ol_allbar == 0);

    // 12. the size
    if (config_->ol_restore) {
        // The destructor stores pos() and size() in this rectangle, so it is put back with move
        // and resize, not as an inner geometry.
        resize(config_->ol_geometry.size());
        move(config_->ol_geometry.topLeft());
    } else {
        // A 400 by 300 picture plus the height of each bar that is switched on; with only a status
        // bar of 22 pixels the window becomes 400 by 322.
        int height = 300;
        if (config_->ol_statusbar)
            height += statusBar()->sizeHint().height();
        if (config_->ol_toolbar)
            height += toolBar()->sizeHint().height();
        if (config_->ol_menubar)
            height += menuBar()->sizeHint().height();
        resize(400, height);
    }
    setMinimumSize(160, 120);
    // Tells Qt not to clear the window before painting, which would flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    update();

    // 13. the command line
    shift_ = number(commandLine_.shift);
    // Both ends are allowed. 9000 gives a warning and goes on as 0, which leaves the shift option
    // out of the tunerprep call.
    if (shift_ < -8192 || shift_ > 8192) {
        qWarning(msg::shift_range, shift_);
        shift_ = 0;
    }
    bpp_ = number(commandLine_.bpp);
    // 0 passes silently as "not given"; 12 would warn and become 0.
    if (bpp_ != 0 && bpp_ != 8 && bpp_ != 15 && bpp_ != 16 && bpp_ != 24 && bpp_ != 32) {
        qWarning(msg::bpp_values, bpp_);
        bpp_ = 0;
    }
    palette_ = number(commandLine_.palette);
    // main gives this option the default "/dev/video0", so the configured name is replaced on
    // every start. It has to happen before tunerprep and the screen, which both read
    // bttvDeviceName.
    config_->bttvDeviceName = commandLine_.device;
    // Comes after detectVidMode so that -x wins over what was detected, and before the screen
    // page, which gets the mode list only if this flag is still set.
    if (!commandLine_.xfree)
        vidModeUsable_ = false;

    // 14. the frame buffer for the card
    startTunerprep(bpp_, shift_);

    // 15.-16. the screen
    QByteArray device = config_->bttvDeviceName.toLocal8Bit();
    // Both classes are used through the common telvanScreenWidget interface; screenShotSLOT casts
    // back to the overlay class where it needs the snapshot counter.
    if (commandLine_.usexv)
        screen_ = new TelvanScreen_xv(this, "telvanScreen", false, device.constData(), bpp_,
                                      palette_, 772, 0);
    else
        screen_ = new TelvanScreen_v4l(this, "telvanScreen", false, device.constData(), bpp_,
                                       palette_, 772, 0);
    screen_->setPopupMenu(popup_);
    // The on-screen display stays off until startTV has run postInit, and only then gets the
    // configured level.
    screen_->enableOSDSLOT(0);
    connect(screen_, &telvanScreenWidget::fullScreenRequest, this,
            &telvanMainWidget::toggleFullScreen);
    screen_->setOverlayFormat(palette_);

    // 17.
    if (config_->alwaysOnTop)
        KWindowSystem::setState(winId(), NET::KeepAbove);

    // 18.
    setCentralWidget(screen_);
    // Called directly because audioModeChangedSIGNAL is not connected yet. Mode 2 is stereo, and
    // the menu then marks the mode the screen really reports.
    screen_->changeAudioModeSLOT(2);
    for (QAction *mode : qAsConst(audioModeActions_))
        if (mode->data().toInt() == screen_->audioMode())
            mode->setChecked(true);

    // 19.-20. The desktop's screen saver, when the session has one.
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    // Without a session bus interface() returns null, and the X saver is used as if no service
    // were registered.
    if (bus && bus->isServiceRegistered(QLatin1String(msg::screen_saver_service))) {
        // Being non-empty is what sends disableScreenSaverSLOT down the D-Bus path.
        screenSaverApp_ = QLatin1String(msg::screen_saver_service);
        screenSaverObject_ = QLatin1String(msg::screen_saver_object);
        qDebug("%s", msg::screen_saver_found);
        qDebug("DCOP interface: '%s/%s'", qPrintable(screenSaverApp_),
               qPrintable(screenSaverObject_));
    } else {
        qDebug("%s", msg::no_screen_saver);
    }
    // Has to follow the search above, or the X saver would be switched off where the desktop's
    // saver is in charge.
    if (config_->ScreenSaverMode == QLatin1String("Always"))
        disableScreenSaverSLOT(true);

    // 21. the channel-setup dialog
    setup_ = new ctab(nullptr, nullptr);
    program_ = new c2prog(config_, setup_);
    frequency_ = new c2freq(config_, setup_);
    picture_ = new c2opts(setup_);
    setup_->addTab(program_, i18n("&Program"));
    setup_->addTab(frequency_, i18n("&Frequency"));
    setup_->addTab(picture_, i18n("&Options"));
    // 22. the options dialog
    options_ = new otab(nullptr, "otab");
    general_ = new ogeneral(options_, "gen");
    snapshot_ = new osnapshot(options_, "ss");
    // A null list tells the page that there are no VidMode resolutions to offer.
    screenPage_ = new ofullscreen(options_, "fs", vidModeUsable_ ? &modeSizes_ : nullptr);
    options_->addTab(general_, i18n("&General"));
    options_->addTab(snapshot_, i18n("S&nap Shot"));
    options_->addTab(screenPage_, i18n("&Screen"));
    // Without a mixer device the page is not made, which is why loadOptions and applyMtabSLOT test
    // mixerPage_ first.
    if (mixer::scanDevices() > 0) {
        mixerPage_ =
            new omixdev(options_, nullptr, config_->mixerDeviceName, screen_->hasVolumeControl());
        options_->addTab(mixerPage_, i18n("&Mixer"));
    }

    // 23.
    connect(screen_, &telvanScreenWidget::keyPressedSIGNAL, this,
            &telvanMainWidget::keyPressedSLOT);
    connect(screen_, &telvanScreenWidget::autoDetectAudioModeSIGNAL, this,
            &telvanMainWidget::audioModeChangedSLOT);
    connect(screen_, &telvanScreenWidget::toggleTVonlySIGNAL, this,
            &telvanMainWidget::toggleTVonlySLOT);
    connect(this, &telvanMainWidget::channelChangedSIGNAL, this,
            &telvanMainWidget::channelChangedSLOT);
    connect(this, &telvanMainWidget::captureToggleSIGNAL, screen_,
            &telvanScreenWidget::changeCaptureSLOT);
    connect(this, &telvanMainWidget::audioModeChangedSIGNAL, screen_,
            &telvanScreenWidget::changeAudioModeSLOT);
    connect(this, &telvanMainWidget::audioMuteToggledSIGNAL, screen_,
            &telvanScreenWidget::toggleAudioMuteSLOT);
    connect(this, &telvanMainWidget::volumeChangedSIGNAL, screen_,
            &telvanScreenWidget::changeAudioVolumeSLOT);
    // Only the pointer type changes here: nativeEvent put an xcb event behind the XEvent pointer,
    // and this cast restores its real type.
    connect(this, &telvanMainWidget::x11EventSIGNAL, screen_, [this](XEvent *event) {
        screen_->Shellx11EventSLOT(reinterpret_cast<xcb_generic_event_t *>(event));
    });
    // Keeps the two channel pages in step: what is chosen on the program page changes range and
    // value on the frequency page.
    connect(program_, &c2prog::newRangeSIGNAL, frequency_, &c2freq::newRangeSLOT);
    connect(program_, &c2prog::frequencyChangedSIGNAL, frequency_, &c2freq::frequencyChangedSLOT);
    connect(setup_, &ctab::applyButtonPressed, this, &telvanMainWidget::applyTabSLOT);
    connect(setup_, &ctab::cancelButtonPressed, this, &telvanMainWidget::cancelTabSLOT);
    connect(setup_, &ctab::defaultButtonPressed, this, &telvanMainWidget::defaultTabSLOT);
    connect(options_, &otab::applyButtonPressed, this, &telvanMainWidget::applyMtabSLOT);
    connect(options_, &otab::cancelButtonPressed, this, &telvanMainWidget::cancelMtabSLOT);
    connect(options_, &otab::defaultButtonPressed, this, &telvanMainWidget::defaultMtabSLOT);
    // Fires once per start, so keyTimerSLOT runs after a pause and not over and over.
    keyTimer_.setSingleShot(true);
    connect(&keyTimer_, &QTimer::timeout, this, &telvanMainWidget::keyTimerSLOT);
}

// Full screen is left first, so that the geometry recorded is the normal window's. The
// configuration is filled and the channels saved while bars and list still exist, and the objects
// are deleted last.
telvanMainWidget::~telvanMainWidget()
{
    // 1.-2.
    if (fullScreenOn_)
        disableFullScreen();
    // 3.
    config_->ol_geometry = QRect(pos(), size());
    config_->ol_toolbar = toolBar()->isVisible();
    config_->ol_menubar = menuBar()->isVisible();
    config_->ol_statusbar = statusBar()->isVisible();
    // The current index, which must be read before the channel list is deleted below.
    config_->ol_channel = channels_->at();
    // 4.
    if (config_->autosave)
        channels_->saveAs(config_->dataDirPath + QLatin1Char('/') + config_->channelListName);
    // 5.
    disableScreenSaverSLOT(false);
    // 6.
    delete program_;
    // Each page goes before its dialog; a deleted child leaves its parent's list, so the dialog
    // does not delete it a second time. Null pointers, such as a mixer page never made, are
    // harmless here.
    delete picture_;
    delete frequency_;
    delete setup_;
    delete mixerPage_;
    delete snapshot_;
    delete general_;
    delete options_; // with the screen page
    delete wizard_;
    delete screen_;
    // nativeEvent tests this pointer, so a window event arriving during the rest of the teardown
    // is not passed to the deleted screen.
    screen_ = nullptr;
    delete channels_;
    delete clipboard_;
    delete dock_;
    delete popup_; // a menu without parent
}

// Called at start and again from applyMtabSLOT when docking is turned on while the viewer runs.
void telvanMainWidget::makeDockIcon()
{
    dock_ = new KDE2DockWidget(this, "KDE2DockWidget");
    connect(dock_, &KDE2DockWidget::fullScreenRequest, this, &telvanMainWidget::toggleFullScreen);
    connect(dock_, &KDE2DockWidget::channelsRequest, this, &telvanMainWidget::toggleChannelBoxSLOT);
    dock_->dock();
}

// Creates a caption and a value label for each item. The values start as placeholders; the file
// name is filled in at the end, and volume and snapshot count come later through setStatusText.
void telvanMainWidget::buildStatusBar()
{
    const struct {
        StatusItem id;
        QString text;
    } items[] = {
        {kFileLabel, i18n("File:")},      {kFileName, QStringLiteral("WWWWWWWW")},
        {kSnapLabel, i18n("Snap Shot:")}, {kSnapCounter, QStringLiteral("0000")},
        {kVolumeLabel, i18n("Volume:")},  {kVolume, QStringLiteral("00%")},
        {kSizeLabel, i18n("Size:")},      {kSize, QStringLiteral("000x000")},
    };
    for (const auto &item : items) {
        auto *label = new QLabel(item.text, statusBar());
        // Must stay the same pattern as in setStatusText, or the label is no longer found and its
        // updates vanish without a message.
        label->setObjectName(QStringLiteral("status_%1").arg(int(item.id)));
        statusBar()->addWidget(label, 0);
    }
    if (auto *file = statusBar()->findChild<QLabel *>(QStringLiteral("status_%1").arg(kFileName)))
        file->setText(config_->channelListName);
}

// tunerprep is started with an argument list, never through a shell, so a
// device path reaches it as one name whatever it holds.
void telvanMainWidget::startTunerprep(int bpp, int shift)
{
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-l"), config_->bttvDeviceName};
    // Zero means not given and leaves the option out: depth 16 and shift 0 yield "-q -l
    // /dev/video0 -b 16".
    if (bpp)
        arguments << QStringLiteral("-b") << QString::number(bpp);
    if (shift)
        arguments << QStringLiteral("-s") << QString::number(shift);
    QProcess tunerprep;
    // Lets the helper's own messages appear where the viewer's go.
    tunerprep.setProcessChannelMode(QProcess::ForwardedChannels);
    tunerprep.start(QStringLiteral("tunerprep"), arguments);
    // -1 waits without a time limit. If the program cannot be started, the viewer warns and
    // carries on with the frame buffer as it is.
    if (!tunerprep.waitForStarted(-1)) {
        qWarning("%s", msg::tunerprep_not_started);
        return;
    }
    // The screen is created right after this call, so the helper has to be finished by then.
    // Destroying the QProcess while it still ran would also kill it.
    tunerprep.waitForFinished(-1);
    // A crash and a non-zero exit code are treated alike: a warning, and the start goes on.
    if (tunerprep.exitStatus() != QProcess::NormalExit || tunerprep.exitCode() != 0)
        qWarning("%s", msg::tunerprep_trouble);
}

// The second half of the start, once the window is built. It repeats the list and channel signals
// that found no listener during construction, and sets volume, mute and capture to the configured
// state.
void telvanMainWidget::startTV()
{
    Q_EMIT newChannelListSIGNAL(channels_);
    // The arguments are ignored; the call fills the volume label from the configuration.
    volumeSLOT(0, 0);
    if (config_->unmuted == 0) {
        audioMute_->setChecked(true);
        Q_EMIT audioMuteToggledSIGNAL();
    }
    if (!channels_->isEmpty())
        Q_EMIT channelChangedSIGNAL();
    // Must precede the on-screen display, which was held back in the constructor until now.
    screen_->postInit();
    screen_->enableOSDSLOT(config_->fs_infooverlay);
    if (config_->capture)
        Q_EMIT captureToggleSIGNAL(captureOn_);
    if (config_->og_first_time) {
        // Cleared before the scan so that the first-start scan comes up only once.
        config_->og_first_time = 0;
        scanChannelsSLOT();
    }
}

void telvanMainWidget::channelBoxDownSLOT()
{
    qDebug("telvanMainWidget::channelBoxDownSLOT");
    progBrowser_->setChecked(false);
}

void telvanMainWidget::toggleChannelBoxSLOT()
{
    // Position 3 puts the channel box to the right of the window. QRect::right() is the last pixel
    // inside, so 1 reaches the edge and 6 is the gap: a frame at x 100, 400 wide, gives 499 + 7 =
    // 506.
    if (config_->autoplaceChannelBox && config_->posOfChannelBox == 3) {
        QPoint at(frameGeometry().right() + 1 + 6, frameGeometry().top());
        // The point is a local variable, so a receiver has to use it during the emit and may not
        // keep the address. Null in the other branch means that no place is given.
        Q_EMIT toggleChannelBoxSIGNAL(&at);
    } else {
        Q_EMIT toggleChannelBoxSIGNAL(nullptr);
    }
}

void telvanMainWidget::keyPressedSLOT(int key)
{
    qWarning("main: key pressed in tv screen, key: %d", key);
}

// Copies the configuration into the pages, overwriting anything typed there and not applied.
void telvanMainWidget::loadOptions()
{
    general_->setData(config_);
    snapshot_->setData(config_);
    screenPage_->setData(config_);
    if (mixerPage_)
        mixerPage_->setData(config_);
}

void telvanMainWidget::setupSLOT()
{
    // Refilled at each opening, so edits abandoned earlier do not show up again.
    loadOptions();
    options_->show();
}

void telvanMainWidget::defaultMtabSLOT()
{
    // Returns the pages to the values now in force in the configuration; nothing in the
    // configuration changes.
    loadOptions();
}

// Takes each page's values into the configuration in memory and then puts those with a visible
// effect into force. Nothing is written to disk here; saveRCSLOT and saveProperties do that.
void telvanMainWidget::applyMtabSLOT()
{
    rcfile &c = *config_;
    // Without a mixer page the sound settings keep their present values.
    if (mixerPage_) {
        const telvanSettings &m = *mixerPage_->data();
        c.vol_right = m.vol_right;
        c.use_tv_volume = m.use_tv_volume;
        c.use_master_volume = m.use_master_volume;
        c.mixerDevice = m.mixerDevice;
        c.focusmute = m.focusmute;
    }
    const telvanSettings &ss = *snapshot_->data();
    c.ss_fixed = ss.ss_fixed;
    c.ss_width = ss.ss_width;
    c.ss_height = ss.ss_height;
    c.ss_format = ss.ss_format;
    // Comes from directory(), not from the page's data; screenShotSLOT later appends "image" to it
    // directly.
    c.ss_prefix = snapshot_->directory();
    c.ss_quality = ss.ss_quality;
    const telvanSettings &fs = *screenPage_->data();
    c.autoar = fs.autoar;
    c.fixar = fs.fixar;
    c.aspect_ratio = fs.aspect_ratio;
    const telvanSettings &g = *general_->data();
    c.capture = g.capture;
    c.autosave = g.autosave;
    c.ScreenSaverMode = g.ScreenSaverMode;
    c.ol_restore = g.ol_restore;
    c.posOfChannelBox = g.posOfChannelBox;
    c.autoplaceChannelBox = g.autoplaceChannelBox;
    c.ol_channel = g.ol_channel;
    c.ol_tooltips = g.ol_tooltips;
    c.ol_allowdocking = g.ol_allowdocking;
    c.fs_res = fs.fs_res;
    c.fs_infooverlay = fs.fs_infooverlay;
    c.fs_switch_res = fs.fs_switch_res;

    screen_->enableOSDSLOT(c.fs_infooverlay);
    if (!c.ol_allowdocking)
        delete dock_;
    else if (!dock_)
        makeDockIcon();
    // Releases first and takes again only if the new mode calls for it. Otherwise a change from
    // "Always" to another mode would leave the saver blocked.
    disableScreenSaverSLOT(false);
    const QString &mode = c.ScreenSaverMode;
    if (mode == QLatin1String("Always") || (mode == QLatin1String("Fullscreen") && fullScreenOn_) ||
        (mode == QLatin1String("WindowVisible") && isVisible()))
        disableScreenSaverSLOT(true);
}

// Records the present state of the window and writes the whole configuration to disk.
void telvanMainWidget::saveRCSLOT()
{
    // -1 is a setting of its own and is kept; any other value is replaced by the channel now
    // chosen.
    if (config_->ol_channel != -1)
        config_->ol_channel = channels_->at();
    config_->ol_geometry = frameGeometry();
    config_->ol_toolbar = toolBar()->isVisible();
    config_->ol_menubar = menuBar()->isVisible();
    config_->ol_statusbar = statusBar()->isVisible();
    config_->writeConfig();
}

void telvanMainWidget::naSLOT()
{
    KMessageBox::information(this, i18n("This function is not available in this version!"),
                             i18n("Telvan") + QLatin1Char(' ') + QLatin1String(msg::version));
}

// The window never closes by itself. closeRequestSLOT either quits the application or, after
// Cancel, leaves everything as it was, and the event is refused in both cases.
void telvanMainWidget::closeEvent(QCloseEvent *event)
{
    closeRequestSLOT();
    event->ignore();
}

void telvanMainWidget::closeRequestSLOT()
{
    // With autosave on there is nothing to ask, as the destructor saves the channels anyway.
    if (settingsChanged_ && config_->autosave == 0) {
        int answer = KMessageBox::warningTwoActionsCancel(
            nullptr, i18n("Some program settings where changed.\nDo you want to save them?"),
            i18n("Telvan"), KGuiItem(i18n("&Save")), KGuiItem(i18n("&Don't save")),
            KStandardGuiItem::cancel());
        if (answer == KMessageBox::Cancel)
            return;
        if (answer == KMessageBox::PrimaryAction)
            saveChannelFile(config_->dataDirPath + QLatin1Char('/') + config_->channelListName,
                            false);
        // "&Don't save" ends without saving.
    }
    // Only ends the event loop; the window's state is recorded later, in the destructor.
    qApp->quit();
}

bool telvanMainWidget::x11Event(XEvent *event)
{
    auto *generic = reinterpret_cast<xcb_generic_event_t *>(event);
    // The top bit marks events sent by another client and is masked out: 0x93 becomes 0x13, which
    // is 19, the map notification.
    int type = generic->response_type & ~0x80;
    if (type == XCB_UNMAP_NOTIFY) {
        Q_EMIT x11EventSIGNAL(event);
    } else if (type == XCB_MAP_NOTIFY) {
        // The counterpart to hide(): capture starts again when the window is mapped, but only if
        // the user had it on.
        if (captureOn_)
            Q_EMIT captureToggleSIGNAL(1);
        screen_->updateOverlay(false);
        Q_EMIT x11EventSIGNAL(event);
    }
    // False means not consumed, so Qt still handles the event.
    return false;
}

// Picks the map and unmap notifications out of the native event stream. screen_ is null until the
// constructor has made it, and again near the end of the destructor. Each event still goes to the
// base class, which must see it.
bool telvanMainWidget::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    if (eventType == "xcb_generic_event_t" && isVisible() && screen_) {
        auto *event = static_cast<xcb_generic_event_t *>(message);
        int type = event->response_type & ~0x80;
        if (type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY)
            x11Event(reinterpret_cast<XEvent *>(event));
    }
    // The pointer is really an xcb event and x11Event casts it back, so no XEvent field may be
    // read on the way.
    return KXmlGuiWindow::nativeEvent(eventType, message, result);
}

void telvanMainWidget::wheelEvent(QWheelEvent *event)
{
    // One notch is 120 units: turning towards the user gives -120 / 4 = -30 and goes a channel up.
    if (event->angleDelta().y() / 4 < 0)
        channelUpSLOT();
    else
        channelDownSLOT();
}

// The whole configuration goes to the viewer's own file, not the session's.
void telvanMainWidget::saveProperties(KConfig *)
{
    config_->writeConfig();
}

// The session manager's variant; it hands over to the other overload, which never looks at its
// pointer, so null will do.
void telvanMainWidget::saveProperties(KConfigGroup &)
{
    saveProperties(static_cast<KConfig *>(nullptr));
}

const char *telvanMainWidget::audioModeCaptionName(int mode)
{
    static const char *const names[9] = {
        "autodetection", "mono", "stereo", "???", "language 1", "???", "???", "???", "language 2"};
    return mode >= 0 && mode <= 8 ? names[mode] : nullptr;
}
