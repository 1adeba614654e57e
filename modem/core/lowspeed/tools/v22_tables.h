// The V.22/V.22bis tables of the table generator: the transmit pulse
// shaper's prototype (a square-root raised cosine of 75 % roll-off at
// 24000 Hz, 40 samples a symbol, over three symbols), the receive filter's
// prototype (a low-pass at 72000 Hz that the pump turns into a band-pass
// around its receive carrier, for 8000 -> 7200 Hz), the equaliser's start
// taps (a low-pass at 7200 Hz of gain 2, which gives the received
// envelope once turned to the carrier) and the slicers' reference angles.
// Included by tools/mktables.cpp only.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_TOOLS_V22_TABLES_H
#define MEROVIA_MODEM_CORE_LOWSPEED_TOOLS_V22_TABLES_H

#include "table_design.h"

#include <cmath>
#include <cstdio>

namespace v22_tables
{

using table_design::pi;

inline long double rootRaisedCosine(long double t, long double beta) // t in symbols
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

// Windowed low-pass of `taps` taps centred on `centre`, cut-off `fc`
// (share of the sample rate), DC gain `gain`.
inline void lowpass(long double *h, int taps, long double centre, long double fc, long double gain)
{
    long double sum = 0;
    for (int i = 0; i < taps; ++i) {
        const long double n = i - centre;
        const long double s = fabsl(n) < 1e-9L ? 2 * fc : sinl(2 * pi * fc * n) / (pi * n);
        h[i] = s * table_design::blackman(i + 0.5L, taps);
        sum += h[i];
    }
    for (int i = 0; i < taps; ++i)
        h[i] *= gain / sum;
}

// Points of the 16-point constellation by encoder index (quadrant * 4 +
// the two point bits), as the pump's tables hold them.
inline void point(int index, long double &x, long double &y)
{
    static const int base[4][2] = {{1, 1}, {3, 1}, {1, 3}, {3, 3}};
    long double px = base[index & 3][0], py = base[index & 3][1];
    for (int q = 0; q < (index >> 2); ++q) {
        const long double t = px;
        px = -py;
        py = t;
    }
    x = px;
    y = py;
}

inline long double angle(long double x, long double y)
{
    long double a = atan2l(y, x);
    return a < 0 ? a + 2 * pi : a;
}

inline void write()
{
    // The peak is 1 on a symbol's own instant.
    const long double peak = rootRaisedCosine(0.5L / 40, 0.75L);
    std::printf("\nextern const float PPSv22_COFFS[120];");
    table_design::table("PPSv22_COFFS", 120, [&](int i) {
        return rootRaisedCosine((i - 59.5L) / 40, 0.75L) / peak *
               (0.5L + 0.5L * cosl(pi * (i - 59.5L) / 60));
    });
    long double mrf[270], fse[25];
    // 525 Hz either side of the carrier: the band of the 75 % roll-off;
    // the gain of 9 makes up for the interpolation by 9 and the cosine's
    // halving.
    lowpass(mrf, 270, 135, 700.0L / 72000, 18);
    std::printf("\nextern const float MRFv22_COFFS[270];");
    table_design::table("MRFv22_COFFS", 270, [&](int i) { return mrf[i]; });
    lowpass(fse, 25, 12, 900.0L / 7200, 2);
    std::printf("\nextern const float FSEv22_COFFS[25];");
    table_design::table("FSEv22_COFFS", 25, [&](int i) { return fse[i]; });
    // The slicers' angles: the 1200 bit/s points are those of index
    // quadrant * 4 + 1.
    std::printf("\nextern const float DECv22_ANGL12[4];");
    table_design::table("DECv22_ANGL12", 4, [&](int q) {
        long double x, y;
        point(q * 4 + 1, x, y);
        return angle(x, y);
    });
    std::printf("\nextern const float DECv22_ANGL24[16];");
    table_design::table("DECv22_ANGL24", 16, [&](int i) {
        long double x, y;
        point(i, x, y);
        return angle(x, y);
    });
}

} // namespace v22_tables

#endif
