/*
 * Runs direct-form IIR filters and, on top of one, decides frame by frame whether a tone fills the
 * filter's band. toneiir_progress filters one sample at a time, sums input and filtered energy,
 * and at the end of a frame compares them with each other and with the previous frame. Tone frames
 * are counted across calls until they exceed minFrames.
 */
#include "lowspeed/toneiir.h"

#include "controller/os/sysdep.h"
#include "lowspeed/progress_tables.h"

namespace
{

int32_t capped(int32_t n)
{
    return n < 0 ? 0 : n > IIR_FILTER_MAX_COEFFICIENTS ? IIR_FILTER_MAX_COEFFICIENTS : n;
}

// A null array sets its count to 0. The feedback array is read from entry 1, so it must hold
// feedbackCount + 1 values. Each field but ownsObject is set here, so _iir_filter_create needs no
// memset.
void setupFilter(IIR_FILTER *f, int feedForwardCount, int feedbackCount, const double *feedForward,
                 const double *feedback)
{
    f->feedForwardCount = feedForward ? capped(feedForwardCount) : 0;
    f->feedbackCount = feedback ? capped(feedbackCount) : 0;
    for (int i = 0; i < IIR_FILTER_MAX_COEFFICIENTS; ++i) {
        f->feedForward[i] = i < f->feedForwardCount ? feedForward[i] : 0;
        f->feedback[i] = i < f->feedbackCount ? feedback[i + 1] : 0;
        f->inputs[i] = f->outputs[i] = 0;
    }
}

double filterSample(IIR_FILTER *f, double x)
{
    for (int i = f->feedForwardCount - 1; i > 0; --i)
        f->inputs[i] = f->inputs[i - 1];
    f->inputs[0] = x;
    double y = 0;
    for (int i = 0; i < f->feedForwardCount; ++i)
        y += f->feedForward[i] * f->inputs[i];
    for (int i = 0; i < f->feedbackCount; ++i)
        y -= f->feedback[i] * f->outputs[i];
    // The outputs shift only after y is formed, because feedback[0] belongs to the previous
    // output.
    for (int i = f->feedbackCount - 1; i > 0; --i)
        f->outputs[i] = f->outputs[i - 1];
    if (f->feedbackCount > 0)
        f->outputs[0] = y;
    return y;
}

} // namespace

extern "C" {

const TONEIIR_CONFIG TONEIIR_CFG = {
    ToneiirBandFeedback + TONEIIR_BAND_350_600 * TONEIIR_BAND_ROW,
    ToneiirBandFeedForward + TONEIIR_BAND_350_600 *TONEIIR_BAND_ROW,
    10,
    11,
    500,
    0.7f,
    0.5f,
    0.00001f,
    2200,
    4,
    0,
};

IIR_FILTER *_iir_filter_create(IIR_FILTER *object, int feedForwardCount, int feedbackCount,
                               const double *feedForward, const double *feedback)
{
    IIR_FILTER *f = object;
    if (!f) {
        f = static_cast<IIR_FILTER *>(sysdep_malloc(sizeof *f));
        if (!f)
            return nullptr;
    }
    f->ownsObject = object ? 0 : 1;
    setupFilter(f, feedForwardCount, feedbackCount, feedForward, feedback);
    return f;
}

void _iir_filter_progress(IIR_FILTER *object, int count, float *block)
{
    for (int i = 0; i < count; ++i)
        block[i] = static_cast<float>(filterSample(object, block[i]));
}

void _iir_filter_delete(IIR_FILTER *object)
{
    if (object && object->ownsObject)
        sysdep_free(object);
}

TONEIIR *toneiir_create(TONEIIR *object, const TONEIIR_CONFIG *config)
{
    TONEIIR *t = object;
    if (!t) {
        t = static_cast<TONEIIR *>(sysdep_malloc(sizeof *t));
        if (!t)
            return nullptr;
    }
    sysdep_memset(t, 0, sizeof *t);
    t->ownsObject = object ? 0 : 1;
    // The object has been cleared by now, so config must not point into it.
    t->cfg = config ? *config : TONEIIR_CFG;
    t->cfg.feedbackCount = capped(t->cfg.feedbackCount);
    t->cfg.feedForwardCount = capped(t->cfg.feedForwardCount);
    // Keeps the divisions by the frame length, here and in toneiir_progress, away from zero.
    if (t->cfg.frameLength < 1)
        t->cfg.frameLength = 1;
    setupFilter(&t->filter, t->cfg.feedForwardCount, t->cfg.feedbackCount, t->cfg.feedForward,
                t->cfg.feedback);
    // The defaults give 2200 * 8000 / 500000 = 35, rounded down, so the 36th counted frame is the
    // first to answer TONEIIR_TONE. The product fits 32 bits up to 268435 ms.
    t->minFrames = t->cfg.minToneMs * 8000 / (t->cfg.frameLength * 1000);
    return t;
}

int toneiir_progress(TONEIIR *t, float sample)
{
    const float y = static_cast<float>(filterSample(&t->filter, sample));
    t->filteredEnergy += y * y;
    t->inputEnergy += sample * sample;
    if (++t->samples < t->cfg.frameLength)
        return TONEIIR_FRAME_OPEN;
    const float n = static_cast<float>(t->cfg.frameLength);
    const float e = t->inputEnergy / n, f = t->filteredEnergy / n, p = t->previousEnergy;
    const float stable = t->cfg.stabilityRatio;
    // Stability is tested both ways. With ratio 0.7, energies 1, 0.6, 0.8 fail at 0.6 (below 0.7)
    // and pass at 0.8 (0.6 >= 0.56).
    const bool present = f >= p * stable && p >= f * stable && f >= e * t->cfg.inBandRatio &&
                         f >= t->cfg.energyThreshold;
    if (present) {
        ++t->toneFrames;
        ++t->run;
    } else if (t->run > t->cfg.bridgeRun) {
        // The missing frame counts as tone, but the run restarts: a second miss in a row clears
        // the count unless keepCounting is set. With bridgeRun 4, five tone frames are needed
        // before the next bridge.
        t->run = 0;
        ++t->toneFrames;
    } else if (!t->cfg.keepCounting) {
        t->run = 0;
        t->toneFrames = 0;
    }
    t->samples = 0;
    t->inputEnergy = t->filteredEnergy = 0;
    t->previousEnergy = f;
    return present && t->toneFrames > t->minFrames ? TONEIIR_TONE : TONEIIR_NO_TONE;
}

void toneiir_reset(TONEIIR *t)
{
    // A partly filled frame still supplies the reference energy, so a tone already running can
    // pass the stability test in the next frame. The filter's memory is kept as well.
    if (t->samples > 0)
        t->previousEnergy = t->filteredEnergy / static_cast<float>(t->samples);
    t->samples = 0;
    t->toneFrames = 0;
    t->run = 0;
    t->inputEnergy = t->filteredEnergy = 0;
}

void toneiir_delete(TONEIIR *object)
{
    if (object && object->ownsObject)
        sysdep_free(object);
}
}
