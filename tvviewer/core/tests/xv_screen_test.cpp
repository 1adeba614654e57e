// The XVideo screen over the emulated adaptor of the X-extension layer (and
// over Xvfb, which has the extension but no adaptor): the video source
// taken, the picture of the tuned station in the widget, video restarted at
// a new size, attributes sent once per change and only when the port lists
// them, and an image-only adaptor that cannot show video.
#include "channel.h"
#include "fixture/display.h"
#include "kxv.h"
#include "merovia/emu.h"
#include "merovia/tvpicture.h"
#include "telvanscreen_xv.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

extern fixture::Display *theDisplay;

namespace
{

// A test calls machine() first and start() second: the emulation restarts with the new machine
// file before a screen opens the device. TearDown() undoes both in reverse order.
class XvScreen : public testing::Test
{
  protected:
    // Deleting the host deletes the screen too, as its child, before the emulation restarts under
    // it. standard_ is filled by machine(), so a test that skipped machine() would have the
    // machine file written back empty.
    void TearDown() override
    {
        delete host_;
        QApplication::processEvents();
        fixture::writeFile(machine_, standard_);
        emu::restart();
    }
    // The standard machine with this xv line (none: no emulated adaptor).
    void machine(const std::string &xv)
    {
        // Keeps the text for TearDown() to put back. A second call in one test would save the
        // already extended text as the standard one.
        standard_ = fixture::readFile(machine_);
        fixture::writeFile(machine_, standard_ + xv);
        emu::restart();
    }
    void start(int w, int h)
    {
        // Without a window manager the window gets no frame and stays where setGeometry() puts it,
        // which the pixel comparison relies on.
        host_ = new QWidget(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
        host_->setGeometry(100, 100, w, h);
        screen_ = new TelvanScreen_xv(host_, "telvanScreen", true, "/dev/video0", 0, 0, 772, 0);
        screen_->setGeometry(0, 0, w, h);
        host_->show();
        // ASSERT_TRUE leaves start() but not the calling test, and it compiles only while start()
        // returns void.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host_));
        screen_->postInit();
        // the main window moves its picture once it is up
        screen_->move(1, 0);
        screen_->move(0, 0);
        QApplication::processEvents();
    }
    // Picks the emulation's "note" requests whose text begins with the prefix; rfind() from
    // position 0 can match nowhere else. The order is kept, so back() is the latest request.
    static std::vector<std::string> notes(const std::string &prefix)
    {
        std::vector<std::string> out;
        for (auto &r : emu::requests())
            if (r.name == "note" && r.args.rfind(prefix, 0) == 0)
                out.push_back(r.args);
        return out;
    }

    // MEROVIA_MACHINE must be set before a test is built, because a std::string cannot be made
    // from a null pointer.
    std::string machine_ = std::getenv("MEROVIA_MACHINE"), standard_;
    QWidget *host_ = nullptr;
    TelvanScreen_xv *screen_ = nullptr;
};

TEST_F(XvScreen, ShowsTheTunedStationInTheWidget)
{
    machine("xv type=video\n");
    start(320, 240);
    ASSERT_TRUE(screen_->hasXvDevice());
    EXPECT_EQ(screen_->xvDevice()->xvName(), QStringLiteral("Emulated video"));
    channel c(884, "E4", 254, 0, 0, 216, 0, 0, -1, "id");
    screen_->changeChannelValuesSLOT(&c, 2);
    // The emulated port takes an attribute v of -1000..1000 as the card's
    // picture value 32768 + 32 v.
    auto card = [](int v) { return 32768 + 32 * std::max(-1000, std::min(1000, v)); };
    // The expected picture is drawn by the same renderer with the values the port should have
    // passed on: contrast 216 gives 32768 + 6912 = 39680 and colour 254 gives 32768 + 8128 =
    // 40896.
    tvpicture::Scene station;
    station.kind = tvpicture::Scene::Station;
    station.number = 3;
    station.brightness = card(0);
    station.contrast = card(216);
    station.colour = card(254);
    station.hue = card(0);
    std::vector<std::uint8_t> rgb(320 * 240 * 3);
    tvpicture::render(station, 320, 240, rgb.data());
    QPoint at = screen_->mapToGlobal(QPoint(0, 0));
    // Moves the pointer out of the compared area, which ends near 420, 340.
    QCursor::setPos(1023, 767);
    fixture::FrameBuffer fb;
    // Stays -1 if the frame buffer could not be read at all, which the failure message then shows.
    int wrong = -1;
    bool shown = fixture::eventually([&] {
        QApplication::processEvents();
        if (!fb.read(theDisplay->frameBufferFile()))
            return false;
        wrong = 0;
        // Compares every fourth pixel both ways, 80 x 60 = 4800 samples, and counts afresh on each
        // attempt.
        for (int j = 0; j < 240; j += 4)
            for (int i = 0; i < 320; i += 4) {
                const std::uint8_t *p = &rgb[(std::size_t(j) * 320 + i) * 3];
                if (!(fb.rgb(at.x() + i, at.y() + j) == fixture::Rgb{p[0], p[1], p[2]}))
                    wrong++;
            }
        return wrong == 0;
    });
    EXPECT_TRUE(shown) << wrong << " pixels differ";
}

TEST_F(XvScreen, AttributesOncePerChangeAndOnlyWhenListed)
{
    machine("xv type=video\n");
    start(320, 240);
    ASSERT_TRUE(screen_->hasXvDevice());
    // Drops the requests start() caused, so that the lists below hold just what the slots send.
    emu::clearRequests();
    screen_->changeBrightnessSLOT(120);
    screen_->changeBrightnessSLOT(120);
    EXPECT_EQ(notes("XvSetPortAttribute XV_BRIGHTNESS"),
              std::vector<std::string>{"XvSetPortAttribute XV_BRIGHTNESS=120"});
    screen_->changeColorSLOT(300);
    EXPECT_EQ(notes("XvSetPortAttribute XV_SATURATION"),
              std::vector<std::string>{"XvSetPortAttribute XV_SATURATION=300"});
    EXPECT_TRUE(notes("XvSetPortAttribute XV_COLORKEY").empty());
    EXPECT_FALSE(screen_->xvDevice()->setAttribute(QStringLiteral("XV_NOTLISTED"), 1));
    int min = 0, max = 0;
    EXPECT_TRUE(screen_->xvDevice()->getAttributeRange(QStringLiteral("XV_MUTE"), &min, &max));
    EXPECT_EQ(max, 1);
    EXPECT_FALSE(screen_->audioMuted());
}

TEST_F(XvScreen, AResizeRestartsVideoAtTheNewSize)
{
    machine("xv type=video\n");
    start(320, 240);
    ASSERT_TRUE(screen_->xvDevice()->videoShown());
    emu::clearRequests();
    // No layout ties the screen to its host, so both are resized by hand.
    host_->resize(400, 300);
    screen_->resize(400, 300);
    QApplication::processEvents();
    std::vector<std::string> put = notes("XvPutVideo");
    ASSERT_FALSE(put.empty());
    // Only the last request is checked, as the resize may pass through more than one restart.
    EXPECT_EQ(put.back(), "XvPutVideo port=42 400x300");
    EXPECT_TRUE(screen_->xvDevice()->stopVideo());
    EXPECT_FALSE(screen_->xvDevice()->videoShown());
    EXPECT_TRUE(screen_->xvDevice()->stopVideo()); // nothing shown: done
}

TEST_F(XvScreen, AnImageOnlyAdaptorCannotShowVideo)
{
    machine("xv type=image name=\"Emulated images\"\n");
    start(320, 240);
    // The adaptor is still taken as a device; what must fail is showing video on it.
    ASSERT_TRUE(screen_->hasXvDevice());
    EXPECT_FALSE(screen_->xvDevice()->videoShown());
    EXPECT_FALSE(screen_->xvDevice()->startVideo(screen_, 320, 240));
}

TEST_F(XvScreen, XvfbHasTheExtensionButNoAdaptor)
{
    // An empty line leaves the machine file's text as it was, so the extension is present while no
    // adaptor is found.
    machine("");
    EXPECT_TRUE(KXv::haveXv());
    start(320, 240);
    EXPECT_FALSE(screen_->hasXvDevice());
}

} // namespace
