// The V.8 negotiation's filters, printed by the toolkit's table generator
// into its file (inside its extern "C" block): the two channel band-passes
// (Hamming-windowed sinc band-passes of 41 taps), the ANSam quadrature pair
// at 2100 Hz (41 taps, flat window, gain 0.5) and the FSK quadrature pairs
// of both channels (a 40-point Hamming window times the cosine and sine of
// each tone).  The module reads them through lowspeed/v8_tables.h.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_TOOLS_V8_TABLES_H
#define MEROVIA_MODEM_CORE_LOWSPEED_TOOLS_V8_TABLES_H

#include "table_design.h"

#include <cmath>
#include <cstdio>

namespace v8_design
{

using table_design::pi;

inline long double hamming(int k, int n)
{
    return 0.54L - 0.46L * cosl(2 * pi * k / (n - 1));
}

// Unity gain at the centre of [f1, f2].
inline void bandpass(const char *name, long double f1, long double f2)
{
    const int taps = 41;
    long double h[taps];
    for (int k = 0; k < taps; ++k) {
        const long double n = k - (taps - 1) / 2;
        const long double ideal =
            n == 0 ? 2 * (f2 - f1) / 8000
                   : (sinl(2 * pi * f2 * n / 8000) - sinl(2 * pi * f1 * n / 8000)) / (pi * n);
        h[k] = ideal * hamming(k, taps);
    }
    const long double centre = (f1 + f2) / 2;
    long double re = 0, im = 0;
    for (int k = 0; k < taps; ++k) {
        re += h[k] * cosl(2 * pi * centre * k / 8000);
        im += h[k] * sinl(2 * pi * centre * k / 8000);
    }
    const long double gain = sqrtl(re * re + im * im);
    std::printf("\nextern const float %s[%d];", name, taps);
    table_design::table(name, taps, [&](int k) { return h[k] / gain; });
}

inline void quadrature(const char *name1, const char *name2, long double hz, int taps, bool flat,
                       long double scale)
{
    for (int filter = 1; filter <= 2; ++filter) {
        const char *name = filter == 1 ? name1 : name2;
        std::printf("\nextern const float %s[%d];", name, taps);
        table_design::table(name, taps, [&](int k) {
            const long double w = 2 * pi * hz * k / 8000;
            return (flat ? 1.0L : hamming(k, taps)) * scale * (filter == 1 ? cosl(w) : sinl(w));
        });
    }
}

inline void print_v8_tables()
{
    bandpass("v8_low_channel_filter", 700, 1450);
    bandpass("v8_high_channel_filter", 1450, 2450);
    quadrature("ansam_filter1_coef", "ansam_filter2_coef", 2100, 41, true, 1.0L / 41);
    quadrature("cm_filter1_coef", "cm_filter2_coef", 980, 40, false, 1);
    quadrature("cm_filter3_coef", "cm_filter4_coef", 1180, 40, false, 1);
    quadrature("jm_filter1_coef", "jm_filter2_coef", 1650, 40, false, 1);
    quadrature("jm_filter3_coef", "jm_filter4_coef", 1850, 40, false, 1);
}

} // namespace v8_design

#endif
