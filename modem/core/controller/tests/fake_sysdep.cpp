// OS services for the stream layer's tests: plain memory and text functions,
// an interrupt flag that only records, and an event thread that the test
// steps by hand.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "controller/country_file.h"
#include "controller/sysdep.h"
#include "fakes.h"

// Holds scheduled tasks in a queue until the test calls runTasks or the code under test sleeps, so
// a test decides when deferred work happens. The interrupt calls only set and restore a flag that
// tests can read; they do not hold tasks back. Time is a microsecond count that moves only in
// sysdep_sleep. Freeing a task that is still queued is counted, which lets a fixture check at its
// end that none was.
struct tq_struct {
    sysdep_task_routine routine;
    void *data;
    bool queued;
};

namespace {
std::deque<tq_struct *> queue;
bool irqOff;
int freedQueued;
unsigned int clockUs;
}

namespace fake_os {
int runTasks(int limit)
{
    int ran = 0;
    // The limit counts runs, not tasks, so a routine that queues itself again cannot keep the loop
    // going beyond it. The result tells the test how many routines ran.
    while (!queue.empty() && ran < limit) {
        tq_struct *t = queue.front();
        queue.pop_front();
        t->queued = false;
        t->routine(t->data);
        ++ran;
    }
    return ran;
}
int pendingTasks() { return static_cast<int>(queue.size()); }
bool irqDisabled() { return irqOff; }
int freedWhileQueued() { return freedQueued; }
void reset()
{
    queue.clear();
    irqOff = false;
    freedQueued = 0;
}
}

extern "C" {
void *sysdep_malloc(unsigned long size) { return std::malloc(size); }
void sysdep_free(void *p) { std::free(p); }
void *sysdep_memset(void *p, int c, unsigned long n) { return std::memset(p, c, n); }
void *sysdep_memcpy(void *d, const void *s, unsigned long n) { return std::memcpy(d, s, n); }
int sysdep_memcmp(const void *a, const void *b, unsigned long n) { return std::memcmp(a, b, n); }
void *sysdep_memchr(const void *p, int c, unsigned long n) { return const_cast<void *>(std::memchr(p, c, n)); }

sysdep_task *sysdep_init_task(sysdep_task_routine routine, void *data)
{
    return new tq_struct{routine, data, false};
}
int sysdep_schedule_event(sysdep_task *task, void *data)
{
    // Stored before the queued test, so a second call changes the argument of the waiting run. For
    // example, scheduling with A and then B gives one run, with B, and the second call returns 0.
    task->data = data;
    if (task->queued)
        return 0;
    task->queued = true;
    queue.push_back(task);
    return 1;
}
// Hands the task's present argument back to itself, so it stays as the last call left it.
int sysdep_schedule_task(sysdep_task *task) { return sysdep_schedule_event(task, task->data); }
void sysdep_cancel_task(sysdep_task *task)
{
    // The queued flag keeps a task from being in the queue twice, so the first match is the only
    // one. The loop must stop there, because erasing invalidates the iterator.
    for (auto it = queue.begin(); it != queue.end(); ++it)
        if (*it == task) {
            queue.erase(it);
            break;
        }
    task->queued = false;
}
void sysdep_free_task(sysdep_task *task)
{
    // The task is counted and then taken out of the queue before it is deleted; otherwise runTasks
    // would follow a dangling pointer.
    if (task->queued) {
        ++freedQueued;
        sysdep_cancel_task(task);
    }
    delete task;
}

// The event thread runs while the caller sleeps.
void sysdep_sleep(unsigned long ms)
{
    // Time moves before the tasks run, so their routines already see the later clock; a sleep of
    // 20 ms adds 20000.
    clockUs += ms * 1000;
    fake_os::runTasks();
}
unsigned int sysdep_get_utime(void) { return clockUs; }

// Saves the earlier state so that nested sections work: an inner restore leaves the flag set if
// the outer section had set it.
void sysdep_save_flags(unsigned long *flags) { *flags = irqOff ? 1 : 0; }
void sysdep_cli(void) { irqOff = true; }
void sysdep_restore_flags(unsigned long *flags) { irqOff = *flags != 0; }

unsigned long sysdep_strlen(const char *s) { return std::strlen(s); }
char *sysdep_strcpy(char *d, const char *s) { return std::strcpy(d, s); }
char *sysdep_strncpy(char *d, const char *s, unsigned long n) { return std::strncpy(d, s, n); }
char *sysdep_strcat(char *d, const char *s) { return std::strcat(d, s); }
int sysdep_strcmp(const char *a, const char *b) { return std::strcmp(a, b); }
int sysdep_strncmp(const char *a, const char *b, unsigned long n) { return std::strncmp(a, b, n); }
char *sysdep_strstr(const char *s, const char *sub) { return const_cast<char *>(std::strstr(s, sub)); }
char *sysdep_strchr(const char *s, int c) { return const_cast<char *>(std::strchr(s, c)); }
int sysdep_atoi(const char *s) { return std::atoi(s); }
int sysdep_isdigit(int c) { return std::isdigit(c); }
int sysdep_toupper(int c) { return std::toupper(c); }
int sysdep_tolower(int c) { return std::tolower(c); }
int sysdep_vsprintf(char *buf, const char *fmt, va_list args) { return std::vsprintf(buf, fmt, args); }
int sysdep_sprintf(char *buf, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = std::vsprintf(buf, fmt, args);
    va_end(args);
    return n;
}

// Modules and files: none can be loaded or opened here.
int sysdep_request_module(const char *) { return -1; }
int sysdep_remove_module(const char *) { return -1; }
int printk(const char *, ...) { return 0; }
int country_file_open(struct country_file *, const char *) { return -1; }
long country_file_read(struct country_file *, void *, unsigned long) { return -1; }
int country_file_seek(struct country_file *, unsigned long long) { return -1; }
void country_file_close(struct country_file *) {}
void *country_vmalloc(unsigned long size) { return std::malloc(size); }
void country_vfree(void *p) { std::free(p); }
}
