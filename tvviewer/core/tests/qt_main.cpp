// main of the viewer's tests that need a Qt application: an X server with a
// window manager, a session bus, a session (HOME, XDG folders, the emulated
// standard machine) and the application, for the whole program.
#include "fixture/display.h"

#include <QApplication>
#include <gtest/gtest.h>

// The viewer's own application object, for the tests of the application.
#ifdef TELVAN_APPLICATION
#include "tvapplication.h"
using TestApplication = TVApplication;
#else
using TestApplication = QApplication;
#endif

fixture::Display *theDisplay = nullptr;

int main(int argc, char **argv)
{
    fixture::runUnderSessionBus(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fixture::Display display;
    display.makeCurrent();
    theDisplay = &display;
    fixture::Session session(fixture::kStandardMachine);
    // no GL: the driver's plugin leaves allocations LeakSanitizer cannot name
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    TestApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("telvan"));
    return RUN_ALL_TESTS();
}
