// STAND-IN OS services for the controller's tests (see controller_sysdep.h).
#include "tests/controller_sysdep.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>

#include "controller/sysdep.h"

// Keeps a virtual clock, a list of timers and a queue of tasks, and maps the remaining OS calls
// onto the C library. Scheduling only queues a task and arming only sets an expiry; their
// functions run inside clock_run_for, which sysdep_sleep also uses. Everything therefore happens
// on the caller's stack, one function at a time unless one of them sleeps. Timers stay listed from
// creation until they are freed, armed or not.
struct timer_list {
    sysdep_timer_function function;
    unsigned long data;
    unsigned long expires;  // jiffies
    bool pending;
};

struct tq_struct {
    sysdep_task_routine routine;
    void *data;
    bool queued;
};

namespace {

unsigned long jiffies;
std::list<timer_list *> timers;
std::list<tq_struct *> tasks;
long outstanding;

void run_tasks()
{
    while (!tasks.empty()) {
        tq_struct *t = tasks.front();
        tasks.pop_front();
        // Cleared before the call so that the routine can queue its own task again. The task is
        // not touched after the call, so the routine may also free it.
        t->queued = false;
        t->routine(t->data);
    }
}

void run_timers()
{
    // Scans again from the start after each timer that fires, until a whole pass finds none due.
    // This ends even if a function re-arms its own timer, because the new expiry is at least one
    // jiffy ahead.
    for (bool fired = true; fired;) {
        fired = false;
        for (timer_list *t : timers) {
            if (t->pending && t->expires <= jiffies) {
                t->pending = false;
                t->function(t->data);
                fired = true;
                break;  // the list may have changed
            }
        }
    }
}

}  // namespace

void clock_run_for(unsigned long ms)
{
    // Rounds up to whole jiffies: 5100 ms is 510 steps and 1 ms is one. With 0 ms the clock stands
    // still, but tasks already queued still run.
    unsigned long end = jiffies + (ms + 9) / 10;
    run_tasks();
    while (jiffies < end) {
        ++jiffies;
        run_timers();
        run_tasks();
    }
}

unsigned long clock_now_ms() { return jiffies * 10; }

void clock_reset()
{
    // Timers are disarmed but stay listed, since their owners still hold and free them. The jiffy
    // count runs on.
    tasks.clear();
    for (timer_list *t : timers)
        t->pending = false;
}

int clock_pending()
{
    int n = static_cast<int>(tasks.size());
    for (timer_list *t : timers)
        n += t->pending ? 1 : 0;
    return n;
}

long clock_allocations_outstanding() { return outstanding; }

extern "C" {

void *sysdep_malloc(unsigned long size)
{
    // A request for 0 bytes takes one, because malloc(0) may return null, which a caller would
    // read as a failure.
    void *p = std::malloc(size ? size : 1);
    if (p)
        outstanding++;
    return p;
}
void sysdep_free(void *p)
{
    if (p)
        outstanding--;
    std::free(p);
}
void *sysdep_memset(void *p, int c, unsigned long n) { return std::memset(p, c, n); }
void *sysdep_memcpy(void *d, const void *s, unsigned long n) { return std::memcpy(d, s, n); }
int sysdep_memcmp(const void *a, const void *b, unsigned long n) { return std::memcmp(a, b, n); }
void *sysdep_memchr(const void *p, int c, unsigned long n)
{
    return const_cast<void *>(std::memchr(p, c, n));
}

sysdep_task *sysdep_init_task(sysdep_task_routine routine, void *data)
{
    tq_struct *t = new tq_struct{routine, data, false};
    return t;
}
int sysdep_schedule_task(sysdep_task *task)
{
    if (task->queued)
        return 0;
    task->queued = true;
    tasks.push_back(task);
    return 1;
}
int sysdep_schedule_event(sysdep_task *task, void *data)
{
    // Replaces the argument even when the task is already queued, so the single run sees the
    // newest one.
    task->data = data;
    return sysdep_schedule_task(task);
}
void sysdep_cancel_task(sysdep_task *task)
{
    tasks.remove(task);
    task->queued = false;
}
void sysdep_free_task(sysdep_task *task)
{
    sysdep_cancel_task(task);
    delete task;
}

sysdep_timer *sysdep_init_timer(sysdep_timer_function function, unsigned long data)
{
    timer_list *t = new timer_list{function, data, 0, false};
    timers.push_back(t);
    return t;
}
int sysdep_add_timer(sysdep_timer *timer, unsigned long ms)
{
    unsigned long ticks = (ms + 9) / 10;
    // At least one tick, so a timer never fires in the jiffy that armed it; 25 ms becomes 3 ticks.
    timer->expires = jiffies + (ticks ? ticks : 1);
    timer->pending = true;
    return 0;
}
int sysdep_del_timer(sysdep_timer *timer)
{
    // A timer whose function is running already counts as not pending, so deleting it from there
    // returns 0.
    bool was = timer->pending;
    timer->pending = false;
    return was ? 1 : 0;
}
void sysdep_free_timer(sysdep_timer *timer)
{
    timers.remove(timer);
    delete timer;
}

void sysdep_sleep(unsigned long ms) { clock_run_for(ms); }
unsigned int sysdep_get_utime(void) { return static_cast<unsigned int>(jiffies * 10000u); }

void sysdep_save_flags(unsigned long *flags) { *flags = 0; }
void sysdep_cli(void) {}
void sysdep_restore_flags(unsigned long *) {}

unsigned long sysdep_strlen(const char *s) { return std::strlen(s); }
char *sysdep_strcpy(char *d, const char *s) { return std::strcpy(d, s); }
char *sysdep_strncpy(char *d, const char *s, unsigned long n) { return std::strncpy(d, s, n); }
char *sysdep_strcat(char *d, const char *s) { return std::strcat(d, s); }
int sysdep_strcmp(const char *a, const char *b) { return std::strcmp(a, b); }
int sysdep_strncmp(const char *a, const char *b, unsigned long n) { return std::strncmp(a, b, n); }
char *sysdep_strstr(const char *s, const char *sub) { return const_cast<char *>(std::strstr(s, sub)); }
char *sysdep_strchr(const char *s, int c) { return const_cast<char *>(std::strchr(s, c)); }
int sysdep_atoi(const char *s) { return std::atoi(s); }
// The mask keeps the argument within 0 to 255; a negative char such as -23 becomes 233, where the
// C function would be undefined.
int sysdep_isdigit(int c) { return std::isdigit(c & 0xff); }
int sysdep_toupper(int c) { return std::toupper(c & 0xff); }
int sysdep_tolower(int c) { return std::tolower(c & 0xff); }
int sysdep_vsprintf(char *buf, const char *fmt, va_list args) { return std::vsprintf(buf, fmt, args); }
int sysdep_sprintf(char *buf, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = std::vsprintf(buf, fmt, args);
    va_end(args);
    return n;
}

int sysdep_request_module(const char *) { return -1; }
int sysdep_remove_module(const char *) { return -1; }

}
