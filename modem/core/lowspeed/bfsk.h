// Binary FSK blocks of the V.21 pump and the V.8bis signalling: the
// correlating demodulator, which decides mark or space every eighth of a
// bit and turns runs into bits, and the phase-continuous generator, which
// turns bits into samples through a buffer of twice the block size; with
// the correlator tables of the two V.21 channels and the V.8bis receive
// prefilter.
//
// Callers: V.21 and V.8bis, on the sample path inside the period's float
// section; objects are made and deleted where their owner is.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_BFSK_H
#define MEROVIA_MODEM_CORE_LOWSPEED_BFSK_H

#include "controller/os/kobject.h"
#include "lowspeed/dsp_templates.h"
#include "lowspeed/float_utils.h"

#include <stdint.h>

extern "C" {
// 40-point Hamming window times cosine (1) and sine (2) at 8000 Hz:
// HM 1650 Hz and HS 1850 Hz (channel 2), LM 980 Hz and LS 1180 Hz
// (channel 1).
extern const float HM_filter1_coef[40];
extern const float HM_filter2_coef[40];
extern const float HS_filter1_coef[40];
extern const float HS_filter2_coef[40];
extern const float LM_filter1_coef[40];
extern const float LM_filter2_coef[40];
extern const float LS_filter1_coef[40];
extern const float LS_filter2_coef[40];
// 71-tap DC-blocking high-pass.
extern const float dcFIRcoef[71];
}

enum {
    BFSK_MAX_TAPS = 40,
    BFSK_MAX_BLOCK = 256,  // longest block the demodulator takes
    BFSK_MAX_BITS = 16,    // most bits one block can give
    BFSK_SILENCE = 400000, // correlator energy of no signal (16-bit scale)
    BFSK_EIGHTHS = 8       // evaluations per bit
};

class BFskDemodulator : public KernelObject
{
  public:
    // Filters: mark cosine, mark sine, space cosine, space sine, each N
    // taps (at most BFSK_MAX_TAPS), oldest sample first.
    BFskDemodulator(const float *markCos, const float *markSin, const float *spaceCos,
                    const float *spaceSin, int N, float sampleRate, float baud);
    bool ok() const { return taps_ >= 1 && taps_ <= BFSK_MAX_TAPS; }
    // Bits written to bits (at most BFSK_MAX_BITS), or -1 for a block
    // shorter than the filters or longer than BFSK_MAX_BLOCK.
    int processSamples(const float *samples, int n, uint32_t *bits);
    void reset();

  private:
    void flush(int &run, uint32_t bit, uint32_t *bits, int &count, bool endOfBlock);

    int taps_;
    float step_; // samples per evaluation
    const float *filter_[4];
    float next_; // next evaluation, in samples from the block's start
    int markRun_, spaceRun_;
    // The last N samples of the previous block, then this block.
    float window_[BFSK_MAX_TAPS + BFSK_MAX_BLOCK];
};

template <typename T> class BFskSamplesGenerator : public KernelObject
{
  public:
    BFskSamplesGenerator(T amplitude, T space, T mark, T baud, double sampleRate, int size)
        : amplitude_(amplitude), space_(space), mark_(mark), samplesPerBit_(sampleRate / baud),
          sampleRate_(sampleRate), capacity_(2 * size),
          buffer_(dsp_detail::allocateArray<T>(2 * size))
    {
        reset();
    }
    ~BFskSamplesGenerator() { dsp_detail::freeArray(buffer_); }
    bool ok() const { return buffer_ != nullptr; }

    // Takes the bits that fit the buffer and writes n samples: 0, or -1
    // when fewer than n were there (the rest are zeros, the buffer empties).
    int process(const uint8_t *bits, int count, T *out, int n)
    {
        for (int b = 0; b < count; ++b) {
            const double total = carry_ + samplesPerBit_;
            const int samples = FltutlTrunc32(total);
            if (held_ + samples > capacity_)
                break;
            carry_ = total - samples;
            const double increment = dsp_detail::kTwoPi * (bits[b] ? mark_ : space_) / sampleRate_;
            for (int i = 0; i < samples; ++i) {
                buffer_[held_++] = static_cast<T>(amplitude_ * fltutl_sin(phase_));
                phase_ += increment;
            }
            while (phase_ >= dsp_detail::kTwoPi)
                phase_ -= dsp_detail::kTwoPi;
        }
        if (n <= 0)
            return 0;
        if (held_ < n) {
            for (int i = 0; i < n; ++i)
                out[i] = i < held_ ? buffer_[i] : T();
            held_ = 0;
            return -1;
        }
        for (int i = 0; i < n; ++i)
            out[i] = buffer_[i];
        for (int i = n; i < held_; ++i)
            buffer_[i - n] = buffer_[i];
        held_ -= n;
        return 0;
    }

    int nofNeededBits(int n) const
    {
        if (held_ > n)
            return 0;
        return FltutlTrunc32((n - held_) / samplesPerBit_ + 0.5);
    }

    void reset()
    {
        carry_ = 0;
        phase_ = 0;
        held_ = 0;
    }

  private:
    T amplitude_, space_, mark_;
    double samplesPerBit_, carry_, phase_, sampleRate_;
    int capacity_, held_;
    T *buffer_;
};

#endif
