// The kernel's ISA Plug and Play layer as drivers see it.
//
// At boot the layer isolates the machine's Plug and Play cards through the
// auto-configuration ports (initiation key, serial isolation, card select
// numbers), reads each card's resource data and lists its logical devices
// with their options (I/O, interrupt and DMA descriptors, dependent
// functions).  A card whose serial identifier or resource data is damaged
// is skipped with a log line.  Logical devices found active keep their
// configuration.
//
// Ids are kept as the two bytes of the compressed form read as one
// little-endian word ("RWB" is 0xE24A, product 0x1688 is 0x8816).
#ifndef MEROVIA_LINUX24_ISAPNP_H
#define MEROVIA_LINUX24_ISAPNP_H

#include "linux24/pci.h"

#ifdef __cplusplus
extern "C" {
#endif

#define IORESOURCE_IRQ 0x00000400
#define IORESOURCE_DMA 0x00000800
#define IORESOURCE_AUTO 0x40000000

#define ISAPNP_MAX_DEVS 8
#define ISAPNP_PORTS 8
#define ISAPNP_IRQS 2
#define ISAPNP_DMAS 2

struct isapnp_card;

struct isapnp_dev {
    struct isapnp_card *card;
    unsigned short vendor, function; // the logical device id
    unsigned char number;            // logical device number on the card
    int active;
    char name[48];
    // Ports, interrupts and DMA channels: set by the configuration in use,
    // reset to automatic by prepare, fixed by isapnp_resource_change.
    struct resource resource[ISAPNP_PORTS];
    struct resource irq_resource[ISAPNP_IRQS];
    struct resource dma_resource[ISAPNP_DMAS];
    // prepare: every resource automatic (-EBUSY while active);
    // activate: fills the automatic resources with the first choice that
    //   collides with no claimed port region, interrupt, DMA channel or
    //   active device, checks the fixed ones against the card's options,
    //   programs the card (which then decodes there) and marks the device
    //   active: -EBUSY when nothing fits, -EINVAL for a fixed value the
    //   card does not offer, -EIO when the card does not take it;
    // deactivate: the card stops decoding.
    int (*prepare)(struct isapnp_dev *dev);
    int (*activate)(struct isapnp_dev *dev);
    int (*deactivate)(struct isapnp_dev *dev);
};

struct isapnp_card {
    unsigned short vendor, device;
    unsigned int serial;
    unsigned char number; // card select number
    char name[48];
    int ndevs;
    struct isapnp_dev devs[ISAPNP_MAX_DEVS];
};

// A driver's card table record (40 bytes): the card id and up to eight
// logical device ids; a record with card_vendor 0 ends the table.
struct isapnp_card_id {
    unsigned long driver_data;
    unsigned short card_vendor, card_device;
    struct {
        unsigned short vendor, function;
    } devs[ISAPNP_MAX_DEVS];
};

// Calls `probe` for every card whose id a table record matches (the first
// record that does); answers for how many the probe answered 0 or more.
// Cards belong to no driver: the active flags of their logical devices
// keep two drivers apart.  Process context.
int isapnp_probe_cards(const struct isapnp_card_id *ids,
                       int (*probe)(struct isapnp_card *card, const struct isapnp_card_id *id));
// The next logical device after `from` (null: the first) with that id, on
// `card` (null: on any card), or null.
struct isapnp_dev *isapnp_find_dev(struct isapnp_card *card, unsigned short vendor,
                                   unsigned short function, struct isapnp_dev *from);
// Fixes a resource to `start` (and `size` units).
void isapnp_resource_change(struct resource *res, unsigned long start, unsigned long size);

#ifdef __cplusplus
}
#endif

#endif
