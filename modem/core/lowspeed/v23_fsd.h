// The 1200 bit/s FSK discriminator of the V.23 forward channel, which the
// caller-ID receiver shares: at 7200 Hz, the interpolated sample times the
// sample 7 places back (delay and multiply) through a three-section
// low-pass, then a decision against a level and the bit timing (a change
// counts after 3 samples; without one a bit every sixth sample), with the
// polyphase resampler from 8000 to 7200 Hz before it.
//
// Callers: the V.23 pump and the caller-ID receiver on the sample path,
// inside the period's float section.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_V23_FSD_H
#define MEROVIA_MODEM_CORE_LOWSPEED_V23_FSD_H

#include "lowspeed/fsk_filters.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    V23_FSD_TAPS = 15,
    V23_FSD_DELAY = 7,
    V23_FSD_SAMPLES_PER_BIT = 6,
    V23_FSD_CHANGE_SAMPLES = 3,
    V23_MRF_IN_MAX = 160, // one block at 8000 Hz
    V23_MRF_OUT_MAX = 145 // 144 from a block, one more at most
};

typedef struct V23_FSD {
    float ring[V23_FSD_TAPS];
    int32_t newest;
    float lowPass[6];
    float level;   // decision level
    uint32_t bit;  // the current bit
    int32_t run;   // consecutive samples against it
    int32_t count; // samples since the last bit
} V23_FSD;

void V23_FSD_init(V23_FSD *fsd);
// The low-passed discriminator output of one more sample.
float V23_FSD_discriminate(V23_FSD *fsd, float x);
// Decides one output against the level: 1 when a bit is due (in *bit).
int V23_FSD_decide(V23_FSD *fsd, float z, uint32_t *bit);

// Sum of coefficient[stride * i] times buffer[index - i], i = 0 … count - 1,
// the index wrapping from 0 to count - 1.
float CID_QRK_circ_dotp(const float *coefficients, const float *buffer, int index, int count,
                        int stride);

// The resampler 8000 to 7200 Hz on V23_MRF_COEFS (inputs left over wait in
// the filter's line): at most V23_MRF_IN_MAX inputs are taken, giving at
// most V23_MRF_OUT_MAX outputs.
int V23_MRF_init(MRF *filter, int allocate);
int V23_MRF_filter(MRF *filter, const float *in, int count, float *out);

#ifdef __cplusplus
}
#endif

#endif
