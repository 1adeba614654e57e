/*
 * Every service works on the one global fake_core_state, which tests preset and read back;
 * fake_core_reset returns it to no table and unlimited allocations. Registration calls are counted
 * before their checks, so refused ones count too, while allocations and frees count only for real
 * memory, which lets the two be compared for leaks.
 */
#include "tests/fake_core/fake_core.h"

#include "linux24/kernel.h"

// Declared before the definitions, so the names leave the module.
EXPORT_SYMBOL(register_fax);
EXPORT_SYMBOL(unregister_fax);
EXPORT_SYMBOL(sysdep_malloc);
EXPORT_SYMBOL(sysdep_free);
EXPORT_SYMBOL(fake_core_state);

extern "C" {

FakeCoreState fake_core_state = {nullptr, 0, 0, 0, 0, 0, -1, 0};

void fake_core_reset(void)
{
    fake_core_state = FakeCoreState{nullptr, 0, 0, 0, 0, 0, -1, 0};
}

int register_fax(const QrbFaxTable *table)
{
    ++fake_core_state.registerCalls;
    if (fake_core_state.table)
        return -1;
    fake_core_state.table = table;
    return 0;
}

int unregister_fax(const QrbFaxTable *table)
{
    ++fake_core_state.unregisterCalls;
    if (!table || fake_core_state.table != table)
        return -1;
    fake_core_state.table = nullptr;
    return 0;
}

void *sysdep_malloc(unsigned long size)
{
    // Zero is never decremented: a failAfter of 2 allows two tries, then every later call gets
    // null. Negative values skip both tests.
    if (fake_core_state.failAfter == 0)
        return nullptr;
    if (fake_core_state.failAfter > 0)
        --fake_core_state.failAfter;
    const bool atomic = in_interrupt();
    void *p = kmalloc(size, atomic ? GFP_ATOMIC : GFP_KERNEL);
    if (p) {
        if (fake_core_state.fill)
            for (unsigned long i = 0; i < size; ++i)
                static_cast<unsigned char *>(p)[i] =
                    static_cast<unsigned char>(fake_core_state.fill & 0xff);
        ++fake_core_state.allocations;
        if (atomic)
            ++fake_core_state.atomicAllocations;
    }
    return p;
}

void sysdep_free(void *p)
{
    if (!p)
        return;
    ++fake_core_state.frees;
    kfree(p);
}
}
