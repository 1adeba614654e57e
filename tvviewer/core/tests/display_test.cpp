// The display fixture with a Qt 5 / KDE Frameworks 5 window: the card's
// overlay on channel 1 shows in that window, as the frame buffer holds it.
#include "fixture/display.h"
#include "merovia/emu.h"
#include "merovia/tvpicture.h"
#include "v4lxif.h"

#include <KMainWindow>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

extern fixture::Display *theDisplay; // the program's, from qt_main.cpp

namespace
{

TEST(DisplayFixture, OverlayShowsChannelOneInAKdeWindow)
{
    fixture::Session session(fixture::kStandardMachine);
    ASSERT_EQ(fixture::run({TUNERPREP, "-q", "-l", "/dev/video0"}).status, 0);
    emu::restart();

    KMainWindow window;
    auto *picture = new QLabel(&window);
    picture->setMinimumSize(384, 288);
    window.setCentralWidget(picture);
    window.setWindowTitle("telvan test");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    QCursor::setPos(1023, 767); // Xvfb draws the pointer into its frame buffer
    QPoint at = picture->mapToGlobal(QPoint(0, 0));
    // the card places its window on multiples of 4
    int x = (at.x() + 3) & ~3, y = (at.y() + 3) & ~3;
    int w = (picture->width() - (x - at.x())) & ~3, h = (picture->height() - (y - at.y())) & ~3;

    v4lxif *device = v4lxif::instance("/dev/video0", 0, 0);
    ASSERT_TRUE(device->isOk());
    device->setChannel(0);
    device->setFreq(772);
    device->setCapAWindow(x, y, w, h);
    device->setCapAClip(false);
    device->setCapture(true);

    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    tvpicture::Scene channel1;
    channel1.kind = tvpicture::Scene::Station;
    channel1.number = 1;
    tvpicture::render(channel1, w, h, rgb.data());
    fixture::FrameBuffer fb;
    int wrong = -1;
    bool shown = fixture::eventually([&] {
        QApplication::processEvents();
        if (!fb.read(theDisplay->frameBufferFile()))
            return false;
        wrong = 0;
        for (int j = 0; j < h; j += 2)
            for (int i = 0; i < w; i += 2) {
                const std::uint8_t *p = &rgb[(std::size_t(j) * w + i) * 3];
                if (!(fb.rgb(x + i, y + j) == fixture::Rgb{p[0], p[1], p[2]}))
                    wrong++;
            }
        return wrong == 0;
    });
    EXPECT_TRUE(shown) << wrong << " pixels differ";
    device->setCapture(false);
    delete device;
}

} // namespace
