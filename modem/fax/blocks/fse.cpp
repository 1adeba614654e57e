// Passband fractionally spaced equaliser of the fax receivers with its
// carrier recovery: a proportional-integral loop in three gears and a
// four-tap predictor of the remaining phase drift.
#include "blocks/fax_dsp.h"

#include "controller/os/sysdep.h"
#include "lowspeed/float_utils.h"

namespace faxdsp
{

// Turns passband samples into one complex output per symbol, and trains both the filter taps and
// the carrier phase from the decisions. FSE_receive feeds samples through push into a ring, takes
// two dot products over it, removes the carrier phase and hands the point to the configured decide
// callback. The phase error of that decision goes to carrierRecovery, whose correction and
// prediction are applied to the next symbol, and the remaining vector error updates the taps.
// FSE_init must succeed first, since it provides the arrays and the state carried between calls.
const FSE_CONFIG FSE_CFG = {144, 3,    nullptr, nullptr, 0,       {0.0f, 0.0f}, nullptr, 4, 1,
                            96,  0.2f, 0.05f,   nullptr, nullptr, nullptr,      nullptr, 0};

namespace
{

const float kPi = 3.14159274f;
const float kTwoPi = 6.28318548f;
const float kAdaptFloor = 2e-6f;

// Into [0, 2pi).
float wrap_turn(float a)
{
    a = fFltutlFMode(a, kTwoPi);
    if (a < 0.0f)
        a += kTwoPi;
    // A tiny negative remainder plus a turn can round to exactly kTwoPi, which lies outside the
    // range.
    if (a >= kTwoPi)
        a -= kTwoPi;
    return a;
}

float cosine(float a)
{
    return static_cast<float>(fltutl_cos(a));
}
float sine(float a)
{
    return static_cast<float>(fltutl_sin(a));
}

float gain_of(const float *table, int gear)
{
    // A missing gain table gives 0, which switches off that branch of the loop.
    return table ? table[gear] : 0.0f;
}

float *take(int n)
{
    return static_cast<float *>(sysdep_malloc(static_cast<unsigned long>(n) * sizeof(float)));
}

void release(float *&p)
{
    if (p)
        sysdep_free(p);
    p = nullptr;
}

float carrierRecovery(FSE *f, float e)
{
    const FSE_CONFIG &c = f->cfg;
    f->smoothedError = 0.95f * f->smoothedError + 0.05f * e;
    // With the loop held, only the smoothed error moves; the correction and the prediction keep
    // their last values.
    if (!f->loopEnable)
        return e;
    // The first c.acquisition symbols run in gear 0 with the integral cleared each time, so early
    // errors do not pile up. The last of them already uses gear 1.
    if (f->acquired < c.acquisition) {
        f->gear = 0;
        f->integralTerm = 0.0f;
        ++f->acquired;
        if (f->acquired == c.acquisition)
            f->gear = 1;
    } else {
        // Between the two thresholds the gear stays as it was, so an error hovering near one limit
        // does not flip the gains at every symbol.
        const float s = f->smoothedError < 0 ? -f->smoothedError : f->smoothedError;
        if (s >= c.upperThreshold)
            f->gear = 1;
        else if (s <= c.lowerThreshold)
            f->gear = 2;
    }
    float correction = e * gain_of(c.proportional, f->gear) + f->integralTerm + f->correction;
    f->integralTerm += e * gain_of(c.integral, f->gear);
    // Adding and removing half a turn around the wrap keeps the correction in [-pi, pi): 3.5
    // becomes 6.642, wraps to 0.358 and ends as -2.783.
    correction = wrap_turn(correction + kPi) - kPi;
    f->correction = correction;

    if (f->predictorEnable) {
        // The prediction that led to e was made from the line as it stands here, so the
        // coefficient update needs this copy from before the shift.
        float before[4];
        for (int k = 0; k < 4; ++k)
            before[k] = f->predictorLine[k];
        for (int k = 3; k > 0; --k)
            f->predictorLine[k] = f->predictorLine[k - 1];
        // e is what was left after the prediction was subtracted; adding it back gives the full
        // drift that the predictor has to learn.
        f->predictorLine[0] = e + f->predicted;
        const float mu = e * (c.modeFlag && *c.modeFlag ? 0.0007f : 0.00001f);
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) {
            f->predictor[k] += mu * before[k];
            // Coefficient 3 takes the oldest value still in the line.
            sum += f->predictor[k] * f->predictorLine[k];
        }
        f->predicted = sum;
    }
    return e;
}

void push(FSE *f, const float *x, int n)
{
    const int N = f->cfg.taps;
    for (int i = 0; i < n; ++i) {
        // lineIndex is the newest sample, so it moves before the store; QRK_circ_dotp and
        // QRK_lmsupd walk backwards from it.
        f->lineIndex = static_cast<int16_t>(f->lineIndex + 1 == N ? 0 : f->lineIndex + 1);
        f->line[f->lineIndex] = x[i];
    }
    const int L = f->cfg.carrierLength;
    // The carrier position advances for every sample, including those left over at the end of a
    // call, or the reference phase would slip.
    f->carrierIndex = static_cast<int16_t>((f->carrierIndex + n * f->cfg.carrierStep) % L);
}

} // namespace

int FSE_init(FSE *f, const FSE_CONFIG *config, int allocate)
{
    // The defaults hold no decide callback, so a null config is refused below; a modem must supply
    // its own.
    const FSE_CONFIG &c = config ? *config : FSE_CFG;
    // The old pointers are dropped without being freed, which lets a raw record be initialised;
    // one that still owns arrays needs FSE_free first.
    if (allocate != DSP_KEEP_ARRAYS) {
        f->outI = f->outQ = f->coefI = f->coefQ = f->line = nullptr;
    }
    f->cfg = c;
    const int N = c.taps;
    if (N < 1 || c.samplesPerSymbol < 1 || c.maxInput < 1 || c.carrierLength < 1 ||
        c.carrierStep < 0 || !c.decide) {
        FSE_free(f);
        return 0;
    }
    // The first symbol needs a single sample, so a call can yield more than the plain quotient: 8
    // samples at 3 per symbol give symbols at samples 1, 4 and 7, while 8 / 3 is 2.
    const int outputs = c.maxInput / c.samplesPerSymbol + 2;
    if (allocate != DSP_KEEP_ARRAYS || !f->outI || !f->outQ || !f->coefI || !f->coefQ || !f->line) {
        FSE_free(f);
        f->outI = take(outputs);
        f->outQ = take(outputs);
        f->coefI = take(N + 100);
        f->coefQ = take(N + 100);
        f->line = take(N + 100);
        if (!f->outI || !f->outQ || !f->coefI || !f->coefQ || !f->line) {
            FSE_free(f);
            return 0;
        }
    }
    for (int i = 0; i < N + 100; ++i) {
        f->coefI[i] = c.initialI && i < N ? c.initialI[i] : 0.0f;
        f->coefQ[i] = c.initialQ && i < N ? c.initialQ[i] : 0.0f;
        f->line[i] = 0.0f;
    }
    for (int i = 0; i < outputs; ++i)
        f->outI[i] = f->outQ[i] = 0.0f;
    f->stepIndex = 0;
    f->gear = 0;
    f->integralTerm = 0.0f;
    f->forceAdapt = 0;
    f->loopEnable = 1;
    f->predictorEnable = 1;
    f->adaptEnable = 1;
    f->smoothedError = 0.0f;
    f->mse = 0.0f;
    f->inputCount = 0;
    f->symbolCount = 0;
    f->lineIndex = 0;
    f->correction = 0.0f;
    f->carrierIndex = 0;
    f->predicted = 0.0f;
    for (int k = 0; k < 4; ++k)
        f->predictor[k] = f->predictorLine[k] = 0.0f;
    f->acquired = 0;
    f->needed = 1;
    return 1;
}

int FSE_receive(FSE *f, const float *samples, int16_t *symbols, int n)
{
    const FSE_CONFIG &c = f->cfg;
    if (n < 0)
        n = 0;
    if (n > c.maxInput)
        n = c.maxInput; // the output arrays hold one call's symbols
    f->inputCount = static_cast<int16_t>(n);
    f->symbolCount = 0;
    int pos = 0;
    // needed is the number of samples missing until the next symbol and may span calls.
    while (n - pos >= f->needed) {
        push(f, samples + pos, f->needed);
        pos += f->needed;
        const float reference =
            (c.carrierTable ? c.carrierTable[f->carrierIndex] : 0.0f) + f->correction;
        f->needed = c.samplesPerSymbol;

        const float I = QRK_circ_dotp(f->coefI, f->line, f->lineIndex, c.taps, 1);
        const float Q = QRK_circ_dotp(f->coefQ, f->line, f->lineIndex, c.taps, 1);
        float theta;
        QRK_atan(Q, I, &theta);
        // With theta the angle of (I, Q), this is the length of the vector, found without a square
        // root.
        const float mag = I * cosine(theta) + Q * sine(theta);
        const float t = wrap_turn(theta - reference - f->predicted);
        f->outI[f->symbolCount] = mag * cosine(t);
        f->outQ[f->symbolCount] = mag * sine(t);

        float decidedPhase = t, decidedMagnitude = mag;
        const int16_t symbol = c.decide(f, &decidedPhase, &decidedMagnitude);
        if (symbols)
            symbols[f->symbolCount] = symbol;
        ++f->symbolCount;

        const float e = wrap_turn(t - decidedPhase + kPi) - kPi;
        carrierRecovery(f, e);
        // Taking e off the received angle leaves the decided phase turned back into the passband,
        // where the samples in the line and the taps live.
        const float g = wrap_turn(theta - e);
        const float eI = decidedMagnitude * cosine(g) - I;
        const float eQ = decidedMagnitude * sine(g) - Q;
        f->mse = 0.95f * f->mse + 0.05f * (eI * eI + eQ * eQ);
        // Adaptation rests once the smoothed error is at the floor; forceAdapt overrides both the
        // floor and adaptEnable.
        if ((f->mse > kAdaptFloor && f->adaptEnable) || f->forceAdapt) {
            const float mu = c.stepSize[f->stepIndex & 1];
            QRK_lmsupd(f->coefI, f->line, f->lineIndex, c.taps, mu * eI);
            QRK_lmsupd(f->coefQ, f->line, f->lineIndex, c.taps, mu * eQ);
        }
    }
    // With 3 samples needed and 2 left, needed becomes 1 and the next call completes the symbol.
    // It cannot reach 0, because the loop ends only when fewer than needed remain.
    if (pos < n) {
        push(f, samples + pos, n - pos);
        f->needed = static_cast<int16_t>(f->needed - (n - pos));
    }
    return f->symbolCount;
}

// Each pointer is nulled as it is freed, so FSE_init can call this on half-built records and a
// repeated call does nothing.
void FSE_free(FSE *f)
{
    release(f->outI);
    release(f->outQ);
    release(f->coefI);
    release(f->coefQ);
    release(f->line);
}

} // namespace faxdsp
