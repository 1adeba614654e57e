// The filter tables of the V.23 and Bell 103 pumps and of the caller-ID
// receiver, which the build writes with tools/mktables.cpp.  Biquad
// cascades hold five coefficients per section in QRK_iir_filt's order.
//
// Callers: those pumps and the receiver, in any context.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_FSK_TABLES_H
#define MEROVIA_MODEM_CORE_LOWSPEED_FSK_TABLES_H

#include "lowspeed/qrk.h"

#ifdef __cplusplus
extern "C" {
#endif

// V.23 and caller ID: the 50-tap receive band filter at 8000 Hz (950 to
// 2450 Hz), the 9-phase resampler 8000 to 7200 Hz (phase p uses taps p,
// p + 9, … p + 81), the discriminator's 15-tap interpolator and its
// three-section low-pass at 7200 Hz, the answer-channel detector's
// one-section band filter and the seizure gate's one-pole filter, which
// lifts the top of the band: white noise keeps all its energy through it,
// the caller-ID tones lose a fifth or more.
extern const float V23FW_Fir_Coefs[50];
extern const float V23_MRF_COEFS[90];
extern const float V23RX_ANSWER_INTRP_4[15];
extern const float V23RX_IIR_LPF_4[15];
extern const float V23_MTD_BPF[5];
extern const float CID_SEIZURE_FILTER[5];
// The 75 bit/s channel's mark (390 Hz) and space (450 Hz) filters, two
// sections each at 8000 Hz.
extern const float Mark_Coefs[10];
extern const float Space_Coefs[10];

// Bell 103: the receive band-passes of the high (2025/2225 Hz) and low
// (1070/1270 Hz) channels at 8000 Hz, four sections each; the resampler
// (90 taps, 10 phases for 7200 to 8000 Hz, 9 for 8000 to 7200 Hz); the
// demodulator's channel filters at 7200 Hz (for delays 6 and 5) and its
// three-section low-pass; the AGC.
extern const float B103_HI_IIR_BPF[20];
extern const float B103_LO_IIR_BPF[20];
extern const float B103_MRF_FILT[90];
extern const float B103_CHAN_HI_INTRP[32];
extern const float B103_CHAN_LO_INTRP[32];
extern const float B103_IIR_LPF[15];
extern const AGC_CFG AGCb103_CFG;

#ifdef __cplusplus
}
#endif

#endif
