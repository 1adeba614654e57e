// The controller's timers on the kernel layer in virtual time: an expiry
// only schedules a task, and the handler runs in that task.
#include "linux24/host.h"
#include "linux24/kernel.h"

#include "controller/at/timers.h"

#include <gtest/gtest.h>

namespace
{

// A counting timer that records its expiries instead of telling a controller.
class CountingProbe : public clCountingTimer
{
  public:
    CountingProbe() : clCountingTimer(nullptr) {}
    int expiries = 0;
    unsigned long expired_at = 0;
    bool in_interrupt_context = false;

  protected:
    void Expired() override
    {
        ++expiries;
        expired_at = jiffies;
        in_interrupt_context = in_interrupt();
    }
};

class TimerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        linux24::boot();
        linux24::clear_faults();
        live_ = linux24::alloc_stats().live;
        linux24::call_in_kernel([&] { probe_ = new CountingProbe; });
        ASSERT_NE(probe_, nullptr);
    }
    void TearDown() override
    {
        linux24::call_in_kernel([&] { delete probe_; });
        linux24::run_until_idle();
        EXPECT_EQ(linux24::alloc_stats().live, live_);
        EXPECT_TRUE(linux24::faults().empty());
        linux24::shutdown();
    }
    unsigned long arm(unsigned seconds)
    {
        unsigned long start = 0;
        linux24::call_in_kernel([&] {
            start = jiffies;
            probe_->SetTimeOuttSec(seconds);
        });
        return start;
    }

    CountingProbe *probe_ = nullptr;
    unsigned long live_ = 0;
};

TEST_F(TimerTest, CountExpiresAfterThatManySecondsAndZeroOrOneAfterOne)
{
    const struct {
        unsigned count;
        unsigned long seconds;
    } cases[] = {{0, 1}, {1, 1}, {3, 3}};
    for (const auto &c : cases) {
        probe_->expiries = 0;
        unsigned long start = arm(c.count);
        linux24::run_for(c.seconds * 1000 - 20);
        EXPECT_EQ(probe_->expiries, 0) << "count " << c.count;
        linux24::run_for(40);
        EXPECT_EQ(probe_->expiries, 1) << "count " << c.count;
        EXPECT_EQ(probe_->expired_at - start, c.seconds * HZ) << "count " << c.count;
        EXPECT_FALSE(probe_->in_interrupt_context) << "handlers run in the task";
        linux24::run_for(3000);
        EXPECT_EQ(probe_->expiries, 1) << "a count runs out once";
    }
}

TEST_F(TimerTest, CancelStopsACountAndLeavesAnIdleTimerAlone)
{
    arm(3);
    linux24::run_for(1500);
    linux24::call_in_kernel([&] { probe_->MyCancel(); });
    EXPECT_EQ(probe_->Count(), 0u);
    linux24::run_for(5000);
    EXPECT_EQ(probe_->expiries, 0);

    // Cancelling twice, or a timer never armed, changes nothing.
    linux24::call_in_kernel([&] {
        probe_->Cancel();
        probe_->Cancel();
    });
    arm(1);
    linux24::run_for(1010);
    EXPECT_EQ(probe_->expiries, 1);
}

TEST_F(TimerTest, RearmingRestartsTheCount)
{
    arm(2);
    linux24::run_for(1500);
    unsigned long start = arm(2);
    linux24::run_for(2010);
    EXPECT_EQ(probe_->expiries, 1);
    EXPECT_EQ(probe_->expired_at - start, 2u * HZ);
}

TEST_F(TimerTest, DestroyingAPendingTimerDeletesItFirst)
{
    CountingProbe *other = nullptr;
    linux24::call_in_kernel([&] {
        other = new CountingProbe;
        other->SetTimeOuttSec(1);
        EXPECT_TRUE(other->IsPending());
        delete other;
    });
    // Nothing may fire on the freed timer (the address sanitizer watches).
    linux24::run_for(3000);
}

// Two timers expiring on the same tick queue both tasks; the first handler
// deletes the second timer's owner while its task is still queued (as the
// inactivity handler's clean-up does to the escape detector).
class DeletingProbe : public CountingProbe
{
  public:
    CountingProbe *victim = nullptr;

  protected:
    void Expired() override
    {
        CountingProbe::Expired();
        delete victim;
        victim = nullptr;
    }
};

TEST_F(TimerTest, DeletingATimerWhoseTaskIsQueuedIsSafe)
{
    DeletingProbe *first = nullptr;
    CountingProbe *second = nullptr;
    linux24::call_in_kernel([&] {
        first = new DeletingProbe;
        second = new CountingProbe;
        first->victim = second;
        first->SetTimeOuttSec(1);
        second->SetTimeOuttSec(1);
    });
    linux24::run_for(1500);
    EXPECT_EQ(first->expiries, 1);
    EXPECT_EQ(first->victim, nullptr);
    linux24::call_in_kernel([&] { delete first; });
    linux24::run_until_idle();
}

} // namespace
