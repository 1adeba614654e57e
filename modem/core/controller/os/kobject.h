// Allocation of the controller's objects from the core's OS services, so
// that kernel-side C++ needs no global operator new or delete.  A failed
// allocation makes the new-expression answer null (no exceptions here).
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_OS_KOBJECT_H
#define MEROVIA_MODEM_CORE_CONTROLLER_OS_KOBJECT_H

#include <stddef.h>

#include "controller/os/sysdep.h"

struct KernelObject {
    static void *operator new(size_t size) noexcept { return sysdep_malloc(size); }
    static void operator delete(void *p) noexcept { sysdep_free(p); }
    static void *operator new[](size_t) noexcept = delete;
    static void operator delete[](void *) noexcept = delete;
};

#endif
