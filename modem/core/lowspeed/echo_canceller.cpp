#include "lowspeed/echo_canceller.h"

#include "controller/os/sysdep.h"
#include "lowspeed/float_utils.h"
#include "lowspeed/qrk.h"

namespace
{

const float kTwoPi = 6.28318530717959f;
const int kCapturedCoefficients = 80; // per phase set
const int kSamplesPerSymbol = 3;

// The near-end coefficients as the diagnostics screen shows them.
int32_t vector[2 * ECC_CAPTURE];
int strm_index;

float wrapTurn(float a) // into [0, 2pi)
{
    a = fFltutlFMode(a, kTwoPi);
    if (a < 0)
        a += kTwoPi;
    if (!(a >= 0 && a < kTwoPi))
        a = 0;
    return a;
}

template <typename T> T *newArray(int32_t n)
{
    return static_cast<T *>(sysdep_malloc(static_cast<unsigned long>(n > 0 ? n : 1) * sizeof(T)));
}

template <typename T> void release(T *&p)
{
    if (p)
        sysdep_free(p);
    p = nullptr;
}

void zero(float *p, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        p[i] = 0;
}

int32_t ringOf(int16_t code)
{
    return static_cast<uint16_t>(code) >> 8;
}
int32_t pointOf(int16_t code)
{
    return code & 0xFF;
}

void rectangular(const ECC_CONFIG &c, int16_t code, float *i, float *q)
{
    const int32_t ring = ringOf(code), k = ring * ECC_POINTS_PER_ROW + pointOf(code);
    const float scale = c.scale ? c.scale[ring] : 0;
    *i = c.imap ? scale * c.imap[k] : 0;
    *q = c.qmap ? scale * c.qmap[k] : 0;
}

void polar(const ECC_CONFIG &c, int16_t code, float loopPhase, float *i, float *q)
{
    const int32_t ring = ringOf(code);
    if (!c.magnitude || !c.phase) {
        *i = *q = 0;
        return;
    }
    const float m = c.magnitude[ring * ECC_MAGNITUDES_PER_ROW + (code & 3)];
    QRK_PHASOR phasor;
    phasor.phase = wrapTurn(c.phase[ring * ECC_POINTS_PER_ROW + pointOf(code)] + loopPhase);
    phasor.increment = 0;
    QRK_phasor(&phasor);
    *i = m * phasor.cosine;
    *q = m * phasor.sine;
}

// Sum over k of coefficient k times the value k behind the newest.
float dot(const float *coefficients, const float *line, int32_t pos, int32_t len)
{
    float sum = 0;
    int32_t j = pos;
    for (int32_t k = 0; k < len; ++k) {
        sum += coefficients[k] * line[j];
        if (--j < 0)
            j = len - 1;
    }
    return sum;
}

// The in-phase and negated quadrature values enter a pair of lines.
void push(float *lineI, float *lineQ, int32_t *pos, int32_t len, float i, float q)
{
    if (len <= 0)
        return;
    if (++*pos >= len)
        *pos = 0;
    lineI[*pos] = i;
    lineQ[*pos] = -q;
}

void capture(const ECC *e)
{
    int32_t per = 2 * e->cfg.nearLength;
    if (per > kCapturedCoefficients)
        per = kCapturedCoefficients;
    int n = 0;
    for (int32_t k = 0; k < per; ++k)
        for (int p = 0; p < kSamplesPerSymbol; ++p) {
            const double v = 1e6 * static_cast<double>(e->coefficients[p][k]) + 500;
            vector[2 * n] = 200 * n - 24000;
            vector[2 * n + 1] = FltutlTrunc32(v);
            ++n;
        }
    strm_index = n;
}

void phaseRollLoop(ECC *e)
{
    const int32_t L = 3 * e->rollPeriod;
    const float *f = e->rollEstimates, *r = e->rollErrors;
    float pf = 0, q = 0;
    for (int32_t i = 0; i < L; ++i) {
        pf += f[i] * f[i];
        q += f[i] * r[i + 1] - f[i + 1] * r[i];
    }
    e->detectorPower = 0.9f * e->detectorPower + 0.1f * pf;
    e->detectorOutput = 0.9f * e->detectorOutput + 0.1f * q;
    e->accumulator += e->detectorOutput;
    float v = 0;
    const float threshold = e->cfg.rollDecision * e->detectorPower;
    if (e->accumulator >= threshold) {
        v = e->decisionStep;
        e->accumulator = 0;
    } else if (e->accumulator <= -threshold) {
        v = -e->decisionStep;
        e->accumulator = 0;
    }
    if (e->detectorOutput > e->cfg.rollHigh)
        e->rollMode = 0;
    else if (e->detectorOutput < e->cfg.rollLow)
        e->rollMode = 1;
    const float k1 = e->cfg.k1 ? e->cfg.k1[e->rollMode] : 0;
    const float k2 = e->cfg.k2 ? e->cfg.k2[e->rollMode] : 0;
    e->loopPhase = wrapTurn(e->loopPhase + e->frequency + v * k1);
    e->frequency += v * k2;
}

void symbolCompleted(ECC *e)
{
    const ECC_CONFIG &c = e->cfg;
    const int32_t Nn = c.nearLength, Nf = c.farLength, B = c.blockLength;
    e->decimationCount = (e->decimationCount + 1) % c.decimation;

    float i, q;
    rectangular(c, e->history[e->nearRead], &i, &q);
    push(e->nearI, e->nearQ, &e->nearPos, Nn, i, q);
    push(e->nearExtI, e->nearExtQ, &e->nearExtPos, Nn + B, i, q);

    const int16_t far = e->history[e->farRead];
    if (e->rollOn)
        polar(c, far, e->loopPhase, &i, &q);
    else
        rectangular(c, far, &i, &q);
    push(e->farI, e->farQ, &e->farPos, Nf, i, q);
    push(e->farExtI, e->farExtQ, &e->farExtPos, Nf + B, i, q);

    const int32_t H = e->historyLength;
    e->nearRead = e->nearRead == 0 ? H - 1 : e->nearRead - 1;
    e->farRead = e->farRead == 0 ? H - 1 : e->farRead - 1;
    if (e->blockMode)
        e->blockSymbol = (e->blockSymbol + 1) % B;
    if (e->rollOn && ++e->rollSymbol >= e->rollPeriod) {
        e->rollSymbol = 0;
        phaseRollLoop(e);
    }
}

} // namespace

extern "C" {

const ECC_CONFIG ECC_CFG = {480,     40,       4,       64,      8,       4,
                            0.001f,  0.00026f, 1.57f,   nullptr, nullptr, nullptr,
                            nullptr, nullptr,  nullptr, nullptr, 0,       0};

int ECC_init(ECC *e, const ECC_CONFIG *config, int allocate)
{
    const ECC_CONFIG &c = config ? *config : ECC_CFG;
    const int32_t Nn = c.nearLength, Nf = c.farLength, B = c.blockLength, R = c.rollPeriod;
    if (Nn < 0 || Nf < 0 || Nn + Nf < 1 || B < 1 || R < 1 || c.decimation < 1 || c.baseDelay < 0 ||
        e->delay < 0 || e->guard < 0)
        return 0;
    const int32_t H = e->delay + e->guard + c.baseDelay;
    const int32_t errors = B / c.decimation + 1;
    if (H < 1)
        return 0;
    if (allocate == ECC_KEEP_ARRAYS) {
        if (H > e->maxHistory || Nn > e->maxNear || Nf > e->maxFar || B > e->maxBlock ||
            errors > e->maxErrors || R > e->maxRoll)
            return 0;
    } else {
        e->history = newArray<int16_t>(H);
        e->nearI = newArray<float>(Nn);
        e->nearQ = newArray<float>(Nn);
        e->nearExtI = newArray<float>(Nn + B);
        e->nearExtQ = newArray<float>(Nn + B);
        e->farI = newArray<float>(Nf);
        e->farQ = newArray<float>(Nf);
        e->farExtI = newArray<float>(Nf + B);
        e->farExtQ = newArray<float>(Nf + B);
        bool ok = e->history && e->nearI && e->nearQ && e->nearExtI && e->nearExtQ && e->farI &&
                  e->farQ && e->farExtI && e->farExtQ;
        for (int p = 0; p < kSamplesPerSymbol; ++p) {
            e->coefficients[p] = newArray<float>(2 * (Nn + Nf));
            e->errors[p] = newArray<float>(errors);
            ok = ok && e->coefficients[p] && e->errors[p];
        }
        e->rollEstimates = newArray<float>(3 * R + 3);
        e->rollErrors = newArray<float>(3 * R + 3);
        if (!ok || !e->rollEstimates || !e->rollErrors) {
            ECC_free(e);
            return 0;
        }
        e->maxHistory = H;
        e->maxNear = Nn;
        e->maxFar = Nf;
        e->maxBlock = B;
        e->maxErrors = errors;
        e->maxRoll = R;
    }
    e->cfg = c;
    e->measureOff = e->rollMode = e->blockMode = 0;
    e->nearAdapt = e->farAdapt = e->rollOn = 0;
    e->spare = 1;
    e->one = 1;
    e->inputEnergy = e->residualEnergy = 0;
    e->historyLength = H;
    for (int32_t k = 0; k < H; ++k)
        e->history[k] = static_cast<int16_t>(c.initialCode);
    e->nearRead = (H - e->delay) % H;
    e->farRead = e->guard % H;
    zero(e->nearI, Nn);
    zero(e->nearQ, Nn);
    zero(e->nearExtI, Nn + B);
    zero(e->nearExtQ, Nn + B);
    zero(e->farI, Nf);
    zero(e->farQ, Nf);
    zero(e->farExtI, Nf + B);
    zero(e->farExtQ, Nf + B);
    e->nearPos = e->nearExtPos = e->farPos = e->farExtPos = 0;
    for (int p = 0; p < kSamplesPerSymbol; ++p) {
        zero(e->coefficients[p], 2 * (Nn + Nf));
        zero(e->errors[p], errors);
    }
    e->errorCount = errors;
    zero(e->rollEstimates, 3 * R + 3);
    zero(e->rollErrors, 3 * R + 3);
    e->mu = 1.0f / static_cast<float>(Nn + Nf);
    e->decimationCount = 1;
    e->phase = 0;
    e->blockSymbol = 0;
    e->rollSymbol = 0;
    e->rollPeriod = R;
    e->frequency = e->loopPhase = 0;
    e->detectorPower = e->detectorOutput = e->accumulator = 0;
    e->decisionStep = 0.5f;
    return 1;
}

int ECC_cancel(ECC *e, float *x, int n)
{
    const ECC_CONFIG &c = e->cfg;
    const int32_t Nn = c.nearLength, Nf = c.farLength, B = c.blockLength, M = c.decimation;
    const int32_t rollLength = 3 * e->rollPeriod + 1;
    capture(e);
    if (!e->measureOff) {
        float sum = 0;
        for (int s = 0; s < n; ++s)
            sum += x[s] * x[s];
        e->inputEnergy = 0.95f * sum + 0.05f * e->inputEnergy;
    }
    float residual = 0;
    int symbols = 0;
    for (int s = 0; s < n; ++s) {
        const int p = e->phase;
        float *nI = e->coefficients[p], *nQ = nI + Nn, *fI = nQ + Nn, *fQ = fI + Nf;
        float a = 0;
        if (Nn > 0)
            a = dot(nI, e->nearI, e->nearPos, Nn) + dot(nQ, e->nearQ, e->nearPos, Nn);
        float f = 0;
        if (Nf > 0)
            f = dot(fI, e->farI, e->farPos, Nf) + dot(fQ, e->farQ, e->farPos, Nf);
        const float err = x[s] - (a + f);
        x[s] = err;
        residual += err * err;
        if (e->rollOn) {
            for (int32_t i = rollLength - 1; i > 0; --i) {
                e->rollEstimates[i] = e->rollEstimates[i - 1];
                e->rollErrors[i] = e->rollErrors[i - 1];
            }
            e->rollEstimates[0] = f;
            e->rollErrors[0] = err;
        }
        if (e->decimationCount == 0) {
            float *h = e->errors[p];
            for (int32_t i = e->errorCount - 1; i > 0; --i)
                h[i] = h[i - 1];
            h[0] = err;
        }
        if (!e->blockMode) {
            const float g = e->mu * err;
            if (e->nearAdapt && Nn > 0) {
                QRK_lmsupd(nI, e->nearI, e->nearPos, Nn, g);
                QRK_lmsupd(nQ, e->nearQ, e->nearPos, Nn, g);
            }
            if (e->farAdapt && Nf > 0) {
                QRK_lmsupd(fI, e->farI, e->farPos, Nf, g);
                QRK_lmsupd(fQ, e->farQ, e->farPos, Nf, g);
            }
        } else if (e->blockSymbol == B - 1) {
            if (e->nearAdapt && Nn > 0) {
                QRK_block_update(nI, Nn, e->nearExtI, e->nearExtPos, Nn + B, e->errors[p],
                                 e->errorCount, M, e->mu);
                QRK_block_update(nQ, Nn, e->nearExtQ, e->nearExtPos, Nn + B, e->errors[p],
                                 e->errorCount, M, e->mu);
            }
            if (e->farAdapt && Nf > 0) {
                QRK_block_update(fI, Nf, e->farExtI, e->farExtPos, Nf + B, e->errors[p],
                                 e->errorCount, M, e->mu);
                QRK_block_update(fQ, Nf, e->farExtQ, e->farExtPos, Nf + B, e->errors[p],
                                 e->errorCount, M, e->mu);
            }
        }
        if (++e->phase >= kSamplesPerSymbol) {
            e->phase = 0;
            symbolCompleted(e);
            ++symbols;
        }
    }
    if (!e->measureOff)
        e->residualEnergy = 0.95f * residual + 0.05f * e->residualEnergy;
    return symbols;
}

void ECC_free(ECC *e)
{
    release(e->history);
    release(e->nearI);
    release(e->nearQ);
    release(e->nearExtI);
    release(e->nearExtQ);
    release(e->farI);
    release(e->farQ);
    release(e->farExtI);
    release(e->farExtQ);
    for (int p = 0; p < kSamplesPerSymbol; ++p) {
        release(e->coefficients[p]);
        release(e->errors[p]);
    }
    release(e->rollEstimates);
    release(e->rollErrors);
}

int STRM_VXX_DP_GetEcho(int32_t *buffer, int maximum)
{
    int count = strm_index < maximum ? strm_index : maximum;
    if (count < 0)
        count = 0;
    for (int i = 0; i < 2 * count; ++i)
        buffer[i] = vector[i];
    strm_index = 0;
    return count;
}

} // extern "C"
