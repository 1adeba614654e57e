// The controller's tests run on the kernel layer in virtual time: time
// passes only when a test lets it, and the controller's timers then expire
// and run their tasks on the event thread.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_AT_TESTS_CONTROLLER_KERNEL_H
#define MEROVIA_MODEM_CORE_CONTROLLER_AT_TESTS_CONTROLLER_KERNEL_H

#include <gtest/gtest.h>

#include <functional>

#include "controller/os/sysdep.h"
#include "linux24/host.h"
#include "linux24/testing.h"

inline void clock_run_for(unsigned long ms)
{
    linux24::run_for(ms);
}

// The time of day the controller's clock reads, in milliseconds (the
// microsecond clock it comes from is 32 bits wide).
inline unsigned long long clock_now_ms()
{
    unsigned us = 0;
    linux24::call_in_kernel([&] { us = sysdep_get_utime(); });
    return us / 1000u;
}

using linux24::testing::in_kernel;
// Boots a kernel for one test and checks that the test left nothing
// allocated and made no misuse the layer caught.
using linux24::testing::KernelTest;

#endif
