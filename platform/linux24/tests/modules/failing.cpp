// Test module: its start fails.
#include "linux24/kernel.h"

extern "C" int init_module(void)
{
    printk(KERN_ERR "failing: no device\n");
    return -ENODEV;
}

extern "C" void cleanup_module(void) {}
