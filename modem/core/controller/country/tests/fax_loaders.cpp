// The fax, K56flex, V.90 and test-pump loaders for the country tests, which
// run without the stream layer: the modules by name, as their adapters load
// them, and no V.90 pump.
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

// The K56flex module by name, as its adapter loads it.
namespace
{
const char *k56_handle;
}

extern "C" int LoadK56(void)
{
    if (!k56_handle)
        k56_handle = LoadDriver("cvk56");
    return k56_handle ? 1 : 0;
}

extern "C" int MakeSureK56Unloaded(void)
{
    if (!k56_handle)
        return 0;
    const int result = UnloadDriver(k56_handle);
    if (result == 0)
        k56_handle = nullptr;
    return result;
}

// The test pump's module by name, as its adapter loads it.
namespace
{
const char *test_handle;
}

extern "C" int LoadTest(void)
{
    if (!test_handle)
        test_handle = LoadDriver("cvtest");
    return test_handle ? 1 : 0;
}

extern "C" int MakeSureTestUnloaded(void)
{
    if (!test_handle)
        return 0;
    const int result = UnloadDriver(test_handle);
    if (result == 0)
        test_handle = nullptr;
    return result;
}
