// A fax module for the tests that loads and registers no table: the fax
// adapter's tests register their own scripted table from the test program,
// or none, to see a module that never registers fail the call.
#include "linux24/kernel.h"

int init_module(void)
{
    return 0;
}

void cleanup_module(void) {}
