// PCI (device list, drivers, configuration access), port I/O, ioremap and
// bus addresses over the machine the host attached at boot.
#include "linux24/pci.h"
#include "core.h"
#include "linux24/machine.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/mman.h>
#include <vector>

extern "C" {
// Keeps one process-wide model of a PCI machine and serves drivers from it through the kernel's C
// calls. pci_boot stores the machine and scans its configuration space into devices, which
// pci_register_driver then matches and probes. Configuration, port and memory accesses are
// forwarded to that machine, the last through cookies from ioremap that are translated back to bus
// addresses. Claimed port ranges and DMA channels are plain bookkeeping here. pci_reset empties
// the tables and forgets the machine, so pointers obtained earlier to devices or regions are dead
// afterwards.
struct list_head pci_devices = {&pci_devices, &pci_devices};
}

namespace linux24::detail
{

namespace
{

// Null until pci_boot and again after pci_reset; the access helpers below test it before
// forwarding.
Machine *the_machine = nullptr;

// dev.bus points at the bus member beside it and pci_devices links through dev, so a Device must
// stay at one address. That is why the vector holds unique_ptrs, not the objects themselves.
struct Device {
    pci_dev dev{};
    pci_bus bus{};
};
// Owns the devices in scan order, which is also the order of probing and of pci_find_device.
std::vector<std::unique_ptr<Device>> devices;
// Borrowed pointers: a driver's structure must outlive its entry, which pci_unregister_driver,
// pci_drop_code or pci_reset takes out.
std::vector<pci_driver *> drivers;

// Inserts before the head of a circular list. An empty list must have its head pointing at itself,
// since head->prev is followed without a null test.
void list_add_tail(list_head *n, list_head *head)
{
    n->prev = head->prev;
    n->next = head;
    head->prev->next = n;
    head->prev = n;
}

// With no machine the result is all ones, the value a PCI bus gives for an absent function, so the
// vendor checks treat it as no device.
uint32_t cfg_read(unsigned bus, unsigned devfn, unsigned where, unsigned size)
{
    return the_machine ? the_machine->config_read(bus, devfn, where, size) : 0xFFFFFFFFu;
}

void cfg_write(unsigned bus, unsigned devfn, unsigned where, unsigned size, uint32_t v)
{
    if (the_machine)
        the_machine->config_write(bus, devfn, where, size, v);
}

// The sizes of the base address registers, found as the kernel does at
// boot: write all ones, read the mask back, restore.
void read_resources(Device &d)
{
    pci_dev &dev = d.dev;
    unsigned bus = d.bus.number;
    for (int i = 0; i < DEVICE_COUNT_RESOURCE; ++i) {
        unsigned reg = PCI_BASE_ADDRESS_0 + 4 * i;
        uint32_t value = cfg_read(bus, dev.devfn, reg, 4);
        cfg_write(bus, dev.devfn, reg, 4, 0xFFFFFFFFu);
        uint32_t mask = cfg_read(bus, dev.devfn, reg, 4);
        // The old value goes back before the mask is judged, so the register is restored even when
        // the slot turns out to be unused and is skipped.
        cfg_write(bus, dev.devfn, reg, 4, value);
        if (mask == 0 || mask == 0xFFFFFFFFu)
            continue;
        resource &r = dev.resource[i];
        if (value & PCI_BASE_ADDRESS_SPACE_IO) {
            // Bits 0 and 1 are flags, and the upper half is ignored because a port range fits in
            // 16 bits. Mask 0xFFFFFF01 gives 0xFF00, inverted plus one 0xFFFF0100, cut to 0x100.
            // With value 0xE001 the range is 0xE000 to 0xE0FF, the end being inclusive.
            uint32_t size = ~(mask & 0xFFFCu) + 1u;
            size &= 0xFFFFu;
            r.start = value & ~3u;
            r.end = r.start + size - 1;
            r.flags = IORESOURCE_IO;
        } else {
            // The low four bits are type flags, not address. Mask 0xFFFFF008 becomes 0xFFFFF000,
            // inverted plus one 0x1000, so value 0xFEB00008 describes 0xFEB00000 to 0xFEB00FFF.
            uint32_t size = ~(mask & ~0xFu) + 1u;
            r.start = value & ~0xFu;
            r.end = r.start + size - 1;
            r.flags = IORESOURCE_MEM;
        }
        // Borrows the buffer inside the same pci_dev, so the name lives as long as the device.
        r.name = dev.name;
    }
}

// Needs a machine, which pci_boot checks. New devices are appended to whatever is already listed.
void scan()
{
    for (unsigned bus = 0; bus < the_machine->bus_count(); ++bus) {
        // devfn packs a slot in the upper five bits and a function in the lower three, so 256
        // values cover 32 slots of 8 functions.
        for (unsigned devfn = 0; devfn < 256; ++devfn) {
            uint32_t id = cfg_read(bus, devfn, PCI_VENDOR_ID, 4);
            // A vendor of all ones or zero means nothing answers at this address.
            if ((id & 0xFFFF) == 0xFFFF || (id & 0xFFFF) == 0)
                continue;
            auto d = std::make_unique<Device>();
            d->bus.number = (unsigned char)bus;
            pci_dev &dev = d->dev;
            dev.bus = &d->bus;
            dev.devfn = devfn;
            dev.vendor = (unsigned short)(id & 0xFFFF);
            dev.device = (unsigned short)(id >> 16);
            uint32_t sub = cfg_read(bus, devfn, PCI_SUBSYSTEM_VENDOR_ID, 4);
            dev.subsystem_vendor = (unsigned short)(sub & 0xFFFF);
            dev.subsystem_device = (unsigned short)(sub >> 16);
            // The low byte of this register is the revision; shifting it out leaves the 24-bit
            // class code that pci_match_device compares. 0x02000010 becomes 0x020000.
            dev.class_ = cfg_read(bus, devfn, PCI_CLASS_REVISION, 4) >> 8;
            dev.hdr_type = (unsigned char)cfg_read(bus, devfn, PCI_HEADER_TYPE, 1);
            dev.irq = cfg_read(bus, devfn, PCI_INTERRUPT_LINE, 1) & 0xFF;
            std::snprintf(dev.name, sizeof dev.name, "%s",
                          the_machine->function_name(bus, devfn).c_str());
            // For bus 0 and devfn 0x5A this gives "00:0b.2": 0x5A is 90, which is slot 11,
            // function 2.
            std::snprintf(dev.slot_name, sizeof dev.slot_name, "%02x:%02x.%d", bus & 0xFF,
                          PCI_SLOT(devfn) & 0x1F, PCI_FUNC(devfn) & 7);
            // Relies on bus.number and devfn set above, as it addresses the registers through
            // them.
            read_resources(*d);
            list_add_tail(&dev.global_list, &pci_devices);
            // Moving the unique_ptr leaves the Device where it is, so the list links made just
            // before stay valid.
            devices.push_back(std::move(d));
        }
    }
}

// ioremap cookies: addresses in a reserved range nobody can dereference.
struct Mapping {
    uintptr_t cookie;
    unsigned long phys;
    // The length asked for, not the page-rounded span, so an access beyond the request is refused
    // even within the last page.
    unsigned long size;
};
std::vector<Mapping> mappings;
// Reserved by the first ioremap and kept across pci_reset, which rewinds cookie_next alone.
char *cookie_space = nullptr;
constexpr size_t kCookieSpace = size_t(16) << 20;
// Offset of the next unused cookie. It moves forward until pci_reset, so a cookie kept after
// iounmap fails the lookup and does not hit a newer mapping.
size_t cookie_next = 0;

// The whole access must lie inside one mapping. In a mapping of 0x100 bytes, a 2-byte access at
// offset 0xFE ends at 0x100 and passes, while a 4-byte one ends at 0x102 and yields null.
const Mapping *mapping_of(const volatile void *addr, unsigned size)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(addr);
    for (const Mapping &m : mappings)
        if (a >= m.cookie && a + size <= m.cookie + m.size)
            return &m;
    return nullptr;
}

uint32_t mmio_read(const volatile void *addr, unsigned size)
{
    const Mapping *m = mapping_of(addr, size);
    if (!m || !the_machine) {
        report_fault("read of an I/O address that ioremap did not give");
        // All ones in the width of the access: size 1 shifts by 24 and gives 0xFF, size 2 gives
        // 0xFFFF, size 4 shifts by nothing. Size must be 1, 2 or 4, since 0 would shift by 32.
        return 0xFFFFFFFFu >> (32 - 8 * size);
    }
    // The offset into the cookie is added to the physical base: offset 0x10 in a mapping of
    // 0xFEB00000 reads 0xFEB00010.
    return the_machine->mmio_read(
        (uint32_t)(m->phys + (reinterpret_cast<uintptr_t>(addr) - m->cookie)), size);
}

// Translates as mmio_read does; a write outside the mappings is reported and then dropped.
void mmio_write(volatile void *addr, unsigned size, uint32_t value)
{
    const Mapping *m = mapping_of(addr, size);
    if (!m || !the_machine) {
        report_fault("write to an I/O address that ioremap did not give");
        return;
    }
    the_machine->mmio_write((uint32_t)(m->phys + (reinterpret_cast<uintptr_t>(addr) - m->cookie)),
                            size, value);
}

// Claimed port ranges and DMA channels.
struct Region {
    // res.name points into the string below, and request_region hands out the address of res, so a
    // Region is heap-allocated and stays put.
    resource res;
    std::string name;
};
std::vector<std::unique_ptr<Region>> regions;
// Indexed by channel; an empty owner means the channel is free.
std::string dma_owner[8];

// Without a machine a read gives all ones in the access width, as from an empty bus; otherwise the
// result is trimmed to that width.
uint32_t port_in(unsigned short port, unsigned size)
{
    if (!the_machine)
        return 0xFFFFFFFFu >> (32 - 8 * size);
    return the_machine->port_read(port, size) & (0xFFFFFFFFu >> (32 - 8 * size));
}

void port_out(unsigned short port, unsigned size, uint32_t value)
{
    if (the_machine)
        the_machine->port_write(port, size, value & (0xFFFFFFFFu >> (32 - 8 * size)));
}

} // namespace

Machine *machine()
{
    return the_machine;
}

// the_machine is set first because scan reads through it. Since scan appends, pci_reset has to
// come between two boots. A null machine leaves the device list as it is.
void pci_boot(Machine *m)
{
    the_machine = m;
    if (m)
        scan();
}

bool dma_channel_taken(unsigned channel)
{
    return channel < 8 && !dma_owner[channel].empty();
}

// Drivers are dropped without their remove callbacks being called.
void pci_reset()
{
    for (auto &d : devices) {
        d->dev.driver = nullptr;
        d->dev.driver_data = nullptr;
    }
    devices.clear();
    drivers.clear();
    // The list nodes were inside the devices just destroyed, so the head must point to itself
    // again before anyone walks or extends the list.
    pci_devices.next = pci_devices.prev = &pci_devices;
    mappings.clear();
    cookie_next = 0;
    regions.clear();
    for (auto &d : dma_owner)
        d.clear();
    the_machine = nullptr;
}

// Forgets drivers whose structure or probe function the test places in the module, and returns how
// many. remove is not called; bound devices are merely released, so a later pci_register_driver
// can claim them.
int pci_drop_code(const CodeTest &in_module)
{
    int dropped = 0;
    for (auto it = drivers.begin(); it != drivers.end();) {
        pci_driver *drv = *it;
        if (in_module(drv) || in_module(reinterpret_cast<const void *>(drv->probe))) {
            for (auto &d : devices)
                if (d->dev.driver == drv) {
                    d->dev.driver = nullptr;
                    d->dev.driver_data = nullptr;
                }
            // erase returns the following element, so the iterator is advanced by hand just in the
            // other branch.
            it = drivers.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    return dropped;
}

} // namespace linux24::detail

using namespace linux24::detail;

namespace linux24
{

uint64_t device_time_us()
{
    return clock_uptime_us();
}

// Lists port ranges in the order they were claimed, then DMA channels by number, in lines such as
// "io 0300-031f name" and "dma 3 name".
std::vector<std::string> claimed_resources()
{
    Enter in;
    std::vector<std::string> out;
    for (auto &r : regions) {
        char line[96];
        // snprintf cuts a long owner name to fit the line buffer.
        std::snprintf(line, sizeof line, "io %04lx-%04lx %s", r->res.start, r->res.end,
                      r->name.c_str());
        out.push_back(line);
    }
    for (unsigned i = 0; i < 8; ++i)
        if (!dma_owner[i].empty())
            out.push_back("dma " + std::to_string(i) + " " + dma_owner[i]);
    return out;
}

} // namespace linux24

extern "C" {

int pcibios_present(void)
{
    return machine() != nullptr;
}

// Returns the first entry that fits, so specific entries belong before broad ones. The table must
// end with an entry whose vendor, subvendor and class_mask are all zero, because that is what
// stops the loop.
const struct pci_device_id *pci_match_device(const struct pci_device_id *ids,
                                             const struct pci_dev *dev)
{
    for (; ids->vendor || ids->subvendor || ids->class_mask; ++ids) {
        // The class differs only where the mask has ones: entry 0x020000 with mask 0xFFFF00
        // accepts device class 0x020001, as the XOR is 1 and the mask clears it. A zero mask
        // ignores the class.
        if ((ids->vendor == (unsigned)PCI_ANY_ID || ids->vendor == dev->vendor) &&
            (ids->device == (unsigned)PCI_ANY_ID || ids->device == dev->device) &&
            (ids->subvendor == (unsigned)PCI_ANY_ID || ids->subvendor == dev->subsystem_vendor) &&
            (ids->subdevice == (unsigned)PCI_ANY_ID || ids->subdevice == dev->subsystem_device) &&
            !((ids->class_ ^ dev->class_) & ids->class_mask))
            return ids;
    }
    return nullptr;
}

// Offers each unclaimed device that matches the id table to probe and returns how many were taken.
// Zero is not a failure: the driver stays registered either way.
int pci_register_driver(struct pci_driver *drv)
{
    drivers.push_back(drv);
    int count = 0;
    for (auto &d : devices) {
        pci_dev *dev = &d->dev;
        if (dev->driver || !drv->id_table || !drv->probe)
            continue;
        const pci_device_id *id = pci_match_device(drv->id_table, dev);
        if (!id)
            continue;
        // The driver is recorded after probe succeeds, so during probe pci_dev_driver still gives
        // null. A negative result leaves the device free for another driver.
        if (drv->probe(dev, id) >= 0) {
            dev->driver = drv;
            ++count;
        }
    }
    return count;
}

void pci_unregister_driver(struct pci_driver *drv)
{
    for (auto it = drivers.begin(); it != drivers.end(); ++it)
        if (*it == drv) {
            drivers.erase(it);
            break;
        }
    for (auto &d : devices) {
        pci_dev *dev = &d->dev;
        if (dev->driver != drv)
            continue;
        // remove runs while dev->driver is still set, so the callback can look up its own binding;
        // the device becomes claimable afterwards.
        if (drv->remove)
            drv->remove(dev);
        dev->driver = nullptr;
    }
}

// Turns on decoding for the kinds of range read_resources found. A function whose vendor now reads
// as all ones is gone, giving -EIO.
int pci_enable_device(struct pci_dev *dev)
{
    unsigned bus = dev->bus->number;
    if ((cfg_read(bus, dev->devfn, PCI_VENDOR_ID, 2) & 0xFFFF) == 0xFFFF)
        return -EIO;
    uint32_t cmd = cfg_read(bus, dev->devfn, PCI_COMMAND, 2);
    uint32_t want = cmd;
    for (const resource &r : dev->resource) {
        if (r.flags & IORESOURCE_IO)
            want |= PCI_COMMAND_IO;
        if (r.flags & IORESOURCE_MEM)
            want |= PCI_COMMAND_MEMORY;
    }
    // Bits already set are kept and an unchanged command is not written. A device with both kinds
    // of range goes from 0x0000 to 0x0003.
    if (want != cmd)
        cfg_write(bus, dev->devfn, PCI_COMMAND, 2, want);
    dev->active = 1;
    return 0;
}

struct pci_driver *pci_dev_driver(const struct pci_dev *dev)
{
    return dev->driver;
}

// Passing the previous result as from continues the search after it; null starts at the first
// device. If from is not in the list, past stays false and the result is null.
struct pci_dev *pci_find_device(unsigned int vendor, unsigned int device, struct pci_dev *from)
{
    bool past = from == nullptr;
    for (auto &d : devices) {
        if (!past) {
            past = &d->dev == from;
            continue;
        }
        if ((vendor == (unsigned)PCI_ANY_ID || d->dev.vendor == vendor) &&
            (device == (unsigned)PCI_ANY_ID || d->dev.device == device))
            return &d->dev;
    }
    return nullptr;
}

struct pci_dev *pci_find_slot(unsigned int bus, unsigned int devfn)
{
    for (auto &d : devices)
        if (d->bus.number == bus && d->dev.devfn == devfn)
            return &d->dev;
    return nullptr;
}

// Makes four accessors per width: two taking bus numbers, and two taking a pci_dev that delegate
// to them. The offset must be a multiple of the width: 0x06 is fine for a word, but for a dword 6
// & 3 is 2 and the call fails, leaving *val untouched or nothing written. An absent function still
// reports success, with all ones as the value.
#define LINUX24_PCIBIOS(size, type, bits)                                                          \
    int pcibios_read_config_##size(unsigned char bus, unsigned char dev_fn, unsigned char where,   \
                                   type *val)                                                      \
    {                                                                                              \
        if (where & (sizeof(type) - 1))                                                            \
            return PCIBIOS_BAD_REGISTER_NUMBER;                                                    \
        *val = (type)cfg_read(bus, dev_fn, where, sizeof(type));                                   \
        return PCIBIOS_SUCCESSFUL;                                                                 \
    }                                                                                              \
    int pcibios_write_config_##size(unsigned char bus, unsigned char dev_fn, unsigned char where,  \
                                    type val)                                                      \
    {                                                                                              \
        if (where & (sizeof(type) - 1))                                                            \
            return PCIBIOS_BAD_REGISTER_NUMBER;                                                    \
        cfg_write(bus, dev_fn, where, sizeof(type), val);                                          \
        return PCIBIOS_SUCCESSFUL;                                                                 \
    }                                                                                              \
    int pci_read_config_##size(struct pci_dev *dev, int where, type *val)                          \
    {                                                                                              \
        return pcibios_read_config_##size(dev->bus->number, (unsigned char)dev->devfn,             \
                                          (unsigned char)where, val);                              \
    }                                                                                              \
    int pci_write_config_##size(struct pci_dev *dev, int where, type val)                          \
    {                                                                                              \
        return pcibios_write_config_##size(dev->bus->number, (unsigned char)dev->devfn,            \
                                           (unsigned char)where, val);                             \
    }

LINUX24_PCIBIOS(byte, unsigned char, 8)
LINUX24_PCIBIOS(word, unsigned short, 16)
LINUX24_PCIBIOS(dword, unsigned int, 32)

unsigned char linux24_inb(unsigned short port)
{
    return (unsigned char)port_in(port, 1);
}
unsigned short linux24_inw(unsigned short port)
{
    return (unsigned short)port_in(port, 2);
}
unsigned int linux24_inl(unsigned short port)
{
    return port_in(port, 4);
}
// The value comes first here, as in the kernel's out calls, while port_out takes the port first.
void linux24_outb(unsigned char value, unsigned short port)
{
    port_out(port, 1, value);
}
void linux24_outw(unsigned short value, unsigned short port)
{
    port_out(port, 2, value);
}
void linux24_outl(unsigned int value, unsigned short port)
{
    port_out(port, 4, value);
}

// Claims a port range, or returns null if it is empty, wraps round or touches a claimed one. The
// result stays owned by regions and is valid until release_region or pci_reset.
struct resource *request_region(unsigned long start, unsigned long n, const char *name)
{
    if (!n || start + n < start)
        return nullptr;
    for (auto &r : regions)
        if (start <= r->res.end && start + n - 1 >= r->res.start)
            return nullptr;
    auto r = std::make_unique<Region>();
    r->name = name ? name : "";
    r->res.start = start;
    r->res.end = start + n - 1;
    r->res.flags = IORESOURCE_IO;
    // Taken after name is filled, since assigning to the string could move its characters.
    r->res.name = r->name.c_str();
    regions.push_back(std::move(r));
    return &regions.back()->res;
}

// Start and length must equal those of the claim; a partial range frees nothing and is logged.
void release_region(unsigned long start, unsigned long n)
{
    for (auto it = regions.begin(); it != regions.end(); ++it)
        if ((*it)->res.start == start && (*it)->res.end == start + n - 1) {
            regions.erase(it);
            return;
        }
    printk(KERN_ERR "Trying to free nonexistent resource <%04lx-%04lx>\n", start, start + n - 1);
}

// Uses the overlap test of request_region but reserves nothing, so a caller still has to check
// what request_region returns.
int check_region(unsigned long start, unsigned long n)
{
    for (auto &r : regions)
        if (start <= r->res.end && start + n - 1 >= r->res.start)
            return -EBUSY;
    return 0;
}

int request_dma(unsigned int dmanr, const char *device_id)
{
    // Channel 4 is refused just like a number out of range.
    if (dmanr >= 8 || dmanr == 4)
        return -EINVAL;
    if (!dma_owner[dmanr].empty())
        return -EBUSY;
    // A missing or empty id is stored as "?", because an empty owner would make the channel look
    // free.
    dma_owner[dmanr] = device_id && *device_id ? device_id : "?";
    return 0;
}

void free_dma(unsigned int dmanr)
{
    if (dmanr >= 8 || dma_owner[dmanr].empty()) {
        printk(KERN_WARNING "Trying to free free DMA%u\n", dmanr);
        return;
    }
    dma_owner[dmanr].clear();
}

// Hands out an address that stands for the bus range but has no memory behind it; drivers must go
// through the read and write calls below. Null means a zero size, a failed reservation or no
// cookie space left.
void *ioremap(unsigned long phys_addr, unsigned long size)
{
    if (!size)
        return nullptr;
    if (!cookie_space) {
        // PROT_NONE makes a direct dereference fault at once, and the reservation keeps other
        // allocations from landing on cookie addresses.
        void *p = mmap(nullptr, kCookieSpace, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        cookie_space = static_cast<char *>(p);
    }
    // Rounds up to whole pages, so cookies start on a page boundary: with 4096-byte pages, size
    // 0x1001 takes 0x2000.
    size_t span = (size + PAGE_SIZE - 1) & ~(PAGE_SIZE - 1);
    if (cookie_next + span > kCookieSpace)
        return nullptr;
    uintptr_t cookie = reinterpret_cast<uintptr_t>(cookie_space) + cookie_next;
    cookie_next += span;
    mappings.push_back(Mapping{cookie, phys_addr, size});
    return reinterpret_cast<void *>(cookie);
}

void *ioremap_nocache(unsigned long phys_addr, unsigned long size)
{
    return ioremap(phys_addr, size);
}

// Wants the exact address ioremap returned; an address inside a mapping, or an unknown one, is
// ignored.
void iounmap(void *addr)
{
    for (auto it = mappings.begin(); it != mappings.end(); ++it)
        if (it->cookie == reinterpret_cast<uintptr_t>(addr)) {
            mappings.erase(it);
            return;
        }
}

// This and the two wider reads return all ones in their width when the address lies outside the
// mappings.
unsigned char linux24_readb(const volatile void *addr)
{
    return (unsigned char)mmio_read(addr, 1);
}
unsigned short linux24_readw(const volatile void *addr)
{
    return (unsigned short)mmio_read(addr, 2);
}
unsigned int linux24_readl(const volatile void *addr)
{
    return mmio_read(addr, 4);
}
void linux24_writeb(unsigned char value, volatile void *addr)
{
    mmio_write(addr, 1, value);
}
void linux24_writew(unsigned short value, volatile void *addr)
{
    mmio_write(addr, 2, value);
}
void linux24_writel(unsigned int value, volatile void *addr)
{
    mmio_write(addr, 4, value);
}

} // extern "C"
