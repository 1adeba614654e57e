/*
 * Runs a float FIR filter over a line that fills from high addresses to low, and sums 16-bit
 * products in integer arithmetic for callers with C linkage. In the filter, pos_ marks the newest
 * sample and older ones follow it upward, so an output is one straight loop over coefficients and
 * line. The constructor allocates the line, reset sets the start, process moves pos_ down, and
 * setCoefficients swaps the taps without clearing the line. The integer routines keep no state of
 * their own between calls.
 */
#include "lowspeed/float_fir.h"

#include "controller/os/sysdep.h"

// Members initialise in declaration order and this relies on it: lineLength_ needs taps_, and the
// allocation needs lineLength_. A request for 50 taps becomes 48. If the allocation fails, ok() is
// false and process(float) answers 0.
FloatFIR::FloatFIR(int taps, const float *coefficients, int blockLength)
    : coefficients_(coefficients), taps_(taps > 0 ? taps & ~3 : 0),
      lineLength_(taps_ + (blockLength > 0 ? blockLength : 1)),
      line_(static_cast<float *>(
          sysdep_malloc(static_cast<unsigned long>(lineLength_) * sizeof(float)))),
      pos_(0)
{
    reset();
}

FloatFIR::~FloatFIR()
{
    if (line_)
        sysdep_free(line_);
}

void FloatFIR::reset()
{
    if (!line_)
        return;
    for (int i = 0; i < lineLength_; ++i)
        line_[i] = 0;
    pos_ = lineLength_ - taps_;
}

float FloatFIR::process(float x)
{
    if (!line_)
        return 0;
    line_[pos_] = x;
    float y = 0;
    for (int i = 0; i < taps_; ++i)
        y += coefficients_[i] * line_[pos_ + i];
    if (--pos_ < 0) {
        // The newest taps - 1 samples go to just after the block.
        const int block = lineLength_ - taps_;
        // Runs from the top down because source and destination can overlap when the block is
        // shorter than the taps; an upward copy would overwrite samples before moving them. With 8
        // taps and a block of 4, line_[0..6] goes to line_[5..11] and the next sample lands at 4.
        for (int i = taps_ - 2; i >= 0; --i)
            line_[block + 1 + i] = line_[i];
        pos_ = block;
    }
    return y;
}

void FloatFIR::process(const float *in, float *out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = process(in[i]);
}

int FloatFIR::setCoefficients(const float *coefficients, int taps)
{
    const int rounded = taps > 0 ? taps & ~3 : 0;
    if (rounded >= lineLength_)
        return -1;
    coefficients_ = coefficients;
    if (rounded != taps_) {
        // The block shrinks or grows with the taps, so the line still
        // holds every tap the filter reads.
        taps_ = rounded;
        // Keeps the read window inside the line: with a length of 12, going from 4 taps to 8 cuts
        // the block from 8 to 4, so a pos_ of 7 becomes 4 and the filter reads 4 to 11.
        if (pos_ > lineLength_ - taps_)
            pos_ = lineLength_ - taps_;
    }
    return 0;
}

namespace
{

// Doubled Q15 products summed with 32-bit wrap-around.
inline uint32_t product(int32_t a, int32_t b)
{
    // 16-bit operands keep a * b within 2^30, but its double may not fit a signed int: -32768
    // times itself gives 2^31, which alone ends up as INT32_MIN. Hence the unsigned doubling.
    return static_cast<uint32_t>(a * b) * 2u;
}

} // namespace

extern "C" {

void Idotmul_int(const int16_t *a, const int16_t *b, int32_t *out, int n)
{
    uint32_t s = 0;
    for (int i = 0; i < n; ++i)
        s += product(a[i], b[i]);
    *out = static_cast<int32_t>(s);
}

void Idotmul_nemms(const int16_t *a, const int16_t *b, int32_t *out, int n)
{
    Idotmul_int(a, b, out, n);
}

void Idotmul2Buf_int(const int16_t *c, const int16_t *x, const int16_t *y, int32_t *outX,
                     int32_t *outY, int n)
{
    uint32_t sx = 0, sy = 0;
    for (int i = 0; i < n; ++i) {
        sx += product(c[i], x[i]);
        sy += product(c[i], y[i]);
    }
    *outX = static_cast<int32_t>(sx);
    *outY = static_cast<int32_t>(sy);
}

void Idotmul2Buf_nemms(const int16_t *c, const int16_t *x, const int16_t *y, int32_t *outX,
                       int32_t *outY, int n)
{
    Idotmul2Buf_int(c, x, y, outX, outY, n);
}

void Idotmul2Buf_longcoef_int(const int32_t *c, const int16_t *x, const int16_t *y, int32_t *outX,
                              int32_t *outY, int n)
{
    uint32_t sx = 0, sy = 0;
    for (int i = 0; i < n; ++i) {
        // The cast restores the sign; dropping the lower half rounds down, so a coefficient of
        // -32768 acts as -1.
        const int32_t high = static_cast<int16_t>(static_cast<uint32_t>(c[i]) >> 16);
        sx += product(high, x[i]);
        sy += product(high, y[i]);
    }
    *outX = static_cast<int32_t>(sx);
    *outY = static_cast<int32_t>(sy);
}

void Idotmul2Buf_trunc_coef_nemms(const int32_t *, const int16_t *, const int16_t *, int32_t *,
                                  int32_t *, int)
{
}

void ICpxMacLongConstVec_int(int32_t k1, int32_t k2, const int16_t *x, const int16_t *y,
                             int32_t *accI, int32_t *accQ, int n)
{
    const int32_t hi1 = static_cast<int16_t>(static_cast<uint32_t>(k1) >> 16);
    const int32_t hi2 = static_cast<int16_t>(static_cast<uint32_t>(k2) >> 16);
    // Halving the lower 16 bits leaves at most 32767, so its product with a sample fits 32 signed
    // bits; the later shift by 15 completes the division by 65536. For k1 = 0x18000, k2 = 0 and x
    // = 100, hi1 gives 100 and lo1 (16384) gives 50, so accI grows by 300.
    const int32_t lo1 = static_cast<int32_t>((static_cast<uint32_t>(k1) & 0xFFFF) >> 1);
    const int32_t lo2 = static_cast<int32_t>((static_cast<uint32_t>(k2) & 0xFFFF) >> 1);
    for (int i = 0; i < n; ++i) {
        const int32_t xi = x[i], yi = y[i];
        const uint32_t in =
            static_cast<uint32_t>(hi1 * xi) + static_cast<uint32_t>((lo1 * xi) >> 15) +
            static_cast<uint32_t>(hi2 * yi) + static_cast<uint32_t>((lo2 * yi) >> 15);
        // Together with the sum above this is (k1 + j k2) times (x - j y): the vector enters
        // conjugated.
        const uint32_t quad = static_cast<uint32_t>(-hi1 * yi) + static_cast<uint32_t>(hi2 * xi) +
                              static_cast<uint32_t>((lo2 * xi) >> 15) -
                              static_cast<uint32_t>((lo1 * yi) >> 15);
        accI[i] = static_cast<int32_t>(static_cast<uint32_t>(accI[i]) + 2u * in);
        accQ[i] = static_cast<int32_t>(static_cast<uint32_t>(accQ[i]) + 2u * quad);
    }
}

void ICpxMacLongConstVec(int32_t, int32_t, const int16_t *, const int16_t *, int32_t *, int32_t *,
                         int)
{
}

void ICpxIIR_preeq_nemms(void) {}

void Mmx_off(void) {}

} // extern "C"
