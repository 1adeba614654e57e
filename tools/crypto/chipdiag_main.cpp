// The chipdiag deliverable: its main over this machine's devices.
#include "tools.h"

int main(int argc, char **argv)
{
    return crypto::ChipdiagMain(argc, argv, accel::MachineDevices());
}
