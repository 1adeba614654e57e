// A float transversal filter over a line that is copied once per block
// instead of shifted per sample (the V.34 and V.90 pumps and the
// resampler), and the 16-bit fixed-point dot products and complex
// multiply-accumulates of the V.34 pump's integer computation mode: Q15 by
// Q15 products doubled into 32-bit sums that wrap.  The entries named for
// the vector unit are the plain code or do nothing.
//
// Callers: the pumps on the sample path, inside a float section (the
// integer entries need none).
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_FLOAT_FIR_H
#define MEROVIA_MODEM_CORE_LOWSPEED_FLOAT_FIR_H

#include <stdint.h>

class FloatFIR
{
  public:
    // Taps rounded down to a multiple of 4; the coefficients stay the
    // caller's; the line holds taps + blockLength samples.
    FloatFIR(int taps, const float *coefficients, int blockLength);
    ~FloatFIR();
    FloatFIR(const FloatFIR &) = delete;
    FloatFIR &operator=(const FloatFIR &) = delete;
    bool ok() const { return line_ != nullptr; }
    int taps() const { return taps_; }

    float process(float x);
    void process(const float *in, float *out, int n);
    void reset();
    // 0, or -1 (nothing changed) when the taps, rounded down to a multiple
    // of 4, are not fewer than the line's length.
    int setCoefficients(const float *coefficients, int taps);

  private:
    const float *coefficients_;
    int taps_;
    int lineLength_;
    float *line_;
    int pos_;
};

extern "C" {
void Idotmul_int(const int16_t *a, const int16_t *b, int32_t *out, int n);
void Idotmul_nemms(const int16_t *a, const int16_t *b, int32_t *out, int n);
void Idotmul2Buf_int(const int16_t *c, const int16_t *x, const int16_t *y, int32_t *outX,
                     int32_t *outY, int n);
void Idotmul2Buf_nemms(const int16_t *c, const int16_t *x, const int16_t *y, int32_t *outX,
                       int32_t *outY, int n);
// With the upper 16 bits of 32-bit coefficients.
void Idotmul2Buf_longcoef_int(const int32_t *c, const int16_t *x, const int16_t *y, int32_t *outX,
                              int32_t *outY, int n);
void Idotmul2Buf_trunc_coef_nemms(const int32_t *c, const int16_t *x, const int16_t *y,
                                  int32_t *outX, int32_t *outY, int n);
// The vectors x, y times the 16.16 complex constant (k1, k2) added to the
// accumulators.
void ICpxMacLongConstVec_int(int32_t k1, int32_t k2, const int16_t *x, const int16_t *y,
                             int32_t *accI, int32_t *accQ, int n);
void ICpxMacLongConstVec(int32_t k1, int32_t k2, const int16_t *x, const int16_t *y, int32_t *accI,
                         int32_t *accQ, int n);
void ICpxIIR_preeq_nemms(void);
void Mmx_off(void);
}

#endif
