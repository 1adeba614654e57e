// mrvldr: installs the boot manager on this machine.
#include "installer.h"

int main(int argc, char **argv)
{
    real_system os;
    return run_installer(argc, argv, os);
}
