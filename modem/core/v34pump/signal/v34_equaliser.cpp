/*
 * Filters groups of T/2 samples, turns each output back by the tracked carrier phase, and adapts
 * taps, phase loop and noise predictor from what the caller writes back. equalizer_pll leaves the
 * last symbol's samples at the front of the delay line and its phase in phi or iphi.
 * equalizer_update needs both, so it runs before pll_update moves the phase and before the next
 * group shifts the line. The integer flag picks the running state; init_eqpll_mmx copies the
 * floating-point state into it and restore_eqpll_to_float copies it back.
 */
#include "v34pump/signal/v34_equaliser.h"

#include "lowspeed/float_fir.h"
#include "lowspeed/float_utils.h"
#include "v34pump/params/v34_params.h"
#include "v34pump/signal/v34_carrier.h"

using namespace v34_carrier;

namespace
{

const float kQ28 = 268435456.0f;
const float kQ30 = 1073741824.0f;
const float kMaxError = 10.0f;

int16_t sat16(int32_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// Symbols of one call that the line has room for: N + 2n − 2 ≤ 104.
int room(const eqpll_t *q, int n)
{
    // With 96 taps this gives (104 + 2 - 96) / 2 = 5 symbols, and the shift in the filters then
    // writes up to index 96 - 3 + 10 = 103, the last entry.
    const int most = (V34_EQU_LINE + 2 - q->taps) / 2;
    if (n > most)
        n = most;
    // The filters' stack buffers hold 2 * 8 samples, so a short filter must not raise n past 8.
    if (n > V34_EQU_MAX_SYMBOLS)
        n = V34_EQU_MAX_SYMBOLS;
    return n < 0 ? 0 : n;
}

// The window inside the taps.
void window(const eqpll_t *q, int *D, int *L)
{
    *D = q->window_start < 0 ? 0 : q->window_start > q->taps ? q->taps : q->window_start;
    *L = q->window_length < 0 ? 0 : q->window_length;
    // Start and length are clamped together, so D + L stays within the taps whatever a caller
    // stored.
    if (*D + *L > q->taps)
        *L = q->taps - *D;
}

void wrap_pi(float *phi)
{
    // The loops below would not end on an infinity and would let a NaN through, so such phases,
    // and those beyond 10π, restart at 0.
    if (*phi > 10 * kPi || *phi < -10 * kPi || *phi != *phi)
        *phi = 0;
    while (*phi > kPi)
        *phi -= kTwoPi;
    while (*phi < -kPi)
        *phi += kTwoPi;
}

void equalise_float(eqpll_t *q, const float_complex *in, float_complex *out, const int32_t *in32,
                    int n)
{
    const int m = 2 * n;
    float re[2 * V34_EQU_MAX_SYMBOLS], im[2 * V34_EQU_MAX_SYMBOLS];
    for (int i = 0; i < m; ++i) {
        float xr = q->use_float_agc_output ? in[i].re : in32[2 * i] / kQ28;
        float xi = q->use_float_agc_output ? in[i].im : in32[2 * i + 1] / kQ28;
        if (q->pre_equ_enabled) {
            // A recursive filter on its own last two outputs: the gain is 1 / (1 + 0.1 + 0.9) =
            // 0.5 at zero frequency and about 7 at a quarter of the T/2 rate, which is the band
            // edge.
            xr = xr - 0.1f * q->pre_re[0] - 0.9f * q->pre_re[1];
            xi = xi - 0.1f * q->pre_im[0] - 0.9f * q->pre_im[1];
            q->pre_re[1] = q->pre_re[0];
            q->pre_re[0] = xr;
            q->pre_im[1] = q->pre_im[0];
            q->pre_im[0] = xi;
        }
        re[i] = xr;
        im[i] = xi;
    }
    // Keeps the taps - 2 newest old samples, just what the first symbol of the group still needs.
    // The copy runs from the top down because source and destination overlap.
    for (int k = q->taps - 3; k >= 0; --k) {
        q->x_re[k + m] = q->x_re[k];
        q->x_im[k + m] = q->x_im[k];
    }
    // The line is newest first, so the group goes in reversed.
    for (int i = 0; i < m; ++i) {
        q->x_re[m - 1 - i] = re[i];
        q->x_im[m - 1 - i] = im[i];
    }
    int D, L;
    window(q, &D, &L);
    for (int s = 0; s < n; ++s) {
        // For n = 4 the symbols start at offsets 6, 4, 2 and 0 plus D. The last one ends at D,
        // where equalizer_update looks for its samples.
        const int base = 2 * (n - 1 - s) + D;
        float zr = 0, zi = 0;
        for (int k = 0; k < L; ++k) {
            const float cr = q->c_re[D + k], ci = q->c_im[D + k];
            const float xr = q->x_re[base + k], xi = q->x_im[base + k];
            zr += cr * xr - ci * xi;
            zi += cr * xi + ci * xr;
        }
        // The phase advances before it is used, so after the loop phi is the phase of the last
        // output. The rotation is by e^{-jφ}.
        q->phi += q->omega;
        float c, sn;
        cos_sin(q->phi, &c, &sn);
        out[s].re = zr * c + zi * sn;
        out[s].im = zi * c - zr * sn;
    }
}

void equalise_integer(eqpll_t *q, const float_complex *in, const int32_t *in32, int32_t *out32,
                      int n)
{
    const int m = 2 * n;
    int16_t re[2 * V34_EQU_MAX_SYMBOLS], im[2 * V34_EQU_MAX_SYMBOLS];
    for (int i = 0; i < m; ++i) {
        int32_t xr =
            q->use_float_agc_output ? FltutlTruncSat32(in[i].re * 268435456.0) : in32[2 * i];
        int32_t xi =
            q->use_float_agc_output ? FltutlTruncSat32(in[i].im * 268435456.0) : in32[2 * i + 1];
        if (q->pre_equ_enabled) {
            // Q15 coefficients times 2^28 samples need 64 bits. The result is clipped to 32 bits
            // before it enters the feedback, so an overload cannot change sign there.
            const int64_t yr = static_cast<int64_t>(xr) -
                               ((static_cast<int64_t>(q->ipre_c1) * q->ipre_re[0]) >> 15) -
                               ((static_cast<int64_t>(q->ipre_c2) * q->ipre_re[1]) >> 15);
            const int64_t yi = static_cast<int64_t>(xi) -
                               ((static_cast<int64_t>(q->ipre_c1) * q->ipre_im[0]) >> 15) -
                               ((static_cast<int64_t>(q->ipre_c2) * q->ipre_im[1]) >> 15);
            xr = static_cast<int32_t>(yr > INT32_MAX ? INT32_MAX : yr < INT32_MIN ? INT32_MIN : yr);
            xi = static_cast<int32_t>(yi > INT32_MAX ? INT32_MAX : yi < INT32_MIN ? INT32_MIN : yi);
            q->ipre_re[1] = q->ipre_re[0];
            q->ipre_re[0] = xr;
            q->ipre_im[1] = q->ipre_im[0];
            q->ipre_im[0] = xi;
        }
        re[i] = sat16(xr >> 16); // 2^28 to Q12
        im[i] = sat16(xi >> 16);
    }
    for (int k = q->taps - 3; k >= 0; --k) {
        q->ix_re[k + m] = q->ix_re[k];
        q->ix_im[k + m] = q->ix_im[k];
    }
    for (int i = 0; i < m; ++i) {
        q->ix_re[m - 1 - i] = re[i];
        q->ix_im[m - 1 - i] = im[i];
    }
    int D, L;
    window(q, &D, &L);
    for (int s = 0; s < n; ++s) {
        const int base = 2 * (n - 1 - s) + D;
        // The plain variant in every integer mode: the vector one computes
        // nothing.
        int32_t rr, ri, ir, ii;
        Idotmul2Buf_longcoef_int(q->ic_re + D, q->ix_re + base, q->ix_im + base, &rr, &ri, L);
        Idotmul2Buf_longcoef_int(q->ic_im + D, q->ix_re + base, q->ix_im + base, &ir, &ii, L);
        // Unsigned arithmetic makes an overflow wrap in a defined way.
        const int32_t zr =
            static_cast<int32_t>(static_cast<uint32_t>(rr) - static_cast<uint32_t>(ii));
        const int32_t zi =
            static_cast<int32_t>(static_cast<uint32_t>(ri) + static_cast<uint32_t>(ir));
        // At 2^28 per radian, 843314857 is π and 1686629714 is 2π. An int32 holds just under 8
        // radians, so a step of up to π cannot overflow and needs at most one wrap.
        q->iphi += q->iomega;
        if (q->iphi > 843314857)
            q->iphi -= 1686629714;
        if (q->iphi < -843314857)
            q->iphi += 1686629714;
        int32_t c, sn;
        cos_sin_q28(q->iphi, &c, &sn);
        // An output at 2^27 for 1.0 becomes Q11 after the shift, Q26 after the Q15 sine, and 2^27
        // again after doubling.
        out32[2 * s] = static_cast<int32_t>(
            2u * (static_cast<uint32_t>((zr >> 16) * c) + static_cast<uint32_t>((zi >> 16) * sn)));
        out32[2 * s + 1] = static_cast<int32_t>(
            2u * (static_cast<uint32_t>((zi >> 16) * c) - static_cast<uint32_t>((zr >> 16) * sn)));
    }
}

} // namespace

extern "C" {

// Starts in floating point with a frozen equaliser: mu is 0 until set_equalizer_rate chooses a
// step.
void init_eqpll(eqpll_t *q)
{
    const v34params_obj_t *p = GetV34ParamPtr();
    q->taps = v34_equ_taps(p);
    q->Kq = q->mu = q->phi = q->omega = 0;
    for (int k = 0; k < V34_EQU_LINE; ++k) {
        q->c_re[k] = q->c_im[k] = q->x_re[k] = q->x_im[k] = 0;
        q->ic_re[k] = q->ic_im[k] = 0;
        q->ix_re[k] = q->ix_im[k] = 0;
    }
    // One unit tap in the middle makes the untrained filter a plain delay; with 80 taps it is
    // index 39, leaving room to adapt on both sides.
    q->c_re[q->taps / 2 - 1] = 1.0f;
    q->symbol_count = 0;
    q->pe = 0;
    q->e.re = q->e.im = 0;
    q->pdsnr_dimensions = q->pdsnr_symbols = 0;
    q->pdsnr_sum = q->pdsnr_P = 0;
    q->pre_equ_enabled = p->USE_PRE_EQU_FILTER;
    q->pre_re[0] = q->pre_re[1] = q->pre_im[0] = q->pre_im[1] = 0;
    q->integer = 0;
    q->use_float_agc_output = 1;
    q->window_start = 0;
    q->window_length = q->taps;
}

// Rate 0 freezes the taps; a rate outside 0 to 4 leaves the current step in force.
void set_equalizer_rate(eqpll_t *q, int rate)
{
    const v34params_obj_t *p = GetV34ParamPtr();
    const float mu[5] = {0, p->equ_EQU_K_FAST, p->equ_EQU_K_SLOW, p->equ_EQU_K_DATA,
                         p->equ_EQU_K_DATA_SLOW};
    if (rate >= 0 && rate <= 4)
        q->mu = mu[rate];
}

// Rate 0 stops the corrections, but the phase keeps turning at the omega already learnt.
void set_pll_rate(eqpll_t *q, int rate)
{
    const v34params_obj_t *p = GetV34ParamPtr();
    const float Kq[4] = {0, p->equ_Kq_FAST, p->equ_Kq_SLOW, p->equ_Kq_DATA};
    const float Kw[4] = {0, p->equ_Kw_FAST, p->equ_Kw_SLOW, p->equ_Kw_DATA};
    if (rate >= 0 && rate <= 3) {
        q->Kq = Kq[rate];
        q->Kw = Kw[rate];
    }
}

// Clears the unit tap too, so the output is zero until updates build new taps. The delay line is
// kept, since the update needs its samples.
void zero_equalizer(eqpll_t *q)
{
    for (int k = 0; k < q->taps; ++k) {
        q->c_re[k] = q->c_im[k] = 0;
        q->ic_re[k] = q->ic_im[k] = 0;
    }
}

// Drops weak taps from the newest-sample end in groups of four; the far end is always kept. It
// judges the floating-point taps, which the integer form does not adapt.
void equ_control_length(eqpll_t *q)
{
    float E = 0;
    for (int k = 0; k < q->taps; ++k)
        E += q->c_re[k] * q->c_re[k] + q->c_im[k] * q->c_im[k];
    // The threshold follows the measured error power P. Below P = 0.001, and before the first
    // measurement when P is 0, the floor of 3.162e-5 of the tap energy takes over.
    float threshold = q->pdsnr_P * E * 0.03162f;
    if (threshold < E * 3.162e-5f)
        threshold = E * 3.162e-5f;
    int g = 0;
    for (; 4 * g < q->taps; ++g) {
        float sum = 0;
        int count = 0;
        for (int k = 4 * g; k < 4 * g + 4 && k < q->taps; ++k, ++count)
            sum += q->c_re[k] * q->c_re[k] + q->c_im[k] * q->c_im[k];
        // The last group may hold fewer than four taps, hence the mean over count.
        if (sum / count > threshold)
            break;
    }
    if (GetV34ParamPtr()->USE_EQU_CONTROL_LENGTH) {
        // With 80 taps and the first strong group at g = 3, the window starts at 12 and is 68
        // long. If no group passes, it is empty and the outputs are zero.
        q->window_start = 4 * g < q->taps ? 4 * g : q->taps;
        q->window_length = q->taps - q->window_start;
    }
}

// One LMS step, c += mu e' conj(x), on the taps inside the window. The error was taken after
// derotation, so it is first turned forward by the same phase to match the samples in the line.
void equalizer_update(eqpll_t *q)
{
    float c, sn;
    if (q->integer) {
        int32_t ic, is;
        cos_sin_q28(q->iphi, &ic, &is);
        c = ic / 32767.0f;
        sn = is / 32767.0f;
    } else {
        cos_sin(q->phi, &c, &sn);
    }
    // e' = e e^{jφ}.
    float er = q->e.re * c - q->e.im * sn, ei = q->e.im * c + q->e.re * sn;
    // Written as a negated range test so that a NaN fails it as well; one such error would
    // otherwise spoil every tap in the window.
    if (!(er <= kMaxError && er >= -kMaxError && ei <= kMaxError && ei >= -kMaxError))
        return;
    int D, L;
    window(q, &D, &L);
    if (q->integer) {
        // The factor is 2^33, so the 32-bit range covers products of mu and error below 0.25 in
        // size.
        const int32_t k1 = FltutlTruncSat32(static_cast<double>(q->mu) * er * 8589934592.0);
        const int32_t k2 = FltutlTruncSat32(static_cast<double>(q->mu) * ei * 8589934592.0);
        ICpxMacLongConstVec_int(k1, k2, q->ix_re + D, q->ix_im + D, q->ic_re + D, q->ic_im + D, L);
        return;
    }
    for (int k = 0; k < L; ++k) {
        const float xr = q->x_re[D + k], xi = q->x_im[D + k];
        q->c_re[D + k] += q->mu * (er * xr + ei * xi);
        q->c_im[D + k] += q->mu * (ei * xr - er * xi);
    }
}

// The proportional part Kq moves the phase once, the integral part Kw changes the step per symbol.
// A pe of 0.2 with Kq = 0.1 turns the phase by 0.02 radian, 5368709 in the integer form.
void pll_update(eqpll_t *q)
{
    // A NaN compares unequal to itself and counts as no error.
    const float pe = q->pe == q->pe ? q->pe : 0;
    if (q->integer) {
        q->iphi += FltutlTruncSat32(static_cast<double>(q->Kq) * pe * kQ28);
        q->iomega += FltutlTruncSat32(static_cast<double>(q->Kw) * pe * kQ28);
        while (q->iphi > 843314857)
            q->iphi -= 1686629714;
        while (q->iphi < -843314857)
            q->iphi += 1686629714;
        return;
    }
    q->phi += q->Kq * pe;
    q->omega += q->Kw * pe;
    if (q->omega != q->omega)
        q->omega = 0;
    wrap_pi(&q->phi);
}

void equalizer_pll(eqpll_t *q, const float_complex *in, float_complex *out, const int32_t *in32,
                   int32_t *out32, int n)
{
    // A larger n is cut without notice, and outputs past the cut are not written. The integer form
    // fills out32 and leaves out alone.
    n = room(q, n);
    if (q->integer)
        equalise_integer(q, in, in32, out32, n);
    else
        equalise_float(q, in, out, in32, n);
    // Advances by one per call, whatever n is.
    q->symbol_count += 1;
}

void init_predictive_dfe(eqpll_t *q)
{
    q->dfe_order = V34_DFE_ORDER;
    // Index 0 of dfe_p takes no part in the prediction; the taps in use are 1 to 3.
    for (int j = 0; j <= V34_DFE_ORDER; ++j)
        q->dfe_p[j].re = q->dfe_p[j].im = q->dfe_history[j].re = q->dfe_history[j].im = 0;
    q->dfe_step = 0.2f;
    q->dfe_prediction.re = q->dfe_prediction.im = 0;
    q->dfe_corrected.re = q->dfe_corrected.im = 0;
}

void predictive_dfe(eqpll_t *q)
{
    if (!q->dfe_enabled)
        return;
    // The prediction was made in the previous call from the errors before this one.
    const float_complex ec = {q->e.re + q->dfe_prediction.re, q->e.im + q->dfe_prediction.im};
    q->dfe_corrected = ec;
    for (int j = V34_DFE_ORDER; j > 0; --j)
        q->dfe_history[j] = q->dfe_history[j - 1];
    q->dfe_history[0] = q->e;
    float pr = 0, pi = 0;
    // Predicts the next error: tap j meets history entry j - 1, which will have moved to entry j
    // by the next call.
    for (int j = 1; j <= V34_DFE_ORDER; ++j) {
        const float_complex p = q->dfe_p[j], h = q->dfe_history[j - 1];
        pr += p.re * h.re - p.im * h.im;
        pi += p.re * h.im + p.im * h.re;
    }
    q->dfe_prediction.re = pr;
    q->dfe_prediction.im = pi;
    // After the shift, entries 1 to 3 are the errors that formed the prediction inside ec, so the
    // gradient pairs each tap with its own input.
    for (int j = 1; j <= V34_DFE_ORDER; ++j) {
        const float_complex h = q->dfe_history[j];
        q->dfe_p[j].re -= q->dfe_step * (ec.re * h.re + ec.im * h.im);
        q->dfe_p[j].im -= q->dfe_step * (ec.im * h.re - ec.re * h.im);
    }
    // The history keeps the raw error, while pdsnr_summation, which rx_samp_sym calls next,
    // measures the corrected one.
    q->e = ec;
}

void pdsnr_summation(eqpll_t *q)
{
    const float energy = q->e.re * q->e.re + q->e.im * q->e.im;
    // A NaN adds no energy, but its symbol still counts towards the 300.
    if (energy == energy)
        q->pdsnr_sum += energy;
    q->pdsnr_dimensions += 2;
    q->pdsnr_symbols += 1;
    if (q->pdsnr_symbols >= V34_PDSNR_SYMBOLS) {
        // Two dimensions per symbol make the divisor 600. An error of (0.1, 0.1) throughout gives
        // 300 * 0.02 / 600 = 0.01, which get_pdsnr reports as 20 dB.
        q->pdsnr_P = q->pdsnr_sum / q->pdsnr_dimensions;
        q->pdsnr_sum = 0;
        q->pdsnr_dimensions = q->pdsnr_symbols = 0;
    }
}

float get_pdsnr(const eqpll_t *q)
{
    // P is 0 until the first 300 symbols are complete; the logarithm is not taken then, and 0 is
    // returned.
    if (!(q->pdsnr_P > 0))
        return 0;
    return static_cast<float>(-10 * fltutl_log10(q->pdsnr_P));
}

void init_eqpll_mmx(eqpll_t *q)
{
    q->integer = GetV34ParamPtr()->MMX_EQ_ENABLE ? 1 : 0;
    if (!q->integer)
        return;
    // Q12 samples reach just under 8.0 and Q30 taps just under 2.0. Samples, taps and phase move
    // together so that the next group continues the same signal.
    for (int k = 0; k < V34_EQU_LINE; ++k) {
        q->ix_re[k] = sat16(FltutlTruncSat32(q->x_re[k] * 4096.0f));
        q->ix_im[k] = sat16(FltutlTruncSat32(q->x_im[k] * 4096.0f));
        q->ic_re[k] = FltutlTruncSat32(static_cast<double>(q->c_re[k]) * kQ30);
        q->ic_im[k] = FltutlTruncSat32(static_cast<double>(q->c_im[k]) * kQ30);
    }
    for (int j = 0; j < 2; ++j) {
        q->ipre_re[j] = FltutlTruncSat32(static_cast<double>(q->pre_re[j]) * kQ28);
        q->ipre_im[j] = FltutlTruncSat32(static_cast<double>(q->pre_im[j]) * kQ28);
    }
    q->iphi = FltutlTruncSat32(static_cast<double>(q->phi) * kQ28);
    q->iomega = FltutlTruncSat32(static_cast<double>(q->omega) * kQ28);
    q->ipre_c1 = 3276;
    q->ipre_c2 = 29491;
    q->pll_shift_phase = 8;
    q->pll_shift_freq = 16;
    q->equ_shift = 10;
}

void restore_eqpll_to_float(eqpll_t *q)
{
    // In floating point the integer fields may be stale, so a second call must not copy them back.
    if (!q->integer)
        return;
    for (int k = 0; k < V34_EQU_LINE; ++k) {
        q->c_re[k] = q->ic_re[k] / kQ30;
        q->c_im[k] = q->ic_im[k] / kQ30;
        q->x_re[k] = q->ix_re[k] / 4096.0f;
        q->x_im[k] = q->ix_im[k] / 4096.0f;
    }
    for (int j = 0; j < 2; ++j) {
        q->pre_re[j] = q->ipre_re[j] / kQ28;
        q->pre_im[j] = q->ipre_im[j] / kQ28;
    }
    q->phi = q->iphi / kQ28;
    q->omega = q->iomega / kQ28;
    q->integer = 0;
}
}
