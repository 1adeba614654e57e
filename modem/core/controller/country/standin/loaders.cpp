// STAND-IN for the loaders of the optional modules, which belong to the
// K56flex and V.90 adapters and the test-pump adapter (cvtest) until those
// exist.  A module is loaded by name once and removed
// through modprobe -r; the V.90 pump is part of the core and there is none
// yet.
#include "controller/country/optmod.h"
#include "controller/stream/strm_adapters.h"

namespace
{

struct NamedModule {
    const char *name;
    const char *handle;
};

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

extern "C" {
int LoadK56(void)
{
    return load(k56_module);
}
int MakeSureK56Unloaded(void)
{
    return unload(k56_module);
}
int LoadV90(void)
{
    return 0;
}
int MakeSureV90Unloaded(void)
{
    return 0;
}
int LoadTest(void)
{
    return load(test_module);
}
int MakeSureTestUnloaded(void)
{
    return unload(test_module);
}
}
