// Kernel time: jiffies at 100 Hz, kernel timers, the time of day, delays,
// and the two clocks that move time (virtual and real).
#include "core.h"

#include <atomic>
#include <chrono>
#include <sys/time.h>
#include <thread>

extern "C" {
volatile unsigned long jiffies = 0;
}

namespace linux24::detail
{

namespace
{

// Pending timers, sorted by expiry; equal expiries keep the order they were
// added in.
list_head timer_head = {&timer_head, &timer_head};

struct ClockState {
    Clock kind = Clock::Virtual;
    bool free_run = false;
    std::thread thread;
    bool stop = false;
    // Virtual time: microseconds since boot, and the time of day at boot.
    uint64_t vusec = 0;
    uint64_t tod_base_us = 0;
    unsigned long drive_target = 0;
    bool driving = false;
    std::chrono::steady_clock::time_point real_start;
};
ClockState clk;

timer_list *entry(list_head *l)
{
    return reinterpret_cast<timer_list *>(reinterpret_cast<char *>(l) - offsetof(timer_list, list));
}

bool host_sleeper_locked()
{
    for (Proc *p : cpu().procs)
        if (p->host && p->sleeping)
            return true;
    return false;
}

// One clock step, run as the timer interrupt on the clock's own Proc.
void tick_to(Proc &self, unsigned long target_jiffies, uint64_t usec)
{
    acquire(self);
    Cpu &c = cpu();
    ++c.irq_count;
    if (clk.kind == Clock::Virtual && usec > clk.vusec)
        clk.vusec = usec;
    if ((long)(target_jiffies - jiffies) > 0)
        jiffies = target_jiffies;
    timer_bh_mark();
    --c.irq_count;
    run_softirqs();
    release(self);
}

void virtual_clock_loop()
{
    Proc &self = this_proc();
    self.host = false;
    self.name = "clock";
    Cpu &c = cpu();
    for (;;) {
        unsigned long next = 0;
        {
            std::unique_lock<std::mutex> lk(c.m);
            c.cv.wait(lk, [&] {
                if (clk.stop)
                    return true;
                if (!idle_locked())
                    return false;
                unsigned long first;
                bool have_timer = next_timer(first);
                bool want = (clk.driving && (long)(clk.drive_target - jiffies) > 0) ||
                            ((clk.free_run || host_sleeper_locked()) && have_timer);
                if (!want)
                    return false;
                // Jump straight to the next event: the first timer, or the end
                // of the time asked for.
                next = jiffies + 1;
                if (have_timer && (long)(first - next) > 0)
                    next = first;
                if (clk.driving && (long)(clk.drive_target - jiffies) > 0 &&
                    (!have_timer || (long)(next - clk.drive_target) > 0))
                    next = clk.drive_target;
                return true;
            });
            if (clk.stop)
                return;
        }
        tick_to(self, next, (uint64_t)next * 10000u);
    }
}

void real_clock_loop()
{
    Proc &self = this_proc();
    self.host = false;
    self.name = "clock";
    auto next = clk.real_start;
    for (;;) {
        next += std::chrono::milliseconds(10);
        {
            std::unique_lock<std::mutex> lk(cpu().m);
            cpu().cv.wait_until(lk, next, [] { return clk.stop; });
            if (clk.stop)
                return;
        }
        auto elapsed = std::chrono::steady_clock::now() - clk.real_start;
        unsigned long j =
            (unsigned long)(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() /
                            10);
        tick_to(self, j, 0);
    }
}

} // namespace

bool next_timer(unsigned long &expires)
{
    if (timer_head.next == &timer_head)
        return false;
    expires = entry(timer_head.next)->expires;
    return true;
}

void timers_expire()
{
    while (timer_head.next != &timer_head) {
        timer_list *t = entry(timer_head.next);
        if ((long)(jiffies - t->expires) < 0)
            break;
        list_head *l = &t->list;
        l->prev->next = l->next;
        l->next->prev = l->prev;
        l->next = l->prev = nullptr;
        ContextCheck check("a timer");
        t->function(t->data);
    }
}

int timers_drop_code(const CodeTest &in_module)
{
    int dropped = 0;
    for (list_head *l = timer_head.next; l != &timer_head;) {
        list_head *next = l->next;
        timer_list *t = entry(l);
        if (in_module(reinterpret_cast<const void *>(t->function))) {
            l->prev->next = l->next;
            l->next->prev = l->prev;
            l->next = l->prev = nullptr;
            ++dropped;
        }
        l = next;
    }
    return dropped;
}

void timers_reset()
{
    while (timer_head.next != &timer_head) {
        list_head *l = timer_head.next;
        timer_head.next = l->next;
        l->next = l->prev = nullptr;
    }
    timer_head.prev = &timer_head;
}

void clock_start(const BootOptions &options)
{
    clk.kind = options.clock;
    clk.free_run = false;
    clk.stop = false;
    clk.vusec = 0;
    clk.tod_base_us = (uint64_t)options.virtual_seconds * 1000000u + options.virtual_useconds;
    clk.driving = false;
    clk.real_start = std::chrono::steady_clock::now();
    jiffies = 0;
    timers_reset();
    clk.thread = std::thread(clk.kind == Clock::Virtual ? virtual_clock_loop : real_clock_loop);
}

void clock_stop()
{
    {
        std::lock_guard<std::mutex> lk(cpu().m);
        clk.stop = true;
        cpu().cv.notify_all();
    }
    if (clk.thread.joinable())
        clk.thread.join();
    timers_reset();
}

void clock_set_free_run(bool on)
{
    std::lock_guard<std::mutex> lk(cpu().m);
    clk.free_run = on;
    cpu().cv.notify_all();
}

uint64_t clock_uptime_us()
{
    if (clk.kind == Clock::Virtual)
        return clk.vusec;
    return (uint64_t)std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now() - clk.real_start)
        .count();
}

} // namespace linux24::detail

using namespace linux24::detail;

extern "C" {

void add_timer(struct timer_list *timer)
{
    if (timer_pending(timer)) {
        printk(KERN_ERR "bug: kernel timer added twice at %p.\n", (void *)timer);
        return;
    }
    list_head *pos = timer_head.prev;
    // Walk back over timers that expire later; equal ones stay in front.
    while (pos != &timer_head && (long)(entry(pos)->expires - timer->expires) > 0)
        pos = pos->prev;
    list_head *n = &timer->list;
    n->prev = pos;
    n->next = pos->next;
    pos->next->prev = n;
    pos->next = n;
}

int del_timer(struct timer_list *timer)
{
    if (!timer_pending(timer))
        return 0;
    list_head *l = &timer->list;
    l->prev->next = l->next;
    l->next->prev = l->prev;
    l->next = l->prev = nullptr;
    return 1;
}

int mod_timer(struct timer_list *timer, unsigned long expires)
{
    int was = del_timer(timer);
    timer->expires = expires;
    add_timer(timer);
    return was;
}

void do_gettimeofday(struct timeval *tv)
{
    if (clk.kind == linux24::Clock::Virtual) {
        uint64_t now = clk.tod_base_us + clk.vusec;
        tv->tv_sec = (long)(now / 1000000u);
        tv->tv_usec = (long)(now % 1000000u);
        return;
    }
    ::timeval host{};
    ::gettimeofday(&host, nullptr);
    tv->tv_sec = host.tv_sec;
    tv->tv_usec = host.tv_usec;
}

void __udelay(unsigned long usecs)
{
    if (clk.kind == linux24::Clock::Virtual) {
        // A busy wait lets time pass; timers that fall due run when this
        // context next gives up the processor.
        clk.vusec += usecs;
        unsigned long j = (unsigned long)(clk.vusec / 10000u);
        if (j != jiffies) {
            jiffies = j;
            timer_bh_mark();
        }
        return;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(usecs);
    while (std::chrono::steady_clock::now() < until) {
    }
}

void __const_udelay(unsigned long xloops)
{
    // xloops is usecs * 2^32 / 10^6 (the i386 kernel's fixed-point scale).
    __udelay((unsigned long)(((unsigned long long)xloops * 1000000ULL) >> 32));
}

} // extern "C"

namespace linux24
{

using namespace detail;

void run_for(unsigned long ms)
{
    Cpu &c = cpu();
    std::unique_lock<std::mutex> lk(c.m);
    unsigned long target = jiffies + ms / 10;
    if (!clk.driving || (long)(target - clk.drive_target) > 0)
        clk.drive_target = target;
    clk.driving = true;
    c.cv.notify_all();
    c.cv.wait(lk, [&] { return (long)(jiffies - target) >= 0 && idle_locked(); });
    if ((long)(jiffies - clk.drive_target) >= 0)
        clk.driving = false;
}

void run_until_idle()
{
    Cpu &c = cpu();
    std::unique_lock<std::mutex> lk(c.m);
    c.cv.wait(lk, [] { return idle_locked(); });
}

unsigned long current_jiffies()
{
    return jiffies;
}

uint64_t uptime_us()
{
    Enter in; // the 64-bit count is not read in one piece on i386
    return clock_uptime_us();
}

void set_time_of_day(uint32_t seconds, uint32_t useconds)
{
    Enter in;
    clk.tod_base_us = (uint64_t)seconds * 1000000u + useconds - clk.vusec;
}

} // namespace linux24
