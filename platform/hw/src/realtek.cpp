// The Realtek PCI modem controller.
#include "hw/realtek.h"

#include <cstdio>

namespace hw
{

namespace
{
constexpr uint64_t kLinkResetUs = 100;
// Flags returned in register 0x22, above the command bits.
constexpr uint16_t kIdle = 0x4000, kReadError = 0x2000, kReadValid = 0x1000;
} // namespace

RtlModem::RtlModem() : ListDmaModem(true)
{
    // The last three numbers are the channel's bits in status register 0x2A. Transmit has 0x0E and
    // receive 0xE0; they must not overlap each other or bit 0, which is the ring.
    tx_block_ = Block{&tx_, 0, 0x04, 0x02, 0x08};
    rx_block_ = Block{&rx_, 0, 0x40, 0x20, 0x80};
}

bool RtlModem::configure(const std::string &key, const std::string &value)
{
    // Any value other than "1" is passed on to ListDmaModem instead of switching the option off.
    if (key == "lost_bar" && value == "1") {
        lost_bar_ = true;
        return true;
    }
    if (key == "no_data" && value == "1") {
        no_data_ = true;
        return true;
    }
    return ListDmaModem::configure(key, value);
}

void RtlModem::config_written(unsigned where, unsigned size, uint32_t)
{
    if (where <= 0x10 && where + size > 0x10) {
        char text[32];
        // Logs the register as stored, after the write masks, not the value that was written.
        std::snprintf(text, sizeof text, "base 0x%X", unsigned(function->read(0x10, 4)));
        log_.push_back(text);
    }
    // Happens once, on the first write covering byte 0x04; lost_ keeps later command writes from
    // wiping a BAR that has been restored.
    if (lost_bar_ && !lost_ && where <= 0x04 && where + size > 0x04) {
        lost_ = true;
        // The masked write clears the address bits, and the next line sets the read-only low byte
        // directly, leaving 0x00000001. Its base is then 0, so the ports stop decoding until it is
        // written again.
        function->write(0x10, 4, 1);
        function->cfg[0x10] = 1;
        function->cfg[0x3C] = 0;
    }
}

void RtlModem::gpio_event()
{
    ring_ = true;
    update_irq();
}

uint16_t RtlModem::interrupt_status() const
{
    // Reports pending events whether or not their interrupts are enabled; update_irq applies the
    // enables.
    uint16_t st = ring_ ? 1 : 0;
    for (const Block *b : {&tx_block_, &rx_block_}) {
        st |= event_bits(*b->c, b->period, b->last, b->fifo);
    }
    return st;
}

void RtlModem::update_irq()
{
    bool level = ring_ && (control_ & 1);
    for (const Block *b : {&tx_block_, &rx_block_}) {
        uint8_t ev = b->c->events;
        // Enable bits in cr: 0x04 for period, 0x08 for last, 0x10 for FIFO events.
        level = level || ((ev & ListChannel::kPeriod) && (b->cr & 0x04)) ||
                ((ev & ListChannel::kLast) && (b->cr & 0x08)) ||
                ((ev & ListChannel::kFifo) && (b->cr & 0x10));
    }
    pc->set_irq(function->irq, this, level);
}

void RtlModem::link_reset()
{
    log_.push_back("link reset");
    link_power(false);
    resetting_ = true;
    // The link comes back through a timed event, so a driver sees bit 1 of register 0x20 set for
    // 100 us of device time before it clears.
    pc->schedule_in(kLinkResetUs, [this] {
        resetting_ = false;
        link_power(true);
    });
}

// ---- channels ------------------------------------------------------------------------------

uint32_t RtlModem::channel_read(Block &b, uint32_t off, unsigned size)
{
    ListChannel &c = *b.c;
    // The block is laid out as bytes first, so any width works: a 4-byte read at 0 returns civ in
    // bits 8-15, lvi in 16-23 and the stopped flag in 24-31.
    RegisterBytes r;
    r.put(1, c.civ, 1);
    r.put(2, c.lvi, 1);
    r.put(3, c.running ? 0 : 1, 1);
    r.put(4, b.cr, 2);
    r.put(6, samples_left(c), 2);
    r.put(0xC, c.list, 4);
    return r.get(off, size);
}

void RtlModem::channel_write(Block &b, uint32_t off, unsigned size, uint32_t value)
{
    ListChannel &c = *b.c;
    if (off == 0xC && size == 4) {
        // List addresses are forced to an 8-byte boundary; narrower writes to this register change
        // nothing.
        c.list = value & ~7u;
        return;
    }
    if (off == 4) {
        // A byte write keeps the upper half: 0x05 written over 0x0100 gives 0x0105.
        uint16_t v = uint16_t(size >= 2 ? value : (b.cr & 0xFF00) | (value & 0xFF));
        control_written(c, b.cr, v, 0x80, 0x1D);
        update_irq();
        return;
    }
    // Only a byte of 0 has an effect here, sending the channel back to the first list entry.
    if (off == 0 && size == 1 && value == 0) {
        c.civ = 0;
    } else if (off == 2 && size == 1) {
        lvi_written(c, uint8_t(value), b.cr & 1);
    }
    update_irq();
}

// ---- registers ------------------------------------------------------------------------------

uint32_t RtlModem::io_read(int bar, uint32_t offset, unsigned size)
{
    if (dead() || bar != 0)
        return ones(size);
    if (offset < 0x10)
        return channel_read(tx_block_, offset, size);
    if (offset < 0x20)
        return channel_read(rx_block_, offset - 0x10, size);
    switch (offset) {
    case 0x20:
        // io_write strips bit 1 from control_, so that bit shows the reset in progress and nothing
        // else.
        return control_ | (resetting_ ? 2 : 0);
    case 0x22:
        return access_ | (link_ready() ? kIdle : 0);
    case 0x24:
        return data_;
    case 0x2A:
        return interrupt_status();
    default:
        return 0;
    }
}

void RtlModem::io_write(int bar, uint32_t offset, unsigned size, uint32_t value)
{
    if (dead() || bar != 0)
        return;
    if (offset < 0x10) {
        channel_write(tx_block_, offset, size, value);
        return;
    }
    if (offset < 0x20) {
        channel_write(rx_block_, offset - 0x10, size, value);
        return;
    }
    switch (offset) {
    case 0x20:
        if (value & 2)
            link_reset();
        control_ = uint16_t(value & ~2u);
        update_irq();
        break;
    case 0x22: {
        uint8_t reg = uint8_t(value & 0x7F);
        // Clears the flags of the previous command, so an old result cannot pass for this one.
        access_ = 0;
        if (value & 0x80) {
            ++read_commands_;
            bool answers = slot_answers(0);
            data_ = codec_read(0, reg);
            // A silent codec gives the error flag even when no_data_ is set; otherwise no_data_
            // leaves both flags clear, and a normal read sets kReadValid.
            access_ = !answers ? kReadError : no_data_ ? 0 : kReadValid;
        } else {
            // Sends what register 0x24 holds, so a driver must load the data before issuing the
            // command.
            codec_write(0, reg, data_);
        }
        break;
    }
    case 0x24:
        data_ = uint16_t(value);
        break;
    case 0x26:
        // Direct path to codec register 0x54, leaving data_ and the command flags as they were.
        codec_write(0, 0x54, uint16_t(value));
        break;
    case 0x2A:
        // Writing 1 clears: 0x21 drops the ring and acknowledges the receive channel's last event,
        // leaving other bits pending.
        ring_ = ring_ && !(value & 1);
        for (Block *b : {&tx_block_, &rx_block_})
            acknowledge(*b->c, uint8_t(value), b->period, b->last, b->fifo);
        update_irq();
        break;
    default:
        break;
    }
}

void register_realtek_models()
{
    register_model("rtl-modem", [] { return std::make_unique<RtlModem>(); });
}

} // namespace hw
