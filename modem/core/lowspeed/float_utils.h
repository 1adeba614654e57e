// Float helpers shared by the DSP toolkit, the pumps and the stream layer:
// truncating conversions, integer ceiling and floor, the floating
// remainder that wraps phases, the two table-driven level conversions, and
// the module's own sine, cosine, square root and logarithms (the module has
// no libm; these are the x87 unit's instructions).
//
// Callers: any kernel-side float code, always inside a float section
// (float_section.h), in any context.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_FLOAT_UTILS_H
#define MEROVIA_MODEM_CORE_LOWSPEED_FLOAT_UTILS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Toward zero, as the unit converts with its rounding control at chop; a
// value outside the 32-bit range (or not a number) gives the unit's
// "integer indefinite", INT32_MIN.
int32_t FltutlTrunc32(double x);
// Toward zero, clamped to the 32-bit range; not a number gives 0.
int32_t FltutlTruncSat32(double x);
// The same to 64 bits (INT64_MIN outside their range).
int64_t FltutlTrunc64(double x);

// Integer-valued ceiling and floor through a signed 32-bit truncation:
// ceil adds 0.99999999 to positive values, floor subtracts it from
// negative ones.  Kernel-side code calls them ceil and floor; code that
// sees the C library (tests) calls them by their fltutl_ names.
double fltutl_ceil(double x);
double fltutl_floor(double x);
#ifdef __KERNEL__
double ceil(double x) __asm__("fltutl_ceil");
double floor(double x) __asm__("fltutl_floor");
#endif

// Remainder of a / c with the sign of a (zero, signed like a, when c = 0).
float fFltutlFMode(float a, float c);

// Power ratio of a level in bels (dB / 10), from 10^(1 - i/10) for
// i = 0 … 50; levels below -4 give 0.0001, above 1 give 10.
float fFltutlExtractPowerValueFromTable(float bels);

// Amplitude ratio 10^(dB/20) for |dB| up to 49 (clamped there).
float fDbToMagnitudeValue(int32_t dB);

double fltutl_sin(double x);
double fltutl_cos(double x);
double fltutl_sqrt(double x);
// Natural and decimal logarithms.
double fltutl_log(double x);
double fltutl_log10(double x);

#ifdef __cplusplus
}
#endif

#endif
