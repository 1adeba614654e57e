// STAND-IN for the phase-3/4 transmitter's object until its part is built:
// so far it holds only the MP and MP' that the transmitter sends, which the
// MP writers (phase34/v34_mp.h) fill.  The transmitter's own object embeds
// the templates the same way, so the back-thunk's MP operations keep
// handing the writers the address of `mp_templates`.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_STANDIN_TX_PHASE_3_4_STANDIN_H
#define MEROVIA_MODEM_CORE_V34PUMP_STANDIN_TX_PHASE_3_4_STANDIN_H

#include "v34pump/phase34/v34_mp.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tx_phase_3_4_obj_t {
    mp_templates_t mp_templates;
} tx_phase_3_4_obj_t;

#ifdef __cplusplus
}
#endif

#endif
