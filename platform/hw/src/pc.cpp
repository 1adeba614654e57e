// The simulated PC: configuration space, decoding, interrupt lines, device
// time and DMA.  The machine file reader is in machine_file.cpp.
#include "hw/pc.h"

#include "hw/ali.h"
#include "hw/als300.h"
#include "hw/ich.h"
#include "hw/nvidia.h"
#include "hw/philips.h"
#include "hw/realtek.h"
#include "hw/sis.h"
#include "hw/sis960.h"
#include "hw/via.h"

#include <cstring>

namespace hw
{

// Default for models without ports: all ones cut to the access size, 0xFF for one byte, 0xFFFF for
// two.
uint32_t Device::io_read(int, uint32_t, unsigned size)
{
    return 0xFFFFFFFFu >> (32 - 8 * size);
}
void Device::io_write(int, uint32_t, unsigned, uint32_t) {}
uint32_t Device::mem_read(int, uint32_t, unsigned size)
{
    return 0xFFFFFFFFu >> (32 - 8 * size);
}
void Device::mem_write(int, uint32_t, unsigned, uint32_t) {}
// A model overrides this to change what a configuration read returns without touching the stored
// bytes.
uint32_t Device::config_read(unsigned, unsigned, uint32_t stored)
{
    return stored;
}
void Device::config_written(unsigned, unsigned, uint32_t) {}
bool Device::configure(const std::string &, const std::string &)
{
    return false;
}
void Device::ready() {}

// ---- configuration space -----------------------------------------------------

uint32_t PciFunction::read(unsigned where, unsigned size) const
{
    // Bytes are joined lowest address first; any beyond offset 255 are left as 0.
    uint32_t v = 0;
    for (unsigned i = 0; i < size && where + i < 256; ++i)
        v |= uint32_t(cfg[where + i]) << (8 * i);
    return v;
}

void PciFunction::write(unsigned where, unsigned size, uint32_t value)
{
    for (unsigned i = 0; i < size && where + i < 256; ++i) {
        unsigned at = where + i;
        uint8_t b = uint8_t(value >> (8 * i));
        // Bits outside wmask keep their value, then a written 1 clears bits marked in w1c. With
        // the status byte 0x07 at 0x28, writing 0x20 leaves 0x08, and writing 0 changes nothing.
        cfg[at] = uint8_t(((cfg[at] & ~wmask[at]) | (b & wmask[at])) & ~(b & w1c[at]));
    }
}

uint32_t PciFunction::bar(int i) const
{
    // Returns the raw register, flag bits included, so callers must mask the low bits before using
    // it as an address.
    return read(0x10 + 4 * i, 4);
}

// ---- the PC ---------------------------------------------------------------------

Pc::Pc()
{
    // Models are registered once per process, however many Pc objects are built.
    static bool models = false;
    if (!models) {
        models = true;
        register_ich_models();
        register_nvidia_models();
        register_via_models();
        register_als300_models();
        register_sis_models();
        register_ali_models();
        register_realtek_models();
        register_sis960_models();
        register_philips_models();
    }
}
Pc::~Pc()
{
    // Models go first: they may cancel their events on the way.
    devices_.clear();
}

// Builds the function on the heap, so the returned reference stays good when functions_ grows.
PciFunction &Pc::add_function(unsigned bus, unsigned dev, unsigned fn, uint16_t vendor,
                              uint16_t device, uint32_t class_code, const std::string &name)
{
    auto f = std::make_unique<PciFunction>();
    f->bus = bus;
    f->dev = dev;
    f->fn = fn;
    f->name = name;
    std::memset(f->cfg, 0, sizeof f->cfg);
    f->cfg[0] = uint8_t(vendor);
    f->cfg[1] = uint8_t(vendor >> 8);
    f->cfg[2] = uint8_t(device);
    f->cfg[3] = uint8_t(device >> 8);
    // Class code 0x070300 is stored as 0x00, 0x03, 0x07 from offset 0x09 up; the revision byte at
    // 0x08 stays 0.
    f->cfg[0x09] = uint8_t(class_code);
    f->cfg[0x0A] = uint8_t(class_code >> 8);
    f->cfg[0x0B] = uint8_t(class_code >> 16);
    f->wmask[0x04] = 0x47; // I/O, memory, bus master, parity response
    f->wmask[0x05] = 0x05; // SERR, interrupt disable
    f->w1c[0x07] = 0xF9;   // error bits of the status register
    f->wmask[0x0C] = 0xFF; // cache line size
    f->wmask[0x0D] = 0xFF; // latency timer
    f->wmask[0x3C] = 0xFF; // interrupt line
    // The device-specific area starts as plain writable storage; a model that wants read-only bits
    // there has to narrow the mask itself.
    for (unsigned i = 0x40; i < 256; ++i)
        f->wmask[i] = 0xFF;
    if (bus + 1 > bus_count_)
        bus_count_ = bus + 1;
    functions_.push_back(std::move(f));
    return *functions_.back();
}

void Pc::set_bar(PciFunction &f, int bar, bool io, uint32_t size, uint32_t base)
{
    if (bar < 0 || bar > 5 || size == 0)
        return;
    // Sizes are powers of two, at least 4 bytes of ports or 16 of memory.
    uint32_t s = io ? 4 : 16;
    // Rounds up to the next power of two: 100 bytes of ports become 128.
    while (s < size)
        s <<= 1;
    // A base of 0 asks for automatic placement, aligned to the window's own size. If next is
    // 0x1010 and s is 0x100, the window lands at 0x1100 and next becomes 0x1200. A base given by
    // the caller leaves the allocator where it is.
    if (base == 0) {
        uint32_t &next = io ? next_io_ : next_mem_;
        next = (next + s - 1) & ~(s - 1);
        base = next;
        next += s;
    }
    f.bar_size[bar] = s;
    f.bar_io[bar] = io;
    // Address bits below the size are read-only, which is what lets a driver size the window:
    // after writing all ones, a 256-byte port BAR reads 0xFFFFFF01.
    uint32_t writable = ~(s - 1) & (io ? ~3u : ~0xFu);
    uint32_t value = (base & writable) | (io ? 1u : 0u);
    for (int i = 0; i < 4; ++i) {
        f.cfg[0x10 + 4 * bar + i] = uint8_t(value >> (8 * i));
        f.wmask[0x10 + 4 * bar + i] = uint8_t(writable >> (8 * i));
    }
}

// Ownership goes to devices_; the function keeps a plain pointer, valid until the Pc is destroyed.
void Pc::attach(PciFunction &f, std::unique_ptr<Device> model)
{
    model->pc = this;
    model->function = &f;
    f.model = model.get();
    devices_.push_back(std::move(model));
}

// For a device with no PCI function: function is not set here, and it gets port accesses through
// claim_ports.
Device &Pc::add_device(std::unique_ptr<Device> model)
{
    model->pc = this;
    devices_.push_back(std::move(model));
    return *devices_.back();
}

void Pc::claim_ports(Device &d, uint16_t base, uint16_t length)
{
    // Overlaps are not checked; find_window takes the first matching claim, so the earlier one
    // wins.
    port_claims_.push_back(PortClaim{&d, base, length});
}

void Pc::release_ports(Device &d)
{
    // erase returns the following element, so the loop can drop several claims of one device
    // without skipping any.
    for (auto it = port_claims_.begin(); it != port_claims_.end();)
        it = it->device == &d ? port_claims_.erase(it) : it + 1;
}

PciFunction *Pc::find(unsigned bus, unsigned devfn)
{
    for (auto &f : functions_)
        if (f->bus == bus && f->devfn() == devfn)
            return f.get();
    return nullptr;
}

uint32_t Pc::config_read(unsigned bus, unsigned devfn, unsigned where, unsigned size)
{
    PciFunction *f = find(bus, devfn);
    // An absent function and a read running past offset 255 both give all ones, the usual sign of
    // an empty slot.
    if (!f || where + size > 256)
        return 0xFFFFFFFFu >> (32 - 8 * size);
    uint32_t v = f->read(where, size);
    return f->model ? f->model->config_read(where, size, v) : v;
}

void Pc::config_write(unsigned bus, unsigned devfn, unsigned where, unsigned size, uint32_t value)
{
    PciFunction *f = find(bus, devfn);
    if (!f || where + size > 256)
        return;
    // The bytes are stored before the model is told, so config_written can read back the masked
    // result, as NvidiaModem does for 0x48.
    f->write(where, size, value);
    if (f->model)
        f->model->config_written(where, size, value);
}

std::string Pc::function_name(unsigned bus, unsigned devfn)
{
    PciFunction *f = find(bus, devfn);
    return f ? f->name : std::string();
}

// ---- decoding -----------------------------------------------------------------------

bool Pc::find_window(bool io, uint32_t address, unsigned size, Window &w)
{
    // Fixed port claims are tried before BARs and need no enable bit. The whole access must fit
    // inside the claim, and bar is set to -1 so the device can tell a claim from a BAR.
    if (io)
        for (const PortClaim &c : port_claims_)
            if (address >= c.base && address + size <= uint32_t(c.base) + c.length) {
                w = Window{c.device, nullptr, -1, c.base, c.length};
                return true;
            }
    for (auto &f : functions_) {
        // Without a model, or with this kind of decoding switched off, the function answers
        // nothing and its address falls through to the next one.
        if (!f->model || (io ? !f->io_enabled() : !f->mem_enabled()))
            continue;
        for (int i = 0; i < 6; ++i) {
            if (!f->bar_size[i] || f->bar_io[i] != io)
                continue;
            uint32_t base = f->bar(i) & (io ? ~3u : ~0xFu);
            // Base 0 counts as unassigned, so a BAR that has been cleared does not answer at
            // address 0.
            if (base == 0)
                continue;
            // The sums are 64-bit so that a window ending at the top of the 4 GB space does not
            // wrap to 0.
            if (address >= base && uint64_t(address) + size <= uint64_t(base) + f->bar_size[i]) {
                w = Window{f->model, f.get(), i, base, f->bar_size[i]};
                return true;
            }
        }
    }
    return false;
}

void Pc::record_stray(bool io, bool write, uint32_t address, unsigned size, uint32_t value)
{
    std::lock_guard<std::mutex> g(m_);
    // Keeps the first kRecordLimit entries and drops later ones, so a polling loop cannot grow the
    // list without end.
    if (strays_.size() < kRecordLimit)
        strays_.push_back(StrayAccess{io, write, address, size, value});
}

uint32_t Pc::bus_read(bool io, uint32_t address, unsigned size)
{
    // m_ is not held while a model runs, because models call set_irq and the scheduling methods,
    // which lock it themselves.
    Window w;
    if (find_window(io, address, size, w))
        return io ? w.device->io_read(w.bar, address - w.base, size)
                  : w.device->mem_read(w.bar, address - w.base, size);
    if (size > 1) {
        // Part of the access may reach a window: byte by byte.
        bool any = false;
        for (unsigned i = 0; i < size; ++i)
            any = any || find_window(io, address + i, 1, w);
        if (any) {
            uint32_t v = 0;
            // A 4-byte read whose first two bytes lie in a window gives 0xFFFF in the upper half,
            // and the two missing bytes are recorded as separate strays. The calls have size 1, so
            // the recursion goes one level deep.
            for (unsigned i = 0; i < size; ++i)
                v |= bus_read(io, address + i, 1) << (8 * i);
            return v;
        }
    }
    // Nothing matched even one byte, so the access is recorded once, at its full size.
    record_stray(io, false, address, size, 0);
    return 0xFFFFFFFFu >> (32 - 8 * size);
}

void Pc::bus_write(bool io, uint32_t address, unsigned size, uint32_t value)
{
    Window w;
    if (find_window(io, address, size, w)) {
        if (io)
            w.device->io_write(w.bar, address - w.base, size, value);
        else
            w.device->mem_write(w.bar, address - w.base, size, value);
        return;
    }
    if (size > 1) {
        bool any = false;
        for (unsigned i = 0; i < size; ++i)
            any = any || find_window(io, address + i, 1, w);
        // Splits as bus_read does: bytes inside a window are delivered, the others are recorded
        // one by one.
        if (any) {
            for (unsigned i = 0; i < size; ++i)
                bus_write(io, address + i, 1, (value >> (8 * i)) & 0xFF);
            return;
        }
    }
    record_stray(io, true, address, size, value);
}

uint32_t Pc::port_read(uint16_t port, unsigned size)
{
    // Only a 4-byte access reaches the address register; a narrower one is treated as an ordinary
    // port access.
    if (port == 0xCF8 && size == 4)
        return cf8_;
    if (port >= 0xCFC && port + size <= 0xD00) {
        if (!(cf8_ & 0x80000000u))
            return 0xFFFFFFFFu >> (32 - 8 * size);
        // The port's distance from 0xCFC picks the byte in the dword: with cf8_ at 0x80000848,
        // port 0xCFE reads offset 0x4A of bus 0, devfn 0x08.
        unsigned where = (cf8_ & 0xFC) + (port - 0xCFC);
        return config_read((cf8_ >> 16) & 0xFF, (cf8_ >> 8) & 0xFF, where, size);
    }
    return bus_read(true, port, size);
}

void Pc::port_write(uint16_t port, unsigned size, uint32_t value)
{
    if (port == 0xCF8 && size == 4) {
        // Keeps the enable bit, bus, devfn and dword offset; the reserved bits and the low two
        // bits read back as 0.
        cf8_ = value & 0x80FFFFFCu;
        return;
    }
    if (port >= 0xCFC && port + size <= 0xD00) {
        // With the enable bit clear the write is dropped without being recorded as a stray.
        if (cf8_ & 0x80000000u)
            config_write((cf8_ >> 16) & 0xFF, (cf8_ >> 8) & 0xFF, (cf8_ & 0xFC) + (port - 0xCFC),
                         size, value);
        return;
    }
    bus_write(true, port, size, value);
}

uint32_t Pc::mmio_read(uint32_t phys, unsigned size)
{
    return bus_read(false, phys, size);
}

void Pc::mmio_write(uint32_t phys, unsigned size, uint32_t value)
{
    bus_write(false, phys, size, value);
}

// ---- interrupts ----------------------------------------------------------------------

void Pc::set_irq(unsigned irq, const void *source, bool asserted)
{
    std::lock_guard<std::mutex> g(m_);
    // A line can be shared, so the sources holding it are kept as a set. Asserting twice from one
    // source counts once, and the line drops when the last source lets go.
    if (asserted)
        irq_sources_[irq].insert(source);
    else if (irq_sources_.count(irq))
        irq_sources_[irq].erase(source);
}

bool Pc::irq_asserted(unsigned irq)
{
    std::lock_guard<std::mutex> g(m_);
    auto it = irq_sources_.find(irq);
    return it != irq_sources_.end() && !it->second.empty();
}

// ---- device time -------------------------------------------------------------------------

uint64_t Pc::now_us() const
{
    std::lock_guard<std::mutex> g(m_);
    // Inside an event, time stands at the moment the event was due. One due at 1000 but run at
    // 1350 that calls schedule_in(100) gets 1100, not 1450, so periodic events do not drift.
    return in_event_ ? running_at_ : linux24::device_time_us();
}

Pc::EventId Pc::schedule_at(uint64_t at_us, std::function<void()> fn)
{
    std::lock_guard<std::mutex> g(m_);
    EventId id = next_event_id_++;
    // The key is time, then id, so events due at the same moment run in the order they were
    // scheduled. event_time_ maps the id back to the time, which cancel needs to rebuild the key.
    events_.emplace(std::make_pair(at_us, id), std::move(fn));
    event_time_[id] = at_us;
    return id;
}

Pc::EventId Pc::schedule_in(uint64_t delay_us, std::function<void()> fn)
{
    // now_us takes and releases m_ before schedule_at locks it; holding the lock across both would
    // deadlock.
    return schedule_at(now_us() + delay_us, std::move(fn));
}

void Pc::cancel(EventId id)
{
    std::lock_guard<std::mutex> g(m_);
    auto t = event_time_.find(id);
    // An event that has run, is running or was already cancelled is no longer listed, so
    // cancelling it does nothing.
    if (t == event_time_.end())
        return;
    events_.erase(std::make_pair(t->second, id));
    event_time_.erase(t);
}

bool Pc::next_event(uint64_t &at_us)
{
    std::lock_guard<std::mutex> g(m_);
    // With nothing pending at_us is left untouched, so check the result first.
    if (events_.empty())
        return false;
    at_us = events_.begin()->first.first;
    return true;
}

void Pc::run_events(uint64_t now_us)
{
    std::unique_lock<std::mutex> g(m_);
    // The queue is looked at afresh on each turn, since a callback may add or cancel events. One
    // it adds that is due by now_us runs in this same call.
    while (!events_.empty() && events_.begin()->first.first <= now_us) {
        auto it = events_.begin();
        uint64_t at = it->first.first;
        event_time_.erase(it->first.second);
        // The callback is moved out before its entry is erased, so it outlives the entry.
        std::function<void()> fn = std::move(it->second);
        events_.erase(it);
        running_at_ = at;
        in_event_ = true;
        // The lock is released for the callback, which may schedule, cancel or set interrupts;
        // these lock m_ too, and it is not recursive.
        g.unlock();
        fn();
        g.lock();
        in_event_ = false;
    }
}

// ---- DMA ---------------------------------------------------------------------------------

bool Pc::dma_read(const Device &d, uint32_t phys, void *to, uint32_t length)
{
    // The range is translated in one piece: if that fails, nothing is copied, the caller's buffer
    // is unchanged and a fault is recorded.
    void *p = linux24::phys_to_host(phys, length);
    if (!p) {
        std::lock_guard<std::mutex> g(m_);
        if (dma_faults_.size() < kRecordLimit)
            dma_faults_.push_back(DmaFault{d.kind(), phys, length, false});
        return false;
    }
    std::memcpy(to, p, length);
    return true;
}

bool Pc::dma_write(const Device &d, uint32_t phys, const void *from, uint32_t length)
{
    void *p = linux24::phys_to_host(phys, length);
    // Like dma_read, a failed transfer writes nothing; the final true in the record marks the
    // direction as a write.
    if (!p) {
        std::lock_guard<std::mutex> g(m_);
        if (dma_faults_.size() < kRecordLimit)
            dma_faults_.push_back(DmaFault{d.kind(), phys, length, true});
        return false;
    }
    std::memcpy(p, from, length);
    return true;
}

std::vector<StrayAccess> Pc::strays() const
{
    // Returns a copy made under the lock, so the caller can walk it while accesses go on.
    std::lock_guard<std::mutex> g(m_);
    return strays_;
}

std::vector<DmaFault> Pc::dma_faults() const
{
    std::lock_guard<std::mutex> g(m_);
    return dma_faults_;
}

void Pc::clear_records()
{
    // Emptying both lists also makes room for new entries once kRecordLimit had been reached.
    std::lock_guard<std::mutex> g(m_);
    strays_.clear();
    dma_faults_.clear();
}

} // namespace hw
