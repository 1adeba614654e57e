// The ICH modem controller and the chipset's power-management block.
#include "hw/ich.h"

#include <cstdlib>
#include <vector>

namespace hw
{

namespace
{
constexpr uint64_t kCodecReadyUs = 500; // a codec is ready this long after the cold reset
} // namespace

IchModem::IchModem()
{
    // The flag sets the direction: start_entry fetches the samples of an output entry when it
    // begins, while entry_done stores the samples of an input entry when it ends.
    mo_.out = true;
}

IchModem::~IchModem()
{
    // Events the PC still holds would run on a model that is gone.
    if (pc) {
        pc->cancel(mi_.done);
        pc->cancel(mo_.done);
    }
}

bool IchModem::configure(const std::string &key, const std::string &value)
{
    auto codec_kind = [](const std::string &v) {
        return v == "audio" || v == "sil" || v == "modem" || v == "dead" || v == "none";
    };
    if ((key == "primary" || key == "secondary") && codec_kind(value)) {
        kinds_[key == "secondary"] = value;
        return true;
    }
    if (key == "audio_vendor" && value.size() == 3) {
        audio_vendor_ = value;
        return true;
    }
    if (key == "modem_vendor" && value.size() == 3) {
        modem_vendor_ = value;
        return true;
    }
    if (key == "stuck" && (value == "mi" || value == "mo")) {
        (value == "mi" ? mi_ : mo_).stuck = true;
        return true;
    }
    if (key == "stuck_reset" && (value == "mi" || value == "mo")) {
        (value == "mi" ? mi_ : mo_).stuck_reset = true;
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

void IchModem::ready()
{
    for (int slot = 0; slot < 2; ++slot) {
        const std::string &k = kinds_[slot];
        codecs_[slot] =
            make_slot_codec(*pc, k == "dead" ? "audio" : k, audio_vendor_, modem_vendor_);
        if (codecs_[slot]) {
            codecs_[slot]->dead = k == "dead";
            codecs_[slot]->on_gpio_event = [this] {
                glob_sta_ |= 1;
                update_irq();
            };
        }
    }
}

ModemCodec *IchModem::modem_codec()
{
    return first_modem_codec(codecs_);
}

AcCodec *IchModem::modem_slot_codec()
{
    return modem_codec();
}

unsigned IchModem::rate() const
{
    return trimmed_line_rate(codecs_, clock_);
}

void IchModem::update_irq()
{
    // Each status bit counts only with its enable bit. In the channels the two upper pairs cross
    // over: status 0x08 goes with control 0x10, and status 0x10 with control 0x08.
    bool level = ((glob_sta_ & 1) && (glob_cnt_ & 1)) ||
                 ((glob_sta_ & 0x400) && (glob_cnt_ & 0x10)) ||
                 ((glob_sta_ & 0x800) && (glob_cnt_ & 0x20));
    for (Channel *c : {&mi_, &mo_})
        level = level || ((c->sr & 0x04) && (c->cr & 0x04)) || ((c->sr & 0x08) && (c->cr & 0x10)) ||
                ((c->sr & 0x10) && (c->cr & 0x08));
    // The two channel summary bits are rebuilt from the status alone, so with mi_.sr at 0x08 and
    // mi_.cr at 0 the bit 0x80 is set though the channel does not raise the line.
    glob_sta_ =
        (glob_sta_ & ~0xC0u) | ((mi_.sr & 0x1C) ? 0x80u : 0u) | ((mo_.sr & 0x1C) ? 0x40u : 0u);
    pc->set_irq(function->irq, this, level);
}

// ---- the link --------------------------------------------------------------------------

void IchModem::global_control(uint32_t value)
{
    uint32_t old = glob_cnt_;
    glob_cnt_ = value & 0x0000803F;
    bool link_up = (glob_cnt_ & 2) && !(glob_cnt_ & 8);
    bool was_up = (old & 2) && !(old & 8);
    if (!(glob_cnt_ & 2) && (old & 2)) {
        // Into cold reset: codecs reset, not ready.
        for (auto &c : codecs_)
            if (c)
                c->cold_reset();
    }
    if (!link_up)
        glob_sta_ &= ~0x300u;
    if (link_up)
        if (ModemCodec *m = modem_codec())
            m->start();
    // At most one ready event is outstanding. The link may drop before it fires, so the event
    // tests the control bits again before it reports codecs as ready.
    if (link_up && !was_up && !ready_pending_) {
        ready_pending_ = true;
        pc->schedule_in(kCodecReadyUs, [this] {
            ready_pending_ = false;
            if ((glob_cnt_ & 2) && !(glob_cnt_ & 8)) {
                if (codecs_[0])
                    glob_sta_ |= 0x100;
                if (codecs_[1])
                    glob_sta_ |= 0x200;
            }
        });
    }
    if (glob_cnt_ & 4) // warm reset: done a few microseconds later
        pc->schedule_in(5, [this] { glob_cnt_ &= ~4u; });
    update_irq();
}

// ---- channels ---------------------------------------------------------------------------

uint16_t IchModem::picb(const Channel &c) const
{
    if (!c.running || c.stuck)
        return uint16_t(c.len);
    // The position is worked out from the clock, not counted. At a rate of 9600, an entry of 480
    // samples that began 10000 us ago has 96 done and returns 384.
    uint64_t done = (pc->now_us() - c.start_us) * rate() / 1000000u;
    return uint16_t(done >= c.len ? 0 : c.len - done);
}

void IchModem::halt(Channel &c, bool fifo_error)
{
    if (c.done)
        pc->cancel(c.done);
    // Zero means that no completion event is pending; leaving the old id here would let a later
    // halt or reset cancel an event that is gone.
    c.done = 0;
    c.running = false;
    c.sr |= 1;
    if (fifo_error)
        c.sr |= 0x10;
    update_irq();
}

void IchModem::start_entry(Channel &c)
{
    // A descriptor takes 8 bytes and civ stays within 0 to 31, so the table spans 256 bytes from
    // bdbar. Bytes 0 to 3 hold the buffer address and 4 to 5 the count of 16-bit samples, low byte
    // first.
    uint8_t d[8];
    if (!pc->dma_read(*this, c.bdbar + 8u * c.civ, d, 8)) {
        halt(c, true);
        return;
    }
    c.addr = uint32_t(d[0] | (d[1] << 8) | (d[2] << 16) | (uint32_t(d[3]) << 24));
    c.len = uint32_t(d[4] | (d[5] << 8));
    c.piv = uint8_t((c.civ + 1) & 31);
    c.start_us = pc->now_us();
    c.running = true;
    c.sr &= ~1u;
    // An empty entry completes at once without touching its buffer. entry_done then calls back
    // here for the next one, and the chain ends at lvi at the latest.
    if (c.len == 0) {
        entry_done(c);
        return;
    }
    if (c.out) {
        // The whole buffer is fetched as the entry starts, so later changes to it in memory do not
        // reach the codec. Each sample carries its own time: at rate 8000 sample 4 is due 500 us
        // after the start.
        std::vector<int16_t> s(c.len);
        if (!pc->dma_read(*this, c.addr, s.data(), c.len * 2)) {
            halt(c, true);
            return;
        }
        if (ModemCodec *m = modem_codec())
            for (uint32_t i = 0; i < c.len; ++i)
                m->dac_sample(double(c.start_us) + double(i) * 1e6 / rate(), s[i]);
    }
    if (c.stuck)
        return;
    uint64_t length_us = uint64_t(c.len) * 1000000u / rate();
    // The event clears its own id first, since entry_done may halt the channel and halt cancels a
    // nonzero id. The captured reference is to a member, and the destructor cancels the event
    // before that member goes away.
    c.done = pc->schedule_at(c.start_us + length_us, [this, &c] {
        c.done = 0;
        entry_done(c);
    });
}

void IchModem::entry_done(Channel &c)
{
    // Input is produced when the entry ends, with the times counted back from now: at rate 8000,
    // 160 samples run from 20000 us ago to 125 us ago. Without a modem codec the buffer is filled
    // with zeros.
    if (!c.out && c.len) {
        std::vector<int16_t> s(c.len);
        ModemCodec *m = modem_codec();
        uint64_t end = pc->now_us();
        for (uint32_t i = 0; i < c.len; ++i)
            s[i] = m ? m->adc_sample(double(end) - double(c.len - i) * 1e6 / rate()) : 0;
        if (!pc->dma_write(*this, c.addr, s.data(), c.len * 2)) {
            halt(c, true);
            return;
        }
    }
    c.sr |= 0x08;
    // At the last valid entry civ stays where it is and the channel halts. A later write of lvi
    // moves it on, in channel_write.
    if (c.civ == c.lvi) {
        c.sr |= 0x04 | 0x02;
        halt(c, false);
        return;
    }
    c.civ = uint8_t((c.civ + 1) & 31);
    c.sr &= ~0x02u;
    if (c.civ == c.lvi)
        c.sr |= 0x02;
    // The completion must reach the interrupt line here, as start_entry updates it only when it
    // halts or finishes an empty entry.
    update_irq();
    start_entry(c);
}

uint32_t IchModem::channel_read(Channel &c, uint32_t off, unsigned size)
{
    uint8_t bytes[16] = {};
    auto put = [&](unsigned at, uint32_t v, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            bytes[at + i] = uint8_t(v >> (8 * i));
    };
    put(0, c.bdbar, 4);
    put(4, c.civ, 1);
    put(5, c.lvi, 1);
    put(6, c.sr, 2);
    put(8, picb(c), 2);
    put(0xA, c.piv, 1);
    put(0xB, c.cr, 1);
    uint32_t v = 0;
    for (unsigned i = 0; i < size && off + i < 16; ++i)
        v |= uint32_t(bytes[off + i]) << (8 * i);
    return v;
}

void IchModem::channel_write(Channel &c, uint32_t off, unsigned size, uint32_t value)
{
    for (unsigned i = 0; i < size; ++i) {
        unsigned at = off + i;
        uint8_t b = uint8_t(value >> (8 * i));
        if (at < 4) {
            c.bdbar = (c.bdbar & ~(0xFFu << (8 * at))) | (uint32_t(b) << (8 * at));
            c.bdbar &= ~7u;
        } else if (at == 5) {
            c.lvi = b & 31;
            if (c.civ != c.lvi)
                c.sr &= ~0x02u;
            // A halted channel that was at its last entry moves on.
            if (!c.running && (c.cr & 1) && c.civ != c.lvi && !(c.sr & 0x10)) {
                // With civ and lvi both 5, writing 7 to lvi resumes at entry 6, since entry 5 is
                // done already. An error bit still set in the status holds this back.
                c.civ = uint8_t((c.civ + 1) & 31);
                start_entry(c);
            }
        } else if (at == 6) {
            c.sr &= ~uint16_t(b & 0x1C);
        } else if (at == 0xB) {
            uint8_t old = c.cr;
            // Reset wins over the other bits in the same byte: the channel state is cleared, the
            // status shows halted, and continue skips the start and stop handling.
            if (b & 2) {
                if (c.done)
                    pc->cancel(c.done);
                c.done = 0;
                c.running = false;
                c.bdbar = 0;
                c.civ = c.lvi = c.piv = 0;
                c.sr = 1;
                c.len = 0;
                c.cr = c.stuck_reset ? 2 : 0;
                continue;
            }
            c.cr = b & 0x1D;
            if ((b & 1) && !(old & 1) && !c.running)
                start_entry(c);
            // Clearing the run bit keeps civ, so setting it again starts that entry over from its
            // first sample.
            if (!(b & 1) && (old & 1) && c.running) {
                if (c.done)
                    pc->cancel(c.done);
                c.done = 0;
                c.running = false;
                c.sr |= 1;
            }
        }
    }
    update_irq();
}

// ---- registers ----------------------------------------------------------------------------

uint32_t IchModem::io_read(int bar, uint32_t offset, unsigned size)
{
    if (dead_)
        return 0xFFFFFFFFu >> (32 - 8 * size);
    if (bar == 0) {
        AcCodec *c = codecs_[offset >= 0x80].get();
        bool link_up = (glob_cnt_ & 2) && !(glob_cnt_ & 8);
        semaphore_ = 0; // the access ends here
        if (!c || !link_up || !(glob_sta_ & (offset >= 0x80 ? 0x200u : 0x100u)))
            return 0xFFFFFFFFu >> (32 - 8 * size);
        uint16_t v = c->read(uint8_t(offset & 0x7E));
        return size == 1 ? (offset & 1 ? v >> 8 : v & 0xFF) : v;
    }
    if (offset < 0x10)
        return channel_read(mi_, offset, size);
    if (offset < 0x20)
        return channel_read(mo_, offset - 0x10, size);
    if (offset >= 0x3C && offset < 0x40)
        return glob_cnt_ >> (8 * (offset - 0x3C));
    if (offset >= 0x40 && offset < 0x44)
        return glob_sta_ >> (8 * (offset - 0x40));
    if (offset == 0x44) {
        // A test-and-set: the first reader gets 0 and owns the codec access, later readers get 1
        // until a codec access or a write of 0 frees it.
        uint8_t v = semaphore_;
        semaphore_ = 1;
        return v;
    }
    return 0;
}

void IchModem::io_write(int bar, uint32_t offset, unsigned size, uint32_t value)
{
    if (dead_)
        return;
    if (bar == 0) {
        AcCodec *c = codecs_[offset >= 0x80].get();
        bool link_up = (glob_cnt_ & 2) && !(glob_cnt_ & 8);
        semaphore_ = 0;
        if (c && link_up && size == 2)
            c->write(uint8_t(offset & 0x7E), uint16_t(value));
        return;
    }
    if (offset < 0x10) {
        channel_write(mi_, offset, size, value);
    } else if (offset < 0x20) {
        channel_write(mo_, offset - 0x10, size, value);
    } else if (offset >= 0x3C && offset < 0x40) {
        unsigned shift = 8 * (offset - 0x3C);
        // A narrow write must leave the other bytes alone: one byte at 0x3D gives shift 8 and mask
        // 0xFF00, and the rest comes from glob_cnt_.
        uint32_t mask = (size >= 4 ? 0xFFFFFFFFu : ((1u << (8 * size)) - 1)) << shift;
        global_control((glob_cnt_ & ~mask) | ((value << shift) & mask));
    } else if (offset >= 0x40 && offset < 0x44) {
        unsigned shift = 8 * (offset - 0x40);
        uint32_t v = value << shift;
        glob_sta_ &= ~(v & 0x0C01u); // write-one-to-clear
        uint32_t rw = 0x30000u & ((size >= 4 ? 0xFFFFFFFFu : ((1u << (8 * size)) - 1)) << shift);
        glob_sta_ = (glob_sta_ & ~rw) | (v & rw); // function powered down
        update_irq();
    } else if (offset == 0x44 && (value & 0xFF) == 0) {
        semaphore_ = 0;
    }
}

// ---- power management -----------------------------------------------------------------------

bool ChipsetPm::configure(const std::string &key, const std::string &value)
{
    char *end = nullptr;
    unsigned long v = std::strtoul(value.c_str(), &end, 0);
    if (*end || value.empty() || v > 0x7E)
        return false;
    if (key == "status")
        status_off_ = uint16_t(v);
    else if (key == "enable")
        enable_off_ = uint16_t(v);
    else
        return false;
    return true;
}

void ChipsetPm::ready()
{
    claim();
}

void ChipsetPm::config_written(unsigned where, unsigned, uint32_t)
{
    if (where >= 0x40 && where < 0x44)
        claim();
}

void ChipsetPm::claim()
{
    pc->release_ports(*this);
    uint32_t v = function->read(0x40, 2);
    // The low seven bits must equal 1 for the block to decode: 0x1081 gives base 0x1080, while
    // 0x1080 gives 0 and no ports are claimed.
    base_ = (v & 0x7F) == 1 ? uint16_t(v & 0xFF80) : 0;
    if (base_)
        pc->claim_ports(*this, base_, 0x80);
}

uint32_t ChipsetPm::io_read(int, uint32_t offset, unsigned)
{
    if (offset == status_off_)
        return status_;
    if (offset == enable_off_)
        return enable_;
    return 0;
}

void ChipsetPm::io_write(int, uint32_t offset, unsigned, uint32_t value)
{
    // Writing ones clears status bits: 0x0101 with 0x0001 written leaves 0x0100.
    if (offset == status_off_)
        status_ &= uint16_t(~value);
    else if (offset == enable_off_)
        enable_ = uint16_t(value);
}

void register_ich_models()
{
    register_model("ich-modem", [] { return std::make_unique<IchModem>(); });
    register_model("chipset-pm", [] { return std::make_unique<ChipsetPm>(); });
}

} // namespace hw
