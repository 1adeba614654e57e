// The descriptor ring of the controllers whose bus-master channels walk a
// list of 32 entries (ICH and the cards in the common shape).
//
// Contexts: any; it only computes and fills the list.
#ifndef MEROVIA_MODEM_CARD_ACL_DESCRIPTOR_RING_H
#define MEROVIA_MODEM_CARD_ACL_DESCRIPTOR_RING_H

#include <stdint.h>

// A ring of a power of two periods over all 32 descriptor entries (entry
// i holds period i mod n), so that the index wrap at 32 always finds a
// filled entry; positions come from the index mod n.  The 32-entry
// controller cards share it.
struct DescriptorRing {
    uint32_t period = 0;  // bytes
    uint32_t entries = 0; // periods in the ring (a power of two, at most 32)
    uint32_t ring = 0;    // bytes; 0 = stopped
    // The ring's periods for a buffer: the largest power of two not above
    // min(32, buffer / period).
    static uint32_t Periods(uint32_t buffer, uint32_t period);
    // Fills the 32 entries (address, length | 0x80000000); the length in
    // 16-bit samples, or in bytes for the controllers that count so.
    void Fill(uint32_t *list, uint32_t buffer_phys, uint32_t buffer_bytes, uint32_t period_bytes,
              bool length_in_bytes = false);
    uint32_t Position(uint32_t index, uint32_t bytes_left) const;
};

#endif
