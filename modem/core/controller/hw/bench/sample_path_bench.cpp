// Wall time per simulated minute of the 9600 Hz sample path: the simulated
// card's periods through "MI" and "MO" with a stream that reads and writes
// one period each time.
#include "controller/hw/hw_instance.h"
#include "controller/hw/simcard/simcard.h"
#include "controller/registry/registry.h"
#include "linux24/host.h"

#include <chrono>
#include <cstdio>

namespace
{
void *hw;
int32_t onInterrupt(uintptr_t, uint32_t flags)
{
    if (flags & QRBHAL_EVENT_PERIOD) {
        int16_t s[160] = {};
        qrbhal.HW_Read(hw, s, 160);
        qrbhal.HW_Write(hw, s, 160);
    }
    return 0;
}
} // namespace

int main()
{
    linux24::boot(linux24::BootOptions{});
    linux24::call_in_kernel([] {
        reg_init();
        simcard_start();
        hw = qrbhal.HW_Create(nullptr, 0);
        STARTPARAM sp = {8000, 160, 1, 0, 0, 1, 0, 0, 1, 0, 2, 0};
        qrbhal.HW_SetProp(hw, 5, reinterpret_cast<uintptr_t>(&onInterrupt));
        qrbhal.HW_Start(hw, &sp);
    });
    const int minutes = 3;
    auto start = std::chrono::steady_clock::now();
    linux24::run_for(minutes * 60000);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("9600 Hz sample path: %.3f s of wall time per simulated minute (%u periods)\n",
                s / minutes, simcard_periods());
    linux24::call_in_kernel([] {
        qrbhal.HW_Destroy(hw);
        simcard_stop();
        reg_exit();
    });
    linux24::shutdown();
    return 0;
}
