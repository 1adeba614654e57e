#include "lowspeed/float_utils.h"

#include "lowspeed/lowspeed_tables.h"

extern "C" {

int32_t FltutlTrunc32(double x)
{
    if (!(x > -2147483649.0 && x < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(x);
}

int32_t FltutlTruncSat32(double x)
{
    if (x != x)
        return 0;
    if (x >= 2147483647.0)
        return INT32_MAX;
    if (x <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(x);
}

int64_t FltutlTrunc64(double x)
{
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0))
        return INT64_MIN;
    return static_cast<int64_t>(x);
}

double fltutl_ceil(double x)
{
    if (x > 0)
        return FltutlTrunc32(x + 0.99999999);
    return FltutlTrunc32(x);
}

double fltutl_floor(double x)
{
    if (x < 0)
        return FltutlTrunc32(x - 0.99999999);
    return FltutlTrunc32(x);
}

float fFltutlFMode(float a, float c)
{
    if (c == 0.0f)
        return a < 0 ? -0.0f : 0.0f;
    const float absA = a < 0 ? -a : a;
    const float absC = c < 0 ? -c : c;
    // The quotient wraps at 32 bits as the unit's 64-bit store would leave it.
    const uint32_t q = static_cast<uint32_t>(FltutlTrunc64(absA / absC));
    const float r = absA - static_cast<float>(q) * absC;
    return a < 0 ? -r : r;
}

float fFltutlExtractPowerValueFromTable(float bels)
{
    if (bels < -4.0f)
        return FltutlReducedPowerTable[50];
    if (bels > 1.0f)
        return FltutlReducedPowerTable[0];
    // Just below 10, so that a level on an exact tenth takes the louder entry.
    // The product is truncated as it stands: rounded to double first, a
    // value just below a whole number (-2.2 gives 31.999...) would become it.
    const long double product = (1.0L - bels) * 9.99999985098839L;
    if (!(product >= 0.0L && product < 51.0L))
        return FltutlReducedPowerTable[50];          // not a number
    const int32_t i = static_cast<int32_t>(product); // toward zero
    return FltutlReducedPowerTable[i];
}

float fDbToMagnitudeValue(int32_t dB)
{
    const int32_t m = dB >= 49 || dB <= -49 ? 49 : (dB < 0 ? -dB : dB);
    const float value = FltutlMagnitudeTable[49 - m];
    return dB < 0 ? 1.0f / value : value;
}

namespace
{

// fsin and fcos take |x| < 2^63; larger values are brought into one turn
// first (they carry no fraction any more, so precision is moot there).
long double reduceHuge(double x)
{
    const long double twoPi = 6.283185307179586476925286766559L;
    if (x < 9.2e18 && x > -9.2e18)
        return x;
    long double t = x / twoPi;
    long double whole = static_cast<long double>(FltutlTrunc64(static_cast<double>(t)));
    if (whole == static_cast<long double>(INT64_MIN))
        return x - x; // 0 for a huge value, not a number for an infinite one
    return x - whole * twoPi;
}

} // namespace

double fltutl_sin(double x)
{
    long double r = reduceHuge(x);
    __asm__("fsin" : "+t"(r));
    return static_cast<double>(r);
}

double fltutl_cos(double x)
{
    long double r = reduceHuge(x);
    __asm__("fcos" : "+t"(r));
    return static_cast<double>(r);
}

double fltutl_sqrt(double x)
{
    long double r = x;
    __asm__("fsqrt" : "+t"(r));
    return static_cast<double>(r);
}

double fltutl_log(double x)
{
    long double r = x;
    __asm__("fldln2\n\tfxch\n\tfyl2x" : "+t"(r));
    return static_cast<double>(r);
}

double fltutl_log10(double x)
{
    long double r = x;
    __asm__("fldlg2\n\tfxch\n\tfyl2x" : "+t"(r));
    return static_cast<double>(r);
}

} // extern "C"
