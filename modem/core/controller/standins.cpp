// STAND-IN: weak definitions of the core functions that the country
// parameters, the optional-module loading and the deferred events call but
// that other parts of the core provide (controller S-registers, stream-layer
// hardware properties, float sections, pump and fax adapters, event
// handlers).  Each behaves as its part does when nothing is there yet; the
// real definition replaces it at link time once its part is linked into the
// module.  Remove a stand-in when its part lands: in a static library the
// weak definition could otherwise be taken without the real one.
#include "controller/country_peers.h"
#include "controller/events.h"
#include "controller/optmod.h"
#include "controller/optmod_peers.h"

#define STANDIN extern "C" __attribute__((weak))

// No controller table registered yet.
STANDIN int QRBMDM_GetSRegister(int, unsigned short)
{
    return -1;
}
STANDIN int QRBMDM_PutSRegister(int, unsigned short, int)
{
    return 1;
}
// No hardware instance open.
STANDIN int HW_SetProp(unsigned int, unsigned int)
{
    return 0;
}
STANDIN unsigned int HW_GetProp(unsigned int)
{
    return 0;
}

// The unit holds no live state: nothing to save.
STANDIN unsigned int FloatPrefix(void *)
{
    return 8;
}
STANDIN void FloatSuffix(unsigned int, void *) {}

namespace
{

// A module known by name: loaded once, removed through modprobe -r.
struct NamedModule {
    const char *name;
    const char *handle;
};

NamedModule fax_module = {"cvfax", nullptr};
NamedModule k56_module = {"cvk56", nullptr};
NamedModule test_module = {"cvtest", nullptr};

int load(NamedModule &m)
{
    if (!m.handle)
        m.handle = LoadDriver(m.name);
    return m.handle ? 1 : 0;
}

int unload(NamedModule &m)
{
    if (!m.handle)
        return 0;
    const int result = UnloadDriver(m.handle);
    if (result == 0)
        m.handle = nullptr;
    return result;
}

} // namespace

STANDIN int LoadFaxDriver(void)
{
    return load(fax_module);
}
STANDIN int MakeSureFaxDriverUnloaded(void)
{
    return unload(fax_module);
}
STANDIN int LoadK56(void)
{
    return load(k56_module);
}
STANDIN int MakeSureK56Unloaded(void)
{
    return unload(k56_module);
}
// The V.90 pump is part of the core; there is none yet.
STANDIN int LoadV90(void)
{
    return 0;
}
STANDIN int MakeSureV90Unloaded(void)
{
    return 0;
}
STANDIN int LoadTest(void)
{
    return load(test_module);
}
STANDIN int MakeSureTestUnloaded(void)
{
    return unload(test_module);
}

STANDIN void DataPumpReplacementHandler(void *) {}
STANDIN void Stream_LineStateNotificationHandler(void *) {}
STANDIN void ActivateTimerHandler(void *) {}
STANDIN void STRM_CALL_Clear(void *) {}
