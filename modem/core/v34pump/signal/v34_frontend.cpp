/*
 * Turns received samples into equalised symbols. For each symbol rx_samp_sym has the resampler mix
 * input to baseband and interpolate two T/2 points, the AGC scale them, and the timing loop shift
 * the position for the next symbol; the collected group then goes to the equaliser. Demodulation,
 * AGC and equaliser each choose floating or fixed point on their own, so scales are converted
 * where they meet. The decision feedback from one call is applied in the next. A general
 * single-sample FIR with its own history closes the code.
 */
#include "v34pump/signal/v34_frontend.h"

#include "lowspeed/float_fir.h"
#include "lowspeed/float_utils.h"
#include "v34pump/params/v34_params.h"
#include "v34pump/signal/v34_carrier.h"
#include "v34pump/signal/v34_modulator.h"

using namespace v34_carrier;

namespace
{

const float kQ28 = 268435456.0f;
const float kQ31 = 2147483648.0f;
const float kTimingErrorLimit = 1000.0f;
const float kIntegratorLimit = 0.16f;
const float kGainScale = 0.500151f;

// The self-comparison rejects NaN, the limits reject infinities.
bool finite(float v)
{
    return v == v && v < 3.0e38f && v > -3.0e38f;
}

// One row per AGC state: the calls per measurement and the weight of the old gain. An alpha of 0
// takes the proposed gain outright, an alpha of 1 holds the present one.
struct AgcStateRow {
    int calls;
    float alpha;
};
const AgcStateRow kAgcStates[4] = {{20, 0.0f}, {40, 1.0f}, {80, 1.0f}, {40, 1.0f}};

float threshold(const agc_t *a, float dB)
{
    return fFltutlExtractPowerValueFromTable(dB * 0.05f) * 0.01f * a->level_conversion;
}

// The mixer's next value of one input sample into the rings.
void mix_in(resample_t *r, float x)
{
    // Writes at w without moving it; resampling advances w and then calls wrap_rings.
    float c, s;
    cos_sin(r->mixer_phase, &c, &s);
    r->ring_re[r->w] = x * c;
    r->ring_im[r->w] = x * s;
    advance(&r->mixer_phase, r->mixer_increment);
}

void mix_in_integer(resample_t *r, int32_t sample)
{
    // The sample is the low 16 bits, sign-extended: 0x0001FFFF is taken as -1.
    const int32_t x = static_cast<int16_t>(static_cast<uint32_t>(sample) & 0xFFFF);
    int32_t c, s;
    cos_sin_q28(r->imixer_phase, &c, &s);
    // A 16-bit sample times a Q15 sine fits in 32 bits, and the shift returns it to the sample's
    // scale.
    r->iring_re[r->w] = static_cast<int16_t>((x * c) >> 15);
    r->iring_im[r->w] = static_cast<int16_t>((x * s) >> 15);
    advance_q28(&r->imixer_phase, r->imixer_increment);
}

// The ring full: the newest L entries back to the front.
void wrap_rings(resample_t *r)
{
    if (r->w < V34_RESAMPLE_RING)
        return;
    // The dot products need the last L entries in one piece, so the buffer is moved rather than
    // indexed modulo its size. Both forms move because they share w. Copying upwards is right for
    // an overlap, since the destination lies below the source.
    const int from = V34_RESAMPLE_RING - r->length;
    for (int i = 0; i < r->length; ++i) {
        r->ring_re[i] = r->ring_re[from + i];
        r->ring_im[i] = r->ring_im[from + i];
        r->iring_re[i] = r->iring_re[from + i];
        r->iring_im[i] = r->iring_im[from + i];
    }
    r->w = r->length;
}

} // namespace

// Scales the two T/2 points of one symbol and adds up their energy before the gain, so the
// measurement does not depend on the gain in force. The integer form writes out32, the floating
// form out.
void apply_gain(agc_t *a, const float_complex in[2], const int32_t in32[2][2], float_complex out[2],
                int32_t out32[2][2])
{
    for (int k = 0; k < 2; ++k) {
        if (a->integer) {
            for (int part = 0; part < 2; ++part) {
                const float f = part ? in[k].im : in[k].re;
                const int32_t v = a->float_input ? FltutlTruncSat32(static_cast<double>(f) * kQ31)
                                                 : in32[k][part];
                const int32_t g = a->igain;
                // A 32 by 16 bit product in two halves, v * g / 2^16. The gain is stored times 16,
                // so the shift by 9 leaves 2^28 for 1.0. With gain 1 and v = 2^30 (0.5), 16384 *
                // 16 = 262144, shifted to 2^27, again 0.5.
                const int32_t y =
                    (v >> 16) * g +
                    ((static_cast<int32_t>((static_cast<uint32_t>(v) & 0xFFFF) >> 1) * g) >> 15);
                out32[k][part] = static_cast<int32_t>(static_cast<uint32_t>(y) << 9);
            }
            const int32_t hr =
                (a->float_input ? FltutlTruncSat32(static_cast<double>(in[k].re) * kQ31)
                                : in32[k][0]) >>
                16;
            const int32_t hi =
                (a->float_input ? FltutlTruncSat32(static_cast<double>(in[k].im) * kQ31)
                                : in32[k][1]) >>
                16;
            // The upper halves are Q15 and their squares Q30; doubling gives the 2^31 scale that
            // calc_optimal_gain divides out.
            a->ienergy = static_cast<int32_t>(static_cast<uint32_t>(a->ienergy) +
                                              2u * static_cast<uint32_t>(hr * hr + hi * hi));
            continue;
        }
        const float re = a->float_input ? in[k].re : in32[k][0] / kQ31;
        const float im = a->float_input ? in[k].im : in32[k][1] / kQ31;
        out[k].re = re * a->gain;
        out[k].im = im * a->gain;
        const float energy = re * re + im * im;
        // One non-finite point would spoil the whole sum; it is left out, though the call still
        // counts.
        if (finite(energy))
            a->energy += energy;
    }
    ++a->count;
}

extern "C" {

// Leaves state, thresholds, target and level conversion as they were, and returns the AGC to
// floating point.
void reset_agc(agc_t *a, float gain)
{
    a->gain = gain;
    a->count = 0;
    a->energy = 0;
    a->rms = 0;
    for (float &h : a->rms_history)
        h = 0;
    a->proposed_gain = 0;
    a->frozen_count = 0;
    a->igain = 0;
    a->ienergy = 0;
    a->integer = 0;
}

void set_agc_state(agc_t *a, int state)
{
    if (state < 0 || state > 3)
        return;
    // Count and energies restart together, since a measurement spanning two states would mix two
    // lengths. A state outside 0 to 3 changes nothing.
    a->state = state;
    a->calls_per_measurement = kAgcStates[state].calls;
    a->alpha = kAgcStates[state].alpha;
    a->count = 0;
    a->energy = 0;
    a->ienergy = 0;
}

void set_agc_rms(agc_t *a, float target)
{
    a->target_rms = target;
}

void set_agc_thresh(agc_t *a, float low_dB, float high_dB)
{
    // The level conversion is applied here, so it must be set beforehand; changing it later does
    // not move stored thresholds.
    a->low = threshold(a, low_dB);
    a->high = threshold(a, high_dB);
}

void set_agc_level_conversion(agc_t *a, float value)
{
    a->level_conversion = value;
}

void set_agc_coefs(agc_t *a, float alpha, int calls)
{
    a->alpha = alpha;
    // calc_new_gain waits for an exact count and apply_gain has counted at least 1 by then, so 0
    // would never match. These values last until the next set_agc_state.
    a->calls_per_measurement = calls > 0 ? calls : 1;
}

void calc_optimal_gain(agc_t *a)
{
    // Runs before rms is replaced, so entry 0 becomes the previous measurement, which
    // calc_new_gain compares with the new one.
    for (int k = 3; k > 0; --k)
        a->rms_history[k] = a->rms_history[k - 1];
    a->rms_history[0] = a->rms;
    const float energy = a->integer ? static_cast<float>(a->ienergy) / kQ31 : a->energy;
    const int calls = a->count > 0 ? a->count : 1;
    // The energy is per call, that is per two points. Points of unit power give sqrt(2) = 1.414,
    // the target set at start-up, and so a gain of 1. The small addend keeps the division below
    // defined in silence.
    float rms = static_cast<float>(fltutl_sqrt(energy > 0 ? energy / calls : 0)) + 1e-10f;
    if (!finite(rms))
        rms = a->rms_history[0] > 0 ? a->rms_history[0] : 1e-10f;
    a->rms = rms;
    a->proposed_gain = a->target_rms / rms;
    a->count = 0;
    a->energy = 0;
    a->ienergy = 0;
}

void calc_new_gain(agc_t *a)
{
    // Between measurements the gain stays put; rx_samp_sym calls this after every symbol.
    if (a->count != a->calls_per_measurement)
        return;
    calc_optimal_gain(a);
    const float rms = a->rms, previous = a->rms_history[0];
    if (a->state == 0) {
        a->frozen_count = 0;
        // Acquisition accepts a level once two measurements in a row lie between the thresholds
        // and the newer has not dropped by 20 percent or more, so a fading signal does not set the
        // gain.
        if (rms > a->low && rms < a->high && previous > a->low && previous < a->high &&
            rms > 0.8f * previous) {
            a->gain = a->alpha * a->gain + (1 - a->alpha) * a->proposed_gain;
            // State 3 has an alpha of 1, so the gain just found is held from here on.
            set_agc_state(a, 3);
        }
    } else {
        a->gain = a->alpha * a->gain + (1 - a->alpha) * a->proposed_gain;
        // The counter stops at 20, so the test for 2 below succeeds once after a lock.
        if (a->frozen_count < 20)
            ++a->frozen_count;
        // If the level rose by more than 30 percent at that point, say from 0.10 to 0.14, the lock
        // caught the signal still rising, and the gain is replaced whatever alpha is.
        if (a->frozen_count == 2 && rms > 1.3f * previous)
            a->gain = a->proposed_gain;
    }
    if (!finite(a->gain))
        a->gain = 0;
    // Stored in steps of 1/16: a gain of 3.5 becomes 56. The cap keeps the value within 16 bits.
    if (a->integer)
        a->igain =
            static_cast<int16_t>(FltutlTruncSat32(a->gain * 16 > 32767 ? 32767 : a->gain * 16));
}

void init_agc_data_mmx(agc_t *a)
{
    a->integer = GetV34ParamPtr()->MMX_AGC_ENABLE ? 1 : 0;
    // 2048 * 16 = 32768 no longer fits in 16 bits, so such a gain stays in floating point.
    if (a->gain >= 2048)
        a->integer = 0;
    a->igain = static_cast<int16_t>(FltutlTruncSat32(a->gain * 16));
    a->ienergy = FltutlTruncSat32(static_cast<double>(a->energy) * kQ31);
}

void restore_agc_to_float(agc_t *a)
{
    if (!a->integer)
        return;
    // The gain comes back in steps of 1/16: 3.53 went in as 56 and returns as 3.5.
    a->gain = a->igain / 16.0f;
    a->energy = static_cast<float>(a->ienergy) / kQ31;
    a->integer = 0;
}

int iAGCReturnRMSValue(agc_t *)
{
    return 0;
}

// Cuts the 5120-entry prototype into rows, one per fractional phase, each taking every F-th entry.
// F must be set first, and for the integer rows coefficient_shift too.
void resample_set_filters(resample_t *r, int requested)
{
    const float F = r->F;
    // At most 5120 / F taps fit the prototype; F = 64 allows 80.
    int L = FltutlTruncSat32(5120.0f / F);
    if (L > requested)
        L = requested;
    // Four spare entries leave room for the copies shifted by up to 3.
    if (L > V34_RESAMPLE_RING - 4)
        L = V34_RESAMPLE_RING - 4;
    L &= ~1;
    if (L < 2)
        L = 2;
    r->length = L;
    // Centres the taps on the prototype. With F = 64 and L = 40, start is 1279; row 0 reads
    // entries 1343 to 3839 and row 63 reads 1280 to 3776.
    const int start = FltutlTruncSat32(2560.0f - F * L / 2 - 1);
    const int rows = FltutlTruncSat32(ceil(F));
    for (int a = 0; a < 4; ++a)
        r->icoef_offset[a] = a;
    for (int j = 0; j < V34_RESAMPLE_ROWS; ++j)
        for (int l = 0; l < V34_RESAMPLE_RING; ++l) {
            int at = FltutlTruncSat32(F + start - j + F * l);
            const bool used = j < rows && l < L;
            // Entries outside the used rows and taps can compute an index beyond the table, so it
            // is clamped before the lookup and the value set to zero.
            at = at < 0 ? 0 : at > 5119 ? 5119 : at;
            r->coef[j][l] = used ? filter_coef_0_125[at] : 0.0f;
            for (int a = 0; a < 4; ++a)
                if (l + a < V34_RESAMPLE_RING)
                    r->icoef[a][j][l + a] = used ? static_cast<int16_t>(filter_coef_0_125_mmx[at] >>
                                                                        r->coefficient_shift)
                                                 : 0;
        }
    // Copy a begins with a zeros, which cancel the ring entries that the rounded-down start in
    // resampling brings in.
    for (int a = 0; a < 4; ++a)
        for (int j = 0; j < V34_RESAMPLE_ROWS; ++j)
            for (int l = 0; l < a; ++l)
                r->icoef[a][j][l] = 0;
    r->rows = &r->coef[0][0];
}

void reset_resampling(resample_t *r, float position, int phases, float symbol_rate,
                      float sample_rate, int *length)
{
    const float working = symbol_rate * (1 - GetV34ParamPtr()->BAUD_DEVIATION_RX * 1e-6f);
    // F is the number of filter phases per input sample. 3200 symbols/s with 160 phases at 8000
    // samples/s gives 64, and the T/2 step is 80 phases.
    r->F = working * phases / sample_rate;
    // F bounds the row index and the loop in resampling; the negated test also catches a NaN.
    if (!(r->F > 1.0f && r->F < V34_RESAMPLE_ROWS))
        r->F = 64.0f;
    // Must precede resample_set_filters, which shifts the integer coefficients by it.
    r->coefficient_shift = 3;
    resample_set_filters(r, *length);
    *length = r->length;
    r->position = finite(position) ? position : 0;
    r->step = phases / 2.0f;
    // Starting at length lets the first dot product reach back a full window, into the 0.01
    // prefill (327 in Q15).
    r->w = r->length;
    for (int k = 0; k < 2; ++k)
        r->P[k] = r->Q[k] = r->R[k] = r->S[k] = 0;
    r->integrator = r->prev_x = r->prev_y = r->drift = 0;
    for (int i = 0; i < V34_RESAMPLE_RING; ++i) {
        r->ring_re[i] = r->ring_im[i] = 0.01f;
        r->iring_re[i] = r->iring_im[i] = 327;
    }
    r->input_scale = 2048.0f;
    r->integer_loop = 0;
    r->mute = 0;
    r->use_float_agc_output = 1;
    for (int k = 0; k < 2; ++k) {
        r->last[k].re = r->last[k].im = 0;
        r->ilast[k][0] = r->ilast[k][1] = 0;
    }
}

void reset_mixer(resample_t *r, float offset, float phase, float sample_rate, float carrier)
{
    r->mixer_increment = (offset + carrier) * kTwoPi / sample_rate;
    r->imixer_increment = FltutlTruncSat32(static_cast<double>(offset + carrier) *
                                           6.283185307179586 / sample_rate * kQ28);
    // A negative phase means retune without a jump: the increments change and the running phase
    // continues.
    if (phase >= 0) {
        r->mixer_phase = phase;
        r->imixer_phase = FltutlTruncSat32(static_cast<double>(phase) * kQ28);
    }
}

// Produces the two T/2 points of one symbol and returns how many input samples that took. With F =
// 64 and step 80 from position 0, the points take 1, 1, 1 and 2 samples, so two symbols use 5, or
// 2.5 each.
int resampling(resample_t *r, const float *in, const int32_t *in32, int integer)
{
    int consumed = 0;
    for (int k = 0; k < 2; ++k) {
        float p = r->position + r->step;
        // update_timing may have pushed the position below zero.
        if (!finite(p) || p < 0)
            p = 0;
        int n = 0;
        while (p >= r->F) {
            // Bounds how much input one point may take; on a runaway position it reads ten samples
            // and restarts at phase 0.
            if (n > V34_RESAMPLE_MAX_STEP) {
                p = 0;
                n = 10;
                break;
            }
            p -= r->F;
            ++n;
        }
        for (int i = 0; i < n; ++i) {
            if (integer)
                mix_in_integer(r, in32[consumed + i]);
            else
                mix_in(r, in[consumed + i]);
            ++r->w;
            wrap_rings(r);
        }
        consumed += n;
        r->position = p;
        // The whole part of the position picks the row; there is no interpolation between rows.
        int row = FltutlTruncSat32(p);
        const int rows = FltutlTruncSat32(ceil(r->F));
        row = row < 0 ? 0 : row >= rows ? rows - 1 : row;
        const int L = r->length, st = r->w - L;
        if (integer) {
            // The start is rounded down to a multiple of 4 and the matching shifted copy used: st
            // = 42 gives a = 2, a start at 40, and a copy whose first two coefficients are zero.
            const int a = st & 3;
            int32_t I, Q;
            Idotmul2Buf_int(r->icoef[a][row], r->iring_re + st - a, r->iring_im + st - a, &I, &Q,
                            L + a);
            r->ilast[k][0] = r->mute ? 0 : I;
            r->ilast[k][1] = r->mute ? 0 : Q;
            r->last[k].re = r->ilast[k][0] / kQ31;
            r->last[k].im = r->ilast[k][1] / kQ31;
        } else {
            float I = 0, Q = 0;
            for (int i = 0; i < L; ++i) {
                I += r->coef[row][i] * r->ring_re[st + i];
                Q += r->coef[row][i] * r->ring_im[st + i];
            }
            r->last[k].re = I;
            r->last[k].im = Q;
        }
    }
    return consumed;
}

// Two-pole resonators at a quarter of the T/2 rate, the band edge, one set per signal part. R and
// S are fed the previous input times r, so the result correlates neighbouring band-edge samples.
float bll_timing_error(resample_t *r, float x, float y)
{
    // The recursion would carry a NaN on for ever, so a bad point enters as zero.
    if (!finite(x) || !finite(y))
        x = y = 0;
    const float rr = r->r * r->r;
    const float P = x - rr * r->P[1], Q = y - rr * r->Q[1];
    const float R = r->r * r->prev_x - rr * r->R[1], S = r->r * r->prev_y - rr * r->S[1];
    r->P[1] = r->P[0];
    r->P[0] = P;
    r->Q[1] = r->Q[0];
    r->Q[0] = Q;
    r->R[1] = r->R[0];
    r->R[0] = R;
    r->S[1] = r->S[0];
    r->S[0] = S;
    r->prev_x = x;
    r->prev_y = y;
    return P * R + Q * S;
}

void update_timing(resample_t *r, float e1, float e2)
{
    // Oversized or NaN errors are dropped as a pair; the integrator still moves the position, so
    // the learnt clock offset stays in use.
    if (!(e1 <= kTimingErrorLimit && e1 >= -kTimingErrorLimit && e2 <= kTimingErrorLimit &&
          e2 >= -kTimingErrorLimit))
        e1 = e2 = 0;
    // For a band-edge tone the correlation changes sign from one T/2 point to the next, so the
    // difference adds the timing parts and cancels a common offset.
    const float d = e1 - e2;
    r->integrator -= d * r->K2;
    // At 160 phases per symbol, 0.16 is 1000 parts per million; beyond that the estimate is
    // discarded, not clipped.
    if (r->integrator > kIntegratorLimit || r->integrator < -kIntegratorLimit)
        r->integrator = 0;
    const float u = r->integrator - d * r->K1;
    // Keeps the sum of all corrections, folded into ±100; the folding does not touch the position.
    r->drift += u;
    if (r->drift > 100)
        r->drift -= 200;
    if (r->drift < -100)
        r->drift += 200;
    r->position += u;
}

void set_timing_coefs(resample_t *r, int set)
{
    const v34params_obj_t *p = GetV34ParamPtr();
    const float gains[7][2] = {
        {p->bll_K1_FAST, p->bll_K2_FAST},    {p->bll_K1_SLOW1, p->bll_K2_SLOW1},
        {p->bll_K1_SLOW2, p->bll_K2_SLOW2},  {p->bll_K1_SLOW3, p->bll_K2_SLOW3},
        {p->bll_K1_DATA, p->bll_K2_DATA},    {0.0050015f / kGainScale, 0},
        {p->bll_K1_FREEZE, p->bll_K2_FREEZE}};
    // The resonator radius and bookkeeping are set even for a set outside 0 to 6, which leaves K1
    // and K2 as they were.
    r->r = p->bll_GODARD_K;
    r->bookkeeping[0] = 0;
    r->bookkeeping[1] = 0;
    r->bookkeeping[2] = 20;
    r->bookkeeping[3] = 0;
    if (set < 0 || set > 6)
        return;
    r->K1 = set == 5 ? 0.0050015f : gains[set][0] * kGainScale;
    // Set 5 has K2 = 0: the integrator keeps its value and goes on correcting, but learns no
    // further.
    r->K2 = gains[set][1] * kGainScale;
}

void update_initial_resampling_phase(resample_t *r, float metric, int flag)
{
    if (flag == 1 && metric > 0) {
        // Moves the sampling instant by half a symbol, from one T/2 point to the other, and
        // records it in drift.
        r->position += r->step;
        r->drift += r->step;
    }
}

float resample_compute_timing_deviation(const resample_t *r)
{
    // The integrator is in phases per symbol; with 160 phases the factor 1e6 / 160 = 6250 gives
    // parts per million, so 0.016 reads as 100.
    return r->integrator * 6250.0f;
}

float V34_exp(float x, float epsilon)
{
    float sum = 1, term = 1;
    // Sums the Taylor series until a term falls below epsilon, with at most 39 terms after the
    // leading 1.
    for (int k = 1; k < 40; ++k) {
        term *= x / k;
        sum += term;
        if ((term < 0 ? -term : term) < epsilon)
            break;
    }
    return sum;
}

void init_bll_data_mmx(resample_t *r)
{
    // Fixed-point copies of the loop; the loop itself stays in floating point.
    const float scale = V34_exp(27 * 0.69314718f, 1e-3f);
    r->iloop_unit = 1.0f / 8388608.0f;
    r->iloop_scale = FltutlTruncSat32(scale);
    // In units of 2^-23 an int32 holds positions below 256 phases.
    r->iloop_position = FltutlTruncSat32(static_cast<double>(r->position) * 8388608.0);
    r->iloop_K1 = FltutlTruncSat32(static_cast<double>(r->K1) * kQ31);
    r->iloop_K2 = FltutlTruncSat32(static_cast<double>(r->K2) * 32768.0);
    r->integer_loop = 0;
}

// Nothing to copy back, since update_timing works on the floating-point fields throughout.
void restore_bll_to_float(resample_t *) {}

// The caller must have set requested_length and the AGC's level conversion: the first limits the
// filter, the second scales the thresholds computed here.
void init_rx_samp_sym_elements(rx_samp_sym_obj_t *o, float symbol_rate, float carrier,
                               float sample_rate, float agc_level_offset, int)
{
    const v34params_obj_t *p = GetV34ParamPtr();
    init_eqpll(&o->eq);
    reset_agc(&o->agc, 0.0f);
    set_agc_state(&o->agc, 3);
    set_agc_thresh(&o->agc, p->POWER_THRESH_IN_dBm - 5 + agc_level_offset,
                   p->POWER_THRESH_IN_dBm + 50);
    set_agc_rms(&o->agc, 1.414f);
    // A local copy, because reset_resampling writes the clamped length back and the request must
    // survive.
    int length = o->requested_length;
    reset_resampling(&o->resampler, static_cast<float>(p->DEBUG_TIMING_PHASE_OFFSET), 160,
                     symbol_rate, sample_rate, &length);
    set_timing_coefs(&o->resampler, 0);
    reset_mixer(&o->resampler, 0, 0, sample_rate, carrier);
    init_predictive_dfe(&o->eq);
}

void rx_samp_sym(rx_samp_sym_obj_t *o, int n, const float *in, const int32_t *in32, int *consumed,
                 float_complex *out)
{
    if (n > V34_EQU_MAX_SYMBOLS)
        n = V34_EQU_MAX_SYMBOLS;
    const int integer_demod = get_v34_pexan_comp_mode_demod() != V34_PEXAN_FLOAT;
    agc_t *a = &o->agc;
    resample_t *r = &o->resampler;
    a->float_input = !integer_demod;
    // The equaliser reads floating-point input exactly when the AGC produces it, whatever form the
    // equaliser itself runs in.
    r->use_float_agc_output = o->eq.use_float_agc_output = !a->integer;
    float_complex group[2 * V34_EQU_MAX_SYMBOLS];
    int32_t group32[2 * V34_EQU_MAX_SYMBOLS][2];
    for (int s = 0; s < n; ++s) {
        const int used = resampling(r, in, in32, integer_demod);
        // One input pointer moves, that of the active form. The count is added to *consumed, so
        // the caller must initialise it.
        if (integer_demod)
            in32 += used;
        else
            in += used;
        *consumed += used;
        float_complex g[2];
        int32_t g32[2][2];
        apply_gain(a, r->last, r->ilast, g, g32);
        // Runs after scaling, so a new gain applies from the next symbol on.
        calc_new_gain(a);
        for (int k = 0; k < 2; ++k) {
            const float x = a->integer ? g32[k][0] / kQ28 : g[k].re;
            const float y = a->integer ? g32[k][1] / kQ28 : g[k].im;
            group[2 * s + k] = {x, y};
            group32[2 * s + k][0] = g32[k][0];
            group32[2 * s + k][1] = g32[k][1];
        }
        // The timing error is taken after the gain, which keeps the loop's response independent of
        // the line level. The correction acts from the next symbol's resampling.
        const float e1 = bll_timing_error(r, group[2 * s].re, group[2 * s].im);
        const float e2 = bll_timing_error(r, group[2 * s + 1].re, group[2 * s + 1].im);
        update_timing(r, e1, e2);
    }
    // e and pe still belong to the previous group, whose samples the delay line still holds. The
    // taps go first because their update needs the phase that pll_update then changes.
    equalizer_update(&o->eq);
    pll_update(&o->eq);
    int32_t out32[2 * V34_EQU_MAX_SYMBOLS];
    equalizer_pll(&o->eq, group, out, &group32[0][0], out32, n);
    if (o->eq.integer)
        Integer2Float(out32, &out[0].re, 2 * n, 1.0f / 134217728.0f);
    // e is still the error the caller wrote after the previous call. equalizer_update above used
    // it uncorrected; the SNR below sees it after prediction.
    predictive_dfe(&o->eq);
    pdsnr_summation(&o->eq);
    if (integer_demod && get_v34_pexan_comp_mode_demod() == V34_PEXAN_MMX)
        Mmx_off();
}

void floatFIR_reset(floatFIR_obj_t *f)
{
    for (float &h : f->history)
        h = 0;
    f->length = 0;
    // One past the end until a length is set; both setCoefficients and the first sample bring it
    // back inside.
    f->index = V34_FIR_HISTORY;
}

int floatFIR_setCoefficients(floatFIR_obj_t *f, const float *coefficients, int length)
{
    // Rounded down to a multiple of 4: a request for 30 uses 28 coefficients.
    length = length < 0 ? 0 : length & ~3;
    if (length > V34_FIR_MAX_LENGTH)
        length = V34_FIR_MAX_LENGTH;
    // The pointer is kept, not the values, so the array must outlive its use here.
    f->coefficients = coefficients;
    if (length != f->length) {
        f->length = length;
        if (f->index > V34_FIR_HISTORY - length)
            f->index = V34_FIR_HISTORY - length;
    }
    return 0;
}

float floatFIR_processSingleSample(floatFIR_obj_t *f, float x)
{
    // The write index stays inside the history (a length of 0 after a
    // reset would leave it one past the end).
    if (f->index > V34_FIR_HISTORY - 1 - (f->length > 0 ? f->length - 1 : 0) || f->index < 0)
        f->index = V34_FIR_HISTORY - (f->length > 0 ? f->length : 1);
    // The index walks downwards, so the sample j steps back lies at index + j.
    f->history[f->index] = x;
    float y = 0;
    for (int j = 0; j < f->length; ++j)
        y += f->coefficients[j] * f->history[f->index + j];
    f->index -= 1;
    if (f->index < 0) {
        // At the bottom, the newest length - 1 samples move to the top of the history, and the
        // next write lands just below them, so the window stays in one piece.
        for (int j = f->length - 2; j >= 0; --j)
            f->history[V34_FIR_HISTORY + 1 - f->length + j] = f->history[j];
        f->index = V34_FIR_HISTORY - f->length;
    }
    return y;
}

void floatFIR_process(floatFIR_obj_t *f, const float *in, float *out, int n)
{
    // Each input is read before its output is written, which is what lets floatFIR_processSameBuf
    // pass one buffer for both.
    for (int i = 0; i < n; ++i)
        out[i] = floatFIR_processSingleSample(f, in[i]);
}

void floatFIR_processSameBuf(floatFIR_obj_t *f, float *samples, int n)
{
    floatFIR_process(f, samples, samples, n);
}

int floatFIR_getFilterLen(const floatFIR_obj_t *f)
{
    return f->length;
}
const float *floatFIR_getCoefficients(const floatFIR_obj_t *f)
{
    return f->coefficients;
}

void floatFIR_resetHistoryIndexes(floatFIR_obj_t *f)
{
    // Moves the index alone; the stored samples stay where they are.
    f->index = V34_FIR_HISTORY - f->length;
}

void floatFIR_resetHistoryIndexesBigger(floatFIR_obj_t *f)
{
    // Unlike the function above, it leaves an index alone whose window already fits.
    if (f->index > V34_FIR_HISTORY - f->length)
        f->index = V34_FIR_HISTORY - f->length;
}

void floatFir_shiftFloatDownDirection(const float *source_end, float *destination_end, int n)
{
    // Both pointers name the last element. Copying from the end makes an overlapping move to
    // higher addresses come out right.
    for (int i = 0; i < n; ++i)
        *destination_end-- = *source_end--;
}
}
