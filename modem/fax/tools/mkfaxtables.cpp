// Writes, as a C++ source file on standard output, the fax blocks' tables:
// the quarter-wave sine and cosine, the arctangent, the set-bit counts, the
// coefficients of the two 9/10 resampling filters (8000 to 7200 samples per
// second on receive, 7200 to 8000 on transmit), the tone detector's window
// and the V.21 receiver's filters.  The resampling filters share the
// toolkit generator's windowed-sinc design.
#include "../../core/lowspeed/tools/table_design.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

using table_design::pi;
using table_design::table;

// The V.29 equaliser's starting gain: a signal at the gain control's 0.45
// comes out of the matched taps on the grid of the constellation (points 3
// and 5 on the axes).
const long double V29RX_FSE_SCALE = 3.3L;
// The V.27ter equaliser's: on the circle of radius 3, with twice the
// samples a symbol.
const long double V27RX_FSE_SCALE = 1.4L;
// The V.17 equaliser's: the training points (magnitude sqrt 40) on their
// grid.
const long double V17RX_FSE_SCALE = 5.7L;

namespace
{

// A polyphase filter of `total` taps over `phases` phases: the window spans
// the taps' centres, so the prototype is symmetric about (total - 1) / 2.
std::function<long double(int)> polyphase(int total, int phases, long double centre)
{
    return [=](int i) {
        const long double t = i + 0.5L;
        return table_design::blackman(t, total) *
               table_design::sinc_lowpass(i - (total - 1) / 2.0L, phases, centre);
    };
}

// The tone detector's window: Blackman over N taps scaled to unit DC gain,
// so the band-pass built from it passes its tone at unit gain.
std::vector<long double> tone_window(int N)
{
    std::vector<long double> w(N);
    long double sum = 0;
    for (int i = 0; i < N; ++i)
        sum += w[i] = table_design::blackman(i + 1, N + 1);
    for (long double &v : w)
        v /= sum;
    return w;
}

// The V.21 discriminator's band-pass: a 15-tap least-squares fit, at 7200
// samples per second, to a delay of D samples with a phase offset phi in
// the pass band around the channel's centre and to zero in the stop bands.
// With the discriminator lag `lag`, the offset makes the low-passed
// product y(n) x(n - lag) the sine of (w - wc)(D - lag): zero at the
// centre, positive toward the space tone; `gain` scales it against the
// demodulator's dead zone.
std::vector<long double> v21_band_pass(long double centre, int lag, long double gain)
{
    const int N = 15, grid = 2000;
    const long double rate = 7200, D = 12, pass = 320, stop = 800, stopWeight = 0.5L;
    const long double wc = 2 * pi * centre / rate;
    const long double phi = pi / 2 + wc * (D - lag);
    std::vector<std::vector<long double>> A(N, std::vector<long double>(N + 1, 0));
    for (int g = 0; g <= grid; ++g) {
        const long double f = rate / 2 * g / grid, w = 2 * pi * f / rate;
        const long double off = fabsl(f - centre);
        long double weight = 0;
        std::complex<long double> want = 0;
        if (off <= pass) {
            weight = 1;
            want = std::polar(1.0L, phi - w * D);
        } else if (off >= stop) {
            weight = stopWeight;
        }
        if (weight == 0)
            continue;
        for (int k = 0; k < N; ++k) {
            for (int l = 0; l < N; ++l)
                A[k][l] += weight * cosl(w * (k - l));
            A[k][N] += weight * std::real(std::polar(1.0L, w * k) * want);
        }
    }
    // Gaussian elimination with partial pivoting.
    for (int c = 0; c < N; ++c) {
        int p = c;
        for (int r = c + 1; r < N; ++r)
            if (fabsl(A[r][c]) > fabsl(A[p][c]))
                p = r;
        std::swap(A[c], A[p]);
        for (int r = 0; r < N; ++r)
            if (r != c) {
                const long double m = A[r][c] / A[c][c];
                for (int k = c; k <= N; ++k)
                    A[r][k] -= m * A[c][k];
            }
    }
    std::vector<long double> h(N);
    for (int k = 0; k < N; ++k)
        h[k] = gain * A[k][N] / A[k][k];
    return h;
}

// Three Butterworth sections (6th order) by the bilinear transform, in the
// cascade's c0 ... c4 order: -a2, b2, -a1, b1, b0.
std::vector<long double> butterworth6(long double cutoff, long double rate)
{
    std::vector<long double> c;
    const long double K = tanl(pi * cutoff / rate);
    for (int k = 0; k < 3; ++k) {
        const long double damping = 2 * cosl(pi * (2 * k + 1) / 12);
        const long double den = 1 + damping * K + K * K;
        const long double b0 = K * K / den, a1 = 2 * (K * K - 1) / den,
                          a2 = (1 - damping * K + K * K) / den;
        c.insert(c.end(), {-a2, b0, -a1, 2 * b0, b0});
    }
    return c;
}

// A root-raised-cosine pulse of roll-off `beta` at t symbols from its
// centre, unit peak for beta 0.
long double rrc(long double t, long double beta)
{
    const long double eps = 1e-9L;
    if (fabsl(t) < eps)
        return 1 - beta + 4 * beta / pi;
    if (fabsl(fabsl(4 * beta * t) - 1) < eps)
        return beta / sqrtl(2) *
               ((1 + 2 / pi) * sinl(pi / (4 * beta)) + (1 - 2 / pi) * cosl(pi / (4 * beta)));
    return (sinl(pi * t * (1 - beta)) + 4 * beta * t * cosl(pi * t * (1 + beta))) /
           (pi * t * (1 - 16 * beta * beta * t * t));
}

// A QAM pulse shaper's modulated filter over `symbols` symbols at `phases`
// phases a symbol, phase q of symbol age k at entry q + k * phases: the
// pulse times the cosine (or sine) of the carrier's turn since the
// symbol's start, `cycles` carrier cycles a symbol.
std::function<long double(int)> shaper(int symbols, int phases, long double beta,
                                       long double cycles, bool sine)
{
    const int taps = symbols * phases;
    return [=](int i) {
        const long double t = (i - (taps - 1) / 2.0L) / phases;
        const long double a = 2 * pi * cycles * i / phases;
        return rrc(t, beta) * (sine ? sinl(a) : cosl(a));
    };
}

// An equaliser's starting taps: the matched pulse of a shaper, `sps`
// samples a symbol, on the carrier (`turn` of a cycle a sample), scaled so
// that a signal at the gain control's level comes out on the constellation.
std::function<long double(int)> matched(int taps, int sps, long double beta, long double turn,
                                        long double scale, bool sine)
{
    return [=](int i) {
        const long double t = (i - (taps - 1) / 2.0L) / sps;
        const long double a = 2 * pi * turn * i;
        return scale * rrc(t, beta) * (sine ? sinl(a) : cosl(a));
    };
}

// The timing recovery's band-edge filter: resonators (radius 127/128) at
// the two band edges, then the symbol-rate resonator (radius 15/16) at
// `baud` Hz, at `rate` samples per second, in the order extract_baud reads.
std::vector<long double> band_edge(long double low, long double high, long double baud,
                                   long double rate)
{
    const long double r = 127.0L / 128, r2 = r * r, p = 15.0L / 16;
    const long double wl = 2 * pi * low / rate, wh = 2 * pi * high / rate,
                      wb = 2 * pi * baud / rate;
    return {-2 * r * cosl(wl),
            r2,
            -2 * r * cosl(wh),
            r2,
            r * cosl(wl),
            r * sinl(wl),
            r * cosl(wh),
            r * sinl(wh),
            (1 - p) * 31 / 32,
            2 * p * cosl(wb),
            p * p};
}

// The 16 points of V.29 (absolute phase j * 45 degrees, j = 0 ... 7, low
// amplitude for index j, high for j + 8): 3 and 5 on the axes, sqrt 2 and
// 3 sqrt 2 on the diagonals.
long double v29_point(int index, bool quadrature)
{
    const int j = index & 7;
    const bool high = index & 8;
    const long double amplitude = (j & 1) ? (high ? 3 * sqrtl(2) : sqrtl(2)) : (high ? 5 : 3);
    const long double a = pi / 4 * j;
    const long double v = amplitude * (quadrature ? sinl(a) : cosl(a));
    return fabsl(v) < 1e-12L ? 0 : v;
}

// The eight points of V.27ter on a circle of radius 3, absolute phase j *
// 45 degrees (2400 bit/s uses every second one).
long double v27_point(int j, bool quadrature)
{
    const long double a = pi / 4 * j;
    const long double v = 3 * (quadrature ? sinl(a) : cosl(a));
    return fabsl(v) < 1e-12L ? 0 : v;
}

std::function<long double(int)> from(const std::vector<long double> &v)
{
    return [v](int i) { return v[i]; };
}

int set_bits(int i)
{
    int n = 0;
    for (; i; i >>= 1)
        n += i & 1;
    return n;
}

} // namespace

// A high-pass of N taps (N odd) at 8000 samples per second: an impulse
// less a Hamming-windowed low-pass of unit DC gain, so DC is a true zero.
std::vector<long double> high_pass(int N, long double cutoff)
{
    std::vector<long double> h(N);
    long double sum = 0;
    for (int i = 0; i < N; ++i) {
        const long double w = 0.54L - 0.46L * cosl(2 * pi * i / (N - 1));
        sum += h[i] = w * table_design::sinc_lowpass(i - (N - 1) / 2, 1, cutoff / 4000);
    }
    for (int i = 0; i < N; ++i)
        h[i] = (i == (N - 1) / 2 ? 1 : 0) - h[i] / sum;
    return h;
}

int main()
{
    std::printf("// Written by tools/mkfaxtables.cpp; do not edit.\n"
                "#include \"blocks/fax_tables.h\"\n\n"
                "namespace faxdsp\n{\n");
    table("QRK_cos_table", 256, [](int j) { return cosl(j * pi / 510); });
    table("QRK_sin_table", 256, [](int j) { return sinl(j * pi / 510); });
    table("QRK_atan_table", 257, [](int i) { return atanl((i < 256 ? i : 255) / 255.0L); });
    std::printf("\nconst int16_t QRK_xor_table[256] = {\n");
    for (int i = 0; i < 256; ++i)
        std::printf("%s%d,%s", i % 16 == 0 ? "    " : "", set_bits(i), i % 16 == 15 ? "\n" : " ");
    std::printf("};\n");
    // Receive: cut-off at the 3600 Hz band edge of the 7200 stream.
    table("MRF_COEFFS", 270, polyphase(270, 9, 0.9L));
    // Transmit: the same cut-off removes the images of the 7200 stream.
    table("MRF_TX_COEFFS", 300, polyphase(300, 10, 1.0L));
    table("ToneLPF", 53, from(tone_window(53)));
    // Both ways at 72000 samples per second: cut-off 3000 Hz, gain 10.
    table("V21_MRF_FILT", 360, polyphase(360, 10, 3000.0L / 3600));
    table("V21RX_CHAN2_INTRP", 15, from(v21_band_pass(1750, 6, 0.5)));
    table("V21RX_CHAN1_INTRP", 15, from(v21_band_pass(1080, 5, 0.5)));
    table("V21RX_IIR_LPF", 15, from(butterworth6(240, 7200)));
    // V.29: 2400 baud on 1700 Hz at 7200 samples per second.
    table("V29RX_MRF_FILT", 270, polyphase(270, 9, 0.9L));
    table("V29RX_SRE_FILT", 181, [](int i) {
        return table_design::blackman(i, 180) * table_design::sinc_lowpass(i - 90, 10, 1.0645829L);
    });
    table("V29RX_XB_COFFS", 11, from(band_edge(500, 2900, 2400, 7200)));
    table("V29RX_XCLOCK", 3, [](int k) { return cosl(2 * pi * k / 3); });
    table("V29RX_YCLOCK", 3, [](int k) { return sinl(2 * pi * k / 3); });
    table("V29RX_FSE_IFILT", 50, matched(50, 3, 0.5L, 1700.0L / 7200, V29RX_FSE_SCALE, false));
    table("V29RX_FSE_QFILT", 50, matched(50, 3, 0.5L, 1700.0L / 7200, V29RX_FSE_SCALE, true));
    table("V29RX_CRR_TABLE", 72, [](int j) { return 2 * pi * j / 72; });
    table("V29_POINT_I", 16, [](int j) { return v29_point(j, false); });
    table("V29_POINT_Q", 16, [](int j) { return v29_point(j, true); });
    table("V29TX_ROT_COS", 24, [](int j) { return cosl(2 * pi * j / 24); });
    table("V29TX_ROT_SIN", 24, [](int j) { return sinl(2 * pi * j / 24); });
    table("V29TX_PPS_COS", 72, shaper(24, 3, 0.5L, 1700.0L / 2400, false));
    table("V29TX_PPS_SIN", 72, shaper(24, 3, 0.5L, 1700.0L / 2400, true));
    // V.27ter: 1600 baud (4800 bit/s) at 9600 samples per second and 1200
    // baud (2400 bit/s) at 7200 on receive, six samples a symbol; 1800 Hz.
    table("V27RX_MRF_FILT_4800", 180, polyphase(180, 6, 0.9L));
    table("V27RX_MRF_FILT_2400", 270, polyphase(270, 9, 0.9L));
    table("V27RX_SRE_FILT", 181, [](int i) {
        return table_design::blackman(i, 180) * table_design::sinc_lowpass(i - 90, 10, 1.0645829L);
    });
    table("V27RX_XB_COFFS_4800", 11, from(band_edge(1000, 2600, 1600, 9600)));
    table("V27RX_XB_COFFS_2400", 11, from(band_edge(1200, 2400, 1200, 7200)));
    table("V27RX_XCLOCK", 6, [](int k) { return cosl(2 * pi * k / 6); });
    table("V27RX_YCLOCK", 6, [](int k) { return sinl(2 * pi * k / 6); });
    table("V27RX_FSE_IFILT_4800", 48, matched(48, 6, 0.5L, 1800.0L / 9600, V27RX_FSE_SCALE, false));
    table("V27RX_FSE_QFILT_4800", 48, matched(48, 6, 0.5L, 1800.0L / 9600, V27RX_FSE_SCALE, true));
    table("V27RX_FSE_IFILT_2400", 48, matched(48, 6, 0.5L, 1800.0L / 7200, V27RX_FSE_SCALE, false));
    table("V27RX_FSE_QFILT_2400", 48, matched(48, 6, 0.5L, 1800.0L / 7200, V27RX_FSE_SCALE, true));
    table("V27RX_CRR_TABLE", 16, [](int j) { return 2 * pi * j / 16; });
    table("V27_POINT_I", 8, [](int j) { return v27_point(j, false); });
    table("V27_POINT_Q", 8, [](int j) { return v27_point(j, true); });
    table("V27TX_ROT_COS", 8, [](int j) { return v27_point(j, false) / 3; });
    table("V27TX_ROT_SIN", 8, [](int j) { return v27_point(j, true) / 3; });
    table("V27TX_PPS_COS_4800", 108, shaper(12, 9, 0.5L, 1800.0L / 1600, false));
    table("V27TX_PPS_SIN_4800", 108, shaper(12, 9, 0.5L, 1800.0L / 1600, true));
    table("V27TX_PPS_COS_2400", 72, shaper(12, 6, 0.5L, 1800.0L / 1200, false));
    table("V27TX_PPS_SIN_2400", 72, shaper(12, 6, 0.5L, 1800.0L / 1200, true));
    // V.17: 2400 baud on 1800 Hz at 7200 samples per second; the training
    // points A, B, C and D on the grid of the 14400 bit/s constellation.
    table("V17TX_PPS_COS", 72, shaper(24, 3, 0.25L, 1800.0L / 2400, false));
    table("V17TX_PPS_SIN", 72, shaper(24, 3, 0.25L, 1800.0L / 2400, true));
    table("MRFv17_COFFS", 360, polyphase(360, 9, 0.9L));
    table("V17RX_XB_COFFS", 11, from(band_edge(600, 3000, 2400, 7200)));
    table("V17RX_FSE_IFILT", 50, matched(50, 3, 0.25L, 1800.0L / 7200, V17RX_FSE_SCALE, false));
    table("V17RX_FSE_QFILT", 50, matched(50, 3, 0.25L, 1800.0L / 7200, V17RX_FSE_SCALE, true));
    table("V17RX_CRR_TABLE", 4, [](int j) { return 2 * pi * j / 4; });
    table("V17_TRAIN_I", 4, from({-6, 2, 6, -2}));
    table("V17_TRAIN_Q", 4, from({-2, -6, 2, 6}));
    // The engine's receive filters: V.21 channel 2 clear of the calling
    // tone at 1100 Hz; every signal clear of DC and mains hum.
    table("V21HiPassCoefs", 51, from(high_pass(51, 1375)));
    table("faxHpfFirCoeffs", 141, from(high_pass(141, 180)));
    std::printf("\n} // namespace faxdsp\n");
    return 0;
}
