// Descriptor queues: byte rings shared between the controller's task and the
// per-period sample path, and used the same way by the hardware layer and the
// error-control engine.  Every operation that moves an index runs with
// interrupts masked, so one producer and one consumer on a uniprocessor may
// use a queue at the same time from task and bottom-half context.
//
// The module depends only on the OS services (allocation, interrupt flags).
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_STREAM_QUEUE_H
#define MEROVIA_MODEM_CORE_CONTROLLER_STREAM_QUEUE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Seven words.  Invariants: read, write < size; used = size - freeBytes;
// the queued bytes start at read and wrap at size.
typedef struct QueueDesc {
    uint32_t size;
    uint8_t *buffer;
    uint32_t read;
    uint32_t write;
    uint32_t freeBytes;
    uint32_t ownsBuffer; // 1 = allocated by CreateQueue
    uint32_t reserved;
} QueueDesc;

// allocate != 0: the queue allocates and owns its buffer; else `buffer` is
// used as it is.  1 on success, 0 (size and free 0) without a buffer.
int CreateQueue(QueueDesc *q, int allocate, uint32_t size, uint8_t *buffer);
void DeleteQueue(QueueDesc *q);

// Writes `length` bytes; without room nothing is written and the answer is
// 0.  With `force` the oldest bytes are dropped to make room.
uint16_t PutQue(QueueDesc *q, const uint8_t *data, uint32_t length, int force);
// Reads `length` bytes, or with `partial` everything queued when fewer are
// there; 0 when nothing was read.
uint16_t GetQue(QueueDesc *q, uint8_t *buffer, uint32_t length, int partial);

// For data written into or read from the buffer in place.
void SimulatePutQue(QueueDesc *q, uint32_t length);
void SimulateGetQue(QueueDesc *q, uint32_t length);

uint32_t FlushQueue(QueueDesc *q);
uint32_t GetQueAvailableSize(const QueueDesc *q); // free bytes
int IsQueueEmpty(const QueueDesc *q);
int IsQueueFull(const QueueDesc *q);

#ifdef __cplusplus
}
#endif

#endif
