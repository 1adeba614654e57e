// The small C++ runtime kernel-side C++ needs, over the kernel's allocator:
// modules link no C++ library.  Allocation picks the atomic mode by itself
// in interrupt and bottom-half context.  kcxx.map keeps these names inside
// the module.
#include "linux24/kernel.h"

void *operator new(size_t size)
{
    return kmalloc(size, in_interrupt() ? GFP_ATOMIC : GFP_KERNEL);
}

void *operator new[](size_t size)
{
    return kmalloc(size, in_interrupt() ? GFP_ATOMIC : GFP_KERNEL);
}

void operator delete(void *p) noexcept
{
    kfree(p);
}

void operator delete[](void *p) noexcept
{
    kfree(p);
}

void operator delete(void *p, size_t) noexcept
{
    kfree(p);
}

void operator delete[](void *p, size_t) noexcept
{
    kfree(p);
}

extern "C" void __cxa_pure_virtual()
{
    printk(KERN_EMERG "kernel BUG: pure virtual function called\n");
    __builtin_trap();
}
