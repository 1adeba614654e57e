// Test module: exports a function and a use-count handle; takes an integer
// and a string parameter.
#include "linux24/kernel.h"

// Adds two numbers to a base set at load time, and raises or lowers its own use count on request,
// which decides whether the module may be unloaded.
static int base = 1;
static char *label = const_cast<char *>("none");
MODULE_PARM(base, "i");
MODULE_PARM(label, "s");
MODULE_PARM_DESC(base, "added to every sum");
MODULE_DESCRIPTION("test provider");

extern "C" int provider_add(int a, int b)
{
    return base + a + b;
}
EXPORT_SYMBOL(provider_add);

extern "C" void provider_hold(void)
{
    MOD_INC_USE_COUNT;
}
EXPORT_SYMBOL(provider_hold);

extern "C" void provider_release(void)
{
    MOD_DEC_USE_COUNT;
}
EXPORT_SYMBOL(provider_release);

// Being static, it stays out of the module's symbols; init_module prints its result, 80 for
// base=40.
static int helper_not_exported(int x)
{
    return x * 2;
}

extern "C" int init_module(void)
{
    printk(KERN_INFO "provider: base=%d label=%s twice=%d\n", base, label,
           helper_not_exported(base));
    return 0;
}

extern "C" void cleanup_module(void)
{
    printk(KERN_INFO "provider: gone\n");
}
