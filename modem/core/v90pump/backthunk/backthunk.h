// The pump back-thunk StandAloneDPToStreamXF: the one object through which
// a stand-alone data pump (the V.90 pump and the loadable K56flex and test
// modules) reaches the rest of the core.  It holds nothing but its 147
// virtual operations, in the order of backthunk_table.h, and has no base.
// The stream layer creates the one instance and defines the operations
// (controller/stream/strm_v90.cpp, which links every routine they reach);
// the V.90 pump's parts call it through pBackwardThunk.
//
// Contexts: the operations run in the context of the pump that calls them:
// the stream layer's per-block processing (bottom half, inside its float
// section) or its create, delete and command paths.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_BACKTHUNK_BACKTHUNK_H
#define MEROVIA_MODEM_CORE_V90PUMP_BACKTHUNK_BACKTHUNK_H

#include <stdint.h>

#include "controller/os/kobject.h"
#include "v34pump/v90_targets.h"
#include "v90pump/backthunk/backthunk_table.h"

typedef struct tagDILUnPacker tagDILUnPacker;

struct StandAloneDPToStreamXF final {
    // From the core's memory (null when none is left), without making
    // KernelObject a base: the object is its table and nothing else.
    static void *operator new(size_t size) noexcept { return KernelObject::operator new(size); }
    static void operator delete(void *p) noexcept { KernelObject::operator delete(p); }

#define V90BT_DECLARE_F(slot, op, R, target, N, TYPES)                                             \
    virtual R op(V90BT_MAP(V90BT_PARAM, N, TYPES));
#define V90BT_DECLARE_D(slot, op, R, variable) virtual R op();
#define V90BT_DECLARE_C(slot, op, R, source, N, TYPES)                                             \
    virtual R op(V90BT_MAP(V90BT_PARAM, N, TYPES));
    V90_BACKTHUNK_TABLE(V90BT_DECLARE_F, V90BT_DECLARE_D, V90BT_DECLARE_C)
#undef V90BT_DECLARE_F
#undef V90BT_DECLARE_D
#undef V90BT_DECLARE_C
};

// The back-thunk the stream layer handed to the V.90 pump (null before):
// every V.90 part reaches the core through it.
extern StandAloneDPToStreamXF *pBackwardThunk;
// Stores the back-thunk and answers it (also for the tests, which hand the
// parts an instance of their own).
StandAloneDPToStreamXF *SetBackwardThunk(StandAloneDPToStreamXF *thunk);

#endif
