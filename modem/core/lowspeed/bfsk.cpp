// The correlating binary-FSK demodulator (bfsk.h).
#include "lowspeed/bfsk.h"

namespace
{

// Least remainder, in eighths, that still makes one more bit: a short run
// needs nearly a whole bit, a long one less as timing errors add up.
int extraBitThreshold(int run)
{
    // A run of 14 is one bit and 6 eighths, which reaches the limit of 6 and gives two bits; a run
    // of 13 leaves 5 and gives one.
    return run < 8 ? 7 : run < 16 ? 6 : 5;
}

} // namespace

// Only the pointers to the filter tables are kept, so the tables must outlive the object.
BFskDemodulator::BFskDemodulator(const float *markCos, const float *markSin, const float *spaceCos,
                                 const float *spaceSin, int N, float sampleRate, float baud)
    : taps_(N),
      step_(sampleRate / (BFSK_EIGHTHS * baud)), filter_{markCos, markSin, spaceCos, spaceSin}
{
    reset();
}

void BFskDemodulator::reset()
{
    next_ = 0;
    markRun_ = spaceRun_ = 0;
    for (int i = 0; i < BFSK_MAX_TAPS + BFSK_MAX_BLOCK; ++i)
        window_[i] = 0;
}

// Turns a run of evaluations into bits. At the end of a block the tone may go on, so whole bits go
// out and the rest stays in run: 20 gives two bits and leaves 4. When the tone has changed the
// rest is rounded and the run ends.
void BFskDemodulator::flush(int &run, uint32_t bit, uint32_t *bits, int &count, bool endOfBlock)
{
    int n = run / BFSK_EIGHTHS;
    const int rest = run % BFSK_EIGHTHS;
    if (endOfBlock)
        run = rest;
    else {
        if (rest >= extraBitThreshold(run))
            ++n;
        run = 0;
    }
    for (; n > 0 && count < BFSK_MAX_BITS; --n)
        bits[count++] = bit;
}

int BFskDemodulator::processSamples(const float *samples, int n, uint32_t *bits)
{
    if (!ok() || n < taps_ || n > BFSK_MAX_BLOCK)
        return -1;
    const int N = taps_;
    for (int i = 0; i < n; ++i)
        window_[N + i] = samples[i];
    int count = 0;
    float t = next_;
    const float *mc = filter_[0], *ms = filter_[1], *sc = filter_[2], *ss = filter_[3];
    // window_[N] is the block's first sample, so the + 1 below puts the last tap on sample
    // trunc(t) of this block. At 8000 Hz and 300 baud t moves on by 3.33 samples.
    for (; t < n; t += step_) {
        // The newest N samples at this evaluation, oldest first.
        const float *x = window_ + FltutlTrunc32(t) + 1;
        float c0 = 0, c1 = 0, c2 = 0, c3 = 0;
        for (int k = 0; k < N; ++k) {
            const float v = x[k];
            c0 += mc[k] * v;
            c1 += ms[k] * v;
            c2 += sc[k] * v;
            c3 += ss[k] * v;
        }
        const float mark = c0 * c0 + c1 * c1;
        const float space = c2 * c2 + c3 * c3;
        // With no signal both runs are dropped without giving bits, even a part of a bit already
        // counted.
        if (mark < BFSK_SILENCE && space < BFSK_SILENCE) {
            markRun_ = spaceRun_ = 0;
        } else if (space > mark) {
            // A change of tone closes the other run first, so at most one of the two runs is above
            // zero.
            if (markRun_)
                flush(markRun_, 1, bits, count, false);
            ++spaceRun_;
        } else {
            if (spaceRun_)
                flush(spaceRun_, 0, bits, count, false);
            ++markRun_;
        }
    }
    // A run of exactly eight is held over to the next block, which continues or closes it.
    if (markRun_ > BFSK_EIGHTHS)
        flush(markRun_, 1, bits, count, true);
    else if (spaceRun_ > BFSK_EIGHTHS)
        flush(spaceRun_, 0, bits, count, true);
    // The overshoot past the block is kept, so evaluations stay evenly spaced across blocks of any
    // accepted length.
    next_ = t - n;
    for (int i = 0; i < N; ++i)
        window_[i] = window_[n + i];
    return count;
}
