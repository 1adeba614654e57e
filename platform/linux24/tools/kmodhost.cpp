// kmodhost: runs kernel modules on the kernel layer for real use.
//
//   kmodhost [--tty-dir DIR] [--module-dir DIR] [--virtual]
//            MODULE.o [name=value ...] [MODULE.o [name=value ...]] ...
//
// Loads the modules in the order given (like insmod), presents their tty
// devices under DIR, and runs until SIGINT or SIGTERM; then unloads them in
// the reverse order (like rmmod) and stops.  Kernel messages go to standard
// error.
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
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--tty-dir" || a == "--module-dir") && i + 1 < argc) {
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
    if (modules.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }

    // The kernel's threads inherit the blocked signals; only sigwait below
    // takes them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    linux24::Kernel kernel(options);
    if (options.clock == linux24::Clock::Virtual)
        linux24::free_run(true);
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
    if (status == 0) {
        int sig = 0;
        sigwait(&stop_signals, &sig);
    }
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
        linux24::LoadResult r = linux24::rmmod(*it);
        // A program that closed a device just before the stop may not have
        // been seen closing yet: give it two seconds before refusing.
        for (int tries = 0; r.error == -EBUSY && tries < 20; ++tries) {
            usleep(100000);
            r = linux24::rmmod(*it);
        }
        if (!r) {
            std::fprintf(stderr, "kmodhost: %s\n", r.message.c_str());
            status = 1;
        }
    }
    return status;
}
