// The overlay screen in a window of its own (standing in for the main
// window) on the display fixture: where the card's window goes, its clips,
// the repaint, channels, the on-screen display and snapshots.
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "channel.h"
#include "fixture/display.h"
#include "merovia/emu.h"
#include "merovia/tvpicture.h"
#include "telvanscreen_v4l.h"
#include "x11events.h"

#include <X11/Xlib.h> // after Qt and gtest

// Set in main of qt_main.cpp before the tests run; it points to a local of main that outlives
// them.
extern fixture::Display *theDisplay;

namespace
{

// The main window's part: a top level at an exact place, the screen in it,
// the overlay following the window's moves.
class Host : public QWidget
{
  public:
    // Without the window manager nothing frames or shifts the window, so the coordinates given to
    // start() are the ones the expected overlay windows and clips are worked out from.
    Host() : QWidget(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint) {}
    TelvanScreen_v4l *screen = nullptr;

  protected:
    void moveEvent(QMoveEvent *) override
    {
        // A child widget gets no move event when its top level moves, since its position within
        // the parent stays the same. The host has to pass the move on, or the card would go on
        // drawing at the old place.
        if (screen)
            screen->updateOverlay(true);
    }
    void resizeEvent(QResizeEvent *) override
    {
        if (screen)
            screen->setGeometry(0, 0, width(), height());
    }
};

// A test calls start() once SetUp has prepared the device, then compares what the emulated card
// was asked to do with what the X server's frame buffer shows.
class Screen : public testing::Test
{
  protected:
    void SetUp() override
    {
        fixture::run({"rm", "-rf", session_.stateFolder()});
        ASSERT_EQ(fixture::run({TUNERPREP, "-q", "-l", "/dev/video0"}).status, 0);
        emu::restart();
        QCursor::setPos(theDisplay ? 2000 : 0, 2000); // Xvfb draws the pointer into its picture
    }
    // OverlayWindowFollowsTheWidget also calls this by hand after each case. Such a caller must
    // set host_ to null afterwards, because the framework calls it once more at the end and would
    // delete the same window twice.
    void TearDown() override
    {
        // The filter still has screen_ as its target, so it goes before the widgets do; otherwise
        // X events could reach it during or after their deletion.
        qApp->removeNativeEventFilter(&filter_);
        delete host_;
        QApplication::processEvents();
    }
    // Shows the screen at that place with capture on.
    void start(int x, int y, int w, int h, bool capture = true)
    {
        host_ = new Host;
        host_->setGeometry(x, y, w, h);
        host_->screen = screen_ =
            new TelvanScreen_v4l(host_, "telvanScreen", capture, "/dev/video0", 0, 0, 772, 0);
        screen_->setGeometry(0, 0, w, h);
        // The target is set and the filter installed before show(), so that the X events of the
        // window's mapping already pass through it.
        filter_.setTarget(screen_);
        qApp->installNativeEventFilter(&filter_);
        host_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host_));
        screen_->postInit();
        // the main window moves its picture once it is up
        host_->move(x + 1, y);
        // A move to the place the window already has raises no move event. The step of one pixel
        // aside makes two real moves, and the last overlay update is for (x, y).
        host_->move(x, y);
        QApplication::processEvents();
    }
    // Argument strings of the logged requests of that name, in log order, so back() is the latest.
    // The log grows until emu::clearRequests(), hence the clearing before steps that count
    // requests.
    static std::vector<std::string> sent(const char *request)
    {
        std::vector<std::string> out;
        for (auto &r : emu::requests())
            if (r.name == request)
                out.push_back(r.args);
        return out;
    }
    static bool eventuallyWith(const std::function<bool()> &condition, int ms = 5000)
    {
        return fixture::eventually(
            [&] {
                // The screen's timers and X events run in this same thread, so they only get their
                // turn if each poll processes them; a plain wait would never see the condition
                // change.
                QApplication::processEvents();
                return condition();
            },
            std::chrono::milliseconds(ms));
    }
    // How many of the sampled pixels of the rectangle show the card's picture.
    static double shareOfPicture(const fixture::FrameBuffer &fb, int x, int y, int w, int h, int px,
                                 int py, int pw, int ph, int number)
    {
        // Renders the whole expected picture of pw x ph at (px, py) and compares every fourth
        // pixel of the rectangle x, y, w, h in both directions. That rectangle must lie within the
        // picture, as the index into rgb is not checked. A 384 x 288 picture gives 96 * 72 = 6912
        // samples, so a share above 0.99 allows 69 wrong ones.
        tvpicture::Scene scene;
        scene.kind = tvpicture::Scene::Station;
        scene.number = number;
        std::vector<std::uint8_t> rgb(std::size_t(pw) * ph * 3);
        tvpicture::render(scene, pw, ph, rgb.data());
        int same = 0, all = 0;
        for (int j = y; j < y + h; j += 4)
            for (int i = x; i < x + w; i += 4) {
                const std::uint8_t *p = &rgb[(std::size_t(j - py) * pw + (i - px)) * 3];
                same += fb.rgb(i, j) == fixture::Rgb{p[0], p[1], p[2]};
                all++;
            }
        // An empty rectangle counts as showing no picture.
        return all ? double(same) / all : 0;
    }

    fixture::Session session_{fixture::kStandardMachine};
    RootWindowEventFilter filter_;
    Host *host_ = nullptr;
    TelvanScreen_v4l *screen_ = nullptr;
};

TEST_F(Screen, OverlayWindowFollowsTheWidget)
{
    // For 800 x 600 the margins are (800 - 768) / 2 = 16 and (600 - 576) / 2 = 12. For x = 13 the
    // window starts at 16, which leaves 317 pixels up to the widget's edge at 333, cut to 316.
    // Clips are relative to the picture, so the 20 columns left of the screen are 0,0,20,240.
    const struct {
        int x, y, w, h;
        std::string window, clips;
    } cases[] = {
        // wider than the largest picture: centred
        {0, 0, 800, 600, "x=16 y=12 width=768 height=576", "clipcount=0"},
        // not on a multiple of 4: the next one, 4 narrower
        {13, 20, 320, 240, "x=16 y=20 width=316 height=240", "clipcount=0"},
        // partly left of the screen: the part outside is clipped
        {-20, 100, 320, 240, "x=-20 y=100 width=320 height=240", "clipcount=1 clips=0,0,20,240"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.window);
        emu::clearRequests();
        start(c.x, c.y, c.w, c.h);
        EXPECT_TRUE(eventuallyWith([&] {
            auto windows = sent("VIDIOCSWIN");
            // The added space ends the height, so that "height=240" cannot match a longer number,
            // and position 0 ties the match to the start of the arguments.
            return !windows.empty() && windows.back().find(c.window + " ") == 0;
        })) << (sent("VIDIOCSWIN").empty() ? "" : sent("VIDIOCSWIN").back());
        auto windows = sent("VIDIOCSWIN");
        ASSERT_FALSE(windows.empty());
        std::string all;
        for (auto &w : windows)
            all += w + "\n";
        EXPECT_NE(windows.back().find(c.clips), std::string::npos) << all;
        TearDown();
        host_ = nullptr;
        emu::restart();
    }
}

TEST_F(Screen, WindowsAboveAreClippedAndTheDesktopRepainted)
{
    const int x = 100, y = 100, w = 384, h = 288;
    fixture::FrameBuffer before;
    // Read before the picture appears: this is the reference for the repainted desktop at the end
    // of the test.
    ASSERT_TRUE(before.read(theDisplay->frameBufferFile()));
    start(x, y, w, h);
    screen_->setFreq(772); // channel 1
    screen_->setRefreshInterval(1500);
    fixture::FrameBuffer fb;
    ASSERT_TRUE(eventuallyWith([&] {
        return fb.read(theDisplay->frameBufferFile()) &&
               shareOfPicture(fb, x, y, w, h, x, y, w, h, 1) > 0.99;
    }));

    // xlogo over the right half of the picture (outside the window
    // manager, so that it lands above the picture's window)
    QProcess xlogo;
    xlogo.start(QStringLiteral("xlogo"),
                {QStringLiteral("-xrm"), QStringLiteral("*overrideRedirect: True"),
                 QStringLiteral("-geometry"), QStringLiteral("150x150+340+150"),
                 QStringLiteral("-bg"), QStringLiteral("white"), QStringLiteral("-fg"),
                 QStringLiteral("black")});
    ASSERT_TRUE(xlogo.waitForStarted());
    EXPECT_TRUE(eventuallyWith([&] {
        // Only the latest request counts, as the log still holds the unclipped ones from start().
        // The clip expected below is 340 - 100 = 240 across and 150 - 100 = 50 down; the window is
        // 150 + 2 = 152 wide with its borders, but the picture ends at 484, which leaves 144.
        auto windows = sent("VIDIOCSWIN");
        return !windows.empty() && windows.back().find("clipcount=1") != std::string::npos;
    }));
    // its rectangle with its border of 1
    EXPECT_NE(sent("VIDIOCSWIN").back().find("clips=240,50,144,152"), std::string::npos)
        << sent("VIDIOCSWIN").back();
    // the picture left of it, xlogo's white inside it
    EXPECT_TRUE(eventuallyWith([&] {
        // The strip of 200 columns ends at x = 300, short of xlogo at 340, so it must be all
        // picture. The point (420, 220) is well inside xlogo, on its background.
        return fb.read(theDisplay->frameBufferFile()) &&
               shareOfPicture(fb, x, y, 200, h, x, y, w, h, 1) > 0.99 &&
               fb.rgb(420, 220) == (fixture::Rgb{255, 255, 255});
    }));
    xlogo.kill();
    xlogo.waitForFinished();

    // moving the picture: it follows, and the desktop comes back where it
    // was (X repaints what the window uncovers, the repaint window the rest)
    const int nx = 600, ny = 400;
    // The clip has to be gone before the move, so that the picture is whole at its new place and
    // no late request from xlogo's end mixes with those of the move.
    ASSERT_TRUE(eventuallyWith(
        [&] { return sent("VIDIOCSWIN").back().find("clipcount=0") != std::string::npos; }));
    emu::clearRequests();
    // The new place starts at (600, 400) and the old one ended at (484, 388), so they do not
    // overlap and the old area must be all desktop again.
    host_->move(nx, ny);
    ASSERT_TRUE(eventuallyWith([&] {
        return fb.read(theDisplay->frameBufferFile()) &&
               shareOfPicture(fb, nx, ny, w, h, nx, ny, w, h, 1) > 0.99;
    }));
    EXPECT_TRUE(eventuallyWith([&] {
        if (!fb.read(theDisplay->frameBufferFile()))
            return false;
        // Samples 29 x 15 points in the top left 200 x 100 of the old place; a single one that
        // differs from the first reading means another try.
        for (int j = y; j < y + 100; j += 7)
            for (int i = x; i < x + 200; i += 7)
                if (!(fb.rgb(i, j) == before.rgb(i, j)))
                    return false;
        return true;
    })) << "the desktop did not come back";
}

// The caller owns the result. The fixed 254 and 216 are the colour and contrast from which
// Snapshots works out its expected scene.
channel *newChannel(int frequency, int input, const char *name)
{
    return new channel(frequency, name, 254, 0, 0, 216, 0, input, 5, "E11");
}

TEST_F(Screen, ApplyingChannels)
{
    start(0, 0, 320, 240);
    QSignalSpy mixer(screen_, &telvanScreenWidget::requestMixerMute);
    std::unique_ptr<channel> news(newChannel(3508, 0, "News")), sport(newChannel(884, 0, "Sport"));
    std::unique_ptr<channel> camera(newChannel(1000, 1, "Camera"));
    emu::clearRequests();
    screen_->changeChannelValuesSLOT(news.get(), 2);
    std::vector<std::string> names;
    // Read right after the slot returns, with no events processed between, so the delayed unmute
    // cannot be in the list. The comparison is exact: the mute (flags=7) has to come before the
    // channel and frequency requests, and an extra or reordered request fails.
    for (auto &r : emu::requests())
        names.push_back(r.name + (r.name == "VIDIOCSAUDIO" ? " " + r.args : ""));
    EXPECT_EQ(names,
              std::vector<std::string>({"VIDIOCCAPTURE", "VIDIOCGAUDIO",
                                        "VIDIOCSAUDIO audio=0 volume=65535 flags=7 mode=1",
                                        "VIDIOCSCHAN", "VIDIOCSFREQ", "VIDIOCSPICT", "VIDIOCSPICT",
                                        "VIDIOCSPICT", "VIDIOCSPICT", "VIDIOCCAPTURE"}));
    EXPECT_EQ(news->number, 2);
    ASSERT_EQ(mixer.size(), 1);
    EXPECT_TRUE(mixer[0][0].toBool());

    // a second change soon after: the sound comes back 300 ms after it
    QTest::qWait(100);
    screen_->changeChannelValuesSLOT(sport.get(), 3);
    double secondMute = emu::requests().back().time;
    // The log still holds the first change, so the loop runs to its end to keep the time of the
    // latest mute.
    for (auto &r : emu::requests())
        if (r.name == "VIDIOCSAUDIO" && r.args.find("flags=7") != std::string::npos)
            secondMute = r.time;
    // The spy counts on from the first change: two mutes, then the unmute as the third signal.
    ASSERT_TRUE(eventuallyWith([&] { return mixer.size() == 3; }, 2000));
    EXPECT_FALSE(mixer[2][0].toBool());
    double unmute = 0;
    int unmutes = 0;
    for (auto &r : emu::requests())
        if (r.name == "VIDIOCSAUDIO" && r.args.find("flags=6") != std::string::npos) {
            unmute = r.time;
            unmutes++;
        }
    EXPECT_EQ(unmutes, 1);
    // Were the first change's timer still running, the sound would return about 200 ms after the
    // second mute, and there might be two unmutes. The limit is 0.29 and not 0.3 to leave room for
    // the timer's coarseness.
    EXPECT_GE(unmute - secondMute, 0.29);

    // the user's mute holds, and no timer ends it
    screen_->toggleAudioMuteSLOT();
    // Cleared after the toggle, so that the toggle's own requests are not counted against the
    // channel change.
    emu::clearRequests();
    mixer.clear();
    screen_->changeChannelValuesSLOT(news.get(), 2);
    EXPECT_EQ(sent("VIDIOCSAUDIO").size(), 0u);
    EXPECT_TRUE(mixer.isEmpty());
    // Longer than the 300 ms delay, so a timer started by the change would have fired by now.
    QTest::qWait(400);
    EXPECT_EQ(sent("VIDIOCSAUDIO").size(), 0u);
    EXPECT_TRUE(screen_->audioMuted());
    // The user's mute must be off again here: while it holds, a channel change sends no audio
    // request anyway, and the camera check below would prove nothing.
    screen_->toggleAudioMuteSLOT();

    // a camera input neither mutes nor tunes
    emu::clearRequests();
    screen_->changeChannelValuesSLOT(camera.get(), 4);
    EXPECT_EQ(sent("VIDIOCSAUDIO").size(), 0u);
    EXPECT_EQ(sent("VIDIOCSFREQ").size(), 0u);
    EXPECT_EQ(sent("VIDIOCSCHAN"), std::vector<std::string>{"channel=1 norm=0"});

    // automatic audio mode on a stereo station
    screen_->changeChannelValuesSLOT(news.get(), 2);
    QSignalSpy modes(screen_, &telvanScreenWidget::autoDetectAudioModeSIGNAL);
    screen_->changeAudioModeSLOT(0);
    ASSERT_TRUE(eventuallyWith([&] { return !modes.isEmpty(); }, 3000));
    EXPECT_EQ(modes[0][0].toInt(), 258);
    // A mode chosen by number is signalled within the call, so there is no wait as there is for
    // the automatic one.
    screen_->changeAudioModeSLOT(1);
    EXPECT_EQ(modes.last()[0].toInt(), 1);
}

TEST_F(Screen, OnScreenDisplay)
{
    start(40, 40, 400, 300);
    std::unique_ptr<channel> news(newChannel(884, 0, "News"));
    screen_->enableOSDSLOT(0);
    screen_->changeChannelValuesSLOT(news.get(), 2);
    screen_->snapShotSLOT((session_.folder() + "/quiet").c_str(), 0, 0, 0, 0, 75);
    EXPECT_FALSE(screen_->osdLabel()->isVisible());

    screen_->enableOSDSLOT(2);
    screen_->changeChannelValuesSLOT(news.get(), 2);
    QLabel *label = screen_->osdLabel();
    ASSERT_TRUE(label->isVisible());
    QString text = label->text();
    // The number shown is one more than the channel's, 3 for 2. The 10 characters are padded to
    // 25, so the time always starts at the same column.
    EXPECT_EQ(text.left(25), QStringLiteral(" 3 -- News").leftJustified(25));
    EXPECT_EQ(text.mid(25), QLocale().toString(QTime::currentTime(), QLocale::ShortFormat));
    // the card's window is 400 x 300 at (40, 40)
    EXPECT_EQ(label->geometry(), QRect(40 + 40, 40 + 300 - 30 - 10, 40 * 8 + 4, 36));
    EXPECT_EQ(label->objectName(), "label");
    // "ledfixed" where the X server has it, else a fixed-pitch font, at 12 points
    EXPECT_TRUE(label->font().family() == "ledfixed" || QFontInfo(label->font()).fixedPitch())
        << label->font().family().toStdString();
    EXPECT_EQ(label->font().pointSize(), 12);
    // the label is a window above the picture: clipped out of it
    EXPECT_TRUE(eventuallyWith([&] {
        // The label is at (80, 300) on the screen and the picture at (40, 40), hence 40,260; its
        // width is 40 * 8 + 4 = 324.
        auto w = sent("VIDIOCSWIN");
        return !w.empty() && w.back().find("clips=40,260,324,36") != std::string::npos;
    })) << sent("VIDIOCSWIN").back();
    EXPECT_TRUE(eventuallyWith([&] { return !label->isVisible(); }, 4500));
}

TEST_F(Screen, Snapshots)
{
    start(0, 0, 320, 240);
    std::unique_ptr<channel> news(newChannel(884, 0, "News"));
    screen_->changeChannelValuesSLOT(news.get(), 0);
    screen_->enableOSDSLOT(1);
    std::string prefix = session_.folder() + "/snap";
    QStringList names;
    // two in one second end -000 and -001; both fixed at 160 x 120
    for (int i = 0; i < 40 && names.size() < 2; i++) {
        QString before = screen_->lastSnapshot();
        screen_->snapShotSLOT(prefix.c_str(), 1, 160, 120, 0, 75);
        names << screen_->lastSnapshot();
        if (names.size() == 2 &&
            names[0].mid(0, names[0].size() - 7) != names[1].mid(0, names[1].size() - 7))
            names.removeFirst(); // a second went by between them
    }
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names[0].endsWith("-000.pnm")) << names[0].toStdString();
    EXPECT_TRUE(names[1].endsWith("-001.pnm")) << names[1].toStdString();
    EXPECT_TRUE(QRegularExpression(QString::fromStdString(prefix) + "-\\d{8}-\\d{6}-00[01]\\.pnm")
                    .match(names[0])
                    .hasMatch());
    EXPECT_EQ(screen_->osdLabel()->text(), " wrote " + names[1]);

    const std::pair<int, const char *> formats[] = {
        {1, "JPEG"}, {2, "PNG"}, {0, "PPM"}, {4, "PPM"}};
    for (auto &f : formats) {
        screen_->snapShotSLOT(prefix.c_str(), 1, 160, 120, f.first, f.first == 2 ? 6 : 80);
        fixture::Run r = fixture::run(
            {"identify", "-format", "%m %w %h", screen_->lastSnapshot().toStdString()});
        EXPECT_EQ(r.out, std::string(f.second) + " 160 120") << f.first << " " << r.err;
    }
    // the picture is the card's
    tvpicture::Scene scene;
    scene.kind = tvpicture::Scene::Station;
    // The station follows from the frequency 884, not from the number 0 given with the channel.
    scene.number = 3;
    scene.colour = 254 * 128; // the channel's picture values
    scene.contrast = 216 * 128;
    std::vector<std::uint8_t> rgb(160 * 120 * 3);
    tvpicture::render(scene, 160, 120, rgb.data());
    std::string ppm = fixture::readFile(names[0].toStdString());
    // The header takes 3 + 4 + 4 + 4 = 15 bytes, and the 160 * 120 * 3 = 57600 bytes after it are
    // the pixels. They are compared as one bool so that a failure does not print them all.
    EXPECT_EQ(ppm.substr(0, 15), "P6\n160\n120\n255\n");
    EXPECT_TRUE(ppm.substr(15) == std::string(rgb.begin(), rgb.end())) << "the pixels differ";
}

TEST_F(Screen, SnapshotsThatCannotBeWritten)
{
    start(0, 0, 320, 240);
    std::vector<std::string> *none = nullptr;
    (void)none;
    testing::internal::CaptureStderr();
    std::string missing = session_.folder() + "/no/such/folder/snap";
    screen_->snapShotSLOT(missing.c_str(), 1, 160, 120, 1, 75);
    // Injected only after the first snapshot, so that one fails because of its folder and the
    // second because of the card.
    emu::injectFault("/dev/video0", "VIDIOCMCAPTURE", 0, EIO);
    screen_->snapShotSLOT((session_.folder() + "/nothing").c_str(), 1, 160, 120, 0, 75);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("screen: Can't open file " + missing), std::string::npos) << err;
    EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
    EXPECT_NE(err.find("screen: no picture from the card for a snapshot"), std::string::npos)
        << err;
    // A failed capture must not leave even an empty file. grep exits with 1 when it counts 0, so
    // the output is compared and not the status.
    EXPECT_EQ(fixture::run({"sh", "-c", "ls " + session_.folder() + " | grep -c nothing"}).out,
              "0\n");
}

TEST_F(Screen, ClipsOfManyWindowsAndTinyWidgets)
{
    start(0, 0, 400, 300);
    ::Display *d = XOpenDisplay(nullptr);
    std::vector<Window> windows;
    // Six rows of 20 windows. Those of the first column span x = -10 to -2, outside the screen,
    // which leaves 19 * 6 = 114 over the picture, more than the 100 clips expected.
    for (int i = 0; i < 120; i++) {
        XSetWindowAttributes a;
        a.override_redirect = True;
        Window w =
            XCreateWindow(d, DefaultRootWindow(d), (i % 20) * 20 - 10, (i / 20) * 40 - 5, 8, 8, 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &a);
        XMapRaised(d, w);
        windows.push_back(w);
    }
    // These windows belong to a second connection; XSync sends its buffered requests and waits
    // until the server has handled them.
    XSync(d, False);
    EXPECT_TRUE(eventuallyWith([&] {
        auto w = sent("VIDIOCSWIN");
        return !w.empty() && w.back().find("clipcount=100 ") != std::string::npos;
    }));
    for (Window w : windows)
        XDestroyWindow(d, w);
    XCloseDisplay(d);
    // Nothing is compared from here on: the test is that the screen gets through a resize to this
    // size.
    host_->resize(2, 2); // smaller than 4 x 4
    QApplication::processEvents();
    SUCCEED();
}

} // namespace
