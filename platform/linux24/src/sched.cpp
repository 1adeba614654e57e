// The processor, contexts, sleeping, wait queues, semaphores, bottom halves
// and hard interrupts of the kernel layer.
#include "core.h"
#include "linux24/machine.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace linux24::detail
{

namespace
{

// Stands for `current` while interrupt or bottom-half code runs.
task_struct interrupt_task{TASK_RUNNING, 0, 0, {KERNEL_DS}, "interrupt"};

// Null until the thread first calls this_proc(). get_current() and schedule() read it directly, so
// they do not create a Proc for a foreign thread.
thread_local Proc *tl_proc = nullptr;

// Guards next_pid alone; the list of Procs is under cpu().m.
std::mutex pid_m;
int next_pid = 100;

// A thread's Proc goes with the thread.
struct ProcOwner {
    std::unique_ptr<Proc> proc;
    // The Proc leaves c.procs before its memory goes, since __wake_up and the signalling functions
    // walk that list from other threads. The member itself is destroyed after this body, when the
    // lock is already released.
    ~ProcOwner()
    {
        if (!proc)
            return;
        Cpu &c = cpu();
        std::lock_guard<std::mutex> lk(c.m);
        c.procs.erase(std::remove(c.procs.begin(), c.procs.end(), proc.get()), c.procs.end());
    }
};
thread_local ProcOwner tl_owner;

// Pending bottom halves, in the order they were raised.
struct TaskletQueue {
    tasklet_struct *head = nullptr;
    tasklet_struct *last = nullptr;
    void push(tasklet_struct *t)
    {
        t->next = nullptr;
        if (last)
            last->next = t;
        else
            head = t;
        last = t;
    }
    tasklet_struct *pop()
    {
        tasklet_struct *t = head;
        if (t) {
            head = t->next;
            // Taking the final entry must clear last as well, or the next push would link behind a
            // tasklet that is no longer queued.
            if (!head)
                last = nullptr;
            t->next = nullptr;
        }
        return t;
    }
    bool empty() const { return head == nullptr; }
};
TaskletQueue hi_queue, normal_queue;

// Used as a bit mask on state. It is set while a tasklet waits in a queue and keeps it from being
// linked a second time.
constexpr unsigned long TASKLET_STATE_SCHED = 1;
constexpr unsigned long TASKLET_STATE_RUN = 2;

struct IrqAction {
    void (*handler)(int, void *, struct pt_regs *);
    unsigned long flags;
    std::string name;
    void *dev_id;
};
// Handlers by line number, each list in the order of registration, which is also the order in
// which they are called.
std::map<unsigned, std::vector<IrqAction>> irq_actions;
// Interrupts raised by number and not yet run, oldest first. Duplicates are kept: a line raised
// twice runs its handlers twice.
std::vector<unsigned> pending_irqs;
// Machine lines that stayed asserted through every handler: masked until
// the line's handlers change.
std::vector<unsigned> masked_lines;
// A level that survives this many rounds of its handlers is a storm.
constexpr int kStormRounds = 100;

bool masked(unsigned irq)
{
    return std::find(masked_lines.begin(), masked_lines.end(), irq) != masked_lines.end();
}

void unmask(unsigned irq)
{
    masked_lines.erase(std::remove(masked_lines.begin(), masked_lines.end(), irq),
                       masked_lines.end());
}

// A disabled tasklet stays scheduled but does not keep the kernel busy.
bool runnable(const TaskletQueue &q)
{
    for (const tasklet_struct *t = q.head; t; t = t->next)
        if (t->count == 0)
            return true;
    return false;
}

bool in_interrupt_now()
{
    // Non-zero while a hard handler or a bottom half runs. bh_disabled is not part of it, so code
    // between local_bh_disable and local_bh_enable still counts as process context.
    Cpu &c = cpu();
    return c.irq_count + c.bh_count != 0;
}

} // namespace

Cpu &cpu()
{
    static Cpu c;
    return c;
}

Proc &this_proc()
{
    // The first call on a thread builds its Proc. It locks cpu().m to do so, so that call must not
    // be made with the mutex already held.
    if (!tl_proc) {
        auto p = std::make_unique<Proc>();
        {
            std::lock_guard<std::mutex> g(pid_m);
            p->task.pid = next_pid++;
        }
        p->task.state = TASK_RUNNING;
        p->task.addr_limit.seg = USER_DS;
        // The first thread gets pid 100 and the name "host100".
        std::snprintf(p->task.comm, sizeof p->task.comm, "host%d", p->task.pid);
        init_timer(&p->timeout);
        tl_proc = p.get();
        {
            std::lock_guard<std::mutex> g(cpu().m);
            cpu().procs.push_back(p.get());
        }
        tl_owner.proc = std::move(p);
    }
    return *tl_proc;
}

bool idle_locked()
{
    // The caller must hold cpu().m, which guards owner and runq. A queue holding nothing but
    // disabled tasklets counts as idle.
    Cpu &c = cpu();
    return c.owner == nullptr && c.runq.empty() && !runnable(hi_queue) && !runnable(normal_queue) &&
           pending_irqs.empty();
}

namespace
{
void grant_locked()
{
    // Hands a free processor to the front of the run queue; with an owner in place nothing changes
    // hands. The caller holds c.m.
    Cpu &c = cpu();
    if (!c.owner && !c.runq.empty()) {
        c.owner = c.runq.front();
        c.runq.pop_front();
        c.owner->queued = false;
    }
    // All contexts wait on one condition variable, each for its own turn, so a single notify could
    // wake the wrong thread and leave the new owner asleep.
    c.cv.notify_all();
}
} // namespace

void acquire(Proc &p)
{
    Cpu &c = cpu();
    std::unique_lock<std::mutex> lk(c.m);
    // Even an uncontended caller goes through the queue: with the processor free and no one ahead,
    // grant_locked() makes it the owner and the wait below ends at once.
    p.queued = true;
    c.runq.push_back(&p);
    grant_locked();
    c.cv.wait(lk, [&] { return c.owner == &p; });
    // Runs as the owner with c.m still locked, so it must not lock that mutex again.
    clock_catch_up();
}

void release(Proc &p)
{
    Cpu &c = cpu();
    // Bottom halves raised by this context run before anyone else gets the
    // processor, as they would on the way out of the kernel.
    if (c.irq_count == 0 && c.bh_count == 0) {
        // This comes before the lock below, because handlers and bottom halves may call __wake_up,
        // which takes the same non-recursive mutex.
        deliver_pending_irqs();
        run_softirqs();
    }
    std::lock_guard<std::mutex> lk(c.m);
    if (c.owner == &p)
        c.owner = nullptr;
    grant_locked();
}

Enter::Enter() : p_(this_proc())
{
    // Only the outermost Enter of a thread acquires, and only its matching destructor releases.
    // Nested entries just count, so a kernel function may call another without waiting for itself.
    if (p_.depth++ == 0)
        acquire(p_);
}

Enter::~Enter()
{
    if (--p_.depth == 0)
        release(p_);
}

// Remembers the interrupt flag and the TS bit at the start of a callback. The destructor reports a
// callback that changed either and puts the old value back, so that one bad handler does not
// disturb the code it interrupted.
ContextCheck::ContextCheck(const char *what)
    : what_(what), irq_enabled_(cpu().irq_enabled), ts_(cpu().cr0 & X86_CR0_TS)
{
}

ContextCheck::~ContextCheck()
{
    Cpu &c = cpu();
    if (c.irq_enabled != irq_enabled_) {
        report_fault(std::string(what_) + " left interrupts " +
                     (c.irq_enabled ? "enabled" : "disabled"));
        c.irq_enabled = irq_enabled_;
    }
    if ((c.cr0 & X86_CR0_TS) != ts_) {
        report_fault(std::string(what_) + " left a float section open");
        // ts_ holds either zero or the TS bit itself, so clearing the bit and or-ing ts_ restores
        // exactly that bit and leaves the rest of cr0 alone.
        c.cr0 = (c.cr0 & ~X86_CR0_TS) | ts_;
    }
}

// ---- bottom halves ---------------------------------------------------------

bool softirq_pending()
{
    return runnable(hi_queue) || runnable(normal_queue);
}

namespace
{
void run_tasklet_queue(TaskletQueue &q)
{
    // Only what is pending now runs; what these raise runs on the next pass.
    TaskletQueue batch = q;
    if (batch.head == nullptr)
        return;
    // The batch now owns the nodes. Emptying q here sends whatever the functions schedule to a
    // fresh list.
    q = TaskletQueue{};
    std::vector<tasklet_struct *> disabled;
    while (tasklet_struct *t = batch.pop()) {
        if (t->count != 0) {
            disabled.push_back(t);
            continue;
        }
        // SCHED is cleared before the function runs, so a tasklet may schedule itself again from
        // inside; it then lands in q for the next pass.
        t->state &= ~TASKLET_STATE_SCHED;
        t->state |= TASKLET_STATE_RUN;
        {
            ContextCheck check("a bottom half");
            t->func(t->data);
        }
        // The tasklet is touched after its function returns, so the function must not free it.
        t->state &= ~TASKLET_STATE_RUN;
    }
    // A disabled tasklet stays scheduled and runs once it is enabled.
    for (tasklet_struct *t : disabled)
        q.push(t);
}
} // namespace

void run_softirqs()
{
    Cpu &c = cpu();
    // The bh_count test stops recursion: a bottom half that reaches this function again returns
    // here, and the loop already running picks up the new work.
    if (c.bh_count != 0 || c.bh_disabled != 0 || c.irq_count != 0)
        return;
    // The limit keeps a tasklet that always reschedules itself from holding the processor forever.
    // After 16 passes the rest stays queued for a later call.
    for (int pass = 0; pass < 16 && softirq_pending(); ++pass) {
        ++c.bh_count;
        run_tasklet_queue(hi_queue);
        run_tasklet_queue(normal_queue);
        --c.bh_count;
    }
}

// ---- hard interrupts ---------------------------------------------------------

namespace
{
void run_irq(unsigned irq)
{
    Cpu &c = cpu();
    auto it = irq_actions.find(irq);
    ++c.irq_count;
    bool was_enabled = c.irq_enabled;
    if (it != irq_actions.end()) {
        // Copy: a handler may free its own interrupt.
        std::vector<IrqAction> actions = it->second;
        for (const IrqAction &a : actions) {
            if (a.flags & SA_INTERRUPT)
                c.irq_enabled = false;
            ContextCheck check("an interrupt handler");
            a.handler(static_cast<int>(irq), a.dev_id, nullptr);
        }
    }
    c.irq_enabled = was_enabled;
    --c.irq_count;
}
} // namespace

namespace
{
// The machine's asserted lines that have handlers, in line order.
bool deliver_machine_irqs()
{
    Machine *m = machine();
    if (!m)
        return false;
    Cpu &c = cpu();
    bool ran = false;
    // The line numbers are copied because a handler may request or free interrupts and so change
    // the map during the walk. The loop below looks the line up again before each round for the
    // same reason.
    std::vector<unsigned> lines;
    for (auto &a : irq_actions)
        lines.push_back(a.first);
    for (unsigned irq : lines) {
        if (masked(irq))
            continue;
        int rounds = 0;
        while (c.irq_enabled && c.irq_count == 0 && irq_actions.count(irq) &&
               m->irq_asserted(irq)) {
            // With a limit of 100 the handlers run 100 times; if the line is still asserted at the
            // 101st check, it is masked instead of run. request_irq or free_irq on that line
            // unmasks it.
            if (++rounds > kStormRounds) {
                report_fault("irq " + std::to_string(irq) +
                             ": nobody cleared the interrupt; the line is masked");
                masked_lines.push_back(irq);
                break;
            }
            run_irq(irq);
            ran = true;
        }
    }
    return ran;
}
} // namespace

bool deliver_irqs_now()
{
    Cpu &c = cpu();
    bool ran = false;
    while (c.irq_enabled && c.irq_count == 0 && !pending_irqs.empty()) {
        unsigned irq = pending_irqs.front();
        // The entry is removed before its handlers run, so a handler that raises the same line
        // adds a new entry, which this loop serves next.
        pending_irqs.erase(pending_irqs.begin());
        run_irq(irq);
        ran = true;
    }
    // Raised interrupts go first, then the machine's level-triggered lines.
    if (c.irq_enabled && c.irq_count == 0 && deliver_machine_irqs())
        ran = true;
    return ran;
}

void deliver_pending_irqs()
{
    deliver_irqs_now();
}

int softirqs_drop_code(const CodeTest &in_module)
{
    // Takes out every tasklet whose function or own structure lies in the module, since either
    // would dangle once the module's memory goes. The others keep their order.
    int dropped = 0;
    for (TaskletQueue *q : {&hi_queue, &normal_queue}) {
        TaskletQueue keep;
        while (tasklet_struct *t = q->pop()) {
            if (in_module(reinterpret_cast<const void *>(t->func)) ||
                in_module(static_cast<const void *>(t))) {
                t->state &= ~TASKLET_STATE_SCHED;
                ++dropped;
            } else {
                keep.push(t);
            }
        }
        *q = keep;
    }
    return dropped;
}

int irqs_drop_code(const CodeTest &in_module)
{
    int dropped = 0;
    for (auto it = irq_actions.begin(); it != irq_actions.end();) {
        auto &list = it->second;
        for (auto a = list.begin(); a != list.end();) {
            if (in_module(reinterpret_cast<const void *>(a->handler))) {
                a = list.erase(a);
                ++dropped;
            } else {
                ++a;
            }
        }
        // A line without handlers leaves the map, so that deliver_machine_irqs no longer asks
        // about it.
        it = list.empty() ? irq_actions.erase(it) : std::next(it);
    }
    return dropped;
}

void irq_reset()
{
    irq_actions.clear();
    pending_irqs.clear();
    masked_lines.clear();
    hi_queue = TaskletQueue{};
    normal_queue = TaskletQueue{};
}

} // namespace linux24::detail

using namespace linux24::detail;

// ---- the kernel interface ------------------------------------------------------

extern "C" {

unsigned long linux24_save_flags(void)
{
    // The value imitates the x86 flags register: 0x200 is the interrupt flag and 0x2 a bit that
    // always reads as one. The result is 0x202 with interrupts enabled and 0x2 without.
    return 0x2UL | (cpu().irq_enabled ? 0x200UL : 0UL);
}

void linux24_restore_flags(unsigned long flags)
{
    Cpu &c = cpu();
    c.irq_enabled = (flags & 0x200UL) != 0;
    // Interrupts held back while the flag was off are delivered here, provided some context owns
    // the processor.
    if (c.irq_enabled && c.owner)
        deliver_pending_irqs();
}

void linux24_cli(void)
{
    // Interrupts raised from now on collect in pending_irqs until the flag is set again.
    cpu().irq_enabled = false;
}

void linux24_sti(void)
{
    linux24_restore_flags(0x202UL);
}

unsigned int linux24_irq_count(void)
{
    return cpu().irq_count;
}

unsigned int linux24_bh_count(void)
{
    return cpu().bh_count;
}

void local_bh_disable(void)
{
    ++cpu().bh_disabled;
}

void local_bh_enable(void)
{
    Cpu &c = cpu();
    if (c.bh_disabled == 0) {
        report_fault("local_bh_enable without local_bh_disable");
        return;
    }
    // Calls nest, and only the last enable runs what was raised meanwhile. Inside an interrupt or
    // bottom half the work is left to the code that is already unwinding.
    if (--c.bh_disabled == 0 && c.irq_count == 0 && c.bh_count == 0)
        run_softirqs();
}

struct task_struct *get_current(void)
{
    if (in_interrupt_now() || !tl_proc)
        return &interrupt_task;
    return &tl_proc->task;
}

void schedule(void)
{
    Cpu &c = cpu();
    if (in_interrupt_now()) {
        report_fault("sleeping in interrupt or bottom-half context");
        return;
    }
    Proc *p = tl_proc;
    if (!p || c.owner != p) {
        report_fault("schedule outside the kernel");
        return;
    }
    if (!c.irq_enabled)
        report_fault("sleeping with interrupts disabled");
    if (!(c.cr0 & X86_CR0_TS))
        report_fault("sleeping inside a float section");
    // Pending work runs before the state is looked at. If it wakes this very task, __wake_up sets
    // TASK_RUNNING, and the code below yields instead of sleeping through a wake-up that has
    // already happened.
    deliver_pending_irqs();
    run_softirqs();

    std::unique_lock<std::mutex> lk(c.m);
    // A pending signal turns an interruptible sleep into a yield; an uninterruptible one ignores
    // it.
    if (p->task.state == TASK_INTERRUPTIBLE && p->task.sigpending)
        p->task.state = TASK_RUNNING;
    if (p->task.state == TASK_RUNNING) {
        // A yield: others that wait get the processor first.
        if (c.runq.empty())
            return;
        p->queued = true;
        c.runq.push_back(p);
    } else {
        p->sleeping = true;
    }
    // The interrupt flag belongs to the shared Cpu, so it is saved per context and switched on for
    // whoever runs next, then restored when this one resumes.
    p->saved_if = c.irq_enabled;
    c.irq_enabled = true;
    c.owner = nullptr;
    grant_locked();
    c.cv.wait(lk, [&] { return c.owner == p; });
    p->sleeping = false;
    p->task.state = TASK_RUNNING;
    c.irq_enabled = p->saved_if;
}

static void process_timeout(unsigned long data)
{
    Proc *p = reinterpret_cast<Proc *>(data);
    std::lock_guard<std::mutex> lk(cpu().m);
    // The queued test keeps a task that a wake-up has already put in the run queue from entering
    // it twice.
    if (p->sleeping && !p->queued) {
        p->task.state = TASK_RUNNING;
        p->queued = true;
        cpu().runq.push_back(p);
    }
}

signed long schedule_timeout(signed long timeout)
{
    Proc *p = tl_proc;
    // An unlimited sleep needs no timer, and the timeout comes back unchanged.
    if (timeout == MAX_SCHEDULE_TIMEOUT || !p || in_interrupt_now()) {
        schedule();
        return timeout;
    }
    if (timeout < 0) {
        printk(KERN_ERR "schedule_timeout: wrong timeout value %lx\n", (unsigned long)timeout);
        get_current()->state = TASK_RUNNING;
        return 0;
    }
    unsigned long expire = jiffies + (unsigned long)timeout;
    init_timer(&p->timeout);
    p->timeout.expires = expire;
    p->timeout.data = reinterpret_cast<unsigned long>(p);
    p->timeout.function = process_timeout;
    add_timer(&p->timeout);
    schedule();
    // An early wake-up leaves the timer armed; without this it could cut short a later sleep of
    // the same Proc.
    del_timer(&p->timeout);
    // The signed difference survives a wrap of jiffies. With jiffies at 1000 and a timeout of 50,
    // expire is 1050: waking at 1020 returns 30, and waking at 1053 gives -3, returned as 0.
    signed long left = (signed long)(expire - jiffies);
    return left < 0 ? 0 : left;
}

// ---- wait queues ----------------------------------------------------------------

static void list_add_tail(struct list_head *n, struct list_head *head)
{
    n->prev = head->prev;
    n->next = head;
    head->prev->next = n;
    head->prev = n;
}

static void list_del(struct list_head *n)
{
    n->prev->next = n->next;
    n->next->prev = n->prev;
    // The null pointers mark the entry as unlinked, which is what remove_wait_queue tests.
    n->next = n->prev = nullptr;
}

void add_wait_queue(wait_queue_head_t *q, wait_queue_t *wait)
{
    list_add_tail(&wait->task_list, &q->task_list);
}

void remove_wait_queue(wait_queue_head_t *q, wait_queue_t *wait)
{
    (void)q;
    // An entry that was already taken off has a null next and is left alone.
    if (wait->task_list.next)
        list_del(&wait->task_list);
}

static long sleep_on_common(wait_queue_head_t *q, long state, long timeout)
{
    // The entry lives on this stack frame, so it has to be off the queue before the function
    // returns.
    wait_queue_t wait;
    init_waitqueue_entry(&wait, get_current());
    get_current()->state = state;
    add_wait_queue(q, &wait);
    long left = schedule_timeout(timeout);
    remove_wait_queue(q, &wait);
    return left;
}

void interruptible_sleep_on(wait_queue_head_t *q)
{
    sleep_on_common(q, TASK_INTERRUPTIBLE, MAX_SCHEDULE_TIMEOUT);
}

long interruptible_sleep_on_timeout(wait_queue_head_t *q, long timeout)
{
    return sleep_on_common(q, TASK_INTERRUPTIBLE, timeout);
}

void sleep_on(wait_queue_head_t *q)
{
    sleep_on_common(q, TASK_UNINTERRUPTIBLE, MAX_SCHEDULE_TIMEOUT);
}

// Wakes each waiter whose state matches mode, but only puts it in the run queue. It gets the
// processor when the present owner releases it or sleeps.
void __wake_up(wait_queue_head_t *q, unsigned int mode, int nr)
{
    (void)nr; // no exclusive waiters in this kernel: all of them wake
    // A null queue, or a zero-filled one that was never initialised, has no waiters.
    if (!q || !q->task_list.next)
        return;
    Cpu &c = cpu();
    std::lock_guard<std::mutex> lk(c.m);
    for (list_head *l = q->task_list.next; l != &q->task_list; l = l->next) {
        // The list links sit inside the wait entry, so subtracting the member's offset gives the
        // entry itself.
        wait_queue_t *w = reinterpret_cast<wait_queue_t *>(reinterpret_cast<char *>(l) -
                                                           offsetof(wait_queue_t, task_list));
        task_struct *t = w->task;
        if (!(t->state & (long)mode))
            continue;
        for (Proc *p : c.procs) {
            if (&p->task != t)
                continue;
            t->state = TASK_RUNNING;
            // A task that has set its state but not yet slept needs no queueing; the TASK_RUNNING
            // just stored makes its schedule() a yield.
            if (p->sleeping && !p->queued) {
                p->queued = true;
                c.runq.push_back(p);
            }
        }
    }
}

// ---- semaphores ------------------------------------------------------------------

void down(struct semaphore *s)
{
    // A loop, because up() wakes all waiters: with count 1 and two of them, the first takes it to
    // 0 and the second finds 0 and sleeps again.
    while (s->count <= 0) {
        if (in_interrupt_now()) {
            report_fault("down in interrupt context");
            return;
        }
        sleep_on(&s->wait);
    }
    --s->count;
}

int down_interruptible(struct semaphore *s)
{
    // The count is tested before the signal, so a free semaphore is taken even with a signal
    // pending. On -EINTR the count is untouched and the caller must not call up().
    while (s->count <= 0) {
        if (in_interrupt_now()) {
            report_fault("down in interrupt context");
            return -EINTR;
        }
        if (signal_pending(get_current()))
            return -EINTR;
        interruptible_sleep_on(&s->wait);
    }
    --s->count;
    return 0;
}

int down_trylock(struct semaphore *s)
{
    // The result is 1 when the semaphore was not taken and 0 when it was, the reverse of a usual
    // success flag.
    if (s->count <= 0)
        return 1;
    --s->count;
    return 0;
}

void up(struct semaphore *s)
{
    ++s->count;
    wake_up(&s->wait);
}

// ---- tasklets and bottom halves ----------------------------------------------------

void tasklet_init(struct tasklet_struct *t, void (*func)(unsigned long), unsigned long data)
{
    // Must not be used on a queued tasklet: clearing next would cut off everything queued behind
    // it.
    t->next = nullptr;
    t->state = 0;
    t->count = 0;
    t->func = func;
    t->data = data;
}

void __tasklet_schedule(struct tasklet_struct *t)
{
    // Scheduling a waiting tasklet again does nothing, so several calls before it runs give one
    // run.
    if (t->state & TASKLET_STATE_SCHED)
        return;
    t->state |= TASKLET_STATE_SCHED;
    normal_queue.push(t);
}

void __tasklet_hi_schedule(struct tasklet_struct *t)
{
    if (t->state & TASKLET_STATE_SCHED)
        return;
    t->state |= TASKLET_STATE_SCHED;
    hi_queue.push(t);
}

static void remove_from(TaskletQueue &q, tasklet_struct *t)
{
    // A singly linked queue has no cheap removal from the middle, so it is drained and rebuilt
    // without t, in the same order.
    TaskletQueue keep;
    while (tasklet_struct *x = q.pop())
        if (x != t)
            keep.push(x);
    q = keep;
}

void tasklet_kill(struct tasklet_struct *t)
{
    if (in_interrupt_now())
        report_fault("tasklet_kill in interrupt context");
    remove_from(hi_queue, t);
    remove_from(normal_queue, t);
    // With the bit cleared the tasklet can be scheduled again later; left set, every later
    // schedule would return early.
    t->state &= ~TASKLET_STATE_SCHED;
}

void tasklet_disable(struct tasklet_struct *t)
{
    // A nesting count: two disables need two enables before the function runs.
    ++t->count;
}

void tasklet_enable(struct tasklet_struct *t)
{
    // Enabling runs nothing by itself; a tasklet still queued waits for the next run_softirqs().
    if (t->count > 0)
        --t->count;
}

task_queue tq_immediate = LIST_HEAD_INIT(tq_immediate);
task_queue tq_timer = LIST_HEAD_INIT(tq_timer);

int queue_task(struct tq_struct *task, task_queue *list)
{
    // Bit 0 of sync means "already queued". Such a task is not linked again, and the result 0
    // tells the caller so.
    if (task->sync & 1)
        return 0;
    task->sync |= 1;
    if (!list->next)
        INIT_LIST_HEAD(list);
    list_add_tail(&task->list, list);
    return 1;
}

void run_task_queue(task_queue *list)
{
    if (!list->next)
        return;
    // Tasks queued while this runs wait for the next run.
    LIST_HEAD(batch);
    // The whole chain moves to the local head in four pointer writes. An empty list is skipped,
    // because its next is the list head itself and not a task.
    if (list->next != list) {
        batch.next = list->next;
        batch.prev = list->prev;
        batch.next->prev = &batch;
        batch.prev->next = &batch;
        INIT_LIST_HEAD(list);
    }
    while (batch.next != &batch) {
        list_head *l = batch.next;
        list_del(l);
        tq_struct *t =
            reinterpret_cast<tq_struct *>(reinterpret_cast<char *>(l) - offsetof(tq_struct, list));
        void (*routine)(void *) = t->routine;
        void *data = t->data;
        // Routine and data are read out before sync is cleared, and t is not used afterwards, so
        // the routine may queue the same task again or free it.
        t->sync = 0;
        if (routine)
            routine(data);
    }
}

static void timer_bh(unsigned long)
{
    // Expired timers run first, so tasks their functions put on tq_timer run in this same bottom
    // half.
    timers_expire();
    run_task_queue(&tq_timer);
}
static void tqueue_bh(unsigned long)
{
    run_task_queue(&tq_timer);
}
static void immediate_bh(unsigned long)
{
    run_task_queue(&tq_immediate);
}
static tasklet_struct bh_timer = {nullptr, 0, 0, timer_bh, 0};
static tasklet_struct bh_tqueue = {nullptr, 0, 0, tqueue_bh, 0};
static tasklet_struct bh_immediate = {nullptr, 0, 0, immediate_bh, 0};

// The numbered bottom halves are static tasklets on the high-priority queue, so marking one twice
// before it runs gives a single run.
void mark_bh(int nr)
{
    switch (nr) {
    case TIMER_BH:
        __tasklet_hi_schedule(&bh_timer);
        break;
    case TQUEUE_BH:
        __tasklet_hi_schedule(&bh_tqueue);
        break;
    case IMMEDIATE_BH:
        __tasklet_hi_schedule(&bh_immediate);
        break;
    default:
        printk(KERN_ERR "mark_bh: no bottom half %d\n", nr);
        break;
    }
}

// ---- hard interrupts -----------------------------------------------------------------

int request_irq(unsigned int irq, void (*handler)(int, void *, struct pt_regs *),
                unsigned long flags, const char *name, void *dev_id)
{
    if (!handler || irq > 255)
        return -EINVAL;
    auto &list = irq_actions[irq];
    // A line is shared only if both old and new handlers agree. Looking at the first is enough,
    // since a second is admitted only when all are shared.
    if (!list.empty() && (!(flags & SA_SHIRQ) || !(list.front().flags & SA_SHIRQ)))
        return -EBUSY;
    // free_irq finds a handler by dev_id, so a shared one must have an id to be told from its
    // neighbours.
    if ((flags & SA_SHIRQ) && !dev_id)
        return -EINVAL;
    list.push_back(IrqAction{handler, flags, name ? name : "", dev_id});
    // The new handler may be the one that can quiet a masked line, so the line gets another
    // chance.
    unmask(irq);
    return 0;
}

void free_irq(unsigned int irq, void *dev_id)
{
    auto it = irq_actions.find(irq);
    if (it != irq_actions.end()) {
        auto &list = it->second;
        for (auto a = list.begin(); a != list.end(); ++a) {
            if (a->dev_id == dev_id) {
                list.erase(a);
                unmask(irq);
                if (list.empty())
                    irq_actions.erase(it);
                // Leaving at once matters: the erase has invalidated the iterator, and list itself
                // is gone if the line left the map.
                return;
            }
        }
    }
    printk(KERN_ERR "Trying to free free IRQ%u\n", irq);
}

} // extern "C"

namespace linux24::detail
{

void timer_bh_mark()
{
    mark_bh(TIMER_BH);
}

void raise_irq_now(unsigned irq)
{
    Cpu &c = cpu();
    pending_irqs.push_back(irq);
    // Raised inside a handler or with interrupts off, the entry just waits: the delivery loop
    // already running, or the next enable, picks it up.
    if (c.irq_enabled && c.irq_count == 0)
        deliver_pending_irqs();
}

std::vector<std::string> irq_handler_names(unsigned irq)
{
    std::vector<std::string> names;
    auto it = irq_actions.find(irq);
    if (it != irq_actions.end())
        for (const IrqAction &a : it->second)
            names.push_back(a.name);
    return names;
}

void signal_proc(Proc &p)
{
    Cpu &c = cpu();
    std::lock_guard<std::mutex> lk(c.m);
    // Set even when the task is not asleep; its next interruptible schedule() then yields instead
    // of sleeping.
    p.task.sigpending = 1;
    if (p.sleeping && p.task.state == TASK_INTERRUPTIBLE && !p.queued) {
        p.task.state = TASK_RUNNING;
        p.queued = true;
        c.runq.push_back(&p);
    }
    grant_locked();
}

void run_outside_kernel(const std::function<void()> &fn)
{
    Proc &p = this_proc();
    // The depth is set to zero so that an Enter inside fn acquires the processor afresh instead of
    // counting as nested. A caller at depth 2 releases once, runs fn, acquires once and is back at
    // depth 2.
    int depth = p.depth;
    p.depth = 0;
    release(p);
    fn();
    acquire(p);
    p.depth = depth;
}

void signal_host_sleepers()
{
    Cpu &c = cpu();
    std::lock_guard<std::mutex> lk(c.m);
    for (Proc *p : c.procs) {
        // Only Procs marked as host are signalled; other kernel contexts sleep on.
        if (!p->host)
            continue;
        p->task.sigpending = 1;
        if (p->sleeping && p->task.state == TASK_INTERRUPTIBLE && !p->queued) {
            p->task.state = TASK_RUNNING;
            p->queued = true;
            c.runq.push_back(p);
        }
    }
    // Called from outside the kernel: the processor may be free.
    grant_locked();
}

void sched_reset()
{
    irq_reset();
    INIT_LIST_HEAD(&tq_immediate);
    INIT_LIST_HEAD(&tq_timer);
    // irq_reset() emptied the queues without touching the tasklets. A SCHED bit left over here
    // would make mark_bh return early for good, and that bottom half would never run again.
    bh_timer.state = bh_tqueue.state = bh_immediate.state = 0;
    Cpu &c = cpu();
    c.irq_enabled = true;
    c.irq_count = c.bh_count = c.bh_disabled = 0;
    // TS set means no float section is open, the state schedule() expects.
    c.cr0 = X86_CR0_TS;
    std::lock_guard<std::mutex> lk(c.m);
    for (Proc *p : c.procs)
        p->task.sigpending = 0;
}

} // namespace linux24::detail
