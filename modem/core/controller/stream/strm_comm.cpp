// The controller exchange of the per-period path: transmit data taken from
// the controller into a stream queue, received data handed to it, at most
// 1280 bytes per call and again until nothing moves.
//
// Contexts: the per-period path (bottom half); the controller's data
// entries are called directly from there.
#include "controller/stream/strm_internal.h"

namespace
{

constexpr uintptr_t kFlowDataHandedOver = 1;
constexpr uintptr_t kFlowTransmitFull = 2;

uint8_t readBuffer[STRM_COMM_CHUNK];
uint8_t writeBuffer[STRM_COMM_CHUNK];

uint32_t smaller(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

} // namespace

uint32_t STRM_MDM_ReadCommPortData(const StreamStatus *status, QueueDesc *queue)
{
    if (!status->maskTxData)
        return 0;
    uint32_t total = 0;
    for (;;) {
        uint32_t room = smaller(GetQueAvailableSize(queue), STRM_COMM_CHUNK);
        if (room == 0)
            break;
        int got = QRBMDM_GetQData(STRM_CONTROLLER_ID, readBuffer, room);
        if (got <= 0)
            break;
        uint32_t n = smaller(static_cast<uint32_t>(got), room);
        if (PutQue(queue, readBuffer, n, 0) != n) {
            HW_SetProp(STRM_HWPROP_FLOW_CONTROL, kFlowTransmitFull);
            break;
        }
        total += n;
    }
    return total;
}

uint32_t STRM_MDM_WriteCommPortData(const StreamStatus *status, QueueDesc *queue)
{
    if (!status->maskRxData)
        return 0;
    int room = QRBMDM_PutQData(STRM_CONTROLLER_ID, nullptr, 0);
    if (room <= 0)
        return 0;
    uint32_t n =
        GetQue(queue, writeBuffer, smaller(static_cast<uint32_t>(room), STRM_COMM_CHUNK), 1);
    if (n == 0)
        return 0;
    int accepted = QRBMDM_PutQData(STRM_CONTROLLER_ID, writeBuffer, n);
    if (accepted <= 0)
        return 0;
    HW_SetProp(STRM_HWPROP_FLOW_CONTROL, kFlowDataHandedOver);
    return static_cast<uint32_t>(accepted);
}

uint32_t STRM_MDM_FlushCommPortData(const StreamStatus *status, QueueDesc *queue)
{
    uint32_t total = 0;
    for (;;) {
        uint32_t n = STRM_MDM_WriteCommPortData(status, queue);
        if (n == 0)
            break;
        total += n;
    }
    return total;
}
