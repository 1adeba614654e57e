// cvamr as kmodhost runs it on the machine presets of the controller
// families: each card is probed and created, and the host stops cleanly.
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
#include <unistd.h>

extern char **environ;

namespace
{

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CvamrFamilies, KmodhostProbesEachPresetsCard)
{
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
    };
    const char *tmp = getenv("MEROVIA_TEST_TMPDIR");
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
                                         std::string(CARD_TEST_MODULE_DIR) + "/fake_core.o",
                                         std::string(LINUX24_MODULE_DIR) + "/cvamr.o"};
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, klog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t host = -1;
        posix_spawn(&host, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ASSERT_GT(host, 0);
        EXPECT_TRUE(
            merovia::eventually([&] { return read_file(klog).find(c.probe) != std::string::npos; },
                                10, std::chrono::milliseconds(10)))
            << read_file(klog);
        ::kill(host, SIGTERM);
        int status = 0;
        ::waitpid(host, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(klog);
        EXPECT_EQ(read_file(klog).find("refused"), std::string::npos) << read_file(klog);
        ::unlink(klog.c_str());
    }
    ::rmdir(dir.c_str());
}

} // namespace
