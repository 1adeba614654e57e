#include "lowspeed/dtmf.h"

#include "controller/os/sysdep.h"
#include "lowspeed/progress_tables.h"

namespace
{

struct ModeRules {
    const float *notches;
    int16_t frame;     // used samples (at 4000 Hz)
    float leastEnergy; // of the frame's input
};

const ModeRules kAmerican = {DtmfNotchAmerican, 40, 0.002f};
const ModeRules kEuropean = {DtmfNotchEuropean, 45, 0.0022f};

const float kSumLow = 0.79f; // the pair's residuals against the others'
const float kSumHigh = 1.36f;
const float kDip = 0.96f;          // each chosen notch below its group's largest
const float kTwistHighLow = 7.94f; // high tone at most 9 dB below the low one
const float kTwistLowHigh = 2.82f; // and at most 4.5 dB above it

// w = x + a1 w1 + a2 w2, y = w + b w1 + w2.
float section(const float *c, float *state, float x)
{
    const float w = x + c[1] * state[0] + c[2] * state[1];
    const float y = w + c[0] * state[0] + state[1];
    state[1] = state[0];
    state[0] = w;
    return y;
}

int leastOf(const float *r)
{
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (r[i] < r[best])
            best = i;
    return best;
}

float largestOf(const float *r)
{
    float m = r[0];
    for (int i = 1; i < 4; ++i)
        if (r[i] > m)
            m = r[i];
    return m;
}

int frameKey(const DtmfDetector *d, const ModeRules &rules)
{
    if (!(d->inputEnergy > rules.leastEnergy))
        return DTMF_NO_KEY;
    const float *low = d->residual, *high = d->residual + 4;
    const int row = leastOf(low), column = leastOf(high);
    const float r = low[row], o = high[column];
    float others = 0;
    for (int i = 0; i < 8; ++i)
        others += d->residual[i];
    const float t = (others - r - o) / 6;
    if (o + r < kSumLow * t || o + r > kSumHigh * t)
        return DTMF_NO_KEY;
    if (o > kDip * largestOf(high) || r > kDip * largestOf(low))
        return DTMF_NO_KEY;
    if (o > kTwistHighLow * r || kTwistLowHigh * o < r)
        return DTMF_NO_KEY;
    return row + 4 * column;
}

// Enters a frame's result; answers the key that ended with it, or none.
int decide(DtmfDetector *d, int key)
{
    for (int i = DTMF_HISTORY - 1; i > 0; --i)
        d->history[i] = d->history[i - 1];
    d->history[0] = static_cast<int16_t>(key);
    if (d->active) {
        if (key != DTMF_NO_KEY)
            return DTMF_NO_KEY;
        d->active = 0;
        return d->activeKey;
    }
    if (key == DTMF_NO_KEY)
        return DTMF_NO_KEY;
    const int held = d->easy ? 2 : 3, before = d->easy ? 2 : 4;
    for (int i = 0; i < held; ++i)
        if (d->history[i] != key)
            return DTMF_NO_KEY;
    for (int i = held; i < held + before; ++i)
        if (d->history[i] == key)
            return DTMF_NO_KEY;
    d->active = 1;
    d->activeKey = static_cast<int16_t>(key);
    return DTMF_NO_KEY;
}

void clearFrame(DtmfDetector *d)
{
    d->inputEnergy = 0;
    for (float &r : d->residual)
        r = 0;
    d->frameCount = 0;
}

} // namespace

extern "C" {

DtmfDetector *create_dtmf(DtmfDetector *object)
{
    DtmfDetector *d = object;
    if (!d) {
        d = static_cast<DtmfDetector *>(sysdep_malloc(sizeof *d));
        if (!d)
            return nullptr;
    }
    sysdep_memset(d, 0, sizeof *d);
    d->ownsObject = object ? 0 : 1;
    for (int16_t &h : d->history)
        h = DTMF_NO_KEY;
    d->activeKey = DTMF_NO_KEY;
    return d;
}

void dtmf_set_easy(DtmfDetector *object)
{
    object->easy = 1;
}

int dtmf_detect(float sample, DtmfDetector *d, int mode)
{
    const ModeRules &rules = mode == DTMF_MODE_EUROPEAN ? kEuropean : kAmerican;
    const int16_t used = d->phase;
    d->phase = static_cast<int16_t>(used ^ 1);
    if (used)
        return DTMF_NO_FRAME;
    float x = sample;
    if (mode == DTMF_MODE_EUROPEAN)
        x = section(DtmfBiasNotch, d->bias, x);
    d->inputEnergy += x * x;
    for (int i = 0; i < 8; ++i) {
        const float y = section(rules.notches + 3 * i, d->notch[i], x);
        d->residual[i] += y * y;
    }
    if (++d->frameCount < rules.frame)
        return DTMF_NO_FRAME;
    const int ended = decide(d, frameKey(d, rules));
    clearFrame(d);
    return ended == DTMF_NO_KEY ? DTMF_FRAME_NO_KEY : ended;
}

int dtmf_progress(DtmfDetector *object, const float *samples, int count, int mode)
{
    int key = DTMF_NO_KEY;
    for (int i = 0; i < count; ++i) {
        const int r = dtmf_detect(samples[i], object, mode);
        if (r != DTMF_NO_FRAME && r != DTMF_FRAME_NO_KEY)
            key = r;
    }
    return key;
}

void dtmf_delete(DtmfDetector *object)
{
    if (object && object->ownsObject)
        sysdep_free(object);
}
}
