// The ALS300+ controller's modem part.
#include "hw/als300.h"

#include <cstdlib>
#include <vector>

namespace hw
{

// Models the modem part of a controller with two codec slots and a pair of ring-buffer DMA
// channels. The driver reaches most state through index and data ports: io_write() stores an
// index, and a later data write goes to general_write() or dma_write_register(). Running channels
// are driven by period_done(), which reschedules itself, moves samples between guest memory and
// the modem codec, and raises status bits. The codecs are reset and the modem's line clock started
// through general register 0x8D, with strobes counted at port 0x33.
Als300::Als300()
{
    // Both directions share the Channel code; this flag makes run() and period_done() play from
    // memory instead of recording into it.
    tx_.out = true;
}

Als300::~Als300()
{
    // Pending events hold a pointer to this object and its channels, so they must not outlive it.
    if (pc) {
        pc->cancel(rx_.next);
        pc->cancel(tx_.next);
    }
}

bool Als300::configure(const std::string &key, const std::string &value)
{
    if ((key == "primary" || key == "secondary") &&
        (value == "audio" || value == "sil" || value == "modem" || value == "none")) {
        kinds_[key == "secondary"] = value;
        return true;
    }
    if (key == "rounds") {
        char *end = nullptr;
        // Decimal only; an empty value or trailing text such as "12x" is refused.
        unsigned long v = std::strtoul(value.c_str(), &end, 10);
        if (*end || value.empty() || v > 100000)
            return false;
        rounds_ = unsigned(v);
        return true;
    }
    if (key == "dead" && value == "1") {
        dead_ = true;
        return true;
    }
    return false;
}

void Als300::ready()
{
    for (int slot = 0; slot < 2; ++slot) {
        const std::string &k = kinds_[slot];
        // A kind of "none" gives a null slot, which is why users of codecs_ test the pointer. For
        // "modem", make_slot_codec() swaps the SIL letters for CXT.
        codecs_[slot] = make_slot_codec(*pc, k, "ADS", "SIL");
        if (codecs_[slot])
            codecs_[slot]->on_gpio_event = [this] { raise(0x4000); };
    }
}

ModemCodec *Als300::modem_codec()
{
    return first_modem_codec(codecs_);
}

unsigned Als300::rate() const
{
    // The first modem codec sets the rate; the 8000 fallback keeps the divisions by rate() valid
    // without one.
    for (const auto &c : codecs_)
        if (c && c->is_modem())
            return c->line_rate();
    return 8000;
}

uint32_t Als300::general(uint8_t index) const
{
    // Looked up with find() so that reading an index nobody wrote gives 0 and adds no entry.
    auto it = general_.find(index);
    return it == general_.end() ? 0 : it->second;
}

uint32_t Als300::dma(uint16_t index) const
{
    auto it = dma_.find(index);
    return it == dma_.end() ? 0 : it->second;
}

void Als300::raise(uint32_t bits)
{
    status_ |= bits;
    update_irq();
}

void Als300::update_irq()
{
    // Bits 8-14 and 16 drive the line, among them 0x2000 for a finished period and 0x4000 for a
    // codec GPIO event.
    pc->set_irq(function->irq, this, (status_ & 0x17F00) != 0);
}

// ---- the link ----------------------------------------------------------------------------

void Als300::general_write(uint8_t index, uint32_t value)
{
    // The old value is needed to act on edges of bit 7 only; writing the same value again resets
    // nothing.
    uint32_t old = general(index);
    general_[index] = value;
    if (index == 0x8D) {
        if ((value & 0x80) && !(old & 0x80)) {
            // The link into reset: the codecs with it.
            strobes_ = 0;
            ++resets_;
            for (auto &c : codecs_)
                if (c)
                    c->cold_reset();
        }
        // Leaving reset counts only after two strobes, one full 0x80 then 0 pulse at port 0x33,
        // made while bit 7 was set.
        if (!(value & 0x80) && (old & 0x80) && strobes_ >= 2) {
            ++answered_;
            if (link_answers())
                if (ModemCodec *m = modem_codec())
                    m->start();
        }
    }
}

// ---- channels -------------------------------------------------------------------------------

uint32_t Als300::Channel::ring() const
{
    static const uint32_t sizes[4] = {4096, 16384, 65536, 262144};
    // Control bits 14-15 pick the size: 0x4000 gives 16384 bytes.
    return sizes[(control >> 14) & 3];
}

uint32_t Als300::position(const Channel &c) const
{
    if (!c.running)
        return 0;
    // The division comes before the doubling, so the result is whole 16-bit samples. At 8000 Hz,
    // 300 ms is 2400 samples or 4800 bytes, which is position 704 in a 4096-byte ring.
    uint64_t bytes = (pc->now_us() - c.start_us) * rate() / 1000000u * 2;
    return uint32_t(bytes % c.ring());
}

void Als300::run(Channel &c, bool on)
{
    // A rewrite of register 0x50 with unchanged run bits must not restart the channel or move its
    // start time.
    if (on == c.running)
        return;
    c.running = on;
    if (c.next)
        pc->cancel(c.next);
    c.next = 0;
    if (!on)
        return;
    c.start_us = pc->now_us();
    c.done = 0;
    // With no period the channel still counts as running and its position advances, but no event
    // is scheduled and no data moves.
    if (!c.period())
        return;
    if (c.out && !play(c)) {
        c.running = false;
        return;
    }
    // The period is in bytes: 160 bytes are 80 samples, 10000 us at 8000 Hz.
    uint64_t at = c.start_us + uint64_t(c.period() / 2) * 1000000u / rate();
    c.next = pc->schedule_at(at, [this, &c] { period_done(c); });
}

bool Als300::copy(Channel &c, uint32_t from, int16_t *samples, bool to_memory)
{
    uint32_t period = c.period(), ring = c.ring();
    // A period may wrap at the ring's end: two pieces.
    for (uint32_t piece = 0, at = from % ring; piece < period;) {
        // Offsets are in bytes, the sample pointer in 16-bit units. With a 4096-byte ring, a
        // 160-byte period from 4000 moves 96 bytes there and 64 at 0.
        uint32_t n = std::min(period - piece, ring - at);
        bool ok = to_memory ? pc->dma_write(*this, c.base + at, samples + piece / 2, n)
                            : pc->dma_read(*this, c.base + at, samples + piece / 2, n);
        if (!ok)
            return false;
        piece += n;
        at = (at + n) % ring;
    }
    return true;
}

bool Als300::play(Channel &c)
{
    // The transmit side reads a period as it starts.
    std::vector<int16_t> s(c.period() / 2);
    if (!copy(c, uint32_t(c.done % c.ring()), s.data(), false))
        return false;
    // The memory is read even without a modem, so a failed transfer stops the channel either way.
    if (ModemCodec *m = modem_codec())
        for (size_t i = 0; i < s.size(); ++i)
            m->dac_sample(double(pc->now_us()) + double(i) * 1e6 / rate(), s[i]);
    return true;
}

void Als300::period_done(Channel &c)
{
    // This event has fired; clearing its handle keeps run() from cancelling it.
    c.next = 0;
    uint32_t period = c.period();
    if (!c.out) {
        std::vector<int16_t> s(period / 2);
        ModemCodec *m = modem_codec();
        uint64_t end = pc->now_us();
        // The period ends now, so samples are dated backwards: for 80 at 8000 Hz the first lies
        // 10000 us back and the last 125 us.
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = m ? m->adc_sample(double(end) - double(s.size() - i) * 1e6 / rate()) : 0;
        if (!copy(c, uint32_t(c.done % c.ring()), s.data(), true)) {
            run(c, false);
            return;
        }
    }
    // Advanced before play(), which reads the period at done, the one that starts now.
    c.done += period;
    if (c.out && !play(c)) {
        run(c, false);
        return;
    }
    uint32_t control = dma(0x50);
    bool interrupts = c.out ? (control & 0x110000) != 0 : (control & 0x10) != 0;
    if (interrupts) {
        // Stored directly, since dma_write_register() can only keep or clear event bits, not set
        // them.
        dma_[0x50] = control | (c.out ? 0x800000u : 0x80u);
        raise(0x2000);
    }
    // Computed from the start and the total, so rounding does not add up: at 7200 Hz, 160-byte
    // periods fall due at 11111, 22222 and 33333 us.
    uint64_t at = c.start_us + (c.done + period) / 2 * 1000000u / rate();
    c.next = pc->schedule_at(at, [this, &c] { period_done(c); });
}

void Als300::dma_write_register(uint16_t index, uint32_t value)
{
    if (index == 0x50) {
        // Event bits (5-7 of each byte) stay only where written as ones.
        uint32_t events = dma(0x50) & 0xE0E0E0E0u & value;
        dma_[0x50] = (value & 0x1F1F1F1Fu) | events;
        run(rx_, (value & 0x01) != 0);
        run(tx_, (value & 0x20000) != 0);
        return;
    }
    dma_[index] = value;
    switch (index) {
    case 0x280:
        tx_.base = value;
        break;
    case 0x284:
        tx_.control = value;
        break;
    case 0x288:
        rx_.base = value;
        break;
    case 0x28C:
        rx_.control = value;
        break;
    default:
        break;
    }
}

// ---- registers ----------------------------------------------------------------------------

uint32_t Als300::io_read(int bar, uint32_t offset, unsigned size)
{
    // Sizes are 1 to 4 bytes; one byte gives 0xFF.
    uint32_t all = 0xFFFFFFFFu >> (32 - 8 * size);
    if (dead_ || bar != 0)
        return all;
    // A byte image of the registers lets a read of each width start at each offset; gaps read as
    // 0.
    uint8_t bytes[0x40] = {};
    auto put = [&](unsigned at, uint32_t v, unsigned n) {
        for (unsigned i = 0; i < n && at + i < sizeof bytes; ++i)
            bytes[at + i] = uint8_t(v >> (8 * i));
    };
    put(0x04, read_data_, 2);
    put(0x06, codec_status_, 1);
    put(0x08, general(general_index_), 4);
    put(0x0C, general_index_, 1);
    put(0x0D, status_ & 0xFFFFFF, 3);
    put(0x3A, dma_index_, 2);
    uint32_t d = dma(dma_index_);
    // The two base registers read back as the live address, not the base written.
    if (dma_index_ == 0x280)
        d = tx_.base + position(tx_);
    else if (dma_index_ == 0x288)
        d = rx_.base + position(rx_);
    put(0x3C, d, 4);
    uint32_t v = 0;
    for (unsigned i = 0; i < size && offset + i < sizeof bytes; ++i)
        v |= uint32_t(bytes[offset + i]) << (8 * i);
    return v;
}

void Als300::io_write(int bar, uint32_t offset, unsigned size, uint32_t value)
{
    if (bar != 0)
        return;
    if (dead_) {
        // Nothing behind the ports; an acknowledgement is still seen.
        if (offset <= 0x0F && offset + size > 0x0D)
            ++acks_;
        return;
    }
    // Bit 31 is a read, bits 25-30 the even register, bit 16 the slot: 0xD4010000 reads 0x54 of
    // slot 1.
    if (offset == 0x00 && size == 4) {
        int slot = (value & 0x10000) ? 1 : 0;
        uint8_t reg = uint8_t((value >> 24) & 0x7E);
        // Dropped before the codec is tried, so that a slot that does not answer leaves it clear.
        codec_status_ &= ~0x40u;
        AcCodec *c = codecs_[slot].get();
        if (!c || !link_answers())
            return;
        if (value & 0x80000000u) {
            read_data_ = c->read(reg);
            codec_status_ |= 0x40;
        } else {
            c->write(reg, uint16_t(value));
        }
        return;
    }
    // Byte lanes of the other registers.
    for (unsigned i = 0; i < size; ++i) {
        unsigned at = offset + i;
        uint8_t b = uint8_t(value >> (8 * i));
        if (at == 0x0C) {
            general_index_ = b;
        } else if (at >= 0x0D && at <= 0x0F) {
            // A one clears its bit, shifted to its lane: 0x40 at port 0x0E clears 0x4000.
            uint32_t clear = uint32_t(b) << (8 * (at - 0x0D));
            if (clear || at == 0x0D)
                ++acks_;
            status_ &= ~clear;
        } else if (at == 0x33) {
            // An odd count waits for 0 and an even one for 0x80, so repeats of the same value do
            // not count.
            if ((general(0x8D) & 0x80) && b == 0 && (strobes_ & 1))
                ++strobes_;
            else if ((general(0x8D) & 0x80) && b == 0x80 && !(strobes_ & 1))
                ++strobes_;
        }
    }
    if (offset == 0x38 && size == 2) {
        if (ModemCodec *m = modem_codec())
            if (link_answers())
                m->write(0x54, uint16_t(value));
    } else if (offset == 0x08 && size == 4)
        general_write(general_index_, value);
    else if (offset == 0x3A && size == 2)
        dma_index_ = uint16_t(value);
    else if (offset == 0x3C && size == 4)
        dma_write_register(dma_index_, value);
    // The byte lanes may have cleared status bits, so the line is worked out once after them.
    update_irq();
}

void register_als300_models()
{
    register_model("als300", [] { return std::make_unique<Als300>(); });
}

} // namespace hw
