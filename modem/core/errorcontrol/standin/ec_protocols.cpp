// STAND-IN for establishment, the LAPM and V.42 Annex A passes, the MNP
// class 5 pass and the compression slot until they exist: establishment
// falls back at once, as against a peer without error control (a buffered
// link where fallback is allowed, else a reset); the passes and the
// compression slot do nothing.
#include "errorcontrol/ec_engine.h"

void init_ec_estab(EcEngine *) {}

void ec_estab(EcEngine *e)
{
    fallback(e);
}

void v42(EcEngine *) {}

void v42anexa(EcEngine *) {}

void v42cl5(EcEngine *) {}

void V42CompressFunction(EcEngine *) {}

void InitV42CompressFunction(EcEngine *, uint32_t, uint32_t, uint32_t) {}

void ClearV42CompressFunction(EcEngine *) {}
