// Test module: a global object with a constructor, which a kernel module
// may not have (nothing would run it before init_module).
#include "linux24/kernel.h"

namespace
{

struct Announcer {
    Announcer() { printk(KERN_INFO "constructor: ran\n"); }
};

Announcer announcer;

} // namespace

extern "C" int init_module(void)
{
    printk(KERN_INFO "constructor: init_module\n");
    return 0;
}

extern "C" void cleanup_module(void) {}
