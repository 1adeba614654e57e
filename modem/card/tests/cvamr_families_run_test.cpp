// cvamr as kmodhost runs it on the machine presets of the controller
// families: each card is probed and created, and the host stops cleanly;
// with the core over the card and the line on the exchange program, a far
// end's call is answered through the modem's tty.
#include "process_rig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace
{

using proc::eventually_in;
using proc::read_file;
using proc::spawn;

// Stops a program with SIGTERM; its exit status.
int stop(pid_t pid)
{
    ::kill(pid, SIGTERM);
    // Reaping comes after the signal, so once this returns the program is gone and its log is
    // complete. The call blocks for as long as the program takes to shut down.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A death by signal is mapped as shells do: SIGTERM (15) left unhandled gives 143. Zero
    // therefore means that the program ended by its own orderly exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs a fresh host per preset and reads its standard error as the kernel log: first for the probe
// line, then, after SIGTERM and a normal exit, for refusals.
TEST(CvamrFamilies, KmodhostProbesEachPresetsCard)
{
    // The probe text is matched as one exact substring, so PCI ids, device name and card name must
    // all agree with what the driver prints.
    struct Case {
        const char *machine, *probe;
    } cases[] = {
        {"nvidia.machine",
         "amrmo: probe 10de:01c1 nVidia Corporation nForce2 AC97 Modem Controller : NvidiaMCP "
         "card..."},
        {"via.machine",
         "amrmo: probe 1106:3068 VIA Technologies, Inc. AC'97 Modem Controller : VIA3058 card..."},
        {"als300.machine",
         "amrmo: probe 4005:0308 Avance Logic Inc. ALS300+ [PCI Audio Device] : ALS300+ card..."},
        {"sis.machine", "amrmo: probe 1039:7013 Silicon Integrated Systems [SiS] AC'97 Modem "
                        "Controller : SiS630 card..."},
        {"ali-5457.machine",
         "amrmo: probe 10b9:5457 ALi Corporation M5457 AC'97 Modem Controller : ALI5457/9 card..."},
        {"ali-5459.machine", "amrmo: probe 10b9:5459 ALi Corporation SmartLink SmartPCI561 56K "
                             "Modem : ALI5457/9 card..."},
        {"realtek.machine", "amrmo: probe 10ec:8197 Realtek Semiconductor Co., Ltd. SmartLAN56 "
                            "56K Modem : RealTek8101 card..."},
        {"sis960.machine", "amrmo: probe 1039:7018 Silicon Integrated Systems [SiS] SiS960 PCI "
                           "Modem : SiS960 card..."},
        {"philips.machine", "amrmo: probe 1131:3400 Philips Semiconductors SmartPCI56(UCB1500) "
                            "56K Modem : Philips card..."},
    };
    const char *tmp = getenv("MEROVIA_TEST_TMPDIR");
    // The process id in the name keeps test processes running at the same time out of each other's
    // logs.
    std::string dir =
        std::string(tmp ? tmp : "/tmp") + "/cvamr-families-" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.machine);
        std::string klog = dir + "/kernel.log";
        std::vector<std::string> args = {KMODHOST,
                                         "--machine",
                                         std::string(HW_MACHINE_DIR) + "/" + c.machine,
                                         "--module-dir",
                                         LINUX24_MODULE_DIR,
                                         std::string(LINUX24_MODULE_DIR) + "/cvmdm.o",
                                         "country_file=/nonexistent",
                                         std::string(LINUX24_MODULE_DIR) + "/cvamr.o"};
        // These pointers lead into the strings of args, so args must not grow or change until the
        // spawn is done.
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Truncating on open matters because the same log name serves each preset: text left from
        // the previous host could satisfy the search for this one.
        posix_spawn_file_actions_addopen(&fa, 2, klog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t host = -1;
        posix_spawn(&host, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        // A pid of -1 must not get past here, since kill(-1, SIGTERM) goes to every process the
        // user may signal.
        ASSERT_GT(host, 0);
        EXPECT_TRUE(
            merovia::eventually([&] { return read_file(klog).find(c.probe) != std::string::npos; },
                                10, std::chrono::milliseconds(10)))
            << read_file(klog);
        ::kill(host, SIGTERM);
        int status = 0;
        ::waitpid(host, &status, 0);
        // A host that SIGTERM simply kills fails here, as WIFEXITED is then false.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(klog);
        // Searched after the host has ended, so messages printed during shutdown count too.
        EXPECT_EQ(read_file(klog).find("refused"), std::string::npos) << read_file(klog);
        ::unlink(klog.c_str());
    }
    ::rmdir(dir.c_str());
}

// Starts the exchange, then the host, then the far end, each step waiting for a sign of the one
// before. The call is answered by AT commands on the tty, and the outcome is read from a log.
TEST(CvamrFamilies, TheCoreAnswersAFarEndsCallOverEachCard)
{
    // The outcome is the text that ends the case, looked for in the log that where names. The
    // ALS300+ case expects a refusal in the kernel log: as 16-bit mono, 48 samples take 96 bytes,
    // and 4096 is 42 x 96 with 64 left over.
    struct Case {
        const char *machine, *outcome, *where;
    } cases[] = {
        {"nvidia.machine", "900-10 joined", "exchange"},
        {"via.machine", "900-10 joined", "exchange"},
        {"als300.machine", "amrmo: ALS300+: 48-sample periods do not divide the 4096-byte ring.",
         "kernel"},
        {"sis.machine", "900-10 joined", "exchange"},
        {"ali-5457.machine", "900-10 joined", "exchange"},
        {"ali-5459.machine", "900-10 joined", "exchange"},
        {"realtek.machine", "900-10 joined", "exchange"},
        {"sis960.machine", "900-10 joined", "exchange"},
        {"philips.machine", "900-10 joined", "exchange"},
    };
    const char *tmp = getenv("MEROVIA_TEST_TMPDIR");
    std::string dir =
        std::string(tmp ? tmp : "/tmp") + "/cvamr-calls-" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    std::string pcs = dir + "/pcs", fe = dir + "/fe", exlog = dir + "/exchange.log";
    std::string klog = dir + "/kernel.log", ttys = dir + "/tty";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.machine);
        ::mkdir(ttys.c_str(), 0700);
        pid_t ex = spawn(
            {HWEXCHANGE, "pcs=" + pcs, "farend=900:" + fe + ":10", "pace=real", "log=" + exlog},
            dir + "/ex.err");
        ASSERT_GT(ex, 0);
        // The host and the far end connect to these sockets, so both must exist before either
        // program starts.
        ASSERT_TRUE(merovia::eventually(
            [&] { return ::access(pcs.c_str(), F_OK) == 0 && ::access(fe.c_str(), F_OK) == 0; }, 10,
            std::chrono::milliseconds(10)));
        pid_t host = spawn({KMODHOST, "--machine", std::string(HW_MACHINE_DIR) + "/" + c.machine,
                            "--exchange", pcs + ":10", "--tty-dir", ttys, "--module-dir",
                            LINUX24_MODULE_DIR, std::string(LINUX24_MODULE_DIR) + "/cvmdm.o",
                            std::string(LINUX24_MODULE_DIR) + "/cvamr.o"},
                           klog);
        ASSERT_GT(host, 0);
        ASSERT_TRUE(eventually_in(klog, "card...")) << read_file(klog);
        std::string device = ttys + "/ttyCV0";
        ASSERT_TRUE(merovia::eventually([&] { return ::access(device.c_str(), F_OK) == 0; }, 10,
                                        std::chrono::milliseconds(10)));
        // O_NOCTTY keeps the modem's tty from becoming the test's controlling terminal.
        int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        // Raw mode stops the line discipline from echoing, waiting for whole lines or translating
        // the carriage returns that end the commands.
        termios t{};
        ::tcgetattr(fd, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
        // Collects the replies to all commands and is not cleared between them, so an answer
        // already received would satisfy a later search for the same text.
        std::string said;
        auto say = [&](const char *command, const char *answer) {
            ::write(fd, command, strlen(command));
            return merovia::eventually(
                [&] {
                    char buf[256];
                    // The descriptor is made non-blocking before the first command; with nothing
                    // to read this gives -1 and the poll goes round again.
                    ssize_t n = ::read(fd, buf, sizeof buf);
                    if (n > 0)
                        said.append(buf, size_t(n));
                    return said.find(answer) != std::string::npos;
                },
                10, std::chrono::milliseconds(10));
        };
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        // An OK shows that the core is serving the tty before the call is placed.
        EXPECT_TRUE(say("ATE0\r", "OK")) << said;
        pid_t far = spawn({HWFAREND, fe, "call", "tone=1000", "hangup=2"}, dir + "/far.err");
        ASSERT_GT(far, 0);
        EXPECT_TRUE(eventually_in(exlog, "10 ringing")) << read_file(exlog);
        // The empty answer is found at position 0 at once, so this sends the command without
        // waiting for a reply; the log checked next shows the result.
        EXPECT_TRUE(say("ATA\r", "")) << said;
        // The std::string makes this a comparison of text; two char pointers would compare
        // addresses.
        EXPECT_TRUE(eventually_in(c.where == std::string("kernel") ? klog : exlog, c.outcome))
            << read_file(exlog) << read_file(klog);
        ::close(fd);
        EXPECT_EQ(stop(host), 0) << read_file(klog);
        // The status is not checked, because the far end may already have ended by itself; the
        // call still reaps it.
        stop(far);
        EXPECT_EQ(stop(ex), 0);
        // The next case waits for the same texts in logs of the same names, so old ones must not
        // remain.
        for (const std::string &f : {exlog, klog, dir + "/ex.err", dir + "/far.err"})
            ::unlink(f.c_str());
        ::rmdir(ttys.c_str());
    }
    ::rmdir(dir.c_str());
}

} // namespace
