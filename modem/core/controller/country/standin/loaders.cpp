// STAND-IN for the loader of the optional module that belongs to the
// test-pump adapter (cvtest) until that adapter loads it itself.  A
// module is loaded by name once and removed through modprobe -r.
#include "controller/country/optmod.h"
#include "controller/stream/strm_adapters.h"

namespace
{

struct NamedModule {
    const char *name;
    const char *handle;
};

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
int LoadTest(void)
{
    return load(test_module);
}
int MakeSureTestUnloaded(void)
{
    return unload(test_module);
}
}
