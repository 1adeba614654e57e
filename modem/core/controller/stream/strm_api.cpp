// The stream layer's interface toward the controller: the QRBSTRM_
// operations with their instance check, and the wrappers through which the
// stream layer calls the controller's table.
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"

StrmIdentity g_strmId;
uint32_t SelfModemId;
QrbMdmFunc *pQrbMdmFunc;

namespace
{

bool foreign(uint32_t modemId)
{
    return modemId != SelfModemId;
}

} // namespace

// ---------------------------------------------------------------------------
// Controller wrappers.

int QRBMDM_GetQData(int modem, uint8_t *buffer, uint32_t size)
{
    QrbMdmFunc *f = pQrbMdmFunc;
    return f && f->GetQData ? f->GetQData(static_cast<uint32_t>(modem), buffer, size) : 0;
}

int QRBMDM_PutQData(int modem, const uint8_t *buffer, uint32_t count)
{
    QrbMdmFunc *f = pQrbMdmFunc;
    return f && f->PutQData ? f->PutQData(static_cast<uint32_t>(modem), buffer, count) : 0;
}

int QRBMDM_StrmNotification(int modem, uint32_t code, uint32_t argument)
{
    QrbMdmFunc *f = pQrbMdmFunc;
    return f && f->StrmNotification
               ? f->StrmNotification(static_cast<uint32_t>(modem), code, argument)
               : 0;
}

int QRBMDM_LineNotification(int modem, uint32_t code, uint32_t argument)
{
    QrbMdmFunc *f = pQrbMdmFunc;
    return f && f->LineNotification
               ? f->LineNotification(static_cast<uint32_t>(modem), code, argument)
               : 0;
}

int QRBMDM_GetSRegister(int modem, unsigned short reg)
{
    QrbMdmFunc *f = pQrbMdmFunc;
    return f && f->GetSRegister ? f->GetSRegister(static_cast<uint32_t>(modem), reg) : -1;
}

int QRBMDM_PutSRegister(int modem, unsigned short reg, int value)
{
    QrbMdmFunc *f = pQrbMdmFunc;
    return f && f->PutSRegister
               ? f->PutSRegister(static_cast<uint32_t>(modem), reg, static_cast<uint32_t>(value))
               : 1;
}

// ---------------------------------------------------------------------------
// Identity.

uint32_t StrmGetSelfModemId(void)
{
    return SelfModemId;
}
uint32_t STRM_bSlaveModemMode(void)
{
    return g_strmId.slave;
}
uint32_t STRM_bModemBoosterCapsNeeded(void)
{
    return g_strmId.booster;
}

// ---------------------------------------------------------------------------
// The controller's interface.

int32_t QRBSTRM_Get_Version(uint32_t modemId)
{
    return foreign(modemId) ? -1 : QRBSTRM_VERSION;
}

int32_t QRBSTRM_CommInit(const QrbMdmData *data)
{
    if (!data)
        return -1;
    return CommInit(data);
}

int32_t QRBSTRM_CommOpen(uint32_t modemId)
{
    return foreign(modemId) ? -1 : CommOpen();
}

int32_t QRBSTRM_CommClose(uint32_t modemId)
{
    if (foreign(modemId))
        return -1;
    CommClose();
    pQrbMdmFunc = nullptr;
    return 0;
}

int32_t QRBSTRM_CommSetSubmode(uint32_t modemId, uint32_t submode)
{
    if (foreign(modemId))
        return -1;
    STRM_STAT_SetSubmode(submode);
    return 0;
}

int32_t QRBSTRM_CommStart(uint32_t modemId, uint32_t side)
{
    return foreign(modemId) ? -1 : CommStart(side);
}

int32_t QRBSTRM_CommSuspend(uint32_t modemId)
{
    return foreign(modemId) ? -1 : 0;
}
int32_t QRBSTRM_CommResume(uint32_t modemId)
{
    return foreign(modemId) ? -1 : 0;
}

namespace
{

void setMasks(uint32_t bits, uint32_t value)
{
    if (bits & STRM_MASK_TX_DATA)
        SmgrStatus.maskTxData = value;
    if (bits & STRM_MASK_RX_DATA)
        SmgrStatus.maskRxData = value;
    if (bits & STRM_MASK_STREAM_NOTIFY)
        SmgrStatus.maskStreamNotify = value;
    if (bits & STRM_MASK_LINE_NOTIFY)
        SmgrStatus.maskLineNotify = value;
}

} // namespace

int32_t QRBSTRM_CommCallEnable(uint32_t modemId, uint32_t mask)
{
    if (foreign(modemId))
        return -1;
    setMasks(mask, 1);
    return 0;
}

int32_t QRBSTRM_CommCallDisable(uint32_t modemId, uint32_t mask)
{
    if (foreign(modemId))
        return -1;
    setMasks(mask, 0);
    return 0;
}

int32_t QRBSTRM_CommDial(uint32_t modemId, uint32_t dialMode, const char *dialString)
{
    return foreign(modemId) ? -1 : CommDial(dialMode & 0xFF, dialString);
}

int32_t QRBSTRM_CommClearError(uint32_t modemId)
{
    if (foreign(modemId))
        return -1;
    SmgrStatus.lineState = 0;
    return 0;
}

int32_t QRBSTRM_CommSetHook(uint32_t modemId, uint32_t onHook)
{
    if (foreign(modemId))
        return -1;
    if (!g_strmId.opened)
        return 0;
    if (onHook)
        STRM_V8BIS_WithdrawAssumptions();
    int32_t hook = SetHookState(onHook);
    if (onHook)
        HW_SetProp(STRM_HWPROP_CALLBACK, reinterpret_cast<uintptr_t>(&STRM_IRQ_OnInterrupt));
    return hook;
}

int32_t QRBSTRM_CommGetStatus(uint32_t modemId, void *buffer)
{
    if (foreign(modemId) || !buffer)
        return -1;
    return static_cast<int32_t>(STRM_STAT_GetSTAT(buffer));
}

StreamStatus *QRBSTRM_CommGetStatusPtr(uint32_t modemId)
{
    return foreign(modemId) ? nullptr : &SmgrStatus;
}

int32_t QRBSTRM_CommEscape(uint32_t modemId, uint32_t type, uintptr_t argument)
{
    return foreign(modemId) ? -1 : CommEscape(type, argument);
}

int32_t QRBSTRM_FaxClass1(uint32_t modemId, uint32_t command, uintptr_t argument)
{
    if (foreign(modemId))
        return -1;
    // Every command starts from a clear stream state, so that a result
    // equal to the previous command's is reported again.
    STRM_STAT_SetStreamState(0);
    return STRM_FAX_FaxClass1(command, argument);
}

int32_t QRBSTRM_Voice(uint32_t modemId, uint32_t command, uintptr_t a1, uintptr_t a2, uintptr_t a3)
{
    return foreign(modemId) ? -1 : STRM_VCE_Command(command, a1, a2, a3);
}

int32_t QRBSTRM_V8(uint32_t modemId, uint32_t kind, const void *settings)
{
    if (foreign(modemId))
        return -1;
    if (kind == 1)
        StrmV8ProccessATCommand(settings);
    return 0;
}

int32_t QRBSTRM_V80(uint32_t modemId)
{
    return foreign(modemId) ? -1 : 0;
}
int32_t QRBSTRM_V25(uint32_t modemId)
{
    return foreign(modemId) ? -1 : 0;
}

int32_t QRBSTRM_GenericService(uint32_t modemId, uint32_t type, StrmGenericRequest *request)
{
    if (type != STRM_GS_SET_INSTANCE && foreign(modemId))
        return -1;
    switch (type) {
    case STRM_GS_NONE:
        return 0;
    case STRM_GS_SET_PROPERTY:
        if (!request)
            return -1;
        return HW_SetProp(request->property, request->value) ? 0 : -1;
    case STRM_GS_GET_PROPERTY:
        if (!request)
            return -1;
        request->value = static_cast<uint32_t>(HW_GetProp(request->property));
        return 0;
    case STRM_GS_SET_INSTANCE:
        if (!request)
            return -1;
        SelfModemId = request->value;
        g_strmId.slave = 1;
        return 0;
    case STRM_GS_BOOSTER:
        g_strmId.booster = 1;
        return 0;
    default:
        return -1;
    }
}
