#include "lowspeed/levels.h"

#include "lowspeed/float_utils.h"

extern "C" float calc_rms(const float *samples, int n)
{
    if (n <= 0)
        return 0.0f;
    // Squares of floats are exact in double; the sum is kept there too.
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return static_cast<float>(fltutl_sqrt(sum / n));
}

extern "C" void apply_gain(float gain, float *samples, int n)
{
    for (int i = 0; i < n; ++i)
        samples[i] *= gain;
}
