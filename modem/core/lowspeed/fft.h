// In-place radix-2 transforms on 1-based float arrays (element 0 unused;
// complex values interleaved real, imaginary), sign 1 with the kernel
// e^{+i theta}, unscaled; and a least-squares straight-line fit of points
// (0, y0), (1, y1), … with its standard errors.
//
// Callers: the spectrum estimator and the resampler's timing loop (and
// the V.90 pump through them), inside a float section.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_FFT_H
#define MEROVIA_MODEM_CORE_LOWSPEED_FFT_H

// nn complex points in data[1] … data[2nn]; nn a power of two.
void four1(float *data, unsigned long nn, int sign);
// n real points in data[1] … data[n].  Forward (1): data[1] and data[2]
// hold the zero-frequency and half-rate values, then (real, imaginary) of
// bins 1 … n/2 - 1.  Inverse (-1) of that packing gives n/2 times the data.
void realfft(float *data, unsigned long n, int sign);

class LinearFit
{
  public:
    explicit LinearFit(int capacity);
    ~LinearFit();
    LinearFit(const LinearFit &) = delete;
    LinearFit &operator=(const LinearFit &) = delete;
    bool ok() const { return x_ && y_; }

    void reset();
    // Adds the point (count, y); a full fit drops it.
    void process(float y);
    // Fits y = A + B x; results it cannot compute (fewer than 2 or 3
    // points) are 0.
    void linearFit();
    int count() const { return count_; }

    float A = 0, B = 0, sigmaA = 0, sigmaB = 0, chi2 = 0, Q = 0;

  private:
    int capacity_;
    int count_ = 0;
    float *x_;
    float *y_;
};

#endif
