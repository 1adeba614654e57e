// The channel engine and codec slots of the descriptor-list controllers.
#include "hw/list_dma.h"

#include <vector>

namespace hw
{

namespace
{
// Moves samples between guest memory and a modem codec by walking a ring of 32 descriptors per
// channel, and models the codec link beside it. Register writes set the list address, last index
// and control bits; these start, stop or reset a channel, and a scheduled event finishes each
// entry and chains to the next. Register layouts are passed in, so one engine serves differing
// controllers. Codecs are built once configuration is complete, and answer only after the link has
// been powered for a short delay.
constexpr size_t kAccessRecord = 4096;
constexpr uint64_t kCodecReadyUs = 500;

uint32_t word(const uint8_t *d)
{
    // The top byte is widened before the shift, because shifting it into the sign bit of an int
    // would be wrong.
    return uint32_t(d[0] | (d[1] << 8) | (d[2] << 16) | (uint32_t(d[3]) << 24));
}
} // namespace

ListDmaModem::ListDmaModem(bool single_codec) : single_codec_(single_codec)
{
    tx_.out = true;
    if (single_codec) {
        kinds_[0] = "sil";
        kinds_[1] = "none";
    }
}

ListDmaModem::~ListDmaModem()
{
    // A pending entry event captures this object and its channel, so it must not fire after they
    // are gone. pc may still be null if the device was never attached.
    if (pc) {
        pc->cancel(rx_.done);
        pc->cancel(tx_.done);
    }
}

bool ListDmaModem::configure(const std::string &key, const std::string &value)
{
    if (key == "secondary" && single_codec_)
        return false;
    if ((key == "primary" || key == "secondary") &&
        (value == "audio" || value == "sil" || value == "modem" || value == "dead" ||
         value == "none")) {
        // The comparison is the index: "primary" gives 0, "secondary" gives 1.
        kinds_[key == "secondary"] = value;
        return true;
    }
    if ((key == "audio_vendor" || key == "modem_vendor") && value.size() == 3) {
        (key == "audio_vendor" ? audio_vendor_ : modem_vendor_) = value;
        return true;
    }
    if ((key == "stuck" || key == "stuck_reset") && (value == "rx" || value == "tx")) {
        ListChannel &c = value == "rx" ? rx_ : tx_;
        (key == "stuck" ? c.stuck : c.stuck_reset) = true;
        return true;
    }
    if (key == "dead" && value == "1") {
        dead_ = true;
        return true;
    }
    if (key == "clock")
        return parse_clock_trim(value, clock_);
    return false;
}

void ListDmaModem::ready()
{
    for (int slot = 0; slot < 2; ++slot) {
        const std::string &k = kinds_[slot];
        // A dead codec is built as an audio codec and then marked, so the slot is occupied but
        // does not answer.
        codecs_[slot] =
            make_slot_codec(*pc, k == "dead" ? "audio" : k, audio_vendor_, modem_vendor_);
        if (codecs_[slot]) {
            codecs_[slot]->dead = k == "dead";
            codecs_[slot]->on_gpio_event = [this] { gpio_event(); };
        }
    }
}

ModemCodec *ListDmaModem::modem_codec()
{
    return first_modem_codec(codecs_);
}

unsigned ListDmaModem::rate() const
{
    return trimmed_line_rate(codecs_, clock_);
}

bool ListDmaModem::slot_answers(int slot) const
{
    return codecs_[slot] && !codecs_[slot]->dead && link_ready_;
}

uint16_t ListDmaModem::codec_read(int slot, uint8_t reg)
{
    bool answers = slot_answers(slot);
    // The mask keeps even offsets below 0x80, so 0x55 reads register 0x54. A slot that does not
    // answer reads as all ones, and the access is still recorded with answers false.
    uint16_t v = answers ? codecs_[slot]->read(reg & 0x7E) : 0xFFFF;
    accesses_.push_back(CodecAccessRecord{slot, false, uint8_t(reg & 0x7E), v, answers});
    // Drops the oldest record, so the log holds the latest 4096 accesses.
    if (accesses_.size() > kAccessRecord)
        accesses_.pop_front();
    return v;
}

void ListDmaModem::codec_write(int slot, uint8_t reg, uint16_t value)
{
    bool answers = slot_answers(slot);
    if (answers)
        codecs_[slot]->write(reg & 0x7E, value);
    accesses_.push_back(CodecAccessRecord{slot, true, uint8_t(reg & 0x7E), value, answers});
    if (accesses_.size() > kAccessRecord)
        accesses_.pop_front();
}

// ---- register helpers ---------------------------------------------------------------------

void ListDmaModem::RegisterBytes::put(unsigned at, uint32_t value, unsigned size)
{
    // Stores little-endian and drops bytes past the end of the image; get() leaves such bytes as
    // 0.
    for (unsigned i = 0; i < size && at + i < sizeof b; ++i)
        b[at + i] = uint8_t(value >> (8 * i));
}

uint32_t ListDmaModem::RegisterBytes::get(uint32_t offset, unsigned size) const
{
    uint32_t v = 0;
    for (unsigned i = 0; i < size && offset + i < sizeof b; ++i)
        v |= uint32_t(b[offset + i]) << (8 * i);
    return v;
}

// Maps the channel's own event flags to the bit positions of one controller's status register.
// acknowledge() goes the other way.
uint8_t ListDmaModem::event_bits(const ListChannel &c, uint8_t period, uint8_t last, uint8_t fifo)
{
    return uint8_t((c.events & ListChannel::kPeriod ? period : 0) |
                   (c.events & ListChannel::kLast ? last : 0) |
                   (c.events & ListChannel::kFifo ? fifo : 0));
}

void ListDmaModem::acknowledge(ListChannel &c, uint8_t written, uint8_t period, uint8_t last,
                               uint8_t fifo)
{
    // Write one to clear: a set bit drops its event, and a zero bit leaves its event pending.
    c.events &= uint8_t(~(((written & period) ? ListChannel::kPeriod : 0) |
                          ((written & last) ? ListChannel::kLast : 0) |
                          ((written & fifo) ? ListChannel::kFifo : 0)));
}

// Builds an image of the whole register block and cuts the requested bytes from it, so a read may
// start at any offset and span several registers.
uint32_t ListDmaModem::block_read(const BlockLayout &l, const ListChannel &c, uint16_t control,
                                  uint32_t offset, unsigned size) const
{
    RegisterBytes r;
    r.put(0, c.list, 4);
    r.put(l.civ, c.civ, 1);
    r.put(l.lvi, c.lvi, 1);
    // Bit 0 says the channel is halted; the events join it in the same byte.
    r.put(l.status, (c.running ? 0 : 1) | event_bits(c, l.period, l.last, l.fifo), 1);
    uint32_t left = samples_left(c);
    // Layouts count in different ways: with len 100 and 40 left, one kind reads 40 and the other
    // reads 120, the bytes already moved.
    r.put(l.count, l.counts == BlockLayout::kSamplesLeft ? left : (c.len - left) * 2, 2);
    r.put(l.control, control, 1);
    return r.get(offset, size);
}

void ListDmaModem::block_write(const BlockLayout &l, ListChannel &c, uint16_t &control,
                               uint32_t offset, unsigned size, uint32_t value)
{
    // Splits a wide write into bytes, lowest offset first, so each register in its span gets its
    // own effect. Offsets that match no writable register are ignored.
    for (unsigned i = 0; i < size; ++i) {
        unsigned at = offset + i;
        uint8_t b = uint8_t(value >> (8 * i));
        if (at < 4)
            list_byte(c, at, b);
        else if (at == l.lvi)
            lvi_written(c, b, control & 1);
        else if (at == l.status)
            acknowledge(c, b, l.period, l.last, l.fifo);
        else if (at == l.control)
            control_written(c, control, b, l.reset, l.kept);
    }
    update_irq();
}

void ListDmaModem::list_byte(ListChannel &c, unsigned at, uint8_t value)
{
    // Replaces one byte of the address, then clears the low three bits, because descriptors are 8
    // bytes long. Writing 0x37 to byte 0 stores 0x30.
    c.list = ((c.list & ~(0xFFu << (8 * at))) | (uint32_t(value) << (8 * at))) & ~7u;
}

void ListDmaModem::control_written(ListChannel &c, uint16_t &control, uint16_t value,
                                   uint16_t reset_bit, uint16_t kept)
{
    // Reset wins over the other bits of the same write. The bit reads back as 0 at once, unless
    // stuck_reset keeps it set.
    if (value & reset_bit) {
        reset(c);
        control = c.stuck_reset ? reset_bit : 0;
        return;
    }
    uint16_t old = control;
    control = value & kept;
    // Acts on changes of bit 0 only, so rewriting the same value does not restart a running entry.
    if ((value & 1) && !(old & 1))
        run(c);
    if (!(value & 1) && (old & 1))
        stop(c);
}

void ListDmaModem::link_power(bool on)
{
    bool was = link_on_;
    link_on_ = on;
    if (!on) {
        if (was)
            for (auto &c : codecs_)
                if (c)
                    c->cold_reset();
        link_ready_ = false;
        return;
    }
    // One ready event at a time is enough, and a link that was already on needs none.
    if (was || ready_pending_)
        return;
    ready_pending_ = true;
    pc->schedule_in(kCodecReadyUs, [this] {
        ready_pending_ = false;
        // The link may have been switched off during the wait.
        if (!link_on_)
            return;
        link_ready_ = true;
        if (ModemCodec *m = modem_codec())
            m->start();
    });
}

// ---- channels ---------------------------------------------------------------------------

uint32_t ListDmaModem::samples_left(const ListChannel &c) const
{
    // A halted or stuck channel shows its full length, as if no sample had moved.
    if (!c.running || c.stuck)
        return c.len;
    uint64_t done = (pc->now_us() - c.start_us) * rate() / 1000000u;
    // Clamps at 0 for a read after the entry's time is up but before its event has run. At a rate
    // of 8000, 10000 us makes 80 done, so a length of 100 leaves 20.
    return uint32_t(done >= c.len ? 0 : c.len - done);
}

// Keeps list, civ, lvi and events, so a later run() starts the current entry again from its
// beginning.
void ListDmaModem::stop(ListChannel &c)
{
    if (c.done)
        pc->cancel(c.done);
    c.done = 0;
    c.running = false;
    update_irq();
}

void ListDmaModem::reset(ListChannel &c)
{
    stop(c);
    c.list = 0;
    c.civ = c.lvi = 0;
    c.events = 0;
    c.len = 0;
    update_irq();
}

void ListDmaModem::run(ListChannel &c)
{
    if (!c.running)
        start_entry(c);
}

void ListDmaModem::lvi_written(ListChannel &c, uint8_t lvi, bool enabled)
{
    c.lvi = lvi & 31;
    // Restarts a channel that ran out of entries. The entry at civ is finished, so it moves on
    // first: halted at 3, writing 5 starts entry 4. While the channel runs, the new lvi merely
    // extends the list. An unacknowledged kFifo event blocks the restart.
    if (enabled && !c.running && c.list && c.civ != c.lvi && !(c.events & ListChannel::kFifo)) {
        c.civ = uint8_t((c.civ + 1) & 31);
        start_entry(c);
    }
}

void ListDmaModem::start_entry(ListChannel &c, bool chained)
{
    uint8_t d[8];
    if (!pc->dma_read(*this, c.list + 8u * c.civ, d, 8)) {
        c.events |= ListChannel::kFifo;
        stop(c);
        return;
    }
    // Worked out before c.len is overwritten, since it is the exact end of the entry just
    // finished. Chained entries start there in fractional microseconds, so rounding does not build
    // up: 160 samples at 9600 last 16666.67 us.
    double end = c.start + double(c.len) * 1e6 / rate();
    c.addr = word(d);
    uint32_t length = word(d + 4);
    c.len = length & 0xFFFF;
    c.ioc = (length & 0x80000000u) != 0;
    if (c.length_in_bytes)
        c.len /= 2;
    c.start_us = pc->now_us();
    c.start = chained ? end : double(c.start_us);
    c.running = true;
    // An empty entry moves no data but still raises its events and advances the ring.
    if (c.len == 0) {
        entry_done(c);
        return;
    }
    // Output is read whole and given to the codec at the start, each sample with its own time.
    // Input is gathered at the end, in entry_done().
    if (c.out) {
        std::vector<int16_t> s(c.len);
        if (!pc->dma_read(*this, c.addr, s.data(), c.len * 2)) {
            c.events |= ListChannel::kFifo;
            stop(c);
            return;
        }
        if (ModemCodec *m = modem_codec())
            for (uint32_t i = 0; i < c.len; ++i)
                m->dac_sample(c.start + double(i) * 1e6 / rate(), s[i]);
    }
    // No completion event is set, so a stuck channel stays running on this entry.
    if (c.stuck)
        return;
    // The exact end, cut to whole microseconds, can fall behind the present when the chain runs
    // late; the event is then set for now.
    uint64_t at = uint64_t(c.start + double(c.len) * 1e6 / rate());
    c.done = pc->schedule_at(at > c.start_us ? at : c.start_us, [this, &c] {
        // Cleared first, because this event has fired and stop() must not cancel its old id.
        c.done = 0;
        entry_done(c);
    });
}

void ListDmaModem::entry_done(ListChannel &c)
{
    if (!c.out && c.len) {
        std::vector<int16_t> s(c.len);
        ModemCodec *m = modem_codec();
        // Without a modem codec the guest receives zeros.
        for (uint32_t i = 0; i < c.len; ++i)
            s[i] = m ? m->adc_sample(c.start + double(i) * 1e6 / rate()) : 0;
        if (!pc->dma_write(*this, c.addr, s.data(), c.len * 2)) {
            c.events |= ListChannel::kFifo;
            stop(c);
            return;
        }
    }
    if (c.ioc)
        c.events |= ListChannel::kPeriod;
    // Stops on the last valid entry with civ still pointing at it, which is what lvi_written()
    // relies on to resume.
    if (c.civ == c.lvi) {
        c.events |= ListChannel::kLast;
        stop(c);
        return;
    }
    c.civ = uint8_t((c.civ + 1) & 31);
    // Publishes this entry's events before the next descriptor is fetched.
    update_irq();
    start_entry(c, true);
}

} // namespace hw
