// A pump that is a loadable module of its own (the test pump, K56flex):
// found by the name in a registry string, or its default name, and reached
// through the kernel's inter-module registry under its entry's name, since
// the core cannot link against a module loaded after it.
//
// Contexts: task context (loading and unloading a module sleeps).
#ifndef MEROVIA_MODEM_CONTROLLER_STREAM_STRM_PUMP_MODULE_H
#define MEROVIA_MODEM_CONTROLLER_STREAM_STRM_PUMP_MODULE_H

struct StrmPumpModule {
    const char *entryName;   // in the inter-module registry
    int registryString;      // REG_ID_... of the module's name
    const char *defaultName; // when the registry string is unset
    char loadedName[32];     // empty while no module is loaded by us
};

// The module's entry, the module loaded first when the registry does not
// hold it yet; null when it cannot be had.  Each entry got is given back
// with StrmPumpModulePut.
const void *StrmPumpModuleGet(StrmPumpModule &module);
void StrmPumpModulePut(StrmPumpModule &module);
// Removes the module we loaded: UnloadDriver's answer, 0 when none.
int StrmPumpModuleUnload(StrmPumpModule &module);

#endif
