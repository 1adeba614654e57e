// STAND-IN for call progress until it exists: keeps the dial it was given
// and stores it in the status record as the adapter does, and then behaves
// as a dead line does.  With dial-tone detection (result-code set 2 or 4 and
// a dial-tone wait) no dial tone comes within the wait: line state "no dial
// tone".  Otherwise the dial goes on blind: a dial string ending in ';' is
// dialled and the dial continues; any other hears no answer and ends with
// "no carrier" after the no-answer time-out (S7).  The result is reported
// from a timer, as call progress reports from the sample path.
#include "controller/country/country.h"
#include "controller/country/events.h"
#include "controller/stream/standin/strm_standins.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"

StandinCallProgress g_standinCallProgress;

namespace
{

sysdep_timer *deadLine;
uint32_t pendingState;

bool finalState(uint32_t state)
{
    return state != STRM_LINE_DIAL_CONTINUES;
}

// Bottom half: the dead line's answer.
void deadLineExpired(unsigned long)
{
    const uint32_t state = pendingState;
    pendingState = STRM_LINE_NONE;
    if (state == STRM_LINE_NONE)
        return;
    StreamStatus snapshot;
    STRM_STAT_GetSTAT(&snapshot);
    if (finalState(state)) {
        STRM_STAT_SetCallProgStarted(0);
        event_schedule(EVENT_DELETE_CALLPROG, nullptr);
    }
    STRM_STAT_ChangeLineState(&snapshot, state);
}

void stopDeadLine()
{
    pendingState = STRM_LINE_NONE;
    if (deadLine) {
        sysdep_del_timer(deadLine);
        sysdep_free_timer(deadLine);
        deadLine = nullptr;
    }
}

// Blind: result-code sets 0, 1 and 3 detect no dial tone, nor does a
// dial-tone wait of 0.
bool blindDial()
{
    const int set = QRBMDM_GetSRegister(STRM_CONTROLLER_ID, SREG_RESULT_SET);
    return set == 0 || set == 1 || set == 3 || GetDialToneWaitTime() == 0;
}

} // namespace

int32_t STRM_CALL_Create(uint32_t length, const char *number, void *context)
{
    StandinCallProgress &c = g_standinCallProgress;
    const uint32_t *params = static_cast<const uint32_t *>(context);
    c.creates++;
    c.mode = params ? params[0] : 0;
    sysdep_strncpy(c.number, number ? number : "", sizeof(c.number) - 1);
    c.number[sizeof(c.number) - 1] = 0;
    STRM_STAT_SetDialNum(number, c.mode);
    STRM_STAT_SetDialRequest(1);

    stopDeadLine();
    unsigned long seconds = 0;
    if (!blindDial()) {
        pendingState = STRM_LINE_NO_DIALTONE;
        seconds = static_cast<unsigned long>(GetDialToneWaitTime());
    } else if (number && length > 0 && number[length - 1] == ';') {
        pendingState = STRM_LINE_DIAL_CONTINUES;
    } else {
        pendingState = STRM_LINE_NO_CARRIER;
        seconds = static_cast<unsigned long>(GetNoAnswerTimeOut());
    }
    deadLine = sysdep_init_timer(deadLineExpired, 0);
    if (deadLine)
        sysdep_add_timer(deadLine, seconds * 1000u);
    return 0;
}

void STRM_CALL_Clear(void *)
{
    g_standinCallProgress.clears++;
    stopDeadLine();
    STRM_STAT_SetDialRequest(0);
    STRM_STAT_SetCallProgStarted(0);
    // A next call starts from no line state, so its result is told again.
    StreamStatus *status = STRM_STAT_GetSTATPtr();
    unsigned long flags;
    sysdep_save_flags(&flags);
    sysdep_cli();
    status->lineState = STRM_LINE_NONE;
    status->prevLineState = STRM_LINE_NONE;
    sysdep_restore_flags(&flags);
}

uint32_t IsV8BisRequired(void)
{
    return g_standinCallProgress.v8bisRequired;
}
void AcknowledgeV8BisRequirement(void)
{
    g_standinCallProgress.v8bisRequired = 0;
}

// One silent period: the received block is read and dropped, a block of
// silence goes out.
void STRM_CALL_Progress(void)
{
    int16_t block[160] = {};
    HW_Read(block, 160);
    sysdep_memset(block, 0, sizeof(block));
    HW_Write(block, 160);
    g_standinCallProgress.periods++;
}

uint32_t STRM_CALL_IsBlindDial(void)
{
    return 0;
}
