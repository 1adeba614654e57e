/*
 * Turns FSK samples into bits and bits into FSK samples, changes sample rates by a ratio, and
 * shapes symbols into a modulated signal. An init call comes first: it copies the configuration
 * and resets the state, while filter and point tables stay the caller's and must outlive the
 * object. Phases, ring positions and counters live in the object, so a stream may be cut into
 * calls of different sizes. The demodulator, receive filter and shaper also own sample lines,
 * which their free functions release; the modulator allocates nothing.
 */
#include "lowspeed/fsk_filters.h"

#include "controller/os/sysdep.h"
#include "lowspeed/float_utils.h"

namespace
{

const double kTwoPi = 6.283185307179586;
const float kModulatorRate = 7200.0f;

// Raising n to 1 lets a configuration with no low-pass sections or no diagnostics still get a
// pointer, so the init functions can read null as out of memory.
float *allocateFloats(int n)
{
    if (n <= 0)
        n = 1;
    float *p = static_cast<float *>(sysdep_malloc(static_cast<unsigned long>(n) * sizeof(float)));
    return p;
}

void clear(float *p, int n)
{
    if (p)
        for (int i = 0; i < n; ++i)
            p[i] = 0;
}

// Takes the pointer by reference to null it, so the free functions can run after a partly failed
// init or a second time.
void release(float *&p)
{
    if (p)
        sysdep_free(p);
    p = nullptr;
}

} // namespace

extern "C" {

// ---- FSK demodulator -------------------------------------------------------------------

// The filters and taps are the caller's; the rest are the V.21 receiver's
// values at 7200 samples per second.
const FSD_CONFIG FSD_CFG = {nullptr, 0, 0, nullptr, 0, 0.005f, 0, 24, 160};

// A rejected configuration returns before d is touched. With DSP_KEEP_ARRAYS the arrays of the
// earlier init must already be long enough for the new taps, sections and diagnostics, since they
// are cleared to the new lengths. Otherwise the old pointers are overwritten, so call FSD_free
// first when d already owns arrays.
int FSD_init(FSD *d, const FSD_CONFIG *c, int allocate)
{
    if (!c->bandPass || c->bandPassTaps < 1 || c->delay < 0 || c->delay >= c->bandPassTaps ||
        c->samplesPerBit < 2 || c->lowPassSections < 0 || (c->lowPassSections && !c->lowPass) ||
        c->diagnostics < 0)
        return 0;
    if (allocate != DSP_KEEP_ARRAYS) {
        d->line = allocateFloats(c->bandPassTaps);
        d->lowPassState = allocateFloats(2 * c->lowPassSections);
        d->diagnostic = allocateFloats(c->diagnostics);
        if (!d->line || !d->lowPassState || !d->diagnostic) {
            FSD_free(d);
            return 0;
        }
    }
    d->cfg = *c;
    clear(d->line, c->bandPassTaps);
    clear(d->lowPassState, 2 * c->lowPassSections);
    clear(d->diagnostic, c->diagnostics);
    d->index = 0;
    d->diagnosticIndex = 0;
    d->bit = 0;
    d->counter = 0;
    d->disagreements = 0;
    d->timing = c->samplesPerBit / 2;
    return 1;
}

// Counts samples since the last output bit. A flip is accepted half a bit after the edge, and
// restarting the counter there puts the following repeats near mid-bit. With B = 24 and three
// equal bits starting at sample 0, output falls at 12, 36 and 60; the next edge at 72 is accepted
// at 84. A repeat that falls due on a disagreeing sample waits for an agreeing one or for the
// flip.
int bit_sync(FSD *d, uint32_t sliced, uint32_t *bits, int position)
{
    const int half = d->cfg.samplesPerBit / 2;
    ++d->counter;
    if (sliced != d->bit) {
        if (++d->disagreements >= half) {
            d->bit = sliced;
            bits[position++] = d->bit;
            d->timing =
                d->timing * 127 / 128 + static_cast<float>(d->counter - d->disagreements) / 128;
            d->counter = d->disagreements = 0;
        }
    } else if (d->counter >= d->cfg.samplesPerBit) {
        bits[position++] = d->bit;
        // A run without disagreements shows no edge, so it leaves the timing average alone.
        if (d->disagreements)
            d->timing =
                d->timing * 127 / 128 + static_cast<float>(d->counter - d->disagreements) / 128;
        d->counter = d->disagreements = 0;
    }
    return position;
}

int FSD_demodulate(FSD *d, const float *samples, uint32_t *bits, int n)
{
    const FSD_CONFIG &c = d->cfg;
    const int taps = c.bandPassTaps;
    int written = 0;
    for (int s = 0; s < n; ++s) {
        const float x = samples[s];
        d->line[d->index] = x;
        double y = 0;
        int j = d->index;
        // Walks back in time from the newest sample, so bandPass[0] weighs the current input.
        for (int k = 0; k < taps; ++k) {
            y += static_cast<double>(c.bandPass[k]) * d->line[j];
            if (--j < 0)
                j = taps - 1;
        }
        // The discriminator multiplies the band-passed signal by the raw input d samples back. One
        // wrap is enough because FSD_init requires the delay to be below the taps: with 32 taps,
        // index 2 and delay 6 give -4, hence 28.
        int delayed = d->index - c.delay;
        if (delayed < 0)
            delayed += taps;
        const float product = static_cast<float>(y) * d->line[delayed];
        if (++d->index >= taps)
            d->index = 0;
        const float z = QRK_iir_filt(product, c.lowPass, d->lowPassState, c.lowPassSections);
        if (c.diagnostics > 0) {
            d->diagnostic[d->diagnosticIndex] = z;
            if (++d->diagnosticIndex >= c.diagnostics)
                d->diagnosticIndex = 0;
        }
        // Inside the dead zone the sample counts as agreeing with the current bit. With FSD_CFG's
        // threshold and polarity, 0.005 or more decides 0, -0.005 or less decides 1.
        uint32_t sliced = d->bit;
        if (z >= c.threshold)
            sliced = static_cast<uint32_t>(c.polarity & 1);
        else if (z <= -c.threshold)
            sliced = static_cast<uint32_t>(1 - (c.polarity & 1));
        written = bit_sync(d, sliced, bits, written);
    }
    return written;
}

void FSD_free(FSD *d)
{
    release(d->line);
    release(d->lowPassState);
    release(d->diagnostic);
}

// ---- FSK modulator ---------------------------------------------------------------------

void FSM_init(FSM *m, const FSM_CONFIG *c)
{
    m->cfg = *c;
    // The limit of one sample either way matters to FSM_modulate, which corrects its running
    // fraction by at most 1 per bit.
    if (m->cfg.fractionalSamplesPerBit > 1)
        m->cfg.fractionalSamplesPerBit = 1;
    if (m->cfg.fractionalSamplesPerBit < -1)
        m->cfg.fractionalSamplesPerBit = -1;
    m->increment[0] = static_cast<float>(kTwoPi * c->frequency0 / kModulatorRate);
    m->increment[1] = static_cast<float>(kTwoPi * c->frequency1 / kModulatorRate);
    m->fraction = 0;
    m->phasor.phase = 0;
    m->phasor.increment = 0;
    m->phasor.cosine = m->phasor.sine = 0;
}

int FSM_modulate(FSM *m, const uint32_t *bits, float *out, int n)
{
    int written = 0;
    for (int b = 0; b < n; ++b) {
        // Only the increment changes at a bit boundary; the phase runs on, also across calls, so
        // the tone switches without a jump.
        m->phasor.increment = m->increment[bits[b] ? 1 : 0];
        m->fraction += m->cfg.fractionalSamplesPerBit;
        if (m->fraction > 1)
            m->fraction -= 1;
        else if (m->fraction < -1)
            m->fraction += 1;
        const int32_t length = FltutlTrunc32(m->cfg.wholeSamplesPerBit + m->fraction);
        for (int i = 0; i < length; ++i) {
            QRK_phasor(&m->phasor);
            out[written++] = m->cfg.amplitude * m->phasor.sine;
        }
    }
    return written;
}

// ---- receive filter --------------------------------------------------------------------

int MRF_init(MRF *f, const MRF_CONFIG *c, int allocate)
{
    if (c->interpolation < 1 || c->decimation < 1 || !c->coefficients || c->taps < c->interpolation)
        return 0;
    const int perPhase = c->taps / c->interpolation;
    if (allocate != DSP_KEEP_ARRAYS) {
        f->line = allocateFloats(perPhase);
        if (!f->line)
            return 0;
    } else if (perPhase > f->perPhase) {
        return 0; // the kept line is shorter
    }
    f->cfg = *c;
    // Records the length in use, not the length allocated: after a shorter configuration on a kept
    // line, a later longer one is refused even if it would fit. Taps beyond a whole multiple of
    // the phases are ignored.
    f->perPhase = perPhase;
    clear(f->line, perPhase);
    f->needed = 1;
    f->phase = 0;
    f->index = 0;
    return 1;
}

int MRF_filter(MRF *f, const float *in, float *out, int n)
{
    const int L = f->cfg.interpolation, M = f->cfg.decimation, K = f->perPhase;
    const float *c = f->cfg.coefficients;
    int written = 0;
    for (int s = 0; s < n; ++s) {
        if (++f->index >= K)
            f->index = 0;
        f->line[f->index] = in[s];
        --f->needed;
        // Runs once per output due from the current input. For L = 9 and M = 10, phases 0 to 7
        // each ask for one more input, and phase 8 goes to 18 and back to 0 asking for two, so 10
        // inputs give 9 outputs. When L exceeds M, needed can stay 0 and the same input yields
        // another output.
        while (f->needed <= 0) {
            double y = 0;
            int j = f->index;
            for (int k = 0; k < K; ++k) {
                y += static_cast<double>(c[f->phase + k * L]) * f->line[j];
                if (--j < 0)
                    j = K - 1;
            }
            out[written++] = static_cast<float>(y);
            f->needed = 0;
            f->phase += M;
            while (f->phase >= L) {
                f->phase -= L;
                ++f->needed;
            }
        }
    }
    return written;
}

void MRF_free(MRF *f)
{
    release(f->line);
}

// ---- pulse shaper ----------------------------------------------------------------------

int PPS_init(PPS *p, const PPS_CONFIG *c, int allocate)
{
    const float advance = c->step + c->fractionalStep;
    // Written as !(advance > 0) so that a step that is not a number is refused too. The point
    // tables are required only when symbols arrive as codes.
    if (c->phases < 1 || c->taps < c->phases || !c->cosineTable || !c->sineTable ||
        !(advance > 0) || c->step < 0 || (c->symbolCodes && (!c->inPhase || !c->quadrature)))
        return 0;
    const int perPhase = c->taps / c->phases;
    if (allocate != DSP_KEEP_ARRAYS) {
        p->lineI = allocateFloats(perPhase);
        p->lineQ = allocateFloats(perPhase);
        if (!p->lineI || !p->lineQ) {
            PPS_free(p);
            return 0;
        }
    } else if (perPhase > p->perPhase) {
        return 0;
    }
    p->cfg = *c;
    p->perPhase = perPhase;
    clear(p->lineI, perPhase);
    clear(p->lineQ, perPhase);
    p->wantSymbol = 1;
    p->accumulator = c->step;
    p->index = 0;
    return 1;
}

// Between calls wantSymbol is set, because the loop ends only when a further symbol is due; the
// last symbol's samples are thus all written first. The buffer's fill level is not consulted:
// asking for more symbols than its length goes round and reads some again.
int PPS_filter(PPS *p, SMC_BUFFER *buffer, float *out, int symbols)
{
    const PPS_CONFIG &c = p->cfg;
    const int L = c.phases, K = p->perPhase;
    if (buffer->length <= 0)
        return 0;
    if (buffer->position < 0 || buffer->position >= buffer->length)
        buffer->position = 0;
    int taken = 0, written = 0;
    for (;;) {
        if (p->wantSymbol) {
            if (taken == symbols)
                break;
            float i, q;
            const int pos = buffer->position;
            if (c.symbolCodes) {
                const int32_t code = buffer->index[pos];
                // The code indexes both point tables directly, so it must lie within them.
                i = c.inPhase[code];
                q = c.quadrature[code];
            } else {
                i = buffer->inPhase[pos];
                q = buffer->quadrature[pos];
            }
            buffer->position = pos + 1 >= buffer->length ? 0 : pos + 1;
            if (++p->index >= K)
                p->index = 0;
            p->lineI[p->index] = i;
            p->lineQ[p->index] = q;
            ++taken;
            p->wantSymbol = 0;
        }
        // The whole part of the accumulator picks the filter phase; the limits keep the table
        // index within the L interleaved phases.
        int q = FltutlTrunc32(p->accumulator);
        if (q < 0)
            q = 0;
        if (q >= L)
            q = L - 1;
        double s = 0, cq = 0;
        int j = p->index;
        for (int k = 0; k < K; ++k) {
            s += static_cast<double>(p->lineI[j]) * c.cosineTable[q + k * L];
            cq += static_cast<double>(p->lineQ[j]) * c.sineTable[q + k * L];
            if (--j < 0)
                j = K - 1;
        }
        // The tables already contain the carrier, so this difference is the modulated signal and
        // no separate mixer follows.
        out[written++] = static_cast<float>(c.gain * (s - cq));
        p->accumulator += c.step + c.fractionalStep;
        // The remainder carries into the next symbol. With L = 10 and a step of 3, the phases run
        // 3, 6, 9, then 2, 5, 8, then 1, 4, 7, then 0, 3, 6, 9: three or four samples a symbol.
        if (p->accumulator >= L) {
            p->accumulator -= L;
            p->wantSymbol = 1;
        }
    }
    return written;
}

void PPS_free(PPS *p)
{
    release(p->lineI);
    release(p->lineQ);
}

} // extern "C"
