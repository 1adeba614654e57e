// Contexts and time: tasks, timers, bottom halves and interrupts run in the
// expected order and contexts, identically on every run, in virtual time;
// misuse is reported.
#include "linux24/host.h"
#include "linux24/kernel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The record that tests in this file compare against. Tasks, timers, tasklets and interrupt
// handlers append to it through note(), so its order is the order in which they ran.
std::vector<std::string> events;

// Writes an entry as name@jiffies/context: a timer named t2 that runs at jiffy 101 gives
// "t2@101/bh". The interrupt count is tested first, so code running while both counts are non-zero
// is labelled "irq".
void note(const char *what)
{
    std::string ctx = linux24_irq_count() ? "irq" : linux24_bh_count() ? "bh" : "process";
    events.push_back(std::string(what) + "@" + std::to_string(jiffies) + "/" + ctx);
}

class Contexts : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        linux24::boot();
        events.clear();
        // Cleared after boot(), so a test sees only its own messages; PrintkLevelsAreCaptured
        // counts on exactly three entries.
        linux24::clear_kernel_log();
        linux24::clear_faults();
    }
    // Faults are not checked here. A test that must end without any says so itself, which lets
    // MisuseIsReported provoke them on purpose.
    void TearDown() override { linux24::shutdown(); }
};

void task_routine(void *data)
{
    note(static_cast<const char *>(data));
}
// Timers and tasklets carry an unsigned long instead of a pointer, so the name travels as a cast
// string literal, which stays valid however late the call comes.
void timer_function(unsigned long data)
{
    note(reinterpret_cast<const char *>(data));
}

// Queues one of each kind of deferred work and returns the order in which it ran. The objects are
// static, so the captureless lambda can name them and each call sets up the same ones again. All
// work must therefore be finished on return: the last timer is due after 2 jiffies and run_for(50)
// covers 5.
std::vector<std::string> one_run()
{
    events.clear();
    static tq_struct a, b, imm;
    static timer_list t1, t2, t3;
    static tasklet_struct tl;
    INIT_TQUEUE(&a, task_routine, const_cast<char *>("taskA"));
    INIT_TQUEUE(&b, task_routine, const_cast<char *>("taskB"));
    INIT_TQUEUE(&imm, task_routine, const_cast<char *>("immediate"));
    tasklet_init(&tl, timer_function, reinterpret_cast<unsigned long>("tasklet"));
    linux24::call_in_kernel([] {
        unsigned long now = jiffies;
        // t2 is added second but is due first, while t1 and t3 are due at the same jiffy. The
        // expected order t2, t1, t3 thus checks sorting by expiry and, on a tie, by order of
        // adding.
        for (auto [t, when, name] :
             {std::tuple{&t1, 2ul, "t1"}, {&t2, 1ul, "t2"}, {&t3, 2ul, "t3"}}) {
            init_timer(t);
            t->expires = now + when;
            t->function = timer_function;
            t->data = reinterpret_cast<unsigned long>(name);
            add_timer(t);
        }
        schedule_task(&a);
        EXPECT_EQ(schedule_task(&a), 0) << "a queued task is queued once";
        schedule_task(&b);
        tasklet_schedule(&tl);
        // queue_task only puts the entry on the list; mark_bh is what gets the list run. The entry
        // runs before the tasklet although it is queued after it, because the old-style bottom
        // halves have the higher priority.
        queue_task(&imm, &tq_immediate);
        mark_bh(IMMEDIATE_BH);
        // Noted last but expected first: the work queued above waits until this call has left the
        // kernel.
        note("caller");
    });
    linux24::run_for(50);
    return events;
}

TEST_F(Contexts, TasksTimersAndBottomHalvesRunInOrder)
{
    // Read before one_run(), which moves the clock; the expected entries are offsets from this
    // jiffy.
    unsigned long j0 = linux24::current_jiffies();
    std::vector<std::string> first = one_run();
    auto at = [&](const char *what, unsigned long dj, const char *ctx) {
        return std::string(what) + "@" + std::to_string(j0 + dj) + "/" + ctx;
    };
    EXPECT_EQ(first, (std::vector<std::string>{at("caller", 0, "process"), at("immediate", 0, "bh"),
                                               at("tasklet", 0, "bh"), at("taskA", 0, "process"),
                                               at("taskB", 0, "process"), at("t2", 1, "bh"),
                                               at("t1", 2, "bh"), at("t3", 2, "bh")}));
    // Each run starts at a later jiffy, so whole entries would differ. Only the part before '@' is
    // compared: "taskA@105/process" counts as "taskA".
    for (int run = 0; run < 5; ++run) {
        std::vector<std::string> again = one_run();
        ASSERT_EQ(again.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i)
            EXPECT_EQ(again[i].substr(0, again[i].find('@')),
                      first[i].substr(0, first[i].find('@')));
    }
    EXPECT_TRUE(linux24::faults().empty());
}

TEST_F(Contexts, TimerAddedTwiceIsRefusedAndDelTimerTellsIfPending)
{
    static timer_list t;
    static int fired = 0;
    // A static keeps its value when the test is repeated in one process, hence the reset.
    fired = 0;
    linux24::call_in_kernel([] {
        init_timer(&t);
        t.function = [](unsigned long) { ++fired; };
        t.expires = jiffies + 3;
        add_timer(&t);
        // The second add is refused and logged, but the first stays in force, so the timer fires
        // once.
        add_timer(&t);
    });
    EXPECT_TRUE(linux24::log_contains("kernel timer added twice"));
    linux24::run_for(100);
    EXPECT_EQ(fired, 1);
    int pending = -1, after = -1;
    linux24::call_in_kernel([&] {
        // The timer has fired and is no longer pending, so it can be added again without
        // init_timer.
        t.expires = jiffies + 3;
        add_timer(&t);
        pending = del_timer(&t);
        after = del_timer(&t);
    });
    EXPECT_EQ(pending, 1);
    EXPECT_EQ(after, 0);
    // Runs past the expiry to show that the deleted timer stays silent: fired is still 1.
    linux24::run_for(100);
    EXPECT_EQ(fired, 1);
}

TEST_F(Contexts, VirtualMinutePassesQuicklyWithAPeriodicTimer)
{
    static timer_list t;
    static unsigned long ticks;
    ticks = 0;
    linux24::call_in_kernel([] {
        init_timer(&t);
        // The function re-arms its own timer one jiffy ahead, giving one call per jiffy. A jiffy
        // is 10 ms, so 60000 ms makes 6000 calls.
        t.function = [](unsigned long) {
            ++ticks;
            t.expires = jiffies + 1;
            add_timer(&t);
        };
        t.expires = jiffies + 1;
        add_timer(&t);
    });
    unsigned long j0 = linux24::current_jiffies();
    linux24::run_for(60000);
    EXPECT_EQ(linux24::current_jiffies() - j0, 6000u);
    EXPECT_EQ(ticks, 6000u);
    // The timer re-arms itself on every call, so it is still pending here and has to be removed
    // explicitly.
    linux24::call_in_kernel([] { del_timer(&t); });
}

TEST_F(Contexts, TaskMaySleepAndTimeOutInProcessContext)
{
    static tq_struct task;
    static unsigned long slept_from, slept_to;
    static long left;
    INIT_TQUEUE(
        &task,
        [](void *) {
            slept_from = jiffies;
            // The state must be set before schedule_timeout; a task still marked running would not
            // sleep out the time. The return value is the jiffies left, 0 when the full time has
            // passed.
            set_current_state(TASK_INTERRUPTIBLE);
            left = schedule_timeout(7);
            slept_to = jiffies;
        },
        nullptr);
    linux24::call_in_kernel([] { schedule_task(&task); });
    linux24::run_for(200);
    EXPECT_EQ(slept_to - slept_from, 7u);
    EXPECT_EQ(left, 0);
    EXPECT_TRUE(linux24::faults().empty());
}

TEST_F(Contexts, HostProcessSleepingLetsVirtualTimeRun)
{
    unsigned long before = linux24::current_jiffies();
    // No run_for here: the calling thread itself sleeps, and the virtual clock advances by exactly
    // the 25 jiffies it waits for.
    linux24::call_in_kernel([] {
        set_current_state(TASK_INTERRUPTIBLE);
        schedule_timeout(25);
    });
    EXPECT_EQ(linux24::current_jiffies() - before, 25u);
}

TEST_F(Contexts, HostWaitsUntilWhoeverDrivesTheClockReachesATime)
{
    const uint64_t start = linux24::uptime_us();
    bool reached = false;
    uint64_t woke_at = 0;
    std::thread waiter([&] {
        // The target is an absolute time taken before the thread starts, so a thread that starts
        // late finds it already reached. The third of the five 100 ms steps gets there.
        reached = linux24::wait_for_uptime_us(start + 300000);
        woke_at = linux24::uptime_us();
    });
    // Driven in steps by someone else, as a machine's line does.
    for (int i = 0; i < 5; ++i)
        linux24::run_for(100);
    // The join must come before the checks, as the thread writes reached and woke_at without a
    // lock.
    waiter.join();
    EXPECT_TRUE(reached);
    EXPECT_GE(woke_at, start + 300000);
}

TEST_F(Contexts, WaitQueueAndSemaphore)
{
    static wait_queue_head_t q;
    static struct semaphore sem;
    static tq_struct sleeper, downer;
    init_waitqueue_head(&q);
    sema_init(&sem, 0);
    INIT_TQUEUE(
        &sleeper,
        [](void *) {
            note("sleep");
            interruptible_sleep_on(&q);
            note("woken");
        },
        nullptr);
    INIT_TQUEUE(
        &downer,
        [](void *) {
            down(&sem);
            note("got semaphore");
            up(&sem);
        },
        nullptr);
    linux24::call_in_kernel([] { schedule_task(&sleeper); });
    linux24::run_for(30);
    // Only "sleep" has been noted; the task stays on the queue until the wake-up below.
    EXPECT_EQ(events.size(), 1u);
    linux24::call_in_kernel([] { wake_up_interruptible(&q); });
    linux24::run_until_idle();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].substr(0, 6), "woken@");

    linux24::call_in_kernel([] { schedule_task(&downer); });
    linux24::run_for(30);
    EXPECT_EQ(events.size(), 2u) << "down waits while the count is 0";
    linux24::call_in_kernel([] { up(&sem); });
    linux24::run_until_idle();
    EXPECT_EQ(events.size(), 3u);
    int got = -1;
    // The count went from 0 to 1 by the up above, to 0 when the task got through down, and back to
    // 1 by the task's own up. So down_trylock succeeds, which it reports as 0.
    linux24::call_in_kernel([&] { got = down_trylock(&sem); });
    EXPECT_EQ(got, 0);
}

TEST_F(Contexts, SignalEndsAnInterruptibleSleep)
{
    static wait_queue_head_t q;
    init_waitqueue_head(&q);
    bool pending = false;
    std::thread waker([] {
        // Waits for the sleeper below to be asleep, then signals it.
        for (int i = 0; i < 2000 && linux24::current_jiffies() < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        linux24::send_signal_to_all();
    });
    linux24::call_in_kernel([&] {
        interruptible_sleep_on_timeout(&q, 3); // lets the clock reach 3
        // Nothing wakes this queue, so only the signal can end this sleep.
        interruptible_sleep_on(&q);
        pending = signal_pending(get_current());
    });
    waker.join();
    EXPECT_TRUE(pending);
}

TEST_F(Contexts, InterruptsRunHandlerThenTheirBottomHalves)
{
    static tasklet_struct bh;
    static int dev;
    tasklet_init(&bh, timer_function, reinterpret_cast<unsigned long>("irq-bh"));
    linux24::call_in_kernel([] {
        ASSERT_EQ(request_irq(
                      5,
                      [](int, void *, struct pt_regs *) {
                          note("handler");
                          tasklet_hi_schedule(&bh);
                      },
                      SA_SHIRQ, "test", &dev),
                  0);
        // Sharing needs the consent of both sides: the first handler passed SA_SHIRQ, this one
        // does not, so the line is busy.
        EXPECT_EQ(request_irq(
                      5, [](int, void *, struct pt_regs *) {}, 0, "other", nullptr),
                  -EBUSY);
    });
    // Handler and bottom half have both run when this returns, with no run_for in between.
    linux24::raise_irq(5);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].find("handler@"), std::string::npos);
    EXPECT_NE(events[0].find("/irq"), std::string::npos);
    EXPECT_NE(events[1].find("irq-bh@"), std::string::npos);
    EXPECT_NE(events[1].find("/bh"), std::string::npos);

    // Held off by cli and delivered when the flags are restored.
    events.clear();
    linux24::call_in_kernel([] {
        unsigned long flags;
        save_flags(flags);
        cli();
        linux24::raise_irq(5);
        EXPECT_TRUE(events.empty());
        restore_flags(flags);
        // One event, not two: the handler ran inside restore_flags, while its bottom half is still
        // to come.
        EXPECT_EQ(events.size(), 1u);
        // The same dev pointer as in request_irq, since it identifies which handler on the line to
        // remove.
        free_irq(5, &dev);
    });
    EXPECT_TRUE(linux24::faults().empty());
}

TEST_F(Contexts, DisabledTaskletWaitsUntilEnabled)
{
    static tasklet_struct t;
    tasklet_init(&t, timer_function, reinterpret_cast<unsigned long>("late"));
    linux24::call_in_kernel([] {
        tasklet_disable(&t);
        // Scheduling a disabled tasklet is not lost; it stays pending and runs once after
        // tasklet_enable.
        tasklet_schedule(&t);
    });
    linux24::run_for(30); // the kernel counts as idle meanwhile
    EXPECT_TRUE(events.empty());
    linux24::call_in_kernel([] { tasklet_enable(&t); });
    linux24::run_until_idle();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].substr(0, 5), "late@");
}

TEST_F(Contexts, MisuseIsReported)
{
    static tasklet_struct bh;
    static tq_struct task;
    // Makes the first two faults: the sleep, then a GFP_KERNEL allocation, which is allowed to
    // sleep. Misuse is recorded and the code carries on, so one routine can cause both.
    tasklet_init(
        &bh,
        [](unsigned long) {
            set_current_state(TASK_INTERRUPTIBLE);
            schedule_timeout(1);
            void *p = kmalloc(16, GFP_KERNEL);
            kfree(p);
        },
        0);
    linux24::call_in_kernel([] { tasklet_schedule(&bh); });
    // The bottom half must finish before the task is queued, because the faults are compared in
    // order.
    linux24::run_until_idle();
    INIT_TQUEUE(
        &task,
        [](void *) {
            cli();
            set_current_state(TASK_INTERRUPTIBLE);
            schedule_timeout(1);
            sti();
            clts(); // a float section that is never closed
        },
        nullptr);
    linux24::call_in_kernel([] { schedule_task(&task); });
    linux24::run_for(50);
    std::vector<std::string> f = linux24::faults();
    EXPECT_EQ(f, (std::vector<std::string>{"sleeping in interrupt or bottom-half context",
                                           "sleeping allocation in interrupt context",
                                           "sleeping with interrupts disabled",
                                           "a scheduled task left a float section open"}));
    EXPECT_TRUE(linux24::log_contains("linux24: sleeping with interrupts disabled"));
}

TEST_F(Contexts, PrintkLevelsAreCaptured)
{
    linux24::call_in_kernel([] {
        printk(KERN_ERR "cvtty: error %d\n", -12);
        printk(KERN_DEBUG "debug text\n");
        printk("no level\n");
    });
    auto log = linux24::kernel_log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].level, 3);
    EXPECT_EQ(log[0].text, "cvtty: error -12\n");
    EXPECT_EQ(log[1].level, 7);
    // A message without a level prefix is recorded at the default level, 4.
    EXPECT_EQ(log[2].level, 4);
    EXPECT_EQ(log[2].text, "no level\n");
}

TEST_F(Contexts, TimeOfDayFollowsVirtualTime)
{
    linux24::set_time_of_day(4294, 967000);
    timeval a{}, b{};
    linux24::call_in_kernel([&] {
        do_gettimeofday(&a);
        udelay(250);
        mdelay(3);
        do_gettimeofday(&b);
    });
    EXPECT_EQ(a.tv_sec, 4294);
    EXPECT_EQ(a.tv_usec, 967000);
    // Delays move virtual time by exactly their length: 250 + 3 * 1000 = 3250 microseconds.
    EXPECT_EQ((b.tv_sec - a.tv_sec) * 1000000 + (b.tv_usec - a.tv_usec), 3250);
    linux24::run_for(1000);
    linux24::call_in_kernel([&] { do_gettimeofday(&b); });
    // 4294.970250 s plus the 1 s run is 4295.970250 s.
    EXPECT_EQ(b.tv_sec, 4295);
}

TEST(RealClock, JiffiesFollowTheWallClock)
{
    linux24::BootOptions o;
    o.clock = linux24::Clock::Real;
    linux24::Kernel k(o);
    unsigned long before = linux24::current_jiffies();
    linux24::call_in_kernel([] {
        set_current_state(TASK_INTERRUPTIBLE);
        schedule_timeout(5);
    });
    EXPECT_GE(linux24::current_jiffies() - before, 5u);
    // Five jiffies are 50 ms, but a sleep that begins partway through a jiffy is shorter, so the
    // bound is 40 ms.
    EXPECT_GE(linux24::uptime_us(), 40000u);
}

// With nothing due the real clock sleeps; a context entering the kernel
// afterwards still finds the jiffies current, so a timeout it sets counts
// from now, not from the last tick.
TEST(RealClock, AfterAnIdleSpellTimeoutsCountFromNow)
{
    linux24::BootOptions o;
    o.clock = linux24::Clock::Real;
    linux24::Kernel k(o);
    // Lets 80 ms pass, 8 jiffies, with no timer set by the test.
    ASSERT_TRUE(linux24::wait_for_uptime_us(80000));
    unsigned long entered = 0, left = 0;
    auto start = std::chrono::steady_clock::now();
    linux24::call_in_kernel([&] {
        entered = jiffies;
        set_current_state(TASK_INTERRUPTIBLE);
        schedule_timeout(4);
        left = jiffies;
    });
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(entered, 8u);
    // Had the timeout counted from a stale jiffy, it would have ended early. Four jiffies can last
    // little more than 30 ms when the first is nearly over, hence the bound below.
    EXPECT_GE(left - entered, 4u);
    EXPECT_GE(took, std::chrono::milliseconds(30));
}

} // namespace
