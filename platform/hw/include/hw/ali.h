// The AC'97 modem controllers of ALi south bridges (model "ali-modem"):
// PCI 10B9:5457 (variant 1) and 10B9, 163C, 10A5:5459 (variant 2).
//
// Window 0 (256 ports): 0x08 global control (bit 0 transmit run, bit 2
// receive run, bit 24 transmit pause, bit 26 receive pause); 0x14
// interrupt enable and 0x18 interrupt status (bit 4 codec interrupt, the
// link's GPIO event; write one to clear); 0x20 codec command (register <<
// 16 | value writes, register << 16 | 0x800000 reads; bit 31 addresses the
// secondary codec); 0x24 the read's data (reading it ends the read); 0x28
// GPIO data: writing value << 4 writes the codec's register 0x54; 0x38
// codec status (bit 0 ready for a command, bit 1 read data ready, bit 2
// GPIO ready).  Channels: transmit at 0x40, receive at 0x50, each: +0
// descriptor list address (lengths in 16-bit samples), +4 current index,
// +5 last valid index, +6 status (bits 0-1 run state: 0 idle, 1 running, 2
// halted; bit 3 period complete, write one to clear), +8 samples done in
// the current buffer (16-bit), +0x0B control (bit 1 reset registers, bit 4
// interrupt on completion).  A channel runs while its global run bit is
// set and its pause bit clear (a write of global control starts a listed
// channel that is not running); paused, it starts its current entry
// again when the pause ends.  Writing 0x28 reaches the modem codec's slot.
//
// On variant 1 the south bridge at 00:08.0 switches the primary codec
// between the audio and the modem controller: to the modem while its
// configuration byte 0x48 has bits 0-1 clear and byte 0x54 bits 6-7
// clear; switched away, the primary codec does not answer the modem
// controller (its reads give all ones, counted as refused).
//
// Settings besides those of hw/list_dma.h: never_halts=rx|tx (the
// channel's status never reads halted), busy=1 (the codec never takes a
// command).
#ifndef MEROVIA_HW_ALI_H
#define MEROVIA_HW_ALI_H

#include "hw/list_dma.h"

namespace hw
{

class AliModem : public ListDmaModem
{
  public:
    AliModem();
    std::string kind() const override { return "ali-modem"; }
    uint32_t io_read(int bar, uint32_t offset, unsigned size) override;
    void io_write(int bar, uint32_t offset, unsigned size, uint32_t value) override;
    bool configure(const std::string &key, const std::string &value) override;
    void ready() override;

    // Primary codec accesses made while the link was switched away.
    unsigned refused() const { return refused_; }
    uint32_t global_control() const { return control_; }

  private:
    struct Block {
        ListChannel *c;
        uint8_t cr = 0;
        uint32_t run, pause;
        bool never_halts = false;
        bool started = false; // run since its reset
    };
    void update_irq() override;
    void gpio_event() override;
    bool slot_answers(int slot) const override;
    bool switched_to_modem() const;
    void set_control(uint32_t value);
    uint32_t channel_read(Block &b, uint32_t off, unsigned size);
    void channel_write(Block &b, uint32_t off, unsigned size, uint32_t value);
    void command(uint32_t value);

    Block tx_block_, rx_block_;
    uint32_t control_ = 0, enable_ = 0, status_ = 0;
    uint16_t data_ = 0;
    uint8_t codec_status_ = 0x05;
    bool busy_ = false;
    unsigned refused_ = 0;
};

void register_ali_models();

} // namespace hw

#endif
