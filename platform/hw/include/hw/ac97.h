// Codecs on an AC-link: the models behind a controller's codec window.
//
//   Ac97AudioCodec  an AC'97 audio codec: registers 0x00-0x20 (volumes),
//                   0x26 power-down status (0x000F once ready), 0x3C 0 (no
//                   modem), vendor id at 0x7C/0x7E from settable letters.
//   SilModemCodec   a line-side modem codec of vendor "SIL" (our design over
//                   AC'97 2.3's modem registers), on the PC's line jack.
//   ModemCodec      the same register set under other vendor letters and
//                   without the vendor registers (a codec the card drives
//                   with its generic codec).
//
// Modem codec registers:
//   0x26  0 (no audio power-down register)
//   0x3C  extended modem id: 0x0001 (line 1)
//   0x3E  extended modem status/control: bits 0-3 ready (line-1 ADC, DAC,
//         reference, GPIO), bits 8-11 power down of the same (write)
//   0x40  line-1 sample rate in Hz (7200..16000, kept as written)
//   0x46  line-1 DAC (bits 0-4) and ADC (bits 8-12) levels, 1.5 dB steps down
//   0x4C  GPIO pin configuration (1 input), 0x4E polarity, 0x50 sticky,
//         0x52 wake-up mask, 0x54 pin status.  Line-1 pins of AC'97 2.3:
//         bit 0 off hook (output), bit 1 ring indicate (input, on hook:
//         the ring's positive half-wave over the battery; its event comes
//         on both edges), bit 2 caller-ID path
//         (output: on hook the ADC hears the line), bit 3 loop current
//         sense (input).  A change of an input pin set in 0x52 raises a GPIO
//         event (slot 12 of the link) and sets the pin's bit in 0x50 when
//         sticky; writing 0 to a 0x54 input bit clears it.
//   0x56  miscellaneous: writing bit 12 (0x1000) puts the codec to sleep
//         (all ready bits clear until 0x3E is written again)
//   0x7C, 0x7E  vendor id: letters and revision
// SIL vendor registers (SilModemCodec only):
//   0x5A  ring polarity over the battery, on hook: 0 none, 1 positive,
//         2 negative half-wave
//   0x5C  line voltage, volts (signed)
//   0x5E  loop current, mA
//   0x60  country: bits 0-1 DC termination, bits 2-3 AC impedance, bit 4
//         ring threshold low (kept as written)
//   0x62  pulse dialling: writing n (1..10) breaks the loop n times,
//         60 ms break / 40 ms make; reads the pulses still to go
//
// ADC and DAC run at the line-1 rate, resampled from and to the jack's
// 8000 Hz (windowed-sinc, images 60 dB down).  Off hook the ADC hears the
// line; on hook only with the caller-ID path on.
#ifndef MEROVIA_HW_AC97_H
#define MEROVIA_HW_AC97_H

#include "hw/line_jack.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hw
{

class Pc;

class AcCodec
{
  public:
    virtual ~AcCodec() = default;
    virtual uint16_t read(uint8_t reg) = 0;
    virtual void write(uint8_t reg, uint16_t value) = 0;
    // The link's cold reset: every register to its default.
    virtual void cold_reset() = 0;
    virtual bool is_modem() const { return false; }
    // Sample rate of the modem line (0: no modem line).
    virtual unsigned line_rate() const { return 0; }
    // The modem ADC's next sample at a time, and a DAC sample to play.
    // Times are microseconds of kernel time, with their fraction (a line
    // rate's sample period is no whole number of microseconds).
    virtual int16_t adc_sample(double) { return 0; }
    virtual void dac_sample(double, int16_t) {}
    // A GPIO event the link reports to the controller (ring).
    std::function<void()> on_gpio_event;
    // Any change of input pins (register 0x54 bits), whatever the wake-up
    // mask: what a controller that watches the link's GPIO slot sees.
    std::function<void(uint16_t)> on_pin_change;
    // Faults on demand: a dead codec reads all ones.
    bool dead = false;
};

// Vendor id registers from three letters and a revision byte.
void vendor_registers(const std::string &letters, uint8_t revision, uint16_t &r7c, uint16_t &r7e);

class Ac97AudioCodec : public AcCodec
{
  public:
    explicit Ac97AudioCodec(const std::string &letters = "ADS", uint8_t revision = 0x40);
    uint16_t read(uint8_t reg) override;
    void write(uint8_t reg, uint16_t value) override;
    void cold_reset() override;

  private:
    uint16_t regs_[0x40] = {};
    uint16_t r7c_, r7e_;
};

// A modem codec on a line jack; vendor "SIL" adds the vendor registers.
class ModemCodec : public AcCodec
{
  public:
    ModemCodec(Pc &pc, LineJack &jack, const std::string &letters = "SIL", uint8_t revision = 0x29);
    ~ModemCodec() override;
    uint16_t read(uint8_t reg) override;
    void write(uint8_t reg, uint16_t value) override;
    void cold_reset() override;
    bool is_modem() const override { return true; }
    unsigned line_rate() const override { return rate_; }
    int16_t adc_sample(double t_us) override;
    void dac_sample(double t_us, int16_t sample) override;
    // Starts following the jack (one event per line sample).
    void start();
    bool offhook() const { return offhook_; }

  private:
    void tick();
    void set_input(int bit, bool on);
    bool sil() const { return letters_ == "SIL"; }
    Pc &pc_;
    LineJack &jack_;
    std::string letters_;
    uint16_t r7c_, r7e_;
    uint16_t r3e_ = 0, r46_ = 0, r4c_ = 0, r4e_ = 0, r50_ = 0, r52_ = 0, r54_ = 0, r60_ = 0;
    uint16_t raw_inputs_ = 0;
    unsigned rate_ = 8000;
    bool asleep_ = false;
    bool offhook_ = false;
    int pulses_left_ = 0;
    uint64_t pulse_phase_start_ = 0;
    // What the jack carried, one line sample per entry from line_start_.
    std::deque<int16_t> line_;
    uint64_t line_start_ = 0; // line sample index of line_.front()
    // DAC samples waiting to be resampled to the line, with their times.
    std::deque<std::pair<double, int16_t>> dac_;
    uint64_t sample_ = 0; // line samples since start
    bool started_ = false;
};

// ---- an AC-link's two slots, as the controller models set them up ----------

// The codec on a slot of this kind: "audio" (an audio codec), "sil" (the
// modem vendor's line-side codec, SIL by default) or "modem" (another
// vendor's modem codec); null for any other kind.
std::unique_ptr<AcCodec> make_slot_codec(Pc &pc, const std::string &kind,
                                         const std::string &audio_vendor,
                                         const std::string &modem_vendor);
// The first modem codec of the link's slots, or null.
ModemCodec *first_modem_codec(const std::unique_ptr<AcCodec> (&codecs)[2]);
// The link's sample rate: its modem codec's line rate (8000 without one)
// trimmed by the codecs' clock factor.
unsigned trimmed_line_rate(const std::unique_ptr<AcCodec> (&codecs)[2], double clock);
// A "clock" setting: the codecs' clock in percent of nominal, 50 to 150, as
// a factor; false when the value does not read or is out of range.
bool parse_clock_trim(const std::string &value, double &clock);

} // namespace hw

#endif
