// The ALi modem controllers.
#include "hw/ali.h"

namespace hw
{

namespace
{
// Models a PCI modem controller with two codec slots and a transmit and a receive list-DMA
// channel. Port accesses enter at io_read() and io_write(), which pass the windows at 0x40 and
// 0x50 to the channel routines and handle the global registers themselves. Codec accesses go
// through command(), and set_control() starts and stops the channels. The interrupt line is
// recomputed by update_irq() from the status, the enables and the channel events, so code that
// changes one of these must call it afterwards.
constexpr unsigned kBridgeDevfn = 8 << 3;
} // namespace

// The blocks point at this object's own channels. Run bits 0 and 2 with pause bits 24 and 26 make
// up the 0x05000005 mask in set_control(), so the two must change together.
AliModem::AliModem()
{
    tx_block_.c = &tx_;
    tx_block_.run = 1u << 0;
    tx_block_.pause = 1u << 24;
    rx_block_.c = &rx_;
    rx_block_.run = 1u << 2;
    rx_block_.pause = 1u << 26;
}

bool AliModem::configure(const std::string &key, const std::string &value)
{
    if (key == "never_halts" && (value == "rx" || value == "tx")) {
        (value == "rx" ? rx_block_ : tx_block_).never_halts = true;
        return true;
    }
    if (key == "busy" && value == "1") {
        busy_ = true;
        codec_status_ = 0;
        return true;
    }
    return ListDmaModem::configure(key, value);
}

void AliModem::ready()
{
    ListDmaModem::ready();
    // The link runs from power-on.
    if (ModemCodec *m = modem_codec())
        m->start();
}

// With device ID 0x5457 the switch sits in the bridge at device 8, function 0: bits 0-1 of 0x48
// and bits 6-7 of 0x54 must be clear, and no bridge means no. It is evaluated on each call, so a
// change in the bridge acts at once.
bool AliModem::switched_to_modem() const
{
    if (function->read(2, 2) != 0x5457)
        return true;
    const PciFunction *bridge = pc->find(0, kBridgeDevfn);
    return bridge && !(bridge->cfg[0x48] & 0x03) && !(bridge->cfg[0x54] & 0xC0);
}

bool AliModem::slot_answers(int slot) const
{
    return codecs_[slot] && !codecs_[slot]->dead && (slot || switched_to_modem());
}

void AliModem::gpio_event()
{
    status_ |= 0x10;
    update_irq();
}

void AliModem::update_irq()
{
    bool level = (status_ & enable_ & 0x10) != 0;
    // Channel interrupts have their own enable, bit 4 of the block's cr, and bypass enable_.
    for (const Block *b : {&tx_block_, &rx_block_})
        level = level || ((b->c->events & ListChannel::kPeriod) && (b->cr & 0x10));
    pc->set_irq(function->irq, this, level);
}

void AliModem::command(uint32_t value)
{
    if (busy_)
        return;
    // Bit 31 picks the slot, bit 23 a read, bits 16-22 the register: 0x80D40000 reads 0x54 of slot
    // 1.
    int slot = (value & 0x80000000u) ? 1 : 0;
    uint8_t reg = uint8_t((value >> 16) & 0x7F);
    if (slot == 0 && !switched_to_modem())
        ++refused_;
    if (value & 0x800000) {
        data_ = codec_read(slot, reg);
        codec_status_ |= 0x02;
    } else {
        codec_write(slot, reg, uint16_t(value));
    }
}

// ---- channels ------------------------------------------------------------------------------

void AliModem::set_control(uint32_t value)
{
    control_ = value & 0x05000005u;
    for (Block *b : {&tx_block_, &rx_block_}) {
        // Pause wins over run. A run bit without a list starts nothing here.
        bool on = (control_ & b->run) && !(control_ & b->pause);
        if (!on && b->c->running) {
            stop(*b->c);
        } else if (on && !b->c->running && b->c->list) {
            b->started = true;
            run(*b->c);
        }
    }
    update_irq();
}

uint32_t AliModem::channel_read(Block &b, uint32_t off, unsigned size)
{
    ListChannel &c = *b.c;
    // 1 is running, 2 halted after a start, 0 not started since the last reset.
    uint8_t state = c.running ? 1 : b.started ? 2 : 0;
    if (b.never_halts && (control_ & b.run))
        state = 1;
    RegisterBytes r;
    r.put(0, c.list, 4);
    r.put(4, c.civ, 1);
    r.put(5, c.lvi, 1);
    r.put(6, state | event_bits(c, 0x08, 0, 0), 1);
    r.put(8, c.len - samples_left(c), 2);
    r.put(0xB, b.cr, 1);
    return r.get(off, size);
}

void AliModem::channel_write(Block &b, uint32_t off, unsigned size, uint32_t value)
{
    ListChannel &c = *b.c;
    bool on = (control_ & b.run) && !(control_ & b.pause);
    for (unsigned i = 0; i < size; ++i) {
        unsigned at = off + i;
        uint8_t v = uint8_t(value >> (8 * i));
        if (at < 4) {
            list_byte(c, at, v);
        } else if (at == 5) {
            lvi_written(c, v, on);
        } else if (at == 6) {
            acknowledge(c, v, 0x08, 0, 0);
        } else if (at == 0xB) {
            // Reset overrides the rest of the byte, so 0x12 does not leave the interrupt enable
            // set.
            if (v & 2) {
                reset(c);
                b.started = false;
                b.cr = c.stuck_reset ? 2 : 0;
                continue;
            }
            b.cr = v & 0x10;
        }
    }
    update_irq();
}

// ---- registers ------------------------------------------------------------------------------

uint32_t AliModem::io_read(int bar, uint32_t offset, unsigned size)
{
    if (dead() || bar != 0)
        return ones(size);
    if (offset >= 0x40 && offset < 0x50)
        return channel_read(tx_block_, offset - 0x40, size);
    if (offset >= 0x50 && offset < 0x60)
        return channel_read(rx_block_, offset - 0x50, size);
    switch (offset) {
    case 0x08:
        return control_;
    case 0x14:
        return enable_;
    case 0x18:
        return status_;
    case 0x24:
        // Reading the data consumes it: the flag command() set drops.
        codec_status_ &= ~0x02u;
        return data_;
    case 0x38:
        return codec_status_;
    default:
        return 0;
    }
}

void AliModem::io_write(int bar, uint32_t offset, unsigned size, uint32_t value)
{
    if (dead() || bar != 0)
        return;
    if (offset >= 0x40 && offset < 0x50) {
        channel_write(tx_block_, offset - 0x40, size, value);
        return;
    }
    if (offset >= 0x50 && offset < 0x60) {
        channel_write(rx_block_, offset - 0x50, size, value);
        return;
    }
    switch (offset) {
    case 0x08:
        set_control(value);
        break;
    case 0x14:
        enable_ = value;
        update_irq();
        break;
    case 0x18:
        status_ &= ~value;
        update_irq();
        break;
    case 0x20:
        command(value);
        break;
    case 0x28:
        // Value bit 4 lands on bit 0 of codec register 0x54, the modem's hook switch.
        if (!busy_)
            codec_write(codecs_[0] && codecs_[0]->is_modem() ? 0 : 1, 0x54, uint16_t(value >> 4));
        break;
    default:
        break;
    }
}

void register_ali_models()
{
    register_model("ali-modem", [] { return std::make_unique<AliModem>(); });
}

} // namespace hw
