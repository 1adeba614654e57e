// The install program: copies files into place with their mode, owner,
// group and (optionally) times, strips them, backs up what it replaces and
// makes directories.  main() hands it the arguments and the system to work
// on; the result is the exit status.  Fatal errors end the process.
#pragma once

#include "system.h"

int run_install(int argc, char **argv, coppice::operating_system &os);
