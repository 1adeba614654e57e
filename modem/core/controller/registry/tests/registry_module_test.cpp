// cvmdm.o exports the registry functions, and a module loaded after it links
// against them.  This program does not link the core's code itself.
#include "linux24/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

TEST(RegistryModule, CvmdmExportsTheRegistryFunctions)
{
    std::vector<std::string> exports = linux24::module_exports(CVMDM_MODULE);
    for (const char *name : {"RegOpenKey", "RegCreateKey", "RegQueryValueEx", "RegSetValueEx",
                             "RegEnumValue", "RegCloseKey"})
        EXPECT_NE(std::find(exports.begin(), exports.end(), name), exports.end()) << name;
    // The module's start and stop stay inside the core.
    for (const char *name : {"reg_init", "reg_exit", "GetRegistryString"})
        EXPECT_EQ(std::find(exports.begin(), exports.end(), name), exports.end()) << name;
}

TEST(RegistryModule, ACardLikeModuleLinksAgainstThem)
{
    EXPECT_TRUE(linux24::check_module_file(REGISTRY_USER_MODULE, {CVMDM_MODULE}).empty());
    std::vector<std::string> alone = linux24::check_module_file(REGISTRY_USER_MODULE);
    EXPECT_NE(std::find(alone.begin(), alone.end(), "needs RegQueryValueEx"), alone.end());

    linux24::Kernel kernel;
    ASSERT_TRUE(linux24::insmod(CVMDM_MODULE));
    linux24::LoadResult user = linux24::insmod(REGISTRY_USER_MODULE);
    ASSERT_TRUE(user) << user.message;
    // The core's start opened the registry: the built-in tree's value.
    EXPECT_TRUE(linux24::log_contains("registry_user: Opt.Audio=2"));
    EXPECT_TRUE(linux24::rmmod("registry_user"));
    EXPECT_TRUE(linux24::rmmod("cvmdm"));
    EXPECT_TRUE(linux24::faults().empty());
}

} // namespace
