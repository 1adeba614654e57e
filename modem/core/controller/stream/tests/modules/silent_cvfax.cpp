// A fax module for the adapter's tests that loads and registers no table,
// so the test's own table (registered from the test) is the one the core
// finds, or none at all.
#include "linux24/kernel.h"

int init_module(void)
{
    printk("<6>cvfax: loaded\n");
    return 0;
}

void cleanup_module(void)
{
    printk("<6>cvfax: removed\n");
}
