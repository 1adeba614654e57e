/*
 * Provides a block AGC and the small numeric routines used around it. The AGC cuts each block into
 * sub-blocks, measures the RMS of each, mutes the quiet ones and feeds the level of the others to
 * a two-model estimator, whose combined estimate sets the gain. Estimates, probabilities and gain
 * carry over between calls in the AGC object, which AGC_init must fill first, while the freeze
 * flag is one global for all of them. The filter, phasor and coefficient updates keep their state
 * in the caller's memory.
 */
#include "lowspeed/qrk.h"

#include "lowspeed/float_utils.h"

namespace
{

const float kPi = 3.14159265358979f;
const float kTwoPi = 6.28318530717959f;
const float kHalfPi = 1.57079632679490f;

// Exponential's tolerance in the level estimator.
const float kLikelihoodTolerance = 0.00000135f;

// Runs two smoothing trackers on the level z and weights them by how well each explains it. A
// model's prior comes from the stay probabilities, its likelihood from the distance between z and
// its mixed estimate.
void estimateLevel(AGC *agc, float z)
{
    const float *stay = agc->estimatorCfg;
    const float p0 = stay[0], p1 = stay[1];
    // pi[j][i]: from model j to model i.
    const float pi[2][2] = {{p0, 1 - p0}, {1 - p1, p1}};
    float mu[2] = {agc->probability[0], agc->probability[1]};
    float next[2];
    for (int i = 0; i < 2; ++i) {
        const float c = pi[0][i] * mu[0] + pi[1][i] * mu[1];
        float mixed = 0;
        if (c > 0)
            mixed = (pi[0][i] * mu[0] * agc->estimate[0] + pi[1][i] * mu[1] * agc->estimate[1]) / c;
        const float lambda = agc->cfg.lambda[i];
        const float d = z - mixed;
        // Lambda is the share of the old value kept: at 0.9 the estimate moves a tenth of the way
        // to z.
        const float x = mixed + d * (1 - lambda);
        agc->estimate[i] = x;
        // The spread grows with the square of the estimate, so a deviation counts relative to the
        // level. It is 0 for a zero estimate, which the branch below keeps out of the division.
        const float s = 2 * agc->cfg.varianceFactor * x * x / (1 + lambda);
        float likelihood;
        if (s > 0)
            likelihood = QRK_exp(-d * d / (2 * s), kLikelihoodTolerance);
        else
            likelihood = d == 0 ? 1.0f : 0.0f;
        next[i] = likelihood * c;
    }
    const float sum = next[0] + next[1];
    // When neither model gets any weight, the previous probabilities stand.
    if (sum > 0) {
        agc->probability[0] = next[0] / sum;
        agc->probability[1] = 1 - agc->probability[0];
    }
    agc->combined = agc->probability[0] * agc->estimate[0] + agc->probability[1] * agc->estimate[1];
}

} // namespace

extern "C" {

int bFreezeFlag;

const float QRK_cos_sign[4] = {1, -1, -1, 1};
const float QRK_sin_sign[4] = {1, 1, -1, -1};

AGC *AGC_init(AGC *agc, const AGC_CFG *config)
{
    agc->cfg = *config;
    // The configuration is copied, but this pointer still leads to the caller's two probabilities,
    // which must outlive the AGC.
    agc->estimatorCfg = agc->cfg.stayProbabilities;
    agc->probability[0] = 0.999f;
    agc->probability[1] = 0.001f;
    agc->estimate[0] = agc->estimate[1] = 0;
    agc->combined = 0;
    bFreezeFlag = 0;
    agc->modelFlag = 0;
    agc->modelFlagInverse = 1;
    agc->active = 0;
    agc->lastEstimate = 0;
    agc->one = 1;
    agc->gain = 1.0f;
    return agc;
}

int AGC_agc(AGC *agc, float *samples, int n)
{
    const int length = agc->cfg.subBlockLength > 0 ? agc->cfg.subBlockLength : 1;
    if (n <= 0)
        return agc->active;
    int blocks = n / length;
    const int rest = n % length;
    int lastLength;
    // Half a sub-block or less joins the last one (100 at 40 is 40 + 60).
    if (rest <= length / 2) {
        lastLength = length + rest;
    } else {
        // A longer rest becomes a sub-block of its own: 110 at 40 is 40 + 40 + 30.
        ++blocks;
        lastLength = rest;
    }
    // A block shorter than half a sub-block is one short sub-block.
    if (blocks == 0) {
        blocks = 1;
        lastLength = n;
    }

    float gain = agc->gain;
    int active = agc->active;
    int modelFlag = agc->modelFlag;
    float lastEstimate = agc->lastEstimate;
    float *p = samples;
    for (int b = 0; b < blocks; ++b) {
        const int len = b == blocks - 1 ? lastLength : length;
        double energy = 0;
        for (int i = 0; i < len; ++i)
            energy += static_cast<double>(p[i]) * p[i];
        const float level = static_cast<float>(fltutl_sqrt(energy / len));
        // A gain of 0 doubles as the muted state and selects the switch-on threshold. AGC_init
        // sets the gain to 1, so the first sub-block is held against offThreshold.
        const float threshold = gain == 0 ? agc->cfg.onThreshold : agc->cfg.offThreshold;
        // Written as a negation so that a NaN level mutes too.
        if (!(level >= threshold)) {
            gain = 0;
            active = 0;
            modelFlag = 0;
        } else {
            active = 1;
            estimateLevel(agc, level);
            modelFlag = FltutlTrunc32(2.0 * agc->probability[0]) ^ 1;
            lastEstimate = agc->combined;
            // The freeze stops only the gain update; the estimator goes on following the level.
            if (!bFreezeFlag) {
                float g = agc->cfg.target / lastEstimate;
                // The negated test also sends a NaN quotient to maxGain, as it does the infinite
                // one from a zero estimate.
                if (!(g <= agc->cfg.maxGain))
                    g = agc->cfg.maxGain;
                if (g < agc->cfg.minGain)
                    g = agc->cfg.minGain;
                gain = g;
            }
        }
        for (int i = 0; i < len; ++i)
            p[i] *= gain;
        p += len;
    }
    agc->lastEstimate = lastEstimate;
    agc->modelFlag = static_cast<int16_t>(modelFlag);
    agc->modelFlagInverse = static_cast<int16_t>(modelFlag ^ 1);
    agc->active = static_cast<int16_t>(active);
    agc->gain = gain;
    return active;
}

void QRKAgcFreeze(void)
{
    bFreezeFlag = 1;
}

float QRK_exp(float x, float tolerance)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        // Each term comes from the one before, x^k/k! = x^(k-1)/(k-1)! * x/k, so no power or
        // factorial is formed.
        term *= static_cast<double>(x) / k;
        sum += term;
        if (!((term < 0 ? -term : term) > tolerance))
            break;
    }
    return static_cast<float>(sum);
}

float QRK_iir_filt(float x, const float *c, float *state, int sections)
{
    float in = x;
    for (int s = 0; s < sections; ++s, c += 5, state += 2) {
        const float w = in + c[0] * state[0] + c[2] * state[1];
        in = c[4] * w + c[1] * state[0] + c[3] * state[1];
        // The older value must be replaced first; in the other order both states would hold w.
        state[0] = state[1];
        state[1] = w;
    }
    return in;
}

int QRK_phasor(QRK_PHASOR *phasor)
{
    float phase = fFltutlFMode(phasor->phase, kTwoPi);
    if (phase < 0)
        phase += kTwoPi;
    // Just below 0 the sum rounds to 2pi itself, one whole turn.
    if (!(phase >= 0 && phase < kTwoPi))
        phase = 0;
    const float t = phase * 162.974661726101f; // 1024 / (2 pi)
    const int32_t k = FltutlTrunc32(t);
    const int q = (k >> 8) & 3;
    int i = k & 255;
    float f = t - static_cast<float>(k);
    // Odd quadrants read the quarter wave backwards, from i + f to 256 - (i + f). At t = 384, i =
    // 128 and f = 0 become 127 and 1, which is entry 128 again.
    if (k & 256) {
        i = 255 - i;
        f = 1 - f;
    }
    phasor->cosine =
        (QRK_cos_table[i] + f * (QRK_cos_table[i + 1] - QRK_cos_table[i])) * QRK_cos_sign[q];
    phasor->sine =
        (QRK_sin_table[i] + f * (QRK_sin_table[i + 1] - QRK_sin_table[i])) * QRK_sin_sign[q];
    phase += phasor->increment;
    // A single subtraction is enough for increments from -pi to pi.
    if (phase >= kPi)
        phase -= kTwoPi;
    phasor->phase = phase;
    return 4 * q;
}

float QRK_atan(float y, float x, float *out)
{
    float angle;
    if (x == 0) {
        // The origin also ends here and gives pi/2.
        angle = y >= 0 ? kHalfPi : -kHalfPi;
    } else if (y == 0) {
        angle = x > 0 ? 0 : -kPi;
    } else {
        const float ax = x < 0 ? -x : x;
        const float ay = y < 0 ? -y : y;
        float r = ax < ay ? ax / ay : ay / ax;
        // Below 1/255 the ratio itself serves as the angle; atan(r) differs from r by about r^3/3,
        // at most 2e-8.
        if (r >= 0.003921569f) {
            const float t = r * 256;
            const int32_t i = FltutlTrunc32(t);
            // Equal magnitudes give r = 1 and t = 256, where interpolation would read past the
            // last entry.
            if (i >= 256)
                r = QRK_atan_table[256];
            else
                r = QRK_atan_table[i] + (t - i) * (QRK_atan_table[i + 1] - QRK_atan_table[i]);
        }
        // Here r is measured from the vertical axis: y = 2, x = -1 gives atan(0.5) = 0.464 and the
        // angle pi/2 + 0.464 = 2.034.
        if (ax <= ay) {
            if (y >= 0)
                angle = x >= 0 ? kHalfPi - r : kHalfPi + r;
            else
                angle = x < 0 ? 3 * kHalfPi - r : 3 * kHalfPi + r;
        } else {
            if (x >= 0)
                angle = y >= 0 ? r : kTwoPi - r;
            else
                angle = y >= 0 ? kPi - r : kPi + r;
        }
    }
    if (out)
        *out = angle;
    return angle;
}

void QRK_lmsupd(float *coefficients, const float *line, int pos, int len, float step)
{
    if (len <= 0 || pos < 0 || pos >= len)
        return;
    // Walks from the newest sample back to index 0, then from the end down to pos + 1. With len 4
    // and pos 1 the order is 1, 0, 3, 2, so len coefficients are updated.
    int k = 0;
    for (int i = pos; i >= 0; --i)
        coefficients[k++] += step * line[i];
    for (int i = len - 1; i > pos; --i)
        coefficients[k++] += step * line[i];
}

void QRK_block_update(float *coefficients, int ncoef, const float *line, int pos, int len,
                      const float *errors, int count, int stride, float mu)
{
    if (len <= 0)
        return;
    for (int i = 0; i < ncoef; ++i) {
        float s = 0;
        for (int j = 0; j < count; ++j) {
            int index = (pos - i - j * stride) % len;
            // The remainder keeps the sign of the dividend: pos 1, i 3, j 0 at len 8 gives -2,
            // which becomes 6.
            if (index < 0)
                index += len;
            s += errors[j] * line[index];
        }
        coefficients[i] += mu * s;
    }
}

} // extern "C"
