// Tone generator with optional phase reversals, single-tone detector
// (band-pass against a notch at the tone), phase-reversal finder (the
// band-pass mixed down and correlated with its previous value) and the
// tone canceller; and the multi-tone detector, a cascade of notches at the
// listed tones.
#include "blocks/block_memory.h"
#include "blocks/fax_tables.h"

#include "lowspeed/float_utils.h"

namespace faxdsp
{

namespace
{

const float kRadiansPerHz = 0.0007853981633975f; // 2 pi / 8000
const float kPi = 3.14159265f;
const float kTwoPi = 6.28318531f;
const float kMsPerSample = 0.125f;
// One-pole smoothing of the energies with a time constant of 1 / 0.025 = 40 samples, or 5 ms. Keep
// and take must add up to 1, or the result no longer settles at the mean square that the
// thresholds are compared with.
const float kEnergyKeep = 0.975f;
const float kEnergyTake = 0.025f;

float cosine(float x)
{
    return static_cast<float>(fltutl_cos(x));
}

// The delay line is shared by TONE_detect, TONE_find_rev and TONE_filter. Running two of them on
// one TONE would mix their samples in one history, so each use needs its own record.
float band_pass(TONE *t, float x)
{
    t->bandLine[t->bandIndex] = x;
    const float y = QRK_circ_dotp(t->bandPass, t->bandLine, t->bandIndex, t->cfg.taps, 1);
    if (++t->bandIndex >= t->cfg.taps)
        t->bandIndex = 0;
    return y;
}

// Decision shared by both detectors.
int tone_verdict(float *toneEnergy, float bandEnergy, float threshold, float ratio)
{
    // The energy removed is a smoothed y² - z², which goes negative where the notch amplifies, as
    // it can away from its tone. The clamp is written back, so the next block starts from zero and
    // not from a debt.
    if (*toneEnergy < 0.0f)
        *toneEnergy = 0.0f;
    if (bandEnergy < threshold)
        return MTD_TOO_QUIET;
    // On the tone the notch output is near zero and the energy removed nears the band energy. With
    // a ratio of 0.9375 and a band energy of 0.125, more than 0.1172 must have been removed.
    return *toneEnergy > bandEnergy * ratio ? MTD_TONES : MTD_OTHER_SIGNAL;
}

} // namespace

const TONE_CONFIG TONE_CFG = {2100.0f, 0.85f,   450.0f,  0.75f,         0.01f,
                              0.0075f, 0.9375f, ToneLPF, TONE_LPF_TAPS, 0};

// Sets up a given record in place or takes a new one; a null config means TONE_CFG. The
// configuration is copied but its window is not: TONE_find_rev reads it for every sample, so the
// window must outlive the record.
TONE *TONE_create(TONE *record, const TONE_CONFIG *config)
{
    const TONE_CONFIG &c = config ? *config : TONE_CFG;
    if (!c.window || c.taps < 1)
        return nullptr;
    TONE *t = record_for(record);
    if (!t)
        return nullptr;
    const bool fresh = t->capacity < c.taps;
    if (fresh) {
        // A capacity above zero means arrays are already held. They are never grown, so a longer
        // window needs a new record.
        if (t->capacity > 0) // held arrays too short for the new window
            return create_failed(t, record);
        t->bandPass = take_zeroed<float>(c.taps);
        t->bandLine = take_zeroed<float>(c.taps);
        t->mixI = take_zeroed<float>(c.taps);
        t->mixQ = take_zeroed<float>(c.taps);
        if (!t->bandPass || !t->bandLine || !t->mixI || !t->mixQ) {
            release(t->bandPass);
            release(t->bandLine);
            release(t->mixI);
            release(t->mixQ);
            return create_failed(t, record);
        }
        // Set only when all four arrays exist, so a capacity above zero can be relied on to mean
        // that they do.
        t->capacity = c.taps;
    }
    t->cfg = c;
    const int N = c.taps;
    const float w = c.frequency * kRadiansPerHz;
    const float r = c.radius;
    t->step = w;
    t->phase = 0.0f;
    t->elapsed = 0.0f;
    // Notch with zeros on the unit circle at the tone and poles at the same angle with radius r.
    // The radius must stay below 1 for stability; nearer to 1 the notch is narrower but takes
    // longer to settle.
    t->notch[0] = -2.0f * cosine(w);
    t->notch[1] = 2.0f * r * cosine(w);
    t->notch[2] = -r * r;
    t->notchState[0] = t->notchState[1] = 0.0f;
    // Starts the cosine so that its peak falls on the middle of the window, which keeps the
    // band-pass symmetric. Adding 2 pi below does not change the cosine.
    const float d = -(N - 1) / 2.0f;
    float start = w * d;
    while (start < 0.0f)
        start += kTwoPi;
    for (int i = 0; i < N; ++i) {
        // Moving a low-pass up to the tone splits its gain between the positive and negative
        // frequency; the factor 2 restores it.
        t->bandPass[i] = c.window[i] * 2.0f * cosine(start + w * static_cast<float>(i));
        t->bandLine[i] = t->mixI[i] = t->mixQ[i] = 0.0f;
    }
    t->bandIndex = 0;
    t->toneEnergy = t->bandEnergy = 0.0f;
    t->mixIndex = 0;
    t->smoothed = t->previousI = t->previousQ = t->oscillator = 0.0f;
    t->reversing = 0;
    // Counting starts below zero by half the window, which takes one filter delay out of the first
    // interval. A window of 101 taps would give -50.
    t->counter = FltutlTrunc32(d);
    t->position = 0;
    // Points into this same record, so a record copied byte by byte would still use the
    // coefficients of its source. The canceller's state is separate from the detector's.
    t->killCoefficients = t->notch;
    t->killState[0] = t->killState[1] = 0.0f;
    return t;
}

void TONE_delete(TONE *t)
{
    if (!t)
        return;
    release(t->bandPass);
    release(t->bandLine);
    release(t->mixI);
    release(t->mixQ);
    t->capacity = 0;
    release_record(t);
}

// The period is checked once per call, so a reversal falls on a block boundary. With 160 samples
// (20 ms) a period of 450 ms is reached after the 23rd block, at 460 ms, and the count restarts
// from zero.
int TONE_generate(TONE *t, float *out, int n)
{
    QRK_PHASOR p = {t->phase, 0.0f, 0.0f, t->step};
    for (int i = 0; i < n; ++i) {
        QRK_phasor(&p);
        out[i] = t->cfg.amplitude * p.sine;
    }
    t->phase = p.phase;
    t->elapsed += static_cast<float>(n) * kMsPerSample;
    if (t->cfg.period > 0.0f && t->elapsed >= t->cfg.period) {
        t->elapsed = 0.0f;
        // Half a turn flips the sign of the sine. The phase is then brought back within one turn.
        t->phase += kPi;
        if (t->phase > kTwoPi)
            t->phase -= kTwoPi;
    }
    return n;
}

int TONE_detect(TONE *t, const float *samples, int n)
{
    const float *k = t->notch;
    float *s = t->notchState; // s[0] = w1, s[1] = w2
    for (int i = 0; i < n; ++i) {
        const float y = band_pass(t, samples[i]);
        const float w = y + k[1] * s[0] + k[2] * s[1];
        const float z = w + k[0] * s[0] + s[1];
        s[1] = s[0];
        s[0] = w;
        t->bandEnergy = kEnergyKeep * t->bandEnergy + kEnergyTake * y * y;
        // y is the band-pass output and z what the notch leaves of it, so this tracks the energy
        // the notch took out. Both energies last from call to call, and the verdict given once per
        // call reflects mainly the last few milliseconds.
        t->toneEnergy = kEnergyKeep * t->toneEnergy + kEnergyTake * (y * y - z * z);
    }
    return tone_verdict(&t->toneEnergy, t->bandEnergy, t->cfg.energyThreshold, t->cfg.toneRatio);
}

// Mixes the band-passed tone down to a slow vector (I, Q) and multiplies it with the one before.
// On a steady tone the product u equals the squared length; at a reversal the vector passes
// through zero and u collapses, then recovers. Returns the milliseconds since the last reversal,
// or 0.
float TONE_find_rev(TONE *t, const float *samples, int n)
{
    const TONE_CONFIG &c = t->cfg;
    const int N = c.taps;
    float result = 0.0f;
    QRK_PHASOR lo = {t->oscillator, 0.0f, 0.0f, t->step};
    for (int i = 0; i < n; ++i) {
        const float y = band_pass(t, samples[i]);
        QRK_phasor(&lo);
        t->mixI[t->mixIndex] = y * lo.cosine;
        t->mixQ[t->mixIndex] = y * lo.sine;
        const float I = QRK_circ_dotp(c.window, t->mixI, t->mixIndex, N, 1);
        const float Q = QRK_circ_dotp(c.window, t->mixQ, t->mixIndex, N, 1);
        if (++t->mixIndex >= N)
            t->mixIndex = 0;
        const float u = I * t->previousI + Q * t->previousQ;
        t->previousI = I;
        t->previousQ = Q;
        t->smoothed = u + (t->smoothed - u) * c.radius;
        if (!t->reversing) {
            // The wait of N samples keeps the filling filters from looking like a reversal. A tone
            // of amplitude A gives u = A²/4 with a unity-gain window, 0.04 for 0.4, which is why
            // the threshold is scaled down too.
            if (t->counter >= N && u < t->smoothed * c.reversalFactor &&
                t->smoothed > c.energyThreshold / 4) {
                t->reversing = 1;
                t->position = t->counter;
            }
        } else if (u > t->smoothed * c.reversalFactor) {
            // The reversal is placed in the middle of the dip. A dip from 3600 to 3620 gives 3610,
            // reported as 451.25 ms, and the counter goes on from 10, so the detection delay does
            // not add up over successive intervals.
            t->position = FltutlTrunc32((t->position + t->counter) / 2.0 + 0.5);
            t->counter -= t->position;
            t->reversing = 0;
            result = static_cast<float>(t->position) * kMsPerSample;
        }
        ++t->counter;
    }
    t->oscillator = lo.phase;
    return result;
}

int TONE_filter(TONE *t, float *samples, int n)
{
    for (int i = 0; i < n; ++i)
        samples[i] = band_pass(t, samples[i]);
    return n;
}

int TONE_kill(TONE *t, float *samples, int n)
{
    const float *k = t->killCoefficients;
    float *s = t->killState;
    for (int i = 0; i < n; ++i) {
        const float w = samples[i] + k[1] * s[0] + k[2] * s[1];
        // The output replaces the input sample, which was already read into w. The states move
        // only afterwards, since this line needs the old ones.
        samples[i] = w + k[0] * s[0] + s[1];
        s[1] = s[0];
        s[0] = w;
    }
    return n;
}

// ---- multi-tone detector -------------------------------------------------------------

namespace
{

// Kept at namespace scope because MTD_CFG holds only a pointer to it.
const float kAnswerAndCallingTones[2] = {2100.0f, 1100.0f};

} // namespace

const MTD_CONFIG MTD_CFG = {kAnswerAndCallingTones, 2, 0.75f, 0.0075f, 0.9375f};

// Follows the rules of TONE_create: null record, null config, and no growth of arrays already
// held. The frequencies are read only here, so their list need not outlive the call.
MTD *MTD_create(MTD *record, const MTD_CONFIG *config)
{
    const MTD_CONFIG &c = config ? *config : MTD_CFG;
    if (c.tones < 1 || !c.frequencies)
        return nullptr;
    MTD *m = record_for(record);
    if (!m)
        return nullptr;
    if (m->capacity < c.tones) {
        if (m->capacity > 0)
            return create_failed(m, record);
        m->sections = take_zeroed<float>(5 * c.tones);
        m->states = take_zeroed<float>(2 * c.tones + 10);
        if (!m->sections || !m->states) {
            release(m->sections);
            release(m->states);
            return create_failed(m, record);
        }
        m->capacity = c.tones;
    }
    m->cfg = c;
    const float r = c.radius;
    for (int k = 0; k < c.tones; ++k) {
        const float w = c.frequencies[k] * kRadiansPerHz;
        // One notch per listed tone, five coefficients each, in the order QRK_iir_filt reads them.
        // Zeros and poles lie as in TONE_create.
        float *s = m->sections + 5 * k;
        s[0] = -r * r;
        s[1] = 1.0f;
        s[2] = 2.0f * r * cosine(w);
        s[3] = -2.0f * cosine(w);
        s[4] = 1.0f;
    }
    for (int i = 0; i < 2 * c.tones + 10; ++i)
        m->states[i] = 0.0f;
    m->last = m->residual = m->energy = 0.0f;
    return m;
}

int MTD_detect(MTD *m, const float *samples, int n)
{
    for (int i = 0; i < n; ++i) {
        const float x = samples[i];
        const float z = QRK_iir_filt(x, m->sections, m->states, m->cfg.tones);
        m->energy = kEnergyKeep * m->energy + kEnergyTake * x * x;
        // Holds the energy the cascade removed, not what is left. Either listed tone, or both
        // together, brings it close to the full energy.
        m->residual = kEnergyKeep * m->residual + kEnergyTake * (x * x - z * z);
        m->last = x;
    }
    return tone_verdict(&m->residual, m->energy, m->cfg.energyThreshold, m->cfg.toneRatio);
}

void MTD_delete(MTD *m)
{
    if (!m)
        return;
    release(m->sections);
    release(m->states);
    m->capacity = 0;
    release_record(m);
}

} // namespace faxdsp
