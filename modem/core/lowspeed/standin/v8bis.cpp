// STAND-IN for the V.8bis signalling: it is not part of the build yet, so
// no exchange can be started.
#include "lowspeed/lowspeed_pumps.h"

extern "C" {

V8bisSession *V8bis_create(uint32_t, uint32_t, uint32_t)
{
    return nullptr;
}

int32_t V8bis_progress(const float *, uint32_t, float *txSamples, uint32_t txCount)
{
    for (uint32_t i = 0; i < txCount; ++i)
        txSamples[i] = 0.0f;
    return V8BIS_TIMEOUT;
}

void V8bis_delete(void) {}
}
