// The dock icon, the Xinerama helpers, the remote interface, the colour
// cube of 8-bit screens and the full-screen viewport.
#include <QApplication>
#include <QDBusConnection>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "fixture/display.h"
#include "kde2dockwidget.h"
#include "merovia/emu.h"
#include "merovia/xext.h"
#include "telvaniface.h"
#include "telvanscreen_v4l.h"
#include "xinerama.h"

#include <X11/Xlib.h> // after Qt and gtest
#include <X11/Xutil.h>

// Tests the parts around the picture, each against a real counterpart: the X server, a session
// bus, a dock icon or a colour map. The Xinerama and viewport tests describe extra screens in the
// machine text and restart the emulator so that it is read. The remote interface and viewport
// tests need the Qt event loop to run while they wait, so they poll with a function that processes
// events. The display declared here is shared by the whole program; only the colour test starts
// another, since it needs 8 bits of depth.
extern fixture::Display *theDisplay;

namespace
{

// The standard machine with further lines at its end; callers end each added line with a newline.
std::string machineWith(const std::string &lines)
{
    return std::string(fixture::kStandardMachine) + lines;
}

TEST(Xinerama, WithoutItTheOneXScreen)
{
    // the display fixture's Xvfb has no active Xinerama
    fixture::Session session(fixture::kStandardMachine);
    emu::restart();
    int x = -1, y = -1, w = 0, h = 0;
    // Screen 3 does not exist here, yet the answer is the whole X screen. Callers get a usable
    // rectangle for whatever index they hold.
    xineramaGeometry(3, &x, &y, &w, &h);
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({0, 0, 1024, 768}));
    // Each result pointer may be null when the caller does not want that value.
    xineramaGeometry(0, nullptr, nullptr, &w, nullptr);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(xineramaScreenAt(500, 500), 0);
    EXPECT_EQ(xineramaRightOf(0), -1);
    // listed but not active: the same
    session.setMachine(machineWith("xinerama active=no screens=0,0,512,768;512,0,512,768\n"));
    emu::restart();
    xineramaGeometry(1, &x, &y, &w, &h);
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({0, 0, 1024, 768}));
    EXPECT_EQ(xineramaLeftOf(1), -1);
}

TEST(Xinerama, Neighbours)
{
    // Two screens are neighbours only if their edges meet and their origins agree on the other
    // axis. From 0, 0 + 1280 = 1280 is where 1 starts, both at y 0. From 1, 1280 + 1024 = 2304 is
    // where 3 starts, but at y 100 instead of 0.
    fixture::Session session(
        machineWith("xinerama screens=0,0,1280,1024;1280,0,1024,768;0,1024,1280,1024;"
                    "2304,100,800,600\n"));
    emu::restart();
    const struct {
        int screen, left, right, above, below;
    } cases[] = {
        {0, -1, 1, -1, 2},  // side by side with 1 (a lower screen: same y origin)
        {1, 0, -1, -1, -1}, // right of 1 is 3, but at another y origin
        {2, -1, -1, 0, -1}, {3, -1, -1, -1, -1}, {7, -1, -1, -1, -1}, // no such screen
    };
    for (auto &c : cases) {
        EXPECT_EQ(xineramaLeftOf(c.screen), c.left) << c.screen;
        EXPECT_EQ(xineramaRightOf(c.screen), c.right) << c.screen;
        EXPECT_EQ(xineramaAbove(c.screen), c.above) << c.screen;
        EXPECT_EQ(xineramaBelow(c.screen), c.below) << c.screen;
    }
    int x, y, w, h;
    xineramaGeometry(1, &x, &y, &w, &h);
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({1280, 0, 1024, 768}));
    // The right and bottom edges are exclusive: x 1279 is the last column of screen 0 and 1280 the
    // first of screen 1.
    EXPECT_EQ(xineramaScreenAt(1279, 1023), 0);
    EXPECT_EQ(xineramaScreenAt(1280, 0), 1);
    EXPECT_EQ(xineramaScreenAt(10, 1024), 2);
    EXPECT_EQ(xineramaScreenAt(3000, 50), 0) << "no screen there: the default screen";
}

// Stands in for the main window and notes each call in order, so the test can tell that a bus
// message reached the right method with the right argument.
class Remote : public QObject, public TelvanIface
{
  public:
    void fullScreen() override { calls << "fullScreen"; }
    void disableFullScreen() override { calls << "disableFullScreen"; }
    bool isFullScreen() override
    {
        calls << "isFullScreen";
        return true;
    }
    void channelUp() override { calls << "channelUp"; }
    void channelDown() override { calls << "channelDown"; }
    void channelPrevious() override { calls << "channelPrevious"; }
    void switchToChannel(int c) override { calls << QStringLiteral("switchToChannel %1").arg(c); }
    QStringList calls;
};

// dbus-send run while the event loop answers
fixture::Run dbusSend(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("dbus-send"),
            QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                        QStringLiteral("--dest=org.kde.telvan")} +
                arguments);
    // The service answering dbus-send lives in this same process. A blocking wait for the child
    // would keep the call from being answered, so events are processed until it has ended.
    fixture::eventually([&] {
        QApplication::processEvents();
        return p.state() == QProcess::NotRunning;
    });
    return fixture::Run{p.exitCode(), p.readAllStandardOutput().toStdString(),
                        p.readAllStandardError().toStdString()};
}

TEST(RemoteInterface, SevenMethodsOnTheSessionBus)
{
    Remote remote;
    ASSERT_TRUE(registerTelvanIface(&remote, &remote));
    // dbus-send addresses this name, so it must be owned before the first call is made.
    ASSERT_TRUE(QDBusConnection::sessionBus().registerService(QStringLiteral("org.kde.telvan")));
    const QString i = QStringLiteral("org.kde.telvan.TelvanIface.");
    const char *plain[] = {"fullScreen", "disableFullScreen", "channelUp", "channelDown",
                           "channelPrevious"};
    for (const char *m : plain)
        EXPECT_EQ(dbusSend({QStringLiteral("/TelvanIface"), i + m}).status, 0) << m;
    fixture::Run r = dbusSend({QStringLiteral("/TelvanIface"), i + "isFullScreen"});
    EXPECT_NE(r.out.find("boolean true"), std::string::npos) << r.out;
    EXPECT_EQ(
        dbusSend({QStringLiteral("/TelvanIface"), i + "switchToChannel", QStringLiteral("int32:7")})
            .status,
        0);
    EXPECT_EQ(remote.calls,
              QStringList({"fullScreen", "disableFullScreen", "channelUp", "channelDown",
                           "channelPrevious", "isFullScreen", "switchToChannel 7"}));
    r = dbusSend({QStringLiteral("/TelvanIface"), i + "blowUp"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("org.freedesktop.DBus.Error.UnknownMethod"), std::string::npos) << r.err;

    r = dbusSend(
        {QStringLiteral("/TelvanIface"), "org.freedesktop.DBus.Introspectable.Introspect"});
    QString xml = QString::fromStdString(r.out);
    int at = xml.indexOf(QStringLiteral("interface name=\"org.kde.telvan.TelvanIface\""));
    ASSERT_GE(at, 0) << r.out;
    QStringList order;
    QRegularExpression method(QStringLiteral("<method name=\"(\\w+)\""));
    // Cuts out this one interface, as the introspection data also describes others whose methods
    // would end up in the list. The order is compared too, so moving a method in the interface
    // breaks the test.
    auto it = method.globalMatch(xml.mid(at, xml.indexOf(QStringLiteral("</interface>"), at) - at));
    while (it.hasNext())
        order << it.next().captured(1);
    EXPECT_EQ(order, QStringList({"fullScreen", "disableFullScreen", "isFullScreen", "channelUp",
                                  "channelDown", "channelPrevious", "switchToChannel"}));
    EXPECT_TRUE(xml.contains(QStringLiteral("<arg name=\"channel\" type=\"i\" direction=\"in\"/>")))
        << r.out;
}

TEST(DockIcon, DockUndockAndItsMenu)
{
    QWidget master;
    KDE2DockWidget dock(&master, "dock");
    EXPECT_EQ(dock.status(), KStatusNotifierItem::Active);
    EXPECT_FALSE(dock.isDocked());
    dock.dock();
    // Docking twice must be the same as docking once: a single undock below is enough to end it.
    dock.dock();
    EXPECT_TRUE(dock.isDocked());
    EXPECT_EQ(dock.status(), KStatusNotifierItem::Active);
    dock.hide();
    EXPECT_EQ(dock.status(), KStatusNotifierItem::Passive);
    dock.undock();
    EXPECT_FALSE(dock.isDocked());
    EXPECT_EQ(dock.status(), KStatusNotifierItem::Passive); // undocking changes nothing else
    dock.dock();
    EXPECT_TRUE(dock.isDocked());
    EXPECT_EQ(dock.status(), KStatusNotifierItem::Active);
    QSignalSpy full(&dock, &KDE2DockWidget::fullScreenRequest);
    QSignalSpy channels(&dock, &KDE2DockWidget::channelsRequest);
    QStringList texts;
    for (QAction *a : dock.contextMenu()->actions()) {
        texts << a->text();
        // The entries are found by their text including the accelerator mark, so a changed label
        // leaves the signal counts at 0.
        if (a->text() == "&Fullscreen" || a->text() == "&Channels...")
            a->trigger();
    }
    EXPECT_TRUE(texts.contains("&Channels...") && texts.contains("&Fullscreen"))
        << texts.join(",").toStdString();
    EXPECT_EQ(full.size(), 1);
    EXPECT_EQ(channels.size(), 1);
    EXPECT_EQ(dock.associatedWidget(), &master);
}

TEST(ColourCube, EightBitScreensGetTheCardsColours)
{
    fixture::DisplayOptions options;
    options.depth = 8;
    options.windowManager = false;
    fixture::Display eight(options);
    ::Display *d = XOpenDisplay(eight.name().c_str());
    ASSERT_TRUE(d);
    Visual *visual = DefaultVisual(d, DefaultScreen(d));
    // Only a visual of this class has a colour map whose cells can be written, so the rest is
    // meaningless without it.
    ASSERT_EQ(visual->c_class, PseudoColor);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    Colormap map = Colormap(installColourCube(d, w, visual));
    ASSERT_NE(map, 0u);
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    EXPECT_EQ(a.colormap, map);
    XColor cells[256];
    // XQueryColors takes the pixel numbers from the array and fills in the colours beside them.
    for (int i = 0; i < 256; i++)
        cells[i].pixel = static_cast<unsigned long>(i);
    XQueryColors(d, map, cells, 256);
    // the server keeps 8 bits of each component
    for (int i = 0; i <= 224; i++) {
        // The cube takes 9 * 5 * 5 = 225 cells from number 16 on, with 9 steps of green and 5 each
        // of red and blue. For i = 37 green is step 1, red 12 / 5 = 2 and blue 2, so the high
        // bytes are 31, 127 and 127.
        const XColor &c = cells[16 + i];
        EXPECT_EQ(c.red >> 8, ((i % 25) / 5) * 65535 / 4 >> 8) << i;
        EXPECT_EQ(c.green >> 8, (i / 25) * 65535 / 8 >> 8) << i;
        EXPECT_EQ(c.blue >> 8, (i % 5) * 65535 / 4 >> 8) << i;
    }
    // a TrueColor screen gets none
    ::Display *deep = XOpenDisplay(theDisplay->name().c_str());
    EXPECT_EQ(installColourCube(deep, DefaultRootWindow(deep), DefaultVisual(deep, 0)), 0u);
    XCloseDisplay(deep);
    XCloseDisplay(d);
}

TEST(FullScreenViewport, FollowsThePointerOverEmulatedScreens)
{
    fixture::Session session(
        machineWith("xinerama screens=0,0,512,768;512,0,512,768\nvidmode version=2.2\n"));
    emu::restart();
    // Without a window manager's placement or frame, widget coordinates equal root coordinates, on
    // which the positions below rely.
    QWidget host(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    host.setGeometry(0, 0, 500, 768);
    auto *screen = new TelvanScreen_v4l(&host, "telvanScreen", false, "/dev/video0", 0, 0, 772, 0);
    screen->setGeometry(0, 0, 500, 768);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ::Display *d = XOpenDisplay(nullptr);
    auto pointer = [&] {
        Window r, c;
        int x, y, wx, wy;
        unsigned mask;
        XQueryPointer(d, DefaultRootWindow(d), &r, &c, &x, &y, &wx, &wy, &mask);
        return QPoint(x, y);
    };
    auto moveTo = [&](int x, int y) {
        // With no source window and the root as destination the move is absolute. XSync makes sure
        // the server has carried it out before the test goes on.
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
        XSync(d, False);
    };
    auto viewport = [&] {
        int x = -1, y = -1;
        xext::vidModeGetViewPort(d, 0, &x, &y);
        return QPoint(x, y);
    };
    // events handled by now are not the test's
    auto settle = [&] {
        QTest::qWait(150);
        QApplication::processEvents();
    };
    // the picture at (40, 30) of 400 x 300 on screen 0, 8 pixels of offset;
    // the pointer on that screen, beside the widget
    moveTo(505, 200);
    settle();
    // The picture spans x 40 to 440 and y 30 to 330, so its centre is (240, 180), the position
    // expected twice below; the offset of 8 does not shift it.
    screen->setFullScreenMode(true, 40, 30, 400, 300, 8, 0, 0);
    // right of the picture: to the right neighbour, 5 pixels in
    moveTo(460, 200);
    ASSERT_TRUE(fixture::eventually([&] {
        QApplication::processEvents();
        return viewport() == QPoint(56, 30);
    }));
    EXPECT_TRUE(fixture::eventually([&] { return pointer() == QPoint(517, 200); }))
        << pointer().x() << "," << pointer().y();
    // back on the screen after the viewport moved elsewhere: to the centre
    settle();
    // Moved over the test's own connection, so the widget finds the viewport away from where it
    // had put it when the pointer returns.
    xext::vidModeSetViewPort(d, 0, 0, 0);
    moveTo(300, 300);
    EXPECT_TRUE(fixture::eventually([&] {
        QApplication::processEvents();
        return pointer() == QPoint(240, 180);
    })) << pointer().x()
        << "," << pointer().y();
    // left of the picture: no neighbour, the centre
    settle();
    xext::vidModeSetViewPort(d, 0, 0, 0);
    // Left of the picture's edge at 40, but screen 0 has no left neighbour to go to, so the
    // pointer is put back in the centre.
    moveTo(10, 100);
    EXPECT_TRUE(fixture::eventually([&] {
        QApplication::processEvents();
        return pointer() == QPoint(240, 180);
    })) << pointer().x()
        << "," << pointer().y();
    XCloseDisplay(d);
}

} // namespace
