// cvamr as kmodhost runs it on the ICH2 preset with its line on the
// exchange program: the PC attaches, the card is probed, and both stop
// cleanly on SIGTERM.
#include "process_rig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

using proc::eventually_in;
using proc::read_file;
using proc::spawn;

TEST(CvamrOnExchange, KmodhostAttachesThePcAndProbesTheCard)
{
    // The process id keeps runs going on at the same time out of each other's files.
    std::string dir = "/tmp/cvamr-ex-" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    std::string pcs = dir + "/pcs", exlog = dir + "/exchange.log", klog = dir + "/kernel.log";
    pid_t ex = spawn({HWEXCHANGE, "pcs=" + pcs, "pace=real", "log=" + exlog}, dir + "/ex.err");
    ASSERT_TRUE(eventually_in(dir + "/ex.err", "") && ex > 0);
    // Waits up to 200 times 10 ms, about 2 seconds, for the exchange to create the path that
    // kmodhost is given next. A timeout is not reported here; it shows in the checks that follow.
    for (int i = 0; i < 200 && access(pcs.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The number after the colon is the line that the exchange's log names in "10 line attached".
    // The core comes before cvamr.o, which binds to its symbols.
    pid_t host = spawn({KMODHOST, "--machine", std::string(HW_MACHINE_DIR) + "/ich2.machine",
                        "--exchange", pcs + ":10", "--module-dir", LINUX24_MODULE_DIR,
                        std::string(LINUX24_MODULE_DIR) + "/cvmdm.o", "country_file=/nonexistent",
                        std::string(LINUX24_MODULE_DIR) + "/cvamr.o"},
                       klog);
    ASSERT_GT(host, 0);
    EXPECT_TRUE(eventually_in(exlog, "10 line attached")) << read_file(exlog);
    EXPECT_TRUE(eventually_in(
        klog, "amrmo: probe 8086:2446 Intel Corp. 82801BA/BAM AC'97 Modem : ICH card..."))
        << read_file(klog);
    ::kill(host, SIGTERM);
    int status = 0;
    ::waitpid(host, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(klog);
    // The exchange is still running at this point, so it can notice the PC leaving and log it.
    EXPECT_TRUE(eventually_in(exlog, "10 line left"));
    ::kill(ex, SIGTERM);
    ::waitpid(ex, &status, 0);
    // A process killed by SIGTERM's default action has WIFEXITED false, so this passes only if the
    // program handles the signal and exits with 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const char *f : {"/exchange.log", "/kernel.log", "/ex.err"})
        ::unlink((dir + f).c_str());
    ::rmdir(dir.c_str());
}

} // namespace
