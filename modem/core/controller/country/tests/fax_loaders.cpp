// The fax and V.90 loaders for the country tests, which run without the
// stream layer: the fax module by name, as the adapter loads it, and no pump.
#include "controller/country/optmod.h"
#include "controller/stream/strm_adapters.h"

namespace
{
const char *fax_handle;
}

extern "C" int LoadFaxDriver(void)
{
    if (!fax_handle)
        fax_handle = LoadDriver("cvfax");
    return fax_handle ? 1 : 0;
}

extern "C" int MakeSureFaxDriverUnloaded(void)
{
    if (!fax_handle)
        return 0;
    const int result = UnloadDriver(fax_handle);
    if (result == 0)
        fax_handle = nullptr;
    return result;
}

// No V.90 pump in the country tests.
extern "C" int LoadV90(void)
{
    return 0;
}

extern "C" int MakeSureV90Unloaded(void)
{
    return 0;
}
