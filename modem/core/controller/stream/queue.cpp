// Descriptor queues (see queue.h).
#include "controller/stream/queue.h"

#include "controller/os/sysdep.h"

namespace
{

// Interrupts masked for the lifetime of the object; the saved flag word is
// restored, so nesting inside an already masked section is harmless.
class IrqMask
{
  public:
    IrqMask()
    {
        sysdep_save_flags(&flags_);
        sysdep_cli();
    }
    ~IrqMask() { sysdep_restore_flags(&flags_); }
    IrqMask(const IrqMask &) = delete;
    IrqMask &operator=(const IrqMask &) = delete;

  private:
    unsigned long flags_ = 0;
};

// Copies `length` bytes into the ring at `at`, wrapping; returns the index
// after the last byte.
uint32_t copyIn(QueueDesc *q, uint32_t at, const uint8_t *data, uint32_t length)
{
    uint32_t first = q->size - at;
    if (first > length)
        first = length;
    sysdep_memcpy(q->buffer + at, data, first);
    if (length > first)
        sysdep_memcpy(q->buffer, data + first, length - first);
    return (at + length) % q->size;
}

uint32_t copyOut(const QueueDesc *q, uint32_t at, uint8_t *buffer, uint32_t length)
{
    uint32_t first = q->size - at;
    if (first > length)
        first = length;
    sysdep_memcpy(buffer, q->buffer + at, first);
    if (length > first)
        sysdep_memcpy(buffer + first, q->buffer, length - first);
    return (at + length) % q->size;
}

} // namespace

int CreateQueue(QueueDesc *q, int allocate, uint32_t size, uint8_t *buffer)
{
    q->read = 0;
    q->write = 0;
    q->reserved = 0;
    q->ownsBuffer = 0;
    q->size = size;
    if (allocate) {
        buffer = size ? static_cast<uint8_t *>(sysdep_malloc(size)) : nullptr;
        q->ownsBuffer = buffer ? 1 : 0;
    }
    q->buffer = buffer;
    if (!buffer || size == 0) {
        q->buffer = nullptr;
        q->size = 0;
        q->freeBytes = 0;
        return 0;
    }
    q->freeBytes = size;
    return 1;
}

void DeleteQueue(QueueDesc *q)
{
    if (q->ownsBuffer && q->buffer)
        sysdep_free(q->buffer);
    sysdep_memset(q, 0, sizeof(*q));
}

uint16_t PutQue(QueueDesc *q, const uint8_t *data, uint32_t length, int force)
{
    if (length == 0 || !q->buffer)
        return 0;
    IrqMask mask;
    if (q->freeBytes >= length) {
        q->write = copyIn(q, q->write, data, length);
        q->freeBytes -= length;
        return static_cast<uint16_t>(length);
    }
    if (!force)
        return 0;
    // Forced: the newest bytes win.  More than the whole ring keeps only
    // its last `size` bytes, so the indices stay consistent.
    uint32_t written = length;
    if (length > q->size) {
        data += length - q->size;
        length = q->size;
    }
    q->read = (q->read + (length - q->freeBytes)) % q->size;
    q->write = copyIn(q, q->write, data, length);
    q->freeBytes = 0;
    return static_cast<uint16_t>(written);
}

uint16_t GetQue(QueueDesc *q, uint8_t *buffer, uint32_t length, int partial)
{
    if (length == 0 || !q->buffer)
        return 0;
    IrqMask mask;
    uint32_t used = q->size - q->freeBytes;
    if (used < length) {
        if (!partial || used == 0)
            return 0;
        length = used;
    }
    q->read = copyOut(q, q->read, buffer, length);
    q->freeBytes += length;
    if (q->freeBytes > q->size)
        q->freeBytes = q->size;
    return static_cast<uint16_t>(length);
}

void SimulatePutQue(QueueDesc *q, uint32_t length)
{
    if (!q->buffer)
        return;
    IrqMask mask;
    q->write = (q->write + length) % q->size;
    q->freeBytes = length >= q->freeBytes ? 0 : q->freeBytes - length;
}

void SimulateGetQue(QueueDesc *q, uint32_t length)
{
    if (!q->buffer)
        return;
    IrqMask mask;
    q->read = (q->read + length) % q->size;
    q->freeBytes = length >= q->size - q->freeBytes ? q->size : q->freeBytes + length;
}

uint32_t FlushQueue(QueueDesc *q)
{
    if (!q->buffer)
        return q->size;
    IrqMask mask;
    q->read = 0;
    q->write = 0;
    q->freeBytes = q->size;
    return q->size;
}

uint32_t GetQueAvailableSize(const QueueDesc *q)
{
    return q->freeBytes;
}

int IsQueueEmpty(const QueueDesc *q)
{
    return q->freeBytes == q->size;
}

int IsQueueFull(const QueueDesc *q)
{
    return q->buffer != nullptr && q->freeBytes == 0;
}
