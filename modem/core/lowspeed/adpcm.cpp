#include "lowspeed/adpcm.h"

namespace
{

// One row of tables per width (2, 3, 4 bits).
struct AdpcmRow {
    int bits;
    const int16_t *mul;  // step multipliers, x / 8192
    const int16_t *zeta; // reconstruction levels, x / 8192 of the step
    const int16_t *cdx;  // decision levels
    int levels;          // decision levels in use
    int16_t largestStep;
    uint16_t silenceWord;
};

const int16_t kMul2[4] = {13107, 6554, 6554, 13107};
const int16_t kZeta2[4] = {-12370, -3709, 3709, 12370};
const int16_t kCdx2[1] = {8041};
const int16_t kMul3[8] = {14336, 10240, 7373, 7373, 7373, 7373, 10240, 14336};
const int16_t kZeta3[8] = {-17629, -11010, -6193, -2008, 2008, 6193, 11010, 17629};
const int16_t kCdx3[3] = {4101, 8602, 14320};
const int16_t kMul4[16] = {19661, 16384, 13107, 9830, 7373, 7373,  7373,  7373,
                           7373,  7373,  7373,  7373, 9830, 13107, 16384, 19661};
// The fourteenth level is 13255 against the third's -13271: the format's
// own value, kept so that streams decode as they always have.
const int16_t kZeta4[16] = {-22389, -16949, -13271, -10289, -7720, -5381, -3179, -1052,
                            1052,   3179,   5381,   7720,   10289, 13255, 16949, 22389};
const int16_t kCdx4[7] = {2115, 4280, 6550, 9003, 11772, 15106, 19670};

const AdpcmRow kRows[3] = {
    {2, kMul2, kZeta2, kCdx2, 1, 21700, ADPCM_SILENCE_2BIT},
    {3, kMul3, kZeta3, kCdx3, 3, 15226, ADPCM_SILENCE_3BIT},
    {4, kMul4, kZeta4, kCdx4, 7, 11989, ADPCM_SILENCE_4BIT},
};

const int16_t kSmallestStep = 31;
const int32_t kPoleFactor = 26214; // of the last sample, in the 16.16 estimate
const int32_t kLeak = 64226;       // x / 65536 per update
const int16_t kSignalStep = 393;   // the two signal-estimate coefficients
const int16_t kDifferenceStep = 197;

// The module's one codec state.
struct AdpcmState {
    int16_t pz[8];
    int16_t qdata[8];
    int k;
    int16_t step;
    int16_t lastOutput;
    int16_t lastInput;
    int16_t lastDifference;
    const AdpcmRow *row;
} codec = {{0}, {0}, 0, kSmallestStep, 0, 0, 0, &kRows[2]};

int32_t s16(int64_t v)
{
    return v < -32768 ? -32768 : v > 32767 ? 32767 : static_cast<int32_t>(v);
}

int64_t s32(int64_t v)
{
    const int64_t lo = -2147483647LL - 1, hi = 2147483647LL;
    return v < lo ? lo : v > hi ? hi : v;
}

// a * b / 32768, rounded, halves up.
int32_t mulRound(int32_t a, int32_t b)
{
    return static_cast<int32_t>((static_cast<int64_t>(a) * b + 16384) >> 15);
}

// a * b / 8192 with saturation: steps and levels are fractions of 8192.
int16_t scale(int32_t a, int32_t b)
{
    return static_cast<int16_t>(s16(4 * static_cast<int64_t>(mulRound(a, b))));
}

const AdpcmRow *rowFor(int bits)
{
    return bits == 2 ? &kRows[0] : bits == 3 ? &kRows[1] : &kRows[2];
}

void restart(int bits, bool keepCoefficients)
{
    for (int i = 0; i < 8; ++i) {
        if (!keepCoefficients)
            codec.pz[i] = 0;
        codec.qdata[i] = 0;
    }
    codec.k = 0;
    codec.lastOutput = 0;
    codec.lastDifference = 0;
    codec.step = kSmallestStep;
    codec.row = rowFor(bits);
}

// The prediction in 16.16 with the quantised difference d in front.
int32_t predict(int32_t d)
{
    int64_t s = static_cast<int64_t>(d) * 65536;
    for (int i = 0, j = codec.k; i < 8; ++i, j = (j + 1) & 7)
        s = s32(s + static_cast<int64_t>(codec.pz[i]) * codec.qdata[j] * 2);
    return static_cast<int32_t>(s);
}

// Sign-sign update of the coefficients with a leak.
void adapt(int16_t q)
{
    for (int i = 0, j = codec.k; i < 8; ++i, j = (j + 1) & 7) {
        int32_t x = static_cast<int32_t>((static_cast<int64_t>(codec.pz[i]) * kLeak + 32768) >> 16);
        const int32_t t = mulRound(q, codec.qdata[j]);
        const int32_t delta = i < 2 ? kSignalStep : kDifferenceStep;
        x += t < 0 ? -delta : delta;
        codec.pz[i] = static_cast<int16_t>(s16(x));
    }
}

int16_t nextStep(int code)
{
    int32_t y = scale(codec.step, codec.row->mul[code]);
    if (y < kSmallestStep)
        y = kSmallestStep;
    if (y > codec.row->largestStep)
        y = codec.row->largestStep;
    return static_cast<int16_t>(y);
}

// Stores the newest signal estimate and quantised difference.
void push(int16_t estimate, int16_t q)
{
    codec.k = (codec.k + 7) & 7;
    codec.qdata[codec.k] = estimate;
    codec.qdata[(codec.k + 2) & 7] = q;
    codec.lastDifference = q;
}

int encodeOne(int16_t v)
{
    const AdpcmRow &row = *codec.row;
    const int64_t s = predict(0);
    const int32_t z = static_cast<int32_t>(s >> 16);
    const int32_t p =
        static_cast<int32_t>(s32(s + static_cast<int64_t>(codec.lastInput) * kPoleFactor) >> 16);
    const int32_t e = s16(static_cast<int64_t>(p) - v);
    const int32_t m = e < 0 ? -e : e;
    codec.lastInput = v;
    int i = 0;
    while (i < row.levels && scale(row.cdx[i], codec.step) <= m)
        ++i;
    // e > 0: the sample lies below the estimate.
    const int code = e > 0 ? row.levels - i : row.levels + 1 + i;
    const int16_t y = nextStep(code);
    const int16_t q = scale(row.zeta[code], codec.step);
    adapt(q);
    push(static_cast<int16_t>(s16(static_cast<int64_t>(z) + q)), q);
    codec.step = y;
    return code;
}

int16_t decodeOne(int code)
{
    const int16_t y = nextStep(code);
    const int16_t q = scale(codec.row->zeta[code], codec.step);
    const int64_t s = predict(q);
    const int16_t h = static_cast<int16_t>(s16(s >> 16));
    const int16_t out =
        static_cast<int16_t>(s32(s + static_cast<int64_t>(codec.lastOutput) * kPoleFactor) >> 16);
    codec.lastOutput = out;
    adapt(q);
    push(h, q);
    codec.step = y;
    return out;
}

} // namespace

extern "C" {

void init_pcm2rockwell(int bits)
{
    restart(bits, false);
}

void init_rockwell2pcm(int bits)
{
    restart(bits, false);
}

int pcm2rockwell(int bits, const int16_t *samples, int count, uint16_t *words, int)
{
    const int width = rowFor(bits)->bits;
    const int perWord = 16 / width;
    int written = 0, used = 0;
    uint32_t word = 0;
    for (int n = 0; n < count; ++n) {
        word |= static_cast<uint32_t>(encodeOne(samples[n])) << (used * width);
        if (++used == perWord) {
            words[written++] = static_cast<uint16_t>(word);
            word = 0;
            used = 0;
        }
    }
    if (used)
        words[written++] = static_cast<uint16_t>(word);
    return written;
}

int rockwell2pcm(int bits, const uint16_t *words, int wordCount, int16_t *samples, int limit)
{
    const int width = rowFor(bits)->bits;
    const int perWord = 16 / width;
    const uint32_t mask = (1u << width) - 1;
    int out = 0;
    for (int w = 0; w < wordCount; ++w) {
        if (words[w] == rowFor(bits)->silenceWord) {
            // A marker with no count after it ends the stream.
            if (++w >= wordCount)
                break;
            for (uint32_t n = words[w]; n > 0 && out < limit; --n)
                samples[out++] = 0;
            restart(bits, true);
            continue;
        }
        for (int c = 0; c < perWord && out < limit; ++c)
            samples[out++] = decodeOne(static_cast<int>((words[w] >> (c * width)) & mask));
    }
    return out;
}
}
