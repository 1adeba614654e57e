// cvamr as kmodhost runs it on the ICH2 preset with its line on the
// exchange program: the PC attaches, the card is probed, and both stop
// cleanly on SIGTERM.
#include "merovia/eventually.h"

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

extern char **environ;

namespace
{

pid_t spawn(const std::vector<std::string> &args, const std::string &output)
{
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool eventually(const std::string &path, const std::string &text)
{
    return merovia::eventually([&] { return read_file(path).find(text) != std::string::npos; }, 10,
                               std::chrono::milliseconds(10));
}

TEST(CvamrOnExchange, KmodhostAttachesThePcAndProbesTheCard)
{
    std::string dir = "/tmp/cvamr-ex-" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    std::string pcs = dir + "/pcs", exlog = dir + "/exchange.log", klog = dir + "/kernel.log";
    pid_t ex = spawn({HWEXCHANGE, "pcs=" + pcs, "pace=real", "log=" + exlog}, dir + "/ex.err");
    ASSERT_TRUE(eventually(dir + "/ex.err", "") && ex > 0);
    for (int i = 0; i < 200 && access(pcs.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pid_t host = spawn({KMODHOST, "--machine", std::string(HW_MACHINE_DIR) + "/ich2.machine",
                        "--exchange", pcs + ":10", "--module-dir", LINUX24_MODULE_DIR,
                        std::string(LINUX24_MODULE_DIR) + "/cvmdm.o", "country_file=/nonexistent",
                        std::string(LINUX24_MODULE_DIR) + "/cvamr.o"},
                       klog);
    ASSERT_GT(host, 0);
    EXPECT_TRUE(eventually(exlog, "10 line attached")) << read_file(exlog);
    EXPECT_TRUE(eventually(
        klog, "amrmo: probe 8086:2446 Intel Corp. 82801BA/BAM AC'97 Modem : ICH card..."))
        << read_file(klog);
    ::kill(host, SIGTERM);
    int status = 0;
    ::waitpid(host, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(klog);
    EXPECT_TRUE(eventually(exlog, "10 line left"));
    ::kill(ex, SIGTERM);
    ::waitpid(ex, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const char *f : {"/exchange.log", "/kernel.log", "/ex.err"})
        ::unlink((dir + f).c_str());
    ::rmdir(dir.c_str());
}

} // namespace
