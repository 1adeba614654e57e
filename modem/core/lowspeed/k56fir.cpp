/*
 * Convolves a float stream with a borrowed coefficient array, block by block and in place. The
 * delay line outlives each call, so a stream may be cut into blocks of any size; only a reset,
 * which creation also performs, clears it.
 */
#include "lowspeed/k56fir.h"

#include "controller/os/sysdep.h"

extern "C" {

K56FIR *k56fir_create(K56FIR *object, const float *coefficients, int32_t taps)
{
    if (taps < 1 || taps > 65536)
        return nullptr;
    K56FIR *f = object ? object : static_cast<K56FIR *>(sysdep_malloc(sizeof(K56FIR)));
    if (!f)
        return nullptr;
    f->line = static_cast<float *>(sysdep_malloc(static_cast<unsigned long>(taps) * sizeof(float)));
    if (!f->line) {
        // An object the caller brought stays the caller's on failure.
        if (!object)
            sysdep_free(f);
        return nullptr;
    }
    f->coefficients = coefficients;
    f->taps = taps;
    k56fir_reset(f);
    return f;
}

void k56fir_progress(K56FIR *f, float *samples, int n)
{
    const int taps = f->taps;
    float *line = f->line;
    const float *c = f->coefficients;
    for (int i = 0; i < n; ++i) {
        // Runs from the old end so that no sample is overwritten before it has moved.
        for (int k = taps - 1; k > 0; --k)
            line[k] = line[k - 1];
        line[0] = samples[i];
        long double sum = 0;
        for (int j = 0; j < taps; ++j)
            sum += static_cast<long double>(c[j]) * line[j];
        samples[i] = static_cast<float>(sum);
    }
}

void k56fir_setCoef(K56FIR *f, const float *coefficients)
{
    // The history stays; the new array must hold taps values and outlive its use.
    f->coefficients = coefficients;
}

void k56fir_reset(K56FIR *f)
{
    for (int k = 0; k < f->taps; ++k)
        f->line[k] = 0;
}

void k56fir_delete(K56FIR *f)
{
    if (!f)
        return;
    sysdep_free(f->line);
    sysdep_free(f);
}

} // extern "C"
