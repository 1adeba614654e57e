// ISA Plug and Play: the auto-configuration ports, the card states of
// Plug and Play ISA 1.0a and the configuration registers of the logical
// devices.
#include "hw/isapnp.h"

#include <cstring>
#include <map>

namespace hw
{

namespace
{

constexpr uint16_t kAddressPort = 0x279;
constexpr uint16_t kWriteDataPort = 0xA79;

// The map sits inside the function so that it exists at the first call, even one made while other
// globals are still being set up. The built-in entry goes in first, so a later registration under
// the same name replaces it.
std::map<std::string, IsaPnpModelFactory> &isapnp_models()
{
    static std::map<std::string, IsaPnpModelFactory> m;
    static bool builtin = false;
    if (!builtin) {
        builtin = true;
        m["dt0197h"] = [] {
            std::unique_ptr<IsaPnpModel> model = make_dt0197h_model();
            return model;
        };
    }
    return m;
}

// The pointers do not own the buses: the Pc does, and each bus removes its own entry in its
// destructor.
std::map<Pc *, IsaPnpBus *> &buses()
{
    static std::map<Pc *, IsaPnpBus *> b;
    return b;
}

uint8_t lfsr_next(uint8_t v)
{
    // The new top bit is the XOR of the two lowest bits: 0x6A ends in binary 10, so it shifts to
    // 0x35 and gains bit 7, giving 0xB5.
    return uint8_t((v >> 1) | (((v ^ (v >> 1)) & 1) << 7));
}

bool parse_number(const std::string &s, uint64_t &v)
{
    if (s.empty())
        return false;
    size_t used = 0;
    try {
        v = std::stoull(s, &used, 0);
    } catch (...) {
        return false;
    }
    return used == s.size();
}

// Small tag types of the resource data.
constexpr uint8_t kTagLogicalDevice = 0x02;
constexpr uint8_t kTagEnd = 0x0F;

} // namespace

// ---- ids and tags ---------------------------------------------------------------------

bool isapnp_id_bytes(const std::string &id, uint8_t out[4])
{
    if (id.size() != 7)
        return false;
    unsigned letters = 0;
    for (int i = 0; i < 3; ++i) {
        char c = id[i];
        // The range has exactly 32 characters, so each letter fits in 5 bits. PNP0501 packs 16, 14
        // and 16 to 0x41D0, and the digits follow as 0x05 0x01.
        if (c < '@' || c > '_')
            return false;
        letters = (letters << 5) | unsigned(c - '@');
    }
    unsigned product = 0;
    for (int i = 3; i < 7; ++i) {
        char c = id[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = unsigned(c - '0');
        else if (c >= 'A' && c <= 'F')
            d = unsigned(c - 'A' + 10);
        else
            return false;
        product = (product << 4) | d;
    }
    out[0] = uint8_t(letters >> 8);
    out[1] = uint8_t(letters);
    out[2] = uint8_t(product >> 8);
    out[3] = uint8_t(product);
    return true;
}

std::string isapnp_id_text(const uint8_t b[4])
{
    unsigned letters = (unsigned(b[0]) << 8) | b[1];
    static const char hex[] = "0123456789ABCDEF";
    std::string s;
    s += char('@' + ((letters >> 10) & 0x1F));
    s += char('@' + ((letters >> 5) & 0x1F));
    s += char('@' + (letters & 0x1F));
    for (int i = 2; i < 4; ++i) {
        s += hex[b[i] >> 4];
        s += hex[b[i] & 15];
    }
    return s;
}

void isapnp_end_tag(std::vector<uint8_t> &data)
{
    // The tag byte is 0x79, a small tag with one byte of body. That body is chosen so that all
    // bytes add up to 0 modulo 256: for empty data 0x79 is followed by 0x87.
    data.push_back(uint8_t((kTagEnd << 3) | 1));
    uint8_t sum = 0;
    for (uint8_t b : data)
        sum = uint8_t(sum + b);
    data.push_back(uint8_t(-sum));
}

void register_isapnp_model(const std::string &name, IsaPnpModelFactory factory)
{
    isapnp_models()[name] = std::move(factory);
}

// ---- functions --------------------------------------------------------------------------

void IsaPnpFunction::activated(const Config &config)
{
    // Ports and line of the previous setting must go before config_ changes, because set_line
    // lowers the interrupt named in config_.
    if (active_)
        deactivated();
    config_ = config;
    active_ = true;
    std::vector<uint16_t> lengths = port_lengths();
    // A base of 0 means the range is not assigned and claims nothing.
    for (size_t i = 0; i < lengths.size() && i < 8; ++i)
        if (config.io[i])
            pc->claim_ports(*this, config.io[i], lengths[i]);
}

void IsaPnpFunction::deactivated()
{
    if (!active_)
        return;
    set_line(false);
    pc->release_ports(*this);
    active_ = false;
}

void IsaPnpFunction::set_line(bool asserted)
{
    // Only raising needs an active device with an interrupt number; lowering passes, so
    // deactivated can release the line.
    if (asserted && (!active_ || !config_.irq))
        return;
    if (asserted == line_)
        return;
    line_ = asserted;
    pc->set_irq(config_.irq, this, asserted);
}

// ---- a card -------------------------------------------------------------------------------

IsaPnpCard::IsaPnpCard(IsaPnpBus &bus, const uint8_t vendor[4], uint32_t serial,
                       std::unique_ptr<IsaPnpModel> model)
    : bus_(bus), model_(std::move(model))
{
    std::memcpy(serial_id_, vendor, 4);
    for (int i = 0; i < 4; ++i)
        serial_id_[4 + i] = uint8_t(serial >> (8 * i));
    uint8_t sum = 0x6A;
    for (unsigned bit = 0; bit < 64; ++bit) {
        unsigned b = (serial_id_[bit / 8] >> (bit % 8)) & 1;
        // The step of lfsr_next with one identifier bit mixed into the feedback, lowest bit of
        // each byte first, the same order in which serial_bit hands them out.
        sum = uint8_t((sum >> 1) | (((sum ^ (sum >> 1) ^ b) & 1) << 7));
    }
    serial_id_[8] = sum;
}

IsaPnpCard::~IsaPnpCard() = default;

void IsaPnpCard::ready(Pc &pc)
{
    // Custom data replaces the model's resource data as a whole. The identifier goes in front, so
    // a reader gets nine bytes of it before the first tag.
    std::vector<uint8_t> resources = has_custom_ ? custom_ : model_->resource_data();
    data_.assign(serial_id_, serial_id_ + 9);
    data_.insert(data_.end(), resources.begin(), resources.end());
    // The logical devices, as the resource data lists them (as far as it
    // can be read: damaged data is the driver's to find).
    ldevs_.clear();
    for (size_t i = 0; i < resources.size();) {
        uint8_t tag = resources[i];
        size_t len, body;
        uint8_t type;
        if (tag & 0x80) {
            // Both length checks end the scan at a cut-off item and keep the devices found so far.
            if (i + 3 > resources.size())
                break;
            len = resources[i + 1] | (size_t(resources[i + 2]) << 8);
            body = i + 3;
            type = 0xFF;
        } else {
            // Small tag: 0x15 has type 2 and a body of 5 bytes.
            len = tag & 7;
            body = i + 1;
            type = uint8_t((tag >> 3) & 0x0F);
        }
        if (body + len > resources.size())
            break;
        if (type == kTagLogicalDevice && len >= 4) {
            LogicalDevice d;
            d.id = isapnp_id_text(&resources[body]);
            ldevs_.push_back(std::move(d));
        }
        if (type == kTagEnd)
            break;
        i = body + len;
    }
    for (LogicalDevice &d : ldevs_) {
        d.function = model_->function(d.id);
        // The function needs pc before reset_configuration below, which may activate it and claim
        // ports.
        if (d.function)
            d.function->pc = &pc;
        d.refuses = model_->refuses_activation(d.id);
        // Channel 4 stands for no DMA in Plug and Play ISA.
        for (int i = 0; i < 2; ++i)
            d.power_up[0x74 + i] = 4;
        IsaPnpFunction::Config c;
        if (model_->active_at_power_up(d.id, c)) {
            d.power_up[0x30] = 1;
            for (int i = 0; i < 8; ++i) {
                // The high byte takes the lower register: base 0x0330 puts 0x03 in 0x60 and 0x30
                // in 0x61.
                d.power_up[0x60 + 2 * i] = uint8_t(c.io[i] >> 8);
                d.power_up[0x61 + 2 * i] = uint8_t(c.io[i]);
            }
            d.power_up[0x70] = c.irq;
            d.power_up[0x71] = 2;
            d.power_up[0x74] = c.dma;
        }
    }
    reset_configuration();
}

void IsaPnpCard::reset_configuration()
{
    for (LogicalDevice &d : ldevs_) {
        // Copying alone would not be enough: apply moves the function back to its power-up ports
        // and interrupt, or switches it off.
        std::memcpy(d.regs, d.power_up, sizeof d.regs);
        apply(d);
    }
}

IsaPnpFunction *IsaPnpCard::function(unsigned n)
{
    return n < ldevs_.size() ? ldevs_[n].function.get() : nullptr;
}

bool IsaPnpCard::serial_bit(unsigned bit) const
{
    return (serial_id_[bit / 8] >> (bit % 8)) & 1;
}

uint8_t IsaPnpCard::next_data_byte()
{
    // Past the end the card goes on answering the end tag's zeros.
    return data_pos < data_.size() ? data_[data_pos++] : 0;
}

void IsaPnpCard::apply(LogicalDevice &d)
{
    if (!d.function)
        return;
    if (d.regs[0x30] & 1) {
        IsaPnpFunction::Config c;
        for (int i = 0; i < 8; ++i)
            c.io[i] = uint16_t((d.regs[0x60 + 2 * i] << 8) | d.regs[0x61 + 2 * i]);
        c.irq = d.regs[0x70] & 0x0F;
        c.dma = d.regs[0x74] & 0x07;
        d.function->activated(c);
    } else {
        d.function->deactivated();
    }
}

uint8_t IsaPnpCard::read_register(uint8_t reg)
{
    switch (reg) {
    case 0x04: // resource data
        return next_data_byte();
    case 0x05: // status: a byte is ready
        return 1;
    case 0x06:
        return csn;
    case 0x07:
        return ldn;
    default:
        break;
    }
    if (reg >= 0x30 && ldn < ldevs_.size())
        return ldevs_[ldn].regs[reg];
    return 0;
}

void IsaPnpCard::write_register(uint8_t reg, uint8_t value)
{
    if (reg == 0x07) {
        if (value < ldevs_.size())
            ldn = value;
        return;
    }
    if (reg < 0x30 || ldn >= ldevs_.size())
        return;
    LogicalDevice &d = ldevs_[ldn];
    if (reg == 0x30) {
        // The write is dropped without a sign, so the driver finds out by reading the register
        // back.
        if (d.refuses && (value & 1))
            return;
        d.regs[0x30] = value & 1;
        apply(d);
        return;
    }
    if (reg == 0x31) { // I/O range check: not kept
        return;
    }
    // On an active device each byte applies by itself: moving from 0x0330 to 0x0220 high byte
    // first passes through 0x0230.
    d.regs[reg] = value;
    // New bases take effect at once on an active device.
    if ((d.regs[0x30] & 1) && reg >= 0x60 && reg <= 0x75)
        apply(d);
}

// ---- the bus ---------------------------------------------------------------------------------

// One of the three ports: ADDRESS and WRITE_DATA take writes, READ_DATA
// answers reads.
class IsaPnpBus::Port : public Device
{
  public:
    enum Role { Address, WriteData, ReadData };
    Port(IsaPnpBus &bus, Role role) : bus_(bus), role_(role) {}
    std::string kind() const override { return "isapnp"; }
    uint32_t io_read(int, uint32_t, unsigned size) override
    {
        if (role_ != ReadData)
            return 0xFFFFFFFFu >> (32 - 8 * size);
        return bus_.data_read();
    }
    void io_write(int, uint32_t, unsigned, uint32_t value) override
    {
        if (role_ == Address)
            bus_.address_written(uint8_t(value));
        else if (role_ == WriteData)
            bus_.data_written(uint8_t(value));
    }

  private:
    IsaPnpBus &bus_;
    Role role_;
};

// Each port is a device of its own, so its role tells the accesses apart without a look at the
// address. claim gives the ports their pc.
IsaPnpBus::IsaPnpBus()
    : address_port_(std::make_unique<Port>(*this, Port::Address)),
      write_port_(std::make_unique<Port>(*this, Port::WriteData)),
      read_data_port_(std::make_unique<Port>(*this, Port::ReadData))
{
}

IsaPnpBus::~IsaPnpBus()
{
    // Left in the map, the entry would make isapnp_bus return a bus that is gone.
    for (auto it = buses().begin(); it != buses().end(); ++it)
        if (it->second == this) {
            buses().erase(it);
            break;
        }
}

bool Pc::isapnp_present()
{
    return buses().count(this) != 0;
}

IsaPnpBus &isapnp_bus(Pc &pc)
{
    auto it = buses().find(&pc);
    if (it != buses().end())
        return *it->second;
    auto bus = std::make_unique<IsaPnpBus>();
    IsaPnpBus *b = bus.get();
    pc.add_device(std::move(bus));
    buses()[&pc] = b;
    return *b;
}

IsaPnpCard &IsaPnpBus::add_card(const uint8_t vendor[4], uint32_t serial,
                                std::unique_ptr<IsaPnpModel> model)
{
    // Cards are held by pointer, so the returned reference stays valid when the vector grows.
    cards_.push_back(std::make_unique<IsaPnpCard>(*this, vendor, serial, std::move(model)));
    return *cards_.back();
}

void IsaPnpBus::ready()
{
    for (auto &c : cards_)
        c->ready(*pc);
    claim();
}

void IsaPnpBus::claim()
{
    for (Port *p : {address_port_.get(), write_port_.get(), read_data_port_.get()}) {
        p->pc = pc;
        pc->release_ports(*p);
    }
    pc->claim_ports(*address_port_, kAddressPort, 1);
    pc->claim_ports(*write_port_, kWriteDataPort, 1);
    if (read_port_)
        pc->claim_ports(*read_data_port_, read_port_, 1);
}

void IsaPnpBus::address_written(uint8_t value)
{
    address_ = value;
    second_read_ = false;
    for (auto &c : cards_) {
        if (c->state != IsaPnpCard::State::WaitForKey)
            continue;
        // The key: 32 writes of the LFSR sequence from 0x6A; a wrong write
        // starts the card over.
        uint8_t expect = 0x6A;
        // The expected byte is recomputed from the start each time, so a card has to remember just
        // its position in the key.
        for (unsigned i = 0; i < c->key_pos; ++i)
            expect = lfsr_next(expect);
        if (value == expect) {
            if (++c->key_pos == 32) {
                c->state = IsaPnpCard::State::Sleep;
                c->key_pos = 0;
            }
        } else {
            // A wrong 0x6A still counts as the first byte of a new key, so after 0x6A, 0x6A the
            // card expects 0xB5.
            c->key_pos = value == 0x6A ? 1 : 0;
        }
    }
}

void IsaPnpBus::data_written(uint8_t value)
{
    switch (address_) {
    case 0x00: // READ_DATA port, bits 9..2
        for (auto &c : cards_)
            if (c->state == IsaPnpCard::State::Isolation || c->state == IsaPnpCard::State::Config) {
                // The data byte 0x80 gives port 0x203. One card in a suitable state is enough,
                // since all cards share the port; the break leaves the loop, not the switch.
                read_port_ = uint16_t((value << 2) | 3);
                claim();
                break;
            }
        return;
    case 0x02: // config control
        for (auto &c : cards_) {
            if (c->state == IsaPnpCard::State::WaitForKey)
                continue;
            // The bits combine and are handled in this order; 0x07 restores the configuration,
            // clears the number and sends the card back to waiting for the key.
            if (value & 1)
                c->reset_configuration();
            if (value & 4)
                c->csn = 0;
            if (value & 2)
                c->state = IsaPnpCard::State::WaitForKey, c->key_pos = 0;
        }
        return;
    case 0x03: // wake[CSN]
        for (auto &c : cards_) {
            if (c->state == IsaPnpCard::State::WaitForKey)
                continue;
            // Cards without a number have csn 0, so wake 0 puts them in isolation. Wake 3 selects
            // the card numbered 3 for configuration and sends the rest to sleep; a selected card
            // starts its resource data from the first byte.
            if (c->csn == value) {
                c->state = value == 0 ? IsaPnpCard::State::Isolation : IsaPnpCard::State::Config;
                c->isolation_bit = 0;
                c->saw_conflict = false;
                c->data_pos = 0;
            } else if (c->state != IsaPnpCard::State::WaitForKey) {
                c->state = IsaPnpCard::State::Sleep;
            }
        }
        second_read_ = false;
        return;
    case 0x06: // card select number: the card left in isolation takes it
        for (auto &c : cards_)
            if (c->state == IsaPnpCard::State::Isolation) {
                // The card goes straight to configuration, so the next register writes reach it
                // without another wake.
                c->csn = value;
                c->state = IsaPnpCard::State::Config;
            }
        return;
    default:
        for (auto &c : cards_)
            if (c->state == IsaPnpCard::State::Config)
                c->write_register(address_, value);
        return;
    }
}

uint8_t IsaPnpBus::data_read()
{
    if (address_ == 0x01) {
        // Serial isolation: each bit is a pair of reads.  Cards whose bit
        // is one drive 0x55 then 0xAA; cards whose bit is zero listen and
        // drop to sleep when another drove both.
        uint8_t out = 0xFF;
        if (!second_read_) {
            // The first read records whether some card drives the bit; the second read settles it,
            // so states and bit positions move on there alone.
            drove_ = false;
            for (auto &c : cards_)
                if (c->state == IsaPnpCard::State::Isolation && c->isolation_bit < 72 &&
                    c->serial_bit(c->isolation_bit))
                    drove_ = true;
            out = drove_ ? 0x55 : 0xFF;
            second_read_ = true;
        } else {
            out = drove_ ? 0xAA : 0xFF;
            for (auto &c : cards_) {
                if (c->state != IsaPnpCard::State::Isolation || c->isolation_bit >= 72)
                    continue;
                // With one card showing 1 and another 0, the reads give 0x55 and 0xAA and the
                // second card sleeps. If all show 0, both reads give 0xFF and all stay. After 72
                // bits the cards with the winning identifier are left.
                if (!c->serial_bit(c->isolation_bit) && drove_)
                    c->state = IsaPnpCard::State::Sleep;
                else
                    ++c->isolation_bit;
            }
            second_read_ = false;
        }
        return out;
    }
    // Outside isolation the first configured card answers; with none, the read gives 0xFF.
    for (auto &c : cards_)
        if (c->state == IsaPnpCard::State::Config)
            return c->read_register(address_);
    return 0xFF;
}

// ---- machine file ----------------------------------------------------------------------

bool isapnp_machine_line(Pc &pc, const std::vector<std::string> &w, IsaPnpCard *&card,
                         std::string &error)
{
    uint8_t vendor[4];
    uint64_t serial = 0;
    // The word count is tested first, as the later tests index up to w[4]. The serial must fit the
    // four bytes it takes in the identifier.
    if (w.size() < 6 || !isapnp_id_bytes(w[1], vendor) || w[2] != "serial" ||
        !parse_number(w[3], serial) || serial > 0xFFFFFFFFu || w[4] != "model") {
        error = "isapnp wants VENDORID serial N model NAME";
        return false;
    }
    auto it = isapnp_models().find(w[5]);
    if (it == isapnp_models().end()) {
        error = "no isapnp model " + w[5];
        return false;
    }
    std::unique_ptr<IsaPnpModel> model = it->second();
    for (size_t i = 6; i < w.size(); ++i) {
        size_t eq = w[i].find('=');
        if (eq == std::string::npos || !model->configure(w[i].substr(0, eq), w[i].substr(eq + 1))) {
            error = "model " + w[5] + " does not take " + w[i];
            return false;
        }
    }
    // The bus is created and the card added after all options are accepted, so a bad line leaves
    // the Pc unchanged.
    card = &isapnp_bus(pc).add_card(vendor, uint32_t(serial), std::move(model));
    return true;
}

bool isapnp_card_line(IsaPnpCard &card, const std::vector<std::string> &w, std::string &error)
{
    if (w[0] != "resources" || w.size() < 2) {
        error = "an isapnp card takes only resources lines";
        return false;
    }
    std::vector<uint8_t> data;
    for (size_t i = 1; i < w.size(); ++i) {
        uint64_t v;
        if (!parse_number(w[i], v) || v > 255) {
            error = "bad resource byte " + w[i];
            return false;
        }
        data.push_back(uint8_t(v));
    }
    // The line goes in as a whole: a bad byte returns earlier and adds nothing.
    card.append_resource_data(data);
    return true;
}

} // namespace hw
