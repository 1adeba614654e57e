/*
 * Generates one modem's phase-2 tone and detects the remote's tone and its phase reversals, one
 * sample per call. is_answerer picks both directions: the answerer sends 2400 Hz with an 1800 Hz
 * guard and listens for 1200 Hz, while the caller sends 1200 Hz and listens for 2400 Hz. The
 * receiver gathers four samples, slides its buffers, then weighs tone energy against a reference
 * frequency and the mixed-down phase against an older one. State lives in p2_tones_t, so both Init
 * calls must precede the first sample.
 */
#include "v34pump/phase2/v34_tones.h"

#include "lowspeed/float_utils.h"
#include "v34pump/phase2/v34_phase2_tables.h"
#include "v34pump/signal/v34_carrier.h"
#include "v34pump/signal/v34_signal_tables.h"

namespace
{

const float kPi = 3.14159265358979f;
const float kTwoPi = 2 * kPi;
const float kToneB = kTwoPi * 1200 / 8000, kToneA = kTwoPi * 2400 / 8000;
const float kGuard = kTwoPi * 1800 / 8000;
const float kToneBLevel = 1.414f, kToneALevel = 1.2602275f, kGuardLevel = 0.63160552f;
const float kSilent = 1e-11f;
const float kToneOverReference = 30.0f;
const float kThresholdFactor = 2500.0f;

// One subtraction is enough because the largest step, tone A's 0.6 pi plus a turn of pi, stays
// below 2 pi.
float advance(float phase, float step)
{
    phase += step;
    return phase > kTwoPi ? phase - kTwoPi : phase;
}

float correlate(const float *x, const float *table)
{
    float sum = 0;
    for (int n = 0; n < P2_AB_TAPS; ++n)
        sum += x[n] * table[n];
    return sum;
}

// Summing the squared cosine and sine correlations makes the result independent of the tone's
// phase.
float energy(const float *x, const float *c, const float *s)
{
    const float a = correlate(x, s), b = correlate(x, c);
    return a * a + b * b;
}

// Drops the oldest entry; answers the sum of the nine kept.
float shift(float *history)
{
    float sum = 0;
    for (int k = 0; k < P2_AB_ENERGIES - 1; ++k) {
        history[k] = history[k + 1];
        sum += history[k];
    }
    return sum;
}

void reverse(float *v)
{
    for (int a = 0, b = P2_AB_TAPS - 1; a < b; ++a, --b) {
        const float t = v[a];
        v[a] = v[b];
        v[b] = t;
    }
}

} // namespace

extern "C" {

void Init_AB_transmit(p2_tones_t *t)
{
    t->tone_phase = t->guard_phase = 0;
}

void AB_transmit(p2_tones_t *t, float *out, int reversal)
{
    // The turn stays in the stored phase, so reversal must be set for one sample only; a second
    // one would undo it.
    const float turn = reversal ? kPi : 0.0f;
    if (!t->is_answerer) {
        t->tone_phase = advance(t->tone_phase, kToneB + turn);
        *out = kToneBLevel * v34_carrier::cosine(t->tone_phase);
        return;
    }
    t->tone_phase = advance(t->tone_phase, kToneA + turn);
    t->guard_phase = advance(t->guard_phase, kGuard);
    *out = kToneALevel * v34_carrier::cosine(t->tone_phase) +
           kGuardLevel * v34_carrier::cosine(t->guard_phase);
}

void Init_AB_receive(p2_tones_t *t, int mode)
{
    for (int k = 0; k < P2_AB_BUFFER; ++k)
        t->samples[k] = t->inphase[k] = t->quadrature[k] = 0;
    // Energies cannot be negative, so -1 marks a slot not yet filled.
    for (int k = 0; k < P2_AB_ENERGIES; ++k)
        t->reference[k] = t->tone_b[k] = t->tone_a[k] = -1.0f;
    for (int k = 0; k < P2_AB_REVERSALS; ++k)
        t->rev_i[k] = t->rev_q[k] = 0;
    t->decimation_count = 1;
    t->decimation_step = 4.0f;
    t->mixer_phase = 0;
    t->hold = 0;
    t->mode = mode;
}

void AB_receive(p2_tones_t *t, float sample, int *delay_out, int *report)
{
    int at = P2_AB_TAPS + t->decimation_count - 1;
    if (at < P2_AB_TAPS || at >= P2_AB_BUFFER)
        at = P2_AB_BUFFER - 1;
    t->samples[at] = sample;
    t->inphase[at] = sample * v34_carrier::cosine(t->mixer_phase);
    t->quadrature[at] = sample * v34_carrier::cosine(t->mixer_phase - kPi / 2);
    t->mixer_phase = advance(t->mixer_phase, t->is_answerer ? kToneB : kToneA);
    // With the step at 4.0, counts 1 to 3 return here and the fourth sample is evaluated;
    // *delay_out is left untouched.
    if (t->decimation_step > static_cast<float>(t->decimation_count) && t->decimation_count < 4) {
        ++t->decimation_count;
        *report = P2_TONE_BUSY;
        return;
    }
    t->decimation_step += 4.0f - static_cast<float>(t->decimation_count);
    t->decimation_count = 1;
    for (int k = 0; k < P2_AB_TAPS; ++k) {
        t->samples[k] = t->samples[k + 4];
        t->inphase[k] = t->inphase[k + 4];
        t->quadrature[k] = t->quadrature[k + 4];
    }
    float T, R;
    float *tones;
    if (t->is_answerer) {
        T = energy(t->samples, L1200c, L1200s);
        R = t->mode == 3 ? energy(t->samples, L1500c, L1500s) : energy(t->samples, L900c, L900s);
        tones = t->tone_b;
    } else {
        T = energy(t->samples, L2400c, L2400s);
        R = t->mode == 3 ? energy(t->samples, L2700c, L2700s) : energy(t->samples, L900c, L900s);
        tones = t->tone_a;
    }
    // Nine kept energies plus the new one; the new one is stored only afterwards, so it is not
    // counted twice.
    const float Rs = R + shift(t->reference), Ts = T + shift(tones);
    int result = t->reference[0] != -1.0f ? P2_TONE_ABSENT : P2_TONE_FILLING;
    const bool tone =
        Rs > kSilent && Ts / Rs > kToneOverReference && Ts > t->signal_threshold * kThresholdFactor;
    if (tone)
        result = P2_TONE_PRESENT;
    // The hold runs down only on absent reports; at zero the phase history is cleared, so noise
    // after a lost tone cannot pass for a reversal.
    if (t->is_answerer ? Rs > kSilent : tone)
        t->hold = P2_AB_HOLD;
    t->reference[P2_AB_ENERGIES - 1] = R;
    tones[P2_AB_ENERGIES - 1] = T;
    if (result == P2_TONE_ABSENT && t->hold > 0)
        --t->hold;
    if (t->hold == 0)
        for (int k = 0; k < P2_AB_REVERSALS; ++k)
            t->rev_i[k] = t->rev_q[k] = 0;
    const float I = correlate(t->inphase, AB_low), Q = correlate(t->quadrature, AB_low);
    for (int k = 0; k < P2_AB_REVERSALS - 1; ++k) {
        t->rev_i[k] = t->rev_i[k + 1];
        t->rev_q[k] = t->rev_q[k + 1];
    }
    t->rev_i[P2_AB_REVERSALS - 1] = I;
    t->rev_q[P2_AB_REVERSALS - 1] = Q;
    // rev_i[0] and rev_q[0] are 49 evaluations, or 196 samples, old. A negative dot product means
    // a turn of more than 90 degrees: (1, 0) against (-1, 0) gives -1. The report overrides the
    // others and can repeat until the old phase leaves the history.
    if (Q * t->rev_q[0] + I * t->rev_i[0] < 0) {
        result = P2_TONE_REVERSAL;
        *delay_out = P2_AB_REVERSAL_DELAY;
    }
    *report = result;
}

// Works in place on tables shared by every detector, so a second call restores the first order.
void revers_ab_filters(void)
{
    float *tables[] = {L1200c, L1200s, L900c, L900s, L2400c, L2400s, AB_low};
    for (float *table : tables)
        reverse(table);
}
}
