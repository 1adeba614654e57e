// STAND-IN for the interrupt path: accepts the card's events and handles
// none of them.
#include "controller/stream/strm_internal.h"

int32_t STRM_IRQ_OnInterrupt(uintptr_t, uint32_t)
{
    return 0;
}

void STRM_IRQ_ResetVars(void) {}
