// The mains of the accelerator tools that reach devices, over the device
// seam (the deliverables pass this machine's; the tests an emulated one).
#pragma once

#include "accel/device.h"

namespace crypto
{

int ChipdiagMain(int argc, char **argv, accel::DeviceSystem &devices);
int ChipstatMain(int argc, char **argv, accel::DeviceSystem &devices);
int QexloadMain(int argc, char **argv, accel::DeviceSystem &devices);

} // namespace crypto
