// Test module: loaded by the requester while the requester starts.
#include "linux24/kernel.h"

extern "C" int requester_value(void);

extern "C" int init_module(void)
{
    printk(KERN_INFO "requested: value=%d\n", requester_value());
    return 0;
}

extern "C" void cleanup_module(void) {}
