// Stream status record, its line and stream state machines and the deferred
// delivery of their notifications to the controller.
#include "controller/country/events.h"
#include "controller/stream/strm_internal.h"

StreamStatus SmgrStatus;
uint32_t bModemsConnected;
// There is a single slot: a newer change overwrites one not yet delivered. Its sequence number,
// compared with deliveredSequence, tells whether anything is waiting.
StrmNotifyDesc g_strmNotifyDesc;

namespace
{

char DialNumber[STRM_DIAL_NUMBER_SIZE];
uint32_t DialMode;
// Sequence number of the last notification handed to the controller.
uint32_t deliveredSequence;

// Fills the one descriptor and schedules its delivery.
void postNotification(uint32_t code, StrmNotifyTarget target, uint32_t argument)
{
    {
        // The fields and the sequence number change together under the mask, so the handler cannot
        // copy a half-filled descriptor. The scope ends before the event is scheduled.
        StrmIrqMask mask;
        g_strmNotifyDesc.code = code;
        g_strmNotifyDesc.target = target;
        g_strmNotifyDesc.argument = argument;
        g_strmNotifyDesc.sequence++;
    }
    if (!event_schedule(EVENT_LINE_STATE_NOTIFICATION, &g_strmNotifyDesc)) {
        // Without its event the change cannot be delivered; it must not
        // count as pending either.
        StrmIrqMask mask;
        deliveredSequence = g_strmNotifyDesc.sequence;
    }
}

} // namespace

void STRM_STAT_ModemInit(void)
{
    StreamStatus &s = SmgrStatus;
    s.mode = STRM_MODE_NONE;
    s.side = 0;
    s.lineState = 1;
    s.streamState = 0;
    s.prevLineState = 1;
    s.prevStreamState = 0;
    s.modemActive = 0;
    s.reserved84 = 0;
    s.hook = 1;
    // Nonzero lets notifications through, despite the names. With zero here,
    // STRM_STAT_ChangeStreamState does nothing and STRM_STAT_ChangeLineState records the state but
    // posts nothing.
    s.maskTxData = s.maskRxData = s.maskStreamNotify = s.maskLineNotify = 0;
    for (int i = 0; i < 2; ++i) {
        s.reservedA[i] = s.reservedB[i] = 0;
        s.streamRate[i] = s.samplesPerBlock[i] = 0;
    }
    s.controllerPresent = 1;
    s.callProgressStarted = 0;
    s.dialRequest = 0;
}

void STRM_STAT_Init(void)
{
    STRM_STAT_ModemInit();
}

uint32_t STRM_STAT_GetSTAT(void *buffer)
{
    // The buffer must hold a whole StreamStatus. The copy serves as the snapshot that the two
    // change functions compare against.
    sysdep_memcpy(buffer, &SmgrStatus, sizeof(SmgrStatus));
    return 1;
}

StreamStatus *STRM_STAT_GetSTATPtr(void)
{
    return &SmgrStatus;
}

uint32_t STRM_STAT_SetMode(uint32_t mode)
{
    SmgrStatus.mode = mode;
    // Setting the mode wipes the submode and both states, so a submode has to be set after the
    // mode, not before it.
    SmgrStatus.submode = STRM_SUBMODE_NONE;
    SmgrStatus.lineState = 0;
    SmgrStatus.streamState = 0;
    return mode;
}

uint32_t STRM_STAT_SetSubmode(uint32_t submode)
{
    SmgrStatus.submode = submode;
    SmgrStatus.lineState = 0;
    SmgrStatus.streamState = 0;
    return submode;
}

uint32_t STRM_STAT_SetLineState(uint32_t state)
{
    if (SmgrStatus.lineState == state)
        return 0;
    // Only a real change moves the previous state, so it keeps the last different one. Nothing is
    // posted to the controller from here.
    SmgrStatus.prevLineState = SmgrStatus.lineState;
    SmgrStatus.lineState = static_cast<uint16_t>(state);
    return 1;
}

uint32_t STRM_STAT_SetStreamState(uint32_t state)
{
    // Unlike the line state, this shifts even when the state is the same: setting one state twice
    // leaves previous and current equal.
    SmgrStatus.prevStreamState = SmgrStatus.streamState;
    SmgrStatus.streamState = static_cast<uint16_t>(state);
    return state;
}

uint32_t STRM_STAT_SetSide(uint32_t side)
{
    return SmgrStatus.side = side;
}
uint32_t STRM_STAT_SetHook(uint32_t hook)
{
    return SmgrStatus.hook = hook;
}
uint32_t STRM_STAT_SetDP(uint32_t record)
{
    return SmgrStatus.dataPump = record;
}
uint32_t STRM_STAT_SetV42(uint32_t v42)
{
    return SmgrStatus.v42 = v42;
}
uint32_t STRM_STAT_MTLMDMPresent(uint32_t present)
{
    return SmgrStatus.controllerPresent = present;
}
uint32_t STRM_STAT_SetModemActive(uint32_t active)
{
    return SmgrStatus.modemActive = active;
}
uint32_t STRM_STAT_SetDialRequest(uint32_t request)
{
    return SmgrStatus.dialRequest = request;
}
uint32_t STRM_STAT_GetDP(void)
{
    return SmgrStatus.dataPump;
}
uint32_t STRM_STAT_GetSide(void)
{
    return SmgrStatus.side;
}

uint32_t STRM_STAT_SetCallProgStarted(uint32_t started)
{
    StrmIrqMask mask;
    return SmgrStatus.callProgressStarted = started;
}

void STRM_STAT_SetStreamRate(uint32_t direction, uint32_t rate)
{
    if (direction < 4)
        SmgrStatus.streamRate[direction] = rate;
}

void STRM_STAT_SetStreamSampleNo(uint32_t direction, uint32_t count)
{
    if (direction < 4)
        SmgrStatus.samplesPerBlock[direction] = count;
}

void STRM_STAT_SetDataInjectionRoute(uint32_t route)
{
    SmgrStatus.sampleRoute = route;
    // STRM_SYNT_bSamplesForDataPumpAvailable sets this flag when the injection queue runs dry and
    // then gives the pump nothing. Setting the route, even to the same value, is what lets
    // injection start again.
    SmgrStatus.injectionUnderrun = 0;
}

void STRM_STAT_SetDialNum(const char *number, uint32_t mode)
{
    // A null number leaves an empty string, and a long one is cut so that the final zero still
    // fits.
    uint32_t n = 0;
    if (number)
        while (n < STRM_DIAL_NUMBER_SIZE - 1 && number[n]) {
            DialNumber[n] = number[n];
            ++n;
        }
    DialNumber[n] = 0;
    DialMode = mode & 0xFF;
}

const char *STRM_STAT_GetDialNum(void)
{
    return DialNumber;
}
uint32_t STRM_STAT_GetDialMode(void)
{
    return DialMode;
}

void STRM_EVNT_ActivateDataPump(void)
{
    StrmIrqMask mask;
    SmgrStatus.modemActive = 1;
}

int STRM_STAT_ChangeStreamState(const StreamStatus *snapshot, uint32_t code)
{
    // This compares the code as the caller gave it, before the translation below.
    if (code == snapshot->streamState || !snapshot->maskStreamNotify)
        return 0;
    // Without adaptive answer the configured pump decides what a connection means: a fax
    // connection on a non-fax pump becomes a disconnection, and a data connection on the fax pump
    // becomes a fax answer. The translated code is what gets stored and posted.
    if (!bSTRM_SREG_GetAdaptiveAnswerModeSetting()) {
        uint32_t pump = uSTRM_SREG_GetDataPump();
        if (code == STRM_STREAM_FAX_CONNECT && pump != PUMP_FAX)
            code = STRM_STREAM_DISCONNECTED;
        else if (code == STRM_STREAM_CONNECTED && pump == PUMP_FAX)
            code = STRM_STREAM_FAX_ANSWER;
    }
    STRM_STAT_SetStreamState(code);
    postNotification(code, QRBMDM_StrmNotification, 0);
    return 1;
}

int STRM_STAT_ChangeLineState(const StreamStatus *snapshot, uint32_t code)
{
    // Ring passes even when it repeats, so that each ring can notify the controller.
    if (code == snapshot->lineState && code != STRM_LINE_RING)
        return 0;
    // Checked against the live record, so a repeated ring does not overwrite the previous state
    // with ring itself.
    if (code != SmgrStatus.lineState) {
        SmgrStatus.prevLineState = SmgrStatus.lineState;
        SmgrStatus.lineState = static_cast<uint16_t>(code);
    }
    if (!snapshot->maskLineNotify)
        return 0;
    postNotification(code, QRBMDM_LineNotification, snapshot->prevLineState);
    return 1;
}

void STRM_STAT_PostStreamNotification(uint32_t code)
{
    // Posts only: the stream state, the notify mask and the pump translation are all left out.
    postNotification(code, QRBMDM_StrmNotification, 0);
}

uint32_t STRM_STAT_NotificationPending(void)
{
    StrmIrqMask mask;
    // Tested for inequality, not order, so a wrap of the counter does no harm.
    return g_strmNotifyDesc.sequence != deliveredSequence ? 1 : 0;
}

void Stream_LineStateNotificationHandler(void *descriptor)
{
    StrmNotifyDesc *desc = static_cast<StrmNotifyDesc *>(descriptor);
    if (!desc)
        return;
    // Deliver the newest change; a change that arrives while the controller
    // handles one is delivered in the next round.  Each round takes a fresh
    // copy with interrupts off, and a change already delivered (an event
    // that ran again for it) is not repeated.
    for (;;) {
        // A local copy lets the callback run outside the masked scope while a new change
        // overwrites the descriptor. If changes 5 and 6 are both posted before this runs, only 6
        // is delivered.
        StrmNotifyDesc now;
        {
            StrmIrqMask mask;
            now = *desc;
            if (now.sequence == deliveredSequence)
                return;
            // Marked before the callback runs, so a change posted from inside it has a new number
            // and the loop picks it up.
            deliveredSequence = now.sequence;
        }
        // Set before the callback, so that the controller already sees the new value when it is
        // called.
        bModemsConnected = (now.code == STRM_STREAM_CONNECTED);
        if (now.target)
            now.target(STRM_CONTROLLER_ID, now.code, now.argument);
    }
}
