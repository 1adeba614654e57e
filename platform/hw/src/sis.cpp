// The SiS 7013 modem function.
#include "hw/sis.h"

namespace hw
{

namespace
{
// Its count is the 32-bit snapshot at +4 (bytes left in bits 16-31).
constexpr BlockLayout kChannelBlock = {4,    5,    8,    0xE, 0xB, BlockLayout::kSamplesLeft,
                                       0x08, 0x04, 0x10, 2,   0x15};
constexpr uint64_t kCodecReadyUs = 500;
constexpr uint64_t kWarmResetUs = 5;
} // namespace

SisModem::SisModem()
{
    rx_.length_in_bytes = tx_.length_in_bytes = true;
}

bool SisModem::configure(const std::string &key, const std::string &value)
{
    // Just the value "1" switches these three on; another value for the same key falls through to
    // the base class. The audio_driver key presets bit 16 of the status register, which io_write
    // lets the guest rewrite.
    if (value == "1" && (key == "busy" || key == "torn" || key == "audio_driver")) {
        if (key == "busy")
            busy_ = true;
        else if (key == "torn")
            torn_ = true;
        else
            status_ |= 0x10000;
        return true;
    }
    return ListDmaModem::configure(key, value);
}

// A slot answers once its ready bit is up: 0x100 for slot 0, 0x200 for slot 1. Those bits come
// from the timer in set_control, so a present codec stays silent until it fires.
bool SisModem::slot_answers(int slot) const
{
    return codecs_[slot] && !codecs_[slot]->dead && link_up() &&
           (status_ & (slot ? 0x200u : 0x100u));
}

void SisModem::gpio_event()
{
    status_ |= 1;
    update_irq();
}

// The line is a level worked out afresh from latched state, so code that changes a status, enable
// or event bit has to call this afterwards or the line goes stale.
void SisModem::update_irq()
{
    bool level = ((status_ & 1) && (control_ & 1)) || ((status_ & 0x400) && (control_ & 0x10)) ||
                 ((status_ & 0x800) && (control_ & 0x20));
    const ListChannel *channels[2] = {&rx_, &tx_};
    for (int n = 0; n < 2; ++n) {
        uint8_t ev = channels[n]->events;
        level = level || ((ev & ListChannel::kPeriod) && (cr_[n] & 0x10)) ||
                ((ev & (ListChannel::kLast | ListChannel::kFifo)) && (cr_[n] & 0x04));
    }
    pc->set_irq(function->irq, this, level);
}

// ---- the link ------------------------------------------------------------------------------

void SisModem::set_control(uint32_t value)
{
    uint32_t old = control_;
    control_ = value & 0x3F;
    bool was_up = (old & 2) && !(old & 8);
    // A falling edge of bit 1 is the cold reset; writing 0 again while it is already 0 resets
    // nothing.
    if (!(control_ & 2) && (old & 2))
        for (auto &c : codecs_)
            if (c)
                c->cold_reset();
    bool warm = (control_ & 4) && !(old & 4);
    if (warm) {
        ++warm_resets_;
        // The warm reset bit clears itself, so a driver can poll it until it reads 0.
        pc->schedule_in(kWarmResetUs, [this] { control_ &= ~4u; });
    }
    if (!link_up() || warm)
        status_ &= ~0x300u;
    if (link_up())
        if (ModemCodec *m = modem_codec())
            m->start();
    // Ready bits follow a link that has just come up or a warm reset. The pending flag keeps one
    // timer outstanding, and the callback tests the link again because it may have gone down
    // during the wait.
    if (link_up() && (!was_up || warm) && !ready_pending_) {
        ready_pending_ = true;
        pc->schedule_in(kCodecReadyUs, [this] {
            ready_pending_ = false;
            if (link_up())
                status_ |= (codecs_[0] ? 0x100u : 0u) | (codecs_[1] ? 0x200u : 0u);
        });
    }
    update_irq();
}

// ---- channels ------------------------------------------------------------------------------

uint32_t SisModem::channel_read(int n, uint32_t off, unsigned size)
{
    const ListChannel &c = n ? tx_ : rx_;
    // Index, last index and count come from one read, so they agree with each other. With civ 2,
    // lvi 5 and 100 samples left this gives 0x00C88502: 200 bytes on top, then bit 15, which the
    // torn setting leaves out.
    if (off == 4 && size == 4)
        return c.civ | uint32_t(c.lvi) << 8 | (torn_ ? 0u : 0x8000u) | (samples_left(c) * 2) << 16;
    return block_read(kChannelBlock, c, cr_[n], off, size);
}

// ---- registers ------------------------------------------------------------------------------

uint32_t SisModem::io_read(int bar, uint32_t offset, unsigned size)
{
    if (dead())
        return ones(size);
    if (bar == 0) {
        // An access to the codec window ends the claim taken by reading 0x44, whether it is a read
        // or a write.
        semaphore_ = 0;
        uint16_t v = codec_read(offset >= 0x80, uint8_t(offset & 0x7F));
        return size == 1 ? (offset & 1 ? v >> 8 : v & 0xFF) : v;
    }
    if (offset < 0x10)
        return channel_read(0, offset, size);
    if (offset < 0x20)
        return channel_read(1, offset - 0x10, size);
    if (offset >= 0x3C && offset < 0x40)
        return control_ >> (8 * (offset - 0x3C));
    if (offset >= 0x40 && offset < 0x44)
        return status_ >> (8 * (offset - 0x40));
    if (offset == 0x44) {
        // Test and set: the reader that gets 0 now holds the semaphore, and later readers see 1
        // until it is released. The busy setting makes it read 1 for good.
        uint8_t v = busy_ ? 1 : semaphore_;
        semaphore_ = 1;
        return v;
    }
    return 0;
}

void SisModem::io_write(int bar, uint32_t offset, unsigned size, uint32_t value)
{
    if (dead())
        return;
    if (bar == 0) {
        semaphore_ = 0;
        if (size == 2)
            codec_write(offset >= 0x80, uint8_t(offset & 0x7F), uint16_t(value));
        return;
    }
    if (offset < 0x20) {
        block_write(kChannelBlock, offset < 0x10 ? rx_ : tx_, cr_[offset >= 0x10], offset & 0xF,
                    size, value);
    } else if (offset >= 0x3C && offset < 0x40) {
        unsigned shift = 8 * (offset - 0x3C);
        // Bytes outside the access keep their value: a byte write at 0x3D has shift 8 and mask
        // 0xFF00. set_control needs the merged word because it looks for edges against the old
        // one.
        uint32_t mask = ones(size) << shift;
        set_control((control_ & ~mask) | ((value << shift) & mask));
    } else if (offset >= 0x40 && offset < 0x44) {
        unsigned shift = 8 * (offset - 0x40);
        uint32_t v = value << shift, mask = ones(size) << shift;
        // Bits 0, 10 and 11 clear where a one is written, while bits 16 and 17 are stored as
        // written. A 32-bit write of 0x0401 therefore also zeroes bits 16 and 17; a 16-bit write
        // at 0x40 leaves them alone.
        status_ &= ~(v & mask & 0x0C01u);
        status_ = (status_ & ~(mask & 0x30000u)) | (v & mask & 0x30000u);
        update_irq();
    } else if (offset == 0x44 && (value & 0xFF) == 0) {
        semaphore_ = 0;
    }
}

void register_sis_models()
{
    register_model("sis-modem", [] { return std::make_unique<SisModem>(); });
}

} // namespace hw
