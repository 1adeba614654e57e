// The AC'97 modem function of VIA south bridges (model "via-modem",
// PCI 1106:3068) and the chipset's power-management function beside it
// (model "via-pm").
//
// Configuration: dword 0x40 holds the AC-link status in its low byte (bit
// 0 primary codec ready, bit 2 secondary codec ready; read only) and its
// control in the second byte (0x2000 sync pulse, 0x4000 link out of
// reset, 0x8000 link enabled); codecs get ready 500 us after a sync pulse
// while the link is enabled and out of reset, and are reset when it goes
// back into reset.  Byte 0x44 bit 7 enables the modem function (its link).
//
// Window 0 (256 ports): scatter-gather channels MO (transmit) at 0x40 and
// MI (receive) at 0x50: +0 status (bit 7 active, bit 6 paused, bit 0 end
// of an entry with its interrupt flag, bit 1 end of the table; bits 0-1
// write-one-to-clear), +1 control (0x80 start, 0x40 terminate, 0x08 pause,
// 0x00 resume), +2 type (bit 0 interrupt at an entry's end, bit 1 at the
// table's end, bit 7 kept), +4 table address (write) and, read, the
// address of the entry after the current one, +0xC bytes left in the
// current entry (bits 0-23).  A table entry is (address, length in bits
// 0-23, bit 30 interrupt flag, bit 31 end of table); after the end of the
// table, or 512 entries, the channel wraps to the first entry.  Codec
// access: 0x80 data (16 bits), 0x82 register index (bit 7 read), 0x83
// control and status (bit 0 busy, bit 1 primary data valid, bit 3
// secondary data valid (write one to clear), bit 6 secondary selected).
// 0x86 global interrupt status (bit 0 MO, bit 1 MI event, bit 7 GPIO);
// 0x88 the modem codec's GPIO pin status (register 0x54) without an
// AC-link access; 0x8A GPIO interrupt status, a bit per input pin that
// changed (write one to clear), 0x8E its enable.
//
// Settings: primary= and secondary= audio|sil|modem|none (default audio
// and sil), audio_vendor=, modem_vendor= letters, clock=PERCENT,
// busy=1 (the codec access stays busy), stuck=mi|mo.
#ifndef MEROVIA_HW_VIA_H
#define MEROVIA_HW_VIA_H

#include "hw/ac97.h"
#include "hw/pc.h"

#include <deque>
#include <map>
#include <memory>
#include <string>

namespace hw
{

// A codec register access over the AC-link.
struct LinkAccess {
    int slot; // 0 primary, 1 secondary
    bool write;
    uint8_t reg;
    uint16_t value;
};

class ViaModem : public Device
{
  public:
    ViaModem();
    ~ViaModem() override;
    std::string kind() const override { return "via-modem"; }
    uint32_t io_read(int bar, uint32_t offset, unsigned size) override;
    void io_write(int bar, uint32_t offset, unsigned size, uint32_t value) override;
    uint32_t config_read(unsigned where, unsigned size, uint32_t stored) override;
    void config_written(unsigned where, unsigned size, uint32_t value) override;
    bool configure(const std::string &key, const std::string &value) override;
    void ready() override;

    AcCodec *codec(int slot) { return codecs_[slot].get(); }
    ModemCodec *modem_codec();
    // AC-link accesses (the last 4096) and the reads of a register.
    std::deque<LinkAccess> link_accesses() const { return link_; }
    void clear_link_accesses() { link_.clear(); }
    bool mo_active() const { return mo_.running; }
    bool mi_active() const { return mi_.running; }

  private:
    struct Channel {
        bool out = false;
        uint32_t table = 0;
        uint8_t status = 0, type = 0;
        bool running = false, paused = false, stuck = false;
        uint32_t index = 0; // current entry
        uint32_t addr = 0, len = 0, flags = 0;
        uint64_t start_us = 0;
        Pc::EventId done = 0;
    };
    uint32_t channel_read(Channel &c, uint32_t off, unsigned size);
    void channel_write(Channel &c, uint32_t off, unsigned size, uint32_t value);
    void start_entry(Channel &c);
    void entry_done(Channel &c);
    void stop(Channel &c);
    uint32_t bytes_left(const Channel &c) const;
    unsigned rate() const;
    void link_control(uint32_t value);
    bool link_up() const;
    void codec_command(uint8_t index);
    void update_irq();

    std::unique_ptr<AcCodec> codecs_[2];
    std::string kinds_[2] = {"audio", "sil"};
    std::string audio_vendor_ = "ADS", modem_vendor_ = "SIL";
    Channel mi_, mo_;
    uint32_t control_ = 0; // configuration 0x40's control byte, in place
    uint8_t ready_ = 0;    // its status byte
    bool sync_seen_ = false;
    Pc::EventId ready_event_ = 0;
    uint16_t data_ = 0;
    uint8_t index_ = 0, access_ = 0;
    uint16_t gpio_status_ = 0, gpio_enable_ = 0;
    bool busy_ = false;
    double clock_ = 1.0;
    std::deque<LinkAccess> link_;
};

// The power-management function: its I/O block at the base its
// configuration register 0x48 holds (low byte 1, base in bits 8-15);
// 16-bit registers 0x20 status (write one to clear), 0x22 and 0x24 wake
// enables.
class ViaPm : public Device
{
  public:
    std::string kind() const override { return "via-pm"; }
    uint32_t io_read(int bar, uint32_t offset, unsigned size) override;
    void io_write(int bar, uint32_t offset, unsigned size, uint32_t value) override;
    void ready() override;
    void config_written(unsigned where, unsigned size, uint32_t value) override;
    uint16_t reg(unsigned offset) const { return regs_[(offset >> 1) & 0x7F]; }
    void raise(uint16_t bits) { regs_[0x10] |= bits; }

  private:
    void claim();
    uint16_t regs_[128] = {};
};

void register_via_models();

} // namespace hw

#endif
