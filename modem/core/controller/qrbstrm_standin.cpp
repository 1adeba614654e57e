// STAND-IN stream layer, linked only into builds that do not have the real
// one yet: it accepts every call of the controller and reports a line that
// stays idle (on hook, no ring, no connection).  Nothing is ever notified.
#include "controller/qrbstrm.h"
#include "controller/sysdep.h"

namespace {

// Keeps one status record, one modem id and an opened flag as the whole state of the layer.
// QRBSTRM_CommInit records the id, and the calls that take an id compare against it and answer -1
// on a mismatch. Of the calls that follow, only open, close, the mask calls and the hook call
// change anything; many others just answer 0. Callers see the state as a copy or through a direct
// pointer.
StreamStatus standin_status;
uint32_t standin_id;
bool standin_opened;

// Until QRBSTRM_CommInit stores an id, the static variable holds 0, so 0 is the one id accepted.
bool foreign(uint32_t id)
{
    return id != standin_id;
}

// Clears the whole record first, which also drops the mask words set by QRBSTRM_CommCallEnable,
// then fills in the fields whose idle value must be set explicitly.
void reset_status()
{
    sysdep_memset(&standin_status, 0, sizeof(standin_status));
    standin_status.mode = STRM_MODE_COMMAND;
    standin_status.submode = STRM_SUBMODE_IDLE;
    standin_status.lineState = 1;
    standin_status.prevLineState = 1;
    standin_status.hook = 1;
    standin_status.controllerPresent = 1;
}

}  // namespace

extern "C" {

int32_t QRB_INIT_Initialize(void)
{
    reset_status();
    return 1;
}
int32_t QRB_INIT_Exit(void) { return 1; }
int32_t QRBSTRM_Get_Version(uint32_t id) { return foreign(id) ? -1 : QRBSTRM_VERSION; }
int32_t QRBSTRM_CommInit(const QrbMdmData *data)
{
    if (data == 0)
        return -1;
    standin_id = data->modemId;
    reset_status();
    return 0;
}
int32_t QRBSTRM_CommOpen(uint32_t id)
{
    if (foreign(id))
        return -1;
    standin_opened = true;
    return 0;
}
int32_t QRBSTRM_CommClose(uint32_t id)
{
    if (foreign(id))
        return -1;
    standin_opened = false;
    reset_status();
    return 0;
}
int32_t QRBSTRM_CommSetSubmode(uint32_t id, uint32_t) { return foreign(id) ? -1 : 0; }
int32_t QRBSTRM_CommStart(uint32_t id, uint32_t) { return foreign(id) ? -1 : 0; }
int32_t QRBSTRM_CommSuspend(uint32_t id) { return foreign(id) ? -1 : 0; }
int32_t QRBSTRM_CommResume(uint32_t id) { return foreign(id) ? -1 : 0; }
int32_t QRBSTRM_CommCallEnable(uint32_t id, uint32_t mask)
{
    if (foreign(id))
        return -1;
    // Bit i of the mask selects the i-th 32-bit word counted from maskTxData, so the four mask
    // words must stay adjacent and in this order in StreamStatus. A mask of 5 sets words 0 and 2
    // and leaves the others as they were.
    uint32_t *words = &standin_status.maskTxData;
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i))
            words[i] = 1;
    return 0;
}
int32_t QRBSTRM_CommCallDisable(uint32_t id, uint32_t mask)
{
    if (foreign(id))
        return -1;
    // Uses the same bit-to-word mapping as QRBSTRM_CommCallEnable; the two must change together.
    uint32_t *words = &standin_status.maskTxData;
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i))
            words[i] = 0;
    return 0;
}
int32_t QRBSTRM_CommDial(uint32_t id, uint32_t, const char *) { return foreign(id) ? -1 : 0; }
int32_t QRBSTRM_CommClearError(uint32_t id) { return foreign(id) ? -1 : 0; }
int32_t QRBSTRM_CommSetHook(uint32_t id, uint32_t onHook)
{
    if (foreign(id))
        return -1;
    // Before the line is opened the request is accepted but the hook state stays as it was.
    if (!standin_opened)
        return 0;
    // Any nonzero argument is stored as 1, and the stored value is also the answer: 1 for on hook,
    // 0 for off hook.
    standin_status.hook = onHook ? 1 : 0;
    return (int32_t)standin_status.hook;
}
int32_t QRBSTRM_CommGetStatus(uint32_t id, void *buffer)
{
    if (foreign(id) || buffer == 0)
        return -1;
    sysdep_memcpy(buffer, &standin_status, sizeof(standin_status));
    return 1;
}
// Hands out the live record, not a copy, so later hook, mask and reset changes show through the
// pointer.
StreamStatus *QRBSTRM_CommGetStatusPtr(uint32_t id) { return foreign(id) ? 0 : &standin_status; }
int32_t QRBSTRM_CommEscape(uint32_t id, uint32_t, uintptr_t) { return foreign(id) ? -1 : 0; }
int32_t QRBSTRM_FaxClass1(uint32_t id, uint32_t, uintptr_t) { return foreign(id) ? -1 : 0; }
int32_t QRBSTRM_Voice(uint32_t id, uint32_t, uintptr_t, uintptr_t, uintptr_t)
{
    return foreign(id) ? -1 : 0;
}
int32_t QRBSTRM_V8(uint32_t id, uint32_t, const void *) { return foreign(id) ? -1 : 0; }
int32_t QRBSTRM_V80(uint32_t id) { return foreign(id) ? -1 : 0; }
int32_t QRBSTRM_V25(uint32_t id) { return foreign(id) ? -1 : 0; }
int32_t QRBSTRM_GenericService(uint32_t id, uint32_t type, StrmGenericRequest *)
{
    if (type != STRM_GS_SET_INSTANCE && foreign(id))
        return -1;
    return -1;  // no hardware behind the stand-in
}
uint32_t StrmGetSelfModemId(void) { return standin_id; }
uint32_t STRM_bSlaveModemMode(void) { return 0; }
uint32_t STRM_bModemBoosterCapsNeeded(void) { return 0; }

}
