// modem-host: runs the software modem on our kernel layer for real
// programs.  Boots the layer in real time, loads the given modules in order
// with their parameters, prints where the modem's tty device is and waits
// for SIGINT or SIGTERM; then unloads the modules in the reverse order.
//
//   modem-host [--tty-dir DIR] MODULE.o [NAME=VALUE ...] [-- MODULE.o [NAME=VALUE ...]] ...
//
// The kernel log goes to standard error.  Exit status 0 after a clean stop,
// 1 when a module does not load or cannot be unloaded, 2 for bad usage.
#include "linux24/host.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kUsage[] =
    "usage: modem-host [--tty-dir DIR] MODULE.o [NAME=VALUE ...] [-- MODULE.o [NAME=VALUE ...]] ...\n";
// The modem's device as the tty layer names it: device name and line 0.
const char kModemTty[] = "ttyCV0";

struct ModuleArgs {
    std::string path;
    std::vector<std::string> params;
};

std::string module_name(const std::string &path)
{
    std::string base = path.substr(path.find_last_of('/') + 1);
    if (base.size() > 2 && base.compare(base.size() - 2, 2, ".o") == 0)
        base.resize(base.size() - 2);
    return base;
}

bool parse(int argc, char **argv, std::string &tty_dir, std::vector<ModuleArgs> &modules)
{
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--tty-dir") == 0) {
        tty_dir = argv[i + 1];
        i += 2;
    }
    bool want_module = true;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            want_module = true;
            continue;
        }
        if (want_module) {
            if (a.find('=') != std::string::npos || a.rfind("-", 0) == 0)
                return false;
            modules.push_back({a, {}});
            want_module = false;
        } else {
            if (a.find('=') == std::string::npos)
                return false;
            modules.back().params.push_back(a);
        }
    }
    return !modules.empty();
}

// Unloads in the reverse order; answers false when one stays.
bool unload(std::vector<std::string> &loaded)
{
    bool ok = true;
    while (!loaded.empty()) {
        linux24::LoadResult r = linux24::rmmod(loaded.back());
        if (!r) {
            std::fprintf(stderr, "modem-host: %s\n", r.message.c_str());
            ok = false;
        }
        loaded.pop_back();
    }
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string tty_dir;
    std::vector<ModuleArgs> modules;
    if (!parse(argc, argv, tty_dir, modules)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    bool own_dir = tty_dir.empty();
    if (own_dir) {
        char tmpl[] = "/tmp/cvmdm.XXXXXX";
        if (!mkdtemp(tmpl)) {
            std::perror("modem-host: cannot make the tty folder");
            return 1;
        }
        tty_dir = tmpl;
    }

    // The kernel's threads inherit the blocked signals; this thread takes
    // them with sigwait.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    linux24::BootOptions options;
    options.clock = linux24::Clock::Real;
    options.log_to_stderr = true;
    options.tty_dir = tty_dir;
    options.module_dir = modules.front().path.substr(0, modules.front().path.find_last_of('/') + 1);
    linux24::boot(options);

    int status = 0;
    std::vector<std::string> loaded;
    for (const ModuleArgs &m : modules) {
        linux24::LoadResult r = linux24::insmod(m.path, m.params);
        if (!r) {
            std::fprintf(stderr, "modem-host: %s: %s\n", m.path.c_str(),
                         r.message.empty() ? "cannot load" : r.message.c_str());
            status = 1;
            break;
        }
        loaded.push_back(module_name(m.path));
    }

    if (status == 0) {
        std::string link = tty_dir + "/" + kModemTty;
        struct stat st;
        if (lstat(link.c_str(), &st) == 0) {
            std::printf("ttyCV: %s\n", link.c_str());
            std::fflush(stdout);
        } else {
            std::fprintf(stderr, "modem-host: no modem tty device appeared in %s\n", tty_dir.c_str());
            status = 1;
        }
    }
    if (status == 0) {
        int sig = 0;
        sigwait(&stop_signals, &sig);
    }
    if (!unload(loaded))
        status = 1;
    linux24::shutdown();
    if (own_dir)
        rmdir(tty_dir.c_str());
    return status;
}
