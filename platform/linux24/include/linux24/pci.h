// PCI, port I/O, memory-mapped I/O and bus addresses as our kernel modules
// see them (the 2.4 kernel's linux/pci.h and asm/io.h).
//
// The devices are those of the simulated PC the host attached at boot
// (linux24/machine.h); without one there is no PCI BIOS, every port reads
// all ones and the device list is empty.  Driver probe and remove callbacks
// run in process context (module load and unload).
#ifndef MEROVIA_LINUX24_PCI_H
#define MEROVIA_LINUX24_PCI_H

#include "linux24/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;

#define list_entry(ptr, type, member) ((type *)((char *)(ptr)-offsetof(type, member)))

// ---- configuration space ------------------------------------------------------
#define PCI_VENDOR_ID 0x00
#define PCI_DEVICE_ID 0x02
#define PCI_COMMAND 0x04
#define PCI_COMMAND_IO 0x1
#define PCI_COMMAND_MEMORY 0x2
#define PCI_COMMAND_MASTER 0x4
#define PCI_STATUS 0x06
#define PCI_CLASS_REVISION 0x08
#define PCI_HEADER_TYPE 0x0e
#define PCI_BASE_ADDRESS_0 0x10
#define PCI_BASE_ADDRESS_SPACE_IO 0x01
#define PCI_SUBSYSTEM_VENDOR_ID 0x2c
#define PCI_SUBSYSTEM_ID 0x2e
#define PCI_INTERRUPT_LINE 0x3c
#define PCI_INTERRUPT_PIN 0x3d

#define PCI_DEVFN(slot, func) ((((slot)&0x1f) << 3) | ((func)&0x07))
#define PCI_SLOT(devfn) (((devfn) >> 3) & 0x1f)
#define PCI_FUNC(devfn) ((devfn)&0x07)

#define PCIBIOS_SUCCESSFUL 0x00
#define PCIBIOS_DEVICE_NOT_FOUND 0x86
#define PCIBIOS_BAD_REGISTER_NUMBER 0x87

// ---- devices and drivers --------------------------------------------------------
#define PCI_ANY_ID (~0)
#define DEVICE_COUNT_RESOURCE 6
#define IORESOURCE_IO 0x00000100
#define IORESOURCE_MEM 0x00000200

struct resource {
    const char *name;
    unsigned long start, end;
    unsigned long flags;
};

struct pci_bus {
    unsigned char number;
};

struct pci_driver;

struct pci_dev {
    struct list_head global_list; // on pci_devices
    struct pci_bus *bus;
    unsigned int devfn;
    unsigned short vendor;
    unsigned short device;
    unsigned short subsystem_vendor;
    unsigned short subsystem_device;
    // Class, sub-class and programming interface (24 bits); C++ cannot
    // name a member `class`.
#ifdef __cplusplus
    unsigned int class_;
#else
    unsigned int class;
#endif
    unsigned char hdr_type;
    struct pci_driver *driver; // the driver bound to the device, or null
    void *driver_data;
    unsigned int irq;
    struct resource resource[DEVICE_COUNT_RESOURCE];
    char name[90];
    char slot_name[8];
    int active;
};

struct pci_device_id {
    unsigned int vendor, device;
    unsigned int subvendor, subdevice;
#ifdef __cplusplus
    unsigned int class_, class_mask;
#else
    unsigned int class, class_mask;
#endif
    unsigned long driver_data;
};

struct pci_driver {
    struct list_head node;
    const char *name;
    const struct pci_device_id *id_table;
    int (*probe)(struct pci_dev *dev, const struct pci_device_id *id);
    void (*remove)(struct pci_dev *dev);
    int (*save_state)(struct pci_dev *dev, u32 state);
    int (*suspend)(struct pci_dev *dev, u32 state);
    int (*resume)(struct pci_dev *dev);
    int (*enable_wake)(struct pci_dev *dev, u32 state, int enable);
};

// Every PCI function of the machine, in bus and device order.
extern struct list_head pci_devices;
#define pci_dev_g(n) list_entry(n, struct pci_dev, global_list)
#define pci_for_each_dev(dev)                                                                      \
    for (dev = pci_dev_g(pci_devices.next); dev != pci_dev_g(&pci_devices);                        \
         dev = pci_dev_g(dev->global_list.next))

int pcibios_present(void);
// Probes every unbound device the table matches; answers how many the
// driver took (its probe answered 0 or more).
int pci_register_driver(struct pci_driver *drv);
// Calls remove for every device bound to the driver and unbinds it.
void pci_unregister_driver(struct pci_driver *drv);
// Turns on I/O and memory decoding for the windows the device has; -EIO
// for a function that no longer answers.
int pci_enable_device(struct pci_dev *dev);
const struct pci_device_id *pci_match_device(const struct pci_device_id *ids,
                                             const struct pci_dev *dev);
struct pci_driver *pci_dev_driver(const struct pci_dev *dev);
struct pci_dev *pci_find_device(unsigned int vendor, unsigned int device, struct pci_dev *from);
struct pci_dev *pci_find_slot(unsigned int bus, unsigned int devfn);

int pcibios_read_config_byte(unsigned char bus, unsigned char dev_fn, unsigned char where,
                             unsigned char *val);
int pcibios_read_config_word(unsigned char bus, unsigned char dev_fn, unsigned char where,
                             unsigned short *val);
int pcibios_read_config_dword(unsigned char bus, unsigned char dev_fn, unsigned char where,
                              unsigned int *val);
int pcibios_write_config_byte(unsigned char bus, unsigned char dev_fn, unsigned char where,
                              unsigned char val);
int pcibios_write_config_word(unsigned char bus, unsigned char dev_fn, unsigned char where,
                              unsigned short val);
int pcibios_write_config_dword(unsigned char bus, unsigned char dev_fn, unsigned char where,
                               unsigned int val);
int pci_read_config_byte(struct pci_dev *dev, int where, u8 *val);
int pci_read_config_word(struct pci_dev *dev, int where, u16 *val);
int pci_read_config_dword(struct pci_dev *dev, int where, u32 *val);
int pci_write_config_byte(struct pci_dev *dev, int where, u8 val);
int pci_write_config_word(struct pci_dev *dev, int where, u16 val);
int pci_write_config_dword(struct pci_dev *dev, int where, u32 val);

static inline void *pci_get_drvdata(struct pci_dev *dev)
{
    return dev->driver_data;
}
static inline void pci_set_drvdata(struct pci_dev *dev, void *data)
{
    dev->driver_data = data;
}
#define pci_resource_start(dev, bar) ((dev)->resource[(bar)].start)
#define pci_resource_end(dev, bar) ((dev)->resource[(bar)].end)
#define pci_resource_flags(dev, bar) ((dev)->resource[(bar)].flags)
#define pci_resource_len(dev, bar)                                                                 \
    ((pci_resource_start((dev), (bar)) == 0 && pci_resource_end((dev), (bar)) == 0)                \
         ? 0                                                                                       \
         : (pci_resource_end((dev), (bar)) - pci_resource_start((dev), (bar)) + 1))

// ---- port I/O ------------------------------------------------------------------------
// Ports of 1, 2 and 4 bytes at any address reach the machine's devices; a
// port nobody decodes reads all ones.
unsigned char linux24_inb(unsigned short port);
unsigned short linux24_inw(unsigned short port);
unsigned int linux24_inl(unsigned short port);
void linux24_outb(unsigned char value, unsigned short port);
void linux24_outw(unsigned short value, unsigned short port);
void linux24_outl(unsigned int value, unsigned short port);

// ---- I/O regions and ISA DMA channels ------------------------------------------------
// A claimed port range belongs to its name until released; a range that
// overlaps a claimed one is refused.
struct resource *request_region(unsigned long start, unsigned long n, const char *name);
void release_region(unsigned long start, unsigned long n);
int check_region(unsigned long start, unsigned long n);
// Channels 0-7: 0, or -EBUSY when taken, -EINVAL out of range.
int request_dma(unsigned int dmanr, const char *device_id);
void free_dma(unsigned int dmanr);

// ---- memory-mapped I/O and bus addresses ------------------------------------------------
// ioremap answers a cookie for the physical window; readb ... writel on it
// reach the device (a cookie cannot be dereferenced).
void *ioremap(unsigned long phys_addr, unsigned long size);
void *ioremap_nocache(unsigned long phys_addr, unsigned long size);
void iounmap(void *addr);
unsigned char linux24_readb(const volatile void *addr);
unsigned short linux24_readw(const volatile void *addr);
unsigned int linux24_readl(const volatile void *addr);
void linux24_writeb(unsigned char value, volatile void *addr);
void linux24_writew(unsigned short value, volatile void *addr);
void linux24_writel(unsigned int value, volatile void *addr);

// Kernel memory (kmalloc, pages) is the machine's RAM: these give the
// address a device's DMA uses.  Memory outside it has no bus address (0).
unsigned long virt_to_phys(volatile void *address);
void *phys_to_virt(unsigned long address);
#define virt_to_bus(a) virt_to_phys(a)
#define bus_to_virt(a) phys_to_virt(a)

#ifdef __KERNEL__
#define inb(p) linux24_inb(p)
#define inw(p) linux24_inw(p)
#define inl(p) linux24_inl(p)
#define outb(v, p) linux24_outb((v), (p))
#define outw(v, p) linux24_outw((v), (p))
#define outl(v, p) linux24_outl((v), (p))
#define inb_p(p) linux24_inb(p)
#define outb_p(v, p) linux24_outb((v), (p))
#define readb(a) linux24_readb(a)
#define readw(a) linux24_readw(a)
#define readl(a) linux24_readl(a)
#define writeb(v, a) linux24_writeb((v), (a))
#define writew(v, a) linux24_writew((v), (a))
#define writel(v, a) linux24_writel((v), (a))
#endif

#ifdef __cplusplus
}
#endif

#endif
