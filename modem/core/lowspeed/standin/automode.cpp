// STAND-IN for the automode answer-tone detector: it is not part of the
// build yet, so no detector can be made.
#include "lowspeed/lowspeed_pumps.h"

extern "C" {

AmodeDetector *amode_create(uint32_t, uint32_t *, uint32_t)
{
    return nullptr;
}

uint32_t amode_process(AmodeDetector *, const float *, uint32_t *, uint32_t, uint32_t)
{
    return 0;
}

void amode_enable_2100_multiple(AmodeDetector *) {}

void amode_delete(AmodeDetector *) {}
}
