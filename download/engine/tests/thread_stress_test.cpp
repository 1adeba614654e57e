// 200 transfer-like threads cancelled at random moments: every handler runs
// once, no lock stays held, no handle is left behind.
#include "engine/stdThread.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{

using GetHandleCount = BOOL(WINAPI *)(HANDLE, PDWORD);

// The process's handle count where the system tells it (0 where it does not,
// as under Wine).
DWORD handleCount()
{
    static auto get = reinterpret_cast<GetHandleCount>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetProcessHandleCount")));
    DWORD count = 0;
    if (!get || !get(GetCurrentProcess(), &count))
        return 0;
    return count;
}

// The values of 1000 fresh handles.  Where free handle slots are reused
// lowest first (Wine), a handle left open by a round changes this set.
std::set<uintptr_t> freeSlots()
{
    std::vector<HANDLE> probes(1000);
    std::set<uintptr_t> slots;
    for (HANDLE &h : probes) {
        h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        slots.insert(reinterpret_cast<uintptr_t>(h));
    }
    for (HANDLE h : probes)
        CloseHandle(h);
    return slots;
}

struct Shared {
    stdOrderedLock location{kLockCurLocation};
    stdOrderedLock fileInfo{kLockCurFileInfo};
    stdOrderedLock filePart{kLockCurFilePart};
    std::atomic<int> handlerRuns{0};
    std::atomic<int> lockHeldInHandler{0};
    std::atomic<int> handlerOnOtherThread{0};
    std::atomic<int> filesOpen{0};
    std::atomic<long> work{0};
};

struct Worker {
    Shared *shared;
    int index;
    int rounds; // the body returns by itself after this many rounds
    stdThread *thread = nullptr;
};

struct OpenFile {
    OpenFile(const std::string &path, Shared *s) : s(s), f(std::fopen(path.c_str(), "ab"))
    {
        if (f)
            ++s->filesOpen;
    }
    ~OpenFile()
    {
        if (f) {
            std::fclose(f);
            --s->filesOpen;
        }
    }
    Shared *s;
    std::FILE *f;
};

void body(void *arg)
{
    Worker *w = static_cast<Worker *>(arg);
    Shared *s = w->shared;
    const std::string path = "stress_" + std::to_string(w->index) + ".part";
    stdThread::PermitCancel(true);
    for (int round = 0; round < w->rounds; ++round) {
        {
            // The engine's pattern: locks and file writes only while forbidden.
            stdThread::PermitCancel(false);
            stdOrderedGuard a(s->location);
            stdOrderedGuard b(s->fileInfo);
            stdOrderedGuard c(s->filePart);
            OpenFile file(path, s);
            if (file.f)
                std::fputc('x', file.f);
            ++s->work;
            stdThread::PermitCancel(true);
        }
        stdThread::TestSelfCancel();
        if (round % 4 == 0)
            Sleep(1);
    }
}

void onEnd(stdCancelFrame *frame)
{
    Shared *s = static_cast<Shared *>(frame->arg);
    const DWORD me = GetCurrentThreadId();
    if (s->location.holder() == me || s->fileInfo.holder() == me || s->filePart.holder() == me)
        ++s->lockHeldInHandler;
    // Run by another thread only after a forced termination.
    if (frame->thread->id() != me)
        ++s->handlerOnOtherThread;
    ++s->handlerRuns;
}

void runRound(int threads, unsigned seed)
{
    Shared shared;
    std::mt19937 random(seed);
    std::vector<Worker> workers(threads);
    for (int i = 0; i < threads; ++i) {
        workers[i].shared = &shared;
        workers[i].index = i;
        // Most run until cancelled; some end by themselves first.
        workers[i].rounds = (random() % 5 == 0) ? 1 + static_cast<int>(random() % 40) : 1000000;
        workers[i].thread = new stdThread(body, &workers[i], onEnd, &shared);
        workers[i].thread->start();
    }
    for (int i = 0; i < threads; ++i) {
        if (random() % 3 == 0)
            Sleep(random() % 3);
        stdThread *t = workers[i].thread;
        bool destroyed = false;
        switch (random() % 4) {
        case 0:
            stdThread::kill(t);
            break;
        case 1:
            stdThread::cancel(t, true);
            break;
        default:
            destroyed = stdThread::cancel(t, false);
            break;
        }
        if (!destroyed) {
            ASSERT_EQ(t->state(), stdThread::STATE_TERMINATED) << i;
            delete t;
        }
    }
    EXPECT_EQ(shared.handlerRuns, threads);
    EXPECT_EQ(shared.lockHeldInHandler, 0);
    // Threads that test for cancellation end themselves even when forced.
    EXPECT_EQ(shared.handlerOnOtherThread, 0);
    EXPECT_EQ(shared.filesOpen, 0);
    EXPECT_EQ(shared.location.holder(), 0u);
    EXPECT_EQ(shared.fileInfo.holder(), 0u);
    EXPECT_EQ(shared.filePart.holder(), 0u);
    // The locks can be taken: nobody left holding one.
    {
        stdOrderedGuard a(shared.location);
        stdOrderedGuard b(shared.fileInfo);
        stdOrderedGuard c(shared.filePart);
    }
    EXPECT_GT(shared.work, 0);
    for (int i = 0; i < threads; ++i) {
        const std::string path = "stress_" + std::to_string(i) + ".part";
        EXPECT_EQ(std::remove(path.c_str()), 0) << path << " still open or missing";
    }
}

TEST(ThreadStress, TwoHundredThreadsCancelledAtRandom)
{
    runRound(20, 1); // the first round settles the process's own handles
    const DWORD before = handleCount();
    const std::set<uintptr_t> slotsBefore = freeSlots();
    runRound(200, 12345);
    const DWORD after = handleCount();
    if (before != 0) {
        EXPECT_LE(after, before + 2) << "handles before " << before << ", after " << after;
        return;
    }
    EXPECT_EQ(freeSlots(), slotsBefore) << "a handle of the round was left open";
    // The probe itself sees a handle that stays open.
    HANDLE stray = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_NE(freeSlots(), slotsBefore);
    CloseHandle(stray);
}

} // namespace
