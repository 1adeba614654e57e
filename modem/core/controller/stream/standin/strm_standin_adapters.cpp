// STAND-IN for the handshake, fax and voice adapters: no pump of theirs
// exists yet.
#include "controller/stream/strm_adapters.h"

void STRM_V8BIS_WithdrawAssumptions(void) {}
void STRM_V8BIS_MarkNotRun(void) {}
void STRM_AUTO_RequireAnswerTone(void) {}
void STRM_V34_ClearRetrainOccurred(void) {}
void StrmV8ProccessATCommand(const void *) {}

// No fax engine: every Class 1 command fails.
int32_t STRM_FAX_FaxClass1(uint32_t, uintptr_t)
{
    return -1;
}
int32_t STRM_VCE_Command(uint32_t, uintptr_t, uintptr_t, uintptr_t)
{
    return -1;
}

// No voice adapter: voice channel 0, handset changes unheard.
uint32_t STRM_VCE_GetVoiceChannel(void)
{
    return 0;
}
void STRM_VCE_HandsetChange(void) {}
