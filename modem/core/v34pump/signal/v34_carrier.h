// The signal layer's carrier helpers: cosine and sine of a phase from the
// 2048-step cosine tables, for float phases in radians and for integer
// phases of 2^28 per radian.
//
// Callers: the modulator, the front end's mixer and the equaliser's
// derotation; inside a float section.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_SIGNAL_V34_CARRIER_H
#define MEROVIA_MODEM_CORE_V34PUMP_SIGNAL_V34_CARRIER_H

#include <stdint.h>

#include "lowspeed/float_utils.h"
#include "v34pump/signal/v34_signal_tables.h"

namespace v34_carrier
{

const float kTwoPi = 6.28318530717958647692f;
const float kPi = 3.14159265358979323846f;
const float kHalfPi = 1.57079632679489661923f;
const int32_t kTwoPiQ28 = 1686629713;
const int32_t kHalfPiQ28 = 421657428;

inline int index(float phase)
{
    const float a = phase < 0 ? -phase : phase;
    return FltutlTruncSat32(a * (2048.0f / kTwoPi)) & 2047;
}

inline float cosine(float phase)
{
    return cosTable[index(phase)];
}

// cos φ from |φ| and sin φ as the cosine of |φ − π/2|.
inline void cos_sin(float phase, float *c, float *s)
{
    *c = cosTable[index(phase)];
    *s = cosTable[index(phase - kHalfPi)];
}

inline int index_q28(int32_t phase)
{
    const uint32_t a = phase < 0 ? 0u - static_cast<uint32_t>(phase) : static_cast<uint32_t>(phase);
    return static_cast<int>((((a >> 16) * 5215u) >> 16) & 2047u);
}

inline void cos_sin_q28(int32_t phase, int32_t *c, int32_t *s)
{
    const int64_t d = static_cast<int64_t>(phase) - kHalfPiQ28;
    *c = cosTable_mmx[index_q28(phase)];
    *s = cosTable_mmx[index_q28(static_cast<int32_t>(d < 0 ? -d : d))];
}

// Within ±2π by one turn either way.
inline void advance(float *phase, float increment)
{
    *phase += increment;
    if (*phase > kTwoPi)
        *phase -= kTwoPi;
    if (*phase < -kTwoPi)
        *phase += kTwoPi;
}

inline void advance_q28(int32_t *phase, int32_t increment)
{
    *phase += increment;
    if (*phase > kTwoPiQ28)
        *phase -= kTwoPiQ28;
    if (*phase < -kTwoPiQ28)
        *phase += kTwoPiQ28;
}

} // namespace v34_carrier

#endif
