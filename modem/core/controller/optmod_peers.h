// What the optional-module loading uses of the rest of the core: the
// loaders and unloaders of the pump and fax adapters (a loader answers 1
// when its module is present, an unloader 0 when the module is gone) and
// the float sections around them.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_OPTMOD_PEERS_H
#define MEROVIA_MODEM_CORE_CONTROLLER_OPTMOD_PEERS_H

#ifdef __cplusplus
extern "C" {
#endif

int LoadFaxDriver(void);
int MakeSureFaxDriverUnloaded(void);
int LoadK56(void);
int MakeSureK56Unloaded(void);
int LoadV90(void);
int MakeSureV90Unloaded(void);
int LoadTest(void);
int MakeSureTestUnloaded(void);

// A float section: the caller's save area of at least 108 bytes.
unsigned int FloatPrefix(void *area);
void FloatSuffix(unsigned int token, void *area);

#ifdef __cplusplus
}
#endif

#endif
