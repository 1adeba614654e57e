// The V.27ter receiver: the resampler (to 9600 samples per second at 4800
// bit/s, 7200 at 2400: six samples a symbol either way), the gain control,
// the symbol timing recovery and the equaliser with its carrier recovery,
// under a state machine that waits for carrier and the end of the echo
// protection tone, finds the end of the training's reversals, trains the
// equaliser on the conditioning sequence's own symbols and delivers
// descrambled data from the first data symbol while the carrier lasts.
#include "modems/v27_modem.h"

#include "blocks/block_memory.h"
#include "blocks/fax_tables.h"
#include "lowspeed/float_utils.h"

#include <stddef.h>

namespace faxdsp
{
namespace
{

const float kAgcTarget = 0.45f;
const float kPoorSnrDb = 9.0f;
const float kEnergy = 9.0f; // the points' power on the circle of radius 3
const float kRadius = 3.0f;
const float kPi = 3.14159274f;
// The data state keeps the carrier while the equaliser's mean error stays
// under this, whatever the timing loop's lock measure says.
const float kCarrierError = 1.0f;
// Reversals seen in a row before a point like the one before counts as
// the end of them; the likeness measures.
const int kReversalRun = 8;
const float kSame = 0.5f;
const float kReversed = -0.5f;
// The timing recovery's output position (within its symbol) at which the
// equaliser's centre holds the symbol's centre.
const int kDecisionPosition = 0;

// The timing loop's gains by gear: the acquisition gear pulls half a
// symbol of timing error within the training's reversals wherever it
// starts in a block.
const float V27RX_SRE_PLLK1[3] = {0.05f, 0.0232677497f, 0.0232677497f};
const float V27RX_SRE_PLLK2[3] = {0.0f, 0.00003f, 0.00003f};
const float V27RX_FSE_PLLK1[3] = {0.2f, 0.1f, 0.05f};
const float V27RX_FSE_PLLK2[3] = {0.0f, 0.01f, 0.002f};
const int16_t V27RX_CRR_ADJUST[2] = {4, 3}; // table steps a sample, by rate index
// 2400 bit/s: decisions among all eight phases after the conditioning.
const int kLearnSymbols = V27TX_SCR1_SYMBOLS + 24;
const float kStepTraining = 0.005f, kStepData = 0.0025f;

int take(int n)
{
    return n < V27_BLOCK ? n : V27_BLOCK;
}

V27RX_SIGNAL *signal_of(FSE *f)
{
    return reinterpret_cast<V27RX_SIGNAL *>(reinterpret_cast<char *>(f) -
                                            offsetof(V27RX_SIGNAL, equaliser));
}

// The nearest of the eight phases (`odd` 0 or 1: of those with that
// parity only, 2400 bit/s data), on the circle.
int16_t nearest(float *phase, float *magnitude, int parity)
{
    int j = static_cast<int>(*phase * (4 / kPi) + 0.5f); // the phase is never negative
    if (parity >= 0 && (j & 1) != parity) {
        const float below = *phase - kPi / 4 * static_cast<float>(j - 1);
        const float above = kPi / 4 * static_cast<float>(j + 1) - *phase;
        j = above < below ? j + 1 : j - 1;
    }
    j &= 7;
    *phase = kPi / 4 * static_cast<float>(j);
    *magnitude = kRadius;
    return static_cast<int16_t>(j);
}

int16_t train(FSE *, float *phase, float *magnitude)
{
    return nearest(phase, magnitude, -1);
}

// Data.  At 2400 bit/s the points lie on one of the two grids of four:
// transmitters that change the phase by 0, 90, 180 or 270 degrees stay on
// one, those that add 45 degrees to each change move to the other every
// symbol, and the data's grid need not be the training's.  The scrambled
// ones before the data and the first data symbols are decided among all
// eight phases to learn which.
int16_t decide(FSE *f, float *phase, float *magnitude)
{
    V27RX_SIGNAL *s = signal_of(f);
    if (s->rate)
        return nearest(phase, magnitude, -1);
    int16_t j;
    if (s->learning > 0) {
        j = nearest(phase, magnitude, -1);
        s->oddChanges = static_cast<int16_t>(s->oddChanges + ((j - s->grid) & 1));
        if (--s->learning == 0)
            s->gridStep = static_cast<int16_t>(2 * s->oddChanges > kLearnSymbols ? 1 : 0);
    } else {
        j = nearest(phase, magnitude, (s->grid + s->gridStep) & 1);
    }
    s->grid = j;
    return j;
}

// The conditioning segment: the phase the sequence gives, half a turn or
// none from the last one, whatever was received.
int16_t condition(FSE *f, float *phase, float *magnitude)
{
    V27RX_SIGNAL *s = signal_of(f);
    uint16_t w;
    GenEQTrnSequenceV27(&s->sequence, s->rate, &w, 1);
    if (w == V27TX_PATTERN_ALT[s->rate])
        s->referencePhase = static_cast<int16_t>((s->referencePhase + 4) & 7);
    *phase = kPi / 4 * static_cast<float>(s->referencePhase);
    *magnitude = kRadius;
    return s->referencePhase;
}

// Watches the equalised points for the end of the reversals: the first
// point like the one before after a run of points half a turn from theirs.
// That point is the first of the conditioning sequence without a phase
// change; the sequence's reversals before it were counted with the
// training's own.
void V27RX_epoch_det(V27RX_SIGNAL *s, int16_t symbol, float pointI, float pointQ, int eqcond)
{
    const float oneBack = fax_likeness(pointI, pointQ, s->lastI, s->lastQ);
    s->lastI = pointI;
    s->lastQ = pointQ;
    s->steady = static_cast<int16_t>(
        oneBack > kSame ? (s->steady < kReversalRun ? s->steady + 1 : s->steady) : 0);
    if (s->epoch) {
        if (++s->sinceEpoch == eqcond) {
            s->grid = s->referencePhase;
            s->learning = kLearnSymbols;
            s->oddChanges = 0;
            s->equaliser.cfg.decide = decide;
        }
        return;
    }
    if (oneBack < kReversed) {
        if (s->reversals < kReversalRun)
            ++s->reversals;
        return;
    }
    if (s->reversals >= kReversalRun && oneBack > kSame) {
        const SDMv27_CONFIG seed = {3, V27_EQCOND_SEED};
        SDMv27_init(&s->sequence, &seed);
        uint16_t w = V27TX_PATTERN_ALT[s->rate];
        int seen = 0;
        while (w == V27TX_PATTERN_ALT[s->rate] && seen < eqcond) {
            GenEQTrnSequenceV27(&s->sequence, s->rate, &w, 1);
            ++seen;
        }
        s->epoch = 1;
        s->sinceEpoch = seen;
        s->referencePhase = symbol;
        s->followTiming = 0;
        s->equaliser.adaptEnable = 1;
        s->equaliser.cfg.decide = condition;
        return;
    }
    s->reversals = 0;
}

int DemodDataV27(V27RX *m, const float *samples, int n, bool training)
{
    V27RX_SIGNAL *s = m->signal;
    const int k = MRF_filter(&s->resampler, samples, s->work, n);
    const int parts = s->agc.tracking == AGC_TRACK_FAST ? 4 : 1;
    s->present = static_cast<int16_t>(AGC_agc(&s->agc, s->work, k, parts));
    const int r = SRE_recover(&s->timing, s->work, s->recovered, k);
    if (s->followTiming && r > 0) {
        int first = (s->timing.position - r) % V27_SAMPLES_PER_SYMBOL;
        if (first < 0)
            first += V27_SAMPLES_PER_SYMBOL;
        int ahead = (kDecisionPosition - first) % V27_SAMPLES_PER_SYMBOL;
        if (ahead < 0)
            ahead += V27_SAMPLES_PER_SYMBOL;
        s->equaliser.needed = static_cast<int16_t>(ahead + 1);
    }
    if (!training)
        return FSE_receive(&s->equaliser, s->recovered, s->decided, r);
    const int eqcond = V27TX_EQCOND_COUNT[m->trainingType];
    int produced = 0;
    for (int at = 0; at < r && produced < V27RX_MAX_SYMBOLS; at += V27_SAMPLES_PER_SYMBOL) {
        const int part = r - at < V27_SAMPLES_PER_SYMBOL ? r - at : V27_SAMPLES_PER_SYMBOL;
        const int got = FSE_receive(&s->equaliser, s->recovered + at, s->decided + produced, part);
        for (int i = 0; i < got; ++i)
            V27RX_epoch_det(s, s->decided[produced + i], s->equaliser.outI[i], s->equaliser.outQ[i],
                            eqcond);
        produced += got;
    }
    return produced;
}

// Carrier needs the gain control's signal flag.  Before data only its
// loss counts: the level jumps as the training begins (an onset's gain
// comes from a piece that was partly silence).  In the data state a
// level jump ends the carrier too: after 10 dB of loss a line's noise 25
// dB down lies above the disconnect threshold, the gain control never
// loses the signal and the timing loop locks to the noise, so the drop
// to the noise is the carrier's end.
bool CarrierDetectV27(const V27RX *m, bool data)
{
    const V27RX_SIGNAL *s = m->signal;
    if (!s->present && (s->agc.waiting || data))
        return false;
    return s->timing.locked || (data && s->equaliser.mse < kCarrierError);
}

// Differential decoding and the descrambler, in place.
void DescrambleDataV27(V27RX_SIGNAL *s, int16_t *symbols, int n)
{
    uint16_t words[V27RX_MAX_SYMBOLS];
    const uint16_t *map = s->rate ? V27RX_DEC_PMAP_4800 : V27RX_DEC_PMAP_2400;
    for (int i = 0; i < n; ++i) {
        const int phase = symbols[i] & 7;
        words[i] = map[(phase - s->previousPhase) & 7];
        s->previousPhase = static_cast<int16_t>(phase);
    }
    SDMv27_descrambler(&s->descrambler, words, n);
    for (int i = 0; i < n; ++i)
        symbols[i] = static_cast<int16_t>(words[i]);
}

int RxHdxStartV27(void *, int16_t *, int *, const float *, int);
int RxHdxEpochDetV27(void *, int16_t *, int *, const float *, int);
int RxHdxPrtcolV27(void *, int16_t *, int *, const float *, int);
int RxHdxDataV27(void *, int16_t *, int *, const float *, int);
int RxHdxIdleV27(void *, int16_t *, int *, const float *, int);
int RxHdxErrorV27(void *, int16_t *, int *, const float *, int);

const int16_t kTrainingBlocks[2][2] = {{2, 1}, {45, 33}};

// Blocks of training: 33 (long, 4800), 45 (long, 2400), 1 (short, 4800)
// or 2 (short, 2400), the conditioning's length in blocks.
int training_blocks(const V27RX *m)
{
    return kTrainingBlocks[m->trainingType][m->signal->rate];
}

void RxNextStateV27(V27RX *m)
{
    FAX_PROTOCOL *p = m->protocol;
    switch (p->state) {
    case V27RX_START:
        fax_install(p, V27RX_EPOCH, RxHdxEpochDetV27, V27RX_EPOCH_BLOCKS);
        break;
    case V27RX_EPOCH:
        fax_install(p, V27RX_TRAINING, RxHdxPrtcolV27, training_blocks(m));
        m->signal->followTiming = 0;
        break;
    case V27RX_TRAINING:
        fax_install(p, V27RX_DATA, RxHdxDataV27, 0);
        m->signal->equaliser.stepIndex = 1;
        if (!m->signal->epoch) {
            m->signal->grid = m->signal->previousPhase;
            m->signal->learning = V27TX_SCR1_SYMBOLS;
            m->signal->oddChanges = 0;
            m->signal->equaliser.cfg.decide = decide;
        }
        fax_enter_data(&m->status);
        break;
    case V27RX_DATA:
        fax_install(p, V27RX_IDLE, RxHdxIdleV27, 0);
        p->stop = 0;
        fax_enter_idle(&m->status);
        break;
    case V27RX_IDLE:
        fax_enter_idle(&m->status);
        m->status &= ~static_cast<uint32_t>(FAX_STATUS_CARRIER);
        fax_set_code(&m->status, V27RX_CODE_IDLE);
        break;
    default:
        fax_bad_state(&m->status, FAX_STATUS_CARRIER, V27RX_CODE_BAD_STATE);
        break;
    }
}

void restart_training(V27RX_SIGNAL *s)
{
    s->reversals = 0;
    s->steady = 0;
    s->followTiming = 1;
    FSE_init(&s->equaliser, &s->equaliser.cfg, DSP_KEEP_ARRAYS);
    s->equaliser.adaptEnable = 0;
    s->equaliser.cfg.decide = train;
}

int RxHdxStartV27(void *modem, int16_t *, int *, const float *samples, int n)
{
    V27RX *m = static_cast<V27RX *>(modem);
    n = take(n);
    fax_set_code(&m->status, V27RX_CODE_START);
    DemodDataV27(m, samples, n, false); // not delivered
    if (CarrierDetectV27(m, false))
        RxNextStateV27(m);
    else
        fax_hold_timing_acquisition(&m->signal->timing);
    return n;
}

int RxHdxEpochDetV27(void *modem, int16_t *, int *, const float *samples, int n)
{
    V27RX *m = static_cast<V27RX *>(modem);
    V27RX_SIGNAL *s = m->signal;
    FAX_PROTOCOL *p = m->protocol;
    n = take(n);
    fax_set_code(&m->status, V27RX_CODE_TRAINING);
    const int k = DemodDataV27(m, samples, n, true);
    if (!CarrierDetectV27(m, false)) {
        if (s->reversals == 0 && !s->epoch) {
            // No reversals yet: the gap after the echo protection tone.
            restart_training(s);
            fax_install(p, V27RX_START, RxHdxStartV27, 0);
            m->status &= ~static_cast<uint32_t>(FAX_STATUS_CARRIER);
            return n;
        }
        fax_rx_carrier_lost(&m->status, m->protocol, V27RX_ERROR, RxHdxErrorV27,
                            V27RX_CODE_CARRIER_LOST);
        return n;
    }
    m->status |= FAX_STATUS_CARRIER;
    DescrambleDataV27(s, s->decided, k);
    if (!s->epoch && s->steady >= kReversalRun)
        p->counter = V27RX_EPOCH_BLOCKS; // the tone: wait it out
    if (--p->counter <= 0 || s->epoch)
        RxNextStateV27(m);
    return n;
}

int RxHdxPrtcolV27(void *modem, int16_t *symbols, int *produced, const float *samples, int n)
{
    V27RX *m = static_cast<V27RX *>(modem);
    V27RX_SIGNAL *s = m->signal;
    FAX_PROTOCOL *p = m->protocol;
    n = take(n);
    fax_set_code(&m->status, V27RX_CODE_TRAINING);
    const int k = DemodDataV27(m, samples, n, true);
    if (!CarrierDetectV27(m, false)) {
        fax_rx_carrier_lost(&m->status, m->protocol, V27RX_ERROR, RxHdxErrorV27,
                            V27RX_CODE_CARRIER_LOST);
        return n;
    }
    if (p->counter > 0)
        --p->counter;
    int first = -1;
    if (s->epoch && s->sinceEpoch > s->dataStart) {
        first = k - (s->sinceEpoch - s->dataStart);
        if (first < 0)
            first = 0;
    }
    DescrambleDataV27(s, s->decided, k);
    if (first < 0 && (s->epoch || p->counter > 0))
        return n;
    if (first < 0) {
        s->missedEpoch = 1;
        first = k;
    }
    fax_set_code(&m->status, s->missedEpoch ? V27RX_CODE_TRAINED_UNALIGNED : V27RX_CODE_TRAINED);
    fax_set_bits(&m->status, FAX_STATUS_POOR_SIGNAL, GetSNRV27(m) < kPoorSnrDb);
    for (int i = first; i < k && *produced < V27RX_MAX_SYMBOLS; ++i)
        symbols[(*produced)++] = s->decided[i];
    RxNextStateV27(m);
    return n;
}

int RxHdxDataV27(void *modem, int16_t *symbols, int *produced, const float *samples, int n)
{
    V27RX *m = static_cast<V27RX *>(modem);
    V27RX_SIGNAL *s = m->signal;
    FAX_PROTOCOL *p = m->protocol;
    m->status |= FAX_STATUS_CARRIER;
    if (!CarrierDetectV27(m, true) || p->stop) {
        m->status &= ~static_cast<uint32_t>(FAX_STATUS_CARRIER);
        RxNextStateV27(m);
        return 0;
    }
    n = take(n);
    fax_set_code(&m->status, V27RX_CODE_DATA);
    const int k = DemodDataV27(m, samples, n, false);
    DescrambleDataV27(s, s->decided, k);
    for (int i = 0; i < k && *produced < V27RX_MAX_SYMBOLS; ++i)
        symbols[(*produced)++] = s->decided[i];
    fax_set_bits(&m->status, FAX_STATUS_POOR_SIGNAL, GetSNRV27(m) < kPoorSnrDb);
    return n;
}

int RxHdxIdleV27(void *modem, int16_t *, int *, const float *samples, int n)
{
    V27RX *m = static_cast<V27RX *>(modem);
    n = take(n);
    fax_set_code(&m->status, V27RX_CODE_IDLE);
    DemodDataV27(m, samples, n, false); // not delivered
    fax_set_bits(&m->status, FAX_STATUS_CARRIER, CarrierDetectV27(m, false));
    return n;
}

int RxHdxErrorV27(void *modem, int16_t *, int *, const float *samples, int n)
{
    V27RX *m = static_cast<V27RX *>(modem);
    n = take(n);
    m->status |= FAX_STATUS_EVENT;
    DemodDataV27(m, samples, n, false); // not delivered
    return n;
}

bool modem_init(V27RX *m, bool fresh)
{
    V27RX_SIGNAL *s = m->signal;
    const FAX_RX_CONFIG &c = m->cfg;
    if (c.bitRate != 4800 && c.bitRate != 2400) {
        m->status |= FAX_STATUS_EVENT;
        fax_set_code(&m->status, V27RX_CODE_BAD_STATE);
    }
    s->rate = static_cast<int16_t>(c.bitRate == 4800 ? 1 : 0);
    s->bits = static_cast<int16_t>(s->rate ? 3 : 2);
    m->trainingType = (c.mode & FAX_RX_SHORT_TRAINING) ? 0 : 1;
    s->present = 0;
    s->previousPhase = 0;
    s->referencePhase = 0;
    s->grid = 0;
    s->gridStep = 0;
    s->learning = 0;
    s->oddChanges = 0;
    s->reversals = 0;
    s->steady = 0;
    s->epoch = 0;
    s->sinceEpoch = 0;
    s->dataStart = V27TX_EQCOND_COUNT[m->trainingType] + V27TX_SCR1_SYMBOLS;
    s->missedEpoch = 0;
    s->followTiming = 1;
    s->lastI = s->lastQ = 0.0f;
    for (float &w : s->work)
        w = 0.0f;
    for (float &w : s->recovered)
        w = 0.0f;
    const int keep = fresh ? 1 : DSP_KEEP_ARRAYS;
    // Both resamplers hold 30 taps a phase.
    const MRF_CONFIG resampler =
        s->rate ? MRF_CONFIG{6, 5, V27RX_MRF_FILT_4800, V27RX_MRF_FILT_LEN_4800, c.filterWord}
                : MRF_CONFIG{9, 10, V27RX_MRF_FILT_2400, V27RX_MRF_FILT_LEN_2400, c.filterWord};
    if (!MRF_init(&s->resampler, &resampler, keep))
        return false;
    AGC_CONFIG agc = AGC_CFG;
    agc.target = kAgcTarget;
    AGC_init(&s->agc, &agc);
    const SRE_CONFIG timing = {V27_SAMPLES_PER_SYMBOL,
                               3,
                               16,
                               48,
                               V27RX_SRE_FILT_LEN,
                               0,
                               V27RX_SRE_FILT,
                               s->rate ? V27RX_XB_COFFS_4800 : V27RX_XB_COFFS_2400,
                               V27RX_XCLOCK,
                               V27RX_YCLOCK,
                               V27RX_SRE_PLLK1,
                               V27RX_SRE_PLLK2,
                               0.00001f,
                               0.000001f,
                               0.6f,
                               0.002f,
                               0};
    if (!SRE_init(&s->timing, &timing, fresh ? 1 : SRE_KEEP_ARRAYS)) {
        if (fresh)
            MRF_free(&s->resampler);
        return false;
    }
    FSE_CONFIG fse = FSE_CFG;
    fse.maxInput = V27_SAMPLES_PER_SYMBOL * V27RX_MAX_SYMBOLS;
    fse.samplesPerSymbol = V27_SAMPLES_PER_SYMBOL;
    fse.initialI = s->rate ? V27RX_FSE_IFILT_4800 : V27RX_FSE_IFILT_2400;
    fse.initialQ = s->rate ? V27RX_FSE_QFILT_4800 : V27RX_FSE_QFILT_2400;
    fse.taps = V27RX_FSE_FILT_LEN;
    fse.stepSize[0] = kStepTraining;
    fse.stepSize[1] = kStepData;
    fse.carrierTable = V27RX_CRR_TABLE;
    fse.carrierLength = V27RX_CRR_TABLE_LEN;
    fse.carrierStep = V27RX_CRR_ADJUST[s->rate];
    fse.proportional = V27RX_FSE_PLLK1;
    fse.integral = V27RX_FSE_PLLK2;
    fse.decide = train;
    fse.reserved = c.filterWord;
    if (!FSE_init(&s->equaliser, &fse, keep)) {
        if (fresh) {
            MRF_free(&s->resampler);
            SRE_free(&s->timing);
        }
        return false;
    }
    // Only the carrier loop runs until the reversals end.
    s->equaliser.adaptEnable = 0;
    const SDMv27_CONFIG descrambler = {s->bits, 0};
    SDMv27_init(&s->descrambler, &descrambler);
    const SDMv27_CONFIG sequence = {3, V27_EQCOND_SEED};
    SDMv27_init(&s->sequence, &sequence);
    return true;
}

void release_chain(V27RX_SIGNAL *s)
{
    FSE_free(&s->equaliser);
    SRE_free(&s->timing);
    MRF_free(&s->resampler);
}

} // namespace
} // namespace faxdsp

float GetSNRV27(const V27RX *m)
{
    return fax_snr_db(m->signal->equaliser.mse, faxdsp::kEnergy);
}

V27RX *V27RX_create(V27RX *record, const FAX_RX_CONFIG *config)
{
    const FAX_RX_CONFIG c = config ? *config : V27RX_CFG;
    V27RX *m = faxdsp::record_for(record);
    if (!m)
        return nullptr;
    const bool fresh = !m->signal;
    if (fresh) {
        m->protocol = faxdsp::take_zeroed<FAX_PROTOCOL>(1);
        m->signal = faxdsp::take_zeroed<V27RX_SIGNAL>(1);
    }
    m->cfg = c;
    m->status = FAX_STATUS_CREATED_RX | V27RX_CODE_START;
    if (!m->protocol || !m->signal || !faxdsp::modem_init(m, fresh)) {
        if (fresh) {
            faxdsp::release(m->protocol);
            faxdsp::release(m->signal);
        }
        return faxdsp::create_failed(m, record);
    }
    fax_install(m->protocol, V27RX_START, faxdsp::RxHdxStartV27, 0);
    m->protocol->stop = 0;
    m->pointsI = m->signal->equaliser.outI;
    m->pointsQ = m->signal->equaliser.outQ;
    m->pointCount = &m->signal->equaliser.symbolCount;
    return m;
}

void V27RX_delete(V27RX *m)
{
    if (!m)
        return;
    if (m->signal)
        faxdsp::release_chain(m->signal);
    faxdsp::release(m->signal);
    faxdsp::release(m->protocol);
    faxdsp::release_record(m);
}

uint32_t V27RX_modem(V27RX *m, int16_t *symbols, const float *samples, int *count)
{
    const int given = *count < V27_BLOCK ? *count : V27_BLOCK;
    const int n = fax_rx_block(m, &m->status, m->protocol, symbols, samples, given);
    *count = n;
    return (m->status & 0xffffu) | (static_cast<uint32_t>(n) << 16);
}

uint32_t V27RX_status_word(const V27RX *m)
{
    return m->status;
}

int V27RX_status(V27RX *m, FAX_MODEM_STATUS *status)
{
    if (!m || !status)
        return 0;
    *status = FAX_MODEM_STATUS();
    status->mode = m->cfg.mode;
    status->rxRate = static_cast<int16_t>(m->signal->rate ? 4800 : 2400);
    status->quality = (m->status & FAX_STATUS_POOR_SIGNAL) ? 0.0f : 1.0f;
    status->snr = GetSNRV27(m);
    status->level = fax_gain_db(m->signal->agc.gain);
    status->bitRate = static_cast<float>(status->rxRate);
    return 1;
}

int V27RX_control(V27RX *m, const FAX_MODEM_CONTROL *control)
{
    if (!m || !control)
        return 0;
    if (fax_control(&m->cfg.parameter, m->protocol, control)) {
        if (control->requestedRate > 0)
            m->cfg.bitRate = control->requestedRate;
        V27RX_create(m, &m->cfg);
    }
    return 1;
}
