/*
 * Averages windowed periodograms, and resamples a stream by a fractional step through a polyphase
 * filter. Resampler::resample pushes inputs into a history, interpolates between two neighbouring
 * phases for each output, then calls the virtual timingCorrection. The derived classes use that
 * hook to nudge mu_, the fractional position they share with the base, by a fixed clock offset or
 * a symbol-timing loop. Their resets clear the offset, and in the timing loop the gains too, so
 * these are set afterwards.
 */
#include "lowspeed/resampler.h"

#include "controller/os/sysdep.h"
#include "lowspeed/float_utils.h"

using dsp_detail::allocateArray;
using dsp_detail::freeArray;

// Sixth-order band-pass around a quarter of the output rate; its odd
// denominator terms are below 1e-15 and taken as 0.
const float timing_iir_bp_b[7] = {1.896018952e-7f,     0, -3 * 1.896018952e-7f, 0,
                                  3 * 1.896018952e-7f, 0, -1.896018952e-7f};
const float timing_iir_bp_a[7] = {1, 0, 2.976932349f, 0, 2.954129989f, 0, 0.9771961234f};

// ---- Psd ---------------------------------------------------------------------------

Psd::Psd(int length, int windowType, int overlap)
    : length_(length > 1 ? length : 2), overlap_(overlap), window_(allocateArray<float>(length_)),
      work_(allocateArray<float>(length_ + 1))
{
    setWindowType(windowType);
}

Psd::~Psd()
{
    freeArray(window_);
    freeArray(work_);
}

void Psd::setWindowType(int windowType)
{
    if (window_)
        designWindow(windowType, window_, length_);
}

void Psd::process(const float *in, int n, float *out, int output)
{
    const int bins = length_ / 2;
    for (int k = 0; k < bins; ++k)
        out[k] = 0;
    // Leaving here keeps the cleared outputs. Past this point n is at least length_, so there is
    // at least one segment and the divisions below never meet 0.
    if (!ok() || overlap_ >= length_ || overlap_ < 0 || n < length_)
        return;
    const int hop = length_ - overlap_;
    // 1000 samples with length 256 and overlap 128 give (1000 - 128) / 128 = 6 segments; the last
    // ends at 896 and the remaining 104 samples are ignored.
    const int segments = (n - overlap_) / hop;
    for (int s = 0; s < segments; ++s) {
        const float *x = in + s * hop;
        for (int i = 0; i < length_; ++i)
            work_[i + 1] = x[i] * window_[i];
        realfft(work_, static_cast<unsigned long>(length_), 1);
        for (int k = 0; k < bins; ++k)
            out[k] += work_[2 * k + 1] * work_[2 * k + 1] + work_[2 * k + 2] * work_[2 * k + 2];
    }
    switch (output) {
    case Decibels:
        // The 1e-25 keeps the logarithm finite: an empty bin reads -250 dB.
        for (int k = 0; k < bins; ++k)
            out[k] = static_cast<float>(10 * fltutl_log10(out[k] / segments + 1e-25));
        break;
    case DecibelsOfPeak: {
        float peak = 0;
        for (int k = 0; k < bins; ++k)
            if (out[k] > peak)
                peak = out[k];
        for (int k = 0; k < bins; ++k)
            out[k] = static_cast<float>(10 * fltutl_log10((peak > 0 ? out[k] / peak : 0) + 1e-25));
        break;
    }
    case Mean:
        for (int k = 0; k < bins; ++k)
            out[k] /= segments;
        break;
    default:
        break;
    }
}

// ---- Resampler -----------------------------------------------------------------------

namespace
{

int roundTaps(int taps)
{
    return taps >= 4 ? taps & ~3 : 4;
}

// push needs at least one free place after the taps_ samples it copies to the front, so a history
// no longer than the taps is replaced by ten times the taps.
int historyFor(int history, int taps)
{
    return history <= taps ? 10 * taps : history;
}

} // namespace

Resampler::Resampler(int phases, float step, int taps, float cutoff, int history)
    : table_(nullptr), phases_(phases > 0 ? phases : 1), step_(step), mu_(0), history_(nullptr),
      historyLength_(0), writeIndex_(0), toConsume_(0), carry_(0), carried_(0),
      taps_(roundTaps(taps)), ownsTable_(true)
{
    historyLength_ = historyFor(history, taps_);
    history_ = allocateArray<float>(historyLength_);
    table_ = allocateArray<float>(phases_ * taps_);
    LowPassFIR<float> prototype(phases_ * taps_, cutoff / phases_, WindowBlackman, phases_);
    if (table_ && prototype.ok()) {
        const float *p = prototype.taps();
        // Phase i takes every phases_-th prototype tap, reversed to match a window with the newest
        // sample last: with 2 phases of 4 taps, row 0 is p6, p4, p2, p0 and row 1 is p7, p5, p3,
        // p1.
        for (int i = 0; i < phases_; ++i)
            for (int j = 0; j < taps_; ++j)
                table_[i * taps_ + j] = p[i + (taps_ - 1 - j) * phases_];
    } else {
        freeArray(table_);
        table_ = nullptr;
    }
    reset();
}

// The table must outlive the resampler, and its rows are read with the rounded tap count: 30 taps
// would be read as rows of 28.
Resampler::Resampler(int phases, float step, int taps, const float *table, int history)
    : table_(const_cast<float *>(table)), phases_(phases > 0 ? phases : 1), step_(step), mu_(0),
      history_(nullptr), historyLength_(0), writeIndex_(0), toConsume_(0), carry_(0), carried_(0),
      taps_(roundTaps(taps)), ownsTable_(false)
{
    historyLength_ = historyFor(history, taps_);
    history_ = allocateArray<float>(historyLength_);
    reset();
}

Resampler::~Resampler()
{
    if (ownsTable_)
        freeArray(table_);
    freeArray(history_);
}

void Resampler::timingCorrection(float) {}

void Resampler::reset()
{
    if (history_)
        for (int i = 0; i < historyLength_; ++i)
            history_[i] = 0;
    writeIndex_ = taps_;
    mu_ = 0;
    toConsume_ = 1; // the first output needs one input

    carried_ = 0;
}

void Resampler::push(float x)
{
    if (writeIndex_ >= historyLength_) {
        for (int i = 0; i < taps_; ++i)
            history_[i] = history_[historyLength_ - taps_ + i];
        writeIndex_ = taps_;
    }
    history_[writeIndex_++] = x;
}

float Resampler::dot(int phase, const float *window) const
{
    const float *c = table_ + phase * taps_;
    double y = 0;
    for (int j = 0; j < taps_; ++j)
        y += static_cast<double>(c[j]) * window[j];
    return static_cast<float>(y);
}

void Resampler::resample(const float *in, int n, float *out, int *outCount)
{
    int produced = 0;
    if (!ok() || n < 0 || !(step_ > 0)) {
        *outCount = 0;
        return;
    }
    const int total = carried_ + n;
    // The last input is held back because the top phase needs the sample after the window. A first
    // call with 4 inputs pushes 3; the next with 4 pushes the kept one and 3 more.
    for (int i = 0; i + 1 < total; ++i) {
        const float x = i < carried_ ? carry_ : in[i - carried_];
        push(x);
        --toConsume_;
        while (toConsume_ <= 0) {
            const int h = FltutlTrunc32(mu_);
            const float *window = history_ + writeIndex_ - taps_;
            const float y0 = dot(h, window);
            float y1;
            if (h + 1 < phases_) {
                y1 = dot(h + 1, window);
            } else {
                // Phase 0 one input later: the window with the next input.
                const float next = i + 1 < carried_ ? carry_ : in[i + 1 - carried_];
                const float *c = table_;
                double s = 0;
                for (int j = 0; j + 1 < taps_; ++j)
                    s += static_cast<double>(c[j]) * window[j + 1];
                s += static_cast<double>(c[taps_ - 1]) * next;
                y1 = static_cast<float>(s);
            }
            const float y = y0 + (y1 - y0) * (mu_ - static_cast<float>(h));
            out[produced++] = y;
            mu_ += step_;
            // The correction must come before the loop below, which turns each whole phases_ in
            // mu_ into an input to consume. With 32 phases and a step of 40, 10.25 becomes 50.25,
            // then 18.25 with one input due; a step of 16 leaves 26.25 and another output from the
            // same window.
            timingCorrection(y);
            toConsume_ = 0;
            while (mu_ >= static_cast<float>(phases_)) {
                mu_ -= static_cast<float>(phases_);
                ++toConsume_;
            }
            // A negative correction cannot move the window back, so the position stops at 0.
            if (mu_ < 0)
                mu_ = 0;
        }
    }
    if (total > 0) {
        carry_ = total - 1 < carried_ ? carry_ : in[total - 1 - carried_];
        carried_ = 1;
    }
    *outCount = produced;
}

// ---- ResamplerTimingOffset -------------------------------------------------------------

ResamplerTimingOffset::ResamplerTimingOffset(int phases, float step, int taps, float cutoff,
                                             float ppm, int history)
    : Resampler(phases, step, taps, cutoff, history), offset_(0)
{
    setTimingOffset(ppm);
}

ResamplerTimingOffset::ResamplerTimingOffset(int phases, float step, int taps, const float *table,
                                             float ppm, int history)
    : Resampler(phases, step, taps, table, history), offset_(0)
{
    setTimingOffset(ppm);
}

void ResamplerTimingOffset::timingCorrection(float)
{
    mu_ += offset_;
}

void ResamplerTimingOffset::setTimingOffset(float ppm)
{
    // With a step of 32, 100 ppm is 0.0032 phases per output.
    offset_ = ppm * 0.000001f * step_;
}

float ResamplerTimingOffset::getTimingOffsetPPM() const
{
    return step_ != 0 ? offset_ * 1000000.0f / step_ : 0;
}

void ResamplerTimingOffset::reset()
{
    Resampler::reset();
    offset_ = 0;
}

// ---- ResamplerTiming ----------------------------------------------------------------------

ResamplerTiming::ResamplerTiming(int phases, float step, int taps, float cutoff, float ppm,
                                 int history)
    : ResamplerTimingOffset(phases, step, taps, cutoff, ppm, history), fit_(15000),
      bandPass_(7, 7, timing_iir_bp_a, timing_iir_bp_b, 99)
{
    init(ppm);
}

ResamplerTiming::ResamplerTiming(int phases, float step, int taps, const float *table, float ppm,
                                 int history)
    : ResamplerTimingOffset(phases, step, taps, table, ppm, history), fit_(15000),
      bandPass_(7, 7, timing_iir_bp_a, timing_iir_bp_b, 99)
{
    init(ppm);
}

void ResamplerTiming::init(float ppm)
{
    // The reset clears offset_, so the ppm value has to be set after it.
    reset(0);
    setTimingOffset(ppm);
    blockLength_ = 100;
}

void ResamplerTiming::reset(int value)
{
    ResamplerTimingOffset::reset();
    K1 = K2 = 0;
    energyOdd_ = energyEven_ = 0;
    error_ = energy_ = 0;
    counter_ = 0;
    lastCorrection_ = accumulated_ = 0;
    summedCorrection_ = 0;
    corrections_ = 0;
    lastOutput_ = 0;
    fit_.reset();
    bandPass_.reset();
    resetValue_ = value;
    finished_ = true;
}

void ResamplerTiming::setTimingBlockLen(int n)
{
    // An even length gives the odd and even sums equally many samples and keeps their parity the
    // same from block to block; 5 becomes 6, and 0 becomes 2.
    blockLength_ = n <= 0 ? 2 : (n + 1) & ~1;
}

void ResamplerTiming::startTimingOffsetEstimation()
{
    finished_ = false;
    summedCorrection_ = 0;
    corrections_ = 0;
    fit_.reset();
}

void ResamplerTiming::restartTimingOffsetEstimation()
{
    startTimingOffsetEstimation();
}

void ResamplerTiming::CompleteTimingOffsetEstimation(int useFit)
{
    finished_ = true;
    // Either way offset_ is then applied as a correction per output. The plain mean of a total of
    // 0.64 over 200 outputs is 0.0032, and with no outputs it is 0.
    if (useFit) {
        fit_.linearFit();
        offset_ = fit_.B;
    } else {
        offset_ = corrections_ ? summedCorrection_ / static_cast<float>(corrections_) : 0;
    }
}

// 180 degrees is one output step: 90 degrees with a step of 32 moves mu_ by 16 phases. Whole
// inputs go to toConsume_, so resample takes in more samples before its next output. Zero,
// negative and NaN values are ignored.
void ResamplerTiming::addPhase(float degrees)
{
    if (!(degrees > 0))
        return;
    mu_ += degrees * step_ / 180.0f;
    while (mu_ >= static_cast<float>(phases_)) {
        mu_ -= static_cast<float>(phases_);
        ++toConsume_;
    }
}

void ResamplerTiming::timingCorrection(float sample)
{
    const float y = bandPass_.process(sample);
    lastOutput_ = y;
    if (counter_ & 1)
        energyOdd_ += y * y;
    else
        energyEven_ += y * y;
    ++counter_;
    float c = offset_;
    // At the block's end the error lies between -1 and 1, or is 0 for silence: odd energy 3
    // against even 1 gives 0.5. With K1 = 0.1, K2 = 0.01 and no offset so far, offset_ becomes
    // 0.005 and this output moves by 0.055; the outputs in between move by offset_ alone.
    if (counter_ >= blockLength_) {
        const float sum = energyOdd_ + energyEven_;
        error_ = sum > 0 ? (energyOdd_ - energyEven_) / sum : 0;
        energy_ = sum / static_cast<float>(counter_);
        offset_ += K2 * error_;
        c = K1 * error_ + offset_;
        counter_ = 0;
        energyOdd_ = energyEven_ = 0;
    }
    lastCorrection_ = c;
    accumulated_ += c;
    mu_ += c;
    if (!finished_) {
        summedCorrection_ += c;
        ++corrections_;
        // The fit sees the running total, not the single correction, so a steady offset appears as
        // a straight line.
        fit_.process(summedCorrection_);
    }
}
