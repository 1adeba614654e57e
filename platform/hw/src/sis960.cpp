// The SiS960 PCI modem controller.
#include "hw/sis960.h"

namespace hw
{

Sis960Modem::Sis960Modem()
{
    kinds_[0] = "sil";
    kinds_[1] = "none";
}

bool Sis960Modem::configure(const std::string &key, const std::string &value)
{
    return key != "secondary" && ListDmaModem::configure(key, value);
}

bool Sis960Modem::slot_answers(int slot) const
{
    return slot == 0 && codecs_[0] && !codecs_[0]->dead && link_ready();
}

void Sis960Modem::gpio_event()
{
    gpio_ = true;
    update_irq();
}

void Sis960Modem::update_irq()
{
    bool level = gpio_ && (control_ & 2);
    const ListChannel *channels[2] = {&rx_, &tx_};
    for (int n = 0; n < 2; ++n) {
        uint8_t ev = channels[n]->events;
        level = level || ((ev & ListChannel::kPeriod) && (cr_[n] & 0x04)) ||
                ((ev & (ListChannel::kLast | ListChannel::kFifo)) && (cr_[n] & 0x08));
    }
    pc->set_irq(function->irq, this, level);
}

uint32_t Sis960Modem::channel_read(int n, uint32_t off, unsigned size)
{
    ListChannel &c = n ? tx_ : rx_;
    RegisterBytes r;
    r.put(0, c.list, 4);
    r.put(4, c.civ, 1);
    r.put(5, c.lvi, 1);
    r.put(6, (c.running ? 0 : 1) | event_bits(c, 0x02, 0x04, 0x08), 1);
    r.put(8, samples_left(c), 2);
    r.put(0xA, cr_[n], 1);
    return r.get(off, size);
}

void Sis960Modem::channel_write(int n, uint32_t off, unsigned size, uint32_t value)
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
        } else if (at == 0xA) {
            control_written(c, cr_[n], b, 2, 0x0D);
        }
    }
    update_irq();
}

uint32_t Sis960Modem::io_read(int bar, uint32_t offset, unsigned size)
{
    if (dead())
        return ones(size);
    if (bar == 1) {
        uint16_t v = codec_read(0, uint8_t(offset & 0x7F));
        return size == 1 ? (offset & 1 ? v >> 8 : v & 0xFF) : v;
    }
    if (offset < 0x10)
        return channel_read(0, offset, size);
    if (offset < 0x20)
        return channel_read(1, offset - 0x10, size);
    if (offset == 0x20)
        return control_;
    if (offset == 0x24)
        return (link_ready() ? 1u : 0u) | (gpio_ ? 2u : 0u) | (rx_.events ? 0x10u : 0u) |
               (tx_.events ? 0x20u : 0u);
    return 0;
}

void Sis960Modem::io_write(int bar, uint32_t offset, unsigned size, uint32_t value)
{
    if (dead())
        return;
    if (bar == 1) {
        if (size == 2)
            codec_write(0, uint8_t(offset & 0x7F), uint16_t(value));
        return;
    }
    if (offset < 0x10) {
        channel_write(0, offset, size, value);
    } else if (offset < 0x20) {
        channel_write(1, offset - 0x10, size, value);
    } else if (offset == 0x20) {
        control_ = value & 3;
        link_power(control_ & 1);
        update_irq();
    } else if (offset == 0x24) {
        if (value & 2)
            gpio_ = false;
        update_irq();
    }
}

void register_sis960_models()
{
    register_model("sis960-modem", [] { return std::make_unique<Sis960Modem>(); });
}

} // namespace hw
