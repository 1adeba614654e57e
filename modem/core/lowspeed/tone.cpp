/*
 * Generates, detects, filters and removes single tones, times their phase reversals, and
 * recognises sets of tones. TONE_create derives the band-pass, notch and mains blocker from one
 * configuration, and the sample functions then work block by block on state kept in the object.
 * Both detectors compare smoothed power before and after a notch: what the notch takes away counts
 * as tone. The MTD functions do this with one notch per tone in cascade and no band-pass. Objects
 * are created first and deleted last, and the deleters free an object itself only if its create
 * function allocated it.
 */
#include "lowspeed/tone.h"

#include "controller/os/sysdep.h"
#include "lowspeed/float_utils.h"
#include "lowspeed/qrk.h"

namespace
{

const double kTwoPi = 6.283185307179586;
const float kSampleMs = 0.125f;
// Reversals closer than this (20 ms) count once.
const int32_t kReversalHoldOff = 160;
const int32_t kCounterTop = 32767;

template <typename T> T *allocate(int count)
{
    return static_cast<T *>(sysdep_malloc(static_cast<unsigned long>(count) * sizeof(T)));
}

void setBlocker(float *c, double omega)
{
    const float cw = static_cast<float>(fltutl_cos(omega));
    c[0] = -0.9216f;
    c[1] = 1;
    c[2] = 2 * 0.96f * cw;
    c[3] = -2 * cw;
    c[4] = 1;
}

// The arrays go first because their pointers live in the object.
void freeTone(TONE *t)
{
    sysdep_free(t->bandPass);
    sysdep_free(t->line);
    sysdep_free(t->blocker);
    sysdep_free(t->blockerState);
    if (t->ownsObject)
        sysdep_free(t);
}

// line is a ring of prototypeLength samples; the sum walks back from the newest and wraps from 0
// to n - 1. TONE_detect and TONE_filter share it, so one object carries one signal through those
// two calls.
float bandPassSample(TONE *t, float x)
{
    const int n = t->cfg.prototypeLength;
    int idx = t->lineIndex;
    t->line[idx] = x;
    double y = 0;
    int j = idx;
    for (int i = 0; i < n; ++i) {
        y += static_cast<double>(t->bandPass[i]) * t->line[j];
        if (--j < 0)
            j = n - 1;
    }
    if (++idx >= n)
        idx = 0;
    t->lineIndex = idx;
    return static_cast<float>(y);
}

// The zeros lie on the unit circle at the tone and the poles at the same angle with radius r; r
// nearer 1 narrows the notch. State is passed in so that TONE_detect and TONE_kill keep separate
// memories.
float notchSample(const float *c, float *state, float x)
{
    // state[0] = w[n-1], state[1] = w[n-2]
    const float w = x + c[1] * state[0] + c[2] * state[1];
    const float out = w + c[0] * state[0] + state[1];
    state[1] = state[0];
    state[0] = w;
    return out;
}

} // namespace

extern "C" {

// Symmetric about entry 26, with a sum of about 1.002, so the gain at DC is close to 1.
const float ToneLPF[53] = {
    -0.001737667015f,  -0.00138069503f, -0.0008472952177f, -0.0001204610016f, 0.0008133064839f,
    0.00196331297f,    0.00333407498f,  0.004924838897f,   0.006729240995f,   0.008735113777f,
    0.01092446968f,    0.01327364985f,  0.01575364918f,    0.01833062991f,    0.02096655034f,
    0.0236200206f,     0.02624719031f,  0.02880280092f,    0.03124126047f,    0.0335178189f,
    0.03558968008f,    0.03741713986f,  0.0389645882f,     0.04020148888f,    0.04110319167f,
    0.04165159911f,    0.0418356508f,   0.04165159911f,    0.04110319167f,    0.04020148888f,
    0.0389645882f,     0.03741713986f,  0.03558968008f,    0.0335178189f,     0.03124126047f,
    0.02880280092f,    0.02624719031f,  0.0236200206f,     0.02096655034f,    0.01833062991f,
    0.01575364918f,    0.01327364985f,  0.01092446968f,    0.008735113777f,   0.006729240995f,
    0.004924838897f,   0.00333407498f,  0.00196331297f,    0.0008133064839f,  -0.0001204610016f,
    -0.0008472952177f, -0.00138069503f, -0.001737667015f,
};

const TONE_CONFIG TONE_CFG = {
    2100.0f, 0.85f, 450.0f, 0.75f, 0.01f, 0.0075f, 0.9375f, ToneLPF, 53, 0, 0.5f, 40,
};

const float DEF_TONES[2] = {1000.0f, 2000.0f};

const MTD_CONFIG MTD_CFG = {DEF_TONES, 2, 0.75f, 0.0075f, 0.9375f};

TONE *TONE_create(TONE *object, const TONE_CONFIG *config)
{
    const TONE_CONFIG *cfg = config ? config : &TONE_CFG;
    if (cfg->reversalLag < 1 || cfg->reversalLag > TONE_MAX_LAG || !cfg->prototype ||
        cfg->prototypeLength < 1 || cfg->prototypeLength > 32767)
        return nullptr;
    TONE *t = object;
    if (!t) {
        t = allocate<TONE>(1);
        if (!t)
            return nullptr;
    }
    // This also clears array pointers from an earlier use, so an object that still holds arrays
    // goes through TONE_delete first.
    sysdep_memset(t, 0, sizeof *t);
    t->ownsObject = object ? 0 : 1;
    t->cfg = *cfg;
    const int n = cfg->prototypeLength;
    t->bandPass = allocate<float>(n);
    t->line = allocate<float>(n);
    t->blocker = allocate<float>(5);
    t->blockerState = allocate<float>(2);
    if (!t->bandPass || !t->line || !t->blocker || !t->blockerState) {
        freeTone(t);
        return nullptr;
    }

    const double omega = kTwoPi * cfg->frequency / 8000.0;
    t->increment = static_cast<float>(omega);
    for (int i = 0; i < n; ++i) {
        // The cosine moves the low-pass up to the tone, 1.649 rad per sample for 2100 Hz. Half the
        // gain goes to the mirror image at the negative frequency; the factor 2 restores it to
        // about 1.
        t->bandPass[i] = static_cast<float>(2.0 * cfg->prototype[i] * fltutl_cos((i + 1) * omega));
        t->line[i] = 0;
    }
    const float cw = static_cast<float>(fltutl_cos(omega));
    const float r = cfg->notchRadius;
    t->notch[0] = -2 * cw;
    t->notch[1] = 2 * r * cw;
    t->notch[2] = -r * r;
    // Points into the object itself, so a byte copy of a TONE would still use the notch of the
    // first one.
    t->notchCoefficients = t->notch;
    setBlocker(t->blocker, kTwoPi * 60.0 / 8000.0);
    t->blockerState[0] = t->blockerState[1] = 0;
    return t;
}

int TONE_generate(TONE *t, float *out, int n)
{
    const float twoPi = static_cast<float>(kTwoPi);
    float phase = t->phase;
    for (int i = 0; i < n; ++i) {
        out[i] = t->cfg.amplitude * static_cast<float>(fltutl_sin(phase));
        phase += t->increment;
        if (phase >= twoPi)
            phase -= twoPi;
    }
    t->elapsed += n * kSampleMs;
    // Time is checked once per block and the excess is dropped: with 160-sample blocks of 20 ms, a
    // 450 ms period reverses after 23 blocks, at 460 ms.
    if (t->cfg.reversalPeriod > 0 && t->elapsed >= t->cfg.reversalPeriod) {
        t->elapsed = 0;
        phase += static_cast<float>(kTwoPi / 2);
        if (phase > twoPi)
            phase -= twoPi;
    }
    t->phase = phase;
    return n;
}

int TONE_detect(TONE *t, const float *in, int n)
{
    float p = t->bandPower, tp = t->tonePower;
    for (int i = 0; i < n; ++i) {
        const float y = bandPassSample(t, in[i]);
        const float z = notchSample(t->notchCoefficients, t->detectorNotch, y);
        p = 0.95f * p + 0.05f * y * y;
        // y * y - z * z is the power the notch removed, averaged with the same weights as the band
        // power so that the two can be compared as a ratio.
        tp = 0.95f * tp + 0.05f * (y * y - z * z);
    }
    // While the notch settles, its output can exceed its input and drive the average below zero.
    if (tp < 0)
        tp = 0;
    t->bandPower = p;
    t->tonePower = tp;
    // The level test comes first, so the ratio is not judged on a band that is nearly empty.
    if (p < t->cfg.bandThreshold)
        return TONE_TOO_WEAK;
    return tp > t->cfg.detectionRatio * p ? TONE_PRESENT : TONE_OTHER_SIGNAL;
}

void TONE_filter(TONE *t, float *samples, int n)
{
    for (int i = 0; i < n; ++i)
        samples[i] = bandPassSample(t, samples[i]);
}

void TONE_kill(TONE *t, float *samples, int n)
{
    for (int i = 0; i < n; ++i)
        samples[i] = notchSample(t->notchCoefficients, t->removerNotch, samples[i]);
}

float TONE_find_rev(TONE *t, float *samples, int n)
{
    const int lag = t->cfg.reversalLag;
    const int span = 2 * lag;
    float result = 0;
    for (int i = 0; i < n; ++i) {
        const float x = QRK_iir_filt(samples[i], t->blocker, t->blockerState, 1);
        samples[i] = x;
        const int idx = t->reversalIndex;
        const float old = t->reversalLine[idx];
        int mid = idx - lag;
        if (mid < 0)
            mid += span;
        // Running sums avoid a loop over the window. idx holds the sample from 2 * lag ago and mid
        // the one from lag ago, so this adds the newest product x[n] * x[n-lag] and drops the
        // oldest. old must be read before the slot is overwritten below.
        t->correlation += (x - old) * t->reversalLine[mid];
        t->energy += x * x - old * old;
        // 2 * correlation / energy lies between -1 and 1, since energy covers both halves of the
        // window. The strict comparison keeps digital silence, 0 < 0, from counting.
        if (2 * t->correlation < t->cfg.reversalThreshold * t->energy &&
            t->counter > kReversalHoldOff) {
            // Results range from 161 * 0.125 = 20.125 ms to 4095.875 ms, where the counter holds.
            // If two fall in one block, the later one is returned.
            result = static_cast<float>(t->counter) * kSampleMs;
            t->counter = 0;
        }
        if (t->counter < kCounterTop)
            ++t->counter;
        t->reversalLine[idx] = x;
        t->reversalIndex = idx + 1 >= span ? 0 : idx + 1;
    }
    return result;
}

void TONE_delete(TONE *t)
{
    if (t)
        freeTone(t);
}

MTD *MTD_create(MTD *object, const MTD_CONFIG *config)
{
    const MTD_CONFIG *cfg = config ? config : &MTD_CFG;
    if (cfg->count < 1 || cfg->count > 32767 || !cfg->tones)
        return nullptr;
    MTD *m = object;
    if (!m) {
        m = allocate<MTD>(1);
        if (!m)
            return nullptr;
    }
    sysdep_memset(m, 0, sizeof *m);
    m->ownsObject = object ? 0 : 1;
    m->cfg = *cfg;
    const int k = cfg->count;
    m->notches = allocate<float>(5 * k);
    m->notchStates = allocate<float>(2 * k);
    if (!m->notches || !m->notchStates) {
        MTD_delete(m);
        return nullptr;
    }
    const float r = cfg->notchRadius;
    for (int i = 0; i < k; ++i) {
        const double omega = kTwoPi * cfg->tones[i] / 8000.0;
        const float cw = static_cast<float>(fltutl_cos(omega));
        float *c = m->notches + 5 * i;
        const float a2 = -r * r, a1 = 2 * r * cw, b1 = -2 * cw;
        // Unit gain away from the notch: at DC above a quarter of the rate,
        // at half the rate below it.
        const float scale =
            omega > kTwoPi / 4 ? (1 - a1 - a2) / (2 + b1) : (1 + a1 - a2) / (2 - b1);
        // For 1000 Hz and radius 0.9375 the scale is 3.2047 / 3.4142 = 0.939, which leaves a gain
        // of 1 at 4000 Hz and about 0.994 at DC.
        c[0] = a2;
        c[1] = scale;
        c[2] = a1;
        c[3] = b1 * scale;
        c[4] = scale;
        m->notchStates[2 * i] = m->notchStates[2 * i + 1] = 0;
    }
    setBlocker(m->blocker, 0.04476770);
    return m;
}

int MTD_detect(MTD *m, const float *in, int n)
{
    float p = m->totalPower;
    // The residual power is not stored but rebuilt from the two saved values; it has to be read
    // before they are updated.
    float residual = p - m->tonePower;
    float d = m->dcOut, previous = m->previous;
    for (int i = 0; i < n; ++i) {
        // A first-order DC blocker, run ahead of the mains blocker so that an offset does not
        // count as power.
        d = 0.99f * d + (in[i] - previous);
        previous = in[i];
        const float u = QRK_iir_filt(d, m->blocker, m->blockerState, 1);
        const float v = QRK_iir_filt(u, m->notches, m->notchStates, m->cfg.count);
        p = 0.975f * p + 0.025f * u * u;
        residual = 0.975f * residual + 0.025f * v * v;
    }
    m->dcOut = d;
    m->previous = previous;
    m->totalPower = p;
    // Clamped because the residual can exceed the total while the notches settle; the next call
    // then starts with both equal.
    m->tonePower = p - residual > 0 ? p - residual : 0;
    if (p < m->cfg.threshold)
        return TONE_TOO_WEAK;
    return m->tonePower > m->cfg.detectionRatio * p ? TONE_PRESENT : TONE_OTHER_SIGNAL;
}

void MTD_delete(MTD *m)
{
    if (!m)
        return;
    sysdep_free(m->notches);
    sysdep_free(m->notchStates);
    if (m->ownsObject)
        sysdep_free(m);
}

} // extern "C"
