// Descriptor queues and pipes of the hardware layer.
#include "controller/hw/hw_queue.h"

#include "controller/os/sysdep.h"

namespace hwq
{

// Moves bytes through rings: the hwq functions work on a bare descriptor, and the pipe classes
// wrap one descriptor with an error flag, a length limit and a notify callback. Positions wrap at
// the size, and freeBytes tells a full ring from an empty one, as both can have equal positions. A
// pipe's read or write checks m_error first, then does the ring work and passes the byte count to
// m_notify. The hwq functions save the interrupt state in the single word below, while lock() uses
// the pipe's own m_lockFlags, so write() can hold its lock around PutQue.
unsigned long _QueSemaphore_flags;

namespace
{
// Must not nest: a second call would save the masked state over the first one, and the last
// maskOff would leave interrupts off.
void maskOn()
{
    sysdep_save_flags(&_QueSemaphore_flags);
    sysdep_cli();
}
void maskOff()
{
    sysdep_restore_flags(&_QueSemaphore_flags);
}
} // namespace

int CreateQueue(QueueDesc *q, int allocate, uint32_t size, uint8_t *buffer)
{
    q->read = q->write = 0;
    q->size = size;
    q->ownsBuffer = 0;
    if (allocate) {
        buffer = size ? static_cast<uint8_t *>(sysdep_malloc(size)) : nullptr;
        q->ownsBuffer = buffer ? 1 : 0;
    }
    q->buffer = buffer;
    // A zero size or a failed allocation ends here too; the null buffer makes later puts and gets
    // answer 0.
    if (!buffer) {
        q->size = 0;
        q->freeBytes = 0;
        return 0;
    }
    q->freeBytes = size;
    return 1;
}

void DeleteQueue(QueueDesc *q)
{
    // A buffer handed in by the caller stays the caller's. Clearing the descriptor makes a second
    // delete do nothing.
    if (q->ownsBuffer && q->buffer)
        sysdep_free(q->buffer);
    sysdep_memset(q, 0, sizeof *q);
}

uint16_t PutQue(QueueDesc *q, const uint8_t *data, uint32_t length, int force)
{
    if (!q->buffer || !length)
        return 0;
    maskOn();
    if (q->freeBytes < length && !force) {
        maskOff();
        return 0;
    }
    // A forced put longer than the ring keeps its newest bytes.
    if (length > q->size) {
        data += length - q->size;
        length = q->size;
    }
    // The copy splits at the end of the ring: with size 8, write 6 and length 4, two bytes go to 6
    // and 7, two to 0 and 1, and write becomes 2.
    uint32_t first = q->size - q->write;
    if (first > length)
        first = length;
    sysdep_memcpy(q->buffer + q->write, data, first);
    if (length > first)
        sysdep_memcpy(q->buffer, data + first, length - first);
    q->write = (q->write + length) % q->size;
    // Only a forced put gets here short of room. With 1 byte free and 4 written, read skips the 3
    // oldest bytes and the ring is full.
    if (q->freeBytes < length) {
        q->read = (q->read + (length - q->freeBytes)) % q->size;
        q->freeBytes = 0;
    } else {
        q->freeBytes -= length;
    }
    maskOff();
    return (uint16_t)length;
}

uint16_t GetQue(QueueDesc *q, uint8_t *buffer, uint32_t length, int partial)
{
    if (!q->buffer || !length)
        return 0;
    maskOn();
    uint32_t used = q->size - q->freeBytes;
    // A short queue gives nothing unless partial is set; then 3 queued bytes answer a request for
    // 10. The mask is dropped before the inner call, which takes it again.
    if (used < length) {
        maskOff();
        if (!partial || !used)
            return 0;
        return GetQue(q, buffer, used, 0);
    }
    uint32_t first = q->size - q->read;
    if (first > length)
        first = length;
    sysdep_memcpy(buffer, q->buffer + q->read, first);
    if (length > first)
        sysdep_memcpy(buffer + first, q->buffer, length - first);
    q->read = (q->read + length) % q->size;
    q->freeBytes = q->freeBytes + length > q->size ? q->size : q->freeBytes + length;
    maskOff();
    return (uint16_t)length;
}

void SimulatePutQue(QueueDesc *q, int32_t length)
{
    if (!q->buffer)
        return;
    maskOn();
    int32_t size = (int32_t)q->size;
    if (length < 0 && (uint32_t)-length > q->size - q->freeBytes)
        length = -(int32_t)(q->size - q->freeBytes);
    int64_t w = (int64_t)q->write + length;
    // The remainder keeps the sign of w, so a step back past the start needs the size added: size
    // 8, write 2, length -4 gives -2, then 6.
    w %= size;
    if (w < 0)
        w += size;
    q->write = (uint32_t)w;
    int64_t f = (int64_t)q->freeBytes - length;
    q->freeBytes = f < 0 ? 0 : (uint32_t)f;
    maskOff();
}

void SimulateGetQue(QueueDesc *q, uint32_t length)
{
    if (!q->buffer)
        return;
    maskOn();
    q->read = (uint32_t)(((uint64_t)q->read + length) % q->size);
    uint64_t f = (uint64_t)q->freeBytes + length;
    q->freeBytes = f > q->size ? q->size : (uint32_t)f;
    maskOff();
}

uint32_t FlushQueue(QueueDesc *q)
{
    if (!q->buffer)
        return q->size;
    maskOn();
    q->read = q->write = 0;
    q->freeBytes = q->size;
    maskOff();
    return q->size;
}

uint32_t GetQueAvailableSize(const QueueDesc *q)
{
    return q->freeBytes;
}

} // namespace hwq

VQueue::VQueue() : m_error(1)
{
    sysdep_memset(&m_q, 0, sizeof m_q);
}

VQueue::VQueue(void *buffer, uint32_t size) : m_error(1)
{
    sysdep_memset(&m_q, 0, sizeof m_q);
    if (buffer && size && hwq::CreateQueue(&m_q, 0, size, static_cast<uint8_t *>(buffer)))
        m_error = 0;
}

uint32_t VQueue::read(void *buffer, uint32_t length, int partial)
{
    if (m_error)
        return 0;
    if (!buffer) {
        hwq::SimulateGetQue(&m_q, length);
        if (m_notify)
            m_notify(m_notifyValue, length, this);
        return 0;
    }
    // GetQue returns its count in 16 bits, so a longer request could not be reported correctly.
    if (length > 0xFFFF)
        return 0;
    uint32_t got = hwq::GetQue(&m_q, static_cast<uint8_t *>(buffer), length, partial);
    if (m_notify)
        m_notify(m_notifyValue, got, this);
    return got;
}

uint32_t VQueue::write(const void *data, uint32_t length, int force)
{
    if (m_error)
        return 0;
    if (!data) {
        if (!length || length > m_q.size)
            return 0;
        hwq::SimulatePutQue(&m_q, (int32_t)length);
        if (m_notify)
            m_notify(m_notifyValue, length, this);
        return 0;
    }
    if (length > 0xFFFF)
        return 0;
    // Held from the room check to the put, so that no interrupt on this processor can take the
    // room in between.
    lock();
    if (!force && length > m_q.freeBytes)
        length = m_q.freeBytes;
    uint32_t put =
        length ? hwq::PutQue(&m_q, static_cast<const uint8_t *>(data), length, force) : 0;
    unlock();
    if (m_notify)
        m_notify(m_notifyValue, put, this);
    return put;
}

void VQueue::unwrite(int32_t length)
{
    if (!m_error)
        hwq::SimulatePutQue(&m_q, length);
}

uint32_t VQueue::flush()
{
    return m_error ? 0 : hwq::FlushQueue(&m_q);
}

void VQueue::fill(uint8_t value, uint32_t length, uint32_t offset)
{
    if (m_error)
        return;
    uint32_t size = m_q.size;
    // Fills the storage only; positions and the free count stay as they are. A length of the whole
    // ring or more ignores the offset.
    if (length >= size) {
        sysdep_memset(m_q.buffer, value, size);
        return;
    }
    if (offset >= size)
        return;
    uint32_t first = size - offset < length ? size - offset : length;
    sysdep_memset(m_q.buffer + offset, value, first);
    if (length > first)
        sysdep_memset(m_q.buffer, value, length - first);
}

uint32_t VQueue::AvailData()
{
    if (m_error)
        return 0;
    lock();
    uint32_t n = m_q.size - m_q.freeBytes;
    unlock();
    return n;
}

uint32_t VQueue::AvailSpace()
{
    return m_error ? 0 : m_q.freeBytes;
}

int VQueue::lock()
{
    // Not for nesting: write() and AvailData() take this lock themselves, and inside a locked
    // stretch they would overwrite the saved state.
    sysdep_save_flags(&m_lockFlags);
    sysdep_cli();
    return 1;
}

void VQueue::unlock()
{
    sysdep_restore_flags(&m_lockFlags);
}

VSmallQueue::VSmallQueue(uint32_t size)
{
    // The base constructor has cleared the descriptor and set m_error, so a failed creation leaves
    // a pipe that refuses work and can still be destroyed.
    if (size && hwq::CreateQueue(&m_q, 1, size, nullptr))
        m_error = 0;
}

VSmallQueue::~VSmallQueue()
{
    hwq::DeleteQueue(&m_q);
}
