// The stream layer's queue array: data and sample queues between the
// controller's task and the per-period path.
#include "controller/stream/strm_internal.h"

QueueDesc Que[STRM_QUEUE_COUNT];

namespace
{

struct QueueSize {
    uint32_t index, size;
};
const QueueSize kQueues[] = {
    {STRM_Q_RAW_RX, 2048},  {STRM_Q_RAW_TX, 2048},  {STRM_Q_SMALL, 128},
    {STRM_Q_RX_DATA, 2048}, {STRM_Q_TX_DATA, 2048},
};

} // namespace

int InitQues(void)
{
    int all = 1;
    for (const QueueSize &q : kQueues)
        if (!CreateQueue(&Que[q.index], 1, q.size, nullptr))
            all = 0;
    return all;
}

void DeleteQues(void)
{
    for (const QueueSize &q : kQueues)
        DeleteQueue(&Que[q.index]);
}

void StrmQueFlush(void)
{
    FlushQueue(&Que[STRM_Q_RAW_TX]);
    FlushQueue(&Que[STRM_Q_SMALL]);
    FlushQueue(&Que[STRM_Q_RX_DATA]);
    FlushQueue(&Que[STRM_Q_TX_DATA]);
    if (SmgrStatus.sampleRoute == 0)
        FlushQueue(&Que[STRM_Q_RAW_RX]);
}
