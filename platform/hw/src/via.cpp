// The VIA modem function and the chipset's power-management function.
#include "hw/via.h"

#include <cstdlib>
#include <vector>

namespace hw
{

namespace
{
constexpr uint64_t kCodecReadyUs = 500;
constexpr size_t kLinkRecord = 4096;
// A table with no end mark wraps to entry 0 after this many entries.
constexpr uint32_t kMaxEntries = 512;
} // namespace

ViaModem::ViaModem()
{
    mo_.out = true;
}

ViaModem::~ViaModem()
{
    // Scheduled callbacks hold a pointer to this object, so they are cancelled before it goes
    // away. pc is null if the model was not attached to a machine.
    if (pc) {
        pc->cancel(mi_.done);
        pc->cancel(mo_.done);
        pc->cancel(ready_event_);
    }
}

bool ViaModem::configure(const std::string &key, const std::string &value)
{
    if ((key == "primary" || key == "secondary") &&
        (value == "audio" || value == "sil" || value == "modem" || value == "none")) {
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
    if (key == "busy" && value == "1") {
        busy_ = true;
        return true;
    }
    // A stuck channel starts its entry but schedules no completion, and its count stays at the
    // full length.
    if (key == "stuck" && (value == "mi" || value == "mo")) {
        (value == "mi" ? mi_ : mo_).stuck = true;
        return true;
    }
    if (key == "clock")
        return parse_clock_trim(value, clock_);
    return false;
}

// Codecs are built here and not in configure(), because they need pc and the final settings. Pin
// changes are ORed into a latch that holds until the guest writes ones to 0x8A.
void ViaModem::ready()
{
    for (int slot = 0; slot < 2; ++slot) {
        const std::string &k = kinds_[slot];
        codecs_[slot] = make_slot_codec(*pc, k, audio_vendor_, modem_vendor_);
        if (codecs_[slot]) {
            codecs_[slot]->on_pin_change = [this](uint16_t pins) {
                gpio_status_ |= pins;
                update_irq();
            };
        }
    }
}

ModemCodec *ViaModem::modem_codec()
{
    return first_modem_codec(codecs_);
}

unsigned ViaModem::rate() const
{
    return trimmed_line_rate(codecs_, clock_);
}

// The two low bits of a channel's type register act as enables for the same two bits of its
// status. Call this after changing either, or the GPIO pair.
void ViaModem::update_irq()
{
    bool level = (gpio_status_ & gpio_enable_) != 0;
    for (Channel *c : {&mi_, &mo_})
        level = level || ((c->status & 1) && (c->type & 1)) || ((c->status & 2) && (c->type & 2));
    pc->set_irq(function->irq, this, level);
}

// ---- the link ---------------------------------------------------------------------------

bool ViaModem::link_up() const
{
    // Needs both top bits of the control word and bit 7 of config byte 0x44, so a write to either
    // place can drop the link.
    return (control_ & 0xC000) == 0xC000 && (function->cfg[0x44] & 0x80);
}

void ViaModem::link_control(uint32_t value)
{
    uint32_t old = control_;
    control_ = value & 0xFF00;
    // The falling edge of bit 14 resets the codecs; ready bits go with it, and the guest has to
    // raise the link and pulse sync again.
    if (!(control_ & 0x4000) && (old & 0x4000)) {
        for (auto &c : codecs_)
            if (c)
                c->cold_reset();
        ready_ = 0;
        sync_seen_ = false;
    }
    if (!link_up())
        ready_ = 0;
    // With bit 7 of 0x44 set, writing 0xE0 and then 0xC0 to config byte 0x41 gets here. The event
    // handle keeps a second pulse from starting another timer.
    if ((old & 0x2000) && !(control_ & 0x2000) && link_up() && !ready_event_) {
        // The sync pulse ended: the codecs come up.
        ready_event_ = pc->schedule_in(kCodecReadyUs, [this] {
            ready_event_ = 0;
            if (!link_up())
                return;
            // Bit 0 stands for the primary codec and bit 2 for the secondary, the same bits
            // codec_command tests.
            ready_ = uint8_t((codecs_[0] ? 1 : 0) | (codecs_[1] ? 4 : 0));
            if (ModemCodec *m = modem_codec())
                m->start();
        });
    }
}

uint32_t ViaModem::config_read(unsigned where, unsigned size, uint32_t stored)
{
    // Byte 0x40 is live state, so it is patched into whatever access covers it. A 4-byte read at
    // 0x3E would put it at shift 16.
    if (where <= 0x40 && where + size > 0x40) {
        unsigned shift = 8 * (0x40 - where);
        stored = (stored & ~(0xFFu << shift)) | (uint32_t(ready_) << shift);
    }
    return stored;
}

void ViaModem::config_written(unsigned where, unsigned size, uint32_t)
{
    // The whole dword is read back so that byte 0x41 lands in bits 8 to 15, where link_control
    // expects it, whatever the width of the write.
    if (where <= 0x41 && where + size > 0x41)
        link_control(function->read(0x40, 4));
    if (where <= 0x44 && where + size > 0x44 && !link_up())
        ready_ = 0;
}

// Bit 7 of the index means read and bit 6 of access_ picks the codec. The access is recorded even
// if the codec is not ready; a read then leaves data_ and the valid bit alone, so the guest sees
// no answer.
void ViaModem::codec_command(uint8_t index)
{
    int slot = (access_ & 0x40) ? 1 : 0;
    AcCodec *c = codecs_[slot].get();
    bool ready = c && link_up() && (ready_ & (slot ? 4 : 1));
    uint8_t reg = index & 0x7E;
    bool read = index & 0x80;
    link_.push_back(LinkAccess{slot, !read, reg, read ? uint16_t(0) : data_});
    if (link_.size() > kLinkRecord)
        link_.pop_front();
    if (!ready)
        return;
    if (read) {
        data_ = c->read(reg);
        // The data-valid bit is 0x02 for the primary codec and 0x08 for the secondary; the guest
        // clears it by writing a one to 0x83.
        access_ |= slot ? 0x08 : 0x02;
    } else {
        c->write(reg, data_);
    }
}

// ---- channels --------------------------------------------------------------------------

uint32_t ViaModem::bytes_left(const Channel &c) const
{
    // When paused, len already holds the remainder, so it is returned as it is. Otherwise progress
    // comes from the clock: at 8000 samples a second, 10 ms into a 400-byte entry, 160 bytes are
    // done and 240 left.
    if (!c.running || c.stuck || c.paused)
        return c.len;
    uint64_t samples = (pc->now_us() - c.start_us) * rate() / 1000000u;
    uint64_t done = samples * 2;
    return uint32_t(done >= c.len ? 0 : c.len - done);
}

void ViaModem::stop(Channel &c)
{
    if (c.done)
        pc->cancel(c.done);
    c.done = 0;
    c.running = false;
    c.paused = false;
    // Drops the running and paused bits but keeps the two event bits, so an interrupt not yet
    // acknowledged survives the stop.
    c.status &= ~0xC0u;
}

// Loads the entry at index, 8 little-endian bytes: an address, then a 24-bit byte count with flags
// in the top two bits. Second-word bytes 00 01 00 80 mean 256 bytes with the end flag. A failed
// fetch stops the channel.
void ViaModem::start_entry(Channel &c)
{
    uint8_t d[8];
    if (!pc->dma_read(*this, c.table + 8u * c.index, d, 8)) {
        stop(c);
        return;
    }
    c.addr = uint32_t(d[0] | (d[1] << 8) | (d[2] << 16) | (uint32_t(d[3]) << 24));
    uint32_t w1 = uint32_t(d[4] | (d[5] << 8) | (d[6] << 16) | (uint32_t(d[7]) << 24));
    c.len = w1 & 0xFFFFFF;
    c.flags = w1 & 0xC0000000u;
    c.start_us = pc->now_us();
    c.running = true;
    c.status |= 0x80;
    uint32_t samples = c.len / 2;
    // Output is read in full when the entry starts and handed over with future time stamps, so
    // later changes to the buffer are not heard.
    if (c.out && samples) {
        std::vector<int16_t> s(samples);
        if (!pc->dma_read(*this, c.addr, s.data(), samples * 2)) {
            stop(c);
            return;
        }
        if (ModemCodec *m = modem_codec())
            for (uint32_t i = 0; i < samples; ++i)
                m->dac_sample(double(c.start_us) + double(i) * 1e6 / rate(), s[i]);
    }
    if (c.stuck)
        return;
    uint64_t length_us = uint64_t(samples) * 1000000u / rate();
    // The handle is cleared first because this event has fired; entry_done may start the next
    // entry and store a new one.
    c.done = pc->schedule_at(c.start_us + length_us, [this, &c] {
        c.done = 0;
        entry_done(c);
    });
}

void ViaModem::entry_done(Channel &c)
{
    uint32_t samples = c.len / 2;
    if (!c.out && samples) {
        std::vector<int16_t> s(samples);
        ModemCodec *m = modem_codec();
        uint64_t end = pc->now_us();
        // Input is collected when the entry ends, stamped backwards from now: 80 samples at 8000 a
        // second run from 10,000 to 125 microseconds ago. Without a modem codec silence is stored.
        for (uint32_t i = 0; i < samples; ++i)
            s[i] = m ? m->adc_sample(double(end) - double(samples - i) * 1e6 / rate()) : 0;
        if (!pc->dma_write(*this, c.addr, s.data(), samples * 2)) {
            stop(c);
            return;
        }
    }
    if (c.flags & 0x40000000u)
        c.status |= 0x01;
    // The end flag raises status bit 1 and rewinds; reaching the entry limit rewinds silently.
    // Either way the channel runs on from entry 0 until it is stopped.
    if ((c.flags & 0x80000000u) || c.index + 1 >= kMaxEntries) {
        if (c.flags & 0x80000000u)
            c.status |= 0x02;
        c.index = 0;
    } else {
        ++c.index;
    }
    update_irq();
    if (c.running && !c.paused)
        start_entry(c);
}

// Builds the 16-byte register block and cuts the access out of it, so every width and offset sees
// the same values.
uint32_t ViaModem::channel_read(Channel &c, uint32_t off, unsigned size)
{
    uint8_t bytes[16] = {};
    auto put = [&](unsigned at, uint32_t v, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            bytes[at + i] = uint8_t(v >> (8 * i));
    };
    put(0, c.status, 1);
    put(2, c.type, 1);
    // Reads back the address of the entry after the current one: with the table at 0x1000 and
    // index 2 it is 0x1018.
    put(4, c.table + 8u * (c.index + 1), 4);
    put(0xC, bytes_left(c), 3);
    uint32_t v = 0;
    for (unsigned i = 0; i < size && off + i < 16; ++i)
        v |= uint32_t(bytes[off + i]) << (8 * i);
    return v;
}

void ViaModem::channel_write(Channel &c, uint32_t off, unsigned size, uint32_t value)
{
    // A new table address also rewinds the index, so it should be set before the start command.
    if (off == 4 && size == 4) {
        c.table = value;
        c.index = 0;
        return;
    }
    // Handled byte by byte in rising order, so a word write at 0 first clears the written status
    // bits and then carries out the command.
    for (unsigned i = 0; i < size; ++i) {
        unsigned at = off + i;
        uint8_t b = uint8_t(value >> (8 * i));
        if (at == 0) {
            c.status &= uint8_t(~(b & 0x03));
        } else if (at == 1) {
            // When several command bits are set, terminate beats start and start beats pause.
            // Start on a channel that is already running, even paused, does nothing.
            if (b & 0x40) {
                stop(c);
                c.index = 0;
            } else if (b & 0x80) {
                if (!c.running) {
                    c.index = 0;
                    c.paused = false;
                    start_entry(c);
                }
            } else if (b & 0x08) {
                if (c.running && !c.paused) {
                    // The remainder has to be taken before paused is set, because bytes_left then
                    // just returns len.
                    c.len = bytes_left(c);
                    c.paused = true;
                    c.status |= 0x40;
                    if (c.done)
                        pc->cancel(c.done);
                    c.done = 0;
                }
            } else if (b == 0 && c.paused) {
                // Resume the entry where it paused.
                c.paused = false;
                c.status &= ~0x40u;
                // Restarting the clock works because len now holds just the remainder, so the
                // count goes on from where it stood.
                c.start_us = pc->now_us();
                uint64_t length_us = uint64_t(c.len / 2) * 1000000u / rate();
                c.done = pc->schedule_at(c.start_us + length_us, [this, &c] {
                    c.done = 0;
                    entry_done(c);
                });
            }
        } else if (at == 2) {
            c.type = b;
        }
    }
    update_irq();
}

// ---- registers ----------------------------------------------------------------------------

uint32_t ViaModem::io_read(int bar, uint32_t offset, unsigned size)
{
    if (bar != 0)
        return 0xFFFFFFFFu >> (32 - 8 * size);
    if (offset >= 0x40 && offset < 0x50)
        return channel_read(mo_, offset - 0x40, size);
    if (offset >= 0x50 && offset < 0x60)
        return channel_read(mi_, offset - 0x50, size);
    switch (offset) {
    case 0x80:
        return size == 1 ? data_ & 0xFF : data_;
    case 0x82:
        // A word read here returns the index with the access byte above it; the busy setting shows
        // as bit 0 of that byte.
        return index_ | (size >= 2 ? uint32_t(access_ | (busy_ ? 1 : 0)) << 8 : 0);
    case 0x83:
        return access_ | (busy_ ? 1 : 0);
    case 0x86:
        return (mo_.status & 3 ? 0x01u : 0u) | (mi_.status & 3 ? 0x02u : 0u) |
               (gpio_status_ & gpio_enable_ ? 0x80u : 0u);
    case 0x88: {
        ModemCodec *m = modem_codec();
        return m && link_up() ? m->read(0x54) : 0;
    }
    case 0x8A:
        return gpio_status_;
    case 0x8E:
        return gpio_enable_;
    default:
        return 0;
    }
}

void ViaModem::io_write(int bar, uint32_t offset, unsigned size, uint32_t value)
{
    if (bar != 0)
        return;
    if (offset >= 0x40 && offset < 0x50) {
        channel_write(mo_, offset - 0x40, size, value);
        return;
    }
    if (offset >= 0x50 && offset < 0x60) {
        channel_write(mi_, offset - 0x50, size, value);
        return;
    }
    switch (offset) {
    case 0x80:
        data_ = uint16_t(value);
        // Data is latched first, since a write command takes it from data_. The value 0x00541234
        // writes 0x1234 to register 0x54 of the primary codec, and the old valid bits are dropped.
        if (size == 4) { // data, index and control at once
            access_ = uint8_t(value >> 24) & 0x40;
            index_ = uint8_t(value >> 16);
            if (!busy_)
                codec_command(index_);
        }
        break;
    case 0x82:
        // Writing the index starts the access, so data for a codec write has to be in 0x80
        // beforehand.
        index_ = uint8_t(value);
        if (!busy_)
            codec_command(index_);
        break;
    case 0x83:
        // Selection; written ones clear the data-valid bits.
        access_ = uint8_t((access_ & ~0x40u & ~(value & 0x0Au)) | (value & 0x40u));
        break;
    case 0x88:
        if (ModemCodec *m = modem_codec())
            if (link_up())
                m->write(0x54, uint16_t(value));
        break;
    case 0x8A:
        gpio_status_ &= uint16_t(~value);
        update_irq();
        break;
    case 0x8E:
        gpio_enable_ = uint16_t(value);
        update_irq();
        break;
    default:
        break;
    }
}

// ---- power management -----------------------------------------------------------------

void ViaPm::ready()
{
    claim();
}

void ViaPm::config_written(unsigned where, unsigned, uint32_t)
{
    if (where >= 0x48 && where < 0x4C)
        claim();
}

void ViaPm::claim()
{
    // The old range is released first, so a moved or disabled base leaves no ports behind.
    pc->release_ports(*this);
    uint32_t v = function->read(0x48, 2);
    // The low byte must be exactly 1 and the base not zero: 0x4001 claims ports 0x4000 to 0x40FF.
    if ((v & 0xFF) == 1 && (v & 0xFF00))
        pc->claim_ports(*this, uint16_t(v & 0xFF00), 0x100);
}

uint32_t ViaPm::io_read(int, uint32_t offset, unsigned size)
{
    // Registers are 16 bits wide and indexed by offset / 2; an odd offset reads the high byte.
    uint32_t v = regs_[(offset >> 1) & 0x7F];
    if (offset & 1)
        v >>= 8;
    return size == 1 ? v & 0xFF : v;
}

void ViaPm::io_write(int, uint32_t offset, unsigned, uint32_t value)
{
    uint16_t &r = regs_[(offset >> 1) & 0x7F];
    // The register at 0x20 clears where ones are written; the others store the value.
    if ((offset & ~1u) == 0x20)
        r &= uint16_t(~value);
    else
        r = uint16_t(value);
}

void register_via_models()
{
    register_model("via-modem", [] { return std::make_unique<ViaModem>(); });
    register_model("via-pm", [] { return std::make_unique<ViaPm>(); });
}

} // namespace hw
