// The polyphase rate converter and its two parameter tables.
#include "lowspeed/rate_conversion.h"

#include "controller/os/sysdep.h"
#include "lowspeed/float_utils.h"

namespace
{

struct Row {
    uint32_t in, out;
    int16_t phases, taps;
    float cutoff;
};

// In each row in x phases / out is a whole number, so the phase moves in whole steps and picks
// exact coefficients: 8000 to 9600 with 6 phases steps by 5. A new row must keep this, or the
// converter truncates a fractional phase.
const Row kModemTable[] = {
    {8000, 44000, 11, 53, 0.95f}, {44000, 8000, 2, 121, 0.95f}, {8000, 22000, 11, 41, 0.95f},
    {22000, 8000, 4, 73, 0.95f},  {8000, 16000, 2, 33, 0.95f},  {16000, 8000, 2, 53, 0.95f},
    {8000, 11000, 11, 33, 0.95f}, {11000, 8000, 8, 53, 0.95f},  {8000, 14000, 14, 33, 0.95f},
    {14000, 8000, 8, 53, 0.95f},  {8000, 18000, 9, 33, 0.95f},  {18000, 8000, 4, 53, 0.95f},
    {8000, 10000, 5, 33, 0.95f},  {10000, 8000, 4, 53, 0.95f},  {8000, 12000, 3, 33, 0.95f},
    {12000, 8000, 2, 53, 0.95f},  {8000, 20000, 5, 41, 0.95f},  {20000, 8000, 2, 73, 0.95f},
    {8000, 9600, 6, 37, 0.95f},   {9600, 8000, 5, 41, 0.95f},   {9600, 16000, 5, 45, 0.95f},
    {16000, 9600, 6, 69, 0.95f},  {8000, 48000, 6, 53, 0.95f},  {48000, 8000, 6, 53, 0.95f},
    {9600, 48000, 5, 64, 0.95f},  {48000, 9600, 5, 128, 0.95f},
};

// The rows with 100 phases have a fractional step (11025 to 44000 gives about 25.06), so the
// converter rounds the phase down to a stored one; the other rows step by whole phases.
const Row kAudioTable[] = {
    {8000, 44000, 11, 31, 0.9f},    {44000, 8000, 2, 31, 0.85f},    {16000, 44000, 11, 31, 0.9f},
    {44000, 16000, 4, 31, 0.8f},    {32000, 44000, 11, 31, 0.9f},   {44000, 32000, 8, 31, 0.8f},
    {48000, 44000, 11, 31, 0.8f},   {44000, 48000, 12, 51, 0.9f},   {11025, 44000, 100, 51, 0.9f},
    {44000, 11025, 100, 51, 0.8f},  {22050, 44000, 100, 51, 0.9f},  {44000, 22050, 100, 51, 0.8f},
    {44100, 44000, 100, 51, 0.8f},  {44100, 22000, 100, 31, 0.95f}, {44000, 44100, 100, 51, 0.9f},
    {22050, 22000, 100, 51, 0.95f}, {11025, 8000, 100, 31, 0.95f},  {22000, 11025, 100, 31, 0.95f},
};

const double kPi = 3.14159265358979323846;

// The last row of the pair wins.
const Row *find(const Row *table, int rows, uint32_t in, uint32_t out)
{
    const Row *found = nullptr;
    for (int i = 0; i < rows; ++i)
        if (table[i].in == in && table[i].out == out)
            found = &table[i];
    return found;
}

// Fills one Hamming-windowed sinc per phase, centred on tap M and shifted by j / P of an input.
// Storing each row backwards lets the converter walk coefficients and history upward together,
// oldest input first.
void computeCoefficients(RateConverter *c)
{
    const int P = c->phases, N = c->taps, M = (N - 1) / 2;
    // e stretches the sinc to suit the lower rate: 16000 to 8000 at 0.95 gives about 2.11, while
    // 8000 to 16000 gives about 1.05. Dividing by e below keeps the gain near 1.
    const double e = c->outRate >= c->inRate ? 1.0 / c->cutoff
                                             : (double)c->inRate / ((double)c->outRate * c->cutoff);
    for (int j = 0; j < P; ++j)
        for (int i = 0; i < N; ++i) {
            double h = ((double)j / P + (i - M)) * kPi;
            double x = h / e;
            double sinc = x == 0.0 ? 1.0 : fltutl_sin(x) / x;
            double window = M ? 0.54 + 0.46 * fltutl_cos(h / M) : 1.0;
            c->coef[j * N + (N - 1 - i)] = (float)(sinc * window / e);
        }
}

} // namespace

int rate_conversion_parameters(int selector, uint32_t inRate, uint32_t outRate, int32_t *phases,
                               int32_t *taps, float *cutoff)
{
    const Row *row =
        selector ? find(kModemTable, sizeof kModemTable / sizeof *kModemTable, inRate, outRate)
                 : find(kAudioTable, sizeof kAudioTable / sizeof *kAudioTable, inRate, outRate);
    if (row) {
        *phases = row->phases;
        *taps = row->taps;
        *cutoff = row->cutoff;
        return 1;
    }
    // Only the audio selector goes on to the defaults, and the zero test must come before the
    // remainder below. 48000 to 16000 divides evenly, so each output falls on an input and one
    // phase is enough; 8000 to 16000 gets 100.
    if (selector || !inRate || !outRate)
        return 0;
    *taps = 51;
    *phases = inRate % outRate == 0 ? 1 : 100;
    *cutoff = outRate < inRate ? 0.8f : 0.9f;
    return 1;
}

int rate_conversion_check_combination(int selector, uint32_t inRate, uint32_t outRate)
{
    int32_t p, t;
    float f;
    return rate_conversion_parameters(selector, inRate, outRate, &p, &t, &f) ? 0 : 1;
}

RateConverter *rate_conversion_create(int selector, uint32_t inRate, uint32_t outRate,
                                      int32_t maxBlock)
{
    int32_t phases, taps;
    float cutoff;
    if (maxBlock <= 0 || maxBlock > 65536 ||
        !rate_conversion_parameters(selector, inRate, outRate, &phases, &taps, &cutoff))
        return nullptr;
    RateConverter *c = (RateConverter *)sysdep_malloc(sizeof(RateConverter));
    if (!c)
        return nullptr;
    // The cleared block field marks the converter as not yet initialised; rate_conversion gives no
    // output until init sets it.
    sysdep_memset(c, 0, sizeof *c);
    c->inRate = (float)inRate;
    c->outRate = (float)outRate;
    c->phases = phases;
    c->taps = taps;
    c->cutoff = cutoff;
    c->maxBlock = maxBlock;
    c->selector = selector ? 1 : 0;
    c->history = (float *)sysdep_malloc((unsigned long)(maxBlock + taps) * sizeof(float));
    c->coef = (float *)sysdep_malloc((unsigned long)(phases * taps) * sizeof(float));
    if (!c->history || !c->coef) {
        rate_conversion_end(c);
        return nullptr;
    }
    return c;
}

int rate_conversion_init(RateConverter *c, int32_t block, uint32_t inRate, uint32_t outRate,
                         int selector, int32_t *outBlock)
{
    if (!c || block <= 0 || block > c->maxBlock || (float)inRate != c->inRate ||
        (float)outRate != c->outRate || (selector ? 1 : 0) != c->selector)
        return 0;
    // The product needs 64 bits: a block of 65536 at 96000 is about 6.3e9.
    uint64_t product = (uint64_t)block * outRate;
    int32_t out;
    // Modem blocks must map to whole outputs: 160 samples from 8000 to 9600 give exactly 192, and
    // the phase is back at 0 after the block. Audio blocks may vary by one output, hence the extra
    // place: 100 samples from 11025 to 44000 are 399.09, so 400.
    if (c->selector) {
        if (product % inRate)
            return 0;
        out = (int32_t)(product / inRate);
    } else {
        out = (int32_t)(product / inRate) + 1;
    }
    c->block = block;
    c->outBlock = out;
    c->step = (float)((double)inRate * c->phases / outRate);
    computeCoefficients(c);
    sysdep_memset(c->history, 0, (unsigned long)(c->maxBlock + c->taps) * sizeof(float));
    c->phase = 0;
    c->position = 0;
    c->lastCount = 0;
    if (outBlock)
        *outBlock = out;
    return 1;
}

int32_t rate_conversion(const float *in, float *out, RateConverter *c, int32_t *count)
{
    if (!c || !c->block) {
        if (count)
            *count = 0;
        return 0;
    }
    const int N = c->taps, block = c->block, P = c->phases;
    // The sum runs over a multiple of four taps: 52 of 53, leaving out the coefficient of the
    // newest input in the window.
    const int dot = N & ~3;
    float *h = c->history;
    for (int i = 0; i < block; ++i)
        h[N + i] = in[i];
    int32_t n = 0;
    // Each output takes its samples from position on and the coefficient row of the current phase;
    // phase overflow then moves position forward. From 8000 to 9600 (6 phases, step 5) the phases
    // run 0, 5, 4, 3, 2, 1 at positions 0, 0, 1, 2, 3, 4: six outputs for five inputs.
    while (c->position < block && n < c->outBlock) {
        int j = (int)c->phase;
        if (j >= P)
            j = P - 1;
        const float *k = c->coef + j * N;
        const float *x = h + c->position;
        float acc = 0;
        for (int i = 0; i < dot; ++i)
            acc += k[i] * x[i];
        out[n++] = acc;
        c->phase += c->step;
        while (c->phase >= (float)P) {
            c->phase -= (float)P;
            ++c->position;
        }
    }
    // A large step can carry position past the block's end, and the excess counts in the next
    // call. The copy after this must run upward, because source and destination overlap when the
    // block is shorter than the taps.
    if (c->position >= block)
        c->position -= block;
    // The last taps inputs stay for the next block.
    for (int i = 0; i < N; ++i)
        h[i] = h[block + i];
    c->lastCount = n;
    if (count)
        *count = n;
    return n;
}

void rate_conversion_end(RateConverter *c)
{
    if (!c)
        return;
    sysdep_free(c->coef);
    sysdep_free(c->history);
    sysdep_free(c);
}

RateConverter *mmx_rate_conversion_create(int, uint32_t, uint32_t, int32_t)
{
    return nullptr;
}

int mmx_rate_conversion_init(RateConverter *, int32_t, uint32_t, uint32_t, int, int32_t *)
{
    return 0;
}

int32_t mmx_rate_conversion(const float *, float *, RateConverter *, int32_t *count)
{
    if (count)
        *count = 0;
    return 0;
}

void mmx_rate_conversion_end(RateConverter *) {}
