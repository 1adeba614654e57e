// Tables of the fax blocks that the build writes (tools/mkfaxtables.cpp),
// beside the ones fax_dsp.h declares.
#ifndef MEROVIA_MODEM_FAX_BLOCKS_FAX_TABLES_H
#define MEROVIA_MODEM_FAX_BLOCKS_FAX_TABLES_H

#include "blocks/fax_dsp.h"

namespace faxdsp
{

// 9 phases of 30 taps, interleaved: 8000 -> 7200 samples per second.
extern const float MRF_COEFFS[270];
// 10 phases of 30 taps, interleaved: 7200 -> 8000 samples per second.
extern const float MRF_TX_COEFFS[300];
extern const MRF_CONFIG MRF_TX_CFG;
// P 10, S 3, symbol codes, gain 1, no fractional step, 120 coefficients;
// no tables.
extern const PPS_CONFIG PPS_CFG;
// A tone in the pass band comes back through both filters this far above
// what they add (decibels).
const float MRF_ROUND_TRIP_SNR_DB = 50.0f;

// The tone detector's band-pass prototype: a Blackman window of unit DC
// gain.  Design targets: its band-pass passes the tone at unit gain and
// takes 50 dB or more off anything 500 Hz or further from it.
enum { TONE_LPF_TAPS = 53 };
extern const float ToneLPF[TONE_LPF_TAPS];
const float TONE_LPF_STOP_HZ = 500.0f;
const float TONE_LPF_STOP_DB = 50.0f;

// The V.21 resampler, both ways (9/10 on receive, 10/9 on transmit): one
// symmetric low-pass at 72000 samples per second, gain 10.  Design
// targets: within 0.1 dB of its gain up to 2400 Hz, 60 dB below it from
// 3600 Hz on (the image and alias bands of the 7200 stream).
enum { V21_MRF_TAPS = 360 };
extern const float V21_MRF_FILT[V21_MRF_TAPS];
const float V21_MRF_PASS_HZ = 2400.0f;
const float V21_MRF_PASS_DB = 0.1f;
const float V21_MRF_STOP_HZ = 3600.0f;
const float V21_MRF_STOP_DB = 60.0f;

// The V.21 discriminator's band-passes at 7200 samples per second, each for
// its channel's lag (6 for channel 2, 5 for channel 1): across the channel's
// two tones the low-passed product of the band-pass output and the input
// `lag` samples back is positive for the space tone and negative for the
// mark tone, at least V21RX_DISCRIMINATION times the tone's power, and
// within 0.02 of zero at the centre; tones V21RX_STOP_HZ and further from
// the centre pass at V21RX_STOP_DB below unit gain or less.  Their gain of
// one half puts the demodulator's fixed dead zone at about a quarter of
// the product a carrier at the gain control's level gives, which keeps
// noise from turning bits.
enum { V21RX_INTRP_TAPS = 15, V21RX_CHAN2_LAG = 6, V21RX_CHAN1_LAG = 5 };
extern const float V21RX_CHAN2_INTRP[V21RX_INTRP_TAPS];
extern const float V21RX_CHAN1_INTRP[V21RX_INTRP_TAPS];
const float V21RX_DISCRIMINATION = 0.22f;
const float V21RX_STOP_HZ = 800.0f;
const float V21RX_STOP_DB = 15.0f;

// The discriminator's low-pass: three Butterworth sections, 240 Hz at 7200
// samples per second (unit DC gain, -3 dB at 240 Hz, 60 dB down at 3000 Hz
// where the product's sum-frequency terms lie).
enum { V21RX_IIR_SECTIONS = 3 };
extern const float V21RX_IIR_LPF[5 * V21RX_IIR_SECTIONS];

// V.29: 2400 baud on a 1700 Hz carrier at 7200 samples per second, three
// samples a symbol.  The receive resampler is the 8000 -> 7200 design of
// MRF_COEFFS.  The timing recovery's interpolator is ten phases of a
// windowed sinc; its band-edge filter puts resonators at the band edges
// 500 and 2900 Hz (the roll-off's middle) and at the symbol rate.
// Transmit and receive pulses are root raised cosines of roll-off 0.5 (up
// to 3500 Hz, inside the 3600 Hz band of the 7200 stream): the shaper
// spans 24 symbols, the equaliser's starting taps 17.
enum {
    V29RX_MRF_FILT_LEN = 270,
    V29RX_SRE_FILT_LEN = 180,
    V29RX_FSE_FILT_LEN = 50,
    V29RX_CRR_TABLE_LEN = 72, // the carrier turns 17/72 of a cycle a sample
    V29RX_CRR_STEP = 17,
    V29TX_ROT_LEN = 24, // and 17/24 of a cycle a symbol
    V29TX_ROT_STEP = 17,
    V29TX_PPS_FILT_LEN = 72,
    V29_POINTS = 16
};
extern const float V29RX_MRF_FILT[V29RX_MRF_FILT_LEN];
extern const float V29RX_SRE_FILT[V29RX_SRE_FILT_LEN + 1];
extern const float V29RX_XB_COFFS[11];
extern const float V29RX_XCLOCK[3];
extern const float V29RX_YCLOCK[3];
extern const float V29RX_FSE_IFILT[V29RX_FSE_FILT_LEN];
extern const float V29RX_FSE_QFILT[V29RX_FSE_FILT_LEN];
extern const float V29RX_CRR_TABLE[V29RX_CRR_TABLE_LEN];
// The constellation by absolute phase j * 45 degrees: index j low, j + 8
// high amplitude.
extern const float V29_POINT_I[V29_POINTS];
extern const float V29_POINT_Q[V29_POINTS];
extern const float V29TX_ROT_COS[V29TX_ROT_LEN];
extern const float V29TX_ROT_SIN[V29TX_ROT_LEN];
extern const float V29TX_PPS_COS[V29TX_PPS_FILT_LEN];
extern const float V29TX_PPS_SIN[V29TX_PPS_FILT_LEN];
// Design targets: the shaper's pulse through the matched taps gives a
// raised cosine (its intersymbol interference this many dB below the
// peak); the shaper's spectrum is this far down from V29TX_STOP_HZ to the
// band edge.
const float V29_PULSE_ISI_DB = 30.0f;
const float V29TX_STOP_HZ = 3520.0f;
const float V29TX_STOP_DB = 30.0f;

// V.27ter: 1800 Hz; on receive six samples a symbol, 1600 baud at 9600
// samples per second (resampled 6/5) or 1200 baud at 7200 (9/10), by rate
// index 0 = 2400 and 1 = 4800 bit/s; on transmit 4.5 or 6 samples a symbol
// at 7200 (the shaper's 9 phases taken two at a time, or 6 one at a time),
// then the transmit resampler.  Resonators of the band-edge filter at the
// roll-off's middle (fc -+ baud / 2).  Root raised cosine pulses of
// roll-off 0.5: the shaper spans 12 symbols, the starting taps 8.
enum {
    V27RX_MRF_FILT_LEN_4800 = 180,
    V27RX_MRF_FILT_LEN_2400 = 270,
    V27RX_SRE_FILT_LEN = 180,
    V27RX_FSE_FILT_LEN = 48,
    V27RX_CRR_TABLE_LEN = 16, // the carrier turns 3/16 (4800) or 4/16 of a cycle a sample
    V27TX_SMC_CRR_LEN = 8,    // and 1/8 (9/8) or 4/8 (12/8) a symbol
    V27TX_SMC_PHS_MASK = 7,
    V27TX_PPS_FILT_LEN_4800 = 108,
    V27TX_PPS_FILT_LEN_2400 = 72,
    V27_POINTS = 8
};
extern const float V27RX_MRF_FILT_4800[V27RX_MRF_FILT_LEN_4800];
extern const float V27RX_MRF_FILT_2400[V27RX_MRF_FILT_LEN_2400];
extern const float V27RX_SRE_FILT[V27RX_SRE_FILT_LEN + 1];
extern const float V27RX_XB_COFFS_4800[11];
extern const float V27RX_XB_COFFS_2400[11];
extern const float V27RX_XCLOCK[6];
extern const float V27RX_YCLOCK[6];
extern const float V27RX_FSE_IFILT_4800[V27RX_FSE_FILT_LEN];
extern const float V27RX_FSE_QFILT_4800[V27RX_FSE_FILT_LEN];
extern const float V27RX_FSE_IFILT_2400[V27RX_FSE_FILT_LEN];
extern const float V27RX_FSE_QFILT_2400[V27RX_FSE_FILT_LEN];
extern const float V27RX_CRR_TABLE[V27RX_CRR_TABLE_LEN];
// The eight phases on the circle of radius 3, and the same on the unit
// circle for the carrier's turn between symbols.
extern const float V27_POINT_I[V27_POINTS];
extern const float V27_POINT_Q[V27_POINTS];
extern const float V27TX_ROT_COS[V27TX_SMC_CRR_LEN];
extern const float V27TX_ROT_SIN[V27TX_SMC_CRR_LEN];
extern const float V27TX_PPS_COS_4800[V27TX_PPS_FILT_LEN_4800];
extern const float V27TX_PPS_SIN_4800[V27TX_PPS_FILT_LEN_4800];
extern const float V27TX_PPS_COS_2400[V27TX_PPS_FILT_LEN_2400];
extern const float V27TX_PPS_SIN_2400[V27TX_PPS_FILT_LEN_2400];
// Design targets: the receive resamplers flat to V27RX_MRF_PASS_HZ and
// this far down from V27RX_MRF_STOP_HZ; the shapers this far down from a
// margin beyond three quarters of the symbol rate above the carrier (the
// roll-off's far end); the starting taps with themselves a raised cosine
// with its intersymbol interference this far below the peak.
const float V27RX_MRF_PASS_HZ = 3000.0f;
const float V27RX_MRF_PASS_DB = 0.1f;
const float V27RX_MRF_STOP_HZ = 4400.0f;
const float V27RX_MRF_STOP_DB = 50.0f;
const float V27TX_STOP_MARGIN_HZ = 100.0f;
const float V27TX_STOP_DB = 30.0f;
const float V27_PULSE_ISI_DB = 25.0f;
// V.17: 2400 baud on an 1800 Hz carrier at 7200 samples per second, three
// samples a symbol, the carrier three quarters of a turn on a symbol.  The
// transmit pulse is a root raised cosine of roll-off 0.25 over 24 symbols
// (300 to 3300 Hz).  The training points A, B, C and D sit at magnitude
// sqrt 40 on the grid of the 14400 bit/s constellation, a quarter turn
// apart in that order.
enum { V17TX_PPS_FILT_LEN = 72, V17_TRAIN_POINTS = 4 };
extern const float V17TX_PPS_COS[V17TX_PPS_FILT_LEN];
extern const float V17TX_PPS_SIN[V17TX_PPS_FILT_LEN];
// Receive: the resampler 8000 -> 7200 over 360 taps, the timing
// recovery's band edges at 600 and 3000 Hz, the equaliser's starting taps
// the matched pulse over about 17 symbols, the carrier a quarter turn a sample.
enum { MRFv17_COFFS_LEN = 360, V17RX_FSE_FILT_LEN = 50, V17RX_CRR_TABLE_LEN = 4 };
extern const float MRFv17_COFFS[MRFv17_COFFS_LEN];
extern const float V17RX_XB_COFFS[11];
extern const float V17RX_FSE_IFILT[V17RX_FSE_FILT_LEN];
extern const float V17RX_FSE_QFILT[V17RX_FSE_FILT_LEN];
extern const float V17RX_CRR_TABLE[V17RX_CRR_TABLE_LEN];
extern const float V17_TRAIN_I[V17_TRAIN_POINTS];
extern const float V17_TRAIN_Q[V17_TRAIN_POINTS];

// The Class 1 engine's receive high-pass filters.
enum { FAX_V21_HPF_LEN = 51, FAX_HPF_LEN = 141 };
extern const float V21HiPassCoefs[FAX_V21_HPF_LEN];
extern const float faxHpfFirCoeffs[FAX_HPF_LEN];

} // namespace faxdsp

#endif
