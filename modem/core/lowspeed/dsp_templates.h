// Generic blocks of the DSP toolkit written on the sample type (and the
// accumulator type where there are two): tone and sine generators,
// differential coders, a block-copying IIR filter, the windowed-sinc
// low-pass designer and its windows, block statistics, Shell sort and a
// slow power AGC.
//
// Callers: the V.90 and V.34 pumps, the resampler, V.21 and V.8bis, on the
// sample path inside a float section; the objects that allocate (the IIR
// filter, the low-pass, the parallel coders) are built where their owner
// is created and say through ok() whether they got their memory.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_DSP_TEMPLATES_H
#define MEROVIA_MODEM_CORE_LOWSPEED_DSP_TEMPLATES_H

#include "controller/os/sysdep.h"
#include "lowspeed/float_utils.h"

#include <stdint.h>

namespace dsp_detail
{

const double kPi = 3.14159265358979323846;
const double kTwoPi = 6.28318530717958647692;

// Arrays of the toolkit's objects, from the core's allocator.
template <typename T> T *allocateArray(int count)
{
    if (count <= 0)
        return nullptr;
    T *p = static_cast<T *>(sysdep_malloc(static_cast<unsigned long>(count) * sizeof(T)));
    if (p)
        for (int i = 0; i < count; ++i)
            p[i] = T();
    return p;
}

template <typename T> void freeArray(T *p)
{
    if (p)
        sysdep_free(p);
}

} // namespace dsp_detail

enum WindowType { WindowRectangular = 0, WindowHann = 1, WindowHamming = 2, WindowBlackman = 3 };

// Fills N window values; unknown types are rectangular.
inline void designWindow(int type, float *values, int n)
{
    for (int i = 0; i < n; ++i) {
        double w = 1.0;
        const double d = n > 1 ? static_cast<double>(n - 1) : 1.0;
        switch (type) {
        case WindowHann:
            w = 0.5 * (1 - fltutl_cos(dsp_detail::kTwoPi * (i + 1) / (n + 1)));
            break;
        case WindowHamming:
            w = n > 1 ? 0.54 - 0.46 * fltutl_cos(dsp_detail::kTwoPi * i / d) : 1.0;
            break;
        case WindowBlackman:
            w = n > 1 ? 0.42 - 0.5 * fltutl_cos(dsp_detail::kTwoPi * i / d) +
                            0.08 * fltutl_cos(2 * dsp_detail::kTwoPi * i / d)
                      : 1.0;
            break;
        default:
            break;
        }
        values[i] = static_cast<float>(w);
    }
}

template <typename T> class DualTone
{
  public:
    DualTone(T amplitude, T frequency1, T frequency2, T sampleRate)
        : amplitude1_(amplitude), amplitude2_(amplitude), frequency1_(frequency1),
          frequency2_(frequency2), phase1_(0), phase2_(0), sampleRate_(sampleRate)
    {
    }
    T generate()
    {
        const T y =
            static_cast<T>(amplitude1_ * fltutl_sin(phase1_) + amplitude2_ * fltutl_sin(phase2_));
        phase1_ = advance(phase1_, frequency1_);
        phase2_ = advance(phase2_, frequency2_);
        return y;
    }

  private:
    T advance(T phase, T frequency) const
    {
        phase += static_cast<T>(dsp_detail::kTwoPi * frequency / sampleRate_);
        if (phase > static_cast<T>(dsp_detail::kTwoPi))
            phase -= static_cast<T>(dsp_detail::kTwoPi);
        return phase;
    }
    T amplitude1_, amplitude2_, frequency1_, frequency2_, phase1_, phase2_, sampleRate_;
};

template <typename T, typename S> class SineWave
{
  public:
    SineWave(S amplitude, S frequency, S sampleRate, S phase = 0)
        : amplitude_(amplitude), frequency_(frequency), phase_(phase), sampleRate_(sampleRate)
    {
    }
    T generate()
    {
        const T y = static_cast<T>(amplitude_ * fltutl_sin(phase_));
        phase_ += dsp_detail::kTwoPi * frequency_ / sampleRate_;
        if (phase_ > dsp_detail::kTwoPi)
            phase_ -= dsp_detail::kTwoPi;
        return y;
    }

  private:
    S amplitude_, frequency_, phase_, sampleRate_;
};

template <typename T> class SerialDifferentialEncoder
{
  public:
    T process(T x)
    {
        state_ = static_cast<T>(x ^ state_);
        return state_;
    }

  private:
    T state_ = 0;
};

template <typename T> class SerialDifferentialDecoder
{
  public:
    T process(T x)
    {
        const T y = static_cast<T>(x ^ state_);
        state_ = x;
        return y;
    }

  private:
    T state_ = 0;
};

// Shared state of the parallel coders: `capacity` positions, `length` used.
template <typename T> class ParallelDifferentialState
{
  public:
    explicit ParallelDifferentialState(int capacity)
        : state_(dsp_detail::allocateArray<T>(capacity)), capacity_(state_ ? capacity : 0)
    {
    }
    ~ParallelDifferentialState() { dsp_detail::freeArray(state_); }
    ParallelDifferentialState(const ParallelDifferentialState &) = delete;
    ParallelDifferentialState &operator=(const ParallelDifferentialState &) = delete;
    bool ok() const { return state_ != nullptr; }
    // 1 (nothing changed) when the length exceeds the capacity.
    int reset(int length, T value)
    {
        if (length > capacity_ || length < 0)
            return 1;
        for (int i = 0; i < length; ++i)
            state_[i] = value;
        length_ = length;
        return 0;
    }

  protected:
    T *state_;
    int capacity_;
    int length_ = 0;
};

template <typename T> class ParallelDifferentialEncoder : public ParallelDifferentialState<T>
{
  public:
    using ParallelDifferentialState<T>::ParallelDifferentialState;
    void process(const T *in, T *out)
    {
        for (int i = 0; i < this->length_; ++i)
            this->state_[i] = out[i] = static_cast<T>(in[i] ^ this->state_[i]);
    }
};

template <typename T> class ParallelDifferentialDecoder : public ParallelDifferentialState<T>
{
  public:
    using ParallelDifferentialState<T>::ParallelDifferentialState;
    void process(const T *in, T *out)
    {
        for (int i = 0; i < this->length_; ++i) {
            const T x = in[i];
            out[i] = static_cast<T>(x ^ this->state_[i]);
            this->state_[i] = x;
        }
    }
};

// y = sum B[k] x[n-k] - sum_{k>=1} A[k] y[n-k]; A[0] is taken as 1.  The
// lines are copied once per L samples instead of shifted per sample.
template <typename T, typename Acc> class GenericIIR
{
  public:
    GenericIIR(int na, int nb, const T *a, const T *b, int blockLength)
        : na_(na > 0 ? na : 1), nb_(nb > 0 ? nb : 1), a_(a), b_(b),
          block_(blockLength > 0 ? blockLength : 1),
          x_(dsp_detail::allocateArray<Acc>(nb_ + block_)),
          y_(dsp_detail::allocateArray<Acc>(na_ + block_))
    {
        reset();
    }
    ~GenericIIR()
    {
        dsp_detail::freeArray(x_);
        dsp_detail::freeArray(y_);
    }
    GenericIIR(const GenericIIR &) = delete;
    GenericIIR &operator=(const GenericIIR &) = delete;
    bool ok() const { return x_ && y_; }
    void reset()
    {
        if (!ok())
            return;
        for (int i = 0; i < nb_ + block_; ++i)
            x_[i] = 0;
        for (int i = 0; i < na_ + block_; ++i)
            y_[i] = 0;
        xPos_ = yPos_ = block_;
    }
    T process(T in)
    {
        if (!ok())
            return 0;
        x_[xPos_] = in;
        Acc acc = 0;
        for (int k = 0; k < nb_; ++k)
            acc += static_cast<Acc>(b_[k]) * x_[xPos_ + k];
        for (int k = 1; k < na_; ++k)
            acc -= static_cast<Acc>(a_[k]) * y_[yPos_ + k];
        y_[yPos_] = acc;
        step(x_, xPos_, nb_);
        step(y_, yPos_, na_);
        return static_cast<T>(acc);
    }

  private:
    void step(Acc *line, int &pos, int n)
    {
        if (--pos >= 0)
            return;
        for (int i = 0; i < n - 1; ++i)
            line[block_ + 1 + i] = line[i];
        pos = block_;
    }
    int na_, nb_;
    const T *a_, *b_;
    int block_;
    Acc *x_, *y_;
    int xPos_ = 0, yPos_ = 0;
};

// An N-tap windowed-sinc low-pass, cutoff relative to half the sample
// rate, taps scaled to sum to the gain.
template <typename T> class LowPassFIR
{
  public:
    LowPassFIR(int n, double cutoff, int window = WindowHamming, double gain = 1.0)
        : taps_(dsp_detail::allocateArray<T>(n > 0 ? n : 1)), n_(n)
    {
        valid_ = taps_ && design(n, cutoff, window, gain) == 0;
    }
    ~LowPassFIR() { dsp_detail::freeArray(taps_); }
    LowPassFIR(const LowPassFIR &) = delete;
    LowPassFIR &operator=(const LowPassFIR &) = delete;
    bool ok() const { return valid_; }
    const T *taps() const { return taps_; }
    int length() const { return n_; }
    // 1, designing nothing, for a cutoff outside 0 … 1, fewer than 2 taps or
    // more than were allocated.
    int design(int n, double cutoff, int window, double gain)
    {
        if (!taps_ || cutoff < 0 || cutoff > 1 || n < 2 || n > n_)
            return 1;
        float *w = dsp_detail::allocateArray<float>(n);
        if (!w)
            return 1;
        designWindow(window, w, n);
        double sum = 0;
        const double centre = (n - 1) / 2.0;
        for (int i = 0; i < n; ++i) {
            const double x = dsp_detail::kPi * cutoff * (i - centre);
            const double sinc = x == 0 ? 1.0 : fltutl_sin(x) / x;
            const double h = w[i] * cutoff * sinc;
            taps_[i] = static_cast<T>(h);
            sum += h;
        }
        dsp_detail::freeArray(w);
        if (sum != 0)
            for (int i = 0; i < n; ++i)
                taps_[i] = static_cast<T>(taps_[i] * (gain / sum));
        return 0;
    }

  private:
    T *taps_;
    int n_;
    bool valid_ = false;
};

template <typename T> T mean(const T *x, int n)
{
    if (n <= 0)
        return 0;
    double s = 0;
    for (int i = 0; i < n; ++i)
        s += x[i];
    return static_cast<T>(s / n);
}

// The mean square.
template <typename T> T sqrSum(const T *x, int n)
{
    if (n <= 0)
        return 0;
    double s = 0;
    for (int i = 0; i < n; ++i)
        s += static_cast<double>(x[i]) * x[i];
    return static_cast<T>(s / n);
}

template <typename T> T Var(const T *x, int n)
{
    const double m = mean(x, n);
    return static_cast<T>(sqrSum(x, n) - m * m);
}

template <typename T> T Std(const T *x, int n)
{
    const double v = Var(x, n);
    return static_cast<T>(v > 0 ? fltutl_sqrt(v) : 0);
}

template <typename T> void hamming(T *values, int n)
{
    for (int i = 0; i < n; ++i)
        values[i] = static_cast<T>(
            n > 1 ? 0.54 - 0.46 * fltutl_cos(dsp_detail::kTwoPi * i / (n - 1)) : 1.0);
}

// Ascending Shell sort of a[1] … a[n] (a[0] untouched), Knuth's gaps.
template <typename T> void shellSort(unsigned long n, T *a)
{
    unsigned long h = 1;
    while (h <= n)
        h = 3 * h + 1;
    do {
        h /= 3;
        for (unsigned long i = h + 1; i <= n; ++i) {
            const T v = a[i];
            unsigned long j = i;
            while (j > h && a[j - h] > v) {
                a[j] = a[j - h];
                j -= h;
            }
            a[j] = v;
        }
    } while (h > 1);
}

// Follows the power of 500-sample blocks towards the target, with the
// smoothing factor alpha (1: no adaptation).
template <typename T> class Agc
{
  public:
    static const int kBlock = 500;
    T alpha = 1, savedAlpha = 1, gain = 1, target = 1;
    T power = 0;
    int process(const T *in, T *out, int n)
    {
        for (int i = 0; i < n; ++i) {
            const T x = in[i];
            out[i] = x * gain;
            accumulator_ += x * x;
            if (--countdown_ == 0) {
                power = accumulator_ / kBlock;
                accumulator_ = 0;
                countdown_ = kBlock;
                if (alpha != 1 && power > static_cast<T>(0.0000000001))
                    gain = static_cast<T>(alpha * gain + (1 - alpha) * fltutl_sqrt(target / power));
            }
        }
        return alpha != 1 ? 1 : 0;
    }
    void freeze()
    {
        savedAlpha = alpha;
        alpha = 1;
    }
    void reset()
    {
        alpha = savedAlpha = gain = 1;
        power = accumulator_ = 0;
        countdown_ = kBlock;
    }

  private:
    T accumulator_ = 0;
    int countdown_ = kBlock;
};

#endif
