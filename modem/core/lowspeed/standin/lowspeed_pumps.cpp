// STAND-IN for the V.32/V.32bis pumps, which are not built yet: no pump
// can be created, so the adapters' creation fails and the protocol record
// reports it.  The other entries are
// never reached without an object.
#include "lowspeed/lowspeed_pumps.h"

extern "C" {

V32Modem *V32_create(V32Modem *, const V32Config *, const char *)
{
    return nullptr;
}
int32_t V32_modem(V32Modem *, const uint32_t *, float *, const float *, uint32_t *, uint32_t *,
                  uint32_t *)
{
    return 0;
}
void V32_status(V32Modem *, V32Status *) {}
void V32_control(V32Modem *, const V32Control *) {}
void V32_delete(V32Modem *) {}
}
