// STAND-IN for ring detection: no detector, an empty ring train.
#include "controller/strm_neighbours.h"
#include "controller/sysdep.h"

void STRM_RING_Init(void) {}
void STRM_RING_Close(void) {}
void STRM_RING_ResetRingTrain(void) {}

void STRM_RING_GetRingTrain(void *record)
{
    // count 0, then one empty entry of two words
    sysdep_memset(record, 0, 3 * sizeof(uint32_t));
}
