// The descriptor ring of the 32-entry controllers.
#include "acl/descriptor_ring.h"

// Cuts a buffer into a power of two periods, repeats them over the 32 entries and turns an entry
// index back into a byte position.
uint32_t DescriptorRing::Periods(uint32_t buffer, uint32_t period)
{
    uint32_t most = period ? buffer / period : 0;
    if (most > 32)
        most = 32;
    uint32_t n = 1;
    while (n * 2 <= most)
        n *= 2;
    return most ? n : 0;
}

void DescriptorRing::Fill(uint32_t *list, uint32_t buffer_phys, uint32_t buffer_bytes,
                          uint32_t period_bytes, bool length_in_bytes)
{
    period = period_bytes ? period_bytes : buffer_bytes;
    // Zero entries, from a buffer shorter than one period, leave the list untouched.
    entries = Periods(buffer_bytes, period);
    ring = period * entries;
    for (uint32_t i = 0; i < 32 && entries; ++i) {
        list[2 * i] = buffer_phys + (i % entries) * period;
        list[2 * i + 1] = 0x80000000u | ((length_in_bytes ? period : period / 2) & 0xFFFF);
    }
}

uint32_t DescriptorRing::Position(uint32_t index, uint32_t bytes_left) const
{
    if (!entries)
        return 0;
    // Index 9 in a ring of 8 with 320-byte periods and 120 bytes left gives 2 * 320 - 120 = 520.
    return ((index % entries) + 1) * period - bytes_left;
}
