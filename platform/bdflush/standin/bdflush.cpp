// Stand-in for the Linux 2.4 bdflush call on a machine whose kernel has
// none.  It keeps the nine tuning parameters with 2.4's defaults and bounds
// in a file, so that successive runs see them, and behaves as 2.4 does:
// EPERM for a caller that is not root before anything else, function 0
// returns at once, function 1 ends the calling process.  Settings, from the
// environment when the program starts:
//   BDFLUSH_STATE=FILE      where the parameters live (none: in memory only)
//   BDFLUSH_LOG=FILE        one line per call: "PID MS bdflush(F,D)=R" or
//                           "PID MS sync" (MS: milliseconds of CLOCK_MONOTONIC)
//   BDFLUSH_FUNCTION0=block function 0 blocks, as the old kernels' daemon did
//   BDFLUSH_FUNCTION1=refuse function 1 fails with EINVAL
#include "bdflush.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{

constexpr int parameters = 9;
// Linux 2.4 at HZ 100: fs/buffer.c's bdf_prm, bdflush_min and bdflush_max.
constexpr int defaults[parameters] = {30, 500, 0, 0, 500, 3000, 60, 20, 0};
constexpr int minimum[parameters] = {0, 1, 0, 0, 0, 100, 0, 0, 0};
constexpr int maximum[parameters] = {100, 50000, 20000, 20000, 1000000, 1000000, 100, 100, 0};

struct standin_settings {
    std::string state, log;
    bool block_function0 = false;
    bool refuse_function1 = false;
};

// Read before main, since update writes its process title over the
// environment strings.
const standin_settings &settings()
{
    static const standin_settings s = [] {
        standin_settings r;
        if (const char *v = std::getenv("BDFLUSH_STATE"))
            r.state = v;
        if (const char *v = std::getenv("BDFLUSH_LOG"))
            r.log = v;
        const char *f0 = std::getenv("BDFLUSH_FUNCTION0");
        r.block_function0 = f0 && std::strcmp(f0, "block") == 0;
        const char *f1 = std::getenv("BDFLUSH_FUNCTION1");
        r.refuse_function1 = f1 && std::strcmp(f1, "refuse") == 0;
        return r;
    }();
    return s;
}
const standin_settings &early = settings();

int memory_parameters[parameters] = {30, 500, 0, 0, 500, 3000, 60, 20, 0};

void load(int (&values)[parameters])
{
    std::memcpy(values, memory_parameters, sizeof values);
    if (settings().state.empty())
        return;
    std::memcpy(values, defaults, sizeof values);
    if (FILE *f = std::fopen(settings().state.c_str(), "r")) {
        for (int &v : values)
            if (std::fscanf(f, "%d", &v) != 1)
                break;
        std::fclose(f);
    }
}

void store(const int (&values)[parameters])
{
    std::memcpy(memory_parameters, values, sizeof values);
    if (settings().state.empty())
        return;
    std::string temporary = settings().state + ".new";
    if (FILE *f = std::fopen(temporary.c_str(), "w")) {
        for (int v : values)
            std::fprintf(f, "%d ", v);
        std::fputc('\n', f);
        if (std::fclose(f) == 0)
            std::rename(temporary.c_str(), settings().state.c_str());
    }
}

void log_line(const std::string &what)
{
    if (settings().log.empty())
        return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::string line = std::to_string(getpid()) + " " +
                       std::to_string(long(now.tv_sec) * 1000 + now.tv_nsec / 1000000) + " " +
                       what + "\n";
    int fd = open(settings().log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ssize_t ignored = write(fd, line.data(), line.size());
        (void)ignored;
        close(fd);
    }
}

int answer(int function, long data)
{
    if (geteuid() != 0) {
        errno = EPERM;
        return -1;
    }
    if (function == 1) {
        if (settings().refuse_function1) {
            errno = EINVAL;
            return -1;
        }
        log_line("exit");
        _exit(0);
    }
    if (function >= 2) {
        int n = (function - 2) >> 1;
        if (n < parameters) {
            int values[parameters];
            load(values);
            if ((function & 1) == 0) {
                *reinterpret_cast<int *>(data) = values[n];
                return 0;
            }
            if (data >= minimum[n] && data <= maximum[n]) {
                values[n] = int(data);
                store(values);
                return 0;
            }
        }
        errno = EINVAL;
        return -1;
    }
    if (function == 0 && settings().block_function0)
        for (;;)
            pause();
    return 0;
}

} // namespace

int kernel_bdflush(int function, long data)
{
    // The line goes out first: function 1 may end the process.
    log_line("bdflush(" + std::to_string(function) + "," +
             std::to_string(function >= 2 && (function & 1) == 0 ? 0 : data) + ")");
    int result = answer(function, data);
    int error = errno;
    log_line("= " + std::to_string(result));
    errno = error;
    return result;
}

void kernel_sync()
{
    log_line("sync");
}
