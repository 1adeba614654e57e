// The Realtek PCI modem controller (model "rtl-modem", PCI 10EC:8197): one
// codec (the primary slot) on its AC-link.
//
// Window 0 (256 ports): transmit channel at 0x00, receive at 0x10, each:
// +0 current index reset (writing 0 sets the current index to 0), +1
// current index, +2 last valid index (5 bits), +3 status (bit 0 halted),
// +4 control (16-bit: bit 0 run, bit 2 interrupt on completion, bit 3
// interrupt at the last buffer, bit 4 interrupt on FIFO errors, bit 7
// reset registers, which clears itself), +6 samples left in the current
// buffer, +0x0C descriptor list address (lengths in 16-bit samples).
// 0x20 global control (16-bit: bit 0 ring interrupt enable, bit 1 link
// reset: written 2, it clears itself 100 us later and the codec is ready
// 500 us after that).  0x22 codec command and status (16-bit; read: bits
// 14-15 the access state, 1 idle (bit 14 alone: also the codec ready),
// bit 13 read error, bit 12 read data valid, bit 9 GPIO data register
// busy; written: the register number, with bit 7 for a read, the write
// taking its value from 0x24).  0x24 codec data; 0x26 GPIO data (writes
// the codec's register 0x54).  0x2A interrupt status (write one to clear):
// bit 0 ring; 0x80, 0x40, 0x20 receive FIFO error, period complete, last
// buffer done; 0x08, 0x04, 0x02 the same for transmit.
//
// Settings besides those of hw/list_dma.h: lost_bar=1 (at the first write
// of its command register the function loses its I/O base (base address
// register 0 reads 1) and interrupt line (0), as after a resume without a
// BIOS), no_data=1 (a read's data never becomes valid).
#ifndef MEROVIA_HW_REALTEK_H
#define MEROVIA_HW_REALTEK_H

#include "hw/list_dma.h"

#include <vector>

namespace hw
{

class RtlModem : public ListDmaModem
{
  public:
    RtlModem();
    std::string kind() const override { return "rtl-modem"; }
    uint32_t io_read(int bar, uint32_t offset, unsigned size) override;
    void io_write(int bar, uint32_t offset, unsigned size, uint32_t value) override;
    bool configure(const std::string &key, const std::string &value) override;
    void config_written(unsigned where, unsigned size, uint32_t value) override;

    // What happened, in order: "base 0xE001" (base address register 0
    // written), "link reset".
    std::vector<std::string> events() const { return log_; }
    unsigned read_commands() const { return read_commands_; }
    uint16_t global_control() const { return control_; }

  private:
    struct Block {
        ListChannel *c;
        uint16_t cr = 0;
        uint8_t period, last, fifo; // their bits in 0x2A
    };
    void update_irq() override;
    void gpio_event() override;
    uint16_t interrupt_status() const;
    uint32_t channel_read(Block &b, uint32_t off, unsigned size);
    void channel_write(Block &b, uint32_t off, unsigned size, uint32_t value);
    void link_reset();

    Block tx_block_, rx_block_;
    uint16_t control_ = 0, data_ = 0, access_ = 0;
    bool ring_ = false;
    bool resetting_ = false;
    bool lost_bar_ = false, lost_ = false, no_data_ = false;
    unsigned read_commands_ = 0;
    std::vector<std::string> log_;
};

void register_realtek_models();

} // namespace hw

#endif
