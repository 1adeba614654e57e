// The AC'97 modem function of the nVidia MCP south bridge (model
// "nvidia-modem") and its audio function's codec window (model
// "nvidia-audio").
//
// The modem function is the ICH controller with three differences: its
// global control register (0x3C of the bus-master window) takes 16-bit
// writes only (a 32-bit write there is ignored and recorded); its
// configuration register 0x48 powers the function down when bits 0x8103
// are all set, and then the writable bits of its base address registers,
// command and interrupt dwords read 0 until written back; and every codec access through either
// window is recorded (the last 4096).
//
// The audio function's first I/O window reaches the same AC-link: the
// primary codec's registers at 0x00-0x7F, the secondary's at 0x80-0xFF.
#ifndef MEROVIA_HW_NVIDIA_H
#define MEROVIA_HW_NVIDIA_H

#include "hw/ich.h"

#include <deque>

namespace hw
{

struct CodecAccess {
    bool audio; // through the audio function's window
    bool write;
    uint8_t offset; // in the window (0x80 and up: the secondary codec)
    uint16_t value;
};

class NvidiaModem : public IchModem
{
  public:
    std::string kind() const override { return "nvidia-modem"; }
    uint32_t io_read(int bar, uint32_t offset, unsigned size) override;
    void io_write(int bar, uint32_t offset, unsigned size, uint32_t value) override;
    void config_written(unsigned where, unsigned size, uint32_t value) override;

    // A codec access of the audio function's window.
    uint32_t audio_read(uint32_t offset, unsigned size);
    void audio_write(uint32_t offset, unsigned size, uint32_t value);

    std::deque<CodecAccess> accesses() const { return accesses_; }
    void clear_accesses() { accesses_.clear(); }
    unsigned wide_control_writes() const { return wide_control_writes_; }
    bool powered_down() const { return powered_down_; }

  private:
    void note(bool audio, bool write, uint32_t offset, uint16_t value);
    std::deque<CodecAccess> accesses_;
    unsigned wide_control_writes_ = 0;
    bool powered_down_ = false;
};

class NvidiaAudio : public Device
{
  public:
    std::string kind() const override { return "nvidia-audio"; }
    uint32_t io_read(int bar, uint32_t offset, unsigned size) override;
    void io_write(int bar, uint32_t offset, unsigned size, uint32_t value) override;

  private:
    NvidiaModem *modem();
};

void register_nvidia_models();

} // namespace hw

#endif
