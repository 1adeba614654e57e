// Test support: a one-way V.34 passband link, transmitter symbols through
// the modulator and pre-emphasis, a line (gain, band shape, bulk delay,
// sample-clock offset, carrier offset, spandsp's white noise; seeded) and
// the receiver front end with its equaliser, and a decider on the known
// training symbols that finds the link's delay.  Host code for tests only.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_TESTS_PASSBAND_LINK_H
#define MEROVIA_MODEM_CORE_V34PUMP_TESTS_PASSBAND_LINK_H

#include "v34pump/signal/v34_frontend.h"
#include "v34pump/signal/v34_modulator.h"

#include <memory>
#include <vector>

namespace v34test
{

enum class Band { None, Telephone, RollOff, Sloped };
// The band's FIR at 8000 Hz (none: empty).
std::vector<float> band_taps(Band band);

struct LineSettings {
    float gain = 1.0f;
    Band band = Band::None;
    int delay = 0;               // samples
    float clock_ppm = 0;         // the receiver's sample clock against the sender's
    float carrier_offset_hz = 0; // added to the sender's carrier
    float snr_db = 0;            // 0: no noise
    int seed = 1;
    int pre_emphasis = 0;
};

// spandsp's white Gaussian noise at unit RMS, seeded.
class UnitNoise
{
  public:
    explicit UnitNoise(int seed);
    ~UnitNoise();
    double next();

  private:
    struct State;
    std::unique_ptr<State> state_;
    double scale_ = 1;
};

class PassbandLink
{
  public:
    PassbandLink(float symbol_rate, float carrier, const LineSettings &line);
    ~PassbandLink();
    // One call of the receiver for n symbols (1 or 8): the sender's next n
    // symbols go out and the receiver's n outputs come back.
    void run(const float_complex *sent, int n, float_complex *received);
    rx_samp_sym_obj_t &receiver() { return *rx_; }
    float symbol_rate() const { return rate_; }

  private:
    void transmit(const float_complex *sent, int n);
    float rate_;
    LineSettings line_;
    std::unique_ptr<symbol_2_samp_t> tx_;
    std::unique_ptr<pre_em_obj_t> pre_;
    std::unique_ptr<rx_samp_sym_obj_t> rx_;
    std::vector<float> band_;     // the band's FIR
    std::vector<float> history_;  // its input
    std::vector<float> line_out_; // at the sender's clock
    double read_ = 0;             // the receiver's clock on the line
    std::vector<float> rx_in_;    // samples offered and not consumed
    std::unique_ptr<UnitNoise> noise_;
    double signal_power_ = 0;
    long signal_count_ = 0;
};

// Decides on known training symbols: finds the delay between sent and
// received by correlation over the first outputs, then writes each
// output's error and phase error into the equaliser.
class TrainingDecider
{
  public:
    explicit TrainingDecider(int max_delay = 100) : max_delay_(max_delay) {}
    // Record a sent symbol and its received output (in step); once the delay
    // is known, write e and pe and answer true.
    bool decide(eqpll_t &eq, const float_complex &sent, const float_complex &received,
                float_complex *decision);
    int delay() const { return delay_; }

  private:
    int max_delay_;
    int delay_ = -1;
    std::vector<float_complex> sent_, received_;
};

// The nearest point of the four-point constellation (±1, ±1) × scale.
float_complex decide4(const float_complex &y, float scale);

} // namespace v34test

#endif
