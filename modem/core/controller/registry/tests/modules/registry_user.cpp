// Test module that reads and writes the registry through cvmdm's exports, as
// the card driver does with its "HWDriver" options and "Info." texts.
#include "linux24/kernel.h"

#include "controller/registry/registry.h"

extern "C" int init_module(void)
{
    VParametersKey hw("HWDriver");
    VDNKey dn;
    dn.sWrite(0, "Info.AC", "Not present");
    printk(KERN_INFO "registry_user: Opt.Audio=%lu\n", hw.dwGet("Opt.Audio", 0));
    return 0;
}

extern "C" void cleanup_module(void) {}
