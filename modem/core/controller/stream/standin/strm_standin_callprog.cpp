// STAND-IN for call progress: keeps the dial it was given and stores it in
// the status record as the adapter does, but runs no call progress (no
// line state ever follows).
#include "controller/stream/standin/strm_standins.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"

StandinCallProgress g_standinCallProgress;

int32_t STRM_CALL_Create(uint32_t, const char *number, void *context)
{
    StandinCallProgress &c = g_standinCallProgress;
    const uint32_t *params = static_cast<const uint32_t *>(context);
    c.creates++;
    c.mode = params ? params[0] : 0;
    sysdep_strncpy(c.number, number ? number : "", sizeof(c.number) - 1);
    c.number[sizeof(c.number) - 1] = 0;
    STRM_STAT_SetDialNum(number, c.mode);
    STRM_STAT_SetDialRequest(1);
    return 0;
}

void STRM_CALL_Clear(void *)
{
    g_standinCallProgress.clears++;
    STRM_STAT_SetDialRequest(0);
    STRM_STAT_SetCallProgStarted(0);
}

uint32_t IsV8BisRequired(void)
{
    return g_standinCallProgress.v8bisRequired;
}
void AcknowledgeV8BisRequirement(void)
{
    g_standinCallProgress.v8bisRequired = 0;
}
