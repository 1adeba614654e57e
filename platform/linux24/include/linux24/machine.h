// The hardware under our kernel layer: the host side attaches a machine at
// boot (BootOptions::machine) and the layer's PCI, port, memory-mapped I/O,
// interrupt and bus-address calls reach it through this interface.  The
// simulated PC of platform/hw implements it.
//
// Every call comes from a context that owns the processor (kernel code, or
// the clock running device time); the machine needs no locking against the
// kernel.  Device events run at their own microsecond of kernel time.
#ifndef MEROVIA_LINUX24_MACHINE_H
#define MEROVIA_LINUX24_MACHINE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace linux24
{

class Machine
{
  public:
    virtual ~Machine() = default;

    // Configuration space (sizes 1, 2, 4; the offset is aligned to the size).
    // An absent function reads all ones and ignores writes.
    virtual uint32_t config_read(unsigned bus, unsigned devfn, unsigned where, unsigned size) = 0;
    virtual void config_write(unsigned bus, unsigned devfn, unsigned where, unsigned size,
                              uint32_t value) = 0;
    // The name text the kernel shows for a present function.
    virtual std::string function_name(unsigned bus, unsigned devfn) = 0;
    // Buses the kernel scans (0 .. count-1).
    virtual unsigned bus_count() { return 1; }

    // Ports and memory windows of 1, 2 or 4 bytes.
    virtual uint32_t port_read(uint16_t port, unsigned size) = 0;
    virtual void port_write(uint16_t port, unsigned size, uint32_t value) = 0;
    virtual uint32_t mmio_read(uint32_t phys, unsigned size) = 0;
    virtual void mmio_write(uint32_t phys, unsigned size, uint32_t value) = 0;

    // Interrupt lines are level-triggered: asserted until a device's status
    // is cleared.
    virtual bool irq_asserted(unsigned irq) = 0;

    // Device time: the first pending event (microseconds of kernel time),
    // false when none; run_events runs every event due at or before `now`.
    virtual bool next_event(uint64_t &at_us) = 0;
    virtual void run_events(uint64_t now_us) = 0;

    // Whether the board has ISA Plug and Play cards for the kernel to
    // isolate at boot (its BIOS says so); without, the kernel leaves the
    // auto-configuration ports alone.
    virtual bool isapnp_present() { return false; }

    // Size of the RAM kernel memory comes from.
    virtual size_t ram_bytes() { return size_t(64) << 20; }
};

// Kernel time in microseconds, for a machine's models (no locking: the
// caller is running in a kernel context or device time).
uint64_t device_time_us();

// The RAM behind a physical range, or null when any byte of it lies outside
// the kernel memory handed out (a device's DMA must not touch it).
void *phys_to_host(uint32_t phys, size_t length);

// Physical address of the first byte of RAM (the arena starts above the
// first megabyte, so address 0 is never RAM).
constexpr uint32_t kRamBase = 0x00100000;

} // namespace linux24

#endif
