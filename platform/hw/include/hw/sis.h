// The AC'97 modem function of SiS 630-family chipsets (model "sis-modem",
// PCI 1039:7013 with the modem class 0x070300).
//
// Window 0 (codec I/O, 256 ports): the primary codec's 16-bit registers at
// 0x00-0x7F, the secondary's at 0x80-0xFF; an access ends the semaphore.
// Window 1 (bus master, 128 ports): receive channel at 0x00, transmit at
// 0x10, each: +0 descriptor list address (32-bit; an entry's length is in
// bytes), +4 current index (5 bits); its 32-bit read gives the current
// index in bits 0-4, the last valid index in bits 8-12, bit 15 once the
// snapshot is consistent and the bytes left in the current buffer in bits
// 16-31; +5 last valid index; +8 status (bit 0 halted, 0x04 last buffer
// done, 0x08 period complete, 0x10 FIFO error; 0x04-0x10 write one to
// clear); +0x0B control (bit 0 run, bit 1 reset registers, 0x04 interrupt
// at the last buffer and on FIFO errors, 0x10 interrupt on completion).
// 0x3C global control (bit 0 GPIO interrupt enable, bit 1 cold reset
// released, bit 2 warm reset (ends by itself), bit 3 link shut off, bits
// 4-5 primary and secondary codec interrupt enables).  0x40 global status:
// bit 0 GPIO event, bits 8-9 primary and secondary ready, bits 10-11
// codec interrupts (these three write one to clear, in the low half), bit
// 16 the audio driver active, bit 17 the modem driver active (the high
// half holds what is written there).  0x44 codec access semaphore (bit 0:
// reading takes it, the codec access ends it).
//
// Settings besides those of hw/list_dma.h: busy=1 (the semaphore stays
// taken), torn=1 (the position snapshot never reads consistent),
// audio_driver=1 (an audio driver has set bit 16).
#ifndef MEROVIA_HW_SIS_H
#define MEROVIA_HW_SIS_H

#include "hw/list_dma.h"

namespace hw
{

class SisModem : public ListDmaModem
{
  public:
    SisModem();
    std::string kind() const override { return "sis-modem"; }
    uint32_t io_read(int bar, uint32_t offset, unsigned size) override;
    void io_write(int bar, uint32_t offset, unsigned size, uint32_t value) override;
    bool configure(const std::string &key, const std::string &value) override;

    unsigned warm_resets() const { return warm_resets_; }
    uint32_t global_status() const { return status_; }
    uint32_t global_control() const { return control_; }
    // Channel control bytes (0 receive, 1 transmit).
    uint8_t control(int channel) const { return uint8_t(cr_[channel]); }

  private:
    void update_irq() override;
    void gpio_event() override;
    bool slot_answers(int slot) const override;
    bool link_up() const { return (control_ & 2) && !(control_ & 8); }
    void set_control(uint32_t value);
    uint32_t channel_read(int n, uint32_t off, unsigned size);

    uint32_t control_ = 0, status_ = 0;
    uint8_t semaphore_ = 0;
    uint16_t cr_[2] = {};
    bool busy_ = false, torn_ = false;
    bool ready_pending_ = false;
    unsigned warm_resets_ = 0;
};

void register_sis_models();

} // namespace hw

#endif
