// The caller-ID adapter: the entries of the caller-ID protocol record, which
// the pump manager creates, runs, watches and deletes like any pump.  The
// receiver gets 0.7 of the country's ring off-time; a good message's lines
// go to the controller from the interrupt path's notification task, nothing
// received within the time ends with the "caller ID ended" stream state.
//
// Contexts: create and delete where the pump manager creates and removes
// pumps; run and the monitor in the sample path (bottom half).
#include "controller/country/country.h"
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_internal.h"
#include "lowspeed/cid.h"
#include "lowspeed/float_section.h"

namespace
{

constexpr uint32_t kBlock = 160;

CidReceiver *receiver;
uint32_t blocks;
uint32_t limitBlocks;
uint32_t ended; // the monitor ended the reception: nothing more is told

void endReception()
{
    ended = 1;
    QRB_HW_StopStream(0);
    STRM_MDM_RemoveDP();
    STRM_STAT_SetMode(STRM_MODE_COMMAND);
}

} // namespace

int32_t STRM_CID_DP_Create(uint32_t, uint32_t)
{
    const int format = QRBMDM_GetSRegister(STRM_CONTROLLER_ID, SREG_CALLER_ID) & 0xFF;
    // 0.7 of the off-time in 20 ms blocks: off-time (us) x 0.000035.
    const int offUs = GetRingCadenceOffTimeInMcs();
    limitBlocks = offUs > 0 ? static_cast<uint32_t>(offUs) / 1000u * 35u / 1000u : 0;
    {
        uint8_t area[FLOAT_SAVE_AREA_SIZE];
        const unsigned int token = FloatPrefix(area);
        receiver = cid_create(receiver, format);
        FloatSuffix(token, area);
    }
    HW_SetProp(STRM_HWPROP_SPEAKER, 0);
    if (receiver) {
        HW_SetProp(STRM_HWPROP_CALLER_ID, 1);
        STRM_STAT_SetMode(STRM_MODE_PUMP);
        blocks = 0;
        ended = 0;
    }
    return 0;
}

int32_t STRM_CID_DP_Run(void *rxSamples, void *txSamples, uint32_t *, uint32_t *, uint32_t *rxCount,
                        uint32_t *txCount, uint32_t *unitsReceived, uint32_t *unitsToSend)
{
    if (unitsReceived)
        *unitsReceived = 0;
    if (unitsToSend)
        *unitsToSend = 0;
    if (!receiver)
        return -1;
    if (rxCount)
        *rxCount = kBlock;
    if (txCount)
        *txCount = kBlock;
    if (ended)
        return CID_CONTINUE;
    if (blocks >= limitBlocks)
        return CID_BAD_CHECKSUM;
    ++blocks;
    return cid_progress(receiver, static_cast<float *>(txSamples),
                        static_cast<const float *>(rxSamples), static_cast<int>(kBlock));
}

int32_t STRM_CID_MonitorCID(int32_t result)
{
    STRM_SREG_ReportDataPumpStatus(static_cast<uint32_t>(result));
    if (result == CID_CONTINUE || ended)
        return 1;
    if (result == CID_RECEIVED) {
        char **lines = receiver ? cid_get_strings(receiver) : nullptr;
        STRM_IRQ_QueueNotificationLines(lines, CID_LINES, CID_LINE_SIZE);
    } else {
        StreamStatus snapshot;
        STRM_STAT_GetSTAT(&snapshot);
        STRM_STAT_ChangeStreamState(&snapshot, STRM_STREAM_CID_ENDED);
    }
    endReception();
    return 1;
}

void STRM_CID_DP_Delete(void)
{
    if (receiver) {
        cid_delete(receiver);
        receiver = nullptr;
    }
    HW_SetProp(STRM_HWPROP_SPEAKER, uSTRM_SREG_GetSpeakerLevel());
    HW_SetProp(STRM_HWPROP_CALLER_ID, 0);
    HW_SetProp(STRM_HWPROP_RING_ENABLE, 1);
    STRM_STAT_SetMode(STRM_MODE_COMMAND);
}
