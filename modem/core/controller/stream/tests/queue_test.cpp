// Descriptor queues: the edge cases of put and get, wrapping, and a
// randomized comparison against a plain model.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "controller/os/sysdep.h"
#include "controller/stream/queue.h"
#include "stream_fixture.h"

namespace
{

// Counts up from first and wraps past 255, so a byte's value tells its place in the data.
std::vector<uint8_t> bytes(uint32_t n, uint8_t first)
{
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(first + i);
    return v;
}

// Gives each test an empty 16-byte queue that owns its buffer.
class QueueTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        // The kernel has to be up before in_kernel() can run, so the base comes first here and
        // last in TearDown().
        KernelFixture::SetUp();
        // The result is carried out of the lambda because an ASSERT inside would leave only the
        // lambda. Here it fails SetUp() and the test body is skipped.
        int created = 0;
        in_kernel([&] { created = CreateQueue(&q, 1, 16, nullptr); });
        ASSERT_EQ(1, created);
    }
    void TearDown() override
    {
        in_kernel([&] { DeleteQueue(&q); });
        KernelFixture::TearDown();
    }
    // Zeroed from the start, since TearDown() also runs after a failed SetUp().
    QueueDesc q{};
};

using QueueCreate = KernelFixture;
using QueueModel = KernelFixture;

TEST_F(QueueTest, PutOfExactlyTheFreeRoomFillsAndOneMoreNeedsForce)
{
    in_kernel([&] {
        auto data = bytes(16, 0);
        EXPECT_EQ(16, PutQue(&q, data.data(), 16, 0));
        EXPECT_EQ(0u, GetQueAvailableSize(&q));
        EXPECT_TRUE(IsQueueFull(&q));
        uint8_t one = 99;
        // A put without force is all or nothing: with no room it returns 0 and leaves the queued
        // bytes as they were.
        EXPECT_EQ(0, PutQue(&q, &one, 1, 0));
        EXPECT_EQ(1, PutQue(&q, &one, 1, 1));
        uint8_t out[16];
        EXPECT_EQ(16, GetQue(&q, out, 16, 0));
        EXPECT_EQ(1, out[0]); // the oldest byte was dropped
        EXPECT_EQ(99, out[15]);
    });
}

TEST_F(QueueTest, ForcedPutDropsTheOldestBytes)
{
    in_kernel([&] {
        auto first = bytes(12, 0);
        ASSERT_EQ(12, PutQue(&q, first.data(), 12, 0)); // 4 free
        auto second = bytes(10, 100);
        // 10 bytes into 4 free places push out the 6 oldest. Left are 6 to 11, then 100 to 109, 16
        // in all.
        EXPECT_EQ(10, PutQue(&q, second.data(), 10, 1));
        EXPECT_EQ(0u, GetQueAvailableSize(&q));
        uint8_t out[16];
        ASSERT_EQ(16, GetQue(&q, out, 16, 0));
        EXPECT_EQ(6, out[0]); // bytes 0..5 dropped
        EXPECT_EQ(11, out[5]);
        EXPECT_EQ(100, out[6]);
        EXPECT_EQ(109, out[15]);
    });
}

TEST_F(QueueTest, ForcedPutLargerThanTheQueueKeepsItsNewestBytes)
{
    in_kernel([&] {
        auto data = bytes(40, 0);
        // The return value is the full 40 although only the last 16 bytes, 24 to 39, stay in the
        // queue.
        EXPECT_EQ(40, PutQue(&q, data.data(), 40, 1));
        uint8_t out[16];
        ASSERT_EQ(16, GetQue(&q, out, 16, 0));
        EXPECT_EQ(24, out[0]);
        EXPECT_EQ(39, out[15]);
        EXPECT_TRUE(IsQueueEmpty(&q));
    });
}

TEST_F(QueueTest, GetOfMoreThanQueuedNeedsPartial)
{
    in_kernel([&] {
        auto data = bytes(10, 0);
        ASSERT_EQ(10, PutQue(&q, data.data(), 10, 0));
        uint8_t out[16];
        // The refused get takes nothing out: the partial get after it still finds all 10 bytes.
        EXPECT_EQ(0, GetQue(&q, out, 16, 0));
        EXPECT_EQ(10, GetQue(&q, out, 16, 1));
        EXPECT_EQ(0, GetQue(&q, out, 16, 1)); // nothing left
        EXPECT_TRUE(IsQueueEmpty(&q));
    });
}

TEST_F(QueueTest, GetEndingAtTheBufferEndWrapsTheReadIndexToZero)
{
    in_kernel([&] {
        auto data = bytes(16, 0);
        ASSERT_EQ(16, PutQue(&q, data.data(), 16, 0));
        uint8_t out[16];
        ASSERT_EQ(16, GetQue(&q, out, 16, 0));
        // The index must come back to 0 and not stay at 16, one past the buffer. Both indexes are
        // also 0 when the queue was just full, so they alone cannot tell full from empty.
        EXPECT_EQ(0u, q.read);
        EXPECT_EQ(0u, q.write);
    });
}

TEST_F(QueueTest, DataWrapsAroundTheEnd)
{
    in_kernel([&] {
        auto a = bytes(12, 0);
        uint8_t out[16];
        ASSERT_EQ(12, PutQue(&q, a.data(), 12, 0));
        // Leaves the queue empty with both indexes at 12, so that the next put has to cross the
        // end.
        ASSERT_EQ(12, GetQue(&q, out, 12, 0));
        auto b = bytes(10, 50);
        ASSERT_EQ(10, PutQue(&q, b.data(), 10, 0)); // 4 at the end, 6 at the start
        EXPECT_EQ(6u, q.write);
        ASSERT_EQ(10, GetQue(&q, out, 10, 0));
        EXPECT_EQ(std::vector<uint8_t>(out, out + 10), b);
    });
}

TEST_F(QueueTest, FlushAndSimulatedMovesKeepTheCounts)
{
    in_kernel([&] {
        // Only the counts matter here, as no data is passed: 10 of 16 taken leaves 6 free.
        SimulatePutQue(&q, 10);
        EXPECT_EQ(6u, GetQueAvailableSize(&q));
        SimulateGetQue(&q, 30); // more than queued: free stops at the size
        EXPECT_EQ(16u, GetQueAvailableSize(&q));
        SimulatePutQue(&q, 5);
        // Flush returns the free room afterwards, which is the whole size.
        EXPECT_EQ(16u, FlushQueue(&q));
        EXPECT_TRUE(IsQueueEmpty(&q));
        EXPECT_EQ(0u, q.read);
    });
}

TEST_F(QueueCreate, WithoutABufferTheQueueIsEmptyAndRefusesData)
{
    in_kernel([&] {
        QueueDesc q{};
        // The failed creation also leaves size at 0 and not at the 64 asked for, so later calls
        // see a queue with no room.
        EXPECT_EQ(0, CreateQueue(&q, 0, 64, nullptr));
        EXPECT_EQ(0u, q.size);
        EXPECT_EQ(0u, GetQueAvailableSize(&q));
        uint8_t b = 1;
        // Even force cannot store a byte when there is no buffer.
        EXPECT_EQ(0, PutQue(&q, &b, 1, 1));
        EXPECT_EQ(0, GetQue(&q, &b, 1, 1));
        // No free room, yet not full: a queue of size 0 reports itself as empty only.
        EXPECT_FALSE(IsQueueFull(&q));

        uint8_t own[8];
        // The caller's array serves as the buffer, so the byte put next can be read directly in
        // own[0].
        EXPECT_EQ(1, CreateQueue(&q, 0, sizeof(own), own));
        EXPECT_EQ(1, PutQue(&q, &b, 1, 0));
        EXPECT_EQ(1, own[0]);
        DeleteQueue(&q); // not owned: nothing freed
        EXPECT_EQ(nullptr, q.buffer);
    });
}

TEST_F(QueueCreate, OperationsRestoreTheInterruptFlag)
{
    in_kernel([&] {
        QueueDesc q{};
        ASSERT_EQ(1, CreateQueue(&q, 1, 8, nullptr));
        unsigned long before = 0, after = 0;
        // Taken before and after all the operations. An operation that left interrupts off would
        // make the two differ.
        sysdep_save_flags(&before);
        uint8_t b[4] = {1, 2, 3, 4};
        PutQue(&q, b, 4, 0);
        GetQue(&q, b, 2, 0);
        uint8_t big[16] = {};
        // 16 forced bytes into a queue of 8 that still holds 2 takes the path that drops data.
        PutQue(&q, big, sizeof(big), 1);
        FlushQueue(&q);
        sysdep_save_flags(&after);
        EXPECT_EQ(before, after);
        DeleteQueue(&q);
    });
}

// Random operations against a deque with the same rules.
TEST_F(QueueModel, RandomOperationsMatchAPlainModel)
{
    in_kernel([&] {
        // A fixed seed gives the same sequence on every run, so a failing step number can be
        // reproduced.
        std::mt19937 rng(12345);
        // 1 makes every move wrap, and 7 is no power of two, which would expose index arithmetic
        // done by masking.
        for (uint32_t size : {1u, 7u, 64u, 2048u}) {
            QueueDesc q{};
            ASSERT_EQ(1, CreateQueue(&q, 1, size, nullptr));
            std::deque<uint8_t> model;
            uint8_t next = 0;
            for (int step = 0; step < 20000; ++step) {
                // Lengths run from 0 to one and a half times the size plus 1, so empty, fitting
                // and oversized requests all occur. For size 7 that is 0 to 11.
                uint32_t len = std::uniform_int_distribution<uint32_t>(0, size + size / 2 + 1)(rng);
                // 0 is a plain put, 1 a forced one, 2 a plain get, 3 a partial one and 4 a flush.
                int kind = std::uniform_int_distribution<int>(0, 4)(rng);
                if (kind <= 1) {
                    bool force = kind == 1;
                    std::vector<uint8_t> data(len);
                    for (auto &b : data)
                        b = next++;
                    // The largest length is 2048 + 1024 + 1 = 3073, which fits the 16-bit result.
                    uint16_t got = PutQue(&q, data.data(), len, force);
                    uint16_t want = 0;
                    // The model never holds more than size bytes at this point, so the unsigned
                    // subtraction cannot wrap. A put of length 0 returns 0, forced or not.
                    if (len && (size - model.size() >= len || force)) {
                        for (uint8_t b : data)
                            model.push_back(b);
                        // Appending everything and then trimming the front gives the forced rule
                        // for every length, also for data larger than the queue.
                        while (model.size() > size)
                            model.pop_front();
                        want = static_cast<uint16_t>(len);
                    }
                    ASSERT_EQ(want, got) << "put " << len << " step " << step;
                } else if (kind <= 3) {
                    bool partial = kind == 3;
                    // One byte more than needed, so that the buffer exists even when the length is
                    // 0.
                    std::vector<uint8_t> out(len + 1);
                    uint16_t got = GetQue(&q, out.data(), len, partial);
                    uint32_t want = 0;
                    if (len && model.size() >= len)
                        want = len;
                    else if (len && partial)
                        want = static_cast<uint32_t>(model.size());
                    ASSERT_EQ(want, got) << "get " << len << " step " << step;
                    for (uint32_t i = 0; i < want; ++i) {
                        ASSERT_EQ(model.front(), out[i]);
                        model.pop_front();
                    }
                } else {
                    FlushQueue(&q);
                    model.clear();
                }
                // Checked after every step, so a wrong count is caught at the operation that
                // caused it.
                ASSERT_EQ(size - model.size(), GetQueAvailableSize(&q));
                // An index equal to size would already point past the buffer, so it must have
                // wrapped to 0.
                ASSERT_LT(q.read, size);
                ASSERT_LT(q.write, size);
            }
            DeleteQueue(&q);
        }
    });
}

} // namespace
