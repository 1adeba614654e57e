// The fax family's numeric primitives, the transmit scaling and the level
// queries to the core.
#include "blocks/fax_dsp.h"

#include "lowspeed/float_utils.h"

namespace faxdsp
{

namespace
{

// The single-precision turn constants the octant arithmetic uses.
const float kHalfPi = 1.57079637f;
const float kPi = 3.14159274f;
const float kThreeHalfPi = 4.71238899f;
const float kTwoPi = 6.28318548f;
// Table steps per radian: 1024 per turn.
const double kStepsPerRadian = 162.9746617261008;
const float kWholeTurn = 6.28318530718f;

float magnitude(float v)
{
    return v < 0 ? -v : v;
}

} // namespace

// Signs by quadrant; QRK_phasor applies them to table values of a single quadrant.
const float QRK_cos_sign[4] = {1.0f, -1.0f, -1.0f, 1.0f};
const float QRK_sin_sign[4] = {1.0f, 1.0f, -1.0f, -1.0f};

// Coefficient 0 meets the newest sample at index and later ones meet older samples. n is also the
// ring length: with n = 4 and index 1 the line is read at 1, 0, 3, 2.
float QRK_circ_dotp(const float *coefficients, const float *line, int index, int n, int stride)
{
    float sum = 0.0f;
    int k = index;
    for (int i = 0; i < n; ++i) {
        sum += line[k] * coefficients[stride * i];
        k = k == 0 ? n - 1 : k - 1;
    }
    return sum;
}

// Walks the line in the same order as QRK_circ_dotp, so each coefficient is corrected by the
// sample it multiplied. Returns the position of the oldest sample, or index itself when n is 0.
int QRK_lmsupd(float *coefficients, const float *line, int index, int n, float error)
{
    int k = index;
    int last = index;
    for (int i = 0; i < n; ++i) {
        coefficients[i] += error * line[k];
        last = k;
        k = k == 0 ? n - 1 : k - 1;
    }
    return last;
}

// Gives the values for the current phase and then advances it. At most one turn is taken off per
// call, so step has to stay within a turn.
void QRK_phasor(QRK_PHASOR *p)
{
    int k = FltutlTrunc32(static_cast<double>(p->phase) * kStepsPerRadian);
    if (k < 0)
        k = 0;
    int q = (k >> 8) & 3; // a whole turn (quadrant 4) is quadrant 0
    int j = k & 255;
    // Odd quadrants read the table backwards: phase 2.0 gives k = 325, quadrant 1 and j = 69,
    // which becomes 186 with a negative cosine.
    if (q == 1 || q == 3)
        j = 255 - j;
    p->cosine = QRK_cos_sign[q] * QRK_cos_table[j];
    p->sine = QRK_sin_sign[q] * QRK_sin_table[j];
    p->phase += p->step;
    if (p->phase > kWholeTurn)
        p->phase -= kWholeTurn;
}

// Full-circle angle from 0 to a turn, not the signed range of atan2. The ratio of the smaller to
// the larger side keeps the lookup within an eighth of a turn, and the signs then place it: y = 1,
// x = -1 gives 3/4 pi.
float QRK_atan(float y, float x, float *result)
{
    const float ax = magnitude(x), ay = magnitude(y);
    if (ax == 0.0f && ay == 0.0f) {
        *result = 0.0f;
        return 0.0f;
    }
    // The larger side is the divisor, so the ratio stays in [0, 1], and it is nonzero because
    // both-zero input has returned already.
    const float m = ax < ay ? ax / ay : ay / ax;
    float angle;
    // For so small a ratio the angle equals its tangent closely enough, and p below cannot turn
    // negative.
    if (m < 0.003921569f) {
        angle = m;
    } else {
        const float p = 256.0f * m - 0.5f;
        const int r = FltutlTrunc32(p);
        // A ratio of 1 gives p = 255.5 and r = 255, so the table must have an entry 256.
        angle = QRK_atan_table[r] +
                (p - static_cast<float>(r)) * (QRK_atan_table[r + 1] - QRK_atan_table[r]);
    }
    float a;
    if (ax <= ay) {
        if (y < 0)
            a = x < 0 ? kThreeHalfPi - angle : kThreeHalfPi + angle;
        else
            a = x >= 0 ? kHalfPi - angle : kHalfPi + angle;
    } else if (x >= 0) {
        a = y >= 0 ? angle : kTwoPi - angle;
    } else {
        a = y >= 0 ? kPi - angle : kPi + angle;
    }
    *result = a;
    return a;
}

// Cascade of second-order sections, each feeding the next. A section uses five coefficients and
// two state values, the older first; the feedback terms c[0] and c[2] are added, so they must be
// stored with that sign.
float QRK_iir_filt(float x, const float *c, float *w, int count)
{
    for (int s = 0; s < count; ++s, c += 5, w += 2) {
        const float v = x + c[0] * w[0] + c[2] * w[1];
        x = c[4] * v + c[1] * w[0] + c[3] * w[1];
        w[0] = w[1];
        w[1] = v;
    }
    return x;
}

// Shared by all callers of UTL_scale_fix; it stays at unity until UTL_scale_set_gain_db runs.
float tx_gain = 1.0f;

void UTL_scale_fix(float gain, const float *in, int16_t *out, int n)
{
    for (int i = 0; i < n; ++i) {
        const float v = gain * in[i] * tx_gain + 0.5f;
        // Held to full scale before the truncation, so a loud block clips
        // instead of turning over to the other sign.
        if (v >= 32767.0f)
            out[i] = 32767;
        else if (v <= -32767.0f)
            out[i] = -32767;
        else
            out[i] = static_cast<int16_t>(FltutlTrunc32(v));
    }
}

void UTL_scale_float(float gain, const int16_t *in, float *out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = gain * static_cast<float>(in[i]);
}

void UTL_scale_set_gain_db(void)
{
    const float level = static_cast<float>(GetFaxTransmitLevel());
    // Decibels relative to level 10, divided by 20: level 16 gives -0.3. Without a callback the
    // level reads as 0 and the argument is 0.5.
    tx_gain = fFltutlExtractPowerValueFromTable((10.0f - level) * 0.05f);
}

UniversalFaxCallbackFn pUFCallback = nullptr;

namespace
{

// Without a registered callback every query answers 0, so pUFCallback has to be set before levels
// or thresholds are read.
int32_t ask(uint32_t query)
{
    return pUFCallback ? pUFCallback(query, 0, 0) : 0;
}

} // namespace

int32_t GetDataFaxCarrierRecieveThreshold(void)
{
    return ask(FAX_QUERY_CARRIER_RX_THRESHOLD);
}
int32_t GetDataFaxCarrierDisconnectThreshold(void)
{
    return ask(FAX_QUERY_CARRIER_DISCONNECT_THRESHOLD);
}
int32_t GetFaxTransmitLevel(void)
{
    return ask(FAX_QUERY_TX_LEVEL);
}

} // namespace faxdsp
