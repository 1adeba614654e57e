// Design routines of the call-progress and DTMF tables (build-time code,
// not module code): second-order notches, and band-pass and low-pass IIR
// filters from the Butterworth and Chebyshev prototypes through the
// bilinear transform, as direct-form polynomials with a0 = 1 first.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_TOOLS_PROGRESS_DESIGN_H
#define MEROVIA_MODEM_CORE_LOWSPEED_TOOLS_PROGRESS_DESIGN_H

#include "table_design.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

namespace progress_design
{

using cplx = std::complex<long double>;
using poly = std::vector<long double>;

// "extern const double NAME[COUNT] = {...};" with every digit a double
// keeps: the call-progress filters run in double precision.
inline void doubles(const char *name, const poly &v)
{
    std::printf("\nextern const double %s[%zu] = {\n", name, v.size());
    for (size_t i = 0; i < v.size(); ++i)
        std::printf("%s%.17g,%s", i % 4 == 0 ? "    " : "", static_cast<double>(v[i]),
                    i % 4 == 3 || i + 1 == v.size() ? "\n" : " ");
    std::printf("};\n");
}

// Coefficients b, a1, a2 of the notch w = x + a1 w1 + a2 w2,
// y = w + b w1 + w2: zeros on the unit circle at f, poles at radius r.
inline poly notch(long double f, long double rate, long double r)
{
    const long double c = cosl(2 * table_design::pi * f / rate);
    return {-2 * c, 2 * r * c, -r * r};
}

// Poles of the normalised low-pass prototype, cut-off (-3 dB) at 1 rad/s;
// ripple 0 gives Butterworth, else Chebyshev type I with that ripple in dB.
inline std::vector<cplx> prototype(int order, long double rippleDb)
{
    std::vector<cplx> p;
    const long double pi = table_design::pi;
    if (rippleDb <= 0) {
        for (int k = 0; k < order; ++k) {
            const long double t = pi * (2 * k + 1 + order) / (2 * order);
            p.emplace_back(cosl(t), sinl(t));
        }
        return p;
    }
    const long double eps = sqrtl(powl(10.0L, rippleDb / 10) - 1);
    const long double mu = asinhl(1 / eps) / order;
    // Scaled so that the response is 3 dB down at 1 rad/s, not at the
    // ripple's edge.
    const long double edge3 = coshl(acoshl(1 / eps) / order);
    for (int k = 0; k < order; ++k) {
        const long double t = pi * (2 * k + 1) / (2 * order);
        p.emplace_back(-sinhl(mu) * sinl(t) / edge3, coshl(mu) * cosl(t) / edge3);
    }
    return p;
}

inline poly expand(const std::vector<cplx> &roots)
{
    std::vector<cplx> c{1};
    for (const cplx &r : roots) {
        c.push_back(0);
        for (size_t i = c.size() - 1; i > 0; --i)
            c[i] -= r * c[i - 1];
    }
    poly out;
    for (const cplx &v : c)
        out.push_back(v.real());
    return out;
}

inline cplx response(const poly &b, const poly &a, long double f, long double rate)
{
    const cplx z1 = std::polar(1.0L, -2 * table_design::pi * f / rate);
    cplx num = 0, den = 0, zk = 1;
    for (size_t k = 0; k < b.size() || k < a.size(); ++k, zk *= z1) {
        if (k < b.size())
            num += b[k] * zk;
        if (k < a.size())
            den += a[k] * zk;
    }
    return num / den;
}

struct Filter {
    poly b; // feed-forward b0 …
    poly a; // feedback a0 = 1, a1 …
};

// Band-pass f1 … f2 Hz of twice the prototype's order, gain 1 (Butterworth)
// or the ripple's trough (Chebyshev, even order) at the geometric centre.
inline Filter bandpass(int order, long double rippleDb, long double f1, long double f2,
                       long double rate)
{
    const long double pi = table_design::pi;
    const long double w1 = 2 * rate * tanl(pi * f1 / rate), w2 = 2 * rate * tanl(pi * f2 / rate);
    const long double w0sq = w1 * w2, bw = w2 - w1;
    std::vector<cplx> poles, zeros;
    for (const cplx &p : prototype(order, rippleDb)) {
        const cplx d = std::sqrt(p * p * bw * bw - 4 * w0sq);
        for (const cplx &s : {(p * bw + d) / 2.0L, (p * bw - d) / 2.0L})
            poles.push_back((2 * rate + s) / (2 * rate - s));
    }
    for (int k = 0; k < order; ++k) {
        zeros.emplace_back(1);
        zeros.emplace_back(-1);
    }
    Filter f{expand(zeros), expand(poles)};
    const long double centre = rate / pi * atanl(sqrtl(w0sq) / (2 * rate));
    long double target = 1;
    if (rippleDb > 0 && order % 2 == 0)
        target = 1 / sqrtl(powl(10.0L, rippleDb / 10));
    const long double g = target / std::abs(response(f.b, f.a, centre, rate));
    for (long double &v : f.b)
        v *= g;
    return f;
}

// Butterworth low-pass, -3 dB at fc, gain 1 at 0 Hz.
inline Filter lowpass(int order, long double fc, long double rate)
{
    const long double wc = 2 * rate * tanl(table_design::pi * fc / rate);
    std::vector<cplx> poles, zeros;
    for (const cplx &p : prototype(order, 0)) {
        const cplx s = p * wc;
        poles.push_back((2 * rate + s) / (2 * rate - s));
        zeros.emplace_back(-1);
    }
    Filter f{expand(zeros), expand(poles)};
    const long double g = 1 / std::abs(response(f.b, f.a, 0, rate));
    for (long double &v : f.b)
        v *= g;
    return f;
}

} // namespace progress_design

#endif
