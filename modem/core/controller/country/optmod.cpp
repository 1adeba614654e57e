// Load states of the optional protocol modules.
#include "controller/country/optmod.h"

#include "controller/os/sysdep.h"
#include "controller/stream/strm_adapters.h"
#include "lowspeed/float_section.h"

DriverLoadInfo aDriverLoadInfos[DRIVER_LOAD_INFOS];

namespace
{

struct DriverOps {
    int index;
    int (*load)(void);
    int (*unload)(void);
};

const DriverOps kDrivers[] = {
    {DRIVER_INDEX_FAX, LoadFaxDriver, MakeSureFaxDriverUnloaded},
    {DRIVER_INDEX_K56, LoadK56, MakeSureK56Unloaded},
    {DRIVER_INDEX_V90, LoadV90, MakeSureV90Unloaded},
    {DRIVER_INDEX_TEST, LoadTest, MakeSureTestUnloaded},
};

const DriverOps *ops_of(int index)
{
    for (const DriverOps &d : kDrivers)
        if (d.index == index)
            return &d;
    return nullptr;
}

bool valid(int index)
{
    return index >= 0 && index < DRIVER_LOAD_INFOS;
}

// The loaders run pump and fax code that may touch the float unit.
int call_in_float_section(int (*fn)(void))
{
    unsigned char area[FLOAT_SAVE_AREA_SIZE];
    const unsigned int token = FloatPrefix(area);
    const int result = fn();
    FloatSuffix(token, area);
    return result;
}

} // namespace

extern "C" void InitDriverLoadStates(void)
{
    for (DriverLoadInfo &info : aDriverLoadInfos)
        info = {DRIVER_NONE, 0};
    aDriverLoadInfos[DRIVER_INDEX_V90] = {DRIVER_NOT_LOADED, 1};
    aDriverLoadInfos[DRIVER_INDEX_FAX] = {DRIVER_NOT_LOADED, 0};
}

extern "C" void PreLoadDrivers(void)
{
    for (int i = 0; i < DRIVER_LOAD_INFOS; ++i)
        if (aDriverLoadInfos[i].preload == 1)
            LoadSpecificDriver(i);
}

extern "C" int LoadSpecificDriver(int index)
{
    if (!valid(index) || aDriverLoadInfos[index].state != DRIVER_NOT_LOADED)
        return 0;
    int &state = aDriverLoadInfos[index].state;
    state = DRIVER_BUSY;
    const DriverOps *ops = ops_of(index);
    const int loaded = ops ? call_in_float_section(ops->load) : 0;
    // A connection may have asked for the module while it was loading.
    if (loaded == 1)
        state = state == DRIVER_WANTED ? DRIVER_NEEDED : DRIVER_LOADED;
    else
        state = DRIVER_NOT_LOADED;
    return loaded;
}

extern "C" int UnloadSpecificDriver(int index)
{
    if (!valid(index))
        return 0;
    int &state = aDriverLoadInfos[index].state;
    if (state != DRIVER_LOADED && state != DRIVER_NEEDED)
        return 0;
    const int before = state;
    state = DRIVER_BUSY;
    const DriverOps *ops = ops_of(index);
    const bool unloaded = ops && call_in_float_section(ops->unload) == 0;
    state = unloaded ? DRIVER_NOT_LOADED : before;
    return unloaded ? 1 : 0;
}

extern "C" int RegisterNecessaryDriver(int index)
{
    if (!valid(index))
        return DRIVER_NONE;
    int &state = aDriverLoadInfos[index].state;
    const int old = state;
    if (old == DRIVER_NOT_LOADED || old == DRIVER_BUSY)
        state = DRIVER_WANTED;
    else if (old == DRIVER_LOADED)
        state = DRIVER_NEEDED;
    return old;
}

extern "C" int RegisterUnnecessaryDriver(int index)
{
    if (!valid(index))
        return DRIVER_NONE;
    int &state = aDriverLoadInfos[index].state;
    const int old = state;
    if (old == DRIVER_NEEDED || old == DRIVER_BUSY)
        state = DRIVER_LOADED;
    else if (old == DRIVER_WANTED)
        state = DRIVER_NOT_LOADED;
    return old;
}

extern "C" int UnloadUnnecessaryDrivers(void)
{
    int result = 0;
    for (int i = 0; i < DRIVER_LOAD_INFOS; ++i)
        if (aDriverLoadInfos[i].state == DRIVER_LOADED)
            result = UnloadSpecificDriver(i);
    return result;
}

extern "C" void UnloadAllLoadedDrivers(void)
{
    for (int i = 0; i < DRIVER_LOAD_INFOS; ++i) {
        const int state = aDriverLoadInfos[i].state;
        if (state == DRIVER_LOADED || state == DRIVER_NEEDED || state == DRIVER_BUSY)
            UnloadSpecificDriver(i);
    }
}

extern "C" int ScheduleDriverLoading(int n)
{
    if (n == DRIVER_PRELOAD) {
        PreLoadDrivers();
        return 0;
    }
    return valid(n) ? LoadSpecificDriver(n) : 0;
}

extern "C" int ScheduleDriverUnloading(int n)
{
    if (n == DRIVER_UNLOAD_UNNECESSARY)
        return UnloadUnnecessaryDrivers();
    if (n == DRIVER_UNLOAD_ALL) {
        UnloadAllLoadedDrivers();
        return 0;
    }
    return UnloadSpecificDriver(n);
}

extern "C" const char *LoadDriver(const char *name)
{
    if (!name || name[0] == '\0')
        return nullptr;
    return sysdep_request_module(name) == 0 ? name : nullptr;
}

extern "C" int UnloadDriver(const char *handle)
{
    if (!handle || handle[0] == '\0')
        return -1;
    return sysdep_remove_module(handle);
}
