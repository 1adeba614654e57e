// main of the platform tests that need the display fixture's session bus.
#include "fixture/display.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    fixture::runUnderSessionBus(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
