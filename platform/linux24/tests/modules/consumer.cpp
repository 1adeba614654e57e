// Test module: links against the provider's export at load time.
#include "linux24/kernel.h"

extern "C" int provider_add(int a, int b);

extern "C" int init_module(void)
{
    printk(KERN_NOTICE "consumer: sum=%d\n", provider_add(2, 3));
    return 0;
}

extern "C" void cleanup_module(void) {}
