// Tables of the DTMF detector and of the call-progress filters, written by
// the build (tools/mktables.cpp, tools/progress_tables.h).
//
// Callers: the DTMF detector, the call-progress tone detector and call
// progress's noise filter, in any context.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_PROGRESS_TABLES_H
#define MEROVIA_MODEM_CORE_LOWSPEED_PROGRESS_TABLES_H

#ifdef __cplusplus
extern "C" {
#endif

// Notch sections b, a1, a2 at 4000 Hz, 697 … 941 Hz then 1209 … 1633 Hz;
// the bias notch removes 0 Hz.
extern const float DtmfNotchAmerican[24];
extern const float DtmfNotchEuropean[24];
extern const float DtmfBiasNotch[3];

// Direct-form band-passes, a0 = 1 first in each feedback row.
enum {
    TONEIIR_BAND_350_600 = 0,
    TONEIIR_BAND_276_504 = 1,
    TONEIIR_BAND_450_630 = 2,
    TONEIIR_BAND_100_550 = 3,
    TONEIIR_BAND_ROW = 11,     // 10 feedback coefficients after a0, 11 feed-forward
    TONEIIR_CHEBYSHEV_ROW = 13 // 12 after a0, 13 feed-forward; rows 0 … 6
};
extern const double ToneiirBandFeedback[4 * TONEIIR_BAND_ROW];
extern const double ToneiirBandFeedForward[4 * TONEIIR_BAND_ROW];
extern const double ToneiirChebyshevFeedback[7 * TONEIIR_CHEBYSHEV_ROW];
extern const double ToneiirChebyshevFeedForward[7 * TONEIIR_CHEBYSHEV_ROW];

// Call progress's noise filter: 15 feedback coefficients after a0, 15
// feed-forward.
extern const double CallprogNoiseFeedback[16];
extern const double CallprogNoiseFeedForward[15];

#ifdef __cplusplus
}
#endif

#endif
