// The fake core as a module that the fax module loads against.
#include "linux24/kernel.h"

int init_module(void)
{
    return 0;
}

void cleanup_module(void) {}
