// The AC-link codec models.
#include "hw/ac97.h"

#include "hw/pc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace hw
{

namespace
{

constexpr double kPi = 3.14159265358979323846;
// The converters' group delay and the half-width of their filter.
constexpr double kLatencyUs = 3500;
constexpr double kHalfWidthUs = 3000;
constexpr double kCutoffHz = 3600;

double bessel_i0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 30; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// Band-limited interpolation kernel over a time offset in microseconds for
// input samples `spacing_us` apart: windowed sinc at kCutoffHz.
double kernel(double dt_us, double spacing_us)
{
    if (std::fabs(dt_us) >= kHalfWidthUs)
        return 0;
    double x = 2 * kCutoffHz * dt_us * 1e-6;
    double sinc = x == 0 ? 1 : std::sin(kPi * x) / (kPi * x);
    double r = dt_us / kHalfWidthUs;
    const double beta = 8.0;
    double w = bessel_i0(beta * std::sqrt(1 - r * r)) / bessel_i0(beta);
    return 2 * kCutoffHz * spacing_us * 1e-6 * sinc * w;
}

int16_t clip(double v)
{
    return (int16_t)std::max(-32768.0, std::min(32767.0, std::round(v)));
}

} // namespace

void vendor_registers(const std::string &letters, uint8_t revision, uint16_t &r7c, uint16_t &r7e)
{
    std::string l = letters + "   ";
    r7c = uint16_t((uint8_t(l[0]) << 8) | uint8_t(l[1]));
    r7e = uint16_t((uint8_t(l[2]) << 8) | revision);
}

// ---- audio codec ------------------------------------------------------------------------

Ac97AudioCodec::Ac97AudioCodec(const std::string &letters, uint8_t revision)
{
    vendor_registers(letters, revision, r7c_, r7e_);
    cold_reset();
}

void Ac97AudioCodec::cold_reset()
{
    for (auto &r : regs_)
        r = 0;
    regs_[0x00 / 2] = 0x0D50; // capabilities: tone, bass, 18-bit, headphone
    for (uint8_t reg : {0x02, 0x04, 0x06, 0x0E, 0x10, 0x12, 0x14, 0x16, 0x18})
        regs_[reg / 2] = 0x8808;
    regs_[0x0A / 2] = 0x0000;
    regs_[0x0C / 2] = 0x8008; // phone volume, muted
    regs_[0x1A / 2] = 0x0000;
    regs_[0x1C / 2] = 0x8000;
    regs_[0x20 / 2] = 0x0000;
    regs_[0x26 / 2] = 0x000F; // ready
}

uint16_t Ac97AudioCodec::read(uint8_t reg)
{
    if (dead)
        return 0xFFFF;
    if (reg == 0x7C)
        return r7c_;
    if (reg == 0x7E)
        return r7e_;
    if (reg == 0x3C)
        return 0;
    if (reg < 0x80 && reg <= 0x26 && !(reg & 1))
        return regs_[reg / 2];
    return 0;
}

void Ac97AudioCodec::write(uint8_t reg, uint16_t value)
{
    if (dead || (reg & 1))
        return;
    if (reg == 0x00) {
        cold_reset();
        return;
    }
    if (reg == 0x26) {
        // Power-down bits 8-14 are kept, the ready bits come back when the
        // converters are powered.
        regs_[0x26 / 2] = uint16_t((value & 0x7F00) | ((value & 0x0F00) ? 0 : 0x000F));
        return;
    }
    if (reg <= 0x20)
        regs_[reg / 2] = value;
}

// ---- modem codec ------------------------------------------------------------------------

ModemCodec::ModemCodec(Pc &pc, LineJack &jack, const std::string &letters, uint8_t revision)
    : pc_(pc), jack_(jack), letters_(letters)
{
    vendor_registers(letters, revision, r7c_, r7e_);
    cold_reset();
}

ModemCodec::~ModemCodec() = default;

void ModemCodec::cold_reset()
{
    r3e_ = 0x000F; // ADC, DAC, reference, GPIO ready
    r46_ = 0;
    r4c_ = 0x000A; // ring indicate and loop current sense are inputs
    r4e_ = r50_ = r52_ = r54_ = r60_ = raw_inputs_ = 0;
    rate_ = 8000;
    asleep_ = false;
    pulses_left_ = 0;
    if (offhook_) {
        offhook_ = false;
        jack_.set_offhook(pc_.now_us(), false);
    }
}

uint16_t ModemCodec::read(uint8_t reg)
{
    if (dead)
        return 0xFFFF;
    switch (reg) {
    case 0x26:
        return 0;
    case 0x3C:
        return 0x0001;
    case 0x3E:
        return asleep_ ? uint16_t(r3e_ & 0xFF00) : r3e_;
    case 0x40:
        return uint16_t(rate_);
    case 0x46:
        return r46_;
    case 0x4C:
        return r4c_;
    case 0x4E:
        return r4e_;
    case 0x50:
        return r50_;
    case 0x52:
        return r52_;
    case 0x54:
        return r54_;
    case 0x56:
        return asleep_ ? 0x1000 : 0;
    case 0x7C:
        return r7c_;
    case 0x7E:
        return r7e_;
    default:
        break;
    }
    if (!sil())
        return 0;
    uint64_t t = pc_.now_us();
    switch (reg) {
    case 0x5A: {
        // The ring rides on the -48 V battery: its half-wave relative to it.
        int rel = jack_.voltage_at(t) + 4800;
        return offhook_ ? 0 : rel > 1000 ? 1 : rel < -1000 ? 2 : 0;
    }
    case 0x5C:
        return uint16_t(int16_t(jack_.voltage_at(t) / 100));
    case 0x5E:
        return uint16_t(jack_.current_at(t) / 100);
    case 0x60:
        return r60_;
    case 0x62:
        return uint16_t(pulses_left_);
    default:
        return 0;
    }
}

void ModemCodec::write(uint8_t reg, uint16_t value)
{
    if (dead)
        return;
    uint64_t t = pc_.now_us();
    switch (reg) {
    case 0x3E:
        r3e_ = uint16_t((value & 0xFF00) | (~(value >> 8) & 0x000F));
        asleep_ = false;
        break;
    case 0x40:
        if (value >= 7200 && value <= 16000)
            rate_ = value;
        break;
    case 0x46:
        r46_ = value & 0x1F1F;
        break;
    case 0x4C:
        r4c_ = value;
        break;
    case 0x4E:
        r4e_ = value;
        break;
    case 0x50:
        r50_ = value;
        break;
    case 0x52:
        r52_ = value;
        break;
    case 0x54: {
        // Outputs take the written value; a 0 written to an input clears it.
        uint16_t inputs = r4c_;
        r54_ = uint16_t((r54_ & inputs & value) | (value & ~inputs));
        bool off = (r54_ & 1) != 0;
        if (off != offhook_ && !pulses_left_) {
            offhook_ = off;
            jack_.set_offhook(t, off);
        }
        break;
    }
    case 0x56:
        if (value & 0x1000)
            asleep_ = true;
        break;
    case 0x60:
        if (sil())
            r60_ = value;
        break;
    case 0x62:
        if (sil() && value >= 1 && value <= 10 && offhook_) {
            pulses_left_ = value;
            pulse_phase_start_ = t;
        }
        break;
    default:
        break;
    }
}

void ModemCodec::start()
{
    if (started_)
        return;
    started_ = true;
    sample_ = pc_.now_us() / 125;
    line_start_ = sample_;
    pc_.schedule_at(sample_ * 125, [this] { tick(); });
}

void ModemCodec::set_input(int bit, bool on)
{
    // The status bit follows the pin's edges; a bit the driver cleared
    // comes back with the pin's next rising edge.
    uint16_t mask = uint16_t(1u << bit);
    bool was = (raw_inputs_ & mask) != 0;
    if (on == was)
        return;
    raw_inputs_ = uint16_t(on ? raw_inputs_ | mask : raw_inputs_ & ~mask);
    r54_ = uint16_t(on ? r54_ | mask : r54_ & ~mask);
    if (on_pin_change)
        on_pin_change(mask);
    // Ring indicate raises its event on both edges, so that the driver sees
    // both half-waves (register 0x5A tells which); other pins on rising.
    if ((r52_ & mask) && (on || bit == 1)) {
        r50_ |= mask;
        if (on_gpio_event)
            on_gpio_event();
    }
}

void ModemCodec::tick()
{
    uint64_t t = sample_ * 125;
    // Dial pulses: 60 ms breaks, 40 ms makes.
    if (pulses_left_) {
        uint64_t in = t - pulse_phase_start_;
        bool broken = (in % 100000) < 60000;
        jack_.set_offhook(t, !broken);
        if (in >= 100000) {
            pulse_phase_start_ += 100000;
            if (--pulses_left_ == 0)
                jack_.set_offhook(t, offhook_);
        }
    }
    // Inputs: ring indicate follows the ring's polarity (the positive
    // half-wave over the battery, 10 V of hysteresis; on hook only), loop
    // current sense the current.
    int rel = jack_.voltage_at(t) + 4800;
    if (offhook_ || !jack_.plugged())
        set_input(1, false);
    else if (rel > 1000)
        set_input(1, true);
    else if (rel < -1000)
        set_input(1, false);
    set_input(3, jack_.current_at(t) > 1000);
    // What the line carries, kept for the ADC.
    bool hear = offhook_ || (r54_ & 4);
    line_.push_back(hear && !asleep_ ? jack_.audio_at(t) : 0);
    while (line_.size() > 1024) {
        line_.pop_front();
        ++line_start_;
    }
    // The DAC's samples, resampled to this line sample.
    double tau = double(t) - kLatencyUs;
    double y = 0;
    double spacing = 1e6 / rate_;
    auto from = std::lower_bound(
        dac_.begin(), dac_.end(), tau - kHalfWidthUs,
        [](const std::pair<double, int16_t> &d, double when) { return d.first < when; });
    // Normalised by the weights' sum: the filter's gain stays 1 whatever
    // the two clocks' phase.
    double weights = 0;
    for (auto d = from; d != dac_.end() && double(d->first) < tau + kHalfWidthUs; ++d) {
        double k = kernel(tau - double(d->first), spacing);
        y += d->second * k;
        weights += k;
    }
    if (weights > 0.5)
        y /= weights;
    while (!dac_.empty() && double(dac_.front().first) < tau - kHalfWidthUs)
        dac_.pop_front();
    if (offhook_)
        jack_.send(t, clip(y));
    ++sample_;
    pc_.schedule_at(sample_ * 125, [this] { tick(); });
}

int16_t ModemCodec::adc_sample(double t_us)
{
    double tau = t_us - kLatencyUs;
    double y = 0;
    int64_t first = int64_t(std::ceil((tau - kHalfWidthUs) / 125));
    int64_t last = int64_t(std::floor((tau + kHalfWidthUs) / 125));
    double weights = 0;
    for (int64_t n = std::max(first, int64_t(line_start_)); n <= last; ++n) {
        size_t i = size_t(n - int64_t(line_start_));
        if (i >= line_.size())
            break;
        double k = kernel(tau - double(n) * 125, 125);
        y += line_[i] * k;
        weights += k;
    }
    if (weights > 0.5)
        y /= weights;
    return clip(y);
}

void ModemCodec::dac_sample(double t_us, int16_t sample)
{
    if (dac_.size() < 4096)
        dac_.emplace_back(t_us, sample);
}

// ---- an AC-link's two slots ------------------------------------------------------------

std::unique_ptr<AcCodec> make_slot_codec(Pc &pc, const std::string &kind,
                                         const std::string &audio_vendor,
                                         const std::string &modem_vendor)
{
    if (kind == "audio")
        return std::make_unique<Ac97AudioCodec>(audio_vendor);
    if (kind == "sil")
        return std::make_unique<ModemCodec>(pc, pc.jack(), modem_vendor);
    if (kind == "modem")
        return std::make_unique<ModemCodec>(pc, pc.jack(),
                                            modem_vendor == "SIL" ? "CXT" : modem_vendor);
    return nullptr;
}

ModemCodec *first_modem_codec(const std::unique_ptr<AcCodec> (&codecs)[2])
{
    for (const auto &c : codecs)
        if (c && c->is_modem())
            return static_cast<ModemCodec *>(c.get());
    return nullptr;
}

unsigned trimmed_line_rate(const std::unique_ptr<AcCodec> (&codecs)[2], double clock)
{
    unsigned r = 8000;
    for (const auto &c : codecs)
        if (c && c->is_modem())
            r = c->line_rate();
    return unsigned(r * clock + 0.5);
}

bool parse_clock_trim(const std::string &value, double &clock)
{
    char *end = nullptr;
    double v = std::strtod(value.c_str(), &end);
    if (*end || v < 50 || v > 150)
        return false;
    clock = v / 100;
    return true;
}

} // namespace hw
