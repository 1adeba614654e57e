// The nVidia MCP modem function and its audio function's codec window.
#include "hw/nvidia.h"

namespace hw
{

namespace
{
// Limit on the access record; beyond it the oldest entry goes, so the latest accesses are the ones
// kept.
constexpr size_t kAccessRecord = 4096;
// The registers a powered-down function reads as 0 until written back.
constexpr unsigned kLost[] = {0x04, 0x10, 0x14, 0x18, 0x3C};
} // namespace

void NvidiaModem::note(bool audio, bool write, uint32_t offset, uint16_t value)
{
    // The offset is cut to its low byte and the value to 16 bits, so a 32-bit access is recorded
    // by its lower half.
    accesses_.push_back(CodecAccess{audio, write, uint8_t(offset), value});
    if (accesses_.size() > kAccessRecord)
        accesses_.pop_front();
}

uint32_t NvidiaModem::io_read(int bar, uint32_t offset, unsigned size)
{
    uint32_t v = IchModem::io_read(bar, offset, size);
    if (bar == 0)
        note(false, false, offset, uint16_t(v));
    return v;
}

void NvidiaModem::io_write(int bar, uint32_t offset, unsigned size, uint32_t value)
{
    // A 4-byte write here is counted and swallowed; narrower writes to the same offset still reach
    // IchModem.
    if (bar == 1 && offset == 0x3C && size == 4) {
        ++wide_control_writes_;
        return;
    }
    if (bar == 0)
        note(false, true, offset, uint16_t(value));
    IchModem::io_write(bar, offset, size, value);
}

uint32_t NvidiaModem::audio_read(uint32_t offset, unsigned size)
{
    // Calls the base class directly, not this class's io_read, so the access is recorded once and
    // marked as audio.
    uint32_t v = IchModem::io_read(0, offset, size);
    note(true, false, offset, uint16_t(v));
    return v;
}

void NvidiaModem::audio_write(uint32_t offset, unsigned size, uint32_t value)
{
    note(true, true, offset, uint16_t(value));
    IchModem::io_write(0, offset, size, value);
}

void NvidiaModem::config_written(unsigned where, unsigned size, uint32_t)
{
    // Acts only when the write covers byte 0x48: 4 bytes at 0x46 do, one byte at 0x49 does not.
    if (where > 0x48 || where + size <= 0x48)
        return;
    uint32_t v = function->read(0x48, 4);
    bool down = (v & 0x8103) == 0x8103;
    // Registers are wiped on the way down only, so values written back while still down survive
    // another write to 0x48.
    if (down && !powered_down_)
        for (unsigned at : kLost)
            for (unsigned i = 0; i < 4; ++i)
                function->cfg[at + i] &= uint8_t(~function->wmask[at + i]);
    powered_down_ = down;
}

NvidiaModem *NvidiaAudio::modem()
{
    // The kind check is what makes the static_cast valid; without a modem function the result is
    // null and callers must test it.
    for (const auto &f : pc->functions())
        if (f->model && f->model->kind() == "nvidia-modem")
            return static_cast<NvidiaModem *>(f->model);
    return nullptr;
}

uint32_t NvidiaAudio::io_read(int bar, uint32_t offset, unsigned size)
{
    NvidiaModem *m = bar == 0 ? modem() : nullptr;
    return m ? m->audio_read(offset, size) : 0xFFFFFFFFu >> (32 - 8 * size);
}

void NvidiaAudio::io_write(int bar, uint32_t offset, unsigned size, uint32_t value)
{
    if (NvidiaModem *m = bar == 0 ? modem() : nullptr)
        m->audio_write(offset, size, value);
}

void register_nvidia_models()
{
    register_model("nvidia-modem", [] { return std::make_unique<NvidiaModem>(); });
    register_model("nvidia-audio", [] { return std::make_unique<NvidiaAudio>(); });
}

} // namespace hw
