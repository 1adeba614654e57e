// The AC'97 modem controller of the Intel ICH family (and the 440MX and
// compatible functions): the model behind a modem function's two windows,
// with its AC-link to up to two codecs, and the chipset's power-management
// block that its wake-up logic uses.
//
// Window 0 (codec I/O, 256 ports): the primary codec's 16-bit registers at
// 0x00-0x7F, the secondary's at 0x80-0xFF.  Window 1 (bus master, 128
// ports): the modem-in channel at 0x00, modem-out at 0x10 (descriptor list
// address +0, current index +4, last valid index +5, status +6 (bit 0
// halted, 1 current is last valid, 2 last valid done, 3 entry completed,
// 4 FIFO error; 2-4 write-one-to-clear), samples left +8, prefetched index
// +0xA, control +0xB (run, reset registers, interrupt at last valid, FIFO
// error interrupt, interrupt on completion)); global control 0x3C (GPI
// interrupt enable, out of cold reset, warm reset, link shut off, primary
// and secondary resume interrupt enables, bit 15 kept); global status 0x40
// (GPI change, bits 6/7 modem out/in interrupt, primary and secondary
// ready, primary and secondary resume, bits 16-17 function powered down);
// codec access semaphore 0x44 (reading takes it, the access's end or a
// written 0 frees it).
//
// A channel moves one 16-bit sample per frame at its codec's line rate:
// modem-out reads an entry's samples at its start, modem-in writes them at
// its end; each entry ends with its completion status and interrupt; after
// the last valid entry the channel halts.  Faults on demand (machine file
// settings): stuck=mi|mo (the channel never moves), stuck_reset=mi|mo (the
// reset bit stays), dead (the controller reads all ones), codec settings
// primary=audio|sil|modem|dead|none and secondary=... (default audio and
// sil), audio_vendor=LETTERS, modem_vendor=LETTERS, clock=PERCENT (the
// codec's clock trimmed).
#ifndef MEROVIA_HW_ICH_H
#define MEROVIA_HW_ICH_H

#include "hw/ac97.h"
#include "hw/pc.h"

#include <memory>
#include <string>

namespace hw
{

class IchModem : public Device
{
  public:
    IchModem();
    ~IchModem() override;
    std::string kind() const override { return "ich-modem"; }
    uint32_t io_read(int bar, uint32_t offset, unsigned size) override;
    void io_write(int bar, uint32_t offset, unsigned size, uint32_t value) override;
    bool configure(const std::string &key, const std::string &value) override;
    void ready() override;

    AcCodec *codec(int slot) { return codecs_[slot].get(); }
    ModemCodec *modem_codec();

  protected:
    struct Channel {
        bool out = false;
        uint32_t bdbar = 0;
        uint8_t civ = 0, lvi = 0, piv = 0, cr = 0;
        uint16_t sr = 1; // halted
        bool running = false;
        bool stuck = false, stuck_reset = false;
        uint32_t addr = 0;
        uint32_t len = 0; // samples of the current entry
        uint64_t start_us = 0;
        Pc::EventId done = 0;
    };
    uint32_t channel_read(Channel &c, uint32_t off, unsigned size);
    void channel_write(Channel &c, uint32_t off, unsigned size, uint32_t value);
    void start_entry(Channel &c);
    void entry_done(Channel &c);
    void halt(Channel &c, bool fifo_error);
    uint16_t picb(const Channel &c) const;
    unsigned rate() const;
    void global_control(uint32_t value);
    void update_irq();
    AcCodec *modem_slot_codec();

    std::unique_ptr<AcCodec> codecs_[2];
    std::string kinds_[2] = {"audio", "sil"};
    std::string audio_vendor_ = "ADS", modem_vendor_ = "SIL";
    Channel mi_, mo_;
    uint32_t glob_cnt_ = 0, glob_sta_ = 0;
    uint8_t semaphore_ = 0;
    bool dead_ = false;
    bool ready_pending_ = false;
    double clock_ = 1.0;
};

// The chipset's power-management I/O block: 16-bit registers at the base
// the function's configuration register 0x40 holds (bits 7-15); a status
// register (write-one-to-clear) and an enable register at given offsets.
// Settings: status=OFFSET enable=OFFSET.
class ChipsetPm : public Device
{
  public:
    std::string kind() const override { return "chipset-pm"; }
    uint32_t io_read(int bar, uint32_t offset, unsigned size) override;
    void io_write(int bar, uint32_t offset, unsigned size, uint32_t value) override;
    bool configure(const std::string &key, const std::string &value) override;
    void ready() override;
    void config_written(unsigned where, unsigned size, uint32_t value) override;
    // The wake event a device raises (sets status bits).
    void raise(uint16_t bits) { status_ |= bits; }
    uint16_t status() const { return status_; }
    uint16_t enable() const { return enable_; }

  private:
    void claim();
    uint16_t status_off_ = 0x28, enable_off_ = 0x2A;
    uint16_t status_ = 0, enable_ = 0;
    uint16_t base_ = 0;
};

// Registers the models "ich-modem" (on the PC's line jack) and
// "chipset-pm" for machine files (the PC does it).
void register_ich_models();

} // namespace hw

#endif
