// A tty driver in a module, driven by a real program (python3) through the
// device's pseudo-terminal: writes reach the driver only as fast as it has
// room, pushed bytes reach the program, B0 reaches set_termios and a
// hang-up ends the program's session and leaves a fresh device.
#include "linux24/host.h"
#include "linux24/kernel.h"
#include "linux24/testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// posix_spawnp takes its environment as an argument, so the peer's is built from this one by hand.
extern char **environ;

namespace
{

using Clock = std::chrono::steady_clock;

// A python3 peer with its standard output in a pipe; killed if still
// running at the end.
class Peer
{
  public:
    // Starts python3 on the script TTY_PEER, with the device path as its first argument and the
    // test's words after it. Only standard input and output are redirected; Python's error
    // messages still go to the test's own standard error.
    Peer(const std::string &path, const std::vector<std::string> &args,
         const std::vector<std::string> &env = {})
    {
        int p[2];
        // Close-on-exec keeps the original pipe ends out of the child, while the copies made by
        // dup2 lose the flag and stay open as descriptors 0 and 1.
        if (pipe2(p, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, p[1], 1);
        int q[2];
        if (pipe2(q, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_adddup2(&fa, q[0], 0);
        std::vector<std::string> all = {"python3", TTY_PEER, path};
        all.insert(all.end(), args.begin(), args.end());
        // These pointers refer into the strings of `all`, which must not change until the spawn
        // has been made.
        std::vector<char *> argv;
        for (auto &a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The test's own settings go in front of the inherited ones, so a lookup that takes the
        // first match finds the test's value.
        std::vector<std::string> envs = env;
        for (char **e = environ; *e; ++e)
            envs.emplace_back(*e);
        // Pointers are taken only once `envs` is complete, since adding a string could move the
        // others.
        std::vector<char *> envp;
        for (auto &e : envs)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, "python3", &fa, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        // The child's ends must be closed here. With p[1] still open, read() in wait_output()
        // would never report the end of the output after the peer exits.
        close(p[1]);
        close(q[0]);
        out_ = p[0];
        in_ = q[1];
    }
    // The text is sent as it stands, so the caller supplies the newline.
    void say(const std::string &line)
    {
        if (write(in_, line.data(), line.size()) != (ssize_t)line.size())
            ADD_FAILURE() << "cannot talk to the peer";
    }
    ~Peer()
    {
        // pid_ is -1 once wait_exit() has collected the peer, so a process number that may have
        // been reused is never signalled. A killed peer is also waited for, which removes its
        // zombie.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            close(out_);
        if (in_ >= 0)
            close(in_);
    }
    // Output so far, waiting up to `seconds` for `text` to appear.
    bool wait_output(const std::string &text, double seconds = 10)
    {
        auto until = Clock::now() + std::chrono::duration<double>(seconds);
        // The search covers everything read since the peer started, so a text that came in during
        // an earlier wait is found at once.
        while (output_.find(text) == std::string::npos && Clock::now() < until) {
            pollfd p{out_, POLLIN, 0};
            // The short poll lets the deadline be checked about every 20 ms while the peer is
            // silent.
            if (poll(&p, 1, 20) > 0) {
                char buf[4096];
                // Zero means the peer has closed its output, so nothing more can come and the rest
                // of the time is not waited out.
                ssize_t n = read(out_, buf, sizeof buf);
                if (n <= 0)
                    break;
                output_.append(buf, (size_t)n);
            }
        }
        return output_.find(text) != std::string::npos;
    }
    // Exit status, or -1 if it did not end within `seconds`.
    int wait_exit(double seconds = 10)
    {
        auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            int status = 0;
            // WNOHANG keeps the wait bounded: a peer that hangs fails the test instead of blocking
            // it.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // A peer ended by a signal gives 128, so a test that expects 0 fails on a crash
                // too.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    const std::string &output() const { return output_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    std::string output_;
};

using linux24::testing::eventually;

// In virtual time: the program's side runs in real time, the driver's only
// as the test lets it.
class TtyDevice : public linux24::testing::TtyKernelTest
{
  protected:
    linux24::Clock clock() const override { return linux24::Clock::Virtual; }
    void SetUp() override
    {
        TtyKernelTest::SetUp();
        // The test module stays loaded until the kernel stops.
        check_allocations = false;
        auto r = linux24::insmod(std::string(TEST_MODULE_DIR) + "/ttytest.o");
        ASSERT_TRUE(r) << r.message;
        // The functions can be looked up only after insmod. The assertion below stops the test if
        // one is missing, before it is called.
        drain_ = linux24::module_function<int(unsigned char *, int)>("ttytest", "ttytest_drain");
        pending_ = linux24::module_function<int()>("ttytest", "ttytest_pending");
        push_ = linux24::module_function<int(const char *, int)>("ttytest", "ttytest_push");
        hangup_ = linux24::module_function<int()>("ttytest", "ttytest_hangup");
        counts_ = linux24::module_function<void(int *)>("ttytest", "ttytest_counts");
        carrier_ = linux24::module_function<void(int)>("ttytest", "ttytest_carrier");
        block_open_ = linux24::module_function<void(int)>("ttytest", "ttytest_block_open");
        mctrl_ = linux24::module_function<unsigned()>("ttytest", "ttytest_mctrl");
        ASSERT_TRUE(drain_ && pending_ && push_ && hangup_ && counts_ && carrier_ && block_open_ &&
                    mctrl_);
        path_ = tty_path("ttyTS0");
    }
    // Copies the module's nine counters in kernel context and returns one, so `i` must be 0 to 8.
    // The tests use 0 for completed opens, 1 for closes, 2 for hangups, 4 for the baud rate, 5 for
    // the old speed setting, 6 for opens that wait, 7 for throttles and 8 for unthrottles.
    int count(int i)
    {
        int c[9];
        linux24::call_in_kernel([&] { counts_(c); });
        return c[i];
    }
    // Bytes the driver has taken and the test has not yet drained.
    int pending()
    {
        int n = 0;
        linux24::call_in_kernel([&] { n = pending_(); });
        return n;
    }
    // Drops the number of bytes accepted, which suits short texts. A test that may outrun the
    // reader calls push_ itself and sends the rest again.
    void push(const std::string &s)
    {
        linux24::call_in_kernel([&] { push_(s.data(), (int)s.size()); });
    }

    std::string path_;
    int (*drain_)(unsigned char *, int) = nullptr;
    int (*pending_)() = nullptr;
    int (*push_)(const char *, int) = nullptr;
    int (*hangup_)() = nullptr;
    void (*counts_)(int *) = nullptr;
    void (*carrier_)(int) = nullptr;
    void (*block_open_)(int) = nullptr;
    unsigned (*mctrl_)() = nullptr;
};

TEST_F(TtyDevice, AppearsAsALinkToAPseudoTerminal)
{
    // readlink() writes no terminator; the zeroed array and the spare byte provide it.
    char target[256] = {};
    ASSERT_GT(readlink(path_.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target).rfind("/dev/pts/", 0), 0u) << target;
}

TEST_F(TtyDevice, WriterWaitsForRoomAndLosesNothing)
{
    const int total = 10000;
    Peer peer(path_, {"write", std::to_string(total)});
    // Of the 10000 bytes the driver holds 4096, and the other 5904 have to wait outside it.
    ASSERT_TRUE(eventually([&] { return pending() == 4096; })) << peer.output();
    EXPECT_EQ(linux24::module_use_count("ttytest"), 1) << "open raised the use count";
    EXPECT_EQ(linux24::rmmod("ttytest").error, -EBUSY);
    EXPECT_EQ(pending(), 4096) << "a full driver takes nothing more";
    EXPECT_FALSE(peer.wait_output("wrote", 0)) << "the writer still waits";

    std::string got;
    ASSERT_TRUE(eventually([&] {
        // Each pass frees at most 1000 bytes of room, so the writer is let on in small steps and
        // at least ten passes are needed.
        unsigned char buf[1000];
        int n = 0;
        linux24::call_in_kernel([&] { n = drain_(buf, sizeof buf); });
        got.append(reinterpret_cast<char *>(buf), (size_t)n);
        return got.size() >= (size_t)total;
    })) << got.size();
    ASSERT_EQ(got.size(), (size_t)total);
    // The pattern repeats only every 251 bytes, so a lost block shows up as a shift: 4096 missing
    // bytes would move it by 4096 % 251 = 80 places.
    for (int i = 0; i < total; ++i)
        ASSERT_EQ((unsigned char)got[i], (i * 7) % 251) << "byte " << i;
    EXPECT_TRUE(peer.wait_output("wrote 10000"));
    push("k");
    EXPECT_EQ(peer.wait_exit(), 0);
    // The close reaches the driver some time after the program has exited, so it is waited for.
    EXPECT_TRUE(eventually([&] { return count(1) == 1; })) << "closing closes the device";
    EXPECT_EQ(linux24::module_use_count("ttytest"), 0);
}

TEST_F(TtyDevice, WhatTheProgramWroteBeforeClosingReachesTheDriver)
{
    Peer peer(path_, {"say", "ATZ\r"});
    EXPECT_EQ(peer.wait_exit(), 0);
    // Draining only after the close shows that the bytes were delivered before it.
    ASSERT_TRUE(eventually([&] { return count(1) == 1; })) << "closed";
    unsigned char buf[16];
    int n = 0;
    linux24::call_in_kernel([&] { n = drain_(buf, sizeof buf); });
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), (size_t)n), "ATZ\r");
}

TEST_F(TtyDevice, FailedUserCopyLosesTheWriteButNotTheSession)
{
    // This must be armed before the peer exists, or its write could get through first.
    linux24::fail_user_copies(1); // the first user copy is the driver's copy of the write
    Peer peer(path_, {"write", "3"});
    ASSERT_TRUE(peer.wait_output("wrote 3"));
    // The program has already been told that its write succeeded, so the log is where the loss
    // shows; -14 is -EFAULT.
    ASSERT_TRUE(eventually(
        [&] { return linux24::log_contains("ttyTS0: write error -14, 3 bytes not sent"); }));
    EXPECT_EQ(pending(), 0);
    push("k");
    EXPECT_EQ(peer.wait_exit(), 0);
}

TEST_F(TtyDevice, PushedBytesReachTheProgram)
{
    Peer peer(path_, {"read", "600"});
    ASSERT_TRUE(peer.wait_output("open")) << "raw mode is set";
    // The program's open and the driver's open are separate events, so both are waited for before
    // bytes are pushed.
    ASSERT_TRUE(eventually([&] { return count(0) == 1; }));
    std::string text;
    for (int i = 0; i < 600; ++i)
        text += (char)('a' + i % 26);
    push(text); // more than one flip buffer
    // Output gathers over several reads, so all 600 letters must arrive in order and without a gap
    // to match.
    EXPECT_TRUE(peer.wait_output(text)) << peer.output();
    EXPECT_EQ(peer.wait_exit(), 0);
}

TEST_F(TtyDevice, ReaderThatFallsBehindThrottlesTheDriverAndLosesNothing)
{
    const int total = 400000; // more than the read buffer and the host's own buffers
    Peer peer(path_, {"check", std::to_string(total)});
    ASSERT_TRUE(peer.wait_output("open"));
    ASSERT_TRUE(eventually([&] { return count(0) == 1; }));
    std::string data;
    for (int i = 0; i < total; ++i)
        data += (char)((i * 7) % 251);
    // push_ returns how many bytes were taken. Only that many are counted as sent, and the next
    // pass offers the rest.
    int sent = 0;
    bool told = false;
    ASSERT_TRUE(eventually(
        [&] {
            int n = 0;
            linux24::call_in_kernel([&] { n = push_(data.data() + sent, total - sent); });
            sent += n;
            // `told` makes sure the line is sent once, though the counter stays above zero on
            // later passes.
            if (!told && count(7) > 0) {
                peer.say("go\n"); // the reader starts only once the driver was throttled
                told = true;
            }
            return sent == total;
        },
        30))
        << sent;
    EXPECT_TRUE(peer.wait_output("intact", 30)) << peer.output();
    EXPECT_GE(count(7), 1);
    EXPECT_GE(count(8), 1) << "unthrottled once the reader caught up";
    EXPECT_EQ(peer.wait_exit(), 0);
}

TEST_F(TtyDevice, SpeedZeroReachesSetTermios)
{
    Peer peer(path_, {"b0"});
    ASSERT_TRUE(eventually([&] { return count(4) == 0; })) << "baud " << count(4);
    // The value is octal, as termios speed codes are written: 010002 is B115200.
    EXPECT_EQ(count(5), 010002) << "the old speed was 115200";
    // The driver's answer to B0 is to hang up, as the modem does.
    linux24::call_in_kernel([&] { hangup_(); });
    EXPECT_TRUE(peer.wait_output("eof"));
    EXPECT_EQ(peer.wait_exit(), 0);
}

TEST_F(TtyDevice, HangupEndsTheSessionAndLeavesAFreshDevice)
{
    char after[256] = {};
    {
        Peer peer(path_, {"eof"});
        ASSERT_TRUE(peer.wait_output("open"));
        ASSERT_TRUE(eventually([&] { return count(0) == 1; }));
        linux24::call_in_kernel([&] { EXPECT_EQ(hangup_(), 0); });
        EXPECT_TRUE(peer.wait_output("eof")) << peer.output();
        EXPECT_EQ(peer.wait_exit(), 0);
        EXPECT_TRUE(eventually([&] { return count(2) == 1; })) << "the driver's hangup ran";
        // Since the close counter stays at 0 here, the end of the session is seen by the use count
        // instead.
        EXPECT_EQ(count(1), 0) << "a hung-up close only drops the use count";
        EXPECT_TRUE(eventually([&] { return linux24::module_use_count("ttytest") == 0; }))
            << linux24::module_use_count("ttytest") << " opens " << count(0);
    }
    // The host may hand out the same pseudo-terminal number again, so the
    // fresh device is shown by a second session working, not by its name.
    ASSERT_GT(readlink(path_.c_str(), after, sizeof after - 1), 0) << "the device is back";
    Peer second(path_, {"read", "2"});
    ASSERT_TRUE(second.wait_output("open"));
    // The module was not reloaded, so its counter goes on from the first session and the second
    // open makes it 2.
    ASSERT_TRUE(eventually([&] { return count(0) == 2; }));
    push("ok");
    EXPECT_TRUE(second.wait_output("ok"));
}

TEST_F(TtyDevice, BlockingOpenHoldsTheProgramsDataUntilCarrier)
{
    // Set before the peer starts, so that its very first open blocks.
    linux24::call_in_kernel([&] { block_open_(1); });
    Peer peer(path_, {"write", "2"});
    ASSERT_TRUE(peer.wait_output("wrote 2")) << "the program's own open returns at once";
    ASSERT_TRUE(eventually([&] { return count(6) == 1; }));
    EXPECT_TRUE(linux24::tty_open_under_way("ttyTS0"));
    // Virtual time has to pass here, or data delivered too early would have had no chance to show.
    linux24::run_for(100);
    EXPECT_EQ(pending(), 0) << "nothing reaches the driver before its open returns";
    EXPECT_EQ(count(0), 0);
    // Carrier lets the waiting open finish, and the two held bytes then go to the driver.
    linux24::call_in_kernel([&] { carrier_(1); });
    EXPECT_TRUE(eventually([&] { return pending() == 2; }));
    push("k");
    EXPECT_EQ(peer.wait_exit(), 0);
}

TEST_F(TtyDevice, ProgramLeavingInterruptsABlockedOpen)
{
    linux24::call_in_kernel([&] { block_open_(1); });
    {
        Peer peer(path_, {"read", "1"});
        ASSERT_TRUE(peer.wait_output("open"));
        ASSERT_TRUE(eventually([&] { return count(6) == 1; }));
    } // killed
    // The waiting open holds a use count too; it must be given back although the open never
    // completed, as the counter below shows.
    EXPECT_TRUE(eventually([&] { return linux24::module_use_count("ttytest") == 0; }))
        << "the failed open was closed";
    EXPECT_EQ(count(0), 0);
}

TEST_F(TtyDevice, ModemControlRequestsReachTheDriver)
{
    // The library is preloaded into the peer alone, and learns from the second variable where the
    // test's devices are.
    Peer peer(path_, {"modem"}, {"LD_PRELOAD=" TTYCTL_LIBRARY, "LINUX24_TTY_DIR=" + tty_dir()});
    ASSERT_TRUE(peer.wait_output("raised")) << peer.output();
    EXPECT_NE(peer.output().find("bits 0x120"), std::string::npos) << peer.output(); // DSR | CTS
    unsigned bits = 0;
    linux24::call_in_kernel([&] { bits = mctrl_(); });
    // 0x120 plus DTR (0x002) and RTS (0x004).
    EXPECT_EQ(bits, 0x126u) << "DTR and RTS raised in the driver";
    // Carrier goes up before the byte is pushed, so a program that reads the byte and then asks
    // for the lines finds 0x040 set: 0x126 becomes 0x166. The later 0x162 is the same with RTS
    // dropped.
    linux24::call_in_kernel([&] { carrier_(1); });
    push("x");
    EXPECT_TRUE(peer.wait_output("bits 0x166")) << peer.output(); // carrier detect seen
    // TIOCMSET with every bit changes only DTR and RTS in this driver.
    EXPECT_TRUE(peer.wait_output("bits 0x162")) << peer.output();
    EXPECT_EQ(peer.wait_exit(), 0);
}

} // namespace
