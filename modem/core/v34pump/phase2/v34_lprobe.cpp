#include "v34pump/phase2/v34_lprobe.h"

#include "lowspeed/float_utils.h"
#include "v34pump/phase2/v34_info.h"
#include "v34pump/phase2/v34_phase2_tables.h"
#include "v34pump/signal/v34_signal_tables.h"

extern "C" {

const int16_t p2_l_tone_hz[P2_L_TONES] = {150,  300,  450,  600,  750,  1050, 1350,
                                          1500, 1650, 1950, 2100, 2250, 2550, 2700,
                                          2850, 3000, 3150, 3300, 3450, 3600, 3750};
const int16_t p2_l_tone_bin[P2_L_TONES] = {10,  19,  29,  38,  48,  67,  86,  96,  106, 125, 134,
                                           144, 163, 173, 182, 192, 202, 211, 221, 230, 240};
const int16_t p2_l_noise_bin[P2_L_TONES] = {15,  24,  34,  43,  53,  72,  91,  101, 111, 130, 139,
                                            149, 168, 178, 187, 197, 207, 216, 226, 235, 235};
const int16_t signal_inNoiseVec[P2_NOISE_CLEARED] = {
    8,   9,   10,  11,  18,  19,  20,  28,  29,  30,  37,  38,  39,  40,  47,  48,  49,
    66,  67,  68,  85,  86,  87,  95,  96,  97,  105, 106, 107, 124, 125, 126, 133, 134,
    135, 143, 144, 145, 162, 163, 164, 172, 173, 174, 181, 182, 183, 191, 192, 193, 201,
    202, 203, 210, 211, 212, 220, 221, 222, 229, 230, 231, 239, 240, 241};
}

namespace
{

const double kPi = 3.14159265358979323846;
const float kLevel = 0.3086f;
// The tones sent with the start phase pi.
const int16_t kInvertedHz[] = {300, 1650, 2250, 2700, 3000, 3150, 3300, 3450};

double absd(double x)
{
    return x < 0 ? -x : x;
}

// sin x as cos |x - pi/2| from the cosine table.  An angle of whole table
// steps must not fall one step short through rounding: a millionth of a
// step is added before the index is truncated.
double sine(double x)
{
    const double steps = absd(x - kPi / 2) * (2048 / (2 * kPi)) + 1e-6;
    return cosTable[FltutlTrunc32(steps) % 2048];
}

int blocks_needed(int pass)
{
    return pass == 0 ? 1 : 2;
}

float power(const float *data, int bin)
{
    const float re = data[2 * bin + 1], im = data[2 * bin + 2];
    return re * re + im * im;
}

// Tone powers and neighbouring noise powers of one block's spectrum.
void add_tones(const float *spectrum, float *powers, float *ratios)
{
    for (int k = 0; k < P2_L_TONES; ++k) {
        powers[k] += power(spectrum, p2_l_tone_bin[k]);
        ratios[k] += power(spectrum, p2_l_noise_bin[k]);
    }
}

// The pass's end: each tone's signal-to-noise ratio against the mean
// noise bin, the powers per block.
void finish(float *powers, float *ratios, int blocks)
{
    float mean = 0;
    for (int k = 0; k < P2_L_TONES; ++k)
        mean += ratios[k];
    mean /= P2_L_TONES;
    for (int k = 0; k < P2_L_TONES; ++k) {
        if (powers[k] <= 0) {
            powers[k] = ratios[k] = 0;
            continue;
        }
        ratios[k] = mean > 0 ? powers[k] / mean : 100.0f;
        powers[k] /= static_cast<float>(blocks);
    }
}

} // namespace

extern "C" {

void Init_L_transmit(p2_lprobe_t *l)
{
    for (int k = 0; k < P2_L_TONES; ++k) {
        l->step[k] = 2 * kPi * p2_l_tone_hz[k] / 8000;
        l->phase[k] = 0;
        for (int16_t hz : kInvertedHz)
            if (hz == p2_l_tone_hz[k])
                l->phase[k] = kPi;
    }
}

void L_transmit(p2_lprobe_t *l, float *out, int second)
{
    double sum = 0;
    for (int k = 0; k < P2_L_TONES; ++k) {
        sum += fltutl_cos(l->phase[k]);
        l->phase[k] += l->step[k];
        if (l->phase[k] >= 2 * kPi)
            l->phase[k] -= 2 * kPi;
    }
    const float s = kLevel * static_cast<float>(sum);
    *out = second ? s : 2 * s;
}

void Init_L_receive(p2_lprobe_t *l, int pass)
{
    l->level = 0;
    l->blocks = 0;
    l->index = 0;
    for (float &v : l->buffer)
        v = 0;
    for (float &v : l->noise)
        v = 0;
    if (pass == 0) {
        l->peak = 0;
        for (int k = 0; k < P2_L_TONES; ++k)
            l->power1[k] = l->ratio1[k] = 0;
    } else {
        for (int k = 0; k < P2_L_TONES; ++k)
            l->power2[k] = l->ratio2[k] = 0;
    }
}

void L_receive(p2_lprobe_t *l, float sample, int *report, int pass)
{
    *report = P2_REPORT_BUSY;
    if (pass == 0 && absd(sample) > l->peak)
        l->peak = static_cast<float>(absd(sample));
    if (l->index < 0 || l->index >= P2_FFT_POINTS)
        l->index = 0;
    l->buffer[l->index++] = sample;
    if (l->index < P2_FFT_POINTS)
        return;
    l->index = 0;
    const int needed = blocks_needed(pass);
    if (l->blocks >= needed)
        return;
    // The spectrum of the block before reaches into value 512: it is
    // cleared, so that the level and this block's transform see the
    // block's samples and zeros only.
    for (int i = P2_FFT_POINTS; i < P2_L_BUFFER; ++i)
        l->buffer[i] = 0;
    float energy = 0;
    for (int i = 0; i < P2_L_BUFFER; ++i)
        energy += l->buffer[i] * l->buffer[i];
    l->level += energy * 0.001f;
    window(l->buffer, P2_FFT_POINTS);
    realft(l->buffer, P2_FFT_POINTS, 1);
    if (pass == 0) {
        add_tones(l->buffer, l->power1, l->ratio1);
    } else {
        l->noise[0] += l->buffer[1] * l->buffer[1] + l->buffer[2] * l->buffer[2];
        for (int b = 1; b < P2_NOISE_BINS; ++b)
            l->noise[b] += power(l->buffer, b);
        for (int16_t b : signal_inNoiseVec)
            l->noise[b] = 0;
        add_tones(l->buffer, l->power2, l->ratio2);
    }
    if (++l->blocks < needed)
        return;
    *report = P2_REPORT_L_DONE;
    l->blocks = 2;
    l->level /= static_cast<float>(needed);
    if (pass == 0)
        finish(l->power1, l->ratio1, needed);
    else
        finish(l->power2, l->ratio2, needed);
}

float L_pass_snr(const p2_lprobe_t *l, int pass)
{
    const float *ratios = pass == 0 ? l->ratio1 : l->ratio2;
    float sum = 0;
    for (int k = 0; k < P2_L_TONES; ++k)
        sum += ratios[k];
    return sum / P2_L_TONES;
}

float accumulate_noisePower(const p2_lprobe_t *l, int first, int last)
{
    if (first < 0)
        first = 0;
    if (last >= P2_NOISE_BINS)
        last = P2_NOISE_BINS - 1;
    if (first > last)
        return 0;
    float sum = 0;
    for (int b = first; b <= last; ++b)
        sum += l->noise[b];
    return sum / static_cast<float>(last - first + 1);
}

int SetCarrier_LoworHigh(const p2_lprobe_t *l, int rate)
{
    static const int16_t bands[5][4] = {{25, 39, 185, 199},
                                        {17, 29, 200, 212},
                                        {17, 30, 204, 216},
                                        {19, 32, 219, 232},
                                        {14, 20, 227, 233}};
    if (rate < 0 || rate > 4)
        return 0;
    const int16_t *b = bands[rate];
    return accumulate_noisePower(l, b[0], b[1]) > 20 * accumulate_noisePower(l, b[2], b[3]) ? 1 : 0;
}

void window(float *values, int count)
{
    for (int n = 0; n < P2_FFT_POINTS && n < count; ++n)
        values[n] *= p2_blackman_window[n];
    for (int n = P2_FFT_POINTS; n < count; ++n)
        values[n] = 0;
}

void four1(float *data, int nn, int sign)
{
    const int n = nn << 1;
    int j = 1;
    for (int i = 1; i < n; i += 2) {
        if (j > i) {
            float t = data[j];
            data[j] = data[i];
            data[i] = t;
            t = data[j + 1];
            data[j + 1] = data[i + 1];
            data[i + 1] = t;
        }
        int m = nn;
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    int mmax = 2;
    while (n > mmax) {
        const int istep = mmax << 1;
        const double theta = sign * (2 * kPi / mmax);
        const double half = sine(0.5 * theta);
        const double wpr = -2.0 * half * half, wpi = sine(theta);
        double wr = 1.0, wi = 0.0;
        for (int m = 1; m < mmax; m += 2) {
            for (int i = m; i <= n; i += istep) {
                const int k = i + mmax;
                const float tr = static_cast<float>(wr * data[k] - wi * data[k + 1]);
                const float ti = static_cast<float>(wr * data[k + 1] + wi * data[k]);
                data[k] = data[i] - tr;
                data[k + 1] = data[i + 1] - ti;
                data[i] += tr;
                data[i + 1] += ti;
            }
            const double w = wr;
            wr = w * wpr - wi * wpi + wr;
            wi = wi * wpr + w * wpi + wi;
        }
        mmax = istep;
    }
}

void realft(float *data, int n, int sign)
{
    double theta = kPi / (n >> 1);
    float c2;
    if (sign == 1) {
        c2 = -0.5f;
        four1(data, n >> 1, 1);
    } else {
        c2 = 0.5f;
        theta = -theta;
    }
    const double half = sine(0.5 * theta);
    const double wpr = -2.0 * half * half, wpi = sine(theta);
    double wr = 1.0 + wpr, wi = wpi;
    const int np3 = n + 3;
    const float c1 = 0.5f;
    for (int i = 2; i <= (n >> 2); ++i) {
        const int i1 = i + i - 1, i2 = 1 + i1, i3 = np3 - i2, i4 = 1 + i3;
        const float h1r = c1 * (data[i1] + data[i3]);
        const float h1i = c1 * (data[i2] - data[i4]);
        const float h2r = -c2 * (data[i2] + data[i4]);
        const float h2i = c2 * (data[i1] - data[i3]);
        const float r = static_cast<float>(wr), s = static_cast<float>(wi);
        data[i1] = h1r + r * h2r - s * h2i;
        data[i2] = h1i + r * h2i + s * h2r;
        data[i3] = h1r - r * h2r + s * h2i;
        data[i4] = -h1i + r * h2i + s * h2r;
        const double w = wr;
        wr = w * wpr - wi * wpi + wr;
        wi = wi * wpr + w * wpi + wi;
    }
    const float h1r = data[1];
    if (sign == 1) {
        data[1] = h1r + data[2];
        data[2] = h1r - data[2];
    } else {
        data[1] = c1 * (h1r + data[2]);
        data[2] = c1 * (h1r - data[2]);
        four1(data, n >> 1, -1);
    }
}
}
