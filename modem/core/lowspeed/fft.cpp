/*
 * Transforms data in place and fits straight lines. The complex transform first reorders its
 * points by bit reversal, then combines them in passes of doubling length. The real transform
 * treats n values as n/2 complex points: forward, it runs the complex transform and then separates
 * the bins; inverse, it recombines the bins first and transforms last. The line fit is independent
 * of both: points are collected one at a time, and the results stay as they were until the fit is
 * asked for.
 */
#include "lowspeed/fft.h"

#include "controller/os/sysdep.h"
#include "lowspeed/float_utils.h"

namespace
{

const double kPi = 3.14159265358979323846;

inline void swap(float &a, float &b)
{
    const float t = a;
    a = b;
    b = t;
}

} // namespace

void four1(float *data, unsigned long nn, int sign)
{
    const unsigned long n = nn << 1;
    // j follows i with its bits reversed, and j > i swaps each pair once. For four points i = 1,
    // 3, 5, 7 gives j = 1, 5, 3, 7, so only the second and third points change places.
    unsigned long j = 1;
    for (unsigned long i = 1; i < n; i += 2) {
        if (j > i) {
            swap(data[j], data[i]);
            swap(data[j + 1], data[i + 1]);
        }
        unsigned long m = nn;
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    unsigned long mmax = 2;
    while (n > mmax) {
        const unsigned long step = mmax << 1;
        const double theta = sign * (2 * kPi / static_cast<double>(mmax));
        // -2 sin^2(theta / 2) equals cos(theta) - 1 without the loss of digits that subtraction
        // brings at small angles. The rotation factor is then advanced by recurrence, with no sine
        // call per step.
        const double half = fltutl_sin(0.5 * theta);
        const double wpr = -2.0 * half * half;
        const double wpi = fltutl_sin(theta);
        double wr = 1.0, wi = 0.0;
        for (unsigned long m = 1; m < mmax; m += 2) {
            for (unsigned long i = m; i <= n; i += step) {
                const unsigned long k = i + mmax;
                const float tr = static_cast<float>(wr * data[k] - wi * data[k + 1]);
                const float ti = static_cast<float>(wr * data[k + 1] + wi * data[k]);
                // The upper point is written first because it needs the old value of the lower
                // one.
                data[k] = data[i] - tr;
                data[k + 1] = data[i + 1] - ti;
                data[i] += tr;
                data[i + 1] += ti;
            }
            const double t = wr;
            wr = t * wpr - wi * wpi + wr;
            wi = wi * wpr + t * wpi + wi;
        }
        mmax = step;
    }
}

void realfft(float *data, unsigned long n, int sign)
{
    if (n < 2)
        return;
    const float c1 = 0.5f;
    float c2;
    double theta = kPi / static_cast<double>(n >> 1);
    if (sign == 1) {
        c2 = -0.5f;
        four1(data, n >> 1, 1);
    } else {
        c2 = 0.5f;
        theta = -theta;
    }
    const double half = fltutl_sin(0.5 * theta);
    const double wpr = -2.0 * half * half;
    const double wpi = fltutl_sin(theta);
    double wr = 1.0 + wpr, wi = wpi;
    const unsigned long np3 = n + 3;
    // Works on bin i - 1 and its mirror together: for n = 8, data[3..4] with data[7..8]. Bin n/4
    // is its own mirror and already right, so the loop stops short of it.
    for (unsigned long i = 2; i <= (n >> 2); ++i) {
        const unsigned long i1 = i + i - 1, i2 = i1 + 1, i3 = np3 - i2, i4 = i3 + 1;
        const float h1r = c1 * (data[i1] + data[i3]);
        const float h1i = c1 * (data[i2] - data[i4]);
        const float h2r = -c2 * (data[i2] + data[i4]);
        const float h2i = c2 * (data[i1] - data[i3]);
        data[i1] = static_cast<float>(h1r + wr * h2r - wi * h2i);
        data[i2] = static_cast<float>(h1i + wr * h2i + wi * h2r);
        data[i3] = static_cast<float>(h1r - wr * h2r + wi * h2i);
        data[i4] = static_cast<float>(-h1i + wr * h2i + wi * h2r);
        const double t = wr;
        wr = t * wpr - wi * wpi + wr;
        wi = wi * wpr + t * wpi + wi;
    }
    // The zero-frequency and half-rate values are both real, so they share the first pair.
    const float h1r = data[1];
    if (sign == 1) {
        data[1] = h1r + data[2];
        data[2] = h1r - data[2];
    } else {
        data[1] = c1 * (h1r + data[2]);
        data[2] = c1 * (h1r - data[2]);
        four1(data, n >> 1, -1);
    }
}

// A capacity of 0 or less still allocates one element, so ok() reports only failed allocations,
// while process() drops each point.
LinearFit::LinearFit(int capacity)
    : capacity_(capacity > 0 ? capacity : 0),
      x_(static_cast<float *>(
          sysdep_malloc(static_cast<unsigned long>(capacity_ ? capacity_ : 1) * sizeof(float)))),
      y_(static_cast<float *>(
          sysdep_malloc(static_cast<unsigned long>(capacity_ ? capacity_ : 1) * sizeof(float))))
{
    reset();
}

LinearFit::~LinearFit()
{
    if (x_)
        sysdep_free(x_);
    if (y_)
        sysdep_free(y_);
}

void LinearFit::reset()
{
    count_ = 0;
    A = B = sigmaA = sigmaB = chi2 = Q = 0;
}

void LinearFit::process(float y)
{
    if (!ok() || count_ >= capacity_)
        return;
    x_[count_] = static_cast<float>(count_);
    y_[count_] = y;
    ++count_;
}

// Deviations from the mean of x give the slope directly: y = 1, 3, 5 has sums 4 and 2, so B = 2
// and A = (9 - 3 * 2) / 3 = 1. The points are kept, so more can be added and fitted again.
void LinearFit::linearFit()
{
    A = B = sigmaA = sigmaB = chi2 = 0;
    Q = 1;
    const int n = count_;
    if (n < 2)
        return;
    double sx = 0, sy = 0;
    for (int i = 0; i < n; ++i) {
        sx += x_[i];
        sy += y_[i];
    }
    const double mx = sx / n;
    double stt = 0, b = 0;
    for (int i = 0; i < n; ++i) {
        const double t = x_[i] - mx;
        stt += t * t;
        b += t * y_[i];
    }
    b /= stt;
    const double a = (sy - sx * b) / n;
    double c = 0;
    for (int i = 0; i < n; ++i) {
        const double r = y_[i] - a - b * x_[i];
        c += r * r;
    }
    A = static_cast<float>(a);
    B = static_cast<float>(b);
    chi2 = static_cast<float>(c);
    // Two points leave no residual freedom, and n - 2 would divide by zero below.
    if (n < 3)
        return;
    const double scale = fltutl_sqrt(c / (n - 2));
    sigmaA = static_cast<float>(fltutl_sqrt((1.0 + sx * sx / (n * stt)) / n) * scale);
    sigmaB = static_cast<float>(fltutl_sqrt(1.0 / stt) * scale);
}
