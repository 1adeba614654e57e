// The tables of the DTMF detector and of the call-progress filters, printed
// by the toolkit's table generator into its file (inside its extern "C"
// block).  The module reads them through lowspeed/progress_tables.h.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_TOOLS_PROGRESS_TABLES_H
#define MEROVIA_MODEM_CORE_LOWSPEED_TOOLS_PROGRESS_TABLES_H

#include "progress_design.h"
#include "table_design.h"

namespace progress_design
{

// The eight DTMF notches, low group first, at the detector's 4000 Hz.  The
// European frame is longer, so its notches may be narrower.
const long double kDtmfFrequencies[8] = {697, 770, 852, 941, 1209, 1336, 1477, 1633};
const long double kDtmfRadiusAmerican = 0.94L;
const long double kDtmfRadiusEuropean = 0.95L;
const long double kBiasRadius = 0.98L;

// The call-progress band-passes by filter family: 350-600 Hz (the
// default), 276-504, 450-630 and 100-550 Hz.
const long double kBands[4][2] = {{350, 600}, {276, 504}, {450, 630}, {100, 550}};

inline void print_progress_tables()
{
    for (const auto &mode : {std::make_pair("DtmfNotchAmerican", kDtmfRadiusAmerican),
                             std::make_pair("DtmfNotchEuropean", kDtmfRadiusEuropean)}) {
        poly all;
        for (long double f : kDtmfFrequencies)
            for (long double c : notch(f, 4000, mode.second))
                all.push_back(c);
        table_design::table(
            mode.first, 24, [&](int i) { return all[static_cast<size_t>(i)]; },
            "extern const float");
    }
    const poly bias = notch(0, 4000, kBiasRadius);
    table_design::table(
        "DtmfBiasNotch", 3, [&](int i) { return bias[static_cast<size_t>(i)]; },
        "extern const float");

    // Tenth-order Butterworth band-passes (10 feedback coefficients after
    // a0, 11 feed-forward), one row of 11 each.
    poly a, b;
    for (const auto &band : kBands) {
        const Filter f = bandpass(5, 0, band[0], band[1], 8000);
        a.insert(a.end(), f.a.begin(), f.a.end());
        b.insert(b.end(), f.b.begin(), f.b.end());
    }
    doubles("ToneiirBandFeedback", a);
    doubles("ToneiirBandFeedForward", b);
    // Twelfth-order Chebyshev band-passes (12 and 13 coefficients), -3 dB at
    // their edges: the four bands with 0.5 dB of ripple, then 350-600,
    // 450-630 and 100-550 Hz with 1 dB, rows of 13.
    const struct {
        int band;
        long double ripple;
    } chebyshev[7] = {{0, 0.5L}, {1, 0.5L}, {2, 0.5L}, {3, 0.5L}, {0, 1}, {2, 1}, {3, 1}};
    a.clear();
    b.clear();
    for (const auto &c : chebyshev) {
        const Filter f = bandpass(6, c.ripple, kBands[c.band][0], kBands[c.band][1], 8000);
        a.insert(a.end(), f.a.begin(), f.a.end());
        b.insert(b.end(), f.b.begin(), f.b.end());
    }
    doubles("ToneiirChebyshevFeedback", a);
    doubles("ToneiirChebyshevFeedForward", b);
    // Call progress's noise filter: a 14th-order Butterworth low-pass at
    // 1000 Hz (15 feed-forward coefficients; the fifteenth feedback one
    // is 0).
    Filter n = lowpass(14, 1000, 8000);
    n.a.push_back(0);
    doubles("CallprogNoiseFeedback", n.a);
    doubles("CallprogNoiseFeedForward", n.b);
}

} // namespace progress_design

#endif
