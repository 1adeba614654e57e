// The core's start and stop with the core linked in: a start whose tty
// driver cannot register stops the registry emulation again.
#include "linux24/host.h"
#include "linux24/kernel.h"
#include "linux24/tty.h"

#include "controller/registry/registry.h"

#include <gtest/gtest.h>

namespace
{

TEST(ModuleStart, FailedTtyRegistrationStopsTheRegistryAgain)
{
    linux24::Kernel kernel;
    static struct tty_driver squatter;
    squatter.magic = TTY_DRIVER_MAGIC;
    squatter.name = "ttySQ";
    squatter.major = 212;
    squatter.num = 1;
    int registered = -1, started = 0, reopened = -1;
    linux24::call_in_kernel([&] {
        registered = tty_register_driver(&squatter);
        started = init_module();
        // A registry left running refuses a second start.
        reopened = reg_init();
        reg_exit();
        tty_unregister_driver(&squatter);
    });
    ASSERT_EQ(registered, 0);
    EXPECT_EQ(started, -1);
    EXPECT_EQ(reopened, 0);

    linux24::call_in_kernel([&] { started = init_module(); });
    ASSERT_EQ(started, 0);
    linux24::call_in_kernel([&] {
        EXPECT_EQ(reg_init(), -1) << "the started core has its registry";
        cleanup_module();
        EXPECT_EQ(reg_init(), 0) << "the stopped core has none";
        reg_exit();
    });
    EXPECT_TRUE(linux24::faults().empty());
}

} // namespace
