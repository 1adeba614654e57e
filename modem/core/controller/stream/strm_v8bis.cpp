// The V.8bis adapter (record 13): it runs the V.8bis exchange and keeps
// whether V.8bis ran in this call and what it allowed (K56flex, V.90),
// read by the V.8 and V.34 adapters; its monitor turns the pump's status
// into the permissions and the next record, and its deletion has the
// K56flex module loaded when allowed.
//
// Contexts: the controller's task (hook changes) and the sample path
// (the monitor).
#include "controller/stream/strm_v8bis.h"
#include "controller/country/optmod.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"
#include "controller/stream/strm_lowspeed.h"
#include "controller/stream/strm_proto.h"
#include "lowspeed/lowspeed_pumps.h"

namespace
{

uint32_t ran;
uint32_t k56Allowed;
uint32_t v90Allowed = 1;

} // namespace

void STRM_V8BIS_WithdrawAssumptions(void)
{
    k56Allowed = 0;
    v90Allowed = 1;
}

void STRM_V8BIS_MarkNotRun(void)
{
    ran = 0;
}

void STRM_V8BIS_NoteCreated(void)
{
    ran = 1;
    k56Allowed = 0;
    v90Allowed = 0;
}

uint32_t STRM_V8BIS_HasRun(void)
{
    return ran;
}
uint32_t STRM_V8BIS_IsK56Allowed(void)
{
    return k56Allowed;
}
uint32_t STRM_V8BIS_IsV90Allowed(void)
{
    return v90Allowed;
}

int32_t MonitorV8BIS(int32_t status)
{
    STRM_SREG_ReportDataPumpStatus(static_cast<uint32_t>(status));
    const uint32_t allows = STRM_V8BIS_Permissions(status);
    if (allows & STRM_V8BIS_ALLOWS_K56)
        k56Allowed = 1;
    if (allows & STRM_V8BIS_ALLOWS_V90)
        v90Allowed = 1;
    if (status != 0)
        STRM_MDM_ReplaceDataPump(STRM_V8BIS_NextRecord(bSTRM_SREG_GetAutoModeSetting()));
    return status;
}

void STRM_V8BIS_ScheduleK56Loading(void)
{
    if (k56Allowed && aDriverLoadInfos[DRIVER_INDEX_K56].state != DRIVER_NONE)
        ScheduleDriverLoading(DRIVER_INDEX_K56);
}

int32_t STRM_V8BIS_Create(uint32_t mode, uint32_t)
{
    const uint32_t setting = uSTRM_SREG_GetDataPump();
    const uint32_t allowV90 =
        setting == PUMP_V90 || setting == PUMP_V90_ALTERNATE || setting == PUMP_K56FLEX_OR_V90 ? 1
                                                                                               : 0;
    const uint32_t allowK56 = setting == PUMP_K56FLEX || setting == PUMP_K56FLEX_OR_V90 ? 1 : 0;
    if (!V8bis_create(mode ? 1 : 0, allowV90, allowK56))
        return -1;
    STRM_V8BIS_NoteCreated();
    return 0;
}

int32_t STRM_V8BIS_main(void *rxSamples, void *txSamples, uint32_t *, uint32_t *, uint32_t *rxCount,
                        uint32_t *txCount, uint32_t *unitsReceived, uint32_t *unitsToSend)
{
    *unitsReceived = 0;
    *unitsToSend = 0;
    return V8bis_progress(static_cast<const float *>(rxSamples), *rxCount,
                          static_cast<float *>(txSamples), *txCount);
}

void STRM_V8BIS_Delete(void)
{
    V8bis_delete();
    STRM_V8BIS_ScheduleK56Loading();
}
