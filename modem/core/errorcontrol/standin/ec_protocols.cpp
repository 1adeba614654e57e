// STAND-IN for the V.42 Annex A pass, the MNP class 5 pass and the V.44
// defaults and state until they exist.  An Annex A set-up ends with the
// link down and no failure, so establishment falls back; the rest does
// nothing.
#include "errorcontrol/ec_engine.h"

void v42anexa(EcEngine *e)
{
    if (e->scm_main_phase == EC_PH_ESTABLISHING && e->estab.ec_estab_phase == 7)
        e->BMRregisters[EC_BMR_LINK] |= EC_LINK_DOWN;
}

void v42cl5(EcEngine *) {}

void V44_InitDefaultData(EcEngine *, uint32_t, uint32_t, uint32_t) {}

void V44_Delete(EcEngine *) {}
