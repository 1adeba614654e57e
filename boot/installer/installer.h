// The mrvldr program: command line, the passes over the configuration text,
// the map file and the boot sectors, in that order.  main() hands it the
// arguments and the system to work on; the result is the exit status.
#pragma once

#include "system.h"

int run_installer(int argc, char **argv, operating_system &os);
