// The COM local server's lock count and the monitor that ends an idle
// server, on short quiet periods: the monitor asks before it quits and
// quits only at a zero count.
#include "com_server.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace win32;

namespace
{

// Waits for the monitor's next decision.
struct Decisions {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> quits{0}, stays{0};
    ~Decisions() { CloseHandle(event); }
    void heard(bool quit)
    {
        (quit ? quits : stays)++;
        SetEvent(event);
    }
    bool next() { return WaitForSingleObject(event, 10000) == WAIT_OBJECT_0; }
};

bool quitPosted()
{
    MSG msg;
    return PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

} // namespace

TEST(ShutdownMonitor, QuitsOnlyWhenAllowedAfterTheCountFellToZero)
{
    ServerModule &module = ServerModule::Instance();
    ASSERT_EQ(module.Count(), 0);
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); // this thread has a queue
    bool allowed = false;
    Decisions decisions;
    {
        ShutdownMonitor monitor(
            GetCurrentThreadId(), 50, [&] { return allowed; },
            [&](bool quit) { decisions.heard(quit); });
        // An outside client's object comes and goes while the wizard runs:
        // the monitor asks, and stays.
        module.Lock();
        module.Unlock();
        ASSERT_TRUE(decisions.next());
        EXPECT_EQ(decisions.stays, 1);
        EXPECT_FALSE(quitPosted());

        // Once allowed, the next fall to zero ends the server.
        allowed = true;
        module.Lock();
        module.Unlock();
        ASSERT_TRUE(decisions.next());
        EXPECT_EQ(decisions.quits, 1);
        EXPECT_TRUE(quitPosted());
    }
    EXPECT_EQ(module.Count(), 0);
}

TEST(ShutdownMonitor, ActivityWithinTheQuietPeriodWaitsLonger)
{
    ServerModule &module = ServerModule::Instance();
    Decisions decisions;
    ShutdownMonitor monitor(GetCurrentThreadId(), 200, nullptr,
                            [&](bool quit) { decisions.heard(quit); });
    // Zero, then a new object before the period is over: no decision with
    // a live object.
    module.Lock();
    module.Unlock();
    module.Lock();
    ASSERT_TRUE(decisions.next());
    EXPECT_EQ(decisions.stays, 1); // the count was not zero
    module.Unlock();
    ASSERT_TRUE(decisions.next());
    EXPECT_EQ(decisions.quits, 1);
    quitPosted();
}
