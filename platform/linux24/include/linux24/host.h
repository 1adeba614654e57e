// The host side of our Linux 2.4 kernel layer: what a host program or a test
// uses to boot the layer, load and unload modules (insmod/rmmod), drive
// virtual time, deliver hardware interrupts, read the kernel log and inject
// faults.  Kernel-side code never includes this header.
//
// One kernel per process.  Host calls are made from ordinary threads outside
// the kernel; a call that runs kernel code (insmod, rmmod, call_in_kernel)
// enters the kernel in process context and waits for the processor as any
// process does.
#ifndef MEROVIA_LINUX24_HOST_H
#define MEROVIA_LINUX24_HOST_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace linux24
{

class Machine; // linux24/machine.h

enum class Clock {
    // Deterministic: time moves only while a host call drives it
    // (run_for, run_until_idle) or while a process that entered from the host
    // sleeps in the kernel and nothing else can run; it then jumps to the
    // next timer or time-out.  The same run gives the same order of events.
    Virtual,
    // The wall clock: a tick every 10 ms, time of day from the host.
    Real,
};

struct BootOptions {
    Clock clock = Clock::Virtual;
    // Folder of the module files NAME.o that request_module loads from.
    std::string module_dir;
    // Folder where each registered tty device appears as a symbolic link
    // NAME<n> (ttyCV0) to the slave of its pseudo-terminal; empty: no
    // pseudo-terminals.
    std::string tty_dir;
    // Kernel messages also go to standard error (real use).
    bool log_to_stderr = false;
    // Time of day at boot in virtual time (seconds, microseconds).
    uint32_t virtual_seconds = 978307200; // 2001-01-01 00:00:00 UTC
    uint32_t virtual_useconds = 0;
    // The simulated hardware (PCI functions, ports, interrupt lines, RAM);
    // null: none.  It must outlive the boot.
    Machine *machine = nullptr;
    // Virtual time moves only under run_for/run_for_us (a PC on an
    // exchange): no jump while a host process sleeps or with free_run, and
    // a busy wait past the time granted waits for the next grant.
    bool lockstep = false;
};

// Starts the kernel (event thread, clock).  Booting twice is an error.
void boot(const BootOptions &options = {});
// Unloads every module (last loaded first, ignoring use counts), stops the
// event thread and the clock and forgets all kernel state.
void shutdown();
bool booted();

// RAII boot for tests and programs.
class Kernel
{
  public:
    explicit Kernel(const BootOptions &options = {}) { boot(options); }
    ~Kernel() { shutdown(); }
    Kernel(const Kernel &) = delete;
    Kernel &operator=(const Kernel &) = delete;
};

// ---- modules ----------------------------------------------------------------
struct LoadResult {
    int error = 0;       // 0, or a negative kernel error
    std::string message; // what insmod would say; empty on success
    explicit operator bool() const { return error == 0; }
};
// Loads a module file with "name=value" parameters, like insmod.  Refused
// when the file needs a shared library or a symbol that neither the layer
// nor a loaded module exports, or when a parameter is unknown or malformed.
LoadResult insmod(const std::string &path, const std::vector<std::string> &params = {});
// Unloads a module like rmmod: refused while its use count is above 0 or
// while a loaded module uses its symbols.
LoadResult rmmod(const std::string &name);
bool module_loaded(const std::string &name);
int module_use_count(const std::string &name);
std::vector<std::string> loaded_modules();
// The address of a symbol a loaded module exports (for tests and host
// programs that call into a module), or null.
void *module_symbol(const std::string &module, const std::string &symbol);
template <typename F> F *module_function(const std::string &module, const std::string &symbol)
{
    return reinterpret_cast<F *>(module_symbol(module, symbol));
}
// Where a loaded module keeps a parameter (MODULE_PARM), or null: what
// insmod set and the module wrote back can be read there.
void *module_parameter(const std::string &module, const std::string &name);
// The names the layer exports to modules (the kernel's symbol table).
const std::vector<std::string> &kernel_symbols();
// What a module file needs beyond the kernel's symbols and those the given
// module files export: shared libraries ("needs libc.so.6") and symbols
// ("needs fopen").  Empty for a sound module.
std::vector<std::string> check_module_file(const std::string &path,
                                           const std::vector<std::string> &providers = {});
// The symbols a module file exports.
std::vector<std::string> module_exports(const std::string &path);
// What module tools read from a module file: its information texts
// ("key=value") and its device tables (MODULE_DEVICE_TABLE), each a list of
// records of the table's record size up to the all-zero one.
struct ModuleFileInfo {
    std::vector<std::string> texts;
    struct Table {
        std::string type; // "isapnp", "pci", ...
        unsigned long record_size = 0;
        std::vector<std::vector<uint8_t>> records;
    };
    std::vector<Table> tables;
    std::string error; // set when the file cannot be read
};
ModuleFileInfo read_module_info(const std::string &path);

// ---- contexts and time ---------------------------------------------------
// Runs `fn` in process context on the calling thread (entering the kernel).
void call_in_kernel(const std::function<void()> &fn);
// Virtual time: lets `ms` milliseconds of kernel time pass, running every
// timer, bottom half and task that falls due, then waits until idle.
void run_for(unsigned long ms);
// The same to the microsecond: device events and interrupts fall at their
// own time.  Returns once that time is reached and the kernel is idle, or a
// busy wait waits for more time (lockstep).
void run_for_us(uint64_t us);
// Waits until no context is runnable and no bottom half is pending (both
// clocks); in virtual time no time passes.
void run_until_idle();
unsigned long current_jiffies();
// Microseconds since boot on the kernel's clock.
uint64_t uptime_us();
// Waits, outside the kernel, until the kernel's clock reads at least `us`
// microseconds since boot, however it is driven (a test's run_for, a
// machine's line in lockstep, or real time); false if the kernel shuts
// down first.
bool wait_for_uptime_us(uint64_t us);
// Virtual time of day (the clock keeps running from there).
void set_time_of_day(uint32_t seconds, uint32_t useconds);

// Raises a hardware interrupt: the handlers registered with request_irq run
// in interrupt context, then the bottom halves they raised.
void raise_irq(unsigned int irq);
// The names drivers gave the handlers registered on a line, in order.
std::vector<std::string> irq_handlers(unsigned int irq);
// Claimed port ranges ("io 0220-022f NAME") and DMA channels ("dma 1 NAME").
std::vector<std::string> claimed_resources();

// Marks a signal pending for every process that entered from the host and
// wakes those in an interruptible sleep (as a program's ^C would).
void send_signal_to_all();
// Virtual time: when on, time also moves whenever the kernel is idle and a
// timer is pending (for real programs driving a module in virtual time).
void free_run(bool on);
// Lockstep: the line that drove the clock has gone; from here on time
// runs by itself, as with free_run.
void end_lockstep();

// ---- tty devices ----------------------------------------------------------
// Waits until every tty device whose program has closed it is closed in the
// kernel too, after what the program wrote has gone to the driver (as a
// serial driver's close waits out its closing wait), for at most about three
// seconds.  rmmod does this first; a host program or test calls it before it
// acts on a close it made itself.
void settle_ttys();
// Hangs up every tty device a program has open, as a line that goes away
// does (the program's session ends: end of file or EIO, SIGHUP), and waits
// until each is closed in the kernel, for at most `ms` milliseconds.
void hang_up_ttys(unsigned long ms);
// True while a program's open of the device NAME<n> ("ttyCV0") is still in
// the driver's open (a blocking open waiting for carrier).
bool tty_open_under_way(const std::string &device);

// ---- kernel log -------------------------------------------------------------
struct LogEntry {
    int level;        // 0..7 from the "<n>" prefix; 4 when there is none
    std::string text; // without the prefix
};
std::vector<LogEntry> kernel_log();
void clear_kernel_log();
// True when some entry contains `text`.
bool log_contains(const std::string &text);

// Misuse the layer caught: sleeping in a bottom half or with interrupts off,
// a sleeping allocation in interrupt context, an open float section at the
// end of a context, ...  Each is also logged at level 3.
std::vector<std::string> faults();
void clear_faults();

// ---- fault injection ---------------------------------------------------------
// The next `count` user copies (copy_from_user, copy_to_user, get_user,
// put_user) after `skip` successful ones fail with nothing copied.
void fail_user_copies(unsigned int count, unsigned int skip = 0);
// The next `count` allocations (kmalloc, pages, vmalloc) after `skip` fail.
void fail_allocations(unsigned int count, unsigned int skip = 0);

struct AllocStats {
    unsigned long kernel = 0; // sleeping allocations
    unsigned long atomic = 0; // GFP_ATOMIC allocations
    unsigned long live = 0;   // blocks not yet freed
};
AllocStats alloc_stats();

} // namespace linux24

#endif
