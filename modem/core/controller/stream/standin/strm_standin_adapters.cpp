// STAND-IN for the handshake and automode adapters: no pump of theirs
// exists yet.
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_proto.h"

void STRM_AUTO_RequireAnswerTone(void) {}
void StrmV8ProccessATCommand(const void *) {}

// No automode detector: V.8 chooses the pump; no status is kept from it.
uint32_t STRM_AUTO_Create(uint32_t)
{
    return STRM_DP_V8;
}
void STRM_AUTO_Delete(void) {}
uint32_t STRM_AUTO_TakeAnswerToneFlag(void)
{
    return 0;
}
int32_t STRM_AUTO_Monitor(int32_t status)
{
    return status;
}
