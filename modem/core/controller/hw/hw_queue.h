// The hardware layer's byte pipes: its own descriptor queues (six words,
// a signed in-place put, one saved-flag word shared by all of them), the
// pipe classes over a card's buffer (VQueue) or their own (VSmallQueue).
// The queue functions carry the stream layer's names but live in their own
// namespace, so both sets sit in the one module.
//
// Callers: the hardware instance and its converters, from the controller's
// task and from the card's bottom half; every index change runs with
// interrupts masked.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_HW_HW_QUEUE_H
#define MEROVIA_MODEM_CORE_CONTROLLER_HW_HW_QUEUE_H

#include <stdint.h>

#include "controller/os/kobject.h"

namespace hwq
{

struct QueueDesc {
    uint32_t size;
    uint8_t *buffer;
    uint32_t read;
    uint32_t write;
    uint32_t freeBytes;
    uint32_t ownsBuffer;
};

extern unsigned long _QueSemaphore_flags;

int CreateQueue(QueueDesc *q, int allocate, uint32_t size, uint8_t *buffer);
void DeleteQueue(QueueDesc *q);
uint16_t PutQue(QueueDesc *q, const uint8_t *data, uint32_t length, int force);
uint16_t GetQue(QueueDesc *q, uint8_t *buffer, uint32_t length, int partial);
// A negative length gives room back, at most the queued bytes.
void SimulatePutQue(QueueDesc *q, int32_t length);
void SimulateGetQue(QueueDesc *q, uint32_t length);
uint32_t FlushQueue(QueueDesc *q);
uint32_t GetQueAvailableSize(const QueueDesc *q);

} // namespace hwq

class VQueue;
typedef void (*VQueueNotify)(uint32_t value, uint32_t bytes, VQueue *queue);

class VVirtualQueue : public KernelObject
{
  public:
    virtual ~VVirtualQueue() {}
    virtual uint32_t read(void *buffer, uint32_t length, int partial) = 0;
    virtual uint32_t write(const void *data, uint32_t length, int force) = 0;
};

class VQueue : public VVirtualQueue
{
  public:
    VQueue();
    VQueue(void *buffer, uint32_t size);
    ~VQueue() override {}

    // With a null buffer: drops length bytes and answers 0.
    uint32_t read(void *buffer, uint32_t length, int partial) override;
    // Without force the length is cut to the room.  With null data: the
    // caller wrote length bytes in place (answers 0).  Lengths above 65535
    // are refused (0), as the descriptor counts in 16 bits.
    uint32_t write(const void *data, uint32_t length, int force) override;
    virtual uint32_t flush();
    virtual void fill(uint8_t value, uint32_t length, uint32_t offset);
    virtual void Debug() {}

    uint32_t AvailData();
    uint32_t AvailSpace();
    int lock();
    void unlock();
    int GetError() const { return m_error; }
    uint32_t GetSize() const { return m_q.size; }
    uint8_t *GetLinearAddr() const { return m_q.buffer; }
    uint32_t readPos() const { return m_q.read; }
    uint32_t writePos() const { return m_q.write; }
    // Drops or gives back queued bytes on the write side (negative: give
    // back).
    void unwrite(int32_t length);

    uint32_t m_notifyValue = 0;
    uint32_t m_unused1 = 0;
    VQueueNotify m_notify = nullptr;
    uint32_t m_unused2 = 0;

  protected:
    hwq::QueueDesc m_q;
    int m_error;
    unsigned long m_lockFlags = 0;
};

class VSmallQueue : public VQueue
{
  public:
    explicit VSmallQueue(uint32_t size);
    ~VSmallQueue() override;
};

#endif
