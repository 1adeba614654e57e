// Design of the V.34 pump's signal tables (build-time code of the table
// generator, not module code): the transmit pulse and its matched receive
// copy, the 9600 Hz interpolation pulse, the cosine tables and the
// pre-emphasis filters.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_TOOLS_SIGNAL_DESIGN_H
#define MEROVIA_MODEM_CORE_V34PUMP_TOOLS_SIGNAL_DESIGN_H

#include "../../lowspeed/tools/table_design.h"

#include <cmath>
#include <vector>

namespace signal_design
{

using table_design::pi;

// Magnitude response of a pulse h sampled at `per` points per symbol
// period, at f symbol rates, relative to its sum.
inline long double response(const std::vector<long double> &h, int per, long double f)
{
    long double re = 0, im = 0, dc = 0;
    for (size_t j = 0; j < h.size(); ++j) {
        const long double a = 2 * pi * f * static_cast<long double>(j) / per;
        re += h[j] * cosl(a);
        im += h[j] * sinl(a);
        dc += h[j];
    }
    return sqrtl(re * re + im * im) / fabsl(dc);
}

// Monotone piecewise cubic through (x[i], y[i]) (Fritsch and Carlson).
struct MonotoneCurve {
    std::vector<long double> x, y, m;
    void fit()
    {
        const size_t n = x.size();
        std::vector<long double> d(n - 1);
        for (size_t i = 0; i + 1 < n; ++i)
            d[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
        m.assign(n, 0);
        m[0] = d[0];
        m[n - 1] = d[n - 2];
        for (size_t i = 1; i + 1 < n; ++i)
            m[i] = d[i - 1] * d[i] <= 0 ? 0 : (d[i - 1] + d[i]) / 2;
        for (size_t i = 0; i + 1 < n; ++i) {
            if (d[i] == 0) {
                m[i] = m[i + 1] = 0;
                continue;
            }
            const long double a = m[i] / d[i], b = m[i + 1] / d[i], s = a * a + b * b;
            if (s > 9) {
                const long double t = 3 / sqrtl(s);
                m[i] = t * a * d[i];
                m[i + 1] = t * b * d[i];
            }
        }
    }
    long double operator()(long double t) const
    {
        if (t <= x.front())
            return y.front();
        size_t i = 0;
        while (i + 2 < x.size() && t > x[i + 1])
            ++i;
        const long double h = x[i + 1] - x[i], u = (t - x[i]) / h;
        const long double h00 = (1 + 2 * u) * (1 - u) * (1 - u), h10 = u * (1 - u) * (1 - u);
        const long double h01 = u * u * (3 - 2 * u), h11 = u * u * (u - 1);
        return h00 * y[i] + h10 * h * m[i] + h01 * y[i + 1] + h11 * h * m[i + 1];
    }
};

// Tukey window over |t| <= half: flat to `flat`, a cosine taper beyond.
inline long double tukey(long double t, long double flat, long double half)
{
    const long double a = fabsl(t);
    if (a <= flat)
        return 1;
    if (a >= half)
        return 0;
    return 0.5L * (1 + cosl(pi * (a - flat) / (half - flat)));
}

// A symmetric pulse of `symbols` symbol periods at `per` points per symbol
// (entries 0 … symbols × per, centred on the middle one) from a real
// magnitude response M(f), f in symbol rates, zero from fmax on.
template <class Magnitude>
std::vector<long double> pulse(int symbols, int per, long double fmax, const Magnitude &M)
{
    const int n = symbols * per, centre = n / 2, steps = 6000;
    const long double df = fmax / steps;
    std::vector<long double> mag(steps + 1);
    for (int i = 0; i <= steps; ++i)
        mag[i] = M(df * i) * (i == 0 || i == steps ? 0.5L : 1.0L);
    std::vector<long double> h(n + 1);
    for (int j = 0; j <= centre; ++j) {
        const long double t = static_cast<long double>(j - centre) / per;
        // cos(2π f t) by rotation along f.
        const long double c1 = cosl(2 * pi * df * t), s1 = sinl(2 * pi * df * t);
        long double c = 1, s = 0, sum = 0;
        for (int i = 0; i <= steps; ++i) {
            sum += mag[i] * c;
            const long double cn = c * c1 - s * s1;
            s = s * c1 + c * s1;
            c = cn;
        }
        h[j] = h[n - j] = sum * tukey(t, symbols / 4.0L, symbols / 2.0L);
    }
    return h;
}

// The transmit pulse, 32 symbols at 160 points (5121 entries, centre 2560):
// a root-Nyquist-like low-pass whose response meets its figures at 0.45,
// 0.5, 0.55 and 0.6 of the symbol rate; the knots of its response in dB are
// corrected until the measured pulse meets them.
inline std::vector<long double> transmit_pulse()
{
    const long double f[] = {0.45L, 0.5L, 0.55L, 0.6L};
    const long double want[] = {-0.2L, -3.4L, -19.3L, -45.5L};
    MonotoneCurve dB;
    dB.x = {0, 0.40L, 0.45L, 0.5L, 0.55L, 0.6L, 0.65L, 0.70L, 0.75L};
    dB.y = {0, 0, -0.2L, -3.4L, -19.3L, -45.5L, -75, -110, -160};
    std::vector<long double> h;
    for (int round = 0; round < 6; ++round) {
        dB.fit();
        h = pulse(32, 160, 0.75L,
                  [&](long double v) { return powl(10, dB(v) / 20) * (v < 0.75L ? 1 : 0); });
        for (int k = 0; k < 4; ++k)
            dB.y[2 + k] += want[k] - 20 * log10l(response(h, 160, f[k]));
    }
    return h;
}

// Modified Bessel function of order 0, by its series.
inline long double bessel_i0(long double x)
{
    long double sum = 1, term = 1;
    for (int k = 1; k < 80; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// The 9600 Hz pulse, 64 symbols at 159 points (10177 entries, centre
// 5088): a raised-cosine Nyquist pulse of roll-off 0.1125 under a Kaiser
// window (beta 5) over its span, which keeps its zeros at the other symbol
// instants: -6 dB at half the symbol rate, -32 dB at 0.55 and below -73 dB
// from 0.575.
inline std::vector<long double> nyquist_pulse()
{
    const int per = 159, n = 64 * per, centre = n / 2;
    const long double beta = 0.1125L, kaiser = 5;
    std::vector<long double> h(n + 1);
    for (int j = 0; j <= n; ++j) {
        const long double t = static_cast<long double>(j - centre) / per;
        const long double sinc = j == centre ? 1 : sinl(pi * t) / (pi * t);
        const long double d = 1 - 4 * beta * beta * t * t;
        const long double rc = fabsl(d) < 1e-12L ? pi / 4 : cosl(pi * beta * t) / d;
        const long double u = static_cast<long double>(j - centre) / centre;
        const long double w = bessel_i0(kaiser * sqrtl(fmaxl(0, 1 - u * u))) / bessel_i0(kaiser);
        h[j] = sinc * rc * w;
    }
    return h;
}

// Pre-emphasis filters: outer, inner and centre taps of the ten filters
// of each of the six symbol rates 2400, 2743, 2800, 3000, 3200, 3429.
const double kPreEmphasis[6][10][3] = {
    {{-0.01445678, -0.052392375, 1.0023788},
     {-0.021574648, -0.1083345, 1.0009633},
     {-0.023273055, -0.17100719, 1.0366144},
     {-0.018705714, -0.22347334, 1.0151119},
     {-0.011018077, -0.27715576, 1.0184388},
     {0.019472897, -0.07125888, 1.0382524},
     {0.039451305, -0.14157043, 1.0744548},
     {0.058823809, -0.20713969, 1.0918818},
     {0.078590512, -0.27175111, 1.1191789},
     {0.09844631, -0.33448523, 1.1478302}},
    {{-0.0082290601, -0.05437436, 1.0007838},
     {-0.011619565, -0.1096029, 1.0043616},
     {-0.010722424, -0.1636606, 1.0040842},
     {-0.0063241208, -0.21561959, 1.0037518},
     {0.00080041843, -0.26776612, 1.0151958},
     {0.015289524, -0.050874285, 1.0244172},
     {0.03130991, -0.10217658, 1.044818},
     {0.047850002, -0.15322119, 1.0621339},
     {0.064756349, -0.20355397, 1.0773444},
     {0.080734305, -0.24924307, 1.0754722}},
    {{-0.0074769231, -0.054171793, 0.99879575},
     {-0.010360145, -0.10867464, 0.99988842},
     {-0.0092396345, -0.16256525, 1.002861},
     {-0.0047467006, -0.21421319, 1.0034858},
     {0.0023526971, -0.260261, 0.99321824},
     {0.01476, -0.048252381, 1.0203686},
     {0.030197298, -0.096828826, 1.0366172},
     {0.046107627, -0.14508051, 1.049733},
     {0.062342063, -0.19257778, 1.0607349},
     {0.078228675, -0.23733971, 1.0627258}},
    {{-0.0052666669, -0.052977778, 0.99173421},
     {-0.0066362317, -0.10485797, 0.98453045},
     {-0.0046268292, -0.15494025, 0.97827989},
     {0.00019441625, -0.20189138, 0.9691878},
     {0.0071425, -0.24381626, 0.9534179},
     {0.013240952, -0.040574286, 1.0085429},
     {0.026755357, -0.080475003, 1.0036795},
     {0.040738657, -0.12031092, 1.0051656},
     {0.055373017, -0.16061428, 1.012558},
     {0.069271326, -0.1974103, 1.0029522}},
    {{-0.0035965217, -0.052265216, 1.0019904},
     {-0.003848485, -0.10525303, 1.0142038},
     {-0.00094113924, -0.15298735, 0.99214238},
     {0.0044691488, -0.19952127, 0.98353672},
     {0.011943555, -0.24332444, 0.97598177},
     {0.012225961, -0.035082694, 1.009251},
     {0.025055045, -0.070650458, 1.0130541},
     {0.038626317, -0.10705263, 1.0213772},
     {0.052204132, -0.1422314, 1.0170678},
     {0.065911628, -0.17657132, 1.010662}},
    {{-0.0019710527, -0.050679825, 1.0032386},
     {-0.00090751878, -0.099549621, 0.99095339},
     {0.0028651613, -0.14740001, 0.98705679},
     {0.0089732241, -0.19223715, 0.97729892},
     {0.016956422, -0.23381652, 0.96539402},
     {0.011228846, -0.03005, 1.0016741},
     {0.022920184, -0.060387157, 0.99774402},
     {0.035510618, -0.092113271, 1.0069319},
     {0.048189074, -0.1230832, 1.0026042},
     {0.061524, -0.1547464, 1.0031033}},
};

} // namespace signal_design

#endif
