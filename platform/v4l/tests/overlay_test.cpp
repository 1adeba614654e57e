// tunerprep and the card's overlay in the frame buffer of a real X server.
#include "fixture/display.h"
#include "merovia/devio.h"
#include "merovia/emu.h"
#include "merovia/tvpicture.h"
#include "merovia/videodev.h"

#include <fcntl.h>
#include <gtest/gtest.h>
// after gtest: Xlib's macros clash with its names
#include <X11/Xlib.h>

using namespace v4l1;

namespace
{

// Joins an X display with an emulated machine. tunerprep runs as its own process, so the tests
// call emu::restart() after it to pick up what it left in the state folder.
class Overlay : public testing::Test
{
  protected:
    // Runs after both members are built and before any test body, so that tunerprep and
    // XOpenDisplay(nullptr) find this display.
    Overlay() { display_.makeCurrent(); }
    fixture::Run tunerprep(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv = {TUNERPREP};
        argv.insert(argv.end(), args.begin(), args.end());
        return fixture::run(argv);
    }
    // Whether the screen shows the first rows of a w x h picture at (x, y).
    bool showsPicture(const fixture::FrameBuffer &fb, int x, int y, int w, int h, int rows,
                      const tvpicture::Scene &scene)
    {
        // The scene is rendered at its full size even if few rows are compared; `rows` only limits
        // the comparison and must not exceed h.
        std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
        tvpicture::render(scene, w, h, rgb.data());
        // Compares every third pixel both ways and gives up at the first difference. For 320 x 240
        // with 60 rows that is 20 rows of 107 pixels.
        for (int j = 0; j < rows; j += 3)
            for (int i = 0; i < w; i += 3) {
                const std::uint8_t *p = &rgb[(std::size_t(j) * w + i) * 3];
                if (!(fb.rgb(x + i, y + j) == fixture::Rgb{p[0], p[1], p[2]}))
                    return false;
            }
        return true;
    }
    fixture::Display display_;
    fixture::Session session_{fixture::kStandardMachine};
};

TEST_F(Overlay, TunerprepGivesTheCardTheScreensFrameBuffer)
{
    // The rows depend on their order, since the card remembers its base. The second adds 400
    // bytes, 0x190; the third gives no shift and so still finds 0xd8000190. Forcing 16 bits halves
    // the line from 1024 * 4 to 1024 * 2 bytes.
    const struct {
        std::vector<std::string> args;
        unsigned long base;
        int depth, bytesPerLine;
    } cases[] = {
        {{"-q", "-l", "/dev/video0"}, 0xd8000000ul, 32, 4096},
        {{"-q", "-l", "/dev/video0", "-s", "400"}, 0xd8000190ul, 32, 4096},
        {{"-q", "-l", "/dev/video0", "-b", "16"}, 0xd8000190ul + 0, 16, 2048},
    };
    unsigned long base = 0xd8000000ul;
    for (auto &c : cases) {
        fixture::Run r = tunerprep(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        emu::restart();
        int fd = devio::open("/dev/video0", O_RDWR);
        video_buffer b{};
        ASSERT_EQ(devio::ioctl(fd, VIDIOCGFBUF, &b), 0);
        devio::close(fd);
        // without DGA the card keeps the base it has, so shifts add up
        EXPECT_EQ(reinterpret_cast<unsigned long>(b.base), c.base);
        EXPECT_EQ(b.width, 1024);
        EXPECT_EQ(b.height, 768);
        EXPECT_EQ(b.depth, c.depth);
        EXPECT_EQ(b.bytesperline, c.bytesPerLine);
        base = c.base;
    }
    (void)base;
    // tunerprep notes its own command line among the card's requests, so a test can tell how it
    // was called.
    std::string log = fixture::readFile(session_.stateFolder() + "/requests.log");
    EXPECT_NE(log.find("- note tunerprep -q -l /dev/video0 -s 400 -> 0"), std::string::npos) << log;
}

TEST_F(Overlay, TunerprepTakesTheBaseFromDga)
{
    // Replaces the description before tunerprep starts, as the child process reads it for itself.
    session_.setMachine(std::string(fixture::kStandardMachine) +
                        "dga base=0xe0000000 width=1024 ram=8192\n");
    fixture::Run r = tunerprep({"-q", "-l", "/dev/video0", "-s", "8"});
    ASSERT_EQ(r.status, 0) << r.err;
    emu::restart();
    int fd = devio::open("/dev/video0", O_RDWR);
    video_buffer b{};
    ASSERT_EQ(devio::ioctl(fd, VIDIOCGFBUF, &b), 0);
    devio::close(fd);
    // The DGA base plus the shift of 8; the base the card held before plays no part.
    EXPECT_EQ(reinterpret_cast<unsigned long>(b.base), 0xe0000008ul);
}

TEST_F(Overlay, TunerprepFailsWithoutDisplayOrDevice)
{
    // The display is fine here and only the device is missing from the machine.
    fixture::Run r = tunerprep({"-q", "-l", "/dev/video7"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("tunerprep: open /dev/video7: No such file or directory"),
              std::string::npos)
        << r.err;
    // The device exists, but tunerprep opens the display first and gives up there.
    r = fixture::run({TUNERPREP, "-q", "-l", "/dev/video0"}, {"DISPLAY=:999"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("tunerprep: can't open display :999"), std::string::npos) << r.err;
    // Without -l there is no device to set, and tunerprep stops at its usage text.
    r = tunerprep({"-q"});
    EXPECT_NE(r.status, 0);
}

TEST_F(Overlay, PaintsThePictureShiftedAndLeavesClipsAlone)
{
    ASSERT_EQ(tunerprep({"-q", "-l", "/dev/video0", "-s", "400"}).status, 0);
    // a window above the picture: the viewer would clip it out
    fixture::Run xlogo;
    ::Display *x = XOpenDisplay(nullptr);
    ASSERT_TRUE(x);
    // The background is pure green, so that the check further down can tell the window from the
    // picture.
    Window above = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 60, 40, 0, 0, 0x00ff00);
    XSetWindowAttributes attributes;
    // Keeps a window manager from placing or framing the window; the clip needs it exactly at
    // (300, 260).
    attributes.override_redirect = True;
    XChangeWindowAttributes(x, above, CWOverrideRedirect, &attributes);
    XMoveWindow(x, above, 300, 260);
    XMapRaised(x, above);
    // Waits until the server has handled the requests, so the window is on the screen before the
    // overlay starts.
    XSync(x, False);

    emu::restart();
    int fd = devio::open("/dev/video0", O_RDWR);
    ASSERT_GE(fd, 0);
    unsigned long f = 772;
    ASSERT_EQ(devio::ioctl(fd, VIDIOCSFREQ, &f), 0);
    video_picture p{32768, 32768, 32768, 32768, 32768, 32, VIDEO_PALETTE_RGB32};
    ASSERT_EQ(devio::ioctl(fd, VIDIOCSPICT, &p), 0);
    // the window at (100, 200) of 320 x 240; the clip covers the window
    // above, in window coordinates less the shift of 100 pixels
    video_clip clip{300 - 200, 260 - 200, 60, 40, nullptr};
    // The window is given unshifted, at x = 100; the shifted base alone moves the picture to x =
    // 200.
    video_window w{100, 200, 320, 240, 0, 0, &clip, 1};
    ASSERT_EQ(devio::ioctl(fd, VIDIOCSWIN, &w), 0);
    int on = 1;
    // Comes last: station, picture format and window with its clip are all set before the card
    // begins to paint.
    ASSERT_EQ(devio::ioctl(fd, VIDIOCCAPTURE, &on), 0);

    tvpicture::Scene channel1;
    channel1.kind = tvpicture::Scene::Station;
    channel1.number = 1;
    fixture::FrameBuffer fb;
    // 400 bytes at 4 bytes a pixel: the picture lands 100 pixels to the right
    EXPECT_TRUE(fixture::eventually([&] {
        return fb.read(display_.frameBufferFile()) &&
               showsPicture(fb, 200, 200, 320, 240, 60, channel1);
    }));
    // (310, 270) lies inside the green window, which spans 300 to 359 by 260 to 299.
    EXPECT_TRUE(fb.rgb(310, 270) == (fixture::Rgb{0, 255, 0})) << "the window above was painted";
    // x = 150 is within the window as requested, 100 to 419, but left of where the shifted picture
    // begins, so the black root must still show.
    EXPECT_TRUE(fb.rgb(150, 300) == (fixture::Rgb{0, 0, 0})) << "painted left of the shift";
    on = 0;
    ASSERT_EQ(devio::ioctl(fd, VIDIOCCAPTURE, &on), 0);
    devio::close(fd);
    XCloseDisplay(x);
}

} // namespace
