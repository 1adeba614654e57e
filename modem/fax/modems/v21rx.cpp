// The V.21 receiver: the tone detector on the raw block, the resampler to
// 7200 samples per second, the gain control and the FSK demodulator, under
// a state machine that waits for a block of steady carrier, delivers bits
// while the carrier lasts and then idles until it is restarted.
#include "modems/v21_modem.h"

#include "blocks/block_memory.h"
#include "blocks/fax_tables.h"
#include "lowspeed/float_utils.h"

namespace faxdsp
{
namespace
{

const float kChannel2Tones[2] = {1850.0f, 1650.0f};
const float kChannel1Tones[2] = {1180.0f, 980.0f};
const float kToneRatio = 0.425f;
const float kToneEnergy = 3.5e-6f;
const float kAgcTarget = 0.5f;
const float kPoorSnrDb = 6.0f;

// The tone detector reports a block that holds a signal without the
// channel's two tones (an answer or calling tone, a high-speed carrier).
// Its energies are smoothed over a few milliseconds only, and even a clean
// V.21 signal leaves a quarter of its energy outside the two notches, so
// noise on a true carrier would tip single verdicts; the report rests on
// the energies taken every kTonePiece samples and averaged over the last
// blocks (each block an eighth of the weight).  A foreign tone after
// silence outweighs the silence in its first block.
const int kTonePiece = 10;
const float kToneBlockWeight = 0.125f;

bool tones_report(V21RX_SIGNAL *s, const float *samples, int n)
{
    faxdsp::MTD *tones = s->tones;
    float residual = 0.0f, energy = 0.0f;
    int pieces = 0;
    for (int at = 0; at < n; at += kTonePiece, ++pieces) {
        faxdsp::MTD_detect(tones, samples + at, n - at < kTonePiece ? n - at : kTonePiece);
        residual += tones->residual;
        energy += tones->energy;
    }
    if (pieces == 0)
        return false;
    const float keep = 1.0f - kToneBlockWeight, take = kToneBlockWeight / pieces;
    s->toneResidual = keep * s->toneResidual + take * residual;
    s->toneEnergy = keep * s->toneEnergy + take * energy;
    return s->toneEnergy >= tones->cfg.energyThreshold &&
           s->toneResidual <= s->toneEnergy * tones->cfg.toneRatio;
}

int DemodDataV21(V21RX *m, const float *samples, int n, int16_t *symbols)
{
    V21RX_SIGNAL *s = m->signal;
    s->noTone = 1;
    const float *in = samples;
    if (tones_report(s, samples, n)) {
        s->noTone = 0;
        for (int i = 0; i < n; ++i)
            s->work[i] = 0.0f;
        in = s->work;
    }
    float *resampled = s->resampled;
    const int k = MRF_filter(&s->resampler, in, resampled, n);
    s->agc.adaptive = s->enable;
    const int parts = s->agc.tracking == AGC_TRACK_FAST ? 4 : 1;
    s->present = static_cast<int16_t>(faxdsp::AGC_agc(&s->agc, resampled, k, parts));
    const int bits = FSD_demodulate(&s->demodulator, resampled, s->bits, k);
    for (int i = 0; i < bits; ++i)
        symbols[i] = static_cast<int16_t>(s->bits[i]);
    return bits;
}

bool CarrierDetectV21(const V21RX *m)
{
    return m->signal->present && m->signal->noTone;
}

int take(int n)
{
    return n < V21_BLOCK ? n : V21_BLOCK;
}

int RxHdxStartV21(void *, int16_t *, int *, const float *, int);
int RxHdxWaitV21(void *, int16_t *, int *, const float *, int);
int RxHdxDataV21(void *, int16_t *, int *, const float *, int);
int RxHdxIdleV21(void *, int16_t *, int *, const float *, int);
int RxHdxErrorV21(void *, int16_t *, int *, const float *, int);

void install(FAX_PROTOCOL *p, int state, FaxRxState routine, int counter)
{
    p->state = static_cast<int16_t>(state);
    p->rxRoutine = routine;
    p->counter = static_cast<int16_t>(counter);
}

void RxNextStateV21(V21RX *m)
{
    FAX_PROTOCOL *p = m->protocol;
    switch (p->state) {
    case V21RX_START:
        install(p, V21RX_WAIT, RxHdxWaitV21, 1);
        break;
    case V21RX_WAIT:
        install(p, V21RX_DATA, RxHdxDataV21, 0);
        fax_enter_data(&m->status);
        break;
    case V21RX_DATA:
        install(p, V21RX_IDLE, RxHdxIdleV21, 0);
        p->stop = 0;
        fax_enter_idle(&m->status);
        break;
    default:
        fax_bad_state(&m->status, FAX_STATUS_CARRIER, V21RX_CODE_BAD_STATE);
        break;
    }
}

// The carrier bit as the last demodulation found it.
void show_carrier(V21RX *m)
{
    fax_set_bits(&m->status, FAX_STATUS_CARRIER, CarrierDetectV21(m));
}

int RxHdxStartV21(void *modem, int16_t *symbols, int *produced, const float *samples, int n)
{
    V21RX *m = static_cast<V21RX *>(modem);
    n = take(n);
    fax_set_code(&m->status, V21RX_CODE_START);
    DemodDataV21(m, samples, n, symbols + *produced); // not delivered
    m->status &= ~static_cast<uint32_t>(FAX_STATUS_CARRIER);
    if (CarrierDetectV21(m)) {
        m->status |= FAX_STATUS_CARRIER;
        RxNextStateV21(m);
    }
    return n;
}

int RxHdxWaitV21(void *modem, int16_t *symbols, int *produced, const float *samples, int n)
{
    V21RX *m = static_cast<V21RX *>(modem);
    FAX_PROTOCOL *p = m->protocol;
    n = take(n);
    fax_set_code(&m->status, V21RX_CODE_WAIT);
    const int bits = DemodDataV21(m, samples, n, symbols + *produced);
    if (!CarrierDetectV21(m)) {
        install(p, V21RX_ERROR, RxHdxErrorV21, 0);
        m->status = (m->status & ~static_cast<uint32_t>(FAX_STATUS_CARRIER)) | FAX_STATUS_EVENT;
        fax_set_code(&m->status, V21RX_CODE_CARRIER_LOST);
        return n;
    }
    m->status |= FAX_STATUS_CARRIER;
    if (p->counter > 0)
        --p->counter;
    if (p->counter > 0)
        return n;
    fax_set_code(&m->status, V21RX_CODE_FIRST_DATA);
    RxNextStateV21(m);
    *produced += bits;
    return n;
}

int RxHdxDataV21(void *modem, int16_t *symbols, int *produced, const float *samples, int n)
{
    V21RX *m = static_cast<V21RX *>(modem);
    FAX_PROTOCOL *p = m->protocol;
    m->status |= FAX_STATUS_CARRIER;
    if (!CarrierDetectV21(m) || p->stop) {
        m->status &= ~static_cast<uint32_t>(FAX_STATUS_CARRIER);
        RxNextStateV21(m);
        return 0;
    }
    n = take(n);
    fax_set_code(&m->status, V21RX_CODE_DATA);
    *produced += DemodDataV21(m, samples, n, symbols + *produced);
    fax_set_bits(&m->status, FAX_STATUS_POOR_SIGNAL, GetSNRV21(m) < kPoorSnrDb);
    return n;
}

int RxHdxIdleV21(void *modem, int16_t *symbols, int *produced, const float *samples, int n)
{
    V21RX *m = static_cast<V21RX *>(modem);
    n = take(n);
    fax_set_code(&m->status, V21RX_CODE_IDLE);
    DemodDataV21(m, samples, n, symbols + *produced); // not delivered
    show_carrier(m);
    return n;
}

int RxHdxErrorV21(void *modem, int16_t *symbols, int *produced, const float *samples, int n)
{
    V21RX *m = static_cast<V21RX *>(modem);
    n = take(n);
    m->status |= FAX_STATUS_EVENT;
    DemodDataV21(m, samples, n, symbols + *produced); // not delivered
    return n;
}

void prtcol_init(V21RX *m)
{
    install(m->protocol, V21RX_START, RxHdxStartV21, 0);
}

// Builds the chain; `fresh` allocates its arrays, else they are kept.
bool modem_init(V21RX *m, bool fresh)
{
    V21RX_SIGNAL *s = m->signal;
    const bool channel2 = m->cfg.mode != 0;
    s->enable = 1;
    s->present = 0;
    s->noTone = 0;
    s->toneResidual = s->toneEnergy = 0.0f;
    for (float &w : s->work)
        w = 0.0f;
    for (float &w : s->resampled)
        w = 0.0f;
    const int keep = fresh ? 1 : DSP_KEEP_ARRAYS;
    const MRF_CONFIG resampler = {9, 10, V21_MRF_FILT, V21_MRF_TAPS, m->cfg.filterWord};
    if (!MRF_init(&s->resampler, &resampler, keep))
        return false;
    AGC_CONFIG agc = AGC_CFG;
    agc.target = kAgcTarget;
    faxdsp::AGC_init(&s->agc, &agc);
    FSD_CONFIG fsd = FSD_CFG;
    fsd.bandPass = channel2 ? V21RX_CHAN2_INTRP : V21RX_CHAN1_INTRP;
    fsd.bandPassTaps = V21RX_INTRP_TAPS;
    fsd.delay = channel2 ? V21RX_CHAN2_LAG : V21RX_CHAN1_LAG;
    fsd.lowPass = V21RX_IIR_LPF;
    fsd.lowPassSections = V21RX_IIR_SECTIONS;
    if (!FSD_init(&s->demodulator, &fsd, keep))
        return false;
    MTD_CONFIG tones = MTD_CFG;
    tones.frequencies = channel2 ? kChannel2Tones : kChannel1Tones;
    tones.tones = 2;
    tones.toneRatio = kToneRatio;
    tones.energyThreshold = kToneEnergy;
    s->tones = faxdsp::MTD_create(fresh ? nullptr : s->tones, &tones);
    return s->tones != nullptr;
}

void release_chain(V21RX_SIGNAL *s)
{
    faxdsp::MTD_delete(s->tones);
    s->tones = nullptr;
    FSD_free(&s->demodulator);
    MRF_free(&s->resampler);
}

} // namespace
} // namespace faxdsp

float GetSNRV21(const V21RX *m)
{
    const FSD &d = m->signal->demodulator;
    const int n = d.cfg.diagnostics;
    if (n <= 0)
        return 0.0f;
    float mean = 0.0f;
    for (int i = 0; i < n; ++i)
        mean += d.diagnostic[i] < 0 ? -d.diagnostic[i] : d.diagnostic[i];
    mean /= static_cast<float>(n);
    float variance = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float a = (d.diagnostic[i] < 0 ? -d.diagnostic[i] : d.diagnostic[i]) - mean;
        variance += a * a;
    }
    variance /= static_cast<float>(n);
    const float signal = mean * mean;
    if (signal <= 0.0f)
        return 0.0f; // an all-zero output: no signal at all
    if (variance <= signal * 1e-10f)
        return 100.0f;
    const float snr = static_cast<float>(10.0 * fltutl_log10(signal / variance));
    return snr < 0.0f ? 0.0f : snr > 100.0f ? 100.0f : snr;
}

V21RX *V21RX_create(V21RX *record, const FAX_RX_CONFIG *config)
{
    const FAX_RX_CONFIG c = config ? *config : V21RX_CFG;
    V21RX *m = faxdsp::record_for(record);
    if (!m)
        return nullptr;
    const bool fresh = !m->signal;
    if (fresh) {
        m->protocol = faxdsp::take_zeroed<FAX_PROTOCOL>(1);
        m->signal = faxdsp::take_zeroed<V21RX_SIGNAL>(1);
    }
    m->cfg = c;
    if (!m->protocol || !m->signal || !faxdsp::modem_init(m, fresh)) {
        if (fresh) {
            if (m->signal)
                faxdsp::release_chain(m->signal);
            faxdsp::release(m->protocol);
            faxdsp::release(m->signal);
        }
        return faxdsp::create_failed(m, record);
    }
    faxdsp::prtcol_init(m);
    m->status = FAX_STATUS_CREATED_RX | V21RX_CODE_START;
    m->demodulatorOutput = m->signal->demodulator.diagnostic;
    m->demodulatorOutputLength = m->signal->demodulator.cfg.diagnostics;
    return m;
}

void V21RX_delete(V21RX *m)
{
    if (!m)
        return;
    if (m->signal)
        faxdsp::release_chain(m->signal);
    faxdsp::release(m->signal);
    faxdsp::release(m->protocol);
    faxdsp::release_record(m);
}

uint32_t V21RX_modem(V21RX *m, int16_t *symbols, const float *samples, int *count)
{
    // One block at most: the symbol buffer is sized for one.
    const int given = *count < V21_BLOCK ? *count : V21_BLOCK;
    const int n = fax_rx_block(m, &m->status, m->protocol, symbols, samples, given);
    *count = n;
    return (m->status & 0xffffu) | (static_cast<uint32_t>(n) << 16);
}

uint32_t V21RX_status_word(const V21RX *m)
{
    return m->status;
}

int V21RX_status(V21RX *m, FAX_MODEM_STATUS *status)
{
    if (!m || !status)
        return 0;
    const FSD &d = m->signal->demodulator;
    *status = FAX_MODEM_STATUS();
    status->mode = m->cfg.mode;
    status->txRate = 0;
    status->rxRate = V21_RATE;
    status->quality = (m->status & FAX_STATUS_POOR_SIGNAL) ? 0.0f : 1.0f;
    status->snr = GetSNRV21(m);
    status->level = fax_gain_db(m->signal->agc.gain);
    const float n = static_cast<float>(d.cfg.samplesPerBit);
    status->bitRate = V21_RATE * (2.0f - 2.0f * d.timing / n);
    return 1;
}

int V21RX_control(V21RX *m, const FAX_MODEM_CONTROL *control)
{
    if (!m || !control)
        return 0;
    if (fax_control(&m->cfg.parameter, m->protocol, control))
        V21RX_create(m, &m->cfg);
    return 1;
}
