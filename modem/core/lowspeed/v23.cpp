// The V.23 pump: the forward side sends the 1200 bit/s channel (1300 Hz
// mark, 2100 Hz space) and receives the 75 bit/s backward channel (390 Hz
// mark, 450 Hz space); the backward side the reverse.  The forward side
// may begin with 3 s of 2100 Hz answer tone, during which the backward
// side is silent.
//
// Contexts: create and delete in the pump manager; V23ModemMain on the
// sample path, inside the period's float section.
#include "controller/country/country.h"
#include "controller/os/sysdep.h"
#include "controller/stream/strm_services.h"
#include "lowspeed/float_utils.h"
#include "lowspeed/fsk_tables.h"
#include "lowspeed/k56fir.h"
#include "lowspeed/lowspeed_pumps.h"
#include "lowspeed/qrk.h"
#include "lowspeed/v23_fsd.h"

namespace
{

enum {
    kBlockMost = 160,
    kForwardBitsMost = 25, // delivered per block
    kDetectOpen = 10,
    kDetectStep = 5,
    kDetectLocked = 11,
    kDropBlocksPerS10 = 5, // blocks of energy drop per tenth of a second of S10
    kStartupBlocks = 10,   // qualifying blocks of the backward channel's start-up
    kBlocksPerS7 = 50,
    kQuarters = 12,
    kSRegisterNoAnswer = 7
};

enum V23Result { V23_BITS = 0, V23_NOT_SYNCHRONISED = 1, V23_CARRIER_LOST = 2 };

const float kTwoPi = 6.28318530717959f;
const float kGainTarget = 25.45f; // sum of |x| over 144 samples at 7200 Hz
const float kBackwardGainTarget = 25.45f * 160 / 144;
const float kDropLevel = 0.01f; // mean square
const float kDetectRatio = 0.3f;
const float kMarkShare = 0.3f;

const int32_t kForwardBitSamples[3] = {7, 7, 6};
const int32_t kBackwardBitSamples[3] = {107, 107, 106};
// Quarters of the 75 bit/s bit (106.67 samples), three bits per cycle.
const int32_t block_size_table[kQuarters] = {26, 27, 26, 27, 27, 27, 26, 27, 27, 27, 26, 27};

struct V23Transmitter {
    const int32_t *bitSamples;
    int32_t entry;
    float frequency[2]; // cycles per sample for 0 and 1
    float phase;        // cycles, in [0, 1]
    int32_t left;       // samples left in the current bit
    uint32_t bit;       // the current bit, carried over a block end
};

struct V23ForwardReceiver {
    float dcIn, dcOut;
    float detectorState[2];
    uint32_t detection; // 0 … 11
    K56FIR *band;
    MRF resampler;
    float gain;
    uint32_t dropBlocks;
    V23_FSD fsd;
};

struct V23BackwardReceiver {
    uint32_t qualifying;
    uint32_t blocks;
    float gain;
    float energy;
    float markState[4], spaceState[4];
    float markEnergy, spaceEnergy;
    int32_t quarter;     // index into block_size_table
    int32_t quarterLeft; // samples left in it
    int32_t hold;
    uint32_t bit;
};

} // namespace

struct V23Modem {
    uint32_t forward;
    V23Transmitter tx;
    V23ForwardReceiver *forwardRx;   // on the backward side
    V23BackwardReceiver *backwardRx; // on the forward side
    float toneStep, tonePhase;
    uint32_t toneSamples, toneLength;
    uint32_t dataPhase;
};

namespace
{

void initTransmitter(V23Transmitter *t, uint32_t forward, float rate)
{
    t->bitSamples = forward ? kForwardBitSamples : kBackwardBitSamples;
    t->entry = 0;
    t->frequency[1] = (forward ? 1300.0f : 390.0f) / rate;
    t->frequency[0] = (forward ? 2100.0f : 450.0f) / rate;
    t->phase = 0;
    t->left = 0;
    t->bit = 1;
}

// Samples of the bits; a bit cut by the block end goes on in the next
// block.  Without bits to send the line idles at mark.  Answers the bits
// taken.
uint32_t v23_tx_progress(V23Transmitter *t, const uint32_t *bits, uint32_t count, float *out,
                         uint32_t n)
{
    uint32_t used = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (t->left <= 0) {
            t->bit = used < count ? (bits[used++] ? 1u : 0u) : 1u;
            t->left = t->bitSamples[t->entry];
            if (++t->entry >= 3)
                t->entry = 0;
        }
        out[i] = static_cast<float>(fltutl_sin(kTwoPi * t->phase));
        t->phase += t->frequency[t->bit];
        if (t->phase >= 1)
            t->phase -= 1;
        --t->left;
    }
    return used;
}

void resetForward(V23ForwardReceiver *r)
{
    r->dcIn = r->dcOut = 0;
    r->detectorState[0] = r->detectorState[1] = 0;
    r->detection = 0;
    k56fir_reset(r->band);
    V23_MRF_init(&r->resampler, DSP_KEEP_ARRAYS);
    r->gain = 1;
    r->dropBlocks = 0;
    V23_FSD_init(&r->fsd);
}

void resetBackward(V23BackwardReceiver *r)
{
    sysdep_memset(r, 0, sizeof(*r));
    r->gain = 1;
    r->quarterLeft = block_size_table[0];
    r->hold = 3;
    r->bit = 1;
}

int32_t V23_FSD_demodulate(V23ForwardReceiver *r, const float *samples, int n, uint32_t *bits)
{
    int32_t count = 0;
    for (int i = 0; i < n; ++i) {
        uint32_t bit;
        const float z = V23_FSD_discriminate(&r->fsd, samples[i]);
        if (V23_FSD_decide(&r->fsd, z, &bit) && count < kForwardBitsMost)
            bits[count++] = bit;
    }
    return count;
}

float absSum(const float *x, int n)
{
    float s = 0;
    for (int i = 0; i < n; ++i)
        s += x[i] < 0 ? -x[i] : x[i];
    return s;
}

float V23_MTD_detect(V23ForwardReceiver *r, const float *x, int n)
{
    float energy = 0, band = 0;
    for (int i = 0; i < n; ++i) {
        const float y = QRK_iir_filt(0.95f * x[i], V23_MTD_BPF, r->detectorState, 1);
        energy += x[i] * x[i];
        band += y * y;
    }
    return energy > 0 ? band / energy : 0;
}

int v23_rx_progress(V23ForwardReceiver *r, const float *in, int n, uint32_t *bits,
                    uint32_t *bitCount)
{
    *bitCount = 0;
    float x[kBlockMost];
    for (int i = 0; i < n; ++i) {
        r->dcOut = 0.95f * r->dcOut + in[i] - r->dcIn;
        r->dcIn = in[i];
        x[i] = r->dcOut;
    }
    if (r->detection <= 9 && V23_MTD_detect(r, x, n) >= kDetectRatio)
        r->detection += kDetectStep;
    k56fir_progress(r->band, x, n);
    float y[V23_MRF_OUT_MAX];
    const int m = V23_MRF_filter(&r->resampler, x, n, y);
    if (r->detection <= 10) {
        const float s = absSum(y, m);
        r->gain = (r->gain + kGainTarget / (s > 0 ? s : 1e-9f)) / 2;
    }
    float power = 0;
    for (int i = 0; i < m; ++i) {
        y[i] *= r->gain;
        power += y[i] * y[i];
    }
    if (r->detection < kDetectOpen)
        return V23_NOT_SYNCHRONISED;
    r->detection = kDetectLocked;
    if (m > 0 && power / m < kDropLevel) {
        const uint32_t limit =
            kDropBlocksPerS10 * static_cast<uint32_t>(GetNoCarrierDisconnectTime());
        if (++r->dropBlocks >= limit)
            return V23_CARRIER_LOST;
        // The discriminator keeps its state; nothing comes out of a drop.
        V23_FSD_demodulate(r, y, m, bits);
        return V23_BITS;
    }
    r->dropBlocks = 0;
    *bitCount = static_cast<uint32_t>(V23_FSD_demodulate(r, y, m, bits));
    return V23_BITS;
}

int BwChDem_Progress(V23BackwardReceiver *r, const float *in, int n, uint32_t *bits,
                     uint32_t *bitCount)
{
    *bitCount = 0;
    float x[kBlockMost];
    if (r->qualifying < kStartupBlocks) {
        const int s7 = QRBMDM_GetSRegister(0, kSRegisterNoAnswer);
        if (++r->blocks > static_cast<uint32_t>(s7 > 0 ? s7 : 0) * kBlocksPerS7)
            return V23_CARRIER_LOST;
        float energy = 0, mark = 0;
        for (int i = 0; i < n; ++i) {
            const float m = QRK_iir_filt(in[i], Mark_Coefs, r->markState, 2);
            QRK_iir_filt(in[i], Space_Coefs, r->spaceState, 2);
            energy += in[i] * in[i];
            mark += m * m;
        }
        if (energy > 0 && mark > kMarkShare * energy) {
            const float s = absSum(in, n);
            r->gain = (r->gain + kBackwardGainTarget / (s > 0 ? s : 1e-9f)) / 2;
            ++r->qualifying;
        }
        return V23_NOT_SYNCHRONISED;
    }
    float energy = 0;
    for (int i = 0; i < n; ++i) {
        x[i] = in[i] * r->gain;
        energy += x[i] * x[i];
    }
    r->energy = 0.15f * r->energy + 0.85f * energy;
    if (n > 0 && r->energy / n < kDropLevel)
        return V23_CARRIER_LOST;
    uint32_t count = 0;
    for (int i = 0; i < n; ++i) {
        const float m = QRK_iir_filt(x[i], Mark_Coefs, r->markState, 2);
        const float s = QRK_iir_filt(x[i], Space_Coefs, r->spaceState, 2);
        r->markEnergy += m * m;
        r->spaceEnergy += s * s;
        if (--r->quarterLeft > 0)
            continue;
        if (++r->quarter >= kQuarters)
            r->quarter = 0;
        r->quarterLeft = block_size_table[r->quarter];
        const uint32_t bit = r->markEnergy >= r->spaceEnergy ? 1u : 0u;
        r->markEnergy = r->spaceEnergy = 0;
        if (bit != r->bit) {
            r->bit = bit;
            r->hold = 2;
        }
        if (r->hold == 0) {
            if (count < 2)
                bits[count++] = r->bit;
            r->hold = 3;
        } else {
            --r->hold;
        }
    }
    *bitCount = count;
    return V23_BITS;
}

void freeHalves(V23Modem *m)
{
    if (m->forwardRx) {
        if (m->forwardRx->band)
            k56fir_delete(m->forwardRx->band);
        MRF_free(&m->forwardRx->resampler);
        sysdep_free(m->forwardRx);
        m->forwardRx = nullptr;
    }
    if (m->backwardRx) {
        sysdep_free(m->backwardRx);
        m->backwardRx = nullptr;
    }
}

bool makeReceiver(V23Modem *m)
{
    if (m->forward) {
        if (!m->backwardRx)
            m->backwardRx =
                static_cast<V23BackwardReceiver *>(sysdep_malloc(sizeof(V23BackwardReceiver)));
        if (!m->backwardRx)
            return false;
        resetBackward(m->backwardRx);
        return true;
    }
    if (!m->forwardRx) {
        V23ForwardReceiver *r =
            static_cast<V23ForwardReceiver *>(sysdep_malloc(sizeof(V23ForwardReceiver)));
        if (!r)
            return false;
        sysdep_memset(r, 0, sizeof(*r));
        m->forwardRx = r;
        r->band = k56fir_create(nullptr, V23FW_Fir_Coefs, 50);
        if (!r->band || !V23_MRF_init(&r->resampler, 0))
            return false;
    }
    resetForward(m->forwardRx);
    return true;
}

} // namespace

extern "C" {

V23Modem *CreateV23Modem(V23Modem *m, uint32_t side, const uint32_t *cfg)
{
    const bool allocated = !m;
    if (allocated) {
        m = static_cast<V23Modem *>(sysdep_malloc(sizeof(V23Modem)));
        if (!m)
            return nullptr;
        sysdep_memset(m, 0, sizeof(*m));
    }
    float rate = 8000.0f;
    uint32_t answerTone = 0;
    if (cfg) {
        answerTone = cfg[V23_CFG_ANSWER_TONE];
        sysdep_memcpy(&rate, &cfg[V23_CFG_SAMPLE_RATE], sizeof(rate));
        if (!(rate > 0))
            rate = 8000.0f;
    }
    const uint32_t forward = side ? 1u : 0u;
    if (m->forward != forward)
        freeHalves(m);
    m->forward = forward;
    initTransmitter(&m->tx, forward, rate);
    if (!makeReceiver(m)) {
        freeHalves(m);
        if (allocated)
            sysdep_free(m);
        return nullptr;
    }
    m->toneStep = kTwoPi * 2100.0f / rate;
    m->toneLength = static_cast<uint32_t>(FltutlTrunc32(3 * rate));
    m->tonePhase = 0;
    m->toneSamples = 0;
    m->dataPhase = answerTone ? 0u : 1u;
    return m;
}

int32_t V23ModemMain(V23Modem *m, const uint32_t *txBits, uint32_t *txBitsUsed, float *txSamples,
                     uint32_t txCount, const float *rxSamples, uint32_t rxCount, uint32_t *rxBits,
                     uint32_t *rxBitCount)
{
    *txBitsUsed = 0;
    *rxBitCount = 0;
    const uint32_t nTx = txCount < uint32_t(kBlockMost) ? txCount : uint32_t(kBlockMost);
    const int nRx =
        static_cast<int>(rxCount < uint32_t(kBlockMost) ? rxCount : uint32_t(kBlockMost));
    if (!m->dataPhase) {
        for (uint32_t i = 0; i < nTx; ++i) {
            txSamples[i] = m->forward ? static_cast<float>(fltutl_sin(m->tonePhase)) : 0.0f;
            m->tonePhase += m->toneStep;
            if (m->tonePhase >= kTwoPi)
                m->tonePhase -= kTwoPi;
        }
        m->toneSamples += nTx;
        if (m->toneSamples >= m->toneLength)
            m->dataPhase = 1;
        return V23_NOT_SYNCHRONISED;
    }
    // The caller holds what the bit timing takes from a block (at most
    // 28 bits forward, 3 backward); the count is the timing's.
    *txBitsUsed = v23_tx_progress(&m->tx, txBits, ~0u, txSamples, nTx);
    if (m->forward)
        return BwChDem_Progress(m->backwardRx, rxSamples, nRx, rxBits, rxBitCount);
    return v23_rx_progress(m->forwardRx, rxSamples, nRx, rxBits, rxBitCount);
}

void DeleteV23Modem(V23Modem *m)
{
    if (!m)
        return;
    freeHalves(m);
    sysdep_free(m);
}

} // extern "C"
