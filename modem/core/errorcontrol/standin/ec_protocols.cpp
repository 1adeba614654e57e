// STAND-IN for the V.44 defaults and state until they exist.
#include "errorcontrol/ec_engine.h"

void V44_InitDefaultData(EcEngine *, uint32_t, uint32_t, uint32_t) {}

void V44_Delete(EcEngine *) {}
