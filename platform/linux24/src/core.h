// Internal state of the kernel layer shared by its source files.
//
// The processor is a baton: a context runs kernel code only while it owns
// the processor, and hands it on (first come, first served) when it sleeps
// or leaves the kernel.  Every context that wants the processor is a Proc:
// the event thread, each host thread that enters the kernel, and the clock
// and interrupt deliverers (which run interrupt and bottom-half code only).
#ifndef MEROVIA_LINUX24_CORE_H
#define MEROVIA_LINUX24_CORE_H

#include "linux24/host.h"
#include "linux24/kernel.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace linux24::detail
{

struct Proc {
    task_struct task{};
    const char *name = "";
    bool host = true;      // entered from a host thread (not the event thread)
    bool sleeping = false; // gave the processor up in schedule()
    bool queued = false;   // waiting in the run queue
    int depth = 0;         // nested kernel entries of this thread
    timer_list timeout{};  // schedule_timeout's wake-up
    bool saved_if = true;  // interrupt flag while asleep
};

// The processor and the scheduler.  Everything below is guarded by `m`
// except where it is only touched by the owner of the processor.
struct Cpu {
    std::mutex m;
    std::condition_variable cv;
    Proc *owner = nullptr;
    std::deque<Proc *> runq;
    std::vector<Proc *> procs; // every Proc that exists

    // Owned by whoever holds the processor.
    bool irq_enabled = true;
    unsigned irq_count = 0;
    unsigned bh_count = 0;
    unsigned bh_disabled = 0;
    unsigned long cr0 = X86_CR0_TS;
};

Cpu &cpu();

// The calling thread's Proc, created on first use.
Proc &this_proc();
// Waits for the processor / gives it up (with pending bottom halves run first).
void acquire(Proc &p);
void release(Proc &p);
// True when no context can run and nothing is pending (call with cpu().m held).
bool idle_locked();

// Enters the kernel in process context for the lifetime of the object;
// nested entries on one thread are allowed.
class Enter
{
  public:
    Enter();
    ~Enter();
    Enter(const Enter &) = delete;
    Enter &operator=(const Enter &) = delete;

  private:
    Proc &p_;
};

// Checks at the end of a context that it left interrupts and the float unit
// as it found them.
class ContextCheck
{
  public:
    explicit ContextCheck(const char *what);
    ~ContextCheck();
    ContextCheck(const ContextCheck &) = delete;
    ContextCheck &operator=(const ContextCheck &) = delete;

  private:
    const char *what_;
    bool irq_enabled_;
    unsigned long ts_;
};

// Runs pending bottom halves (timers, tasklets, the immediate queue) in
// bottom-half context; the caller owns the processor.
void run_softirqs();
bool softirq_pending();
// Delivers interrupts raised while they were held off.
void deliver_pending_irqs();
void timers_expire();
bool next_timer(unsigned long &expires);
void timers_reset();

void report_fault(const std::string &what);
// Marks a signal pending for `p` and wakes it from an interruptible sleep.
void signal_proc(Proc &p);
// Gives the processor up while `fn` runs (the caller owns it).
void run_outside_kernel(const std::function<void()> &fn);
std::string tty_dir();
void log_line(int level, const std::string &text);
bool log_to_stderr();

// Event thread (keventd) and the clock.
void events_start();
void events_stop();
// True while the event thread has a task queued or running (caller owns
// the processor).
bool events_busy();
void clock_start(const BootOptions &options);
void clock_stop();
void clock_set_free_run(bool on);
void clock_end_lockstep();
uint64_t clock_uptime_us();
// Real time: brings the jiffies up to the host's clock (the clock does not
// tick while nothing is due); called by a context that has just taken the
// processor.
void clock_catch_up();
void timer_bh_mark();

// Interrupts and signals from the host side.
void raise_irq_now(unsigned irq);
void signal_host_sleepers();
void sched_reset();

// A module's code is about to go: what is still queued or registered with
// a function inside it is dropped; each answers how many it dropped.
using CodeTest = std::function<bool(const void *)>;
int timers_drop_code(const CodeTest &in_module);
int softirqs_drop_code(const CodeTest &in_module);
int irqs_drop_code(const CodeTest &in_module);
int events_drop_code(const CodeTest &in_module);
int ttys_drop_code(const CodeTest &in_module);

// The machine under the kernel (null: none), its PCI devices and RAM.
Machine *machine();
void pci_boot(Machine *m);
void pci_reset();
// ISA Plug and Play cards, isolated at boot (after the PCI scan).
void isapnp_boot(Machine *m);
void isapnp_reset();
bool dma_channel_taken(unsigned channel);
int pci_drop_code(const CodeTest &in_module);
void memory_attach(Machine *m);
// Delivers what the machine's interrupt lines assert (level-triggered) and
// what was raised; answers whether a handler ran.
bool deliver_irqs_now();
std::vector<std::string> irq_handler_names(unsigned irq);

// Modules, memory and files.
void modules_unload_all();
void modules_boot(const BootOptions &options);
void memory_reset();
// Ends every tty session and stops the pseudo-terminals (outside the kernel).
void tty_stop_all();
void tty_reset();

} // namespace linux24::detail

#endif
