/*
 * Runs tmux as a child process for each step and takes its standard output as the answer. The
 * constructor starts the server with its session, and the destructor kills the server if that
 * succeeded; the calls in between go through run, which adds the socket name, to run_program. That
 * name holds the process id, so test processes running side by side do not share a server. Waiting
 * is polling: each try captures the pane afresh.
 */
#include "tmux_session.h"
#include "merovia/eventually.h"

#include <chrono>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

std::string run_program(const std::vector<std::string> &arguments, int *status)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char *> argv;
        for (auto &a : arguments)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // While the parent holds the writing end open, read would not report the end of the output.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    int st = 0;
    // Waiting comes after the reading, since a child blocked on a full pipe would not exit.
    waitpid(pid, &st, 0);
    if (status)
        *status = st;
    return out;
}

TmuxSession::TmuxSession() : socket("restorer-test-" + std::to_string(getpid()))
{
    int st = 0;
    run_program({"tmux", "-L", socket, "-f", "/dev/null", "new-session", "-d", "-s", "t", "-x",
                 "80", "-y", "25", "env", "PS1=$ ", "sh"},
                &st);
    started = WIFEXITED(st) && WEXITSTATUS(st) == 0;
    if (started)
        run({"set-option", "-g", "status", "off"});
}

TmuxSession::~TmuxSession()
{
    if (started)
        run({"kill-server"});
}

std::string TmuxSession::run(const std::vector<std::string> &arguments)
{
    std::vector<std::string> a = {"tmux", "-L", socket};
    a.insert(a.end(), arguments.begin(), arguments.end());
    return run_program(a);
}

void TmuxSession::type(const std::string &literal)
{
    // With -l the characters are sent as they are; without it tmux would take a word such as Enter
    // as a key name.
    run({"send-keys", "-t", "t", "-l", literal});
}

void TmuxSession::keys(const std::vector<std::string> &names)
{
    std::vector<std::string> a = {"send-keys", "-t", "t"};
    a.insert(a.end(), names.begin(), names.end());
    run(a);
}

std::string TmuxSession::screen()
{
    return run({"capture-pane", "-p", "-t", "t"});
}
std::string TmuxSession::title()
{
    return run({"display-message", "-p", "-t", "t", "#{pane_title}"});
}

bool TmuxSession::wait_until(const std::function<bool(const std::string &)> &test)
{
    return merovia::eventually([&] { return test(screen()); }, 20, std::chrono::milliseconds(50));
}

bool TmuxSession::wait_for(const std::string &text)
{
    return wait_until([&](const std::string &s) { return s.find(text) != std::string::npos; });
}
