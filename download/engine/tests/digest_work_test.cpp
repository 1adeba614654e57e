// MD5 helpers on engine threads: a cancel request ends a transfer thread
// between blocks with its file closed; on the top thread it stops the engine.
#include "engine/digestWork.h"

#include "testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace
{

// Shared between a test and its engine thread. It lives on the test's stack, so a test must see
// the thread terminated before it returns.
struct Job {
    std::string path;
    const stdThread *top = nullptr;
    // Starts at 99 because the thread stores only 0 or 1; a 99 left at the end means the digest
    // call never came back.
    std::atomic<int> result{99};
    std::atomic<int> stops{0};
    std::atomic<int> blocks{0};
    std::atomic<int> handlerRuns{0};
    std::atomic<bool> requested{false};
};

// Holds the digest back until a cancel is pending or the test set requested, so the outcome does
// not depend on how fast the thread starts.
void digestWhenAsked(void *arg)
{
    Job *job = static_cast<Job *>(arg);
    stdThread::PermitCancel(true);
    while (!stdThread::self()->CancelRequested() && !job->requested)
        Sleep(1);
    ThreadDigestWork work(
        job->top, [job] { ++job->stops; }, [job](uint32_t) { ++job->blocks; });
    std::string hex;
    job->result = Md5OfFile(job->path, hex, &work) ? 1 : 0;
}

void jobEnd(stdCancelFrame *frame)
{
    ++static_cast<Job *>(frame->arg)->handlerRuns;
}

class DigestWork : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        path =
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".bin";
        std::vector<uint8_t> bytes = enginetest::TestBytes(300000);
        ASSERT_TRUE(enginetest::WriteFile(path, bytes.data(), bytes.size()));
    }
    void TearDown() override { std::remove(path.c_str()); }
    std::string path;
};

// top stays null here, so the worker does not count as the top thread.
TEST_F(DigestWork, CancelEndsATransferThreadWithItsFileClosed)
{
    Job job;
    job.path = path;
    auto *t = new stdThread(digestWhenAsked, &job, jobEnd, &job);
    t->start();
    t->RequestCancel();
    while (t->state() != stdThread::STATE_TERMINATED)
        Sleep(1);
    EXPECT_EQ(job.result, 99); // it never returned from the helper
    EXPECT_EQ(job.blocks, 0);
    EXPECT_EQ(job.stops, 0);
    EXPECT_EQ(job.handlerRuns, 1);
    delete t;
    // Windows refuses to remove a file the C runtime still holds open, so success shows the handle
    // was closed. TearDown's own remove then finds nothing.
    EXPECT_EQ(std::remove(path.c_str()), 0) << "file left open";
}

TEST_F(DigestWork, CancelOnTheTopThreadStopsTheEngine)
{
    Job job;
    job.path = path;
    auto *t = new stdThread(digestWhenAsked, &job, jobEnd, &job);
    // Set before start, since top is a plain pointer the thread reads without a lock.
    job.top = t;
    t->start();
    t->RequestCancel();
    while (t->state() != stdThread::STATE_TERMINATED)
        Sleep(1);
    EXPECT_EQ(job.result, 0);
    EXPECT_EQ(job.stops, 1);
    delete t;
}

TEST_F(DigestWork, UncancelledRunReportsEveryBlock)
{
    Job job;
    job.path = path;
    // Lets the wait loop fall through at once with no cancel pending.
    job.requested = true;
    auto *t = new stdThread(digestWhenAsked, &job, jobEnd, &job);
    t->start();
    while (t->state() != stdThread::STATE_TERMINATED)
        Sleep(1);
    EXPECT_EQ(job.result, 1);
    EXPECT_EQ(job.blocks, 3);
    EXPECT_EQ(job.stops, 0);
    delete t;
}

} // namespace
