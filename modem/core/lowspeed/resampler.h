// The V.90 pump's spectral check and receive resampling: an averaged
// periodogram (Welch), a polyphase fractional resampler, the same with a
// fixed sample-clock offset in parts per million, and the same with a
// symbol-timing loop (energy balance of a band-pass signal) and a
// linear-fit estimate of the clock offset.
//
// Callers: the V.90 pump on the sample path, inside a float section; built
// where the pump is created (ok() tells whether they got their memory).
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_RESAMPLER_H
#define MEROVIA_MODEM_CORE_LOWSPEED_RESAMPLER_H

#include "lowspeed/dsp_templates.h"
#include "lowspeed/fft.h"

class Psd
{
  public:
    Psd(int length, int windowType, int overlap);
    ~Psd();
    Psd(const Psd &) = delete;
    Psd &operator=(const Psd &) = delete;
    bool ok() const { return window_ && work_; }

    enum Output { Decibels = 0, DecibelsOfPeak = 1, Mean = 2, Sums = 3 };
    // Averages the length-point periodograms of the segments of `in` (each
    // `length - overlap` after the last) into out[0 … length/2 - 1].  With
    // no whole segment (or an overlap not below the length) the outputs
    // stay cleared.
    void process(const float *in, int n, float *out, int output);
    void setWindowType(int windowType);
    void setOverlapLength(int overlap) { overlap_ = overlap; }

  private:
    int length_;
    int overlap_;
    float *window_;
    float *work_; // length + 1, used from element 1
};

class Resampler
{
  public:
    // `phases` phases of `taps` taps each (rounded down to a multiple of 4)
    // from a Blackman-windowed low-pass of cutoff/phases and gain phases;
    // `step` phases per output; a history of `history` samples (10 taps
    // when it is not above the taps).
    Resampler(int phases, float step, int taps, float cutoff, int history);
    // The same over the caller's table of phases x taps (kept, not owned).
    Resampler(int phases, float step, int taps, const float *table, int history);
    virtual void timingCorrection(float sample);
    virtual ~Resampler();
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;
    bool ok() const { return table_ && history_; }

    // Resamples n input samples into out (at most (n + 1) * phases / step
    // + 1 outputs) and tells how many were written.  One input is kept for
    // the next call.
    void resample(const float *in, int n, float *out, int *outCount);
    void reset();

  protected:
    float *table_;
    int phases_;
    float step_;
    float mu_;
    float *history_;
    int historyLength_;
    int writeIndex_;
    int toConsume_;
    float carry_;
    int carried_;
    int taps_;
    bool ownsTable_;

  private:
    void push(float x);
    float dot(int phase, const float *window) const;
};

class ResamplerTimingOffset : public Resampler
{
  public:
    ResamplerTimingOffset(int phases, float step, int taps, float cutoff, float ppm, int history);
    ResamplerTimingOffset(int phases, float step, int taps, const float *table, float ppm,
                          int history);
    void timingCorrection(float sample) override;
    void setTimingOffset(float ppm);
    float getTimingOffsetPPM() const;
    void reset();

  protected:
    float offset_; // phases per output
};

class ResamplerTiming : public ResamplerTimingOffset
{
  public:
    ResamplerTiming(int phases, float step, int taps, float cutoff, float ppm, int history);
    ResamplerTiming(int phases, float step, int taps, const float *table, float ppm, int history);
    void timingCorrection(float sample) override;
    bool ok() const { return Resampler::ok() && fit_.ok() && bandPass_.ok(); }

    void reset(int value);
    void setTimingBlockLen(int n);
    void startTimingOffsetEstimation();
    void restartTimingOffsetEstimation();
    void CompleteTimingOffsetEstimation(int useFit);
    // Phase in degrees (positive only) moves the timing on.
    void addPhase(float degrees);

    // The loop's gains; 0 after reset, so the correction is the offset.
    float K1 = 0, K2 = 0;
    float timingError() const { return error_; }
    float meanEnergy() const { return energy_; }

  private:
    void init(float ppm);
    LinearFit fit_;
    GenericIIR<float, double> bandPass_;
    float energyOdd_ = 0, energyEven_ = 0;
    float error_ = 0, energy_ = 0;
    int blockLength_ = 100;
    int counter_ = 0;
    float lastCorrection_ = 0;
    float accumulated_ = 0;
    bool finished_ = true;
    float summedCorrection_ = 0;
    int corrections_ = 0;
    float lastOutput_ = 0;
    int resetValue_ = 0;
};

extern const float timing_iir_bp_b[7];
extern const float timing_iir_bp_a[7];

#endif
