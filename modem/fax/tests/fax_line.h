// The fax tests' telephone line between two modems, on whole recordings of
// 16-bit samples at 8000 Hz: a fixed band-limiting filter with echoes
// (intersymbol interference), a carrier offset, a sample clock off by some
// parts per million, a loss and seeded white noise at a set
// signal-to-noise ratio (spandsp's awgn), in that order.  Also spandsp's
// bit-error tester and the packing of bits into the modems' symbols.
#ifndef MEROVIA_MODEM_FAX_TESTS_FAX_LINE_H
#define MEROVIA_MODEM_FAX_TESTS_FAX_LINE_H

#include <spandsp.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fax_line
{

struct LineConditions {
    double lossDb = 0;
    double snrDb = 0; // 0: no noise
    bool isi = false;
    double offsetHz = 0;
    double clockPpm = 0;
    int seed = 1;
    std::string name() const
    {
        std::string n = "loss " + std::to_string(static_cast<int>(lossDb)) + " dB";
        if (snrDb > 0)
            n += ", SNR " + std::to_string(static_cast<int>(snrDb)) + " dB";
        if (isi)
            n += ", ISI";
        if (offsetHz != 0)
            n += ", " + std::to_string(static_cast<int>(offsetHz)) + " Hz";
        if (clockPpm != 0)
            n += ", " + std::to_string(static_cast<int>(clockPpm)) + " ppm";
        return n;
    }
};

// The telephone-band echo path: a direct path and three small echoes.
const double kIsiTaps[] = {0.9, 0.0, 0.25, -0.12, 0.0, 0.06};

// Power in dBm0 (spandsp's scale) over the samples above silence.
inline double level_dbm0(const std::vector<double> &x)
{
    double sum = 0;
    long n = 0;
    for (double v : x)
        if (std::fabs(v) > 8) {
            sum += v * v;
            ++n;
        }
    if (n == 0)
        return -100;
    return 10 * std::log10(sum / n / (32767.0 * 32767.0)) + 6.16;
}

inline std::vector<int16_t> pass(const std::vector<int16_t> &in, const LineConditions &c)
{
    std::vector<double> x(in.begin(), in.end());
    if (c.isi) {
        std::vector<double> y(x.size(), 0.0);
        const int taps = sizeof kIsiTaps / sizeof kIsiTaps[0];
        for (size_t n = 0; n < x.size(); ++n)
            for (int k = 0; k < taps && k <= static_cast<int>(n); ++k)
                y[n] += kIsiTaps[k] * x[n - k];
        x.swap(y);
    }
    if (c.offsetHz != 0) {
        // The analytic signal by a windowed Hilbert transformer, shifted.
        const int half = 64;
        std::vector<double> y(x.size(), 0.0);
        for (size_t n = 0; n < x.size(); ++n) {
            double h = 0;
            for (int k = 1; k <= half; k += 2) {
                const double w = 0.54 + 0.46 * std::cos(M_PI * k / (half + 1));
                const double g = 2 / (M_PI * k) * w;
                const double ahead = n + k < x.size() ? x[n + k] : 0;
                const double behind = n >= static_cast<size_t>(k) ? x[n - k] : 0;
                h += g * (behind - ahead);
            }
            const double a = 2 * M_PI * c.offsetHz * n / 8000.0;
            y[n] = x[n] * std::cos(a) - h * std::sin(a);
        }
        x.swap(y);
    }
    if (c.clockPpm != 0) {
        // Windowed-sinc interpolation at the far end's sample instants.
        const double ratio = 1 + c.clockPpm * 1e-6;
        const int half = 16;
        std::vector<double> y;
        for (double t = 0; t < x.size() - half - 1; t += ratio) {
            const long base = static_cast<long>(t);
            const double f = t - base;
            double s = 0;
            for (int k = -half + 1; k <= half; ++k) {
                const long i = base + k;
                if (i < 0)
                    continue;
                const double d = k - f;
                const double sinc = std::fabs(d) < 1e-12 ? 1 : std::sin(M_PI * d) / (M_PI * d);
                const double w = 0.5 + 0.5 * std::cos(M_PI * d / half);
                s += x[i] * sinc * w;
            }
            y.push_back(s);
        }
        x.swap(y);
    }
    const double loss = std::pow(10.0, -c.lossDb / 20);
    for (double &v : x)
        v *= loss;
    if (c.snrDb > 0) {
        awgn_state_t *noise =
            awgn_init_dbm0(nullptr, c.seed, static_cast<float>(level_dbm0(x) - c.snrDb));
        for (double &v : x)
            v += awgn(noise);
        awgn_free(noise);
    }
    std::vector<int16_t> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const long v = std::lround(x[i]);
        out[i] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
    }
    return out;
}

// spandsp's bit-error tester: its pattern as the source, and its checker.
class Bert
{
  public:
    Bert()
        : tx_(bert_init(nullptr, 0, BERT_PATTERN_ITU_O152_11, 130, 20)),
          rx_(bert_init(nullptr, 0, BERT_PATTERN_ITU_O152_11, 130, 20))
    {
    }
    ~Bert()
    {
        bert_free(tx_);
        bert_free(rx_);
    }
    Bert(const Bert &) = delete;
    Bert &operator=(const Bert &) = delete;
    int get() { return bert_get_bit(tx_); }
    void put(int bit) { bert_put_bit(rx_, bit); }
    bert_results_t results() const
    {
        bert_results_t r;
        bert_result(rx_, &r);
        return r;
    }

  private:
    bert_state_t *tx_;
    bert_state_t *rx_;
};

// Bits into symbols of `bits` bits and back, the earliest bit the most
// significant (the interface layer's packing).
inline int16_t pack(const std::function<int()> &bit, int bits)
{
    int v = 0;
    for (int i = 0; i < bits; ++i)
        v = (v << 1) | (bit() & 1);
    return static_cast<int16_t>(v);
}

inline void unpack(int16_t symbol, int bits, const std::function<void(int)> &sink)
{
    for (int i = bits - 1; i >= 0; --i)
        sink((symbol >> i) & 1);
}

} // namespace fax_line

#endif
