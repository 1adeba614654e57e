// kmodhost: runs kernel modules on the kernel layer for real use.
//
//   kmodhost [--tty-dir DIR] [--module-dir DIR] [--virtual]
//            [--machine FILE] [--exchange SOCKET:NUMBER]
//            MODULE.o [name=value ...] [MODULE.o [name=value ...]] ...
//
// Loads the modules in the order given (like insmod), presents their tty
// devices under DIR, and runs until SIGINT or SIGTERM; then hangs up the
// devices that programs have open, waits until they are closed (at most
// three seconds), unloads the modules in the reverse order (like rmmod) and
// stops.  Kernel messages go to standard error.  Exit status 0, or 1 when a
// module did not load or did not unload (the reason on standard error).
// SIGUSR1 prints the kernel memory in use and the kernel's clock
// ("kmodhost: kernel memory: N blocks live at US us").  With --machine the kernel
// runs on the simulated PC of that machine file; with --exchange its line jack is on the exchange's
// PC socket as NUMBER, and the kernel's time moves in lockstep with the exchange's blocks.
#include "hw/line_jack.h"
#include "hw/pc.h"
#include "linux24/host.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

const char usage[] = "usage: kmodhost [--tty-dir DIR] [--module-dir DIR] [--virtual] MODULE.o "
                     "[name=value ...] ...\n";

struct ModuleArg {
    std::string path;
    std::vector<std::string> params;
};

} // namespace

int main(int argc, char **argv)
{
    linux24::BootOptions options;
    options.clock = linux24::Clock::Real;
    options.log_to_stderr = true;
    std::vector<ModuleArg> modules;
    std::string machine_file, exchange;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--machine" || a == "--exchange") && i + 1 < argc) {
            (a == "--machine" ? machine_file : exchange) = argv[++i];
        } else if ((a == "--tty-dir" || a == "--module-dir") && i + 1 < argc) {
            (a == "--tty-dir" ? options.tty_dir : options.module_dir) = argv[++i];
        } else if (a == "--virtual") {
            options.clock = linux24::Clock::Virtual;
        } else if (a.find('=') != std::string::npos && !modules.empty()) {
            modules.back().params.push_back(a);
        } else if (!a.empty() && a[0] != '-' && a.find('=') == std::string::npos) {
            modules.push_back(ModuleArg{a, {}});
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    size_t colon = exchange.rfind(':');
    if (modules.empty() ||
        (!exchange.empty() && (colon == std::string::npos || machine_file.empty()))) {
        std::fputs(usage, stderr);
        return 2;
    }
    hw::Pc pc;
    if (!machine_file.empty()) {
        std::string error;
        if (!pc.load(machine_file, error)) {
            std::fprintf(stderr, "kmodhost: %s\n", error.c_str());
            return 1;
        }
        options.machine = &pc;
    }
    if (!exchange.empty()) {
        options.clock = linux24::Clock::Virtual;
        options.lockstep = true;
    }

    // The kernel's threads inherit the blocked signals; only sigwait below
    // takes them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    linux24::Kernel kernel(options);
    hw::ExchangeLink link;
    if (!exchange.empty()) {
        std::string error;
        if (!link.connect(exchange.substr(0, colon), exchange.substr(colon + 1), pc.jack(),
                          error)) {
            std::fprintf(stderr, "kmodhost: %s\n", error.c_str());
            return 1;
        }
        link.start();
    } else if (options.clock == linux24::Clock::Virtual) {
        linux24::free_run(true);
    }
    std::vector<std::string> loaded;
    for (const ModuleArg &m : modules) {
        linux24::LoadResult r = linux24::insmod(m.path, m.params);
        if (!r) {
            std::fprintf(stderr, "kmodhost: %s", r.message.c_str());
            if (r.message.empty() || r.message.back() != '\n')
                std::fputc('\n', stderr);
            break;
        }
        loaded.push_back(linux24::loaded_modules().back());
    }
    int status = loaded.size() == modules.size() ? 0 : 1;
    // SIGUSR1 reports the kernel memory in use and the kernel's clock (for
    // long runs that watch for leaks and wedges) and goes on.
    for (int sig = 0; status == 0 && sig != SIGINT && sig != SIGTERM;) {
        sigwait(&stop_signals, &sig);
        if (sig == SIGUSR1)
            std::fprintf(stderr, "kmodhost: kernel memory: %lu blocks live at %llu us\n",
                         linux24::alloc_stats().live,
                         static_cast<unsigned long long>(linux24::uptime_us()));
    }
    // A terminal program on a device sees the line hang up, as when a
    // modem goes away; its close lets the modules go.
    if (!loaded.empty())
        linux24::hang_up_ttys(3000);
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
        linux24::LoadResult r = linux24::rmmod(*it);
        if (!r) {
            std::fprintf(stderr, "kmodhost: %s\n", r.message.c_str());
            status = 1;
        }
    }
    link.stop();
    // What is still loaded goes with the kernel, and a module's clean-up
    // may sleep: the clock runs on by itself once the line no longer
    // drives it.
    if (!exchange.empty())
        linux24::end_lockstep();
    return status;
}
