// Stand-in libkesra.
#include "kesra.h"

#include "accel/device.h"
#include "accel/vaultmesh.h"

#include <cstring>
#include <fcntl.h>

using namespace accel;

namespace
{
DeviceSystem *g_devices = nullptr;
DeviceSystem &Devices()
{
    return g_devices ? *g_devices : MachineDevices();
}
} // namespace

void kesra_use_devices(DeviceSystem *devices)
{
    g_devices = devices;
}

extern "C" {

int kesra_open(const char *path)
{
    int fd = Devices().Open(path, O_RDWR);
    return fd >= 0 ? fd + 1 : -1; // handles start at 1
}

int kesra_numDevices_ioctl(int handle, int *count)
{
    if (handle <= 0 || !count)
        return -1;
    int n = 0;
    int result = Devices().Ioctl(handle - 1, kVaultCount, &n);
    if (result < 0)
        return result;
    *count = n;
    return 0;
}

int kesra_stats_ioctl(int handle, int index, uint32_t *counters)
{
    if (handle <= 0 || !counters)
        return -1;
    VaultStatistics stats{};
    stats.device = index;
    int result = Devices().Ioctl(handle - 1, kVaultStatistics, &stats);
    if (result < 0)
        return result;
    std::memcpy(counters, stats.counters, sizeof stats.counters);
    return 0;
}

int kesra_close(int handle)
{
    return handle > 0 ? Devices().Close(handle - 1) : -1;
}

} // extern "C"
