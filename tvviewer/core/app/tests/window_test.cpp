// The main window in the test program's own application on the display
// fixture: its slots and signals in order, the action table, the action
// lists, the bars, channel switching (steps and their locks, number entry,
// the wheel, previous, the remote interface) and the close question.
#include "channel.h"
#include "fixture/display.h"
#include "merovia/emu.h"
#include "rcfile.h"
#include "telvanmainwidget.h"
#include "telvanscreenwidget.h"

#include <KActionCollection>
#include <KConfigGroup>
#include <KMessageBox>
#include <KSelectAction>
#include <KSharedConfig>
#include <KToolBar>
#include <KXMLGUIFactory>
#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>
#include <QX11Info>
#include <gtest/gtest.h>

#include <X11/Xlib.h> // after Qt and gtest

// Drives a real main window by keys, wheel events, actions, direct calls and slots invoked by
// name, and reads the results from its widgets and signals, from files, and from the emulator's
// log of device requests. A fixture first restarts the emulator and writes a configuration and,
// for most tests, a channel file; open() then reads that configuration back and starts the viewer.
// The configuration object is shared by test and window, so a value set after open() reaches the
// window directly, while one set before it has to be written to disk first. Results that arrive
// through the event loop are polled with a time limit.
extern fixture::Display *theDisplay;

namespace
{

// A channel file of n channels "P1" ... "Pn" on the emulated stations'
// frequencies and between them.
void writeChannels(const QString &path, int n)
{
    // The names count from one and the list from zero: "P1" is entry 0 and "P20" entry 19. The
    // tests below rely on this shift.
    ChannelList list(path, false);
    // The list owns the channels created below and deletes them when it goes out of scope.
    list.setAutoDelete(true);
    const int frequencies[] = {772, 884, 3508, 8000};
    for (int i = 0; i < n; i++) {
        QByteArray name = "P" + QByteArray::number(i + 1);
        // The first four entries take the fixed frequencies. From the fifth on the value is
        // computed, so i = 4 gives 1400 and i = 19 gives 2900, and no two entries share one.
        list.append(new channel(i < 4 ? frequencies[i] : 1000 + 100 * i, name.constData(), 254, 0,
                                0, 216, 0, 0, -1, "id"));
    }
    list.saveAs(path);
}

class Window : public testing::Test
{
  protected:
    // The order matters: the emulator starts afresh, the data directory entry is written before
    // rcfile is constructed, and seed() comes last because it uses config_ and its data directory.
    void SetUp() override
    {
        // The directory goes in front, so that its programs are found before installed ones of the
        // same name.
        qputenv("PATH", QByteArray(TUNERPREP_DIR) + ":" + qgetenv("PATH"));
        emu::restart();
        // the channel files are in the new place already: no moving question
        KConfigGroup(KSharedConfig::openConfig(QStringLiteral("telvanrc"), KConfig::NoGlobals),
                     "CONFIG__path_to_somewhere")
            .writeEntry("newStyleDataDir", true);
        config_.reset(new rcfile);
        // no first-start question, no wizard
        config_->og_first_time = 0;
        // Written even if seed() does nothing, because open() reads the configuration back from
        // disk.
        config_->writeConfig();
        seed();
    }
    // Hook for derived fixtures to add files and settings. It runs with config_ ready and before a
    // window exists.
    virtual void seed() {}
    // The window goes first because it was given a plain pointer to the configuration. A test that
    // never opened one deletes a null pointer, which does nothing.
    void TearDown() override
    {
        delete window_;
        config_.reset();
    }
    // Reads the configuration again, so that a setting changed only in memory before this call is
    // lost: tests call writeConfig() first. The window is on the display before startTV() runs.
    telvanMainWidget *open()
    {
        config_->readConfig();
        window_ = new telvanMainWidget(config_.get(), TelvanCommandLine{});
        window_->show();
        // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which does not
        // compile in a function that returns a pointer.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_));
        window_->startTV();
        return window_;
    }
    // Index into the channel list, counted from zero: channel number 12 is 11 here.
    int current() { return window_->channelList()->at(); }
    // Sends press and release to the window, then runs the pending events, so that the callers can
    // check the result on the next line.
    void press(int key)
    {
        QTest::keyClick(window_, Qt::Key(key));
        QApplication::processEvents();
    }

    std::unique_ptr<rcfile> config_;
    // Owned by the fixture and deleted in TearDown(). Whoever deletes it earlier has to set it to
    // null.
    telvanMainWidget *window_ = nullptr;
};

// Twenty channels, so that numbers of two digits exist and a first digit 1 or 2 may still be
// continued. The viewer starts on entry 0.
class Twenty : public Window
{
    void seed() override
    {
        writeChannels(config_->dataDirPath + "/default.ch", 20);
        config_->ol_channel = 0;
        config_->writeConfig();
    }
};

// Three channels are enough to tell next from previous and to reach the wrap at both ends in a few
// steps.
class Three : public Window
{
    void seed() override
    {
        writeChannels(config_->dataDirPath + "/default.ch", 3);
        config_->writeConfig();
    }
};

// Lists the signatures of one kind in the order of the meta object. Starting at methodOffset()
// leaves out what the base classes declare. A default argument would add a second, shorter
// signature to the list.
QStringList methods(const QMetaObject *meta, QMetaMethod::MethodType type)
{
    QStringList names;
    for (int i = meta->methodOffset(); i < meta->methodCount(); i++)
        if (meta->method(i).methodType() == type)
            names << QString::fromLatin1(meta->method(i).methodSignature());
    return names;
}

// The lists are compared whole, so that a method added, renamed, moved or given other parameters
// fails here. Tests below invoke several of these slots by name, where a wrong name gives only a
// warning at run time.
TEST(MetaObject, SlotsAndSignalsInTheirOrder)
{
    // Signatures are in moc's normalized form, without spaces or parameter names; a slot has to be
    // entered here the same way.
    const QStringList slotNames = {"disableScreenSaverSLOT(bool)",
                                   "fullScreen()",
                                   "disableFullScreen()",
                                   "toggleFullScreen()",
                                   "hide()",
                                   "show()",
                                   "audioModeChangedSLOT(int)",
                                   "volumeUpSLOT()",
                                   "volumeDownSLOT()",
                                   "volumeSLOT(int,int)",
                                   "volMuteChangedExtSLOT(bool)",
                                   "channelUpSLOT()",
                                   "channelDownSLOT()",
                                   "channelChangedSLOT()",
                                   "channelPreviousSLOT()",
                                   "enableChannelUp()",
                                   "enableChannelDown()",
                                   "addChannelSLOT()",
                                   "editChannelSLOT()",
                                   "deleteChannelSLOT()",
                                   "copyChannelSLOT()",
                                   "pasteChannelSLOT()",
                                   "channelBoxDownSLOT()",
                                   "mixerDown(int)",
                                   "keyPressedSLOT(int)",
                                   "userKeysConfigSLOT()",
                                   "closeRequestSLOT()",
                                   "configureToolbars()",
                                   "ircCodesConfigSLOT()",
                                   "displaySpecialKeySLOT(KCodeEntry::codeType,int)",
                                   "switchToChannelSLOT(int)",
                                   "setupSLOT()",
                                   "naSLOT()",
                                   "videoClipSLOT()",
                                   "propertiesSLOT()",
                                   "captureToggleSLOT()",
                                   "screenShotSLOT()",
                                   "volMuteChangedSLOT()",
                                   "mixerSLOT()",
                                   "setAudioModeSLOT(bool)",
                                   "adjustAspectRatioSLOT()",
                                   "sizemenuSLOT(int)",
                                   "fullSizeSLOT(int,int)",
                                   "scanChannelsSLOT()",
                                   "readyScanChannelsSLOT()",
                                   "newChannelsSLOT()",
                                   "saveChannelsSLOT()",
                                   "saveChannelsAsSLOT()",
                                   "loadChannelsSLOT()",
                                   "importXAWTVChannelsSLOT()",
                                   "importXTVSCREENChannelsSLOT()",
                                   "defaultTabSLOT()",
                                   "applyTabSLOT()",
                                   "cancelTabSLOT()",
                                   "defaultMtabSLOT()",
                                   "applyMtabSLOT()",
                                   "cancelMtabSLOT()",
                                   "saveRCSLOT()",
                                   "toggleToolBarSLOT()",
                                   "toggleMenuBarSLOT()",
                                   "toggleStatusBarSLOT()",
                                   "mousecursorToggleSLOT()",
                                   "alwaysOnTopSLOT()",
                                   "dockSLOT(bool)",
                                   "toggleChannelBoxSLOT()",
                                   "toggleTVonlySLOT()",
                                   "vtxSLOT()",
                                   "dataReceivedSLOT(int)",
                                   "showInfoSLOT()",
                                   "x11Event(XEvent*)",
                                   "closeEvent(QCloseEvent*)",
                                   "keyPressEvent(QKeyEvent*)",
                                   "resizeEvent(QResizeEvent*)",
                                   "moveEvent(QMoveEvent*)",
                                   "updateRects()",
                                   "saveProperties(KConfig*)",
                                   "readProperties(KConfig*)",
                                   "keyTimerSLOT()"};
    const QStringList signalNames = {"captureToggleSIGNAL(int)",
                                     "audioModeChangedSIGNAL(int)",
                                     "audioMuteToggledSIGNAL()",
                                     "volumeChangedSIGNAL(int,int)",
                                     "channelChangedSIGNAL()",
                                     "volMuteChangedSIGNAL(bool)",
                                     "newChannelListSIGNAL(ChannelList*)",
                                     "toggleChannelBoxSIGNAL(QPoint*)",
                                     "toggleVClipSIGNAL()",
                                     "toggleMixerBoxSIGNAL(int)",
                                     "x11EventSIGNAL(XEvent*)"};
    const QMetaObject &meta = telvanMainWidget::staticMetaObject;
    EXPECT_STREQ(meta.className(), "telvanMainWidget");
    EXPECT_EQ(methods(&meta, QMetaMethod::Slot), slotNames);
    EXPECT_EQ(methods(&meta, QMetaMethod::Signal), signalNames);
}

// Looks each action up by its name in the collection and compares text and shortcut. The table has
// to follow when an action gets another key.
TEST_F(Three, ActionTableWithTextsAndKeys)
{
    open();
    KActionCollection *actions = window_->actionCollection();
    const struct {
        const char *name, *text;
        // An empty sequence, written {} in the rows, demands that the action has no shortcut.
        QKeySequence key;
    } rows[] = {
        {"channel_previous", "Previous Channel", Qt::Key_Backspace},
        {"channels_new", "&New Channels", {}},
        {"channels_open", "&Open Channels...", {}},
        {"channels_import", "&Import Channels", {}},
        {"imp_xtvscreen", "&xtvscreen", {}},
        {"channels_save", "&Save Channels", {}},
        {"channels_save_as", "Save Channels &As...", {}},
        {"prog_browser", "&Browser...", Qt::Key_B},
        {"prog_new", "&New", Qt::CTRL | Qt::Key_N},
        {"prog_edit", "&Edit", Qt::CTRL | Qt::Key_E},
        {"prog_wizard", "&Wizard...", {}},
        {"tv_capture", "&Capture on", Qt::Key_C},
        {"tv_fullscreen", "&Full Screen", Qt::Key_F},
        {"tv_set_size", "S&et Size", {}},
        {"tv_fix_aspect", "Fix &Aspect Ratio", {}},
        {"tv_snapshot", "&Snap Shot", Qt::Key_S},
        {"tv_videoclip", "&Video Clip...", Qt::Key_V},
        {"audio_mute", "M&ute Sound", Qt::Key_M},
        {"mode_0", "&Autodetection", {}},
        {"mode_1", "&Mono", {}},
        {"mode_2", "&Stereo (NICAM)", {}},
        {"mode_3", "Language &1", {}},
        {"mode_4", "Language &2", {}},
        {"options_hide_all", "Hide All", {}},
        {"options_always_on_top", "Always On Top", Qt::CTRL | Qt::Key_A},
        {"channel_down", "Channel Down", Qt::Key_Down},
        {"channel_up", "Channel Up", Qt::Key_Up},
        {"audio_vol_down", "Volume Down", Qt::Key_Left},
        {"audio_vol_up", "Volume Up", Qt::Key_Right},
    };
    for (const auto &row : rows) {
        QAction *action = actions->action(QLatin1String(row.name));
        // Fatal, because the next lines use the pointer.
        ASSERT_TRUE(action) << row.name;
        // The desktop's accelerator manager may move the "&" of a text in a
        // menu it shows: the words are compared.
        EXPECT_EQ(action->text().remove('&'), QString::fromLatin1(row.text).remove('&'))
            << row.name;
        // shortcut() gives the primary key only; further keys of an action are not compared.
        EXPECT_EQ(action->shortcut(), row.key) << row.name;
    }
    // For these names only the presence in the collection is checked, not the text or the key.
    for (const char *standard :
         {"file_quit", "prog_cut", "prog_copy", "prog_paste", "options_show_menubar",
          "options_show_toolbar", "options_show_statusbar", "options_configure_keybinding",
          "options_configure_toolbars", "options_configure", "options_save_options"})
        EXPECT_TRUE(actions->action(QLatin1String(standard))) << standard;
    auto *sizes = qobject_cast<KSelectAction *>(actions->action(QStringLiteral("tv_set_size")));
    ASSERT_TRUE(sizes);
    // The order counts as well as the texts: sizemenuSLOT takes a position in this list. Position
    // 4, counted from zero, is "400 x 300", which the size test below uses.
    EXPECT_EQ(sizes->items(), QStringList({"160 x 120", "192 x 144", "320 x 240", "384 x 288",
                                           "400 x 300", "640 x 480", "768 x 576"}));
}

// The standard machine has two mixers: their actions and a separator go into
// the audio menu through the list "audio_mixer".
TEST_F(Three, MixerActionsAndTheExclusiveAudioModes)
{
    open();
    KActionCollection *actions = window_->actionCollection();
    QAction *mixer0 = actions->action(QStringLiteral("mixer_0"));
    QAction *mixer1 = actions->action(QStringLiteral("mixer_1"));
    ASSERT_TRUE(mixer0 && mixer1);
    // With no third action the number of mixers is exactly two.
    EXPECT_FALSE(actions->action(QStringLiteral("mixer_2")));
    EXPECT_EQ(mixer0->text().remove('&'), QStringLiteral("Mixer Emulated AC97 Mixer..."));
    // The menu comes from the XML GUI factory by its container name, so this also needs the
    // "audio" menu to be built for this window.
    auto *audio =
        qobject_cast<QMenu *>(window_->guiFactory()->container(QStringLiteral("audio"), window_));
    ASSERT_TRUE(audio);
    QList<QAction *> items = audio->actions();
    int at = items.indexOf(mixer0);
    // indexOf() gives -1 when the action is not in the menu. This check and the next keep the
    // accesses at + 1 and at + 2 inside the list.
    ASSERT_GE(at, 0);
    ASSERT_LT(at + 2, items.size());
    EXPECT_EQ(items[at + 1], mixer1);
    EXPECT_TRUE(items[at + 2]->isSeparator());

    QAction *stereo = actions->action(QStringLiteral("mode_2"));
    stereo->trigger();
    // Of the five modes only the one triggered may be checked.
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(actions->action(QStringLiteral("mode_%1").arg(i))->isChecked(), i == 2) << i;
    // Choosing another mode has to release the first by itself.
    actions->action(QStringLiteral("mode_4"))->trigger();
    EXPECT_FALSE(stereo->isChecked());
}

TEST_F(Three, HideAllStartsWithoutBars)
{
    // Set and written before open(), which would otherwise read the old value back.
    config_->ol_allbar = 0;
    config_->writeConfig();
    open();
    EXPECT_FALSE(window_->menuBar()->isVisible());
    EXPECT_FALSE(window_->toolBar()->isVisible());
    EXPECT_FALSE(window_->statusBar()->isVisible());
    KActionCollection *actions = window_->actionCollection();
    // While everything is hidden the three single switches are both off and disabled; only "Hide
    // All" stays checked.
    for (const char *name :
         {"options_show_menubar", "options_show_toolbar", "options_show_statusbar"}) {
        EXPECT_FALSE(actions->action(QLatin1String(name))->isEnabled()) << name;
        EXPECT_FALSE(actions->action(QLatin1String(name))->isChecked()) << name;
    }
    EXPECT_TRUE(actions->action(QStringLiteral("options_hide_all"))->isChecked());
}

// Walks 0, 1, 2, 0 with Up and then back to 2 with Down, with one press inside the lock that has
// no effect.
TEST_F(Three, StepsWrapAndAreLockedFor275Milliseconds)
{
    open();
    ASSERT_EQ(current(), 0);
    press(Qt::Key_Up); // "Channel Up": the next entry
    EXPECT_EQ(current(), 1);
    QTest::qWait(100);
    press(Qt::Key_Up); // within the lock: dropped
    EXPECT_EQ(current(), 1);
    // Together with the 100 ms before, about 500 ms have passed since the step that was accepted.
    // Even counted from the dropped press, 400 ms are more than the lock of 275.
    QTest::qWait(400);
    press(Qt::Key_Up);
    EXPECT_EQ(current(), 2);
    QTest::qWait(400);
    press(Qt::Key_Up); // from the last to the first
    EXPECT_EQ(current(), 0);
    // No wait is needed after the Up just before: each direction has its own lock, so a step up
    // does not hold back a step down.
    press(Qt::Key_Down); // from the first to the last
    EXPECT_EQ(current(), 2);
    // Entry 2 is "P3"; the title joins the channel name and the audio mode.
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("P3 - stereo"));
}

// The wheel runs against the names: a negative delta calls channelUpSLOT and goes one entry back,
// a positive one goes forward. The path is 0, 2, 0, 1.
TEST_F(Three, TheWheelSteps)
{
    open();
    // Builds the event by hand to choose any vertical delta, and sends it straight to the window.
    // The 300 ms afterwards outlast the step lock, so that each call counts.
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(10, 10), QPointF(window_->mapToGlobal(QPoint(10, 10))), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window_, &event);
        QTest::qWait(300);
    };
    wheel(-120); // channelUpSLOT: the entry before, wrapping to the last
    EXPECT_EQ(current(), 2);
    wheel(120);
    EXPECT_EQ(current(), 0);
    // A notch of a common wheel reports 120. Far smaller values must still make one full step:
    // only the sign matters.
    wheel(3); // counts as positive
    EXPECT_EQ(current(), 1);
}

TEST_F(Twenty, NumberEntry)
{
    open();
    // With 20 channels a first 1 may become 10 to 19, so the viewer waits for more. The 2
    // completes 12, which is entry 11.
    press(Qt::Key_1);
    press(Qt::Key_2);
    EXPECT_EQ(current(), 11); // at once
    // The same digit alone leaves entry 11 in place until the time-out, then selects channel 1,
    // which is entry 0.
    press(Qt::Key_1);
    EXPECT_EQ(current(), 11);
    EXPECT_TRUE(QTest::qWaitFor([&] { return current() == 0; }, 5000)); // after the time-out
    // There is no channel 0, so the entry stays the same.
    press(Qt::Key_0);
    QTest::qWait(1500);
    EXPECT_EQ(current(), 0);
    // 25 is more than 20 and is dropped as a whole: the 2 alone would have led to entry 1.
    press(Qt::Key_2);
    press(Qt::Key_5); // above the count
    EXPECT_EQ(current(), 0);
}

// These calls take channel numbers from 1, while current() counts from 0. They work without the
// waits that the keys need.
TEST_F(Twenty, RemoteChannelOperations)
{
    open();
    QMetaObject::invokeMethod(window_, "captureToggleSLOT"); // capture off
    ASSERT_FALSE(window_->captureIsOn());
    // Clears the log of start-up and capture, so that a tuning request found below comes from the
    // two switches.
    emu::clearRequests();
    window_->switchToChannel(15);
    EXPECT_EQ(current(), 14);
    // Switching the channel has turned the capture on again.
    EXPECT_TRUE(window_->captureIsOn());
    window_->switchToChannel(5);
    EXPECT_EQ(current(), 4); // at once, not a digit
    bool tuned = false;
    for (const emu::Request &r : emu::requests())
        tuned = tuned || r.name == "VIDIOCSFREQ";
    // The whole log as text, printed only if no tuning request was found.
    std::string seen;
    for (const emu::Request &r : emu::requests())
        seen += r.name + " " + r.args + "\n";
    EXPECT_TRUE(tuned) << seen;
    // Numbers outside 1 to 20 are ignored. They do not disturb the remembered channel either, as
    // the next step shows.
    window_->switchToChannel(0);
    window_->switchToChannel(21);
    EXPECT_EQ(current(), 4);
    // The switches went from entry 14 to entry 4, so the first call returns to 14. That call
    // remembers 4 in turn, and the second goes back there: repeated calls alternate between two
    // channels.
    window_->channelPrevious();
    EXPECT_EQ(current(), 14);
    window_->channelPrevious();
    EXPECT_EQ(current(), 4);
    EXPECT_FALSE(window_->isFullScreen());
    window_->channelUp(); // the next entry
    EXPECT_EQ(current(), 5);
}

// Answers the close question with the button of that text, counting the
// questions asked.
struct Answerer {
    QString button;
    int asked = 0;
    void start()
    {
        QTimer::singleShot(100, [this] { look(); });
    }
    void look()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QDialog *>(w);
            // Dialogs that were created but are not shown are passed over.
            if (!box || !box->isVisible())
                continue;
            for (QAbstractButton *b : box->findChildren<QAbstractButton *>())
                if (b->text() == button) {
                    // Counted before the click, which may close the dialog. Returning without
                    // start() ends the polling, so one started Answerer clicks at most one button.
                    asked++;
                    b->click();
                    return;
                }
        }
        // Nothing suitable yet: look again after the next 100 ms.
        start();
    }
};

TEST_F(Three, ClosingAfterAChangeAsksOnce)
{
    // Without automatic saving the changed list is left for the question on closing.
    config_->autosave = 0;
    config_->writeConfig();
    open();
    QString file = config_->dataDirPath + "/default.ch";
    // Reads the file anew on each call, so it tells what is on disk and not what the window holds.
    auto saved = [&] {
        return fixture::readFile(file.toStdString()).find("Renamed") != std::string::npos;
    };
    // a channel applied from the setup dialog
    window_->channelList()->current()->setName("Renamed");
    QMetaObject::invokeMethod(window_, "applyTabSLOT");
    // Two spellings, since the button text is compared exactly. The loop ends with the first one
    // that finds its button.
    for (const char *cancel : {"&Cancel", "Cancel"}) {
        Answerer answer{QString::fromLatin1(cancel)};
        answer.start();
        QEventLoop loop;
        // close() is put off until the loop runs, because it does not return while the question is
        // open.
        QTimer::singleShot(0, window_, [&] { window_->close(); });
        // Exit code 2 marks the time-out. Quitting the application ends the loop with 0, so the
        // code tells whether the viewer is still running, which is what Cancel has to achieve.
        QTimer::singleShot(3000, &loop, [&] { loop.exit(2); });
        int outcome = loop.exec();
        if (answer.asked) {
            EXPECT_EQ(outcome, 2) << "Cancel ended the viewer";
            EXPECT_EQ(answer.asked, 1);
            break;
        }
    }
    EXPECT_FALSE(saved());

    Answerer save{QStringLiteral("&Save")};
    save.start();
    QEventLoop loop;
    QTimer::singleShot(0, window_, [&] { window_->close(); });
    QTimer::singleShot(5000, &loop, [&] { loop.exit(2); });
    // 0 comes from the application quitting; the time-out of five seconds would give 2.
    EXPECT_EQ(loop.exec(), 0); // the application quits
    EXPECT_EQ(save.asked, 1);
    EXPECT_TRUE(saved());
}

TEST_F(Three, VolumeStepsAreClampedAndSentRightFirst)
{
    // Near the upper end and unequal: 97 and 99 both have to stop at 100, although a full step
    // would take at least one of them beyond it.
    config_->vol_left = 97;
    config_->vol_right = 99;
    config_->writeConfig();
    open();
    QSignalSpy sent(window_, &telvanMainWidget::volumeChangedSIGNAL);
    window_->volumeUpSLOT();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0][0].toInt(), 100);
    EXPECT_EQ(sent[0][1].toInt(), 100);
    // Set directly, without writing: the open window works on this same object. From 3 and 2 a
    // step down has to stop at 0 and not go negative.
    config_->vol_left = 3;
    config_->vol_right = 2;
    window_->volumeDownSLOT();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1][0].toInt(), 0);
    EXPECT_EQ(sent[1][1].toInt(), 0);
}

TEST_F(Three, VolumeOnTheOsdAndTheStatusBar)
{
    // Has to be on disk before open(), since the overlay setting is read from there.
    config_->fs_infooverlay = 2;
    config_->writeConfig();
    open();
    config_->vol_left = config_->vol_right = 50;
    window_->volumeSLOT(50, 50);
    auto *volume = window_->statusBar()->findChild<QLabel *>("status_6");
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->text(), QStringLiteral("50%"));
    // screen() of this window is the viewer's picture widget with its label and capture state, not
    // the QScreen of Qt's own function of that name.
    ASSERT_TRUE(window_->screen()->osdLabel());
    // Trimmed, so that blanks around the words on the picture do not matter.
    EXPECT_EQ(window_->screen()->osdLabel()->text().trimmed(), QStringLiteral("volume -- 50%"));
}

TEST_F(Three, MuteModesAndTheAutomaticCaption)
{
    open();
    // Drops the audio requests made while opening, so that a match below belongs to the mute
    // action.
    emu::clearRequests();
    QSignalSpy toggled(window_, &telvanMainWidget::audioMuteToggledSIGNAL);
    window_->actionCollection()->action(QStringLiteral("audio_mute"))->trigger();
    EXPECT_EQ(toggled.size(), 1);
    EXPECT_TRUE(window_->screen()->audioMuted());
    bool muted = false;
    // Requests are logged as a name and a text of arguments. One matching entry is enough,
    // whatever else was sent.
    for (const emu::Request &r : emu::requests())
        muted = muted || (r.name == "VIDIOCSAUDIO" && r.args.find("flags=7") != std::string::npos);
    EXPECT_TRUE(muted);

    QSignalSpy mode(window_, &telvanMainWidget::audioModeChangedSIGNAL);
    window_->actionCollection()->action(QStringLiteral("mode_1"))->trigger();
    ASSERT_EQ(mode.size(), 1);
    EXPECT_EQ(mode[0][0].toInt(), 1);

    window_->audioModeChangedSLOT(258);
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("P1 - (auto) stereo"));
    // A mode without a name is no error: the caption keeps the channel and the separator and has
    // nothing after it.
    window_->audioModeChangedSLOT(77); // no name
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("P1 - "));
}

TEST_F(Three, TheSnapshotKeyWritesItsFile)
{
    QString folder = config_->dataDirPath + "/shots/";
    // The prefix is used as a folder, with its slash at the end, and the folder is created before
    // the snapshot.
    QDir().mkpath(folder);
    config_->ss_prefix = folder;
    config_->writeConfig();
    open();
    // The picture has to be running before a snapshot is asked for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->screen()->captureOn(); }, 5000));
    window_->actionCollection()->action(QStringLiteral("tv_snapshot"))->trigger();
    // The file appears some time after the action, so the folder is polled until it holds one.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !QDir(folder).entryList(QDir::Files).isEmpty(); }, 5000));
    QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    EXPECT_TRUE(files[0].startsWith("image")) << files[0].toStdString();
    auto *counter = window_->statusBar()->findChild<QLabel *>("status_4");
    ASSERT_TRUE(counter);
    // The status bar counts the snapshots: one after the first.
    EXPECT_EQ(counter->text(), QStringLiteral("1"));
}

TEST_F(Three, FullScreenAndBack)
{
    open();
    // full screen waits for the screen's refresh to settle
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->screen()->refreshTimerIdle(); }, 5000));
    // Position and size together; leaving full screen has to restore both exactly.
    QRect before = window_->geometry();
    window_->fullScreen();
    ASSERT_TRUE(window_->isFullScreen());
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The state is set at once, but the window manager resizes later, hence the wait. contains()
    // also accepts a window larger than the screen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->geometry().contains(screen); }, 5000))
        << window_->geometry().width() << "x" << window_->geometry().height();
    EXPECT_FALSE(window_->menuBar()->isVisible());
    EXPECT_FALSE(window_->toolBar()->isVisible());
    EXPECT_FALSE(window_->statusBar()->isVisible());
    KActionCollection *actions = window_->actionCollection();
    // Size and bars cannot be changed in full screen, so these actions are disabled until it ends.
    for (const char *name : {"tv_set_size", "options_hide_all", "options_show_menubar",
                             "options_show_toolbar", "options_show_statusbar"})
        EXPECT_FALSE(actions->action(QLatin1String(name))->isEnabled()) << name;
    EXPECT_TRUE(actions->action(QStringLiteral("tv_fullscreen"))->isChecked());

    window_->disableFullScreen();
    EXPECT_FALSE(window_->isFullScreen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->geometry() == before; }, 5000))
        << window_->geometry().width() << "x" << window_->geometry().height();
    EXPECT_TRUE(window_->menuBar()->isVisible());
    EXPECT_TRUE(window_->toolBar()->isVisible());
    EXPECT_TRUE(window_->statusBar()->isVisible());
    for (const char *name : {"tv_set_size", "options_hide_all", "options_show_menubar"})
        EXPECT_TRUE(actions->action(QLatin1String(name))->isEnabled()) << name;
}

// The clicks go to the picture widget and the state is read from the window, so the test covers
// the way between them in both directions.
TEST_F(Three, ADoubleClickOnThePictureTogglesFullScreen)
{
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->screen()->refreshTimerIdle(); }, 5000));
    QTest::mouseDClick(window_->screen(), Qt::LeftButton);
    EXPECT_TRUE(window_->isFullScreen());
    QTest::mouseDClick(window_->screen(), Qt::LeftButton);
    EXPECT_FALSE(window_->isFullScreen());
}

TEST_F(Three, SizesAndAspectRatios)
{
    open();
    // Waits up to three seconds for the size, because the layout follows through the event loop.
    auto screenIs = [&](int w, int h) {
        return QTest::qWaitFor(
            [&] { return window_->screen()->width() == w && window_->screen()->height() == h; },
            3000);
    };
    // Entry 4 of the size menu, counted from zero: "400 x 300".
    QMetaObject::invokeMethod(window_, "sizemenuSLOT", Q_ARG(int, 4));
    EXPECT_TRUE(screenIs(400, 300))
        << window_->screen()->width() << "x" << window_->screen()->height();
    // From 400 x 400, fixar 1 keeps the height and widens to 400 * 4 / 3 = 533. Value 2 keeps the
    // width and lowers the height to 400 * 3 / 4 = 300. Value 0 lands between: 466 is halfway from
    // 400 to 533 and 349 is three quarters of 466, both rounded down.
    const struct {
        int fixar, width, height;
    } cases[] = {{1, 533, 400}, {2, 400, 300}, {0, 466, 349}};
    for (const auto &c : cases) {
        // Back to the square before each case, so that no case starts from the result of the one
        // before.
        QMetaObject::invokeMethod(window_, "fullSizeSLOT", Q_ARG(int, 400), Q_ARG(int, 400));
        ASSERT_TRUE(screenIs(400, 400));
        config_->fixar = c.fixar;
        QMetaObject::invokeMethod(window_, "adjustAspectRatioSLOT");
        EXPECT_TRUE(screenIs(c.width, c.height))
            << c.fixar << ": " << window_->screen()->width() << "x" << window_->screen()->height();
    }
    // Hiding the menu bar makes the window itself lower, and showing it again has to give back
    // exactly the height from before.
    int height = window_->height();
    QMetaObject::invokeMethod(window_, "toggleMenuBarSLOT");
    QTest::qWait(200);
    EXPECT_LT(window_->height(), height);
    QMetaObject::invokeMethod(window_, "toggleMenuBarSLOT");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->height() == height; }, 3000))
        << window_->height() << " != " << height;
}

// Without the desktop's saver: off sets the X timeout to 0, on restores it
// unless somebody changed the values meanwhile.
TEST_F(Three, TheXScreenSaverComesBackUnlessChanged)
{
    open();
    Display *display = QX11Info::display();
    // Known values to begin with, so that a restored timeout of 600 can be told from one left at
    // 0.
    XSetScreenSaver(display, 600, 60, DefaultBlanking, DefaultExposures);
    int timeout, interval, blanking, exposures;
    window_->disableScreenSaverSLOT(true);
    XGetScreenSaver(display, &timeout, &interval, &blanking, &exposures);
    EXPECT_EQ(timeout, 0);
    window_->disableScreenSaverSLOT(false);
    XGetScreenSaver(display, &timeout, &interval, &blanking, &exposures);
    EXPECT_EQ(timeout, 600);

    window_->disableScreenSaverSLOT(true);
    // The timeout of 0 equals what the viewer set itself, so the foreign change shows only in the
    // other values. Restoring now would overwrite the 90.
    XSetScreenSaver(display, 0, 90, DefaultBlanking, DefaultExposures); // another client
    window_->disableScreenSaverSLOT(false);
    XGetScreenSaver(display, &timeout, &interval, &blanking, &exposures);
    EXPECT_EQ(timeout, 0);
    EXPECT_EQ(interval, 90);
}

// Full screen with an emulated VidMode extension: the mode chosen, switched
// only with fs_switch_res and not for the mode in use, locked, and switched
// back on leaving.
TEST_F(Three, FullScreenChoosesAndSwitchesVideoModes)
{
    // The modes go to the emulator with the one in use first. fs_res counts from zero: 2 is
    // 640x480 in the first row. 99 lies beyond the list, and 768x576 is expected. In the last two
    // rows nothing may be sent on entering, but the unlock on leaving still is. The lock follows
    // the switch, and the unlock precedes the way back, because a locked server accepts no mode
    // switch.
    const struct {
        const char *modes;
        int fs_res, fs_switch_res;
        std::vector<std::string> entering, leaving;
    } cases[] = {
        {"1024x768,800x600,640x480",
         2,
         1,
         {"XF86VidModeSwitchToMode screen=0 mode=640x480",
          "XF86VidModeLockModeSwitch screen=0 lock=1"},
         {"XF86VidModeLockModeSwitch screen=0 lock=0",
          "XF86VidModeSwitchToMode screen=0 mode=1024x768"}},
        {"1024x768,800x600,768x576,640x480",
         99,
         1,
         {"XF86VidModeSwitchToMode screen=0 mode=768x576",
          "XF86VidModeLockModeSwitch screen=0 lock=1"},
         {"XF86VidModeLockModeSwitch screen=0 lock=0",
          "XF86VidModeSwitchToMode screen=0 mode=1024x768"}},
        {"1024x768,800x600", 0, 1, {}, {"XF86VidModeLockModeSwitch screen=0 lock=0"}},
        {"1024x768,800x600,640x480", 2, 0, {}, {"XF86VidModeLockModeSwitch screen=0 lock=0"}},
    };
    const std::string machine = getenv("MEROVIA_MACHINE");
    // Kept as the base: each case writes this text plus one line of its own, so the lines do not
    // add up, and the end of the test writes it back.
    const std::string standard = fixture::readFile(machine);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.modes) + " fs_res " + std::to_string(c.fs_res));
        fixture::writeFile(machine, standard + "vidmode version=2.2 modes=" + c.modes + "\n");
        // The emulator restarts after the machine file has changed and before the new window asks
        // for the modes.
        emu::restart();
        config_->fs_res = c.fs_res;
        config_->fs_switch_res = c.fs_switch_res;
        config_->writeConfig();
        open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window_->screen()->refreshTimerIdle(); }, 5000));
        // Collects the VidMode notes in their order; rfind(..., 0) == 0 tests for a beginning.
        // Viewport moves are left out, since only switching and locking are compared.
        auto notes = [] {
            std::vector<std::string> seen;
            for (const emu::Request &r : emu::requests())
                if (r.name == "note" && r.args.rfind("XF86VidMode", 0) == 0 &&
                    r.args.rfind("XF86VidModeSetViewPort", 0) != 0)
                    seen.push_back(r.args);
            return seen;
        };
        emu::clearRequests();
        window_->fullScreen();
        EXPECT_EQ(notes(), c.entering);
        // Cleared between the two halves, so that the requests of entering are not counted as
        // those of leaving.
        emu::clearRequests();
        window_->disableFullScreen();
        EXPECT_EQ(notes(), c.leaving);
        // Each case needs a new window. The null keeps TearDown() from deleting the last one a
        // second time.
        delete window_;
        window_ = nullptr;
    }
    fixture::writeFile(machine, standard);
}

// The desktop's screen saver on the session bus, recording what it is sent.
class ScreenSaverService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
  public:
    QStringList calls;
  public Q_SLOTS:
    // Returns a fixed cookie, so that the matching UnInhibit can be recognized by its 42.
    uint Inhibit(const QString &, const QString &)
    {
        calls << QStringLiteral("Inhibit");
        return 42;
    }
    void UnInhibit(uint cookie) { calls << QStringLiteral("UnInhibit %1").arg(cookie); }
};

// Adds no channel file. The service is a member and so outlives the window, which TearDown()
// deletes before the fixture's members go.
class DesktopSaver : public Window
{
  protected:
    // To be called before open(), as the window inhibits when shown. The object is registered
    // before the name, so that whoever finds the name also finds the object.
    void serve()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/ScreenSaver"), &service,
                                       QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }
    // Writes the desktop's own switch for its saver. The local KConfig saves the entry to disk
    // when it is destroyed at the end, so the value is there before open().
    void enabled(bool on)
    {
        KConfig desktop(QStringLiteral("kdesktoprc"), KConfig::NoGlobals);
        KConfigGroup(&desktop, "ScreenSaver").writeEntry("Enabled", on);
    }
    ScreenSaverService service;
};

TEST_F(DesktopSaver, WindowVisibleInhibitsWhileShown)
{
    serve();
    enabled(true);
    open(); // shown: inhibited
    // The call arrives over the bus through the event loop. Comparing the whole list also rejects
    // a second Inhibit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.calls == QStringList{"Inhibit"}; }, 5000))
        << service.calls.join(',').toStdString();
    window_->hide();
    // Hiding has to give back the very cookie that Inhibit returned.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return service.calls == QStringList({"Inhibit", "UnInhibit 42"});
        },
        5000))
        << service.calls.join(',').toStdString();
}

// With the desktop's saver switched off, showing still inhibits, but hiding sends nothing.
TEST_F(DesktopSaver, NoUnInhibitWhenTheDesktopSaverIsOff)
{
    serve();
    enabled(false);
    open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.calls == QStringList{"Inhibit"}; }, 5000));
    window_->hide();
    // A call that must not come cannot be waited for, so a late one gets 300 ms to arrive before
    // the list is compared.
    QTest::qWait(300);
    EXPECT_EQ(service.calls, QStringList{"Inhibit"});
}

} // namespace

#include "window_test.moc"
