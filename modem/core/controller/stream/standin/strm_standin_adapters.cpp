// STAND-IN for the handshake, automode and V.90 adapters: no
// pump of theirs exists yet.
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_proto.h"

void STRM_V8BIS_WithdrawAssumptions(void) {}
void STRM_V8BIS_MarkNotRun(void) {}
void STRM_AUTO_RequireAnswerTone(void) {}
void STRM_V34_ClearRetrainOccurred(void) {}
void StrmV8ProccessATCommand(const void *) {}

// No automode detector: V.8 chooses the pump; no status is kept from it.
uint32_t STRM_AUTO_Create(uint32_t)
{
    return STRM_DP_V8;
}
void STRM_AUTO_Delete(void) {}
int32_t STRM_AUTO_Monitor(int32_t status)
{
    return status;
}

// No V.90 or V.34 adapter: no capability, no fall-back, no K56flex.
uint32_t STRM_V90_GetCapability(void)
{
    return 0;
}
void STRM_V90_SetPTCSize(uint32_t) {}
uint32_t STRM_V90_IsFallbackToV34Requested(void)
{
    return 0;
}
uint32_t STRM_V34_IsK56Enabled(void)
{
    return 0;
}
