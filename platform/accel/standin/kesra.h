// Stand-in for the chip maker's library libkesra of the VaultMesh chips:
// the four calls chipstat makes, over the accelerator device seam.
#pragma once

#include <cstdint>

namespace accel
{
class DeviceSystem;
}

extern "C" {
// A handle greater than 0, or a negative value.
int kesra_open(const char *path);
int kesra_numDevices_ioctl(int handle, int *count);
// Fills the 14 counters (56 bytes) of device `index` (from 0); negative on
// failure.
int kesra_stats_ioctl(int handle, int index, uint32_t *counters);
int kesra_close(int handle);
}

// Stand-in only: the devices the library works on (this machine's by
// default).
void kesra_use_devices(accel::DeviceSystem *devices);
