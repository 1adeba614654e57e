/*
 * Sends symbols through the modulator, pre-emphasis, band filter, gain and noise at the sender's
 * clock, resamples them to the receiver's clock and hands them to the receiver front end. Samples
 * not yet resampled or not yet consumed wait in buffers between calls, so the calls on one link
 * form a single continuous stream. The training decider takes each sent symbol with the output
 * received in step and leaves its errors in the equaliser for the next call. The noise source
 * scales spandsp's generator to unit RMS.
 */
#include "v34pump/tests/passband_link.h"

#include "v34pump/params/v34_params.h"

#include <cmath>
#include <complex>

extern "C" {
#include <spandsp.h>
}

namespace v34test
{

struct UnitNoise::State {
    awgn_state_t *awgn = nullptr;
    ~State() { awgn_free(awgn); }
};

// The scale is measured from the generator's own output instead of being derived from its nominal
// level. The 20000 draws are used up, so changing that count shifts the sequence every seed gives.
UnitNoise::UnitNoise(int seed) : state_(new State())
{
    state_->awgn = awgn_init_dbm0(nullptr, seed, -20.0f);
    double power = 0;
    for (int i = 0; i < 20000; ++i) {
        const double v = awgn(state_->awgn);
        power += v * v;
    }
    scale_ = 1 / std::sqrt(power / 20000);
}

// Defaulted here because the unique_ptr needs the complete State to delete it.
UnitNoise::~UnitNoise() = default;

double UnitNoise::next()
{
    return awgn(state_->awgn) * scale_;
}

namespace
{

// Windowed-sinc band-pass from lo to hi Hz at 8000 Hz (lo 0: low-pass).
std::vector<float> band_pass(double lo, double hi, int taps)
{
    std::vector<float> h(taps);
    const int m = taps / 2;
    for (int k = 0; k < taps; ++k) {
        const double n = k - m;
        auto lp = [&](double f) {
            const double w = 2 * M_PI * f / 8000;
            // The value at n = 0 is the limit of the sinc, 2f / 8000, which avoids dividing by
            // zero.
            return n == 0 ? w / M_PI : std::sin(w * n) / (M_PI * n);
        };
        const double window = 0.54 - 0.46 * std::cos(2 * M_PI * k / (taps - 1));
        // A band-pass is the difference of two low-passes. For 300 to 3400 Hz the centre tap is
        // 0.85 - 0.075 = 0.775, as the window is 1 there.
        h[k] = static_cast<float>((lp(hi) - (lo > 0 ? lp(lo) : 0)) * window);
    }
    return h;
}

} // namespace

std::vector<float> band_taps(Band band)
{
    switch (band) {
    case Band::None:
        break;
    case Band::Telephone:
        return band_pass(300, 3400, 63);
    case Band::RollOff:
        return band_pass(0, 3200, 31);
    case Band::Sloped:
        // The taps sum to 1 at 0 Hz and to 0.75 - 0.35 - 0.1 = 0.3 at 4000 Hz, so the gain falls
        // with frequency.
        return {0.75f, 0.35f, -0.1f};
    }
    return {};
}

PassbandLink::PassbandLink(float symbol_rate, float carrier, const LineSettings &line)
    : rate_(symbol_rate), line_(line), tx_(new symbol_2_samp_t()), pre_(new pre_em_obj_t()),
      rx_(new rx_samp_sym_obj_t()), noise_(new UnitNoise(line.seed))
{
    const v34params_obj_t *p = GetV34ParamPtr();
    tx_->taps = 32;
    tx_->coefficient_offset = 0;
    // Only the modulator gets the carrier offset and this rate deviation; the receiver is set up
    // with the nominal values and has to follow by its own loops. A deviation of 50 turns 2400
    // into 2399.88 symbols a second.
    init_mod_sym_2_samp(tx_.get(), symbol_rate * (1 - p->DEBUG_BAUD_DEVIATION * 1e-6f),
                        -(carrier + line.carrier_offset_hz), 8000);
    init_pre_em(pre_.get(), symbol_rate, carrier, line.pre_emphasis);
    rx_->requested_length = 60;
    set_agc_level_conversion(&rx_->agc, p->ZERO_dBm_IN_RMS);
    init_rx_samp_sym_elements(rx_.get(), symbol_rate, -carrier, 8000, 0, 0);
    set_agc_state(&rx_->agc, 0);
    band_ = band_taps(line.band);
    history_.assign(band_.size(), 0.0f);
    line_out_.assign(static_cast<size_t>(line.delay) + 4, 0.0f);
    rx_in_.assign(32, 0.0f); // a margin so that the receiver never waits
}

PassbandLink::~PassbandLink() = default;

void PassbandLink::transmit(const float_complex *sent, int n)
{
    // Room for 8 symbols a call: at 2400 symbols a second each takes 3.33 samples, about 27 in
    // all. A larger n could overrun the array.
    float samples[8 * 4 + 8];
    int count = 0;
    mod_sym_2_samp(tx_.get(), sent, n, &count, samples);
    for (int i = 0; i < count; ++i)
        samples[i] *= 161.0f;
    pre_em_filter(pre_.get(), samples, count);
    for (int i = 0; i < count; ++i) {
        float y = samples[i];
        if (!band_.empty()) {
            history_.insert(history_.begin(), y);
            history_.pop_back();
            y = 0;
            for (size_t k = 0; k < band_.size(); ++k)
                y += band_[k] * history_[k];
        }
        y *= line_.gain;
        // The noise follows the mean power since the link began, taken after band and gain, so the
        // ratio holds whatever those are set to. At 20 dB the noise RMS is a tenth of the
        // signal's.
        signal_power_ += y * y;
        ++signal_count_;
        if (line_.snr_db > 0) {
            const double rms = std::sqrt(signal_power_ / signal_count_);
            y += static_cast<float>(noise_->next() * rms * std::pow(10.0, -line_.snr_db / 20));
        }
        line_out_.push_back(y);
    }
    // The receiver's clock reads the line by cubic interpolation.
    const double step = 1 + line_.clock_ppm * 1e-6;
    // The interpolation reads up to two samples past read_, so the newest samples stay for the
    // next call.
    while (read_ + 3 < line_out_.size()) {
        const size_t i = static_cast<size_t>(read_);
        const double t = read_ - i;
        const double p0 = i > 0 ? line_out_[i - 1] : line_out_[i], p1 = line_out_[i],
                     p2 = line_out_[i + 1], p3 = line_out_[i + 2];
        // At t = 0 this is exactly p1, so without a clock offset the line's samples pass
        // unchanged.
        const double v =
            p1 +
            0.5 * t *
                (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
        rx_in_.push_back(static_cast<float>(v));
        read_ += step;
    }
    // Keep the line short.
    if (read_ > 1000) {
        // Two samples before the read position are kept for p0, and the fraction survives: 1001.25
        // drops 999 and becomes 2.25.
        const size_t drop = static_cast<size_t>(read_) - 2;
        line_out_.erase(line_out_.begin(), line_out_.begin() + static_cast<long>(drop));
        read_ -= drop;
    }
}

void PassbandLink::run(const float_complex *sent, int n, float_complex *received)
{
    transmit(sent, n);
    std::vector<int32_t> in32(rx_in_.size());
    Float2Integer(rx_in_.data(), in32.data(), static_cast<int>(rx_in_.size()),
                  rx_->resampler.input_scale);
    int consumed = 0;
    rx_samp_sym(rx_.get(), n, rx_in_.data(), in32.data(), &consumed, received);
    // The receiver decides how many samples it takes; the rest must stay at the front for the next
    // call.
    rx_in_.erase(rx_in_.begin(), rx_in_.begin() + consumed);
}

float_complex decide4(const float_complex &y, float scale)
{
    // Zero counts as positive, so (0, -0.2) at scale 1 gives (1, -1).
    return {y.re >= 0 ? scale : -scale, y.im >= 0 ? scale : -scale};
}

bool TrainingDecider::decide(eqpll_t &eq, const float_complex &sent, const float_complex &received,
                             float_complex *decision)
{
    sent_.push_back(sent);
    received_.push_back(received);
    // Until the delay is known the equaliser is given no error, so a wrong pairing cannot train
    // it.
    eq.e = {0, 0};
    eq.pe = 0;
    const size_t window = 400;
    // With the default maximum of 100 the search runs once, at the 500th output. Each candidate
    // delay is summed over the same 400 outputs, so the sums compare fairly, and taking the
    // magnitude ignores a constant carrier phase.
    if (delay_ < 0 && received_.size() >= window + static_cast<size_t>(max_delay_)) {
        double best = -1;
        for (int d = 0; d <= max_delay_; ++d) {
            std::complex<double> sum = 0;
            for (size_t i = max_delay_; i < received_.size(); ++i) {
                const float_complex r = received_[i], s = sent_[i - d];
                sum +=
                    std::complex<double>(r.re, r.im) * std::conj(std::complex<double>(s.re, s.im));
            }
            if (std::abs(sum) > best) {
                best = std::abs(sum);
                delay_ = d;
            }
        }
    }
    if (delay_ < 0)
        return false;
    // With 500 symbols recorded and a delay of 12, the output just received belongs to sent_[487].
    const float_complex d = sent_[sent_.size() - 1 - delay_];
    *decision = d;
    eq.e = {d.re - received.re, d.im - received.im};
    const std::complex<double> y(received.re, received.im), w(d.re, d.im);
    // Positive when the received point is turned anticlockwise from the sent one.
    eq.pe = static_cast<float>(std::arg(y * std::conj(w)));
    return true;
}

} // namespace v34test
