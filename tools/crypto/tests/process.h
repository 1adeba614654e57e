// Helpers of the tools' tests: programs started with an argument list and
// their output, and a stand-in daemon for each test.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace tooltest
{

// A status of -1 means that the program did not start, 0 to 255 is its exit code, and 1000 and
// more means that a signal ended it.
struct Outcome {
    int status = -1;
    std::string output;
};

inline std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Reads until every writer has closed the pipe. A read interrupted by a signal is tried again
    // instead of ending the text early.
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(buffer, size_t(n));
    return text;
}

// On success the caller owns both the child, which it must wait for, and the read end in out,
// which it must close.
inline pid_t Spawn(const std::vector<std::string> &args, const std::vector<std::string> &env,
                   int &out)
{
    int pipes[2];
    if (pipe(pipes) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes into the pipe; standard error stays that of the test run.
    posix_spawn_file_actions_adddup2(&actions, pipes[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipes[0]);
    std::vector<char *> argv, envp;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (char **e = environ; *e; ++e)
        envp.push_back(*e);
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid;
    // posix_spawn returns the error number instead of setting errno, and takes argv[0] as a path
    // without searching PATH.
    int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go, or ReadAll would never see the end of the
    // output.
    close(pipes[1]);
    out = pipes[0];
    return failed ? -1 : pid;
}

// A stand-in daemon on a socket of this test, up until the object goes.
class Daemon
{
  public:
    explicit Daemon(std::vector<std::string> options)
    {
        // The running test's name keeps the sockets of different tests apart. A Daemon can
        // therefore only be made while a test is running.
        socket_ = "qexd-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  ".socket";
        std::vector<std::string> args{QEXD_PROGRAM, "--socket", socket_};
        args.insert(args.end(), options.begin(), options.end());
        pid_ = Spawn(args, {}, out_);
        // Its first line says it listens.
        std::string line;
        char c;
        // One byte at a time, so that nothing after the first line is consumed and the counts are
        // left for Stop. The loop also ends if the daemon exits without a word.
        while (pid_ > 0 && read(out_, &c, 1) == 1 && c != '\n')
            line += c;
        ready_ = line == "ready";
    }
    ~Daemon() { Stop(); }

    bool Ready() const { return ready_; }
    std::string Environment() const { return "QEX_DAEMON_SOCKET=" + socket_; }

    // Stops it and gives its counts line.
    std::string Stop()
    {
        if (pid_ <= 0)
            return counts_;
        // The signal comes first, then reading to the end, then the wait. Waiting before reading
        // could hang on a daemon blocked by a full pipe. Setting pid_ to -1 makes a later call,
        // such as the destructor's, just return the saved counts.
        kill(pid_, SIGTERM);
        counts_ = ReadAll(out_);
        waitpid(pid_, nullptr, 0);
        close(out_);
        pid_ = -1;
        return counts_;
    }

  private:
    std::string socket_, counts_;
    pid_t pid_ = -1;
    int out_ = -1;
    bool ready_ = false;
};

inline Outcome RunProgram(const char *program, const std::vector<std::string> &args,
                          const std::vector<std::string> &env)
{
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome run;
    int out;
    pid_t pid = Spawn(argv, env, out);
    if (pid < 0)
        return run;
    run.output = ReadAll(out);
    close(out);
    int status;
    waitpid(pid, &status, 0);
    // Adding 1000 keeps signals clear of exit codes: a segmentation fault, signal 11 on Linux,
    // gives 1011.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return run;
}

inline bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

inline Outcome QexTest(const std::vector<std::string> &args, const std::vector<std::string> &env)
{
    return RunProgram(QEXTEST_PROGRAM, args, env);
}

} // namespace tooltest
