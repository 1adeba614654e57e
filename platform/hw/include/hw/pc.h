// The simulated PC: one per process, attached to our kernel layer at boot
// (linux24::BootOptions::machine).  It holds the PCI functions a machine
// file lists (configuration space with its write masks, base address
// windows, interrupt line), the device models behind them, the port and
// memory-window decoding, the level-triggered interrupt lines, the device
// event queue on the kernel's virtual clock and the DMA path into the
// kernel's RAM.
//
// The kernel layer calls it from kernel contexts only; models run inside
// those calls or as events of device time.  Host-side tests read its
// records (stray accesses, DMA faults) while the kernel is idle.
#ifndef MEROVIA_HW_PC_H
#define MEROVIA_HW_PC_H

#include "hw/line_jack.h"
#include "linux24/machine.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace hw
{

class Pc;
struct PciFunction;

// A device model: registers behind a function's windows (or fixed ports),
// configuration-space hooks, device time through its PC.
class Device
{
  public:
    virtual ~Device() = default;
    virtual std::string kind() const = 0;

    // Reads and writes of 1, 2 or 4 bytes at an offset of base address
    // window `bar` (-1: fixed ports claimed with Pc::claim_ports).
    virtual uint32_t io_read(int bar, uint32_t offset, unsigned size);
    virtual void io_write(int bar, uint32_t offset, unsigned size, uint32_t value);
    virtual uint32_t mem_read(int bar, uint32_t offset, unsigned size);
    virtual void mem_write(int bar, uint32_t offset, unsigned size, uint32_t value);
    // Configuration space: a read may replace the stored value; a write is
    // seen after the function's masks applied it.
    virtual uint32_t config_read(unsigned where, unsigned size, uint32_t stored);
    virtual void config_written(unsigned where, unsigned size, uint32_t value);
    // A machine-file setting "key=value" the model did not know answers false.
    virtual bool configure(const std::string &key, const std::string &value);
    // The machine is complete (its file is read): claim fixed ports, start.
    virtual void ready();

    Pc *pc = nullptr;
    PciFunction *function = nullptr; // null for a device on fixed ports
};

// Model constructors by the name a machine file gives ("model NAME").
using DeviceFactory = std::function<std::unique_ptr<Device>()>;
void register_model(const std::string &name, DeviceFactory factory);

// One PCI function: 256 bytes of configuration space with per-byte write
// masks; read-only ids, sized base address registers, write-one-to-clear
// status bits.
struct PciFunction {
    unsigned bus = 0, dev = 0, fn = 0;
    std::string name;
    uint8_t cfg[256] = {};
    uint8_t wmask[256] = {}; // bits a write changes
    uint8_t w1c[256] = {};   // bits a written one clears
    uint32_t bar_size[6] = {};
    bool bar_io[6] = {};
    unsigned irq = 0; // interrupt line (0: none)
    Device *model = nullptr;

    unsigned devfn() const { return (dev << 3) | fn; }
    uint32_t read(unsigned where, unsigned size) const;
    void write(unsigned where, unsigned size, uint32_t value);
    uint32_t bar(int i) const;
    bool io_enabled() const { return cfg[4] & 1; }
    bool mem_enabled() const { return cfg[4] & 2; }
    bool bus_master() const { return cfg[4] & 4; }
};

struct StrayAccess {
    bool io; // port (else memory window)
    bool write;
    uint32_t address;
    unsigned size;
    uint32_t value;
};

struct DmaFault {
    std::string device;
    uint32_t phys;
    uint32_t length;
    bool write;
};

class Pc : public linux24::Machine
{
  public:
    Pc();
    ~Pc() override;
    Pc(const Pc &) = delete;
    Pc &operator=(const Pc &) = delete;

    // Reads a machine file; false with `error` ("FILE:LINE: what") on a
    // line it cannot take.  Text form for tests.
    bool load(const std::string &path, std::string &error);
    bool load_text(const std::string &text, const std::string &origin, std::string &error);

    // ---- machine building (the machine file does this) ----------------
    PciFunction &add_function(unsigned bus, unsigned dev, unsigned fn, uint16_t vendor,
                              uint16_t device, uint32_t class_code, const std::string &name);
    void set_bar(PciFunction &f, int bar, bool io, uint32_t size, uint32_t base = 0);
    void attach(PciFunction &f, std::unique_ptr<Device> model);
    Device &add_device(std::unique_ptr<Device> model); // fixed-port device
    void claim_ports(Device &d, uint16_t base, uint16_t length);
    void release_ports(Device &d);
    PciFunction *find(unsigned bus, unsigned devfn);
    const std::vector<std::unique_ptr<PciFunction>> &functions() const { return functions_; }

    // The PC's telephone line jack.
    LineJack &jack() { return jack_; }

    // ---- device time ----------------------------------------------------
    uint64_t now_us() const;
    using EventId = uint64_t;
    EventId schedule_at(uint64_t at_us, std::function<void()> fn);
    EventId schedule_in(uint64_t delay_us, std::function<void()> fn);
    void cancel(EventId id);

    // ---- interrupts and DMA -------------------------------------------
    void set_irq(unsigned irq, const void *source, bool asserted);
    // Copies between kernel RAM and a model; false (and a recorded fault,
    // nothing copied) when the range is not RAM the kernel handed out.
    bool dma_read(const Device &d, uint32_t phys, void *to, uint32_t length);
    bool dma_write(const Device &d, uint32_t phys, const void *from, uint32_t length);

    // ---- records for tests ----------------------------------------------
    std::vector<StrayAccess> strays() const;
    std::vector<DmaFault> dma_faults() const;
    void clear_records();

    // ---- linux24::Machine -----------------------------------------------------
    uint32_t config_read(unsigned bus, unsigned devfn, unsigned where, unsigned size) override;
    void config_write(unsigned bus, unsigned devfn, unsigned where, unsigned size,
                      uint32_t value) override;
    std::string function_name(unsigned bus, unsigned devfn) override;
    unsigned bus_count() override { return bus_count_; }
    uint32_t port_read(uint16_t port, unsigned size) override;
    void port_write(uint16_t port, unsigned size, uint32_t value) override;
    uint32_t mmio_read(uint32_t phys, unsigned size) override;
    void mmio_write(uint32_t phys, unsigned size, uint32_t value) override;
    bool irq_asserted(unsigned irq) override;
    bool next_event(uint64_t &at_us) override;
    void run_events(uint64_t now_us) override;
    size_t ram_bytes() override { return ram_bytes_; }
    bool isapnp_present() override; // a machine-file isapnp line (hw/isapnp.h)

  private:
    struct Window {
        Device *device;
        PciFunction *function; // null for fixed ports
        int bar;
        uint32_t base;
        uint32_t length;
    };
    bool find_window(bool io, uint32_t address, unsigned size, Window &w);
    uint32_t bus_read(bool io, uint32_t address, unsigned size);
    void bus_write(bool io, uint32_t address, unsigned size, uint32_t value);
    void record_stray(bool io, bool write, uint32_t address, unsigned size, uint32_t value);

    LineJack jack_;
    std::vector<std::unique_ptr<PciFunction>> functions_;
    std::vector<std::unique_ptr<Device>> devices_;
    struct PortClaim {
        Device *device;
        uint16_t base, length;
    };
    std::vector<PortClaim> port_claims_;
    uint32_t cf8_ = 0;
    int origin_depth_ = 0; // machine files being included
    unsigned bus_count_ = 1;
    size_t ram_bytes_ = size_t(64) << 20;
    uint32_t next_io_ = 0xE000;
    uint32_t next_mem_ = 0xF4000000u;

    mutable std::mutex m_; // records and the event queue
    struct Event {
        uint64_t at;
        EventId id;
        std::function<void()> fn;
    };
    std::map<std::pair<uint64_t, EventId>, std::function<void()>> events_;
    std::map<EventId, uint64_t> event_time_;
    EventId next_event_id_ = 1;
    uint64_t running_at_ = 0; // time of the event running, for now_us
    bool in_event_ = false;
    std::map<unsigned, std::set<const void *>> irq_sources_;
    std::vector<StrayAccess> strays_;
    std::vector<DmaFault> dma_faults_;
    static constexpr size_t kRecordLimit = 4096;
};

} // namespace hw

#endif
