// STAND-IN for the V.90 pump: it is not part of the build yet, so no pump
// can be created.
#include "v90pump/v90_pump.h"

extern "C" V90Pump *v90_create(StandAloneDPToStreamXF *)
{
    return nullptr;
}

extern "C" void v90_delete(V90Pump *) {}
