// STAND-IN for the loaders of the optional modules that belong to the
// K56flex adapter and the test-pump adapter (cvtest) until those exist.  A
// module is loaded by name once and removed through modprobe -r.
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
int LoadTest(void)
{
    return load(test_module);
}
int MakeSureTestUnloaded(void)
{
    return unload(test_module);
}
}
