// cvmdm.o loaded and unloaded as insmod and rmmod do: its start lines, its
// parameters, ttyCV coming and going with it, and a start whose tty driver
// cannot register.
#include "linux24/host.h"
#include "linux24/kernel.h"
#include "linux24/testing.h"
#include "linux24/tty.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

using linux24::testing::eventually;

bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

class CvmdmModule : public linux24::testing::TtyKernelTest
{
  protected:
    void SetUp() override
    {
        TtyKernelTest::SetUp();
        // A module the test leaves loaded is unloaded at the kernel's stop.
        check_allocations = false;
    }
    std::string tty_path() const { return TtyKernelTest::tty_path("ttyCV0"); }
};

TEST_F(CvmdmModule, LoadBringsUpTtyCVAndUnloadTakesItAway)
{
    ASSERT_TRUE(linux24::insmod(CVMDM_MODULE));
    EXPECT_TRUE(linux24::log_contains("cvmdm: country set is 0xb5 (USA)."));
    EXPECT_TRUE(exists(tty_path()));
    EXPECT_EQ(linux24::module_use_count("cvmdm"), 0);

    // Without a card the port does not open: the program's terminal goes
    // away, and the log says why.
    int fd = ::open(tty_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(
        eventually([] { return linux24::log_contains("cvmdm: no modem card is registered"); }));
    EXPECT_TRUE(eventually([&] {
        char c;
        ssize_t n = ::read(fd, &c, 1);
        return n == 0 || (n < 0 && errno == EIO);
    }));
    ::close(fd);
    EXPECT_TRUE(eventually([] { return linux24::module_use_count("cvmdm") == 0; }));

    // An open ttyCV over the simulated card holds the module.
    ASSERT_TRUE(linux24::insmod(SIMCARD_MODULE));
    fd = ::open(tty_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(eventually([] { return linux24::module_use_count("cvmdm") >= 1; }));
    EXPECT_FALSE(linux24::rmmod("cvmdm"));
    // rmmod sees the close the program has made.
    ::close(fd);

    ASSERT_TRUE(linux24::rmmod("simcard"));
    ASSERT_TRUE(linux24::rmmod("cvmdm"));
    EXPECT_FALSE(exists(tty_path()));
    EXPECT_EQ(linux24::alloc_stats().live, live_at_start()) << "the core left memory behind";
}

// A country file that is not there never fails the load: the built-in
// record stays.
TEST_F(CvmdmModule, ParametersReachTheCountrySelection)
{
    std::string missing = tty_dir() + "/no-such-country.dat";
    ASSERT_TRUE(linux24::insmod(CVMDM_MODULE, {"country=GERMANY", "country_file=" + missing}));
    EXPECT_TRUE(linux24::log_contains("cannot open country file `" + missing + "'"));
    EXPECT_TRUE(linux24::log_contains("country set is 0xb5 (USA)."));
    EXPECT_TRUE(exists(tty_path()));
    ASSERT_TRUE(linux24::rmmod("cvmdm"));

    EXPECT_FALSE(linux24::insmod(CVMDM_MODULE, {"country_code=abc"}));
    EXPECT_FALSE(linux24::module_loaded("cvmdm"));
}

// Another driver holds major 212: the start fails, and the registry
// emulation and the controller it made are gone again.
TEST_F(CvmdmModule, FailedTtyRegistrationLeavesNothingBehind)
{
    static struct tty_driver squatter;
    squatter.magic = TTY_DRIVER_MAGIC;
    squatter.name = "ttySQ";
    squatter.major = 212;
    squatter.num = 1;
    int rc = -1;
    linux24::call_in_kernel([&] { rc = tty_register_driver(&squatter); });
    ASSERT_EQ(rc, 0);
    unsigned long live = linux24::alloc_stats().live;

    linux24::LoadResult r = linux24::insmod(CVMDM_MODULE);
    EXPECT_FALSE(r);
    EXPECT_FALSE(linux24::module_loaded("cvmdm"));
    EXPECT_TRUE(linux24::log_contains("cvtty: cvtty: couldn't register the tty driver, err=-16"));
    EXPECT_EQ(linux24::alloc_stats().live, live) << "the failed start left memory behind";
    EXPECT_FALSE(exists(tty_path()));

    linux24::call_in_kernel([&] { rc = tty_unregister_driver(&squatter); });
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(linux24::insmod(CVMDM_MODULE));
    EXPECT_TRUE(exists(tty_path()));
    ASSERT_TRUE(linux24::rmmod("cvmdm"));
}

} // namespace
