// ISA Plug and Play cards on the simulated PC (Plug and Play ISA 1.0a).
//
// The PC's ISA PnP bus answers the three auto-configuration ports: ADDRESS
// (0x279), WRITE_DATA (0xA79) and the READ_DATA port software places
// between 0x203 and 0x3FF.  Every card follows the standard's states
// (Wait for Key, Sleep, Isolation, Config): the initiation key, serial
// isolation with its 0x55/0xAA pairs, card select numbers, resource data
// behind its serial identifier, and the configuration registers of its
// logical devices (activate, I/O bases, interrupt, DMA).  A logical device
// that is activated decodes its ports at the programmed bases; deactivated,
// it decodes nothing.
//
// A machine file line adds a card:
//
//   isapnp RWB1688 serial 0x00000001 model dt0197h [key=value ...]
//     resources 0x0a 0x10 0x10 ...     # the resource data instead of the model's own
//
// The model gives the card's resource data and the function behind each
// logical device id.
#ifndef MEROVIA_HW_ISAPNP_H
#define MEROVIA_HW_ISAPNP_H

#include "hw/pc.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hw
{

class IsaPnpCard;

// The behaviour behind one logical device: a fixed-port device that the
// card places at its I/O bases while the logical device is active.
class IsaPnpFunction : public Device
{
  public:
    struct Config {
        uint16_t io[8] = {};
        uint8_t irq = 0; // 0: none
        uint8_t dma = 4; // 4: none
    };
    // The card activated the logical device with this configuration
    // (claim the ports), or deactivated it.
    virtual void activated(const Config &config);
    virtual void deactivated();
    bool active() const { return active_; }
    const Config &config() const { return config_; }
    // Port ranges a logical device of this kind decodes, per I/O base.
    virtual std::vector<uint16_t> port_lengths() const = 0;

  protected:
    void set_line(bool asserted);

  private:
    bool active_ = false;
    Config config_;
    bool line_ = false;
};

// A card model: its resource data and its functions.
class IsaPnpModel
{
  public:
    virtual ~IsaPnpModel() = default;
    // "key=value" from the machine file; false for one it does not take.
    virtual bool configure(const std::string &key, const std::string &value) = 0;
    // The resource data (without the serial identifier), end tag and
    // checksum included.
    virtual std::vector<uint8_t> resource_data() const = 0;
    // The function for a logical device id ("@@@0001"), or null (the
    // logical device decodes nothing).
    virtual std::unique_ptr<IsaPnpFunction> function(const std::string &id) = 0;
    // A logical device the activate register does not take.
    virtual bool refuses_activation(const std::string &id) const = 0;
    // A logical device active from power-up, with its configuration.
    virtual bool active_at_power_up(const std::string &id, IsaPnpFunction::Config &c) const = 0;
};

using IsaPnpModelFactory = std::function<std::unique_ptr<IsaPnpModel>()>;
void register_isapnp_model(const std::string &name, IsaPnpModelFactory factory);

// Compressed EISA id of "ABC1234" as its four bytes (false when malformed).
bool isapnp_id_bytes(const std::string &id, uint8_t out[4]);
std::string isapnp_id_text(const uint8_t bytes[4]);
// Appends the end tag with the checksum that makes the data sum to zero.
void isapnp_end_tag(std::vector<uint8_t> &data);

class IsaPnpBus;

class IsaPnpCard
{
  public:
    IsaPnpCard(IsaPnpBus &bus, const uint8_t vendor[4], uint32_t serial,
               std::unique_ptr<IsaPnpModel> model);
    ~IsaPnpCard();
    IsaPnpModel &model() { return *model_; }
    // Replaces the model's resource data (machine file "resources").
    void append_resource_data(const std::vector<uint8_t> &data)
    {
        custom_.insert(custom_.end(), data.begin(), data.end());
        has_custom_ = true;
    }
    // Builds the logical devices from the resource data (machine complete).
    void ready(Pc &pc);
    // The logical devices' functions, in logical device order (null where
    // the id has none), for tests.
    IsaPnpFunction *function(unsigned ldn);
    unsigned logical_devices() const { return unsigned(ldevs_.size()); }

    // ---- the bus's protocol ----
    enum class State { WaitForKey, Sleep, Isolation, Config };
    State state = State::WaitForKey;
    uint8_t csn = 0;
    unsigned key_pos = 0;
    unsigned isolation_bit = 0;
    bool saw_conflict = false;
    unsigned data_pos = 0;
    uint8_t ldn = 0;
    bool serial_bit(unsigned bit) const;
    uint8_t next_data_byte();
    uint8_t read_register(uint8_t reg);
    void write_register(uint8_t reg, uint8_t value);
    void reset_configuration();

  private:
    struct LogicalDevice {
        std::string id;
        uint8_t regs[256] = {};
        std::unique_ptr<IsaPnpFunction> function;
        bool refuses = false;
        uint8_t power_up[256] = {};
    };
    void apply(LogicalDevice &d);
    IsaPnpBus &bus_;
    uint8_t serial_id_[9];
    std::unique_ptr<IsaPnpModel> model_;
    std::vector<uint8_t> custom_;
    bool has_custom_ = false;
    std::vector<uint8_t> data_; // serial identifier, then the resource data
    std::vector<LogicalDevice> ldevs_;
};

// The auto-configuration ports, shared by every card of the PC.
class IsaPnpBus : public Device
{
  public:
    IsaPnpBus();
    ~IsaPnpBus() override;
    std::string kind() const override { return "isapnp"; }
    void ready() override;
    IsaPnpCard &add_card(const uint8_t vendor[4], uint32_t serial,
                         std::unique_ptr<IsaPnpModel> model);
    const std::vector<std::unique_ptr<IsaPnpCard>> &cards() const { return cards_; }
    uint16_t read_port() const { return read_port_; }

    void address_written(uint8_t value);
    void data_written(uint8_t value);
    uint8_t data_read();

  private:
    class Port;
    void claim();
    std::unique_ptr<Port> address_port_, write_port_, read_data_port_;
    std::vector<std::unique_ptr<IsaPnpCard>> cards_;
    uint8_t address_ = 0;
    uint8_t lfsr_ = 0x6A;
    uint16_t read_port_ = 0; // 0: not placed yet
    bool second_read_ = false;
    bool drove_ = false;
};

// The PC's ISA PnP bus, made on first use.
IsaPnpBus &isapnp_bus(Pc &pc);
// The machine file's "isapnp" line: VENDORID serial N model NAME [k=v ...].
bool isapnp_machine_line(Pc &pc, const std::vector<std::string> &words, IsaPnpCard *&card,
                         std::string &error);
bool isapnp_card_line(IsaPnpCard &card, const std::vector<std::string> &words, std::string &error);

// The DT-0197H sound card (`model dt0197h`), known to every PC.
std::unique_ptr<IsaPnpModel> make_dt0197h_model();

} // namespace hw

#endif
