// STAND-IN for ring detection: no detector, an empty ring train.
#include "controller/os/sysdep.h"
#include "controller/stream/standin/strm_standins.h"
#include "controller/stream/strm_internal.h"

void STRM_RING_Init(void) {}
void STRM_RING_Close(void) {}
void STRM_RING_ResetRingTrain(void) {}

void STRM_RING_GetRingTrain(void *record)
{
    // count 0, then one empty entry of two words
    sysdep_memset(record, 0, 3 * sizeof(uint32_t));
}

// No ring detector: its timer never runs.
void ActivateTimerHandler(void *) {}

StandinRing g_standinRing;
void STRM_RING_RingInt(void)
{
    g_standinRing.rings++;
    if (g_standinRing.during)
        g_standinRing.during();
}
