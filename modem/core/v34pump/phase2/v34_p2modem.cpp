/*
 * Turns symbols into carrier samples for sending, and received samples back into baseband values.
 * On the way out each symbol is pushed into the delay lines, and the interpolator gives as many
 * filtered pairs as fall within one symbol period; these go onto the carrier, or out as baseband
 * from P2_channel_filter. On the way in, samples are mixed down into a history, and a filter row
 * chosen by the fractional phase makes each output. All state lies in the caller's objects: the
 * modulator needs P2_init_mod_sym_2_samp first, the resampler both P2_reset_resampling and
 * P2_reset_mixer.
 */
#include "v34pump/phase2/v34_p2modem.h"

#include "lowspeed/float_utils.h"
#include "v34pump/phase2/v34_phase2_tables.h"
#include "v34pump/signal/v34_carrier.h"
#include "v34pump/signal/v34_signal_tables.h"

namespace
{

const float kPi = 3.14159265358979f;
const float kTwoPi = 2 * kPi;
const float kHistoryStart = 0.01f;
const int kPrototype = 5120;
const int kPrototypeCentre = 2560;

float table_sin(float phase)
{
    return v34_carrier::cosine(phase - kPi / 2);
}

// The interpolator's output pairs for the symbol now in the lines.
template <typename Emit> void interpolate(p2_modulator_t *mod, Emit emit)
{
    // With a step of 12 the phase runs from 0 to 156, which gives 14 pairs and leaves 8; the next
    // symbol gives 13 and leaves 4, the third gives 13 and leaves 0. Three symbols make 40
    // samples.
    while (mod->phase < P2_MOD_PHASES) {
        int p = FltutlTrunc32(mod->phase);
        p = p < 0 ? 0 : p >= P2_MOD_PHASES ? P2_MOD_PHASES - 1 : p;
        const float *taps = mod->table + P2_MOD_TAPS * p;
        float i = 0, q = 0;
        for (int j = 0; j < P2_MOD_TAPS; ++j) {
            i += taps[j] * mod->line_i[j];
            q += taps[j] * mod->line_q[j];
        }
        emit(i, q);
        // A step of 0 would never end the loop, so the phase then jumps a whole period and each
        // symbol gives one pair.
        mod->phase += mod->phase_step > 0 ? mod->phase_step : P2_MOD_PHASES;
    }
    mod->phase -= P2_MOD_PHASES;
}

void push(p2_modulator_t *mod, const float_complex &s)
{
    // Shifted from the old end, so that no value is overwritten before it has moved on.
    for (int j = P2_MOD_TAPS - 1; j > 0; --j) {
        mod->line_i[j] = mod->line_i[j - 1];
        mod->line_q[j] = mod->line_q[j - 1];
    }
    mod->line_i[0] = s.re;
    mod->line_q[0] = s.im;
}

} // namespace

extern "C" {

void P2_init_mod_sym_2_samp(p2_modulator_t *mod, float symbol_rate, float carrier,
                            float sample_rate)
{
    mod->table = P2_filter_coef_1;
    mod->phase_step = sample_rate > 0 ? symbol_rate * P2_MOD_PHASES / sample_rate : 0;
    mod->carrier_step = sample_rate > 0 ? kTwoPi * carrier / sample_rate : 0;
    for (int j = 0; j < P2_MOD_TAPS; ++j)
        mod->line_i[j] = mod->line_q[j] = 0;
    mod->phase = 0;
    mod->carrier_phase = 0;
    mod->gain1 = mod->gain2 = 1.0f;
}

void P2_mod_sym_2_samp(p2_modulator_t *mod, const float_complex *symbols, int count, int *produced,
                       float *samples)
{
    // Samples are written from index 0 on every call, although *produced is added to.
    int n = 0;
    for (int s = 0; s < count; ++s) {
        push(mod, symbols[s]);
        interpolate(mod, [&](float i, float q) {
            const float c = mod->carrier_phase;
            // The real part of (i + jq) * exp(-jc); P2_resampling undoes it with the same cosine
            // and sine.
            samples[n++] =
                (v34_carrier::cosine(c) * i + table_sin(c) * q) * mod->gain1 * mod->gain2;
            mod->carrier_phase += mod->carrier_step;
            if (mod->carrier_phase > kTwoPi)
                mod->carrier_phase -= kTwoPi;
            else if (mod->carrier_phase < -kTwoPi)
                mod->carrier_phase += kTwoPi;
        });
    }
    *produced += n;
}

void P2_channel_filter(p2_modulator_t *mod, const float_complex *symbol, float_complex *out,
                       int *count)
{
    int n = 0;
    push(mod, *symbol);
    interpolate(mod, [&](float i, float q) { out[n++] = {i, q}; });
    *count = n;
}

void P2_resample_set_filters(p2_resampler_t *res, float symbol_rate, float sample_rate, int taps)
{
    const float g = sample_rate > 0 ? symbol_rate * P2_MOD_PHASES / sample_rate : 0;
    int phases = FltutlTrunc32(g);
    phases = phases < 1 ? 1 : phases > P2_RES_PHASES ? P2_RES_PHASES : phases;
    int most = g > 0 ? FltutlTrunc32(kPrototype / g) : 0;
    if (taps < most)
        most = taps;
    most = 2 * (most / 2);
    res->taps = most < 0 ? 0 : most >= P2_RES_TAPS ? P2_RES_TAPS - 2 : most;
    res->phases = phases;
    // With g = 12 and 126 taps base is 1803: row 0 reads entries 1815 to 3315 and row 11 reads
    // 1804 to 3304, so the rows lie evenly round the centre.
    const int base = FltutlTrunc32(static_cast<float>(
        fltutl_floor(kPrototypeCentre - g * static_cast<float>(res->taps) / 2 - 1)));
    for (int i = 0; i < P2_RES_PHASES; ++i)
        for (int j = 0; j < P2_RES_TAPS; ++j) {
            int k = FltutlTrunc32(g + static_cast<float>(base - i) + g * static_cast<float>(j));
            res->coefs[i][j] = i < phases && j < res->taps && k >= 0 && k < kPrototype
                                   ? P2_filter_coef_0_125[k]
                                   : 0.0f;
        }
}

void P2_reset_resampling(p2_resampler_t *res, float phase, float steps, float symbol_rate,
                         float sample_rate, int *taps)
{
    P2_resample_set_filters(res, symbol_rate, sample_rate, *taps);
    *taps = res->taps;
    res->out_step = steps / 4;
    res->in_step = sample_rate > 0 ? symbol_rate * steps / sample_rate : 1;
    // P2_resampling takes samples until the phase is below in_step, which a step of 0 or less
    // would never reach.
    if (res->in_step <= 0)
        res->in_step = 1;
    res->phase = phase;
    for (int j = 0; j < P2_RES_TAPS; ++j)
        res->hist_i[j] = res->hist_q[j] = kHistoryStart;
    res->write = res->taps;
    for (float_complex &v : res->last)
        v = {0, 0};
}

void P2_reset_mixer(p2_resampler_t *res, float offset, float phase, float sample_rate,
                    float carrier)
{
    // A negative phase keeps the mixer's present phase, so a new frequency sets in without a jump.
    if (phase >= 0)
        res->mixer_phase = phase;
    res->mixer_step = sample_rate > 0 ? kTwoPi * (carrier + offset) / sample_rate : 0;
}

void P2_resampling(p2_resampler_t *res, int outputs, const float *samples, float_complex *out,
                   int *used)
{
    int taken = 0;
    for (int o = 0; o < outputs; ++o) {
        res->phase += res->out_step;
        // With out_step 40 and in_step 12, a phase of 0 becomes 40, takes 3 samples and leaves 4,
        // which picks row 4.
        while (res->phase >= res->in_step) {
            res->phase -= res->in_step;
            const float x = samples[taken++];
            res->hist_i[res->write] = x * v34_carrier::cosine(res->mixer_phase);
            res->hist_q[res->write] = x * table_sin(res->mixer_phase);
            res->mixer_phase += res->mixer_step;
            if (res->mixer_phase > kTwoPi)
                res->mixer_phase -= kTwoPi;
            if (++res->write >= P2_RES_TAPS - 1) {
                // The filter window must be contiguous, so its last `taps` values go back to the
                // front. As write is above taps, the ascending copy never reads a value it has
                // overwritten.
                for (int j = 0; j < res->taps; ++j) {
                    res->hist_i[j] = res->hist_i[res->write - res->taps + j];
                    res->hist_q[j] = res->hist_q[res->write - res->taps + j];
                }
                res->write = res->taps;
            }
        }
        int p = FltutlTrunc32(res->phase);
        p = p < 0 ? 0 : p >= res->phases ? res->phases - 1 : p;
        const float *c = res->coefs[p];
        const float *hi = res->hist_i + res->write - res->taps;
        const float *hq = res->hist_q + res->write - res->taps;
        float i = 0, q = 0;
        for (int j = 0; j < res->taps; ++j) {
            i += c[j] * hi[j];
            q += c[j] * hq[j];
        }
        out[o] = {i, q};
        res->last[o & 3] = out[o];
    }
    *used = taken;
}
}
