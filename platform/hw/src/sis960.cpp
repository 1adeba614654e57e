// The SiS960 PCI modem controller.
#include "hw/sis960.h"

namespace hw
{

namespace
{
constexpr BlockLayout kChannelBlock = {4,    5,    6,    8, 0xA, BlockLayout::kSamplesLeft,
                                       0x02, 0x04, 0x08, 2, 0x0D};
} // namespace

Sis960Modem::Sis960Modem() : ListDmaModem(true) {}

void Sis960Modem::gpio_event()
{
    gpio_ = true;
    update_irq();
}

// Recomputes the level from the GPIO latch and both channels' events. The enables sit in different
// places: control bit 1 for GPIO, and 0x04 and 0x08 of each channel's control byte for the period
// and the last or FIFO events.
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

uint32_t Sis960Modem::io_read(int bar, uint32_t offset, unsigned size)
{
    if (dead())
        return ones(size);
    if (bar == 1) {
        uint16_t v = codec_read(0, uint8_t(offset & 0x7F));
        return size == 1 ? (offset & 1 ? v >> 8 : v & 0xFF) : v;
    }
    if (offset < 0x20)
        return block_read(kChannelBlock, offset < 0x10 ? rx_ : tx_, cr_[offset >= 0x10],
                          offset & 0xF, size);
    if (offset == 0x20)
        return control_;
    // Put together at read time, not stored: link ready is bit 0, the GPIO latch bit 1, receive
    // events bit 4 and transmit events bit 5. A ready link with a transmit event pending reads
    // 0x21.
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
    if (offset < 0x20) {
        block_write(kChannelBlock, offset < 0x10 ? rx_ : tx_, cr_[offset >= 0x10], offset & 0xF,
                    size, value);
    } else if (offset == 0x20) {
        // Bit 0 powers the link and bit 1 enables the GPIO interrupt. A GPIO event latched earlier
        // raises the line as soon as bit 1 is set.
        control_ = value & 3;
        link_power(control_ & 1);
        update_irq();
    } else if (offset == 0x24) {
        // Writing here clears the GPIO latch alone; bits 4 and 5 mirror the channels' events and
        // ignore the write.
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
