// The ALS300+ PCI audio controller's modem part (model "als300",
// PCI 4005:0308).
//
// Window 0 (64 ports): 0x00 codec command (bits 24-30 register, bit 31
// read, bit 16 secondary codec, bits 0-15 data), 0x04 codec read data,
// 0x06 codec status (bit 7 busy, bit 6 read data ready), 0x08/0x0C data
// and index of the general register bank, 0x0D interrupt status bits 0-23
// (bit 13 DMA period, bit 14 GPIO; write one to clear, bits 8-23 by the
// word at 0x0E), 0x33 AC-link reset strobe, 0x38 the modem codec's GPIO
// pins (register 0x54, written without a command), 0x3A/0x3C index and data of
// the DMA register bank.
//
// General bank (32-bit registers by index): 0x8D bit 7 holds the AC-link
// in reset; the link answers codec commands only after `rounds=` (default
// 1) releases of that reset that followed strobes 0x80, 0 on 0x33.
// DMA bank: 0x50 control (receive run bit 0, interrupt bit 4, event bit
// 7; transmit run bit 17, interrupt bit 16, event bit 23; writing bits
// 5-7 of a byte as 0 clears its events), 0x280/0x284 transmit and
// 0x288/0x28C receive buffer address (reading back the address of the
// current position) and control ((period / 4) in bits 0-13, ring size
// code in bits 14-15: 4096, 16384, 65536, 262144 bytes).  A channel moves
// 16-bit samples at its codec's line rate around its ring and raises its
// event at the end of every period.
//
// Settings: primary= and secondary= audio|sil|modem|none (default audio
// and sil), rounds=N, dead=1 (the controller reads all ones).
#ifndef MEROVIA_HW_ALS300_H
#define MEROVIA_HW_ALS300_H

#include "hw/ac97.h"
#include "hw/pc.h"

#include <map>
#include <memory>
#include <string>

namespace hw
{

class Als300 : public Device
{
  public:
    Als300();
    ~Als300() override;
    std::string kind() const override { return "als300"; }
    uint32_t io_read(int bar, uint32_t offset, unsigned size) override;
    void io_write(int bar, uint32_t offset, unsigned size, uint32_t value) override;
    bool configure(const std::string &key, const std::string &value) override;
    void ready() override;

    ModemCodec *modem_codec();
    AcCodec *codec(int slot) { return codecs_[slot].get(); }
    unsigned resets() const { return resets_; }
    unsigned acknowledgements() const { return acks_; }
    bool link_answers() const { return answered_ >= rounds_; }
    uint32_t general(uint8_t index) const;
    uint32_t dma(uint16_t index) const;
    bool running(bool transmit) const { return (transmit ? tx_ : rx_).running; }

  private:
    struct Channel {
        bool out = false;
        uint32_t base = 0, control = 0;
        bool running = false;
        uint64_t start_us = 0;
        uint64_t done = 0; // bytes moved since the start
        Pc::EventId next = 0;
        uint32_t ring() const;
        uint32_t period() const { return (control & 0x3FFF) * 4; }
    };
    void run(Channel &c, bool on);
    void period_done(Channel &c);
    // One period between the ring and `samples`; false on a DMA fault.
    bool copy(Channel &c, uint32_t from, int16_t *samples, bool to_memory);
    bool play(Channel &c);
    uint32_t position(const Channel &c) const;
    void dma_write_register(uint16_t index, uint32_t value);
    void general_write(uint8_t index, uint32_t value);
    void raise(uint32_t bits);
    void update_irq();
    unsigned rate() const;

    std::unique_ptr<AcCodec> codecs_[2];
    std::string kinds_[2] = {"audio", "sil"};
    std::map<uint8_t, uint32_t> general_;
    std::map<uint16_t, uint32_t> dma_;
    uint8_t general_index_ = 0;
    uint16_t dma_index_ = 0;
    uint32_t status_ = 0; // interrupt status, bits 0-23
    uint16_t read_data_ = 0;
    uint8_t codec_status_ = 0;
    Channel rx_, tx_;
    unsigned rounds_ = 1, answered_ = 0, strobes_ = 0, resets_ = 0, acks_ = 0;
    bool dead_ = false;
};

void register_als300_models();

} // namespace hw

#endif
