// Block AGC of the fax receivers: mutes until two pieces in a row reach
// the onset threshold, then brings the output to the target level, fast
// after a level jump and slowly once the level is steady, and waits again
// when a piece falls to the loss threshold.
#include "blocks/fax_dsp.h"

#include "lowspeed/float_utils.h"
#include "lowspeed/levels.h"

namespace faxdsp
{

// Each piece of a block goes to onset() while the AGC waits and to update() once a signal is held;
// the waiting flag, which either function can flip, picks the path. Both scale the samples in
// place, and the gain, level history and smoothed values carry over between calls. AGC_init must
// run first, as it sets the thresholds and the waiting state.
const float AGC_DEF_ALPHA[2] = {0.75f, 0.998f};
const float AGC_DEF_BETA[2] = {0.25f, 0.002f};

const AGC_CONFIG AGC_CFG = {0.25f,     2.0f,          0.5f,        0.005f,     0.003f,
                            1.412537f, 1.122018f,     0.7079458f,  0.8912509f, 8.0f,
                            0.125f,    AGC_DEF_ALPHA, AGC_DEF_BETA};

namespace
{

// A country threshold byte (L for -L dBm) as a signal level.
float threshold_level(int32_t L)
{
    // For L = 43 the table is asked for -44 * 0.05 = -2.2, and its answer is halved.
    return fFltutlExtractPowerValueFromTable(static_cast<float>(-L - 1) * 0.05f) * 0.5f;
}

void reset_history(AGC *agc)
{
    for (float &h : agc->history)
        h = agc->cfg.target;
}

int onset(AGC *agc, float *x, int n)
{
    const float rms = calc_rms(x, n);
    // One quiet piece discards the candidate, so the two loud pieces must be adjacent. The first
    // of them is still muted.
    if (rms < agc->cfg.onThreshold) {
        agc->candidate = 0;
    } else if (agc->candidate) {
        agc->changed = 0;
        agc->waiting = 0;
        agc->tracking = AGC_TRACK_FAST;
        agc->smoothedRms = rms;
        agc->smoothedRatio = 1.0f;
        reset_history(agc);
        // An RMS of 0.05 gives a gain of 0.25 / 0.05 = 5 at once; a frozen AGC keeps its old gain.
        if (agc->adaptive)
            agc->gain = agc->cfg.target / rms;
        apply_gain(agc->gain, x, n);
        return 1;
    } else {
        agc->candidate = 1;
    }
    apply_gain(0.0f, x, n);
    return 0;
}

void update(AGC *agc, float *x, int n)
{
    const AGC_CONFIG &c = agc->cfg;
    const float rms = calc_rms(x, n);
    // Written as a negation so that a NaN level also counts as a loss. The gain and history stay
    // stale until the next onset.
    if (!(rms > c.lossThreshold)) {
        agc->smoothedRms = 0.0f;
        agc->changed = 1;
        agc->candidate = 0;
        agc->waiting = 1;
        apply_gain(0.0f, x, n);
        return;
    }
    agc->changed = 0;
    float level = rms * agc->gain;
    float wanted = c.target / rms;
    bool jump = false;
    for (const float h : agc->history) {
        // With gain 5 and history 0.25, an RMS rising to 0.2 gives level 1.0, over 2 * 0.25. The
        // gain then goes straight to 1.25, inside the step limits 0.625 and 40.
        if (level >= c.jumpUp * h || level <= c.jumpDown * h) {
            jump = true;
            agc->tracking = AGC_TRACK_FAST;
            agc->changed = 1;
            const float lo = c.minStep * agc->gain, hi = c.maxStep * agc->gain;
            wanted = wanted < lo ? lo : wanted > hi ? hi : wanted;
            if (agc->adaptive)
                agc->gain = wanted;
            level = rms * wanted;
            break;
        }
    }
    // After a jump this is the corrected level. The mask wraps the index over the four entries.
    agc->history[agc->historyIndex] = level;
    agc->historyIndex = static_cast<int16_t>((agc->historyIndex + 1) & 3);
    agc->smoothedRms = 0.75f * agc->smoothedRms + 0.25f * rms;
    agc->smoothedRatio = 0.75f * agc->smoothedRatio + 0.25f * (c.target / level);
    // Between the slow and fast limits, such as a ratio of 1.2, the tracking state stays as it
    // was, which prevents flutter. A jump has already set the gain and skips this.
    if (!jump) {
        const float r = agc->smoothedRatio;
        if (r <= 1.0f) {
            if (r <= c.lowerFast)
                agc->tracking = AGC_TRACK_FAST;
            if (r >= c.lowerSlow)
                agc->tracking = AGC_TRACK_SLOW;
        } else {
            if (r >= c.upperFast)
                agc->tracking = AGC_TRACK_FAST;
            if (r <= c.upperSlow)
                agc->tracking = AGC_TRACK_SLOW;
        }
        if (agc->adaptive)
            agc->gain =
                agc->gain * c.oldWeight[agc->tracking] + wanted * c.newWeight[agc->tracking];
    }
    apply_gain(agc->gain, x, n);
}

} // namespace

void AGC_init(AGC *agc, const AGC_CONFIG *config)
{
    // A copy, so the thresholds written below leave the shared configuration untouched.
    agc->cfg = config ? *config : AGC_CFG;
    agc->tracking = AGC_TRACK_FAST;
    agc->candidate = 0;
    agc->waiting = 1;
    agc->adaptive = 1;
    agc->changed = 1;
    agc->historyIndex = 0;
    agc->smoothedRms = 0.0f;
    agc->smoothedRatio = 1.0f;
    agc->gain = 1.0f;
    agc->cfg.onThreshold = threshold_level(GetDataFaxCarrierRecieveThreshold());
    agc->cfg.lossThreshold = threshold_level(GetDataFaxCarrierDisconnectThreshold());
    reset_history(agc);
}

int AGC_agc(AGC *agc, float *samples, int n, int parts)
{
    if (n <= 0)
        return agc->waiting ? 0 : 1;
    const int pieces = parts >= 2 ? parts : 1;
    const int length = n / pieces;
    int result = 1;
    for (int p = 0; p < pieces; ++p) {
        const int start = p * length;
        // The last piece takes the remainder: 160 samples in 3 parts are cut 53, 53 and 54.
        const int count = p == pieces - 1 ? n - start : length;
        if (count <= 0)
            continue; // fewer samples than pieces: nothing to measure
        if (agc->waiting) {
            result = onset(agc, samples + start, count);
        } else {
            update(agc, samples + start, count);
            if (agc->changed)
                result = 0;
        }
    }
    return result;
}

void AGC_avoid_false_signal_detection(AGC *agc)
{
    // Matters at the next wait and lasts until AGC_init. A loss zeroes smoothedRms, so the level
    // has to be taken while the signal is still held.
    agc->cfg.onThreshold = 0.75f * agc->smoothedRms;
}

} // namespace faxdsp
