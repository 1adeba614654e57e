// V.34 line probing: the L1/L2 generator (21 tones of 150 Hz steps), the
// analysis of the remote's L1 and L2 (tone powers, signal-to-noise ratios,
// the noise spectrum between the tones, the received level and the peak),
// the carrier choice from the noise spectrum, and the FFT routines it
// runs on (arrays indexed from 1, twiddles from the cosine table).
//
// Callers: the phase-2 state machines, once per sample inside the float
// section.  The record is the line-probing part of the phase-2 object.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_PHASE2_V34_LPROBE_H
#define MEROVIA_MODEM_CORE_V34PUMP_PHASE2_V34_LPROBE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define P2_L_TONES 21
#define P2_NOISE_BINS 256
#define P2_FFT_POINTS 512
#define P2_L_BUFFER 1000
#define P2_NOISE_CLEARED 65
// The report on the sample that completes an analysis pass.
#define P2_REPORT_L_DONE 14

typedef struct p2_lprobe_t {
    double phase[P2_L_TONES], step[P2_L_TONES];
    float power1[P2_L_TONES], ratio1[P2_L_TONES]; // first pass
    float power2[P2_L_TONES], ratio2[P2_L_TONES]; // second pass
    float noise[P2_NOISE_BINS];
    float buffer[P2_L_BUFFER];
    int32_t index;
    float level;
    int32_t blocks;
    float peak;
} p2_lprobe_t;

// The tones in Hz, their FFT bins and their neighbouring noise bins, and
// the bins cleared in the noise spectrum.
extern const int16_t p2_l_tone_hz[P2_L_TONES];
extern const int16_t p2_l_tone_bin[P2_L_TONES];
extern const int16_t p2_l_noise_bin[P2_L_TONES];
extern const int16_t signal_inNoiseVec[P2_NOISE_CLEARED];

void Init_L_transmit(p2_lprobe_t *l);
// One sample: L1 (second 0) lies 6 dB above L2 (second 1).
void L_transmit(p2_lprobe_t *l, float *out, int second);
void Init_L_receive(p2_lprobe_t *l, int pass);
// One sample of pass 0 (one block) or 1 (two blocks); *report is 14 on
// the sample that completes the pass, else 11.
void L_receive(p2_lprobe_t *l, float sample, int *report, int pass);
// A finished pass's signal-to-noise value: the mean of its 21 tone
// ratios, so the tones' summed power over their neighbouring noise bins'
// (100 where those held nothing, 0 where no tone came through).
float L_pass_snr(const p2_lprobe_t *l, int pass);
// 1 when the high carrier suits symbol-rate code `rate` (0 to 4) better.
int SetCarrier_LoworHigh(const p2_lprobe_t *l, int rate);
// The mean of the noise spectrum over bins first .. last (within 0 .. 255).
float accumulate_noisePower(const p2_lprobe_t *l, int first, int last);
// Values 0 .. 511 times the Blackman window; 512 .. count - 1 cleared.
void window(float *values, int count);
// data[1] .. data[2 nn]: nn complex points; sign 1 forward, -1 inverse.
void four1(float *data, int nn, int sign);
// data[1] .. data[n]: n real points (sign 1; -1 inverts, scaled by n / 2).
void realft(float *data, int n, int sign);

#ifdef __cplusplus
}
#endif

#endif
