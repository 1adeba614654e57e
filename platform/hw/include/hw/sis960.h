// The SiS960 PCI modem controller (model "sis960-modem", PCI 1039:7018
// with the modem class 0x070300): one line-side codec, on the primary
// slot of its AC-link.
//
// Window 0 (128 ports): receive channel at 0x00, transmit at 0x10, each:
// +0 descriptor list address (32 entries of 8 bytes; lengths in 16-bit
// samples, bit 31 interrupt at the end), +4 current index, +5 last valid
// index, +6 status (bit 0 halted, bit 1 period complete, bit 2 last
// buffer done, bit 3 FIFO error; bits 1-3 write one to clear), +8 samples
// left in the current buffer (16-bit), +0x0A control (bit 0 run, bit 1
// reset registers (ends by itself), bit 2 interrupt on completion, bit 3
// interrupt at the last buffer and on FIFO errors).  0x20 global control
// (bit 0 link enabled (the codec out of reset; ready 500 us later), bit 1
// GPIO interrupt enable).  0x24 global status (bit 0 codec ready, bit 1
// GPIO event (write one to clear), bits 4 and 5 receive and transmit
// channel events pending).
// Window 1 (128 ports): the codec's 16-bit registers; while the codec is
// not ready, reads give all ones and writes are lost.
//
// Settings: those of hw/list_dma.h (primary= only).
#ifndef MEROVIA_HW_SIS960_H
#define MEROVIA_HW_SIS960_H

#include "hw/list_dma.h"

namespace hw
{

class Sis960Modem : public ListDmaModem
{
  public:
    Sis960Modem();
    std::string kind() const override { return "sis960-modem"; }
    uint32_t io_read(int bar, uint32_t offset, unsigned size) override;
    void io_write(int bar, uint32_t offset, unsigned size, uint32_t value) override;
    uint32_t global_control() const { return control_; }

  private:
    void update_irq() override;
    void gpio_event() override;

    uint16_t cr_[2] = {};
    uint32_t control_ = 0;
    bool gpio_ = false;
};

void register_sis960_models();

} // namespace hw

#endif
