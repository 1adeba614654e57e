// The filters of the V.23 and Bell 103 pumps and of the caller-ID receiver,
// printed by the toolkit's table generator into its file (inside its
// extern "C" block); the module reads them through lowspeed/fsk_tables.h.
// Biquad cascades are in the toolkit's section order (a2, b2, a1, b1, b0,
// feedback added), designed from the Butterworth prototype through the
// bilinear transform.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_TOOLS_FSK_TABLES_H
#define MEROVIA_MODEM_CORE_LOWSPEED_TOOLS_FSK_TABLES_H

#include "progress_design.h"
#include "table_design.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

namespace fsk_design
{

using progress_design::cplx;
using table_design::pi;

// Digital poles of a Butterworth low-pass (order) or band-pass (twice the
// order), one of each conjugate pair.
inline std::vector<cplx> upper_poles(int order, bool bandPass, long double f1, long double f2,
                                     long double rate)
{
    std::vector<cplx> all;
    if (bandPass) {
        const long double w1 = 2 * rate * tanl(pi * f1 / rate),
                          w2 = 2 * rate * tanl(pi * f2 / rate);
        const long double w0sq = w1 * w2, bw = w2 - w1;
        for (const cplx &p : progress_design::prototype(order, 0)) {
            const cplx d = std::sqrt(p * p * bw * bw - 4 * w0sq);
            for (const cplx &s : {(p * bw + d) / 2.0L, (p * bw - d) / 2.0L})
                all.push_back((2 * rate + s) / (2 * rate - s));
        }
    } else {
        const long double wc = 2 * rate * tanl(pi * f1 / rate);
        for (const cplx &p : progress_design::prototype(order, 0))
            all.push_back((2 * rate + p * wc) / (2 * rate - p * wc));
    }
    std::vector<cplx> upper;
    for (const cplx &p : all)
        if (p.imag() > 1e-12L)
            upper.push_back(p);
    return upper;
}

// Sections (a2, b2, a1, b1, b0) with gain 1 at `unityHz`: low-pass sections
// have their zeros at -1, band-pass sections one at +1 and one at -1.
inline std::vector<long double> sections(int order, bool bandPass, long double f1, long double f2,
                                         long double rate, long double unityHz)
{
    const std::vector<cplx> poles = upper_poles(order, bandPass, f1, f2, rate);
    const cplx z1 = std::polar(1.0L, -2 * pi * unityHz / rate);
    std::vector<long double> c;
    for (const cplx &p : poles) {
        const long double a1 = 2 * p.real(), a2 = -std::norm(p);
        const long double b0 = 1, b1 = bandPass ? 0 : 2, b2 = bandPass ? -1 : 1;
        const cplx h = (b0 + b1 * z1 + b2 * z1 * z1) / (1.0L - a1 * z1 - a2 * z1 * z1);
        const long double g = 1 / std::abs(h);
        for (long double v : {a2, b2 * g, a1, b1 * g, b0 * g})
            c.push_back(v);
    }
    return c;
}

inline void print(const char *name, const std::vector<long double> &v)
{
    std::printf("\nextern const float %s[%zu];", name, v.size());
    table_design::table(name, static_cast<int>(v.size()), [&](int i) { return v[i]; });
}

inline long double hamming(long double t, long double span)
{
    return 0.54L - 0.46L * cosl(2 * pi * t / span);
}

// Band-pass f1 … f2 of `taps` taps whose centre lies `centre` samples
// back (Hamming window over the taps), gain 1 at the middle of the band.
inline std::vector<long double> fir_bandpass(int taps, long double centre, long double f1,
                                             long double f2, long double rate)
{
    std::vector<long double> h(taps);
    for (int k = 0; k < taps; ++k) {
        const long double n = k - centre;
        const long double ideal =
            fabsl(n) < 1e-12L
                ? 2 * (f2 - f1) / rate
                : (sinl(2 * pi * f2 * n / rate) - sinl(2 * pi * f1 * n / rate)) / (pi * n);
        h[k] = ideal * hamming(k, taps - 1);
    }
    const long double mid = (f1 + f2) / 2;
    cplx sum = 0;
    for (int k = 0; k < taps; ++k)
        sum += h[k] * std::polar(1.0L, -2 * pi * mid * k / rate);
    for (long double &v : h)
        v /= std::abs(sum);
    return h;
}

// The polyphase resampler's prototype at 72000 Hz (90 taps, 9 or 10 phases
// of 10 or 9 taps): a Hamming-windowed sinc low-pass at `cutoff` Hz with a
// sum of 9, so that each of 9 phases has gain 1.
inline std::vector<long double> resampler(long double cutoff)
{
    std::vector<long double> h(90);
    long double sum = 0;
    for (int k = 0; k < 90; ++k) {
        const long double n = k - 44.5L, x = 2 * pi * cutoff * n / 72000;
        h[k] = hamming(k, 89) * sinl(x) / x;
        sum += h[k];
    }
    for (long double &v : h)
        v *= 9 / sum;
    return h;
}

// The V.23 discriminator's interpolator at 7200 Hz: a 15-tap band-limited
// fractional delay of 7 - lag samples, so that its output times the sample
// 7 back is cos(2 pi f lag) for a tone f: positive for the mark of V.23
// and of Bell 202 caller ID, negative for the space, zero at 1700 Hz.
inline std::vector<long double> interpolator()
{
    const long double lag = 7200.0L / (4 * 1700), delay = 7 - lag, fc = 3000.0L / 7200;
    std::vector<long double> h(15);
    for (int k = 0; k < 15; ++k) {
        const long double n = k - delay;
        h[k] = 2 * fc * (fabsl(n) < 1e-12L ? 1 : sinl(2 * pi * fc * n) / (2 * pi * fc * n)) *
               hamming(k - delay + 7, 14);
    }
    cplx sum = 0;
    for (int k = 0; k < 15; ++k)
        sum += h[k] * std::polar(1.0L, -2 * pi * 1700 * k / 7200);
    for (long double &v : h)
        v /= std::abs(sum);
    return h;
}

// A Bell 103 channel filter at 7200 Hz for the demodulator's
// delay-and-multiply: 32 taps centred `delay` + lag samples back, the lag
// an odd number of quarter periods of the channel centre near 9.5 samples.
inline std::vector<long double> channel(long double f1, long double f2, int delay)
{
    const long double quarter = 7200.0L / ((f1 + f2) / 2) / 4;
    const int k = static_cast<int>(std::lround((9.5L / quarter - 1) / 2));
    return fir_bandpass(32, delay + (2 * k + 1) * quarter, f1, f2, 7200);
}

inline void print_fsk_tables()
{
    // V.23 and caller ID.
    print("V23FW_Fir_Coefs", fir_bandpass(50, 24.5L, 950, 2450, 8000));
    print("V23_MRF_COEFS", resampler(4000));
    print("V23RX_ANSWER_INTRP_4", interpolator());
    print("V23RX_IIR_LPF_4", sections(6, false, 1000, 0, 7200, 0));
    print("V23_MTD_BPF", sections(1, true, 1250, 2150, 8000, 1700));
    print("CID_SEIZURE_FILTER", {0.0L, 0.0L, -0.5L, 0.0L, 1.0L});
    print("Mark_Coefs", sections(2, true, 365, 415, 8000, 390));
    print("Space_Coefs", sections(2, true, 425, 475, 8000, 450));
    // Bell 103.
    print("B103_HI_IIR_BPF", sections(4, true, 1925, 2325, 8000, 2125));
    print("B103_LO_IIR_BPF", sections(4, true, 970, 1370, 8000, 1170));
    print("B103_MRF_FILT", resampler(4000));
    print("B103_CHAN_HI_INTRP", channel(1925, 2325, 6));
    print("B103_CHAN_LO_INTRP", channel(970, 1370, 5));
    print("B103_IIR_LPF", sections(6, false, 450, 0, 7200, 0));
    // The Bell 103 AGC on the pump's scale (the line's samples / 4000,
    // where 0 dBm0 is RMS 4): RMS 1 out, on above RMS 0.02 (-46 dBm0) and
    // off below 0.0125 (-50 dBm0).
    print("AGCb103_STAY", {0.99L, 0.99L});
    std::printf("\nextern const AGC_CFG AGCb103_CFG;\n"
                "const AGC_CFG AGCb103_CFG = {1.0f, 0.02f, 0.0125f, 100.0f, 0.01f, 36, {0, 0, 0},\n"
                "                             AGCb103_STAY, {0.2f, 0.5f}, 0.1f};\n");
}

} // namespace fsk_design

#endif
