// update: sets or shows the kernel's buffer-flush parameters, or starts the
// daemons that ask the kernel to flush dirty buffers ("bdflush (daemon)",
// "update (bdflush)") and call sync once the kernel refuses that
// ("update (sync)").  The kernel calls go through bdflush.h.
#include "bdflush.h"
#include "messages.h"
#include "title.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <unistd.h>

namespace
{

namespace msg = update_msg;

const char *program;

[[noreturn]] void usage()
{
    std::fprintf(stderr, msg::usage, program);
    std::exit(1);
}

// A decimal number, else the usage.
long decimal(const char *text)
{
    char *end;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || v < -2147483647 - 1 || v > 2147483647)
        usage();
    return v;
}

void show_parameters()
{
    std::printf(msg::version_line, msg::version);
    for (int n = 0; n < 9; ++n) {
        int value = 0;
        int function = 2 + 2 * n;
        int result = kernel_bdflush(function, reinterpret_cast<long>(&value));
        if (result != 0) {
            int error = errno;
            std::fflush(stdout);
            std::fprintf(stderr, msg::read_failed, n, unsigned(function), result, error);
            errno = error;
            std::perror(msg::bdflush);
            return;
        }
        std::printf(msg::parameter_line, n, value, msg::parameter_names[n]);
    }
}

} // namespace

int main(int argc, char **argv, char **envp)
{
    program = argv[0];
    long flush_delay = 5, sync_delay = 30;
    bool display = false;
    int c;
    opterr = 0; // the usage text says it
    while ((c = getopt(argc, argv, "dhs:f:1:2:3:4:5:6:7:8:0:")) != -1) {
        if (c >= '0' && c <= '8') {
            int function = 3 + 2 * (c - '0');
            long value = decimal(optarg);
            int result = kernel_bdflush(function, value);
            if (result != 0) {
                std::fprintf(stderr, msg::set_failed, function, int(value), result, errno);
                return 1;
            }
            continue;
        }
        switch (c) {
        case 'd':
            display = true;
            show_parameters();
            break;
        case 'f':
            flush_delay = decimal(optarg);
            break;
        case 's':
            sync_delay = decimal(optarg);
            break;
        default:
            usage();
        }
    }
    if (display)
        return 0;

    if (geteuid() != 0) {
        kernel_bdflush(1, 0);
        kernel_sync();
        std::fprintf(stderr, msg::not_superuser, program);
        return 0;
    }

    // The daemons hold no descriptor of the caller's; standard error stays
    // open in this process until both are started, to tell when one is not.
    for (int fd = 3; fd < 256; ++fd)
        close(fd);
    if (chdir("/") != 0) {
        // Nothing keeps a folder busy either way.
    }
    signal(SIGTERM, SIG_IGN);
    signal(SIGINT, SIG_IGN);
    signal(SIGCHLD, SIG_IGN);
    std::fflush(nullptr);

    pid_t first = fork();
    if (first == 0) {
        for (int fd = 0; fd < 3; ++fd)
            close(fd);
        set_process_title(argc, argv, envp, msg::daemon_title);
        setsid();
        kernel_bdflush(0, 0);
        _exit(1);
    }
    if (first < 0) {
        std::perror(msg::cannot_start);
        return 1;
    }
    pid_t second = fork();
    if (second == 0) {
        for (int fd = 0; fd < 3; ++fd)
            close(fd);
        set_process_title(argc, argv, envp, msg::flush_title);
        setsid();
        for (;;) {
            sleep(unsigned(flush_delay));
            if (kernel_bdflush(1, 0) != 0)
                break;
        }
        set_process_title(argc, argv, envp, msg::sync_title);
        for (;;) {
            sleep(unsigned(sync_delay));
            kernel_sync();
        }
    }
    if (second < 0) {
        std::perror(msg::cannot_start);
        return 1;
    }
    for (int fd = 0; fd < 3; ++fd)
        close(fd);
    return 0;
}
