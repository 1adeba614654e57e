/*
 * Cancels a modem's own transmit echo from its received samples with two adaptive FIR filters, one
 * for the near echo and one for the delayed far echo. Transmit samples pass through a pre-filter
 * into a ring of past samples; echo_canceler then reads that ring at two bulk delays, subtracts
 * both estimates and adapts the coefficients from the error. The write must come before the
 * matching read, and both indices must move by the same number of samples, or the delays drift.
 * Echo levels are set before the update rates, since the step sizes are divided by them. A second,
 * integer form uses 16-bit copies of the ring and coefficients and does not adapt; it is entered
 * and left by explicit calls.
 */
#include "v34pump/signal/v34_echo.h"

#include "controller/os/sysdep.h"
#include "lowspeed/float_fir.h"
#include "lowspeed/float_utils.h"
#include "v34pump/params/v34_params.h"
#include "v34pump/signal/v34_modulator.h"

namespace
{

// The 16-bit history holds 7.5 as full scale.
const float kHistoryFullScale = 7.5f;
// An input of 7.5 maps to 32768, one more than int16_t holds, so to_history16 has to saturate. An
// input of 3.75 gives 16384.
const float kHistoryScale16 = 32768.0f / kHistoryFullScale;
const float kHistoryScale32 = 2147483648.0f / kHistoryFullScale;
// Added inside the recursive filters so that their state does not decay into denormal floats
// during silence, which are slow on many processors.
const float kTiny = 1e-20f;
const int kFrozenPeriod = 1000;
const int kLateDecaySamples = 12000;
const float kLateDecay = 0.9991f;
const float kDefaultV90Step = 0.0015f;
const int kDisturbanceSamples = 7999;
const int kDisturbedSample = 17;
const float kNoLoss = 106.0f;

// The output's high-pass filter: flat from 100 Hz, below -50 dB under
// 20 Hz at 8000 Hz.
const float kHighPassGain = 0.9090755f;
// Binomial coefficients with alternating sign: they sum to zero, so a constant input contributes
// nothing once it fills the six entries.
const float kHighPassB[6] = {1, -5, 10, -10, 5, -1};
// These are added to the output sum, so they are the feedback terms with their sign already
// turned.
const float kHighPassA[5] = {4.8093877f, -9.2555914f, 8.9094019f, -4.2896171f, 0.82641828f};

// The V.90 shaping cascades: per section a1, a2, b0, b1, b2.
const float kShapingSets[4][EC_SHAPING_SECTIONS][5] = {
    // initial (16000 Hz)
    {{-1.692f, 0.6984f, 0.1812f, -0.3424f, 0.1548f},
     {-1.99f, 0.99f, 0.8111f, -1.6131f, 0.802f},
     {0.0718f, 0.1572f, 2.5905f, -2.489f, 1.1276f},
     {-0.0096f, 0.5151f, 0.6042f, -0.2746f, 0.765f},
     {-0.1415f, 0.7792f, 0.8388f, -0.4088f, 0.5929f},
     {-1.8708f, 0.8772f, 0.3712f, -0.6722f, 0.315f},
     {-0.2374f, 0.9266f, 1.1294f, -0.3451f, 0.9048f},
     {-0.2374f, 0.9845f, 52.4146f, -12.4659f, 51.4441f}},
    // 9600 Hz, other
    {{-0.2821f, -0.687f, 0.5758f, -0.2861f, -0.2668f},
     {1.504f, 0.8265f, 0.313f, 0.2719f, 0.1535f},
     {-1.8439f, 0.8512f, 0.6906f, -1.1724f, 0.526f},
     {1.708f, 0.854f, 0.9776f, 1.7133f, 0.8712f},
     {1.2995f, 0.8646f, 0.9617f, 0.9246f, 0.5533f},
     {1.4831f, 0.9048f, 0.2862f, 0.3538f, 0.2429f},
     {1.601f, 0.9676f, 0.9851f, 1.5739f, 0.95f},
     {1.5428f, 0.983f, 77.9596f, 120.1713f, 76.4742f}},
    // 9600 Hz, 3200 baud on the high carrier
    {{-1.4123f, 0.4877f, 0.8746f, -1.2724f, 0.4081f},
     {-1.9054f, 0.9068f, 0.0921f, -0.1519f, 0.0697f},
     {1.7538f, 0.8299f, 0.8178f, 0.4606f, 0.3017f},
     {1.6126f, 0.8473f, 1.7302f, 3.1372f, 1.5254f},
     {1.4189f, 0.8939f, 0.6481f, 0.7694f, 0.4996f},
     {1.5502f, 0.9026f, 0.4591f, 0.6374f, 0.397f},
     {1.7262f, 0.97f, 0.983f, 1.6952f, 0.9512f},
     {1.6199f, 0.9808f, 77.5482f, 125.4321f, 75.86f}},
    // 9600 Hz, 3429 baud
    {{-1.9344f, 0.9351f, 0.1065f, -0.1687f, 0.0629f},
     {-1.6204f, 0.662f, 0.676f, -1.191f, 0.5567f},
     {1.8146f, 0.8394f, 0.7628f, 0.6522f, 0.2368f},
     {1.7323f, 0.8518f, 2.117f, 3.9456f, 1.8662f},
     {1.5594f, 0.885f, 0.6791f, 0.8573f, 0.4706f},
     {1.6959f, 0.9019f, 0.3702f, 0.5666f, 0.3255f},
     {1.8476f, 0.9698f, 0.9819f, 1.8126f, 0.9501f},
     {1.7701f, 0.9808f, 77.6749f, 137.3039f, 75.9843f}},
};
// The values index kShapingSets, so the order here must follow the order of the table.
enum ShapingSet { kShaping16000, kShaping9600, kShaping9600High3200, kShaping9600At3429 };

V34Context *context()
{
    return v34_module_context();
}

const v34params_obj_t *params()
{
    return GetV34ParamPtr();
}

// Every use of the near length goes through this clamp, which keeps the loops over cn within
// EC_NEAR_MAX whatever the field holds.
int near_length(const ec_obj_t *ec)
{
    return ec->near_length < 0 ? 0 : ec->near_length > EC_NEAR_MAX ? EC_NEAR_MAX : ec->near_length;
}

// The far length is read from the parameters at each call and not stored in ec. It also fixes
// where echo_canceler puts new samples in the far line, so a change between blocks shifts that
// layout.
int far_length()
{
    return v34_far_echo_c_length(params());
}

// Index arithmetic in unsigned words: 2^32 is a multiple of the ring, so
// the mask gives the index mod 16384 for any offsets.
int ring(int base, int minus1, int minus2)
{
    // Example: base 5, offsets 10 and 3 give -8, which wraps to 16376. A signed remainder would
    // give a negative index here.
    return static_cast<int>((static_cast<uint32_t>(base) - static_cast<uint32_t>(minus1) -
                             static_cast<uint32_t>(minus2)) &
                            EC_HISTORY_MASK);
}

int16_t to_history16(float x)
{
    const int32_t v = FltutlTruncSat32(x * kHistoryScale16);
    return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

int16_t sat16(float x)
{
    const int32_t v = FltutlTruncSat32(x);
    return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// a / b, or 0 for a zero level.
float ratio(float a, float b)
{
    return b != 0 ? a / b : 0.0f;
}

float absf(float x)
{
    return x < 0 ? -x : x;
}

// Entries behind the ring's end that repeat its start.
int mirror_count(const ec_obj_t *ec, int n)
{
    // A filter that starts near the ring's end reads on past it. The integer form rounds its start
    // down and its count up to multiples of 4, so it can read up to three entries beyond the near
    // length; the 3 covers them.
    int m = near_length(ec) + 3;
    if (n > m)
        m = n;
    return m > EC_MIRROR_LENGTH ? EC_MIRROR_LENGTH : m;
}

// Must run after each batch of ring writes, in the form that is active. Without it a filter whose
// window crosses the ring's end would read old samples. The copy is made whole each time, so it
// does not matter whether the write index wrapped.
void mirror(ec_obj_t *ec, int n)
{
    const int m = mirror_count(ec, n);
    if (ec->integer)
        sysdep_memcpy(ec->ihistory + EC_HISTORY_LENGTH, ec->ihistory, m * sizeof(int16_t));
    else
        sysdep_memcpy(ec->history + EC_HISTORY_LENGTH, ec->history, m * sizeof(float));
}

// Replaces the coefficients only. The section state sh_w carries on, so a caller that wants a
// clean start clears it, as init_echo_canceler does.
void load_shaping(ec_obj_t *ec, int set)
{
    for (int k = 0; k < EC_SHAPING_SECTIONS; ++k) {
        ec->sh_a1[k] = kShapingSets[set][k][0];
        ec->sh_a2[k] = kShapingSets[set][k][1];
        ec->sh_b0[k] = kShapingSets[set][k][2];
        ec->sh_b1[k] = kShapingSets[set][k][3];
        ec->sh_b2[k] = kShapingSets[set][k][4];
    }
}

// The period between updates of one part and the count it starts at.
void period(int mode, int *every, int *count)
{
    // An update happens when the pre-incremented count exceeds the period: a period of 0 updates
    // on each sample, a period of 3 on each fourth. In the remaining modes the count starts at
    // -1000 against a period of 1000, so 2001 samples in one block would be needed. The counts are
    // local to echo_canceler and start afresh with each block.
    const v34params_obj_t *p = params();
    *count = 0;
    if (mode == EC_MODE_FAST)
        *every = FltutlTruncSat32(p->ec_FAST_UPDATE_RATE);
    else if (mode == EC_MODE_SLOW)
        *every = p->ec_SLOW_UPDATE_RATE;
    else {
        *every = kFrozenPeriod;
        *count = -kFrozenPeriod;
    }
    if (*every < 0)
        *every = 0;
}

bool far_cancelling(const ec_obj_t *ec)
{
    return params()->USE_FAR_EC_CANCELLER != 0 && ec->far_enable != 0;
}

// Fifth-order recursive filter in direct form, one sample per call, with its state in ec. It must
// see the output samples in order and once each.
float high_pass(ec_obj_t *ec, float x)
{
    // Runs from the oldest entry down so that no value is overwritten before it has moved.
    for (int k = 5; k > 0; --k)
        ec->hp_in[k] = ec->hp_in[k - 1];
    ec->hp_in[0] = x;
    float y = 0;
    for (int k = 0; k < 6; ++k)
        y += kHighPassB[k] * ec->hp_in[k];
    y *= kHighPassGain;
    for (int k = 0; k < 5; ++k)
        y += kHighPassA[k] * ec->hp_out[k];
    for (int k = 4; k > 0; --k)
        ec->hp_out[k] = ec->hp_out[k - 1];
    ec->hp_out[0] = y;
    return y;
}

// The `count` entries from `from` on move to the buffer's start.
template <typename T> void keep_tail(T *buffer, int from, int count)
{
    // The ranges may overlap; copying upwards is right because the destination lies below the
    // source.
    for (int i = 0; i < count; ++i)
        buffer[i] = buffer[from + i];
}

// Echo loss in dB from the sum of squared coefficients. A sum of 0.01 gives 3 + 20 = 23 dB. Sums
// up to 1e-6, including an untrained filter's zero, return 106 instead, which also keeps zero out
// of the logarithm.
float energy_loss(const float *c, int n)
{
    float sum = 0;
    for (int l = 0; l < n; ++l)
        sum += c[l] * c[l];
    if (sum <= 1e-6f)
        return kNoLoss;
    return 3.0f - 10.0f * static_cast<float>(fltutl_log10(sum));
}

// The near estimates of the block in the integer form, into the scratch.
void near_estimates_integer(ec_obj_t *ec, int n, int Ln, float *estimates)
{
    int32_t *sums = context()->ec_near_scratch_int;
    const bool plain = get_v34_pexan_comp_mode_echoc() == V34_PEXAN_INTEGER;
    // Works on a copy of the read index. The caller's sample loop advances the real one over the
    // same positions, so advancing it here as well would count the block twice.
    int r = ec->read_index;
    for (int i = 0; i < n; ++i) {
        r = (r + 1) & EC_HISTORY_MASK;
        const int s = ring(r, Ln, ec->near_bulk_delay);
        // The start is rounded down to a multiple of 4, and the coefficient copy with the same
        // shift is chosen to match. With s = 1003 and Ln = 30, a is 3, the product starts at entry
        // 1000 and count is 36; the three leading zeros of icn[3] cancel the samples before 1003.
        const int a = s & 3;
        const int count = (Ln + a + 3) & ~3;
        if (plain)
            Idotmul_int(ec->icn[a], ec->ihistory + s - a, &sums[i], count);
        else
            Idotmul_nemms(ec->icn[a], ec->ihistory + s - a, &sums[i], count);
    }
    Integer2Float(sums, estimates, n, ec->near_out_scale);
}

} // namespace

extern "C" {

// Sets up the canceller for a connection and returns 1 if the round trip is too long for the far
// canceller, else 0. With keep set, the coefficients, sample history and indices survive while the
// step control, pre-filter and statistics restart. near_length must be set beforehand, because the
// near delay is derived from it.
int init_echo_canceler(ec_obj_t *ec, float setup, int round_trip, int near_delay, int state,
                       int keep)
{
    const v34params_obj_t *p = params();
    ec->keep = keep;
    ec->setup_value = setup;
    const int Lf = far_length(), Ln = near_length(ec);
    // Half the filter length is taken off so that the expected echo falls mid-filter. The 11 is
    // added back where the ring is read: round trip 400, length 80 and delta 0 give 349 here and
    // 360 there. The 64-bit sum cannot overflow before it is clamped.
    const int64_t far = static_cast<int64_t>(round_trip) - Lf / 2 + p->ec_FAR_ECHO_C_DELTA - 11;
    const int64_t near = static_cast<int64_t>(near_delay) - Ln / 2 + p->ec_NEAR_ECHO_C_DELTA;
    ec->far_bulk_delay = far < 0 ? 0 : far > INT32_MAX ? INT32_MAX : static_cast<int>(far);
    ec->near_bulk_delay = near < 0 ? 0 : near > INT32_MAX ? INT32_MAX : static_cast<int>(near);
    ec->state = state;
    const int off = round_trip > EC_MAX_ROUND_TRIP ? 1 : 0;
    if (off)
        ec->far_mode = EC_MODE_OFF;
    if (!keep) {
        sysdep_memset(ec->cf, 0, sizeof(ec->cf));
        sysdep_memset(ec->cn, 0, sizeof(ec->cn));
        sysdep_memset(ec->cn_spare, 0, sizeof(ec->cn_spare));
        sysdep_memset(ec->history, 0, sizeof(ec->history));
        sysdep_memset(ec->ihistory, 0, sizeof(ec->ihistory));
        sysdep_memset(ec->error, 0, sizeof(ec->error));
        sysdep_memset(ec->far_estimate, 0, sizeof(ec->far_estimate));
        sysdep_memset(ec->far_line, 0, sizeof(ec->far_line));
        sysdep_memset(ec->ifar_line, 0, sizeof(ec->ifar_line));
        sysdep_memset(ec->output, 0, sizeof(ec->output));
        sysdep_memset(ec->hp_output, 0, sizeof(ec->hp_output));
        sysdep_memset(ec->hp_in, 0, sizeof(ec->hp_in));
        sysdep_memset(ec->hp_out, 0, sizeof(ec->hp_out));
        ec->read_index = ec->write_index = 0;
        ec->dc = 0;
        ec->diag_phase = 0;
    }
    ec->pre_s1 = ec->pre_s2 = ec->pre_last = 0;
    ec->ipre_s1 = ec->ipre_s2 = 0;
    ec->pre_k1 = p->ec_ECHO_PRE_FILTER_K1;
    ec->pre_k2 = p->ec_ECHO_PRE_FILTER_K2;
    ec->ipre_k1 = p->ec_ECHO_PRE_FILTER_K1_MMX;
    ec->ipre_k2 = p->ec_ECHO_PRE_FILTER_K2_MMX;
    ec->disturbance_count = 0;
    ec->block_count = 0;
    ec->integer = 0;
    ec->best_erle = 0;
    ec->erle_in_sum = ec->erle_out_sum = 0;
    load_shaping(ec, kShaping16000);
    sysdep_memset(ec->sh_w, 0, sizeof(ec->sh_w));
    // A round trip the ring cannot hold keeps the far canceller off
    // whatever modes follow.
    ec->far_enable = off ? 0 : 1;
    ec->near_decay = p->ec_V34_NEAR_EC_DECARY_FACTOR;
    ec->adapt_count = 0;
    return off;
}

// Selects the modes and derives the step sizes from the parameters and the current levels. The
// levels must therefore be set first: a near level of zero turns the near part off, and a far
// level of zero turns off both the far part and the PLL.
void set_echo_canceler_update_rate(ec_obj_t *ec, int near_mode, int far_mode, int pll_mode,
                                   int full_duplex)
{
    const v34params_obj_t *p = params();
    ec->near_mode = near_mode;
    ec->far_mode = far_mode;
    ec->pll_mode = pll_mode;
    // In a frozen mode the error keeps adding up without being applied, so a new mode must not
    // inherit the sum.
    ec->far_error_sum = 0;
    ec->aux[0] = ec->aux[1] = ec->aux[2] = 0;
    if (ec->near_level == 0.0f)
        ec->near_mode = EC_MODE_OFF;
    if (ec->far_level == 0.0f)
        ec->far_mode = ec->pll_mode = EC_MODE_OFF;
    const bool fdpx = full_duplex != 0;
    switch (ec->near_mode) {
    case EC_MODE_FAST:
        // In half duplex a non-zero step is kept, so a step that has already decayed, or one given
        // by echo_set_new_mode_ans, is not thrown away. Full duplex always derives it again, from
        // the far data level.
        if (fdpx)
            ec->mu_n = ratio(p->ec_FAST_FDPX_NEAR_FACTOR, ec->fardata_level);
        else if (ec->mu_n == 0.0f)
            ec->mu_n = ratio(p->ec_FAST_HDPX_NEAR_FACTOR, ec->near_level);
        break;
    case EC_MODE_SLOW:
        ec->mu_n = fdpx ? ratio(p->ec_SLOW_FDPX_NEAR_FACTOR, ec->fardata_level)
                        : ratio(p->ec_SLOW_HDPX_NEAR_FACTOR, ec->near_level);
        break;
    case EC_MODE_FROZEN:
        // The coefficients hold still, but the filter goes on estimating. Clearing the count
        // restarts the wait for the late decay.
        ec->mu_n = 0;
        ec->adapt_count = 0;
        break;
    default:
        break;
    }
    switch (ec->far_mode) {
    case EC_MODE_FAST:
        ec->mu_f = fdpx ? ratio(p->ec_FAST_FDPX_FAR_FACTOR, ec->fardata_level)
                        : ratio(p->ec_FAST_HDPX_FAR_FACTOR, ec->far_level);
        break;
    case EC_MODE_SLOW:
        ec->mu_f = fdpx ? ratio(p->ec_SLOW_FDPX_FAR_FACTOR, ec->fardata_level)
                        : ratio(p->ec_SLOW_HDPX_FAR_FACTOR, ec->far_level);
        break;
    case EC_MODE_FROZEN:
        ec->mu_f = 0;
        break;
    default:
        break;
    }
    switch (ec->pll_mode) {
    case EC_MODE_FAST:
        ec->pll_factor1 =
            ratio(fdpx ? p->ec_FAST_FDPX_PLL1_FACTOR : p->ec_FAST_HDPX_PLL1_FACTOR, ec->pll_level);
        ec->pll_factor2 =
            ratio(fdpx ? p->ec_FAST_FDPX_PLL2_FACTOR : p->ec_FAST_HDPX_PLL2_FACTOR, ec->pll_level);
        break;
    case EC_MODE_SLOW:
        ec->pll_factor1 =
            ratio(fdpx ? p->ec_SLOW_FDPX_PLL1_FACTOR : p->ec_SLOW_HDPX_PLL1_FACTOR, ec->pll_level);
        ec->pll_factor2 =
            ratio(fdpx ? p->ec_SLOW_FDPX_PLL2_FACTOR : p->ec_SLOW_HDPX_PLL2_FACTOR, ec->pll_level);
        break;
    case EC_MODE_FROZEN:
        ec->pll_factor1 = ratio(p->ec_SLOW_FDPX_PLL1_FACTOR, ec->pll_level);
        ec->pll_factor2 = 0;
        break;
    default:
        break;
    }
    ec->mu_n *= p->ec_NEAR_ECHO_FACTOR_MULTIPLIER;
    ec->mu_f *= p->ec_FAR_ECHO_FACTOR_MULTIPLIER;
}

void set_near_echo_level(ec_obj_t *ec, float level)
{
    ec->near_level = level;
}

void set_far_echo_level(ec_obj_t *ec, float level)
{
    ec->far_level = level;
}

void set_fardata_level(ec_obj_t *ec, float level)
{
    ec->fardata_level = level;
}

void set_pll_level(ec_obj_t *ec, float level)
{
    ec->pll_level = level;
}

// Processes one block. It removes the DC offset from samples in place and leaves the result in
// output and, high-passed, in hp_output. A block longer than EC_BLOCK_MAX is cut, and the samples
// beyond it stay untouched.
void echo_canceler(ec_obj_t *ec, float *samples, int n, diagnostics_t *diag)
{
    if (n <= 0)
        return;
    if (n > EC_BLOCK_MAX)
        n = EC_BLOCK_MAX;
    const v34params_obj_t *p = params();
    float *near = context()->ec_near_scratch;
    const int Ln = near_length(ec), Lf = far_length();
    int near_every, near_count, far_every, far_count;
    period(ec->near_mode, &near_every, &near_count);
    period(ec->far_mode, &far_every, &far_count);

    // The offset is tracked only while the near filter adapts, with a tenth of each block's mean
    // blended in. It is subtracted in the other modes too, at its last value.
    if (ec->near_mode == EC_MODE_FAST || ec->near_mode == EC_MODE_SLOW) {
        float mean = 0;
        for (int i = 0; i < n; ++i)
            mean += samples[i];
        ec->dc = 0.9f * ec->dc + 0.1f * (mean / n);
    }
    for (int i = 0; i < n; ++i)
        samples[i] -= ec->dc;

    float residual = 0;
    if (ec->state != EC_STATE_CANCELLING) {
        for (int i = 0; i < n; ++i) {
            ec->output[i] = samples[i];
            ec->hp_output[i] = samples[i];
            residual += samples[i] * samples[i];
        }
    } else {
        const bool far_on = far_cancelling(ec);
        // Set by EC_MODE_OFF, where the near estimate is zero. In EC_MODE_FROZEN the filter still
        // estimates with its held coefficients.
        const bool frozen_near = ec->near_mode == EC_MODE_OFF;
        // The entries before this pointer hold the errors of earlier blocks; keep_tail refills
        // them at the end of the block.
        float *e = ec->error + EC_ERROR_HISTORY;
        float *fe = ec->far_estimate + EC_ERROR_HISTORY;
        if (ec->integer) {
            if (frozen_near)
                sysdep_memset(near, 0, n * sizeof(float));
            else
                near_estimates_integer(ec, n, Ln, near);
            const bool plain = get_v34_pexan_comp_mode_echoc() == V34_PEXAN_INTEGER;
            for (int i = 0; i < n; ++i) {
                ec->read_index = (ec->read_index + 1) & EC_HISTORY_MASK;
                fe[i] = 0;
                if (far_on) {
                    ec->ifar_line[Lf + i] =
                        ec->ihistory[ring(ec->read_index, ec->far_bulk_delay, 11)];
                    // The window for sample i starts at i + 1, rounded down to a multiple of 4.
                    // For i = 4 the shift is 1 and the product starts at entry 4, with icf[1]
                    // supplying one leading zero.
                    const int a = (i + 1) & 3;
                    const int count = (Lf + a + 3) & ~3;
                    if (plain)
                        Idotmul_int(ec->icf[a], ec->ifar_line + i + 1 - a, &ec->ifar_out[i], count);
                    else
                        Idotmul_nemms(ec->icf[a], ec->ifar_line + i + 1 - a, &ec->ifar_out[i],
                                      count);
                    fe[i] = ec->far_out_scale * static_cast<float>(ec->ifar_out[i]);
                }
                // The error is estimate minus sample, which is why the updates subtract their step
                // and the output is the negated error.
                e[i] = near[i] + fe[i] - samples[i];
            }
            // Moves the last Lf samples to the front, where the next block's windows begin.
            if (far_on)
                keep_tail(ec->ifar_line, n, Lf);
        } else {
            for (int i = 0; i < n; ++i) {
                ec->read_index = (ec->read_index + 1) & EC_HISTORY_MASK;
                // The newest tap, x[Ln - 1], lies one entry plus the bulk delay behind the read
                // index. On the first sample with no delay the read index is 1 and this is entry
                // 0, the first one written, so the transmit samples must already be in the ring.
                const int s = ring(ec->read_index, Ln, ec->near_bulk_delay);
                const float *x = ec->history + s;
                float estimate = 0;
                if (!frozen_near)
                    for (int l = 0; l < Ln; ++l)
                        estimate += ec->cn[l] * x[l];
                near[i] = estimate;
                fe[i] = 0;
                // The window ends at entry Lf + i, which is stored just below, so the highest
                // coefficient goes with the newest sample and cf[0] with the oldest.
                const float *line = ec->far_line + i + 1;
                if (far_on) {
                    ec->far_line[Lf + i] =
                        ec->history[ring(ec->read_index, ec->far_bulk_delay, 11)];
                    float f = 0;
                    for (int l = 0; l < Lf; ++l)
                        f += ec->cf[l] * line[l];
                    fe[i] = f;
                }
                e[i] = near[i] + fe[i] - samples[i];
                if (far_on) {
                    ec->far_error_sum += e[i];
                    if (++far_count > far_every) {
                        ec->mu_f *= p->ec_FAR_EC_DECAY_FACTOR;
                        // One step stands for a group of samples: their mean error times the
                        // present window. With far_every = 3, the fourth sample applies the sum
                        // divided by 4.
                        const float step = ec->mu_f * ec->far_error_sum / (far_every + 1);
                        for (int l = 0; l < Lf; ++l)
                            ec->cf[l] -= step * line[l];
                        // Pulls the three coefficients at the oldest end towards zero at each
                        // update, so the filter tapers off there.
                        ec->cf[0] = 0;
                        ec->cf[1] *= 0.1f;
                        ec->cf[2] *= 0.5f;
                        ec->far_error_sum = 0;
                        far_count = 0;
                    }
                }
                if (++near_count > near_every) {
                    // The step shrinks with each update, so adaptation starts quickly and settles.
                    // The error used includes the far estimate, so the near filter does not try to
                    // learn the echo already covered by the far one.
                    ec->mu_n *= ec->near_decay;
                    const float step = ec->mu_n * e[i];
                    for (int l = 0; l < Ln; ++l)
                        ec->cn[l] -= step * x[l];
                    near_count = 0;
                }
                // The equality makes the switch happen once, on sample 12000 since the count was
                // last cleared. It replaces whatever near_decay was set before.
                if (ec->near_mode != EC_MODE_FROZEN && ++ec->adapt_count == kLateDecaySamples)
                    ec->near_decay = kLateDecay;
                if (far_on && diag && diag->capture_points) {
                    if (diag->point_index >= 0 && diag->point_index < EC_DIAG_POINTS) {
                        // Maps the fractional part of twice the phase to the range -2 to 2: a
                        // phase of 0.3125 gives 0.625, then 0.125, then 0.5.
                        const float t = 2 * ec->diag_phase;
                        diag->points[diag->point_index][0] = diag->abscissa;
                        diag->points[diag->point_index][1] =
                            (t - static_cast<float>(fltutl_floor(t)) - 0.5f) * 4;
                    }
                    // The index goes on counting past the stored points and stops at INT32_MAX
                    // rather than overflow.
                    if (diag->point_index < INT32_MAX)
                        ++diag->point_index;
                    diag->abscissa += 0.01f;
                    if (diag->abscissa > 2)
                        diag->abscissa = -2;
                }
            }
            if (far_on)
                keep_tail(ec->far_line, n, Lf);
        }
        for (int i = 0; i < n; ++i) {
            ec->output[i] = -e[i];
            ec->hp_output[i] = high_pass(ec, ec->output[i]);
            // The residual leaves out the near estimate only, so it measures far echo and far
            // signal together, not the final output.
            const float d = near[i] - samples[i];
            residual += d * d;
        }
        keep_tail(ec->error, n, EC_ERROR_HISTORY);
        keep_tail(ec->far_estimate, n, EC_ERROR_HISTORY);
    }
    ec->residual_power = 0.8f * ec->residual_power + 0.2f * (residual / n);

    for (int i = 0; i < n; ++i) {
        ec->erle_in_sum += samples[i] * samples[i];
        ec->erle_out_sum += ec->hp_output[i] * ec->hp_output[i];
    }
    // The echo reduction is evaluated on every eighth block from energies summed over all eight.
    // Input energy 100 against output energy 1 gives 20 dB. The small constants keep silent blocks
    // from dividing by zero or taking the logarithm of zero.
    ec->block_count = (ec->block_count + 1) & 7;
    if (ec->block_count == 0) {
        ec->erle = 10.0f * static_cast<float>(fltutl_log10((ec->erle_in_sum + 1e-10f) /
                                                           (ec->erle_out_sum + 1e-10f)));
        if (ec->erle > ec->best_erle)
            ec->best_erle = ec->erle;
        ec->erle_in_sum = ec->erle_out_sum = 0;
    }
}

// Passes transmit samples through a two-pole recursive pre-filter into the ring. This and
// echo_history_buffer_iir_biquad_prefilter share the write index, so each transmit sample goes
// through one of them, not both.
void update_echo_history_buffer_with_transmit_samples(ec_obj_t *ec, float *samples, int n)
{
    const bool silent = context()->debug_in_transmitting_scilence == EC_TRANSMIT_SILENCE_MARKER;
    for (int i = 0; i < n; ++i) {
        const float y = samples[i] + ec->pre_k1 * ec->pre_s1 + ec->pre_k2 * ec->pre_s2 + kTiny;
        ec->pre_s2 = ec->pre_s1;
        ec->pre_s1 = y;
        // Silence writes zeros to the ring while the filter state keeps following the input, so
        // the history resumes without a restart of the filter.
        const float value = silent ? 0.0f : y;
        ec->pre_last = value;
        if (ec->integer)
            ec->ihistory[ec->write_index] = to_history16(value);
        else
            ec->history[ec->write_index] = value;
        ec->write_index = (ec->write_index + 1) & EC_HISTORY_MASK;
    }
    if (ec->integer) {
        // The recursion itself stays in float; these copies exist so that
        // restore_echo_canceler_to_float has a state to read back.
        ec->ipre_s1 = to_history16(ec->pre_s1);
        ec->ipre_s2 = to_history16(ec->pre_s2);
    }
    mirror(ec, n);
}

void echo_history_buffer_iir_biquad_prefilter(ec_obj_t *ec, float *samples, int n)
{
    const bool silent = context()->debug_in_transmitting_scilence == EC_TRANSMIT_SILENCE_MARKER;
    for (int i = 0; i < n; ++i) {
        float v = samples[i] + kTiny;
        for (int k = 0; k < EC_SHAPING_SECTIONS; ++k) {
            float *w = ec->sh_w[k];
            // Each section keeps two past values of x, its input after feedback, and serves both
            // the feedback and the output sum from them. w[1] must take the old w[0] before that
            // is replaced.
            const float x = v - ec->sh_a1[k] * w[0] - ec->sh_a2[k] * w[1];
            v = ec->sh_b0[k] * x + ec->sh_b1[k] * w[0] + ec->sh_b2[k] * w[1];
            w[1] = w[0];
            w[0] = x;
        }
        v += kTiny;
        const float value = silent ? 0.0f : v;
        ec->pre_last = value;
        if (ec->integer)
            ec->ihistory[ec->write_index] = to_history16(value);
        else
            ec->history[ec->write_index] = value;
        ec->write_index = (ec->write_index + 1) & EC_HISTORY_MASK;
    }
    mirror(ec, 0);
}

// Zeroes one sample, number 17, in each block during an initial stretch while the near step is
// positive. With blocks of 160 the count stands at 7840 after 49 blocks, which are altered; the
// 50th reaches 8000 and is left alone. The count then stops growing, so it cannot overflow.
void add_noise_to_signal(ec_obj_t *ec, float *samples, int n)
{
    if (ec->mu_n <= 0 || n <= 0)
        return;
    if (ec->disturbance_count <= kDisturbanceSamples)
        ec->disturbance_count += n;
    if (ec->disturbance_count <= kDisturbanceSamples && n > kDisturbedSample)
        samples[kDisturbedSample] = 0.0f;
}

void echo_set_new_mode_org(ec_obj_t *ec, float near_step, float near_decay, float,
                           int near_length_taps)
{
    ec->near_length = near_length_taps < 0             ? 0
                      : near_length_taps > EC_NEAR_MAX ? EC_NEAR_MAX
                                                       : near_length_taps;
    echo_set_new_mode_ans(ec, near_step, near_decay, 0);
    // These multipliers live in the shared parameter object, so the change outlasts this call and
    // applies to later calls of set_echo_canceler_update_rate.
    v34params_obj_t *p = GetV34ParamPtr();
    p->ec_NEAR_ECHO_FACTOR_MULTIPLIER = 1.0f;
    p->ec_FAR_ECHO_FACTOR_MULTIPLIER = 1.0f;
}

// Turns the far canceller off until the next init_echo_canceler and sets the near step directly. A
// step of 1e-10 or less, including zero or a negative one, selects the default 0.0015.
void echo_set_new_mode_ans(ec_obj_t *ec, float near_step, float near_decay, float)
{
    ec->far_enable = 0;
    ec->mu_n = near_step <= 1e-10f ? kDefaultV90Step : near_step;
    ec->near_decay = near_decay;
}

void _coef_set_for_56k_16000(ec_obj_t *ec)
{
    load_shaping(ec, kShaping16000);
}

void _coef_set_for_56k_9600(ec_obj_t *ec)
{
    load_shaping(ec, kShaping9600);
}

void _coef_set_for_56k_9600_3200_high(ec_obj_t *ec)
{
    load_shaping(ec, kShaping9600High3200);
}

void _coef_set_for_56k_9600_3429(ec_obj_t *ec)
{
    load_shaping(ec, kShaping9600At3429);
}

void _coef_set_for_56k_9600_and_baud(ec_obj_t *ec, long symbol_rate, float carrier)
{
    // At 3429 baud the carrier does not matter. At 3200 it is compared as a whole number, and a
    // carrier other than 1920 takes the general 9600 Hz set.
    if (symbol_rate == 3429)
        _coef_set_for_56k_9600_3429(ec);
    else if (symbol_rate == 3200 && FltutlTruncSat32(carrier) == 1920)
        _coef_set_for_56k_9600_3200_high(ec);
    else
        _coef_set_for_56k_9600(ec);
}

// Turns the current echo reduction and its best value so far into a margin from 0 to 6. With a
// reduction of 15 and a best of 20, t is 0 and a level of 3 gives 3; with 10 and 20, t is 6 and a
// level of 8 gives 2. At 9 or below the margin is 0, above 18 it is 5.
float get_ec_margin(ec_obj_t *ec, float level)
{
    const float E = ec->erle, B = ec->best_erle;
    float t;
    if (E > 18)
        return 5;
    if (E > 14)
        t = B - E - 5;
    else if (E > 9)
        t = B - E - 4;
    else
        return 0;
    const float margin = level > t ? level - t : 0.0f;
    return margin > 6 ? 6.0f : margin;
}

float echoGetNearEchoLoss(ec_obj_t *ec)
{
    return energy_loss(ec->cn, near_length(ec));
}

float echoGetFarEchoLoss(ec_obj_t *ec)
{
    return energy_loss(ec->cf, far_length());
}

// Builds the 16-bit coefficients, history and scales from the float state, then switches to the
// integer form. It does nothing if that form is already active or the mode does not use it. The
// float coefficients remain in place for a later return.
void init_echo_canceller_mmx(ec_obj_t *ec)
{
    const uint32_t mode = get_v34_pexan_comp_mode_echoc();
    if ((mode != V34_PEXAN_MMX && mode != V34_PEXAN_INTEGER) || ec->integer)
        return;
    const int Lf = far_length();
    float mn = 0, mf = 0, sum = 0, sum_abs = 0;
    for (int l = 0; l < EC_NEAR_MAX; ++l) {
        if (absf(ec->cn[l]) > mn)
            mn = absf(ec->cn[l]);
        sum += ec->cn[l];
        sum_abs += absf(ec->cn[l]);
    }
    for (int l = 0; l < Lf; ++l)
        if (absf(ec->cf[l]) > mf)
            mf = absf(ec->cf[l]);
    // From here mn is the coefficient value that maps to 32768, so the largest one lands a tenth
    // below full scale: a peak of 0.5 gives mn = 0.55 and is stored as about 29789.
    mn *= 1.1f;
    // Zero coefficients would give an infinite scale.
    if (mn < 1e-7f)
        mn = 1e-7f;
    mf = 2.2f * (mf + 1e-7f);
    int32_t h = 0;
    for (int i = 0; i < EC_HISTORY_LENGTH; ++i) {
        const int32_t v = FltutlTruncSat32(absf(ec->history[i]));
        if (v > h)
            h = v;
    }
    float scale = 32768.0f / mn;
    const int32_t whole = FltutlTruncSat32(sum * scale);
    // Negating INT32_MIN would overflow, so it is replaced by INT32_MAX.
    const int32_t magnitude = whole < 0 ? (whole == INT32_MIN ? INT32_MAX : -whole) : whole;
    if (magnitude > 30000) {
        // Raising mn lowers the scale in proportion: a coefficient sum of 60000 doubles mn and
        // brings the sum to 30000.
        mn *= static_cast<float>(magnitude) / 30000.0f;
        scale = 32768.0f / mn;
    }
    // Estimates the largest near sum of 16-bit products in units of 65536; the history scale 32768
    // / 7.5 divided by 65536 is 1 / 15. The limit of 25500 then means about 1.67e9, within the
    // 2.147e9 of a 32-bit sum.
    const float peak =
        static_cast<float>(h) * static_cast<float>(FltutlTruncSat32(sum_abs * scale)) / 15.0f;
    if (peak > 25500.0f) {
        mn *= peak / 25500.0f;
        scale = 32768.0f / mn;
    }
    ec->near_scale = scale;
    ec->far_scale = 32768.0f / mf;
    sysdep_memset(ec->icn, 0, sizeof(ec->icn));
    sysdep_memset(ec->icf, 0, sizeof(ec->icf));
    // One copy per alignment, each with k leading zeros, so that a product can start on a multiple
    // of 4 and still pair the coefficients with the right samples.
    for (int k = 0; k < 4; ++k) {
        ec->icn_offset[k] = k;
        ec->icf_offset[k] = k;
        for (int l = 0; l < EC_NEAR_MAX; ++l)
            ec->icn[k][k + l] = sat16(ec->cn[l] * ec->near_scale);
        for (int l = 0; l < Lf; ++l)
            ec->icf[k][k + l] = sat16(ec->cf[l] * ec->far_scale);
    }
    sysdep_memset(ec->ifar_line, 0, sizeof(ec->ifar_line));
    sysdep_memset(ec->ifar_out, 0, sizeof(ec->ifar_out));
    ec->history_scale32 = kHistoryScale32;
    ec->history_scale16 = kHistoryScale16;
    // Must come after the last adjustment of mn, or the estimates would be scaled for coefficients
    // other than the stored ones.
    ec->near_out_scale = mn * kHistoryFullScale / 2147483648.0f;
    ec->far_out_scale = mf * kHistoryFullScale / 2147483648.0f;
    // The range takes in the mirrored entries, so windows that cross the ring's end are valid at
    // once.
    for (int i = 0; i < EC_HISTORY_LENGTH + EC_MIRROR_LENGTH; ++i)
        ec->ihistory[i] = to_history16(ec->history[i]);
    ec->ipre_s1 = to_history16(ec->pre_s1);
    ec->ipre_s2 = to_history16(ec->pre_s2);
    // Set last, and only if the parameters allow it; otherwise the float form carries on and the
    // tables built above stay unused.
    ec->integer = GetV34ParamPtr()->MMX_EC_ENABLE != 0 ? 1 : 0;
}

// Brings the ring and pre-filter state back from 16 bits, with their rounding and saturation. cn
// and cf were not changed by the integer form, so adaptation continues from where it stopped.
void restore_echo_canceler_to_float(ec_obj_t *ec)
{
    if (!ec->integer)
        return;
    for (int i = 0; i < EC_HISTORY_LENGTH + EC_MIRROR_LENGTH; ++i)
        ec->history[i] = static_cast<float>(ec->ihistory[i]) / kHistoryScale16;
    ec->pre_s1 = static_cast<float>(ec->ipre_s1) / kHistoryScale16;
    ec->pre_s2 = static_cast<float>(ec->ipre_s2) / kHistoryScale16;
    ec->integer = 0;
}

void print_near_echo_coefs(ec_obj_t *) {}

// Adds to *result rather than replacing it, so the caller must initialise it.
void DotGeneral(const float *a, const float *b, int n, float *result)
{
    float sum = 0;
    for (int i = 0; i < n; ++i)
        sum += a[i] * b[i];
    *result += sum;
}

void MulConstVectorGeneral(float k, const float *a, float *b, int n)
{
    for (int i = 0; i < n; ++i)
        b[i] += k * a[i];
}
}
