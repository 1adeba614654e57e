// kmodhost loads modules in order, runs until SIGTERM and unloads them in
// the reverse order; a module it cannot load ends it with the reason.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Starts the KMODHOST program as a child process, collects its stderr through a pipe and checks
// the text and the exit status. Host spawns the child in its constructor; a test then waits for
// text, may send a signal, and waits for the exit. Output written before the exit stays in the
// pipe, so wait_text still works after wait_exit. The destructor kills and reaps a child that a
// failed assertion left running.
extern char **environ;

namespace
{

struct Host {
    pid_t pid = -1;
    int err = -1;
    std::string text;

    explicit Host(std::vector<std::string> args)
    {
        int p[2];
        // O_CLOEXEC keeps both pipe ends out of the child; the copy that dup2 makes as descriptor
        // 2 stays open there.
        if (pipe2(p, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, p[1], 2);
        args.insert(args.begin(), KMODHOST);
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, KMODHOST, &fa, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        // If the parent kept this write end, read would never report end of file after the child
        // exits.
        close(p[1]);
        err = p[0];
    }
    ~Host()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(err);
    }
    bool wait_text(const std::string &want)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (text.find(want) == std::string::npos && std::chrono::steady_clock::now() < until) {
            // Waiting 20 ms at a time lets the loop check its ten-second limit while the child is
            // silent.
            pollfd p{err, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buf[1024];
                ssize_t n = read(err, buf, sizeof buf);
                if (n <= 0)
                    break;
                text.append(buf, (size_t)n);
            }
        }
        return text.find(want) != std::string::npos;
    }
    int wait_exit()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        // The pid is reaped and may be reused, so the destructor must not signal it.
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
};

const std::string dir = TEST_MODULE_DIR;

TEST(Kmodhost, LoadsInOrderAndUnloadsInReverseOnSigterm)
{
    Host run({dir + "/provider.o", "base=3", dir + "/consumer.o"});
    // provider_add(2, 3) with base=3 gives 3 + 2 + 3 = 8.
    ASSERT_TRUE(run.wait_text("<5>consumer: sum=8")) << run.text;
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_TRUE(run.wait_text("<6>provider: gone")) << run.text;
    EXPECT_LT(run.text.find("consumer: sum"), run.text.find("provider: gone"));
}

TEST(Kmodhost, ModuleThatCannotLoadEndsItWithTheReason)
{
    Host run({dir + "/provider.o", dir + "/orphan.o"});
    EXPECT_EQ(run.wait_exit(), 1);
    EXPECT_TRUE(run.wait_text("kmodhost: orphan: unresolved symbol symbol_nobody_exports"))
        << run.text;
    EXPECT_TRUE(run.wait_text("provider: gone")) << "what was loaded is unloaded";
}

TEST(Kmodhost, UsageOnBadArguments)
{
    Host run({"--bogus"});
    EXPECT_EQ(run.wait_exit(), 2);
    EXPECT_TRUE(run.wait_text("usage: kmodhost"));
}

} // namespace
