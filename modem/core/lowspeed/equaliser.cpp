#include "lowspeed/equaliser.h"

#include "controller/os/sysdep.h"
#include "lowspeed/float_utils.h"
#include "lowspeed/qrk.h"

namespace
{

const float kPi = 3.14159265358979f;
const float kTwoPi = 6.28318530717959f;
const int kPointCapture = 159;
const int kCoefficientCapture = 2 * 256; // two points per tap, 256 taps

int32_t capturedPoints[2 * kPointCapture];
int capturedPointCount;
int32_t capturedCoefficients[2 * kCoefficientCapture];
int capturedCoefficientCount;

int32_t round1000(float v)
{
    const double x = 1000.0 * v;
    return FltutlTrunc32(x < 0 ? x - 0.5 : x + 0.5);
}

float wrapTurn(float a) // into [0, 2pi)
{
    a = fFltutlFMode(a, kTwoPi);
    if (a < 0)
        a += kTwoPi;
    if (a >= kTwoPi)
        a = 0;
    return a;
}

float wrapHalfTurn(float a) // into [-pi, pi)
{
    a = wrapTurn(a + kPi) - kPi;
    return a;
}

float *allocateFloats(int n)
{
    return static_cast<float *>(
        sysdep_malloc(static_cast<unsigned long>(n > 0 ? n : 1) * sizeof(float)));
}

void release(float *&p)
{
    if (p)
        sysdep_free(p);
    p = nullptr;
}

void captureCoefficients(const FSE *e)
{
    const int taps = e->cfg.taps < kCoefficientCapture / 2 ? e->cfg.taps : kCoefficientCapture / 2;
    int n = 0;
    for (int k = 0; k < taps; ++k) {
        capturedCoefficients[2 * n] = 300 * k - 5000;
        capturedCoefficients[2 * n + 1] = round1000(5.0f + e->coefficientsI[k]);
        ++n;
        capturedCoefficients[2 * n] = 300 * k - 5000;
        capturedCoefficients[2 * n + 1] = round1000(e->coefficientsQ[k] - 5.0f);
        ++n;
    }
    capturedCoefficientCount = n;
}

void symbolInstant(FSE *e, int16_t *code)
{
    const FSE_CONFIG &c = e->cfg;
    const int N = c.taps;
    double sumI = 0, sumQ = 0;
    int j = e->position;
    for (int k = 0; k < N; ++k) {
        sumI += static_cast<double>(e->coefficientsI[k]) * e->line[j];
        sumQ += static_cast<double>(e->coefficientsQ[k]) * e->line[j];
        if (--j < 0)
            j = N - 1;
    }
    const float I = static_cast<float>(sumI), Q = static_cast<float>(sumQ);
    const float reference = c.phaseTable[e->timing] + e->carrierPhase;
    const float theta = QRK_atan(Q, I, nullptr);
    const float magnitude =
        I * static_cast<float>(fltutl_cos(theta)) + Q * static_cast<float>(fltutl_sin(theta));
    const float phi = wrapTurn(theta - reference);
    const int slot = e->symbols;
    e->outI[slot] = magnitude * static_cast<float>(fltutl_cos(phi));
    e->outQ[slot] = magnitude * static_cast<float>(fltutl_sin(phi));
    if (capturedPointCount < kPointCapture) {
        capturedPoints[2 * capturedPointCount] = round1000(e->outI[slot]);
        capturedPoints[2 * capturedPointCount + 1] = round1000(e->outQ[slot]);
        ++capturedPointCount;
    }
    float decidedPhase = phi, decidedMagnitude = magnitude;
    *code = c.slicer(e, &decidedPhase, &decidedMagnitude);
    const float error = carrierRecovery(e, wrapHalfTurn(phi - decidedPhase));
    const float target = wrapTurn(theta - error);
    const float eI = decidedMagnitude * static_cast<float>(fltutl_cos(target)) - I;
    const float eQ = decidedMagnitude * static_cast<float>(fltutl_sin(target)) - Q;
    e->errorPower = 0.95f * e->errorPower + 0.05f * (eI * eI + eQ * eQ);
    if ((e->errorPower > 0.000002f && e->adaptationOn) || e->forceAdaptation) {
        const float mu = c.steps[e->stepIndex];
        QRK_lmsupd(e->coefficientsI, e->line, e->position, N, mu * eI);
        QRK_lmsupd(e->coefficientsQ, e->line, e->position, N, mu * eQ);
    }
}

} // namespace

extern "C" {

int FSE_init(FSE *e, const FSE_CONFIG *c, int allocate)
{
    if (c->taps < 1 || c->samplesPerSymbol < 1 || c->maxSamples < 1 || c->timingModulus < 1 ||
        !c->initialI || !c->initialQ || !c->steps || !c->phaseTable || !c->k1 || !c->k2 ||
        !c->slicer)
        return 0;
    const int points = c->maxSamples / c->samplesPerSymbol + 2;
    if (allocate != FSE_KEEP_ARRAYS) {
        e->coefficientsI = allocateFloats(c->taps);
        e->coefficientsQ = allocateFloats(c->taps);
        e->line = allocateFloats(c->taps);
        e->outI = allocateFloats(points);
        e->outQ = allocateFloats(points);
        if (!e->coefficientsI || !e->coefficientsQ || !e->line || !e->outI || !e->outQ) {
            FSE_free(e);
            return 0;
        }
    }
    e->cfg = *c;
    e->stepIndex = 0;
    e->loopMode = 0;
    e->forceAdaptation = 0;
    e->carrierOn = 1;
    e->one = 1;
    e->adaptationOn = 1;
    e->samples = e->symbols = 0;
    for (int k = 0; k < c->taps; ++k) {
        e->coefficientsI[k] = c->initialI[k];
        e->coefficientsQ[k] = c->initialQ[k];
        e->line[k] = 0;
    }
    for (int k = 0; k < points; ++k)
        e->outI[k] = e->outQ[k] = 0;
    e->position = 0;
    e->timing = 0;
    e->untilSymbol = 1;
    e->frequency = e->smoothedError = e->errorPower = e->carrierPhase = 0;
    e->acquired = 0;
    e->scale1 = static_cast<float>(fltutl_sqrt(1.7453293 * c->level1));
    e->scale2 = static_cast<float>(fltutl_sqrt(1.7453293 * c->level2));
    for (auto &row : e->pumpValues)
        for (float &v : row)
            v = 0;
    return 1;
}

int FSE_receive(FSE *e, const float *samples, int16_t *codes, int n)
{
    const FSE_CONFIG &c = e->cfg;
    if (n > c.maxSamples)
        n = c.maxSamples;
    e->samples = n;
    e->symbols = 0;
    bool endsOnSymbol = n <= 0;
    for (int s = 0; s < n; ++s) {
        if (++e->position >= c.taps)
            e->position = 0;
        e->line[e->position] = samples[s];
        e->timing = (e->timing + c.timingIncrement) % c.timingModulus;
        if (e->timing < 0)
            e->timing += c.timingModulus;
        endsOnSymbol = false;
        if (--e->untilSymbol <= 0) {
            e->untilSymbol = c.samplesPerSymbol;
            symbolInstant(e, codes + e->symbols);
            ++e->symbols;
            endsOnSymbol = true;
        }
    }
    if (endsOnSymbol)
        captureCoefficients(e);
    return e->symbols;
}

float carrierRecovery(FSE *e, float error)
{
    e->smoothedError = 0.95f * e->smoothedError + 0.05f * error;
    if (!e->carrierOn)
        return error;
    if (e->acquired < e->cfg.acquisition) {
        ++e->acquired;
        if (e->acquired >= e->cfg.acquisition) {
            e->loopMode = 1;
        } else {
            e->loopMode = 0;
            e->frequency = 0;
        }
    } else {
        const float s = e->smoothedError < 0 ? -e->smoothedError : e->smoothedError;
        if (s >= e->cfg.highThreshold)
            e->loopMode = 1;
        if (s <= e->cfg.lowThreshold)
            e->loopMode = 2;
    }
    e->carrierPhase = wrapHalfTurn(e->carrierPhase + e->frequency + e->cfg.k1[e->loopMode] * error);
    e->frequency += e->cfg.k2[e->loopMode] * error;
    return error;
}

void FSE_free(FSE *e)
{
    release(e->coefficientsI);
    release(e->coefficientsQ);
    release(e->line);
    release(e->outI);
    release(e->outQ);
}

int STRM_VXX_DP_GetConstl(int32_t *buffer, int maximum)
{
    int count = capturedPointCount;
    if (count > 160)
        count = 0;
    if (count > maximum)
        count = maximum;
    if (count < 0)
        count = 0;
    for (int i = 0; i < 2 * count; ++i)
        buffer[i] = capturedPoints[i];
    capturedPointCount = 0;
    return count;
}

int STRM_VXX_DP_GetEqualizer(int32_t *buffer, int maximum)
{
    int count = capturedCoefficientCount < maximum ? capturedCoefficientCount : maximum;
    if (count < 0)
        count = 0;
    for (int i = 0; i < 2 * count; ++i)
        buffer[i] = capturedCoefficients[i];
    capturedCoefficientCount = 0;
    return count;
}

} // extern "C"
