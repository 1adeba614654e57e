// Boot and shutdown, the event thread (schedule_task), the kernel log and
// the record of misuse the layer caught.
#include "core.h"

#include <cstdio>
#include <cstring>
#include <future>
#include <stdexcept>
#include <thread>

namespace linux24::detail
{

namespace
{

// Set as the last step of boot and cleared as the last step of shutdown, so booted() still says
// true during teardown.
bool is_booted = false;
bool stderr_log = false;
std::string tty_folder;

std::mutex log_m;
std::vector<LogEntry> log_entries;
std::vector<std::string> fault_list;

// The event thread.
struct Events {
    std::thread thread;
    Proc *proc = nullptr;
    bool stop = false;
    // An empty ring is a head linked to itself. schedule_task writes through queue.prev, so the
    // links must be in place before the first entry.
    list_head queue = {&queue, &queue};
    wait_queue_head_t wait = {{&wait.task_list, &wait.task_list}};
    // Covers the entry that is off the ring while its routine still runs; the ring alone would
    // look empty then.
    bool busy = false;
};
Events ev;

void events_loop(std::promise<void> *started);

} // namespace

void log_line(int level, const std::string &text)
{
    {
        std::lock_guard<std::mutex> g(log_m);
        log_entries.push_back(LogEntry{level, text});
    }
    if (stderr_log)
        std::fprintf(stderr, "<%d>%s", level, text.c_str());
}

std::string tty_dir()
{
    return tty_folder;
}

void report_fault(const std::string &what)
{
    {
        std::lock_guard<std::mutex> g(log_m);
        fault_list.push_back(what);
    }
    // log_line takes log_m itself and the mutex is not recursive, so the scope above has to end
    // first.
    log_line(3, "linux24: " + what + "\n");
}

namespace
{

void events_loop(std::promise<void> *started)
{
    Proc &self = this_proc();
    self.host = false;
    self.name = "keventd";
    std::snprintf(self.task.comm, sizeof self.task.comm, "keventd");
    ev.proc = &self;
    Enter in;
    // events_start waits for this, and the promise lives on its stack, so started is not used
    // afterwards.
    started->set_value();
    for (;;) {
        // Tested before the queue, so entries still waiting when stop is set are not run.
        if (ev.stop)
            break;
        if (ev.queue.next == &ev.queue) {
            ev.busy = false;
            interruptible_sleep_on(&ev.wait);
            self.task.sigpending = 0;
            continue;
        }
        ev.busy = true;
        list_head *l = ev.queue.next;
        l->prev->next = l->next;
        l->next->prev = l->prev;
        l->next = l->prev = nullptr;
        tq_struct *t =
            reinterpret_cast<tq_struct *>(reinterpret_cast<char *>(l) - offsetof(tq_struct, list));
        // Both are copied out before sync is cleared, so the routine may queue the same task
        // again; t is not touched after the call.
        void (*routine)(void *) = t->routine;
        void *data = t->data;
        t->sync = 0;
        ContextCheck check("a scheduled task");
        if (routine)
            routine(data);
    }
}

} // namespace

void events_start()
{
    ev.stop = false;
    ev.queue.next = ev.queue.prev = &ev.queue;
    init_waitqueue_head(&ev.wait);
    std::promise<void> started;
    ev.thread = std::thread(events_loop, &started);
    started.get_future().wait();
}

bool events_busy()
{
    return ev.busy || (ev.queue.next && ev.queue.next != &ev.queue);
}

// Takes off both rings the entries whose routine or whose tq_struct lies in the module. An entry
// that events_loop has already unlinked is not found here.
int events_drop_code(const CodeTest &in_module)
{
    int dropped = 0;
    for (task_queue *q : {&ev.queue, &tq_immediate}) {
        if (!q->next)
            continue;
        for (list_head *l = q->next; l != q;) {
            // Read before the unlinking below, which sets l->next to null.
            list_head *next = l->next;
            tq_struct *t = reinterpret_cast<tq_struct *>(reinterpret_cast<char *>(l) -
                                                         offsetof(tq_struct, list));
            if (in_module(reinterpret_cast<const void *>(t->routine)) ||
                in_module(static_cast<const void *>(t))) {
                l->prev->next = l->next;
                l->next->prev = l->prev;
                l->next = l->prev = nullptr;
                t->sync = 0;
                ++dropped;
            }
            l = next;
        }
    }
    return dropped;
}

void events_stop()
{
    {
        // This scope ends before the join, since events_loop holds an Enter of its own while it
        // runs to its exit.
        Enter in;
        ev.stop = true;
        wake_up_interruptible(&ev.wait);
    }
    if (ev.thread.joinable())
        ev.thread.join();
    ev.proc = nullptr;
}

} // namespace linux24::detail

using namespace linux24::detail;

extern "C" {

// Bit 0 of sync marks a task as queued: a second call before it is taken off returns 0 and adds
// nothing. New entries go in before the head, so tasks run in the order they were queued.
int schedule_task(struct tq_struct *task)
{
    if (task->sync & 1)
        return 0;
    task->sync |= 1;
    list_head *n = &task->list;
    n->prev = ev.queue.prev;
    n->next = &ev.queue;
    ev.queue.prev->next = n;
    ev.queue.prev = n;
    wake_up_interruptible(&ev.wait);
    return 1;
}

void flush_scheduled_tasks(void)
{
    if (in_interrupt()) {
        report_fault("flush_scheduled_tasks in interrupt context");
        return;
    }
    // The event thread would wait here for its own busy flag, which stays set until the running
    // routine returns.
    if (ev.proc && get_current() == &ev.proc->task)
        return;
    while (ev.queue.next != &ev.queue || ev.busy) {
        // Set again on each round, because schedule_timeout returns with the task in the running
        // state.
        get_current()->state = TASK_INTERRUPTIBLE;
        schedule_timeout(1);
    }
}

int printk(const char *fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = linux24_vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    const char *text = buf;
    int level = 4;
    // "<3>oops" is logged as level 3 with the text "oops"; "<9>oops" keeps its prefix and gets
    // level 4. The return value still counts the prefix.
    if (text[0] == '<' && text[1] >= '0' && text[1] <= '7' && text[2] == '>') {
        level = text[1] - '0';
        text += 3;
    }
    log_line(level, text);
    return n;
}

void console_print(const char *text)
{
    log_line(4, text ? text : "");
}

} // extern "C"

namespace linux24
{

void boot(const BootOptions &options)
{
    if (is_booted)
        throw std::logic_error("linux24: the kernel is booted already");
    stderr_log = options.log_to_stderr;
    tty_folder = options.tty_dir;
    sched_reset();
    memory_reset();
    memory_attach(options.machine);
    pci_boot(options.machine);
    isapnp_boot(options.machine);
    modules_boot(options);
    clock_start(options);
    events_start();
    is_booted = true;
}

void shutdown()
{
    if (!is_booted)
        return;
    // Pending work is run before the ttys stop and again after each teardown step, all before
    // events_stop, because the event thread leaves queued tasks unrun once told to stop.
    run_until_idle();
    tty_stop_all();
    run_until_idle();
    modules_unload_all();
    run_until_idle();
    events_stop();
    clock_stop();
    tty_reset();
    sched_reset();
    isapnp_reset();
    pci_reset();
    memory_attach(nullptr);
    is_booted = false;
}

bool booted()
{
    return is_booted;
}

void call_in_kernel(const std::function<void()> &fn)
{
    Enter in;
    ContextCheck check("a process");
    fn();
}

void raise_irq(unsigned int irq)
{
    Enter in;
    raise_irq_now(irq);
}

std::vector<std::string> irq_handlers(unsigned int irq)
{
    Enter in;
    return irq_handler_names(irq);
}

void send_signal_to_all()
{
    signal_host_sleepers();
}

void free_run(bool on)
{
    clock_set_free_run(on);
}

void end_lockstep()
{
    clock_end_lockstep();
}

std::vector<LogEntry> kernel_log()
{
    std::lock_guard<std::mutex> g(log_m);
    return log_entries;
}

void clear_kernel_log()
{
    std::lock_guard<std::mutex> g(log_m);
    log_entries.clear();
}

// Looks within one entry at a time, so text split over two printk calls is not found.
bool log_contains(const std::string &text)
{
    std::lock_guard<std::mutex> g(log_m);
    for (const LogEntry &e : log_entries)
        if (e.text.find(text) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> faults()
{
    std::lock_guard<std::mutex> g(log_m);
    return fault_list;
}

void clear_faults()
{
    std::lock_guard<std::mutex> g(log_m);
    fault_list.clear();
}

} // namespace linux24
