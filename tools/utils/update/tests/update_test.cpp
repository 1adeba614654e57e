// update run as a program over the stand-in kernel call: parameters set and
// shown, the texts of refusals, a user who is not root, and the daemons it
// leaves behind, found as orphans of this process.
#include "merovia/eventually.h"
#include "run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

const std::string defaults = "bdflush version 1.4\n"
                             "0:    30 Max fraction of LRU list to examine for dirty blocks\n"
                             "1:   500 Max number of dirty blocks to write each time bdflush "
                             "activated\n"
                             "2:     0 Num of clean buffers to be loaded onto free list by "
                             "refill_freelist\n"
                             "3:     0 Dirty block threshold for activating bdflush in "
                             "refill_freelist\n"
                             "4:   500 Percentage of cache to scan for free clusters\n"
                             "5:  3000 Time for data buffers to age before flushing\n"
                             "6:    60 Time for non-data (dir, bitmap, etc) buffers to age before "
                             "flushing\n"
                             "7:    20 Time buffer cache load average constant\n"
                             "8:     0 LAV ratio (used to determine threshold for buffer "
                             "fratricide).\n";

struct log_line {
    pid_t pid;
    long ms;
    std::string what;
};

class update_program : public testing::Test
{
  protected:
    void SetUp() override
    {
        std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = fs::temp_directory_path() / ("update-" + std::to_string(getpid()) + "-" + test);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::permissions(dir_, fs::perms::all); // for the runs as nobody
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::vector<std::string> env(std::vector<std::string> more = {}) const
    {
        more.push_back("BDFLUSH_STATE=" + (dir_ / "state").string());
        more.push_back("BDFLUSH_LOG=" + (dir_ / "log").string());
        return more;
    }
    run_result update(const std::vector<std::string> &args, std::vector<std::string> more = {})
    {
        std::vector<std::string> argv{"update"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, {UPDATE_PROGRAM, env(std::move(more)), "", false});
    }
    run_result update_as_nobody(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                      "--clear-groups", UPDATE_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, {"", env(), "", false});
    }
    std::vector<log_line> log() const
    {
        std::vector<log_line> lines;
        std::ifstream in(dir_ / "log");
        std::string text;
        while (std::getline(in, text)) {
            std::istringstream fields(text);
            log_line l;
            fields >> l.pid >> l.ms;
            std::getline(fields >> std::ws, l.what);
            lines.push_back(l);
        }
        return lines;
    }
    std::vector<std::string> calls() const
    {
        std::vector<std::string> out;
        for (const log_line &l : log())
            out.push_back(l.what);
        return out;
    }

    fs::path dir_;
};

TEST_F(update_program, shows_and_sets_the_parameters)
{
    run_result r = update({"-d"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, defaults);
    EXPECT_EQ(r.err, "");

    fs::remove(dir_ / "log");
    r = update({"-1", "500", "-4", "250", "-d"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> c = calls();
    ASSERT_GE(c.size(), 4u);
    EXPECT_EQ(c[0], "bdflush(5,500)");
    EXPECT_EQ(c[2], "bdflush(11,250)");
    r = update({"-d"});
    EXPECT_NE(r.out.find("\n4:   250 Percentage of cache to scan for free clusters\n"),
              std::string::npos)
        << r.out;
}

TEST_F(update_program, refusals_and_the_usage)
{
    struct {
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {{"-1", "0"}, "bdupdate: bdflush(5,0)=-1 22\n"},
        {{"-0", "101"}, "bdupdate: bdflush(3,101)=-1 22\n"},
        {{"-8", "1"}, "bdupdate: bdflush(19,1)=-1 22\n"},
    };
    for (const auto &c : refused) {
        run_result r = update(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(update({"-d"}).out, defaults);

    run_result help = update({"-h"});
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(help.err.rfind("usage: update [-012345678] [-d] [-s sync-delay] [-f flush-delay]\n"
                             "  -0  Max fraction of LRU list to examine for dirty blocks \n",
                             0),
              0u);
    EXPECT_NE(help.err.find("  -s  If acting as update then call sync this often (in seconds)\n"),
              std::string::npos);
    fs::remove(dir_ / "log");
    for (const std::vector<std::string> &args : {std::vector<std::string>{"-9"},
                                                 {"-1", "abc"},
                                                 {"-1", "5x"},
                                                 {"-1", ""},
                                                 {"-f", "soon"},
                                                 {"-x"}}) {
        run_result r = update(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, help.err) << args[0];
    }
    EXPECT_TRUE(calls().empty());
}

TEST_F(update_program, a_user_who_is_not_root_gets_one_flush_and_one_sync)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user";
    run_result r = update_as_nobody({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, std::string(UPDATE_PROGRAM) +
                         ": not run as superuser, bdflush() and sync() called.\n");
    std::vector<log_line> lines = log();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].what, "bdflush(1,0)");
    EXPECT_EQ(lines[1].what, "= -1");
    EXPECT_EQ(lines[2].what, "sync");
    for (const log_line &l : lines)
        EXPECT_EQ(l.pid, lines[0].pid); // no daemon

    r = update_as_nobody({"-d"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "bdflush version 1.4\n");
    EXPECT_EQ(r.err, "bdupdate:(0) bdflush(00000002,&d)=-1 1\nbdflush: Operation not permitted\n");
}

// The daemons: orphans of this process, which reaps them; killed at the end.
class daemons : public update_program
{
  protected:
    void SetUp() override
    {
        update_program::SetUp();
        if (geteuid() != 0)
            GTEST_SKIP() << "the daemons start as root only";
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    void TearDown() override
    {
        for (pid_t pid : orphans())
            kill(pid, SIGKILL);
        while (waitpid(-1, nullptr, WNOHANG) > 0 || !orphans().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        update_program::TearDown();
    }
    // Processes whose parent is this one, other than those run() waits for.
    static std::vector<pid_t> orphans()
    {
        std::vector<pid_t> found;
        for (const auto &e : fs::directory_iterator("/proc")) {
            std::string name = e.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream stat(e.path() / "stat");
            std::string text;
            std::getline(stat, text);
            size_t close = text.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream fields(text.substr(close + 2));
            char state;
            pid_t parent;
            fields >> state >> parent;
            if (parent == getpid() && state != 'Z')
                found.push_back(std::stoi(name));
        }
        return found;
    }
    static std::string title(pid_t pid)
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), {});
        return text.substr(0, text.find('\0'));
    }
    // Waits until done() holds; false after limit.
    template <typename Condition> static bool eventually(Condition done, int seconds = 10)
    {
        return merovia::eventually(done, seconds, std::chrono::milliseconds(20));
    }
};

TEST_F(daemons, end_by_themselves_as_on_linux_2_4)
{
    run_result r = update({"-f", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    // One daemon returns from function 0 and ends, the other ends in the
    // kernel's function 1 after its first wait.
    pid_t kernel_daemon = 0, flusher = 0;
    ASSERT_TRUE(eventually([&] {
        for (const log_line &l : log()) {
            if (l.what == "bdflush(0,0)")
                kernel_daemon = l.pid;
            if (l.what == "exit")
                flusher = l.pid;
        }
        return kernel_daemon && flusher;
    }));
    EXPECT_NE(kernel_daemon, flusher);
    EXPECT_TRUE(eventually([&] {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        return kill(kernel_daemon, 0) != 0 && kill(flusher, 0) != 0;
    }));
}

TEST_F(daemons, turn_to_sync_when_the_kernel_refuses_to_flush)
{
    run_result r = update({"-f", "2", "-s", "1"}, {"BDFLUSH_FUNCTION1=refuse"});
    EXPECT_EQ(r.status, 0) << r.err;
    pid_t flusher = 0;
    ASSERT_TRUE(eventually([&] {
        for (pid_t pid : orphans())
            if (title(pid) == "update (bdflush)")
                flusher = pid;
        return flusher != 0;
    }));
    auto syncs = [&] {
        std::vector<long> at;
        for (const log_line &l : log())
            if (l.pid == flusher && l.what == "sync")
                at.push_back(l.ms);
        return at;
    };
    ASSERT_TRUE(eventually([&] { return syncs().size() >= 2; }));
    EXPECT_EQ(title(flusher), "update (sync)");
    std::vector<long> at = syncs();
    EXPECT_GE(at[1] - at[0], 900);
}

TEST_F(daemons, the_kernel_daemon_shows_its_title_while_it_runs)
{
    run_result r = update({}, {"BDFLUSH_FUNCTION0=block"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(eventually([&] {
        for (pid_t pid : orphans())
            if (title(pid) == "bdflush (daemon)")
                return true;
        return false;
    }));
}

} // namespace
