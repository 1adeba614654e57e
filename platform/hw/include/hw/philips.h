// The Philips PCI modem controller (model "philips-modem", PCI 1131:3400):
// one line-side codec, on the primary slot of its AC-link.
//
// Window 0 (64 ports): 0x00 control (16-bit: bit 0 link out of reset (the
// codec ready 500 us later), bit 1 ring interrupt enable); 0x02 status
// (16-bit: bit 0 ring (write one to clear), bit 15 codec ready); 0x04
// codec command (32-bit: register << 16 | value writes, with bit 23 a
// read); 0x08 the read's data (bits 0-15, bit 16 once valid; a new
// command clears it).  Channels: receive at 0x10, transmit at 0x20, each:
// +0 descriptor list address (32 entries of 8 bytes; lengths in bytes,
// bit 31 interrupt at the end), +4 current index, +5 last valid index, +6
// status (bit 0 halted, bit 1 period complete, bit 2 last buffer done,
// bit 3 FIFO error; bits 1-3 write one to clear), +7 control (bit 0 run,
// bit 1 reset registers (ends by itself), bit 2 interrupts of the
// channel), +8 bytes done of the current buffer (16-bit).
//
// Settings: those of hw/list_dma.h (primary= only).
#ifndef MEROVIA_HW_PHILIPS_H
#define MEROVIA_HW_PHILIPS_H

#include "hw/list_dma.h"

namespace hw
{

class PhilipsModem : public ListDmaModem
{
  public:
    PhilipsModem();
    std::string kind() const override { return "philips-modem"; }
    uint32_t io_read(int bar, uint32_t offset, unsigned size) override;
    void io_write(int bar, uint32_t offset, unsigned size, uint32_t value) override;
    uint16_t control() const { return control_; }

  private:
    void update_irq() override;
    void gpio_event() override;

    uint16_t cr_[2] = {};
    uint16_t control_ = 0;
    uint32_t data_ = 0;
    bool ring_ = false;
};

void register_philips_models();

} // namespace hw

#endif
