// Optional protocol modules of the modem core (fax `cvfax`, K56flex
// `cvk56`, V.90, test `cvtest`): their load states by protocol index of the
// data-pump table, loading on demand and unloading when no connection needs
// them.
//
// Callers: the module start and end, the data-pump manager and the pump
// adapters.  Loading and unloading run in task context (the module loader
// may sleep); the Register* functions only change states.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_COUNTRY_OPTMOD_H
#define MEROVIA_MODEM_CORE_CONTROLLER_COUNTRY_OPTMOD_H

#ifdef __cplusplus
extern "C" {
#endif

#define DRIVER_LOAD_INFOS 19

// Load states.
enum {
    DRIVER_NONE = 0,       // no loadable module for this index
    DRIVER_NOT_LOADED = 1, // loadable, not loaded
    DRIVER_LOADED = 2,     // loaded, not needed
    DRIVER_NEEDED = 3,     // loaded and needed
    DRIVER_BUSY = 4,       // loading or unloading under way
    DRIVER_WANTED = 5,     // needed while not loaded
};

// Protocol indices with a module.
enum {
    DRIVER_INDEX_FAX = 7,
    DRIVER_INDEX_K56 = 12,
    DRIVER_INDEX_V90 = 15,
    DRIVER_INDEX_TEST = 17,
};

// ScheduleDriverLoading / ScheduleDriverUnloading: all indices at once.
#define DRIVER_PRELOAD 1000
#define DRIVER_UNLOAD_UNNECESSARY 1000
#define DRIVER_UNLOAD_ALL 1001

struct DriverLoadInfo {
    int state;
    int preload;
};
extern struct DriverLoadInfo aDriverLoadInfos[DRIVER_LOAD_INFOS];

void InitDriverLoadStates(void);
void PreLoadDrivers(void);
// 1 when the module was loaded; 0 when the index was not in state 1 or the
// loader failed (the index returns to state 1 and may be tried again).
int LoadSpecificDriver(int index);
// 1 when the module was unloaded; 0 otherwise (the state is kept).
int UnloadSpecificDriver(int index);
// A connection needs / no longer needs the module; both answer the old state.
int RegisterNecessaryDriver(int index);
int RegisterUnnecessaryDriver(int index);
int UnloadUnnecessaryDrivers(void);
void UnloadAllLoadedDrivers(void);
int ScheduleDriverLoading(int n);
int ScheduleDriverUnloading(int n);

// A module by name: the handle is the name itself, null when the kernel
// could not load it.  UnloadDriver answers -1 for a null handle or an empty
// name, else the result of starting "/sbin/modprobe -r".
const char *LoadDriver(const char *name);
int UnloadDriver(const char *handle);

#ifdef __cplusplus
}
#endif

#endif
