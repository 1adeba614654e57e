/*
 * Starts a program in a child process, gathers what it writes until both streams end, and then
 * waits for its exit. One poll loop reads both pipes, so a child that fills one while the other is
 * quiet does not block. The wait follows the loop because a child may be unable to finish before
 * its output is drained.
 */
#include "run.h"

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

run_result run(const std::vector<std::string> &argv, const run_options &options)
{
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        throw std::runtime_error("pipe");
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    std::string program = options.program.empty() ? argv.at(0) : options.program;
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        close(out[0]);
        close(err[0]);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[1]);
        close(err[1]);
        if (options.close_stdout)
            close(1);
        for (const std::string &e : options.env)
            putenv(const_cast<char *>(e.c_str()));
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(126);
        execv(program.c_str(), args.data());
        // _exit skips the exit handlers and stdio buffers inherited from the test process. 127
        // means that the program could not be executed, 126 that the directory could not be
        // entered.
        _exit(127);
    }
    // While the parent holds these write ends, the reads below would never see end of file.
    close(out[1]);
    close(err[1]);
    run_result r;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_streams = 2;
    while (open_streams > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                // poll ignores entries with a negative descriptor, so the other stream can go on
                // alone.
                fds[i].fd = -1;
                --open_streams;
            } else {
                (i == 0 ? r.out : r.err).append(buffer, size_t(n));
            }
        }
    }
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}
