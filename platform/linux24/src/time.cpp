// Kernel time: jiffies at 100 Hz, kernel timers, the time of day, delays,
// and the two clocks that move time (virtual and real).
#include "core.h"
#include "linux24/machine.h"

#include <algorithm>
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
    // run_for/run_for_us: time is driven up to this microsecond.
    uint64_t drive_target_us = 0;
    bool driving = false;
    // Only the driver moves time; a busy wait past the target waits.
    bool lockstep = false;
    bool waiting_for_time = false;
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
    if (Machine *m = machine()) {
        // In lockstep an event at the end of the time granted belongs to
        // the next grant (the line's next block).
        uint64_t upto = clock_uptime_us();
        if (clk.lockstep && upto > 0 && upto >= clk.drive_target_us)
            --upto;
        m->run_events(upto);
    }
    deliver_irqs_now();
    run_softirqs();
    release(self);
}

uint64_t jiffy_us(unsigned long j)
{
    return (uint64_t)j * 10000u;
}

void virtual_clock_loop()
{
    Proc &self = this_proc();
    self.host = false;
    self.name = "clock";
    Cpu &c = cpu();
    for (;;) {
        uint64_t next = 0;
        {
            std::unique_lock<std::mutex> lk(c.m);
            c.cv.wait(lk, [&] {
                if (clk.stop)
                    return true;
                if (!idle_locked())
                    return false;
                unsigned long first = 0;
                bool have_timer = next_timer(first);
                uint64_t event = 0;
                Machine *m = machine();
                bool have_event = m && m->next_event(event);
                if (have_event && clk.lockstep && event >= clk.drive_target_us)
                    have_event = false;
                bool drive = clk.driving && clk.vusec < clk.drive_target_us;
                bool roam = !clk.lockstep && (clk.free_run || host_sleeper_locked()) &&
                            (have_timer || have_event);
                if (!drive && !roam)
                    return false;
                // Jump straight to the next event: the first timer (at least
                // the next jiffy), a device event, or the end of the time
                // asked for.
                uint64_t when = UINT64_MAX;
                if (have_timer) {
                    unsigned long t = first;
                    if ((long)(t - (jiffies + 1)) < 0)
                        t = jiffies + 1;
                    when = jiffy_us(t);
                }
                if (have_event)
                    when = std::min(when, std::max(event, clk.vusec));
                if (drive)
                    when = std::min(when, clk.drive_target_us);
                next = when;
                return true;
            });
            if (clk.stop)
                return;
        }
        tick_to(self, (unsigned long)(next / 10000u), next);
    }
}

unsigned long real_jiffies(std::chrono::steady_clock::time_point now)
{
    auto elapsed = now - clk.real_start;
    return (unsigned long)(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() /
                           10);
}

// The tick at which the real clock has work (call with cpu().m held): the
// next one while a context runs or work is pending, else the first timer's,
// else the one that follows the next device event; none when nothing is
// there.  Ticks fall on the 10-ms grid from boot, as the jiffies do.
bool real_due_locked(std::chrono::steady_clock::time_point &due)
{
    unsigned long tick = 0;
    bool have = false;
    auto take = [&](unsigned long t) {
        if ((long)(t - (jiffies + 1)) < 0)
            t = jiffies + 1;
        if (!have || (long)(t - tick) < 0)
            tick = t;
        have = true;
    };
    if (!idle_locked())
        take(jiffies + 1);
    unsigned long first = 0;
    if (next_timer(first))
        take(first);
    uint64_t event = 0;
    if (Machine *m = machine(); m && m->next_event(event))
        take((unsigned long)((event + 9999u) / 10000u));
    if (have)
        due = clk.real_start + std::chrono::milliseconds(uint64_t(tick) * 10u);
    return have;
}

// Real time: the clock sleeps until its next tick with work instead of
// ticking every jiffy.  A context leaving the kernel (a timer added, a
// device started) wakes it to look again; one entering the kernel brings the
// jiffies up to date first (clock_catch_up).
void real_clock_loop()
{
    Proc &self = this_proc();
    self.host = false;
    self.name = "clock";
    Cpu &c = cpu();
    for (;;) {
        unsigned long j = 0;
        {
            std::unique_lock<std::mutex> lk(c.m);
            for (;;) {
                if (clk.stop)
                    return;
                auto now = std::chrono::steady_clock::now();
                std::chrono::steady_clock::time_point due;
                if (!real_due_locked(due)) {
                    c.cv.wait(lk);
                    continue;
                }
                if (due <= now) {
                    j = real_jiffies(now);
                    break;
                }
                c.cv.wait_until(lk, due);
            }
        }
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
    clk.lockstep = options.lockstep;
    clk.waiting_for_time = false;
    clk.tod_base_us = (uint64_t)options.virtual_seconds * 1000000u + options.virtual_useconds;
    clk.driving = false;
    clk.drive_target_us = 0;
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

void clock_end_lockstep()
{
    std::lock_guard<std::mutex> lk(cpu().m);
    clk.lockstep = false;
    clk.free_run = true;
    cpu().cv.notify_all();
}

void clock_catch_up()
{
    if (clk.kind != Clock::Real)
        return;
    unsigned long j = real_jiffies(std::chrono::steady_clock::now());
    if ((long)(j - jiffies) > 0) {
        jiffies = j;
        timer_bh_mark();
    }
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

namespace
{

using linux24::Machine;

void advance_to(uint64_t us)
{
    std::lock_guard<std::mutex> lk(cpu().m);
    if (us <= clk.vusec)
        return;
    clk.vusec = us;
    unsigned long j = (unsigned long)(us / 10000u);
    if (j != jiffies) {
        jiffies = j;
        timer_bh_mark();
    }
}

// A busy wait on a machine: device time passes event by event, and with
// interrupts on, their handlers and the bottom halves they raise run inside
// the wait.  In lockstep, time past what was granted waits for the next
// grant.
void busy_wait_with_devices(unsigned long usecs)
{
    Cpu &c = cpu();
    uint64_t target = clk.vusec + usecs;
    for (;;) {
        uint64_t limit = target;
        if (clk.lockstep) {
            std::lock_guard<std::mutex> lk(c.m);
            uint64_t granted = clk.driving ? std::max(clk.drive_target_us, clk.vusec) : clk.vusec;
            limit = std::min(target, granted);
        }
        Machine *m = machine();
        uint64_t event = 0;
        bool at_horizon = limit < target;
        while (m && m->next_event(event) && (at_horizon ? event < limit : event <= limit)) {
            advance_to(event);
            m->run_events(clk.vusec);
            if (c.irq_enabled && c.irq_count == 0 && deliver_irqs_now() && c.bh_count == 0)
                run_softirqs();
        }
        advance_to(limit);
        if (clk.vusec >= target)
            return;
        std::unique_lock<std::mutex> lk(c.m);
        clk.waiting_for_time = true;
        c.cv.notify_all();
        c.cv.wait(lk, [&] { return clk.stop || (clk.driving && clk.drive_target_us > clk.vusec); });
        clk.waiting_for_time = false;
        if (clk.stop)
            return;
    }
}

} // namespace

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
    if (clk.kind == linux24::Clock::Virtual && (machine() || clk.lockstep)) {
        busy_wait_with_devices(usecs);
        return;
    }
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

namespace
{
void drive_until(uint64_t target_us)
{
    Cpu &c = cpu();
    std::unique_lock<std::mutex> lk(c.m);
    if (!clk.driving || target_us > clk.drive_target_us)
        clk.drive_target_us = target_us;
    clk.driving = true;
    c.cv.notify_all();
    c.cv.wait(lk,
              [&] { return clk.vusec >= target_us && (idle_locked() || clk.waiting_for_time); });
    if (clk.vusec >= clk.drive_target_us)
        clk.driving = false;
}
} // namespace

void run_for(unsigned long ms)
{
    drive_until(jiffy_us(jiffies + ms / 10));
}

void run_for_us(uint64_t us)
{
    uint64_t now;
    {
        std::lock_guard<std::mutex> lk(cpu().m);
        now = clk.vusec;
    }
    drive_until(now + us);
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

bool wait_for_uptime_us(uint64_t us)
{
    Cpu &c = cpu();
    std::unique_lock<std::mutex> lk(c.m);
    if (clk.kind == Clock::Virtual) {
        // Every context leaving the kernel wakes the waiters of the CPU, so
        // a clock moved by a tick or a busy wait is seen here.
        c.cv.wait(lk, [&] { return clk.stop || clk.vusec >= us; });
        return clk.vusec >= us;
    }
    c.cv.wait_until(lk, clk.real_start + std::chrono::microseconds(us), [] { return clk.stop; });
    return !clk.stop;
}

void set_time_of_day(uint32_t seconds, uint32_t useconds)
{
    Enter in;
    clk.tod_base_us = (uint64_t)seconds * 1000000u + useconds - clk.vusec;
}

} // namespace linux24
