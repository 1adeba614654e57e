/*
 * Resamples a received signal so that its samples follow the symbol clock, using a loop that
 * steers a polyphase interpolator. SRE_recover stores inputs in a ring and calls output, which
 * interpolates one sample and lets extract_baud isolate the symbol-rate component. That component
 * is correlated with cosine and sine tables, and after blocksPerDecision symbols phs_adj turns the
 * sums into a shift of phase. The new phase decides whether SRE_recover skips an input or repeats
 * an output. SRE_init must succeed first; the state then runs on from block to block.
 */
#include "lowspeed/timing.h"

#include "controller/os/sysdep.h"
#include "lowspeed/qrk.h"

extern "C" {

// Entries 0 to 3 set two resonators of pole radius sqrt(0.98444) = 0.9922. 2 * 0.9922 * cos(45
// deg) = 1.403 and cos(75 deg) gives 0.5136, so at 7200 Hz they sit at 900 and 1500 Hz, one symbol
// rate (7200 / 12 = 600) apart. Entries 4 to 7 are r cos and r sin of the same angles and must
// change with them.
const float SREv22_XB_COFFS_FC1200[11] = {-1.40316498f,  0.984435976f, -0.513593972f, 0.984435976f,
                                          0.701582491f,  0.701582491f, 0.256796986f,  0.958379507f,
                                          0.0605468787f, 1.62379801f,  0.87890619f};
const float SREv22_XB_COFFS_FC2400[11] = {0.513593972f,  0.984435976f, 1.40316498f,   0.984435976f,
                                          -0.256796986f, 0.958379507f, -0.701582491f, 0.701582491f,
                                          0.0605468787f, 1.62379801f,  0.87890619f};
const float SREv32_XB_COFFS[11] = {-1.71851897f,  0.984435976f, 1.71851897f,   0.984435976f,
                                   0.859259486f,  0.49609381f,  -0.859259605f, 0.49609381f,
                                   0.0605468787f, -0.9375f,     0.87890619f};
const float SREv22_PLL_K1[3] = {0.0231324099f, 0.0232677497f, 0.0232677497f};
const float SREv22_PLL_K2[3] = {0.0f, 0.000135347102f, 0.000135347102f};
const float SREv32_PLL_K1[3] = {0.0231324099f, 0.0232677497f, 0.0232677497f};
const float SREv32_PLL_K2[3] = {0.0f, 0.000135347102f, 0.000135347102f};

// 270 taps over 10 phases give a history of 27 samples. A decision spans 3 * 12 = 36 outputs in
// coarse tracking and 12 * 12 = 144 in fine.
const SRE_CONFIG SREv22_CFG = {12,
                               3,
                               12,
                               64,
                               270,
                               0,
                               SREv22_COFFS,
                               SREv22_XB_COFFS_FC1200,
                               SREv22_xCLOCK,
                               SREv22_yCLOCK,
                               SREv22_PLL_K1,
                               SREv22_PLL_K2,
                               0.065f,
                               0.005f,
                               0.5f,
                               0.001f,
                               0};
const SRE_CONFIG SREv32_CFG = {3,
                               3,
                               16,
                               48,
                               180,
                               0,
                               SREv32_COFFS,
                               SREv32_XB_COFFS,
                               SREv32_xCLOCK,
                               SREv32_yCLOCK,
                               SREv32_PLL_K1,
                               SREv32_PLL_K2,
                               0.00001f,
                               0.000001f,
                               0.3f,
                               0.001f,
                               0};

} // extern "C"

namespace
{

float *allocateFloats(int n)
{
    return static_cast<float *>(sysdep_malloc(static_cast<unsigned long>(n) * sizeof(float)));
}

// Nulls the caller's pointer, so SRE_free can run on a partly allocated record or run twice.
void release(float *&p)
{
    if (p)
        sysdep_free(p);
    p = nullptr;
}

void clear(float *p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = 0;
}

float magnitude(float v)
{
    return v < 0 ? -v : v;
}

} // namespace

// The configuration is checked before the record is touched. A fresh allocation overwrites the
// array pointers without freeing them, so a record that holds arrays goes through SRE_free first.
int SRE_init(SRE *t, const SRE_CONFIG *c, int allocate)
{
    if (c->blockLength < 1 || c->coarseBlocks < 1 || c->fineBlocks < 1 || c->taps < 10 ||
        !c->prototype || !c->bandEdge || !c->xClock || !c->yClock || !c->k1 || !c->k2)
        return 0;
    if (allocate == SRE_KEEP_ARRAYS) {
        // The history was sized from the same tap count, so a count that fits taps fits it too.
        if (!t->taps || c->taps > t->allocatedTaps)
            return 0;
    } else {
        t->taps = allocateFloats(c->taps);
        t->history = allocateFloats(c->taps / 10);
        t->z = allocateFloats(6);
        if (!t->taps || !t->history || !t->z) {
            SRE_free(t);
            return 0;
        }
        t->allocatedTaps = c->taps;
    }
    if (c != &t->cfg)
        t->cfg = *c;
    t->state = 0;
    t->locked = 0;
    t->coarse = 1;
    t->trackingEnable = 1;
    t->historyLength = static_cast<int16_t>(c->taps / 10);
    t->writeIndex = 0;
    t->phase = 0;
    t->blocksPerDecision = c->coarseBlocks;
    t->acquired = 0;
    t->blocks = 0;
    t->position = 0;
    t->needed = 1;
    t->integrator = 0;
    t->smoothedError = 0;
    t->energy = 0;
    t->cosinePart = 0;
    t->sinePart = 0;
    t->fraction = 0;
    for (int i = 0; i < c->taps; ++i)
        t->taps[i] = c->prototype[i];
    clear(t->history, t->historyLength);
    clear(t->z, 6);
    return 1;
}

void SRE_free(SRE *t)
{
    release(t->z);
    release(t->history);
    release(t->taps);
    t->allocatedTaps = 0;
}

float extract_baud(SRE *t, float x)
{
    const float *b = t->cfg.bandEdge;
    float *z = t->z;
    // The old states are copied because z is overwritten as the outputs form, while the product
    // below still needs them.
    const float z0 = z[0], z2 = z[2], z4 = z[4], z5 = z[5];
    const float y1 = x - b[0] * z0 - b[1] * z[1];
    z[1] = z0;
    z[0] = y1;
    const float y2 = x - b[2] * z2 - b[3] * z[3];
    z[3] = z2;
    z[2] = y2;
    // For each resonator, y - r cos * z and r sin * z are the in-phase and quadrature parts;
    // adding the two products keeps the difference frequency, which is the symbol rate. b[9] and
    // b[10] resonate there with radius 0.9375: 2 * 0.9375 * cos(30 deg) = 1.6238 for 12 samples
    // per symbol.
    const float w = b[9] * z4 +
                    b[8] * (b[5] * z0 * b[7] * z2 + (y1 - b[4] * z0) * (y2 - b[6] * z2)) -
                    b[10] * z5;
    z[5] = z4;
    z[4] = w;
    return w - z5;
}

void phs_adj(SRE *t)
{
    const SRE_CONFIG &c = t->cfg;
    float ignored;
    float a = QRK_atan(t->sinePart, t->cosinePart, &ignored);
    // Folding takes the shorter way round: 1.5 pi becomes -0.5 pi, an error of -3 samples in a
    // block of 12 rather than +9.
    if (a > 3.14159265358979f)
        a -= 6.28318530718f;
    const float e = a * 0.159154943092f * c.blockLength;
    t->smoothedError = 0.9375f * t->smoothedError + 0.0625f * e;
    if (!t->trackingEnable)
        return;
    // With acquisition 64, decisions 1 to 64 use state 0 and the 65th state 1, each starting from
    // a cleared integrator. The thresholds apply from the 66th on.
    if (t->acquired <= c.acquisition) {
        t->state = t->acquired == c.acquisition ? 1 : 0;
        t->integrator = 0;
        ++t->acquired;
    } else {
        const float smoothed = magnitude(t->smoothedError);
        if (smoothed >= c.leaveFine && t->state == 2) {
            t->state = 1;
            t->blocksPerDecision = c.coarseBlocks;
            // The integrator is a correction per decision, so it scales with the decision
            // interval: 3 / 12 here for V.22, and 12 / 3 on entering fine tracking.
            t->integrator *= static_cast<float>(c.coarseBlocks) / c.fineBlocks;
        }
        if (smoothed <= c.enterFine && t->state == 1) {
            t->state = 2;
            t->blocksPerDecision = c.fineBlocks;
            t->coarse = 0;
            t->integrator *= static_cast<float>(c.fineBlocks) / c.coarseBlocks;
        }
    }
    // m counts tenths of a sample, one per filter phase. An error of 3 samples in state 0 gives
    // -10 * 3 * 0.02313 = -0.69; from fraction 0 this becomes phase - 1 and fraction 0.31.
    float m = -10 * (e * c.k1[t->state] + t->integrator);
    t->integrator += e * c.k2[t->state];
    // The limits keep phase within -9 to 19, so that output can fold it back to 0 to 9 with needed
    // at 0, 1 or 2.
    if (m < -9)
        m = -9;
    if (m > 10)
        m = 10;
    const int whole = static_cast<int>(m);
    t->phase = static_cast<int16_t>(t->phase + whole);
    t->fraction += m - static_cast<float>(whole);
    if (t->fraction < 0) {
        --t->phase;
        t->fraction += 1;
    } else if (t->fraction > 1) {
        ++t->phase;
        t->fraction -= 1;
    }
    if (t->state == 2) {
        // Blending neighbouring phases makes fraction 0.3 act as phase + 0.3. The last pass reads
        // prototype[taps], hence the extra prototype entry.
        const float f = t->fraction;
        for (int i = 0; i < c.taps; ++i)
            t->taps[i] = (1 - f) * c.prototype[i] + f * c.prototype[i + 1];
    }
}

namespace
{

// Takes every tenth tap from phase on, newest sample first. With phase at most 9 the highest index
// is 10 * historyLength - 1, inside taps.
float interpolate(const SRE *t)
{
    float sum = 0;
    int index = t->writeIndex;
    const float *taps = t->taps + t->phase;
    for (int k = 0; k < t->historyLength; ++k) {
        sum += taps[10 * k] * t->history[index];
        index = index == 0 ? t->historyLength - 1 : index - 1;
    }
    return sum;
}

float output(SRE *t)
{
    const SRE_CONFIG &c = t->cfg;
    const float y = interpolate(t);
    const float s = extract_baud(t, y);
    t->cosinePart += s * c.xClock[t->position];
    t->sinePart -= s * c.yClock[t->position];
    ++t->position;
    t->energy = 0.9375f * t->energy + 0.0625f * magnitude(s);
    if (t->position >= c.blockLength) {
        t->position = 0;
        if (++t->blocks >= t->blocksPerDecision) {
            // Energy between lockOff and lockOn leaves locked as it was, so a level near one
            // threshold does not toggle it.
            if (t->energy >= c.lockOn)
                t->locked = 1;
            if (t->energy <= c.lockOff) {
                t->locked = 0;
                t->coarse = 1;
                t->smoothedError = 0;
                t->blocksPerDecision = c.coarseBlocks;
                t->acquired = 0;
            }
            if (t->locked)
                phs_adj(t);
            t->blocks = 0;
            t->cosinePart = 0;
            t->sinePart = 0;
        }
    }
    // Phase 7 moved by +5 gives 22: phase 2 after two more inputs. Phase 2 moved by -5 gives 7
    // with needed 0: another output from the same history.
    int phase = t->phase + 10;
    int needed = 0;
    while (phase > 9) {
        phase -= 10;
        ++needed;
    }
    t->phase = static_cast<int16_t>(phase);
    t->needed = static_cast<int16_t>(needed);
    return y;
}

} // namespace

int SRE_recover(SRE *t, const float *in, float *out, int n)
{
    const int limit = n + 2;
    int written = 0;
    for (int i = 0; i < n; ++i) {
        if (++t->writeIndex >= t->historyLength)
            t->writeIndex = 0;
        t->history[t->writeIndex] = in[i];
        // needed outlives the call, so a skip due at the end of one block is taken from the next.
        if (t->needed > 1) {
            --t->needed;
            continue;
        }
        do {
            const float y = output(t);
            if (written < limit)
                out[written++] = y;
            // Ends the loop once out is full, since needed 0 would otherwise ask for another
            // output without new input.
            if (t->needed == 0 && written >= limit)
                t->needed = 1;
        } while (t->needed == 0);
    }
    return written;
}
