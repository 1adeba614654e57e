// cvmdm.o as a module: it exports the OS services and nothing else, needs
// only the kernel, and loads and removes modules by name.  This program does
// not link the core's code itself, so a module that uses the services links
// against cvmdm.o.
#include "linux24/host.h"
#include "linux24/kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// Each test boots a fresh linux24 kernel whose module directory holds the test modules, and
// TearDown fails the test if the kernel recorded a fault before shutting it down. One test reads
// the symbols of cvmdm.o from its file without loading it. The other loads cvmdm, calls its
// exported request and remove functions inside the kernel, and follows the sysdep_user module
// through its log lines. Loading order matters there: cvmdm goes in first and can leave only after
// sysdep_user is gone.
class Sysdep : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        linux24::BootOptions o;
        o.module_dir = CVMDM_TEST_MODULE_DIR;
        linux24::boot(o);
        linux24::clear_faults();
        linux24::clear_kernel_log();
    }
    void TearDown() override
    {
        EXPECT_TRUE(linux24::faults().empty());
        linux24::shutdown();
    }
};

TEST_F(Sysdep, ModuleExportsTheServicesAndNeedsOnlyTheKernel)
{
    EXPECT_TRUE(linux24::check_module_file(CVMDM_MODULE).empty());
    std::vector<std::string> exports = linux24::module_exports(CVMDM_MODULE);
    // This loop and the next check the export list from both sides: here a missing service fails,
    // there a surplus symbol does. A new export outside the accepted prefixes has to be added to
    // the second condition.
    for (const char *name : {"sysdep_malloc",      "sysdep_free",           "sysdep_memset",
                             "sysdep_memcpy",      "sysdep_memcmp",         "sysdep_memchr",
                             "sysdep_init_task",   "sysdep_schedule_task",  "sysdep_schedule_event",
                             "sysdep_cancel_task", "sysdep_free_task",      "sysdep_init_timer",
                             "sysdep_add_timer",   "sysdep_del_timer",      "sysdep_free_timer",
                             "sysdep_sleep",       "sysdep_get_utime",      "sysdep_save_flags",
                             "sysdep_cli",         "sysdep_restore_flags",  "sysdep_strlen",
                             "sysdep_strcpy",      "sysdep_strncpy",        "sysdep_strcat",
                             "sysdep_strcmp",      "sysdep_strncmp",        "sysdep_strstr",
                             "sysdep_strchr",      "sysdep_atoi",           "sysdep_isdigit",
                             "sysdep_toupper",     "sysdep_tolower",        "sysdep_sprintf",
                             "sysdep_vsprintf",    "sysdep_request_module", "sysdep_remove_module"})
        EXPECT_NE(std::find(exports.begin(), exports.end(), name), exports.end()) << name;
    for (const std::string &e : exports)
        EXPECT_TRUE(e.rfind("sysdep_", 0) == 0 || e.rfind("Reg", 0) == 0 || e == "init_module" ||
                    e == "cleanup_module" || e == "register_pexan_card" ||
                    e == "unregister_pexan_card" || e == "register_fax" || e == "unregister_fax")
            << "unexpected export " << e;
}

TEST_F(Sysdep, ModulesLoadAndLeaveByName)
{
    ASSERT_TRUE(linux24::insmod(CVMDM_MODULE)) << "cvmdm";
    auto request = linux24::module_function<int(const char *)>("cvmdm", "sysdep_request_module");
    auto remove = linux24::module_function<int(const char *)>("cvmdm", "sysdep_remove_module");
    // Both lookups must succeed before the calls below go through the returned functions.
    ASSERT_TRUE(request && remove);
    int rc = -1;
    linux24::call_in_kernel([&] { rc = request("sysdep_user"); });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(linux24::module_loaded("sysdep_user"));
    EXPECT_TRUE(linux24::log_contains("sysdep_user: atoi=-16"));
    EXPECT_EQ(linux24::rmmod("cvmdm").error, -EBUSY) << "the user links against cvmdm";
    // The module arms a 20 ms timer when it loads, so 50 ms lets it expire and store 7 before the
    // cleanup function prints the value.
    linux24::run_for(50);
    linux24::call_in_kernel([&] { rc = remove("sysdep_user"); });
    EXPECT_EQ(rc, 0);
    linux24::run_until_idle();
    EXPECT_FALSE(linux24::module_loaded("sysdep_user"));
    EXPECT_TRUE(linux24::log_contains("sysdep_user: fired=7"));
    linux24::call_in_kernel([&] { rc = request("no_such_module"); });
    EXPECT_NE(rc, 0);
    // With sysdep_user unloaded nothing links against cvmdm any more, so the removal refused
    // earlier now succeeds.
    EXPECT_TRUE(linux24::rmmod("cvmdm"));
}

} // namespace
