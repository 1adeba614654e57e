// The common part of the AC'97 modem controllers whose bus-master channels
// walk a descriptor list of 32 entries (the SiS, ALi, Realtek, SiS960 and
// Philips models): the codecs on the link's two slots, their settings,
// and the channel engine.
//
// A list entry is 8 bytes: the buffer's address, then its length (in
// bytes or in 16-bit samples, as the controller counts) with bit 31 asking
// for an interrupt at its end.  A running channel moves one sample per
// frame at its codec's line rate: receive writes an entry's samples at the
// entry's end, transmit reads them at its start.  At an entry's end it
// notes a completed period (entries with bit 31); after the last valid
// entry it notes the last buffer done and halts, else it moves on to the
// next entry (index modulo 32).  A halted channel whose last valid index
// is moved on carries on.  A list entry outside the kernel's RAM stops
// the channel with a FIFO error (and a recorded DMA fault).
//
// Settings every such model takes: primary= and secondary=
// audio|sil|modem|dead|none (the codec on a slot; models with one slot
// take primary= only), audio_vendor= and modem_vendor= LETTERS,
// clock=PERCENT (the codecs' clock trimmed), stuck=rx|tx (the channel
// never moves), stuck_reset=rx|tx (its register reset never ends),
// dead=1 (the controller reads all ones).
#ifndef MEROVIA_HW_LIST_DMA_H
#define MEROVIA_HW_LIST_DMA_H

#include "hw/ac97.h"
#include "hw/pc.h"

#include <deque>
#include <memory>
#include <string>

namespace hw
{

struct ListChannel {
    enum Event : uint8_t { kPeriod = 1, kLast = 2, kFifo = 4 };
    bool out = false;
    bool length_in_bytes = false;
    uint32_t list = 0;
    uint8_t civ = 0, lvi = 0;
    bool running = false;
    bool ioc = false; // the current entry asks for its interrupt
    bool stuck = false, stuck_reset = false;
    uint8_t events = 0; // Event bits not yet acknowledged
    uint32_t addr = 0;
    uint32_t len = 0; // samples of the current entry
    uint64_t start_us = 0;
    // The entry's start with its fraction: entries that follow each other
    // join without a gap (a period is no whole number of microseconds).
    double start = 0;
    Pc::EventId done = 0;
};

// A codec register access over the link.
struct CodecAccessRecord {
    int slot; // 0 primary, 1 secondary
    bool write;
    uint8_t reg;
    uint16_t value;
    bool answered; // the codec was there and ready
};

// Where a channel block keeps its registers beside the list address at
// +0: current and last valid index, status (bit 0 halted, then the event
// bits), the current buffer's count (16-bit) and control (bit 0 run).
struct BlockLayout {
    enum Count : uint8_t { kSamplesLeft, kBytesDone };
    uint8_t civ, lvi, status, count, control;
    Count counts;
    uint8_t period, last, fifo; // status bits
    uint8_t reset, kept;        // control bits
};

class ListDmaModem : public Device
{
  public:
    // A single codec is the primary slot's (a SIL codec by default).
    explicit ListDmaModem(bool single_codec = false);
    ~ListDmaModem() override;
    bool configure(const std::string &key, const std::string &value) override;
    void ready() override;

    AcCodec *codec(int slot) { return codecs_[slot].get(); }
    ModemCodec *modem_codec();
    bool rx_running() const { return rx_.running; }
    bool tx_running() const { return tx_.running; }
    // Codec accesses over the link (the last 4096).
    std::deque<CodecAccessRecord> codec_accesses() const { return accesses_; }
    void clear_codec_accesses() { accesses_.clear(); }

  protected:
    // A channel block's registers as bytes, read at any offset and size.
    struct RegisterBytes {
        uint8_t b[16] = {};
        void put(unsigned at, uint32_t value, unsigned size);
        uint32_t get(uint32_t offset, unsigned size) const;
    };
    // The channel's pending events as the controller's status bits, and
    // the events a written status byte acknowledges (write one to clear).
    static uint8_t event_bits(const ListChannel &c, uint8_t period, uint8_t last, uint8_t fifo);
    static void acknowledge(ListChannel &c, uint8_t written, uint8_t period, uint8_t last,
                            uint8_t fifo);
    // A channel block of the common layout, read and written.
    uint32_t block_read(const BlockLayout &l, const ListChannel &c, uint16_t control,
                        uint32_t offset, unsigned size) const;
    void block_write(const BlockLayout &l, ListChannel &c, uint16_t &control, uint32_t offset,
                     unsigned size, uint32_t value);
    // Byte `at` (0-3) of the list address written.
    static void list_byte(ListChannel &c, unsigned at, uint8_t value);
    // A channel control write: `reset` resets the registers (the bit stays
    // with stuck_reset), bit 0 runs; `kept` the bits the register holds.
    void control_written(ListChannel &c, uint16_t &control, uint16_t value, uint16_t reset,
                         uint16_t kept);
    // The single-codec links: on, the codec is ready 500 us later; off,
    // it is reset.
    void link_power(bool on);
    bool link_ready() const { return link_ready_; }

    // The interrupt line follows the model's state.
    virtual void update_irq() = 0;
    // A codec raised a GPIO event (ring).
    virtual void gpio_event() {}
    // Whether the slot's codec answers now (by default: it is there and
    // not dead, and the link's power-up made it ready).
    virtual bool slot_answers(int slot) const;
    // Codec access through the link, recorded; a read of a codec that
    // does not answer gives all ones, a write to one is lost.
    uint16_t codec_read(int slot, uint8_t reg);
    void codec_write(int slot, uint8_t reg, uint16_t value);
    // Channel engine.
    void run(ListChannel &c);
    void stop(ListChannel &c); // halted where it is
    void reset(ListChannel &c);
    // A new last valid index; a halted channel that `enabled` keeps
    // running moves on to the next entry.
    void lvi_written(ListChannel &c, uint8_t lvi, bool enabled);
    // Samples left in the current entry, and done of it.
    uint32_t samples_left(const ListChannel &c) const;
    unsigned rate() const;
    bool dead() const { return dead_; }
    static uint32_t ones(unsigned size) { return 0xFFFFFFFFu >> (32 - 8 * size); }

    std::unique_ptr<AcCodec> codecs_[2];
    std::string kinds_[2] = {"audio", "sil"};
    ListChannel rx_, tx_;

  private:
    void start_entry(ListChannel &c, bool chained = false);
    void entry_done(ListChannel &c);
    std::string audio_vendor_ = "ADS", modem_vendor_ = "SIL";
    bool single_codec_;
    double clock_ = 1.0;
    bool dead_ = false;
    bool link_on_ = false, link_ready_ = false, ready_pending_ = false;
    std::deque<CodecAccessRecord> accesses_;
};

} // namespace hw

#endif
