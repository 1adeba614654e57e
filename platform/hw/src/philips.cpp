// The Philips PCI modem controller.
#include "hw/philips.h"

namespace hw
{

PhilipsModem::PhilipsModem()
{
    kinds_[0] = "sil";
    kinds_[1] = "none";
    rx_.length_in_bytes = tx_.length_in_bytes = true;
}

bool PhilipsModem::configure(const std::string &key, const std::string &value)
{
    return key != "secondary" && ListDmaModem::configure(key, value);
}

bool PhilipsModem::slot_answers(int slot) const
{
    return slot == 0 && codecs_[0] && !codecs_[0]->dead && link_ready();
}

void PhilipsModem::gpio_event()
{
    ring_ = true;
    update_irq();
}

void PhilipsModem::update_irq()
{
    bool level = ring_ && (control_ & 2);
    const ListChannel *channels[2] = {&rx_, &tx_};
    for (int n = 0; n < 2; ++n)
        level = level || (channels[n]->events && (cr_[n] & 0x04));
    pc->set_irq(function->irq, this, level);
}

uint32_t PhilipsModem::channel_read(int n, uint32_t off, unsigned size)
{
    ListChannel &c = n ? tx_ : rx_;
    RegisterBytes r;
    r.put(0, c.list, 4);
    r.put(4, c.civ, 1);
    r.put(5, c.lvi, 1);
    r.put(6, (c.running ? 0 : 1) | event_bits(c, 0x02, 0x04, 0x08), 1);
    r.put(7, cr_[n], 1);
    r.put(8, (c.len - samples_left(c)) * 2, 2);
    return r.get(off, size);
}

void PhilipsModem::channel_write(int n, uint32_t off, unsigned size, uint32_t value)
{
    ListChannel &c = n ? tx_ : rx_;
    for (unsigned i = 0; i < size; ++i) {
        unsigned at = off + i;
        uint8_t b = uint8_t(value >> (8 * i));
        if (at < 4) {
            list_byte(c, at, b);
        } else if (at == 5) {
            lvi_written(c, b, cr_[n] & 1);
        } else if (at == 6) {
            acknowledge(c, b, 0x02, 0x04, 0x08);
        } else if (at == 7) {
            control_written(c, cr_[n], b, 2, 0x05);
        }
    }
    update_irq();
}

uint32_t PhilipsModem::io_read(int bar, uint32_t offset, unsigned size)
{
    if (dead() || bar != 0)
        return ones(size);
    if (offset >= 0x10 && offset < 0x20)
        return channel_read(0, offset - 0x10, size);
    if (offset >= 0x20 && offset < 0x30)
        return channel_read(1, offset - 0x20, size);
    switch (offset) {
    case 0x00:
        return control_;
    case 0x02:
        return (ring_ ? 1u : 0u) | (link_ready() ? 0x8000u : 0u);
    case 0x08:
        return data_;
    default:
        return 0;
    }
}

void PhilipsModem::io_write(int bar, uint32_t offset, unsigned size, uint32_t value)
{
    if (dead() || bar != 0)
        return;
    if (offset >= 0x10 && offset < 0x20) {
        channel_write(0, offset - 0x10, size, value);
        return;
    }
    if (offset >= 0x20 && offset < 0x30) {
        channel_write(1, offset - 0x20, size, value);
        return;
    }
    switch (offset) {
    case 0x00:
        control_ = uint16_t(value & 3);
        link_power(control_ & 1);
        update_irq();
        break;
    case 0x02:
        if (value & 1)
            ring_ = false;
        update_irq();
        break;
    case 0x04: {
        uint8_t reg = uint8_t((value >> 16) & 0x7F);
        data_ = 0;
        if (value & 0x800000)
            data_ = codec_read(0, reg) | 0x10000u;
        else
            codec_write(0, reg, uint16_t(value));
        break;
    }
    default:
        break;
    }
}

void register_philips_models()
{
    register_model("philips-modem", [] { return std::make_unique<PhilipsModem>(); });
}

} // namespace hw
