// The chipstat deliverable: its main over this machine's devices.
#include "tools.h"

int main(int argc, char **argv)
{
    return crypto::ChipstatMain(argc, argv, accel::MachineDevices());
}
