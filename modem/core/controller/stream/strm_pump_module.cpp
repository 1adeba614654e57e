#include "controller/stream/strm_pump_module.h"
#include "controller/country/optmod.h"
#include "controller/registry/registry.h"
#include "linux24/kernel.h"

const void *StrmPumpModuleGet(StrmPumpModule &module)
{
    const void *entry = inter_module_get(module.entryName);
    if (entry)
        return entry;
    char name[sizeof module.loadedName];
    if (GetRegistryString(module.registryString, name, sizeof(name)) < 0 || name[0] == 0)
        sysdep_strcpy(name, module.defaultName);
    if (!LoadDriver(name))
        return nullptr;
    sysdep_strcpy(module.loadedName, name);
    return inter_module_get(module.entryName);
}

void StrmPumpModulePut(StrmPumpModule &module)
{
    inter_module_put(module.entryName);
}

int StrmPumpModuleUnload(StrmPumpModule &module)
{
    if (module.loadedName[0] == 0)
        return 0;
    const int result = UnloadDriver(module.loadedName);
    if (result == 0)
        module.loadedName[0] = 0;
    return result;
}
