// A stand-in optional protocol module for the tests: it only says that it
// came and went.  Built once per name (OPTIONAL_MODULE_NAME).
#include "linux24/kernel.h"

int init_module(void)
{
    printk("<6>" OPTIONAL_MODULE_NAME ": loaded\n");
    return 0;
}

void cleanup_module(void)
{
    printk("<6>" OPTIONAL_MODULE_NAME ": removed\n");
}
