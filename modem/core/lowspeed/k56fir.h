// A small float transversal filter with a shifting delay line: the V.8bis
// receive prefilter and the V.8 and V.23 receivers' filters.
//
// Callers: those receivers on the sample path, inside their float section;
// create and delete where the receiver is created.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_K56FIR_H
#define MEROVIA_MODEM_CORE_LOWSPEED_K56FIR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct K56FIR {
    const float *coefficients; // not owned
    float *line;               // N samples, the newest first
    int32_t taps;              // N
} K56FIR;

// Null object: allocated here.  Answers null when N < 1 or the line cannot
// be had (an object it allocated is freed again).
K56FIR *k56fir_create(K56FIR *object, const float *coefficients, int32_t taps);
// Filters in place.
void k56fir_progress(K56FIR *fir, float *samples, int n);
void k56fir_setCoef(K56FIR *fir, const float *coefficients);
void k56fir_reset(K56FIR *fir);
// Frees the line and the object.
void k56fir_delete(K56FIR *fir);

#ifdef __cplusplus
}
#endif

#endif
