// The SiS960 PCI modem controller.
#include "hw/sis960.h"

namespace hw
{

namespace
{
constexpr uint64_t kCodecReadyUs = 500;
} // namespace

Sis960Modem::Sis960Modem()
{
    kinds_[0] = "sil";
    kinds_[1] = "none";
}

bool Sis960Modem::configure(const std::string &key, const std::string &value)
{
    return key != "secondary" && ListDmaModem::configure(key, value);
}

bool Sis960Modem::slot_answers(int slot) const
{
    return slot == 0 && codecs_[0] && !codecs_[0]->dead && ready_;
}

void Sis960Modem::gpio_event()
{
    gpio_ = true;
    update_irq();
}

void Sis960Modem::update_irq()
{
    bool level = gpio_ && (control_ & 2);
    const ListChannel *channels[2] = {&rx_, &tx_};
    for (int n = 0; n < 2; ++n) {
        uint8_t ev = channels[n]->events;
        level = level || ((ev & ListChannel::kPeriod) && (cr_[n] & 0x04)) ||
                ((ev & (ListChannel::kLast | ListChannel::kFifo)) && (cr_[n] & 0x08));
    }
    pc->set_irq(function->irq, this, level);
}

uint8_t Sis960Modem::status(const ListChannel &c) const
{
    return uint8_t((c.running ? 0 : 1) | (c.events & ListChannel::kPeriod ? 0x02 : 0) |
                   (c.events & ListChannel::kLast ? 0x04 : 0) |
                   (c.events & ListChannel::kFifo ? 0x08 : 0));
}

uint32_t Sis960Modem::channel_read(int n, uint32_t off, unsigned size)
{
    ListChannel &c = n ? tx_ : rx_;
    uint8_t bytes[16] = {};
    auto put = [&](unsigned at, uint32_t v, unsigned k) {
        for (unsigned i = 0; i < k; ++i)
            bytes[at + i] = uint8_t(v >> (8 * i));
    };
    put(0, c.list, 4);
    put(4, c.civ, 1);
    put(5, c.lvi, 1);
    put(6, status(c), 1);
    put(8, samples_left(c), 2);
    put(0xA, cr_[n], 1);
    uint32_t v = 0;
    for (unsigned i = 0; i < size && off + i < 16; ++i)
        v |= uint32_t(bytes[off + i]) << (8 * i);
    return v;
}

void Sis960Modem::channel_write(int n, uint32_t off, unsigned size, uint32_t value)
{
    ListChannel &c = n ? tx_ : rx_;
    for (unsigned i = 0; i < size; ++i) {
        unsigned at = off + i;
        uint8_t b = uint8_t(value >> (8 * i));
        if (at < 4) {
            c.list = ((c.list & ~(0xFFu << (8 * at))) | (uint32_t(b) << (8 * at))) & ~7u;
        } else if (at == 5) {
            lvi_written(c, b, cr_[n] & 1);
        } else if (at == 6) {
            c.events &= uint8_t(~(((b & 0x02) ? ListChannel::kPeriod : 0) |
                                  ((b & 0x04) ? ListChannel::kLast : 0) |
                                  ((b & 0x08) ? ListChannel::kFifo : 0)));
        } else if (at == 0xA) {
            if (b & 2) {
                reset(c);
                cr_[n] = c.stuck_reset ? 2 : 0;
                continue;
            }
            uint8_t old = cr_[n];
            cr_[n] = b & 0x0D;
            if ((b & 1) && !(old & 1))
                run(c);
            if (!(b & 1) && (old & 1))
                stop(c);
        }
    }
    update_irq();
}

uint32_t Sis960Modem::io_read(int bar, uint32_t offset, unsigned size)
{
    if (dead())
        return ones(size);
    if (bar == 1) {
        uint16_t v = codec_read(0, uint8_t(offset & 0x7F));
        return size == 1 ? (offset & 1 ? v >> 8 : v & 0xFF) : v;
    }
    if (offset < 0x10)
        return channel_read(0, offset, size);
    if (offset < 0x20)
        return channel_read(1, offset - 0x10, size);
    if (offset == 0x20)
        return control_;
    if (offset == 0x24)
        return (ready_ ? 1u : 0u) | (gpio_ ? 2u : 0u) | (rx_.events ? 0x10u : 0u) |
               (tx_.events ? 0x20u : 0u);
    return 0;
}

void Sis960Modem::io_write(int bar, uint32_t offset, unsigned size, uint32_t value)
{
    if (dead())
        return;
    if (bar == 1) {
        if (size == 2)
            codec_write(0, uint8_t(offset & 0x7F), uint16_t(value));
        return;
    }
    if (offset < 0x10) {
        channel_write(0, offset, size, value);
    } else if (offset < 0x20) {
        channel_write(1, offset - 0x10, size, value);
    } else if (offset == 0x20) {
        uint32_t old = control_;
        control_ = value & 3;
        if (!(control_ & 1) && (old & 1)) {
            for (auto &c : codecs_)
                if (c)
                    c->cold_reset();
            ready_ = false;
        }
        if ((control_ & 1) && !(old & 1) && !ready_pending_) {
            ready_pending_ = true;
            pc->schedule_in(kCodecReadyUs, [this] {
                ready_pending_ = false;
                if (!(control_ & 1))
                    return;
                ready_ = codecs_[0] != nullptr;
                if (ModemCodec *m = modem_codec())
                    m->start();
            });
        }
        update_irq();
    } else if (offset == 0x24) {
        if (value & 2)
            gpio_ = false;
        update_irq();
    }
}

void register_sis960_models()
{
    register_model("sis960-modem", [] { return std::make_unique<Sis960Modem>(); });
}

} // namespace hw
