// Engine threads: start, join, cooperative and forced cancellation, handlers
// on every end, unwinding, semaphores and the lock order.
#include "engine/stdThread.h"

#include "engine/vdLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace
{

// What one thread did, seen from the test.
struct Record {
    std::atomic<int> handlerRuns{0};
    std::atomic<int> finishedFlag{-1};
    std::atomic<int> unwound{0};
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<DWORD> handlerThread{0};
    stdCriticalSection lock;
};

void handler(stdCancelFrame *frame)
{
    Record *r = static_cast<Record *>(frame->arg);
    r->finishedFlag = *frame->finished;
    r->handlerThread = GetCurrentThreadId();
    ++r->handlerRuns;
}

// Counts its own destruction: proves the stack was unwound.
struct Unwinds {
    explicit Unwinds(Record *r) : r(r) {}
    ~Unwinds() { ++r->unwound; }
    Record *r;
};

bool waitFor(const std::atomic<bool> &flag, DWORD ms = 5000)
{
    for (DWORD waited = 0; !flag && waited < ms; waited += 5)
        Sleep(5);
    return flag;
}

// Body: permits cancellation, holds a lock and a file in objects on its
// stack, and tests for cancellation until released.
void cooperativeBody(void *arg)
{
    Record *r = static_cast<Record *>(arg);
    Unwinds guard(r);
    stdThread::PermitCancel(true);
    stdLock held(r->lock);
    r->started = true;
    while (!r->release) {
        stdThread::TestSelfCancel();
        Sleep(1);
    }
}

int returnsSeven(void *)
{
    return 7;
}

bool lockIsFree(stdCriticalSection &cs)
{
    if (!TryEnterCriticalSection(cs.get()))
        return false;
    cs.leave();
    return true;
}

TEST(Thread, UndetachedJoinGivesItsResult)
{
    auto *t = new stdThread(returnsSeven, nullptr);
    EXPECT_EQ(t->state(), stdThread::STATE_INITED);
    t->start();
    int result = 0;
    t->join(&result); // destroys t
    EXPECT_EQ(result, 7);
}

TEST(Thread, JoinMisuseOnlyLogs)
{
    Record r;
    r.release = true;
    auto *detached = new stdThread(cooperativeBody, &r, handler, &r);
    int result = 5;
    detached->start();
    detached->join(&result); // a detached thread cannot be joined
    EXPECT_EQ(result, 5);
    auto *unstarted = new stdThread(returnsSeven, nullptr);
    unstarted->join(&result); // not started: nothing to wait for
    EXPECT_EQ(result, 5);
    delete unstarted;
    while (detached->state() != stdThread::STATE_TERMINATED)
        Sleep(1);
    delete detached;
    // A thread that joins itself.
    static std::atomic<int> selfJoin{0};
    auto *joiner = new stdThread(
        [](void *) -> int {
            int out = -1;
            stdThread::self()->join(&out);
            selfJoin = out;
            return 1;
        },
        nullptr);
    joiner->start();
    joiner->join(&result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(selfJoin, -1);
}

TEST(Thread, NormalEndRunsHandlerWithFinishedSet)
{
    Record r;
    r.release = true;
    auto *t = new stdThread(cooperativeBody, &r, handler, &r);
    t->start();
    while (t->state() != stdThread::STATE_TERMINATED)
        Sleep(1);
    EXPECT_EQ(r.handlerRuns, 1);
    EXPECT_EQ(r.finishedFlag, 1);
    EXPECT_EQ(r.handlerThread, t->id());
    EXPECT_TRUE(stdThread::IsCanceled(t));
    EXPECT_FALSE(stdThread::cancel(t, false)); // already ended: the caller keeps it
    delete t;
    EXPECT_TRUE(lockIsFree(r.lock));
}

TEST(Thread, CooperativeCancelUnwindsThenRunsHandler)
{
    Record r;
    auto *t = new stdThread(cooperativeBody, &r, handler, &r);
    t->start();
    ASSERT_TRUE(waitFor(r.started));
    const DWORD id = t->id();
    EXPECT_TRUE(stdThread::cancel(t, false)); // ended by the cancel: destroyed
    EXPECT_EQ(r.handlerRuns, 1);
    EXPECT_EQ(r.finishedFlag, 0);
    EXPECT_EQ(r.handlerThread, id); // on the thread itself
    EXPECT_EQ(r.unwound, 1);
    EXPECT_TRUE(lockIsFree(r.lock));
}

TEST(Thread, PermitCancelNests)
{
    static std::atomic<int> step{0};
    static Record r;
    step = 0;
    auto body = [](void *) {
        stdThread::PermitCancel(true); // depth 0: permitted; no effect beyond
        stdThread::PermitCancel(true);
        stdThread::PermitCancel(false);
        stdThread::PermitCancel(false);
        step = 1;
        while (step != 2)
            stdThread::TestSelfCancel(); // forbidden: only logs
        stdThread::PermitCancel(true);
        stdThread::TestSelfCancel();
        step = 3; // still forbidden once more
        while (step != 4)
            stdThread::TestSelfCancel();
        stdThread::PermitCancel(true);
        for (;;) {
            stdThread::TestSelfCancel(); // ends here
            Sleep(1);
        }
    };
    auto *t = new stdThread(body, nullptr, handler, &r);
    t->start();
    while (step != 1)
        Sleep(1);
    EXPECT_FALSE(t->CancelPermitted());
    EXPECT_EQ(t->forbidDepth(), 2);
    t->RequestCancel();
    Sleep(50);
    EXPECT_EQ(t->state(), stdThread::STATE_RUNNING);
    step = 2;
    while (step != 3)
        Sleep(1);
    Sleep(50);
    EXPECT_EQ(t->state(), stdThread::STATE_RUNNING);
    EXPECT_EQ(t->forbidDepth(), 1);
    step = 4;
    while (t->state() != stdThread::STATE_TERMINATED)
        Sleep(1);
    EXPECT_EQ(r.handlerRuns, 1);
    delete t;
}

TEST(Thread, NonForcedCancelWaitsForAThreadThatNeverTests)
{
    static Record r;
    static std::atomic<bool> cancelReturned{false};
    auto busy = [](void *arg) {
        Record *rec = static_cast<Record *>(arg);
        stdThread::PermitCancel(true);
        rec->started = true;
        while (!rec->release)
            Sleep(1); // no TestSelfCancel
    };
    auto *t = new stdThread(busy, &r, handler, &r);
    t->start();
    ASSERT_TRUE(waitFor(r.started));
    auto *canceller = new stdThread(
        [](void *target) -> int {
            int destroyed = stdThread::cancel(static_cast<stdThread *>(target), false);
            cancelReturned = true;
            return destroyed;
        },
        t);
    canceller->start();
    Sleep(300);
    EXPECT_FALSE(cancelReturned);
    r.release = true; // the body returns: the cancel sees the end
    int destroyed = 0;
    canceller->join(&destroyed);
    EXPECT_TRUE(cancelReturned);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(r.handlerRuns, 1);
    EXPECT_EQ(r.finishedFlag, 1);
}

TEST(Thread, ForcedEndsTerminateAThreadThatNeverTests)
{
    for (bool useKill : {false, true}) {
        Record r;
        auto busy = [](void *arg) {
            Record *rec = static_cast<Record *>(arg);
            stdThread::PermitCancel(true);
            rec->started = true;
            for (;;)
                Sleep(1);
        };
        auto *t = new stdThread(busy, &r, handler, &r);
        t->start();
        ASSERT_TRUE(waitFor(r.started));
        DWORD before = GetTickCount();
        if (useKill)
            stdThread::kill(t);
        else
            EXPECT_FALSE(stdThread::cancel(t, true));
        DWORD took = GetTickCount() - before;
        EXPECT_GE(took, stdThread::kForcedEndGraceMs - 100) << useKill;
        // Marked terminated, so deleting the object below does not try to
        // end the deleting thread.
        EXPECT_EQ(t->state(), stdThread::STATE_TERMINATED) << useKill;
        EXPECT_EQ(r.handlerRuns, 1) << useKill;
        EXPECT_EQ(r.finishedFlag, 0) << useKill;
        EXPECT_EQ(r.handlerThread, GetCurrentThreadId()) << useKill; // run by the ender
        EXPECT_EQ(WaitForSingleObject(t->handle(), 0), WAIT_OBJECT_0) << useKill;
        delete t;
    }
}

TEST(Thread, ForcedEndsPreferTheThreadsOwnEnd)
{
    for (bool useKill : {false, true}) {
        Record r;
        auto *t = new stdThread(cooperativeBody, &r, handler, &r);
        t->start();
        ASSERT_TRUE(waitFor(r.started));
        const DWORD id = t->id();
        if (useKill)
            stdThread::kill(t);
        else
            stdThread::cancel(t, true);
        EXPECT_EQ(t->state(), stdThread::STATE_TERMINATED) << useKill;
        EXPECT_EQ(r.handlerRuns, 1) << useKill;
        EXPECT_EQ(r.handlerThread, id) << useKill; // it ended itself
        EXPECT_EQ(r.unwound, 1) << useKill;
        EXPECT_TRUE(lockIsFree(r.lock)) << useKill;
        stdThread::kill(t); // already ended: nothing happens
        EXPECT_EQ(r.handlerRuns, 1);
        delete t;
    }
}

TEST(Thread, ExitFromDeepInsideUnwindsAndStoresValue)
{
    static Record r;
    auto body = [](void *) -> int {
        Unwinds guard(&r);
        stdLock held(r.lock);
        struct Inner {
            static void go() { stdThread::exit(42); }
        };
        Inner::go();
        return 1;
    };
    auto *t = new stdThread(body, nullptr);
    t->start();
    int result = 0;
    t->join(&result);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(r.unwound, 1);
    EXPECT_TRUE(lockIsFree(r.lock));
}

TEST(Thread, UncaughtErrorEndsOnlyTheThread)
{
    auto body = [](void *) -> int { throw std::runtime_error("boom"); };
    auto *t = new stdThread(body, nullptr);
    t->start();
    int result = 0;
    t->join(&result);
    EXPECT_EQ(result, -1);
}

TEST(Thread, SelfAndStartMisuse)
{
    EXPECT_EQ(stdThread::self(), nullptr); // before any object exists
    auto *t = new stdThread(returnsSeven, nullptr);
    ASSERT_NE(stdThread::self(), nullptr); // the first thread has an object too
    EXPECT_EQ(stdThread::self()->id(), GetCurrentThreadId());
    EXPECT_EQ(stdThread::self()->state(), stdThread::STATE_RUNNING);
    EXPECT_TRUE(stdThread::IsCanceled(nullptr));
    t->start();
    t->start(); // not inited any more: only logs
    int result = 0;
    t->join(&result);
    EXPECT_EQ(result, 7);
}

TEST(Thread, CancelOfAThreadNeverStartedReturns)
{
    Record r;
    auto *t = new stdThread(cooperativeBody, &r, handler, &r);
    EXPECT_FALSE(stdThread::cancel(t, false));
    EXPECT_FALSE(stdThread::cancel(t, true));
    stdThread::kill(t);
    EXPECT_EQ(t->state(), stdThread::STATE_INITED);
    EXPECT_EQ(r.handlerRuns, 0);
    delete t;
}

TEST(Thread, FailingHandlerDoesNotTakeTheProcessDown)
{
    auto failing = [](stdCancelFrame *) { throw std::runtime_error("handler failed"); };
    static std::atomic<bool> ran{false};
    auto *t = new stdThread([](void *) { ran = true; }, nullptr, failing, nullptr);
    t->start();
    while (t->state() != stdThread::STATE_TERMINATED)
        Sleep(1);
    EXPECT_TRUE(ran);
    delete t;
}

TEST(Thread, SuspendAndResume)
{
    static std::atomic<int> ticks{0};
    static std::atomic<bool> stop{false};
    auto body = [](void *) -> int {
        while (!stop) {
            ++ticks;
            Sleep(1);
        }
        return 0;
    };
    auto *t = new stdThread(body, nullptr);
    t->start();
    while (ticks < 5)
        Sleep(1);
    t->suspend();
    Sleep(20);
    int frozen = ticks;
    Sleep(100);
    EXPECT_EQ(ticks, frozen);
    t->resume();
    while (ticks == frozen)
        Sleep(1);
    stop = true;
    t->join(nullptr);
}

TEST(Semaphore, CountsAndTimesOut)
{
    stdSemaphore s(2);
    ASSERT_TRUE(s.valid());
    EXPECT_TRUE(s.trywait(0));
    EXPECT_TRUE(s.trywait(0));
    DWORD before = GetTickCount();
    EXPECT_FALSE(s.trywait(1));
    EXPECT_GE(GetTickCount() - before, 900u);
    s.post();
    s.wait();
    s.post();
    s.post();
    s.post(); // beyond the maximum: refused
    EXPECT_TRUE(s.trywait(0));
    EXPECT_TRUE(s.trywait(0));
    EXPECT_FALSE(s.trywait(0));
    s.close();
    EXPECT_FALSE(s.valid());
    EXPECT_FALSE(s.trywait(0));
}

TEST(OrderedLock, HolderAndOrder)
{
    stdOrderedLock location(kLockCurLocation), fileInfo(kLockCurFileInfo),
        filePart(kLockCurFilePart);
    {
        stdOrderedGuard a(location);
        stdOrderedGuard b(fileInfo);
        stdOrderedGuard c(filePart);
        stdOrderedGuard again(filePart); // re-entry of the one held is fine
        EXPECT_EQ(location.holder(), GetCurrentThreadId());
        EXPECT_EQ(filePart.holder(), GetCurrentThreadId());
    }
    EXPECT_EQ(location.holder(), 0u);
    EXPECT_EQ(fileInfo.holder(), 0u);
    EXPECT_EQ(filePart.holder(), 0u);

    // Out of order: told at level 0, and the lock is still taken.
    static std::string told;
    SetLogSink(
        [](void *, const char *, int level, const char *format, va_list) {
            if (level == 0)
                told += format;
        },
        nullptr);
    {
        stdOrderedGuard c(filePart);
        stdOrderedGuard a(location);
        EXPECT_EQ(location.holder(), GetCurrentThreadId());
    }
    SetLogSink(nullptr, nullptr);
    EXPECT_NE(told.find("lock order violated"), std::string::npos);
    EXPECT_EQ(location.holder(), 0u);
}

} // namespace
