// The real telvan under the display fixture: it shows the list's first
// channel in its window and ends with status 0 on the quit key, keeping
// "version=811"; tunerprep gets an argument list (the request log), with the
// command line's checks and warnings; a missing or failing tunerprep does
// not stop the start; a second start ends at once; the remote interface
// switches channels and refuses wrong argument types; the Video Clip key
// toggles the clip recorder.
#include "channel.h"
#include "fixture/display.h"
#include "merovia/tvpicture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

// Only declared here. The pointer must be set before the frame buffer test runs, which reads the
// display's picture through it.
extern fixture::Display *theDisplay;

namespace
{

const QString service = QStringLiteral("org.kde.telvan");

// The viewer is up once its remote interface answers (it is registered
// after the windows are built).
bool serviceUp()
{
    // Made anew on each poll, because an interface object that was invalid when constructed would
    // not serve for a later try. After that a real call has to come back with a bool; an error or
    // a reply of another type counts as not up.
    QDBusInterface telvan(service, QStringLiteral("/TelvanIface"),
                          QStringLiteral("org.kde.telvan.TelvanIface"));
    return telvan.isValid() &&
           QDBusReply<bool>(telvan.call(QStringLiteral("isFullScreen"))).isValid();
}

// Tests that start telvan again wait for this after stop(). Otherwise serviceUp() could be
// answered by the old process, or the new one could find the name still taken.
bool serviceGone()
{
    return !QDBusConnection::sessionBus().interface()->isServiceRegistered(service);
}

std::string requestLog()
{
    // The log lies beside the machine file, in a directory named after it with ".state" added.
    // MEROVIA_MACHINE must be set, since a std::string cannot be made from a null pointer.
    return fixture::readFile(std::string(getenv("MEROVIA_MACHINE")) + ".state/requests.log");
}

class Program : public testing::Test
{
  protected:
    void SetUp() override
    {
        QString config = QDir::homePath() + "/.config";
        QDir().mkpath(config);
        // telvan runs as a process of its own, so the fixture can hand it settings only through
        // files, written before start().
        fixture::writeFile((config + "/telvanrc").toStdString(),
                           "[CONFIG__config]\nog_first_time=0\nversion=811\n"
                           "[CONFIG__path_to_somewhere]\nnewStyleDataDir=true\n");
        data = QDir::homePath() + "/.local/share/telvan";
        QDir().mkpath(data);
        ChannelList list(data + "/default.ch", false);
        list.setAutoDelete(true);
        for (int i = 0; i < 20; i++) {
            QByteArray name = "P" + QByteArray::number(i + 1);
            // P1 is on 884, the others on 1000 + 100 * i: P2 on 1100, P15 on 2400, P20 on 2900.
            // The picture test relies on P1 being a station the emulation can render.
            list.append(new channel(i == 0 ? 884 : 1000 + 100 * i, name.constData(), 254, 0, 0, 216,
                                    0, 0, -1, "id"));
        }
        list.saveAs(data + "/default.ch");
        tools = QString::fromLatin1(TUNERPREP_DIR);
    }
    void TearDown() override
    {
        // A fatal assertion can leave a test with telvan still running, which would keep the
        // service name and disturb the next test. The wait after kill() makes sure the process has
        // ended.
        for (QProcess *p : {&first, &second})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
    }

    // Starts telvan with these arguments and PATH in front of the system's.
    void start(QProcess &p, const QStringList &arguments, const QString &path)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Only the child's environment is changed. The given directory comes first, so its
        // tunerprep is found ahead of another one on the system's PATH.
        env.insert("PATH", path + ":" + env.value("PATH"));
        env.insert("QT_XCB_GL_INTEGRATION", "none");
        env.insert("LSAN_OPTIONS", "suppressions=" KF5_EXIT_LEAKS);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TELVAN), arguments);
        // Returns only from this helper. Callers go on and then fail at their own wait.
        ASSERT_TRUE(p.waitForStarted());
    }
    void startAndWait(const QStringList &arguments = {})
    {
        start(first, arguments, tools);
        // A started process is not enough: the tests need the windows and the remote interface, so
        // this polls for up to 20 seconds. On failure the program's error output is shown.
        ASSERT_TRUE(QTest::qWaitFor(serviceUp, 20000)) << first.readAllStandardError().data();
    }
    std::string windowOf(QProcess &p)
    {
        // --sync makes xdotool wait until a visible window of the process exists. It may print
        // several ids, one per line, and the first is taken, so this suits tests with a single
        // window on screen.
        auto r = fixture::run({"xdotool", "search", "--sync", "--onlyvisible", "--pid",
                               std::to_string(p.processId())});
        std::string id = r.out.substr(0, r.out.find('\n'));
        return id;
    }
    std::string caption(const std::string &window)
    {
        // Gives xprop's whole output line, not the bare title, so callers search within it.
        return fixture::run({"xprop", "-id", window, "WM_NAME"}).out;
    }
    // The quit key, and the status it ends with.
    int quit()
    {
        std::string window = windowOf(first);
        // The window is activated first, so that it has the focus when the key arrives.
        fixture::run({"xdotool", "windowactivate", "--sync", window});
        fixture::run({"xdotool", "key", "--window", window, "ctrl+q"});
        EXPECT_TRUE(first.waitForFinished(20000));
        // A crash is turned into -1, so it cannot pass for exit code 0 when callers compare the
        // result.
        int status = first.exitStatus() == QProcess::NormalExit ? first.exitCode() : -1;
        if (status != 0)
            ADD_FAILURE() << first.readAllStandardError().right(4000).toStdString();
        return status;
    }
    std::string stop()
    {
        // terminate() asks the process to end, with SIGTERM on Unix. The error output is read
        // after the wait, so lines written during the shutdown are included.
        first.terminate();
        first.waitForFinished(10000);
        return first.readAllStandardError().toStdString();
    }

    QString data, tools;
    QProcess first, second;
};

TEST_F(Program, ShowsTheFirstChannelAndQuitsWithStatusZero)
{
    startAndWait();
    // the screen's overlay window, as the card was last given it
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Only requests without clip rectangles match, that is, those for which no part of the
            // picture is left out.
            static const QRegularExpression window(
                "VIDIOCSWIN x=(\\d+) y=(\\d+) width=(\\d+) height=(\\d+) .*clipcount=0 ");
            auto all = window.globalMatch(QString::fromStdString(requestLog()));
            bool found = false;
            // Runs through all matches and keeps overwriting the numbers, so the geometry of the
            // latest such request remains.
            while (all.hasNext()) {
                auto m = all.next();
                x = m.captured(1).toInt(), y = m.captured(2).toInt();
                w = m.captured(3).toInt(), h = m.captured(4).toInt();
                found = true;
            }
            return found && w > 0 && h > 0;
        },
        20000));
    // Three bytes per pixel. The cast comes first, so the product is worked out in size_t and not
    // in int.
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    tvpicture::Scene station;
    station.kind = tvpicture::Scene::Station;
    station.number = 3; // the station on 884, the list's first channel
    // with the picture values the card was last given
    static const QRegularExpression picture(
        "VIDIOCSPICT brightness=(\\d+) hue=(\\d+) colour=(\\d+) contrast=(\\d+)");
    // The log is read again, now that the overlay is placed. As with the geometry, the last
    // request wins.
    auto pictures = picture.globalMatch(QString::fromStdString(requestLog()));
    while (pictures.hasNext()) {
        auto m = pictures.next();
        station.brightness = m.captured(1).toInt();
        station.hue = m.captured(2).toInt();
        station.colour = m.captured(3).toInt();
        station.contrast = m.captured(4).toInt();
    }
    tvpicture::render(station, w, h, rgb.data());
    // Xvfb draws the pointer into its frame buffer: out of the way with it
    fixture::run({"xdotool", "mousemove", "1023", "767"});
    fixture::FrameBuffer fb;
    // Stays -1 if the frame buffer could never be read, which tells that case from a count of
    // differing pixels in the failure message.
    int wrong = -1;
    bool shown = QTest::qWaitFor(
        [&] {
            if (!fb.read(theDisplay->frameBufferFile()))
                return false;
            wrong = 0;
            // Every fourth pixel in both directions is compared, one in sixteen, to keep each poll
            // short. The whole comparison is repeated until nothing differs, since the picture may
            // reach the screen later than the request reaches the log.
            for (int j = 0; j < h; j += 4)
                for (int i = 0; i < w; i += 4) {
                    // Rows follow one another without padding. With w = 320, the pixel at i = 8, j
                    // = 4 starts at byte (4 * 320 + 8) * 3 = 3864.
                    const std::uint8_t *p = &rgb[(std::size_t(j) * w + i) * 3];
                    if (!(fb.rgb(x + i, y + j) == fixture::Rgb{p[0], p[1], p[2]}))
                        wrong++;
                }
            return wrong == 0;
        },
        20000);
    EXPECT_TRUE(shown) << wrong << " pixels differ";
    EXPECT_NE(caption(windowOf(first)).find("\"P1 - stereo\""), std::string::npos);
    EXPECT_EQ(quit(), 0);
    std::string rc = fixture::readFile((QDir::homePath() + "/.config/telvanrc").toStdString());
    // Read after the exit, so it covers whatever the program wrote to its settings while quitting.
    EXPECT_NE(rc.find("version=811"), std::string::npos) << rc;
}

TEST_F(Program, TunerprepArgumentsAndTheCommandLineChecks)
{
    // Each note ends in "->", right after the last argument, so an extra argument would break the
    // match. --bpp is handed on as -b. A refused value leaves its option out altogether: 9000 is
    // above 8192, and 12 is not in the list of depths. An empty warning means that none is
    // checked.
    const struct {
        QStringList arguments;
        std::string note, warning;
    } cases[] = {
        {{}, "note tunerprep -q -l /dev/video0 ->", ""},
        {{"-b", "16", "-s", "-8192"}, "note tunerprep -q -l /dev/video0 -b 16 -s -8192 ->", ""},
        {{"--bpp", "16"}, "note tunerprep -q -l /dev/video0 -b 16 ->", ""},
        {{"--shift", "9000"},
         "note tunerprep -q -l /dev/video0 ->",
         "argument 9000 not in range -8192 ... 8192"},
        {{"-b", "12"},
         "note tunerprep -q -l /dev/video0 ->",
         "argument 12 not one of 8, 15, 16, 24, 32"},
        {{"-b", "many"}, "note tunerprep -q -l /dev/video0 ->", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // The log is removed before each start, or the note of an earlier case could satisfy this
        // one.
        fixture::run({"rm", "-f", std::string(getenv("MEROVIA_MACHINE")) + ".state/requests.log"});
        startAndWait(c.arguments);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return requestLog().find(c.note) != std::string::npos; }, 10000))
            << requestLog().substr(0, 300);
        std::string said = stop();
        if (!c.warning.empty()) {
            EXPECT_NE(said.find(c.warning), std::string::npos) << said;
        }
        // The next case must not start while this process still holds the service name.
        EXPECT_TRUE(QTest::qWaitFor(serviceGone, 10000));
    }
}

// A device path with blanks and shell characters is one argument of
// tunerprep and runs nothing.
TEST_F(Program, TheDevicePathIsOneArgument)
{
    QString marker = QDir::homePath() + "/ran";
    // If a shell were to run the line, the part after ";" would create the marker file.
    // startAndWait() also shows that the program comes up with a device path that names no device.
    startAndWait({"--device", "/dev/video0; touch " + marker});
    std::string said = stop();
    EXPECT_NE(said.find("telvan: tunerprep had some trouble, trying to continue anyway."),
              std::string::npos)
        << said;
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(Program, AMissingOrFailingTunerprepDoesNotStopTheStart)
{
    // no tunerprep on PATH
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // PATH is replaced, not extended, so no tunerprep can be found. start() cannot be used for
    // this, as it keeps the system's PATH behind its own directory.
    env.insert("PATH", "/nonexistent");
    env.insert("QT_XCB_GL_INTEGRATION", "none");
    env.insert("LSAN_OPTIONS", "suppressions=" KF5_EXIT_LEAKS);
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(TELVAN), QStringList());
    ASSERT_TRUE(QTest::qWaitFor(serviceUp, 20000)) << first.readAllStandardError().data();
    std::string said = stop();
    EXPECT_NE(said.find("telvan: couldn't start tunerprep!"), std::string::npos) << said;
    // The same QProcess and service name are used again below, so the first run has to be over.
    ASSERT_TRUE(QTest::qWaitFor(serviceGone, 10000));

    // a tunerprep that fails
    QString failing = QDir::homePath() + "/failing";
    QDir().mkpath(failing);
    fixture::writeFile((failing + "/tunerprep").toStdString(), "#!/bin/sh\nexit 1\n");
    // The owner's execute bit is needed for the script to start at all. Without it this would be
    // the missing-program case once more.
    QFile::setPermissions(failing + "/tunerprep", QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    start(first, {}, failing);
    ASSERT_TRUE(QTest::qWaitFor(serviceUp, 20000)) << first.readAllStandardError().data();
    said = stop();
    EXPECT_NE(said.find("telvan: tunerprep had some trouble, trying to continue anyway."),
              std::string::npos)
        << said;
}

TEST_F(Program, FullScreenOverTheRemoteInterface)
{
    startAndWait();
    QDBusInterface telvan(service, QStringLiteral("/TelvanIface"),
                          QStringLiteral("org.kde.telvan.TelvanIface"));
    // full screen waits for the screen's refresh to settle
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The request is repeated on each poll, because one made too early has no effect. The
            // loop ends once the program itself reports full screen.
            telvan.call(QStringLiteral("fullScreen"));
            return QDBusReply<bool>(telvan.call(QStringLiteral("isFullScreen"))).value();
        },
        10000));
    std::string window = windowOf(first);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // isFullScreen is only the program's own account. The window's real size must also
            // reach the whole 1024 x 768 screen, which may take a moment longer.
            std::string info = fixture::run({"xwininfo", "-id", window}).out;
            return info.find("Width: 1024") != std::string::npos &&
                   info.find("Height: 768") != std::string::npos;
        },
        5000))
        << fixture::run({"xwininfo", "-id", window}).out;
    telvan.call(QStringLiteral("disableFullScreen"));
    EXPECT_FALSE(QDBusReply<bool>(telvan.call(QStringLiteral("isFullScreen"))).value());
    EXPECT_EQ(quit(), 0);
}

// "Always": the X screen saver's timeout is 0 for the whole run and comes
// back at exit.
TEST_F(Program, TheScreenSaverIsOffForTheRun)
{
    // Replaces the fixture's telvanrc, so the entries from SetUp are repeated along with the
    // screen saver mode.
    fixture::writeFile((QDir::homePath() + "/.config/telvanrc").toStdString(),
                       "[CONFIG__config]\nog_first_time=0\nversion=811\n"
                       "[CONFIG__path_to_somewhere]\nnewStyleDataDir=true\n"
                       "[CONFIG__behaviour]\nScreenSaverMode=Always\n");
    fixture::run({"xset", "s", "600"});
    auto timeout = [] {
        std::string q = fixture::run({"xset", "q"}).out;
        size_t at = q.find("timeout:");
        // Skips the eight characters of "timeout:"; atoi passes over the blanks that follow and
        // stops after the number. Without the word the result is -1, which no check accepts.
        return at == std::string::npos ? -1 : std::atoi(q.c_str() + at + 8);
    };
    // Confirms the starting value. If xset had not taken effect, the comparison with 600 at the
    // end would prove nothing.
    ASSERT_EQ(timeout(), 600);
    startAndWait();
    EXPECT_EQ(timeout(), 0);
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(timeout(), 600);
}

// A VidMode extension older than 0.8 is not used, with its two warnings.
TEST_F(Program, AnOldVidModeIsNotUsed)
{
    const std::string machine = getenv("MEROVIA_MACHINE");
    // The line is added to the existing description, so the rest of the emulated machine stays as
    // it is. It must be there before telvan starts and asks for the version.
    fixture::writeFile(machine, fixture::readFile(machine) + "vidmode version=0.7\n");
    startAndWait();
    std::string said = stop();
    EXPECT_NE(said.find("main: VideoModeExtension Version is 0.7"), std::string::npos) << said;
    EXPECT_NE(
        said.find("main: Version 0.8 or newer required -> disabled use of VideoModeExtension"),
        std::string::npos);
}

TEST_F(Program, TheXVideoScreenRunsWithoutAnAdaptor)
{
    startAndWait({"--usexv"});
    std::string said = stop();
    EXPECT_NE(said.find("KXv: Xv init completed."), std::string::npos) << said;
    // The Xv setup completes, but without an adaptor no video source is taken. The program still
    // came up, or startAndWait() would have failed.
    EXPECT_EQ(said.find("Taking Xv video source"), std::string::npos) << said;
}

TEST_F(Program, ASecondStartEndsAtOnce)
{
    startAndWait();
    start(second, {}, tools);
    // The wait is for the second process to end, not for the service, which the first one already
    // provides.
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    // The second start must leave the first one running and still answering on the bus.
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(serviceUp());
    EXPECT_EQ(quit(), 0);
}

TEST_F(Program, RemoteInterfaceSwitchesChannels)
{
    startAndWait();
    QDBusInterface telvan(service, QStringLiteral("/TelvanIface"),
                          QStringLiteral("org.kde.telvan.TelvanIface"));
    ASSERT_TRUE(telvan.isValid());
    std::string window = windowOf(first);
    QDBusReply<bool> full = telvan.call(QStringLiteral("isFullScreen"));
    ASSERT_TRUE(full.isValid());
    EXPECT_FALSE(full.value());
    // Channels are counted from 1 here: 15 is the channel at index 14, which the fixture named
    // P15.
    EXPECT_FALSE(telvan.call(QStringLiteral("switchToChannel"), 15).type() ==
                 QDBusMessage::ErrorMessage);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return caption(window).find("\"P15 - stereo\"") != std::string::npos; }, 5000))
        << caption(window);
    telvan.call(QStringLiteral("switchToChannel"), 21); // outside: nothing
    // Returns to P1, the channel shown before P15. Had 21 been taken as a switch, the previous
    // channel would be P15 instead.
    telvan.call(QStringLiteral("channelPrevious"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return caption(window).find("\"P1 - stereo\"") != std::string::npos; }, 5000))
        << caption(window);
    // The text "15" is not converted to a number: the call is answered with an error message.
    QDBusMessage refused = telvan.call(QStringLiteral("switchToChannel"), QStringLiteral("15"));
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(quit(), 0);
}

} // namespace

// A mixer window open at exit opens at the next start; the other stays shut.
TEST_F(Program, MixerWindowsKeepTheirVisibility)
{
    const std::string rcPath = (QDir::homePath() + "/.config/telvanrc").toStdString();
    fixture::writeFile(rcPath, "[CONFIG__config]\nog_first_time=0\nversion=811\n"
                               "[CONFIG__path_to_somewhere]\nnewStyleDataDir=true\n"
                               "[CONFIG__mixer-0]\nwas_visible=1\n");
    startAndWait();
    // xdotool ends with status 0 only when it finds a matching window, so the exit status alone
    // answers the question.
    auto shown = [](const char *name) {
        return fixture::run({"xdotool", "search", "--onlyvisible", "--name", name}).status == 0;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown("Telvan Mixer Emulated AC97 Mixer"); }, 20000));
    EXPECT_FALSE(shown("Telvan Mixer Emulated TV Mixer"));
    // quit from the main window
    auto main = fixture::run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "P1 - "});
    std::string window = main.out.substr(0, main.out.find('\n'));
    fixture::run({"xdotool", "windowactivate", "--sync", window});
    fixture::run({"xdotool", "key", "--window", window, "ctrl+q"});
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().right(4000).toStdString();
    std::string rc = fixture::readFile(rcPath);
    auto visibility = [&rc](const std::string &group) {
        size_t at = rc.find("[" + group + "]");
        // Finds the group's header first and then the next was_visible entry after it. The entry's
        // name and "=" are 12 characters long, so the one character behind them is the value. A
        // missing group or key gives an empty string.
        size_t key = at == std::string::npos ? at : rc.find("was_visible=", at);
        return key == std::string::npos ? std::string() : rc.substr(key + 12, 1);
    };
    EXPECT_EQ(visibility("CONFIG__mixer-0"), "1") << rc;
    // The settings written above had no group for this mixer, so the 0 was put there by the
    // program during its run.
    EXPECT_EQ(visibility("CONFIG__mixer-1"), "0") << rc;
}

// The TV sound is Line In of the first mixer: a channel change mutes it for
// a moment, the volume keys reach it through the mixer window.
TEST_F(Program, TheMixerCarriesTheTvSound)
{
    startAndWait();
    auto logged = [](const std::string &text) {
        return requestLog().find(text) != std::string::npos;
    };
    const std::string mute = "MIXER_WRITE channel=6 value=0x0000";
    // One byte for each side: 0x14 is 20.
    const std::string back = "MIXER_WRITE channel=6 value=0x1414"; // 20 and 20
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::string log = requestLog();
            size_t muted = log.find(mute);
            // The search for the restored volume begins at the mute, so a volume written only
            // before it does not count. The order of the two requests is what is being tested.
            return muted != std::string::npos && log.find(back, muted) != std::string::npos;
        },
        20000))
        << requestLog();
    auto main = fixture::run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "P1 - "});
    std::string window = main.out.substr(0, main.out.find('\n'));
    fixture::run({"xdotool", "windowactivate", "--sync", window});
    fixture::run({"xdotool", "key", "--window", window, "Right"});
    // 0x19 is 25, so one press of Right raises both sides by 5 from 20.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return logged("MIXER_WRITE channel=6 value=0x1919"); }, 20000));
    fixture::run({"xdotool", "key", "--window", window, "ctrl+q"});
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
}

// The clip recorder's window is made hidden at the start; the main
// window's Video Clip key shows it and hides it again.
TEST_F(Program, TheVideoClipKeyTogglesTheClipRecorder)
{
    startAndWait();
    std::string window = windowOf(first);
    auto clipWindowShown = [&] {
        // --all requires both the process id and the title to match. Without it xdotool accepts a
        // window that meets either condition, and the main window would pass by its process id
        // alone.
        return fixture::run({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                             std::to_string(first.processId()), "--name",
                             "Telvan - Video Clip Streamer"})
                   .status == 0;
    };
    EXPECT_FALSE(clipWindowShown());
    fixture::run({"xdotool", "windowactivate", "--sync", window});
    fixture::run({"xdotool", "key", "--window", window, "v"});
    EXPECT_TRUE(QTest::qWaitFor(clipWindowShown, 10000));
    // The clip recorder may have taken the focus when it appeared, so the main window is activated
    // again before the second key press.
    fixture::run({"xdotool", "windowactivate", "--sync", window});
    fixture::run({"xdotool", "key", "--window", window, "v"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !clipWindowShown(); }, 10000));
    // The recorder is hidden again by now, which leaves the main window as the one quit() looks
    // for.
    EXPECT_EQ(quit(), 0);
}
