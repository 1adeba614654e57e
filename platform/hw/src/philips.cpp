// The Philips PCI modem controller.
#include "hw/philips.h"

namespace hw
{

namespace
{
// One layout serves both channels: the receive block sits at 0x10 and the transmit block at 0x20.
constexpr BlockLayout kChannelBlock = {4,    5,    6,    8, 7,   BlockLayout::kBytesDone,
                                       0x02, 0x04, 0x08, 2, 0x05};
} // namespace

PhilipsModem::PhilipsModem() : ListDmaModem(true)
{
    rx_.length_in_bytes = tx_.length_in_bytes = true;
}

void PhilipsModem::gpio_event()
{
    // The ring stays latched until a 1 is written to bit 0 of register 0x02.
    ring_ = true;
    update_irq();
}

void PhilipsModem::update_irq()
{
    // The level is worked out afresh from every source, so call this after changing an event or an
    // enable bit. Bit 1 of control_ gates the ring, bit 0x04 of cr_ the channel events.
    bool level = ring_ && (control_ & 2);
    const ListChannel *channels[2] = {&rx_, &tx_};
    for (int n = 0; n < 2; ++n)
        level = level || (channels[n]->events && (cr_[n] & 0x04));
    pc->set_irq(function->irq, this, level);
}

uint32_t PhilipsModem::io_read(int bar, uint32_t offset, unsigned size)
{
    if (dead() || bar != 0)
        return ones(size);
    // cr_[0] belongs to receive and cr_[1] to transmit, so offset 0x24 means tx_, cr_[1], register
    // 4.
    if (offset >= 0x10 && offset < 0x30)
        return block_read(kChannelBlock, offset < 0x20 ? rx_ : tx_, cr_[offset >= 0x20],
                          offset & 0xF, size);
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
    if (offset >= 0x10 && offset < 0x30) {
        block_write(kChannelBlock, offset < 0x20 ? rx_ : tx_, cr_[offset >= 0x20], offset & 0xF,
                    size, value);
        return;
    }
    switch (offset) {
    case 0x00:
        // Bit 0 powers the link and bit 1 enables the ring interrupt.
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
        // Bits 16-22 select the codec register and bit 23 means read: 0x00D40000 reads register
        // 0x54, 0x00541234 writes 0x1234 to it. Bit 16 of data_ marks a finished read; after a
        // write data_ is 0.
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
