// The DT-0197H Plug and Play sound card (`isapnp ... model dt0197h`): card
// RWB1688 with three logical devices, an SB16-family audio part (DSP and
// mixer), an MPU-401 UART and an OPL3 FM synthesizer.
//
// Settings (each takes a comma-separated list of parts: audio, mpu, opl):
//   silent=   the part answers nothing at its ports
//   refuse=   the part's activate register does not take a one
//   active=   the part is active from power-up (audio 0x220 irq 5 dma 1,
//             mpu 0x330 irq 9, opl 0x388)
//   missing=  the resource data lists no such logical device
//   damaged=1 the resource data's checksum is wrong
#include "hw/isapnp.h"

#include <deque>
#include <set>
#include <sstream>

namespace hw
{

namespace
{

// Models a Plug and Play sound card as three independent logical devices behind one card object.
// The card parses the settings, builds the resource data the system reads, and creates a function
// object when asked for a device ID. Each function then answers reads and writes at its own ports,
// with offsets counted from its base. The DSP and the MPU-401 queue their replies until the driver
// reads them, while the OPL3 timers are worked out from the clock on demand. These IDs tie the
// listing, the settings and the created objects together.
const char *const kAudioId = "@@@0001";
const char *const kMpuId = "@X@0001";
const char *const kOplId = "@H@0001";

std::string part_of(const std::string &id)
{
    // An unknown ID gives an empty name. No setting can hold that name, because configure()
    // accepts only the three parts.
    return id == kAudioId ? "audio" : id == kMpuId ? "mpu" : id == kOplId ? "opl" : "";
}

// ---- the SB16-family DSP and mixer (16 ports) -------------------------------------

class Dsp : public IsaPnpFunction
{
  public:
    std::string kind() const override { return "dt0197h-dsp"; }
    std::vector<uint16_t> port_lengths() const override { return {16}; }

    // Activation puts the mixer back to its defaults but leaves the DSP's queue and half-entered
    // command alone.
    void activated(const Config &c) override
    {
        IsaPnpFunction::activated(c);
        mixer_reset();
    }

    uint32_t io_read(int, uint32_t offset, unsigned size) override
    {
        // Wider accesses read all ones for their size (0xFFFF for two bytes) and return before the
        // side effects below, so they neither take a byte nor acknowledge an interrupt.
        if (size != 1)
            return 0xFFFFFFFFu >> (32 - 8 * size);
        switch (offset) {
        case 0x5:
            return mixer_read(mixer_index_);
        case 0xA: {
            // An empty queue reads 0xFF without a pop, which would be undefined on an empty deque.
            if (out_.empty())
                return 0xFF;
            uint8_t v = out_.front();
            out_.pop_front();
            return v;
        }
        case 0xC:
            return 0x7F; // never busy
        case 0xE:
            // This status read is also the acknowledgement of the 8-bit interrupt, so polling for
            // data drops a pending one. Bit 7 of the result tells whether a reply byte waits.
            acknowledge(1);
            return out_.empty() ? 0x7F : 0xFF;
        case 0xF:
            // The same for the 16-bit interrupt; the value carries no information.
            acknowledge(2);
            return 0xFF;
        default:
            return 0xFF;
        }
    }

    void io_write(int, uint32_t offset, unsigned size, uint32_t value) override
    {
        if (size != 1)
            return;
        uint8_t v = uint8_t(value);
        switch (offset) {
        case 0x4:
            mixer_index_ = v;
            break;
        case 0x5:
            mixer_write(mixer_index_, v);
            break;
        case 0x6:
            // Reset takes a one and then a zero; a zero on its own does nothing. The queue is
            // emptied before 0xAA goes in, so the driver's first read after a reset finds that
            // byte and not an older reply. The test byte and the interrupt status survive.
            if (v & 1) {
                resetting_ = true;
            } else if (resetting_) {
                resetting_ = false;
                out_.clear();
                args_.clear();
                command_ = 0;
                out_.push_back(0xAA);
            }
            break;
        case 0xC:
            command_byte(v);
            break;
        default:
            break;
        }
    }

  private:
    // Parameter counts must be listed even for commands that have no effect here, such as 0x40 or
    // 0x41; otherwise their parameters would be taken for new commands.
    static unsigned arguments(uint8_t cmd)
    {
        switch (cmd) {
        case 0x40:
        case 0xE0:
        case 0xE4:
            return 1;
        case 0x41:
        case 0x42:
            return 2;
        default:
            return 0;
        }
    }

    // Collects one command with its parameters, then runs it; command_ at 0 means none is pending.
    // For 0xE0 followed by 0x55, the first byte is stored and returns early for lack of its
    // parameter, the second completes it and queues 0xAA, the inverse of 0x55.
    void command_byte(uint8_t v)
    {
        if (command_ && args_.size() < arguments(command_)) {
            args_.push_back(v);
        } else {
            command_ = v;
            args_.clear();
        }
        if (args_.size() < arguments(command_))
            return;
        uint8_t cmd = command_;
        // Cleared before the command runs, so the next byte starts a new one. The parameters stay
        // in args_ until then, as the cases below read them.
        command_ = 0;
        switch (cmd) {
        case 0xE0: // inverted byte
            out_.push_back(uint8_t(~args_[0]));
            break;
        case 0xE1: // version 4.13
            out_.push_back(4);
            out_.push_back(13);
            break;
        case 0xE4:
            // Kept apart from the queue: the byte comes back only when 0xE8 asks for it, and can
            // be asked for repeatedly.
            test_ = args_[0];
            break;
        case 0xE8:
            out_.push_back(test_);
            break;
        case 0xF2: // interrupt on request, 8-bit
            // Gives a driver a way to find or check its interrupt without a transfer. The line
            // stays up until the matching status port, 0xE or 0xF, is read.
            raise(1);
            break;
        case 0xF3: // the same, 16-bit
            raise(2);
            break;
        default:
            break;
        }
    }

    void raise(uint8_t bit)
    {
        status_ |= bit;
        set_line(true);
    }
    void acknowledge(uint8_t bit)
    {
        status_ &= uint8_t(~bit);
        // Both sources share one line, so it falls only when neither is pending.
        if (!(status_ & 3))
            set_line(false);
    }

    void mixer_reset()
    {
        // The array is cleared first, so registers not named below, 0x43 among them, start at 0.
        for (auto &r : mixer_)
            r = 0;
        for (unsigned r = 0x30; r <= 0x35; ++r)
            mixer_[r] = 0xC0; // master, voice, MIDI
        for (unsigned r = 0x36; r <= 0x3B; ++r)
            mixer_[r] = 0x00;
        mixer_[0x3C] = 0x1F;
        mixer_[0x3D] = 0x15;
        mixer_[0x3E] = 0x0B;
        for (unsigned r = 0x3F; r <= 0x42; ++r)
            mixer_[r] = 0x00;
        for (unsigned r = 0x44; r <= 0x47; ++r)
            mixer_[r] = 0x80;
    }

    // Registers 0x80 to 0x82 are computed, not stored, so they follow the Plug and Play
    // configuration. The line and the channel are reported as single bits: irq 5 reads as 2 and
    // dma 1 also as 2.
    uint8_t mixer_read(uint8_t r) const
    {
        switch (r) {
        case 0x80: { // interrupt setup, from the Plug and Play configuration
            unsigned irq = config().irq;
            return uint8_t(irq == 2 ? 1 : irq == 5 ? 2 : irq == 7 ? 4 : irq == 10 ? 8 : 0);
        }
        case 0x81:
            // The test bounds the shift as well: a channel number of 4 or more reads as no
            // channel.
            return config().dma < 4 ? uint8_t(1u << config().dma) : 0;
        case 0x82:
            // The low bits tell an interrupt handler which of the two sources is pending, and so
            // which port acknowledges it.
            return uint8_t(0x20 | status_);
        default:
            return mixer_[r];
        }
    }

    void mixer_write(uint8_t r, uint8_t v)
    {
        // A write of whatever value to register 0 resets the mixer. Registers from 0x80 up ignore
        // writes, because the configuration owns them.
        if (r == 0x00)
            mixer_reset();
        else if (r < 0x80)
            mixer_[r] = v;
    }

    std::deque<uint8_t> out_;
    std::vector<uint8_t> args_;
    uint8_t command_ = 0;
    // Set between the one and the zero of a reset.
    bool resetting_ = false;
    uint8_t test_ = 0;
    uint8_t status_ = 0;
    uint8_t mixer_index_ = 0;
    uint8_t mixer_[256] = {};
};

// ---- the MPU-401 UART (2 ports) ------------------------------------------------------

class Mpu401 : public IsaPnpFunction
{
  public:
    std::string kind() const override { return "dt0197h-mpu401"; }
    std::vector<uint16_t> port_lengths() const override { return {2}; }

    uint32_t io_read(int, uint32_t offset, unsigned size) override
    {
        if (size != 1)
            return 0xFFFFFFFFu >> (32 - 8 * size);
        if (offset == 1) // status: bit 7 clear when a byte waits, bit 6 clear when ready
            return in_.empty() ? 0xBF : 0x3F;
        // The data port gives 0xFF when nothing waits; drivers tell this from data by the status
        // port.
        if (in_.empty())
            return 0xFF;
        uint8_t v = in_.front();
        in_.pop_front();
        return v;
    }

    void io_write(int, uint32_t offset, unsigned size, uint32_t value) override
    {
        if (size != 1)
            return;
        uint8_t v = uint8_t(value);
        if (offset == 1) {
            // Accepted in both modes. Old input is dropped first, so the 0xFE acknowledgement is
            // the next byte read.
            if (v == 0xFF) { // reset, also out of UART mode
                in_.clear();
                in_.push_back(0xFE);
                uart_ = false;
            } else if (v == 0x3F && !uart_) {
                in_.push_back(0xFE);
                uart_ = true;
            }
        }
        // Data bytes go out on the MIDI port: nobody listens.
    }

  private:
    std::deque<uint8_t> in_;
    bool uart_ = false;
};

// ---- the OPL3 (4 ports) ----------------------------------------------------------------

class Opl3 : public IsaPnpFunction
{
  public:
    std::string kind() const override { return "dt0197h-opl3"; }
    std::vector<uint16_t> port_lengths() const override { return {4}; }

    uint32_t io_read(int, uint32_t offset, unsigned size) override
    {
        if (size != 1)
            return 0xFFFFFFFFu >> (32 - 8 * size);
        if (offset == 0) {
            // The timers have no events of their own, so their flags must be brought up to date
            // before the status is read.
            update();
            uint8_t s = flags_;
            // Bit 7 sums up the two flags: an expired timer 1 reads as 0xC0, timer 2 as 0xA0 and
            // both as 0xE0.
            if (s)
                s |= 0x80;
            return s; // bits 1 and 2 clear: an OPL3
        }
        return 0xFF;
    }

    void io_write(int, uint32_t offset, unsigned size, uint32_t value) override
    {
        if (size != 1)
            return;
        uint8_t v = uint8_t(value);
        switch (offset) {
        // The address port chooses the bank as well as the register. Both data ports then write to
        // that choice, so the order is address first, data second.
        case 0:
            index_ = v;
            bank_ = 0;
            break;
        case 2:
            index_ = v;
            bank_ = 1;
            break;
        case 1:
        case 3:
            write(v);
            break;
        }
    }

  private:
    void write(uint8_t v)
    {
        // The timer control register acts at once and is not stored in regs_.
        if (bank_ == 0 && index_ == 0x04) {
            // An expiry up to now must be latched under the old mask and start times before they
            // change.
            update();
            // With bit 7 set, the rest of the byte is ignored: the flags clear, while mask, run
            // bits and start times stay.
            if (v & 0x80) {
                flags_ = 0;
                return;
            }
            mask_ = v & 0x60;
            uint64_t now = pc->now_us();
            bool t1 = v & 1, t2 = v & 2;
            // Only a timer that was stopped gets a new start time; writing its run bit again does
            // not restart the count.
            if (t1 && !t1_running_)
                t1_start_ = now;
            if (t2 && !t2_running_)
                t2_start_ = now;
            t1_running_ = t1;
            t2_running_ = t2;
            return;
        }
        regs_[bank_][index_] = v;
    }

    // Latches the flag of each running, unmasked timer whose time is up. A timer counts from its
    // preset up to 256, in steps of 80 us for timer 1 and 320 us for timer 2: preset 0xFF expires
    // after one step, preset 0 after 256, which is 20480 us for timer 1. The preset is read here,
    // so a change while the timer runs counts from the old start.
    void update()
    {
        uint64_t now = pc->now_us();
        if (t1_running_ && !(mask_ & 0x40) &&
            now - t1_start_ >= uint64_t(256 - regs_[0][0x02]) * 80)
            flags_ |= 0x40;
        if (t2_running_ && !(mask_ & 0x20) &&
            now - t2_start_ >= uint64_t(256 - regs_[0][0x03]) * 320)
            flags_ |= 0x20;
    }

    uint8_t regs_[2][256] = {};
    uint8_t index_ = 0, bank_ = 0;
    uint8_t flags_ = 0, mask_ = 0;
    bool t1_running_ = false, t2_running_ = false;
    uint64_t t1_start_ = 0, t2_start_ = 0;
};

// ---- the card -----------------------------------------------------------------------------

void put_id(std::vector<uint8_t> &d, const char *id)
{
    uint8_t b[4];
    isapnp_id_bytes(id, b);
    d.insert(d.end(), b, b + 4);
}

void put_io(std::vector<uint8_t> &d, uint16_t min, uint16_t max, uint8_t align, uint8_t length)
{
    // A small item of type 8 with seven bytes after it; the pushes below must add up to exactly
    // that. Addresses go low byte first, and equal min and max describe a fixed port, as for the
    // OPL3.
    d.push_back(0x47);
    d.push_back(0x01); // 16-bit decoding
    d.push_back(uint8_t(min));
    d.push_back(uint8_t(min >> 8));
    d.push_back(uint8_t(max));
    d.push_back(uint8_t(max >> 8));
    d.push_back(align);
    d.push_back(length);
}

void put_irq(std::vector<uint8_t> &d, std::initializer_list<int> lines)
{
    unsigned mask = 0;
    for (int l : lines)
        mask |= 1u << l;
    d.push_back(0x22);
    d.push_back(uint8_t(mask));
    d.push_back(uint8_t(mask >> 8));
}

void put_text(std::vector<uint8_t> &d, const std::string &text)
{
    // A large item, whose length takes two bytes, low byte first: "Audio" is stored as 82 05 00
    // and its five letters.
    d.push_back(0x82);
    d.push_back(uint8_t(text.size()));
    d.push_back(uint8_t(text.size() >> 8));
    d.insert(d.end(), text.begin(), text.end());
}

class Dt0197h : public IsaPnpModel
{
  public:
    bool configure(const std::string &key, const std::string &value) override
    {
        if (key == "damaged") {
            damaged_ = value == "1";
            return value == "0" || value == "1";
        }
        // Each key names the set that its parts go into. Giving a key twice adds to the set, and a
        // part named twice counts once.
        std::set<std::string> *set = key == "silent"    ? &silent_
                                     : key == "refuse"  ? &refuse_
                                     : key == "active"  ? &active_
                                     : key == "missing" ? &missing_
                                                        : nullptr;
        if (!set)
            return false;
        std::istringstream in(value);
        std::string part;
        // An empty value names no part and is accepted; an unknown name is refused.
        while (std::getline(in, part, ',')) {
            if (part != "audio" && part != "mpu" && part != "opl")
                return false;
            set->insert(part);
        }
        return true;
    }

    // Builds the data anew from the settings on each call. By the Plug and Play standard, logical
    // devices are numbered in the order they are listed, so leaving one out moves those after it:
    // without audio, the MPU-401 comes first.
    std::vector<uint8_t> resource_data() const override
    {
        std::vector<uint8_t> d = {0x0A, 0x10, 0x10}; // Plug and Play version 1.0
        put_text(d, "DT-0197H PnP Audio");
        if (!missing_.count("audio")) {
            // A small item of type 2 with five bytes: the four packed ID bytes and one flags byte.
            d.push_back(0x15);
            put_id(d, kAudioId);
            d.push_back(0x00);
            put_text(d, "Audio");
            put_io(d, 0x220, 0x280, 0x20, 16);
            put_irq(d, {5, 7, 9, 10});
            d.push_back(0x2A);
            d.push_back(0x0B); // channels 0, 1, 3
            d.push_back(0x08); // 8-bit, byte count
        }
        if (!missing_.count("mpu")) {
            d.push_back(0x15);
            put_id(d, kMpuId);
            d.push_back(0x00);
            put_text(d, "MPU-401");
            put_io(d, 0x300, 0x330, 0x10, 2);
            put_irq(d, {5, 7, 9, 10, 11, 12, 15});
        }
        if (!missing_.count("opl")) {
            d.push_back(0x15);
            put_id(d, kOplId);
            d.push_back(0x00);
            put_text(d, "OPL3 FM");
            put_io(d, 0x388, 0x388, 0x01, 4);
        }
        // Must come after the last item, since it closes the data; the checksum is its last byte,
        // which is the one the damaged setting alters.
        isapnp_end_tag(d);
        if (damaged_)
            d.back() = uint8_t(d.back() + 1);
        return d;
    }

    std::unique_ptr<IsaPnpFunction> function(const std::string &id) override
    {
        std::string part = part_of(id);
        // A silent part is still listed in the resource data, unlike a missing one, but has no
        // object to answer at its ports.
        if (part.empty() || silent_.count(part))
            return nullptr;
        // A fresh object each time, so queues, timers and mixer values do not carry over from an
        // earlier one.
        if (part == "audio")
            return std::make_unique<Dsp>();
        if (part == "mpu")
            return std::make_unique<Mpu401>();
        return std::make_unique<Opl3>();
    }

    bool refuses_activation(const std::string &id) const override
    {
        return refuse_.count(part_of(id)) != 0;
    }

    // Fills the configuration only when it returns true. The values are ones that resource_data()
    // also offers for the part, so a change here should be matched there. The OPL3 sets just its
    // port, as it has no interrupt or DMA channel.
    bool active_at_power_up(const std::string &id, IsaPnpFunction::Config &c) const override
    {
        std::string part = part_of(id);
        if (!active_.count(part))
            return false;
        if (part == "audio") {
            c.io[0] = 0x220;
            c.irq = 5;
            c.dma = 1;
        } else if (part == "mpu") {
            c.io[0] = 0x330;
            c.irq = 9;
        } else {
            c.io[0] = 0x388;
        }
        return true;
    }

  private:
    // Parts named by each setting. The sets are independent: a part can be both active and silent.
    std::set<std::string> silent_, refuse_, active_, missing_;
    bool damaged_ = false;
};

} // namespace

// The card's class is local to this file, so this is how other code obtains one.
std::unique_ptr<IsaPnpModel> make_dt0197h_model()
{
    return std::make_unique<Dt0197h>();
}

} // namespace hw
