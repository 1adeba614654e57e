// A fake of the core's four services the fax module links against, for
// the fax tests: it keeps the registered table, records the calls and
// fails allocations on demand.  Built as a library for unit tests and as
// the test module fake_cvmdm.o (its state is reached through the exported
// fake_core_state).
#ifndef MEROVIA_MODEM_FAX_TESTS_FAKE_CORE_FAKE_CORE_H
#define MEROVIA_MODEM_FAX_TESTS_FAKE_CORE_FAKE_CORE_H

#include "fax_module.h"

extern "C" {

struct FakeCoreState {
    const QrbFaxTable *table; // registered, or null
    int registerCalls;
    int unregisterCalls;
    int allocations; // successful sysdep_malloc calls
    int frees;       // sysdep_free of a non-null pointer
    int atomicAllocations;
    int failAfter; // allocations that still succeed; -1: all
    int fill;      // nonzero: every fresh allocation's bytes are fill & 0xff
};

extern FakeCoreState fake_core_state;
void fake_core_reset(void);

void *sysdep_malloc(unsigned long size);
void sysdep_free(void *p);
}

#endif
