// main of the device object's tests: an X server and a session for the
// whole program; no Qt application (the object opens its own connection).
#include "fixture/display.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    fixture::runUnderSessionBus(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fixture::DisplayOptions options;
    options.windowManager = false;
    fixture::Display display(options);
    display.makeCurrent();
    return RUN_ALL_TESTS();
}
