// The V.29 receiver: the resampler to 7200 samples per second, the gain
// control, the symbol timing recovery and the equaliser with its carrier
// recovery, under a state machine that waits for carrier, finds the
// training's epoch (the end of the alternations), counts the training out
// and delivers descrambled data from its first symbol while the carrier
// lasts.
#include "modems/v29_modem.h"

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
const float kEnergy = 13.5f; // mean power of the constellation's points
const float kPi = 3.14159274f;
// The data state keeps the carrier while the equaliser's mean error stays
// under this, whatever the timing loop's lock measure says.
const float kCarrierError = 1.0f;
// Alternations seen before a break counts as the epoch; a point that
// keeps neither the alternation nor the break takes kRunSlip of them back
// (noise on the small points at 7200).
const int kPatternRun = 16;
const int kRunSlip = 4;
// Symbols from the epoch to the first data symbol: the conditioning
// segment and the scrambled ones.
const int kEpochToData = V29_EQCOND_SYMBOLS + V29_SCR1_SYMBOLS;
// The alternations' correlation measures: a symbol like the one two
// before (above kSame) and unlike the one before (below kUnlike) keeps the
// run; at the break both slots turn half a turn: the two together below
// kFlipped on average, neither like the point two before.
const float kSame = 0.5f;
const float kUnlike = 0.5f;
const float kFlipped = -0.3f;
// The timing recovery's output position (within its symbol) at which the
// equaliser's centre tap holds the symbol's centre.
const int kDecisionPosition = 1;

// The timing loop's gains by gear.  The acquisition gear must pull a
// timing error of half a symbol in well under the alternations' 128
// symbols: decisions between two symbols see A and B alike, the
// alternations as a steady tone.
const float V29RX_SRE_PLLK1[3] = {0.05f, 0.0232677497f, 0.0232677497f};
const float V29RX_SRE_PLLK2[3] = {0.0f, 0.00003f, 0.00003f};
const float V29RX_FSE_PLLK1[3] = {0.2f, 0.1f, 0.05f};
const float V29RX_FSE_PLLK2[3] = {0.0f, 0.01f, 0.002f};
// Training and data.
const float kStepTraining = 0.01f, kStepData = 0.005f;

const SRE_CONFIG V29RX_SRE_CFG = {V29_SAMPLES_PER_SYMBOL,
                                  3,
                                  16,
                                  48,
                                  V29RX_SRE_FILT_LEN,
                                  0,
                                  V29RX_SRE_FILT,
                                  V29RX_XB_COFFS,
                                  V29RX_XCLOCK,
                                  V29RX_YCLOCK,
                                  V29RX_SRE_PLLK1,
                                  V29RX_SRE_PLLK2,
                                  0.00001f,
                                  0.000001f,
                                  0.3f,
                                  0.001f,
                                  0};

// Phase change (eighths of a turn) to the tribit Q2 Q3 Q4.
const uint16_t kTribit[8] = {1, 0, 2, 3, 7, 6, 4, 5};

// The nearest point of the constellation; high amplitudes only at 9600.
int16_t decide(float *phase, float *magnitude, bool high)
{
    const float x = *magnitude * static_cast<float>(fltutl_cos(*phase));
    const float y = *magnitude * static_cast<float>(fltutl_sin(*phase));
    int best = 0;
    float bestDistance = 1e30f;
    for (int j = 0; j < (high ? V29_POINTS : V29_POINTS / 2); ++j) {
        const float dx = x - V29_POINT_I[j], dy = y - V29_POINT_Q[j];
        const float d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = j;
        }
    }
    *phase = kPi / 4 * static_cast<float>(best & 7);
    const float a = V29_POINT_I[best], b = V29_POINT_Q[best];
    *magnitude = static_cast<float>(fltutl_sqrt(a * a + b * b));
    return static_cast<int16_t>(best);
}

int16_t decide9600(FSE *, float *phase, float *magnitude)
{
    return decide(phase, magnitude, true);
}

int16_t decide7200(FSE *, float *phase, float *magnitude)
{
    return decide(phase, magnitude, false);
}

// Training: the nearest of the eight phases, at the training points'
// amplitude (A and C on the axes at 3; B and D on the diagonals, high at
// 9600, low at 7200), whatever the equaliser's gain is yet.
int16_t train(float *phase, bool high)
{
    float turn = *phase * (4 / kPi) + 0.5f;
    int j = static_cast<int>(turn); // the phase is never negative
    j &= 7;
    const int16_t index = static_cast<int16_t>((j & 1) && high ? j + 8 : j);
    *phase = kPi / 4 * static_cast<float>(j);
    return index;
}

int16_t train9600(FSE *, float *phase, float *magnitude)
{
    const int16_t index = train(phase, true);
    *magnitude = (index & 1) ? 4.24264069f : 3.0f;
    return index;
}

int16_t train7200(FSE *, float *phase, float *magnitude)
{
    const int16_t index = train(phase, false);
    *magnitude = (index & 1) ? 1.41421356f : 3.0f;
    return index;
}

// The conditioning segment: the symbol the sequence's register gives, C
// on the axis or D on the diagonal (high at 9600), whatever was received.
V29RX_SIGNAL *signal_of(FSE *f)
{
    return reinterpret_cast<V29RX_SIGNAL *>(reinterpret_cast<char *>(f) -
                                            offsetof(V29RX_SIGNAL, equaliser));
}

int16_t condition(FSE *f, float *phase, float *magnitude, int16_t d, float dMagnitude)
{
    const bool isD = (signal_of(f)->reg & 1) != 0;
    *phase = isD ? 3 * kPi / 4 : 0.0f;
    *magnitude = isD ? dMagnitude : 3.0f;
    return isD ? d : static_cast<int16_t>(V29_SYMBOL_C);
}

int16_t condition9600(FSE *f, float *phase, float *magnitude)
{
    return condition(f, phase, magnitude, V29_SYMBOL_D_9600, 4.24264069f);
}

int16_t condition7200(FSE *f, float *phase, float *magnitude)
{
    return condition(f, phase, magnitude, V29_SYMBOL_D_7200, 1.41421356f);
}

void SetDecisionV29(V29RX_SIGNAL *s, bool training)
{
    s->equaliser.cfg.decide = training ? (s->bits == 4 ? train9600 : train7200)
                                       : (s->bits == 4 ? decide9600 : decide7200);
}

int take(int n)
{
    return n < V29_BLOCK ? n : V29_BLOCK;
}

void V29RX_epoch_det(V29RX_SIGNAL *s, float pointI, float pointQ);

// Resample, gain control, timing recovery and equaliser; the decisions
// go into the signal record's buffer.  In training the equaliser takes a
// symbol's samples at a time, so that the epoch detector can change its
// decision at the symbol where the training's points end.
int DemodDataV29(V29RX *m, const float *samples, int n, bool training)
{
    V29RX_SIGNAL *s = m->signal;
    const int k = MRF_filter(&s->resampler, samples, s->work, n);
    const int parts = s->agc.tracking == AGC_TRACK_FAST ? 4 : 1;
    s->present = static_cast<int16_t>(AGC_agc(&s->agc, s->work, k, parts));
    const int r = SRE_recover(&s->timing, s->work, s->recovered, k);
    if (s->followTiming && r > 0) {
        // Decide where the timing recovery puts the symbol's centre.
        int first = (s->timing.position - r) % V29_SAMPLES_PER_SYMBOL;
        if (first < 0)
            first += V29_SAMPLES_PER_SYMBOL;
        int ahead = (kDecisionPosition - first) % V29_SAMPLES_PER_SYMBOL;
        if (ahead < 0)
            ahead += V29_SAMPLES_PER_SYMBOL;
        s->equaliser.needed = static_cast<int16_t>(ahead + 1);
    }
    if (!training)
        return FSE_receive(&s->equaliser, s->recovered, s->decided, r);
    int produced = 0;
    for (int at = 0; at < r && produced < V29RX_MAX_SYMBOLS; at += V29_SAMPLES_PER_SYMBOL) {
        const int part = r - at < V29_SAMPLES_PER_SYMBOL ? r - at : V29_SAMPLES_PER_SYMBOL;
        const int got = FSE_receive(&s->equaliser, s->recovered + at, s->decided + produced, part);
        for (int i = 0; i < got; ++i)
            V29RX_epoch_det(s, s->equaliser.outI[i], s->equaliser.outQ[i]);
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
bool CarrierDetectV29(const V29RX *m, bool data)
{
    const V29RX_SIGNAL *s = m->signal;
    if (!s->present && (s->agc.waiting || data))
        return false;
    return s->timing.locked || (data && s->equaliser.mse < kCarrierError);
}

// The equaliser's epoch flag: set once the alternations broke after a
// steady run.
bool EpochDetectV29(const V29RX *m)
{
    return m->signal->epoch != 0;
}

// Watches the equalised points for the end of the alternations and counts
// the symbols from there.  The alternations repeat every second symbol
// (ABAB...); the conditioning segment begins CDCDCDC, the same points
// half a turn round, so at the break both slots turn by half a turn at
// once.  Set on the second of the two, the epoch leaves the sequence's
// register two symbols on; from there the conditioning decisions are the
// sequence's own symbols.
void V29RX_epoch_det(V29RX_SIGNAL *s, float pointI, float pointQ)
{
    const float twoBack = fax_likeness(pointI, pointQ, s->lastI[1], s->lastQ[1]);
    const float oneBack = fax_likeness(pointI, pointQ, s->lastI[0], s->lastQ[0]);
    s->steady = static_cast<int16_t>(
        oneBack > kSame ? (s->steady < kPatternRun ? s->steady + 1 : s->steady) : 0);
    s->lastI[1] = s->lastI[0];
    s->lastQ[1] = s->lastQ[0];
    s->lastI[0] = pointI;
    s->lastQ[0] = pointQ;
    if (s->epoch) {
        ++s->sinceEpoch;
        GenEQTrnSequenceV29(&s->reg, 0, nullptr, 1);
        if (s->sinceEpoch >= V29_EQCOND_SYMBOLS)
            SetDecisionV29(s, false);
        return;
    }
    if (s->flipped) {
        s->flipped = 0;
        if (twoBack < kSame && twoBack + s->firstTurn < 2 * kFlipped) {
            s->epoch = 1;
            s->followTiming = 0;
            s->equaliser.adaptEnable = 1;
            s->sinceEpoch = 2; // the first C was the symbol before
            s->dataStart = kEpochToData;
            s->reg = V29_EQCOND_SEED;
            GenEQTrnSequenceV29(&s->reg, 0, nullptr, 2);
            s->equaliser.cfg.decide = s->bits == 4 ? condition9600 : condition7200;
            return;
        }
        s->patternRun =
            static_cast<int16_t>(s->patternRun > kRunSlip ? s->patternRun - kRunSlip : 0);
    }
    if (twoBack > kSame && oneBack < kUnlike) {
        if (s->patternRun < kPatternRun)
            ++s->patternRun;
    } else if (s->patternRun >= kPatternRun) {
        // The first symbol of the break may be the one the change of its
        // neighbours disturbs most: the pair decides.
        s->flipped = 1;
        s->firstTurn = twoBack;
    } else {
        s->patternRun =
            static_cast<int16_t>(s->patternRun > kRunSlip ? s->patternRun - kRunSlip : 0);
    }
}

// Differential decoding and the descrambler, in place.
void DescrambleDataV29(V29RX_SIGNAL *s, int16_t *symbols, int n)
{
    uint16_t words[V29RX_MAX_SYMBOLS];
    for (int i = 0; i < n; ++i) {
        const int phase = symbols[i] & 7;
        const uint16_t tribit = kTribit[(phase - s->previousPhase) & 7];
        s->previousPhase = static_cast<int16_t>(phase);
        words[i] =
            s->bits == 4 ? static_cast<uint16_t>(((symbols[i] & 8) ? 8 : 0) | tribit) : tribit;
    }
    SDM_descrambler(&s->descrambler, words, n);
    for (int i = 0; i < n; ++i)
        symbols[i] = static_cast<int16_t>(words[i]);
}

int RxHdxStartV29(void *, int16_t *, int *, const float *, int);
int RxHdxEpochDetV29(void *, int16_t *, int *, const float *, int);
int RxHdxPrtcolV29(void *, int16_t *, int *, const float *, int);
int RxHdxDataV29(void *, int16_t *, int *, const float *, int);
int RxHdxIdleV29(void *, int16_t *, int *, const float *, int);
int RxHdxErrorV29(void *, int16_t *, int *, const float *, int);

void RxNextStateV29(V29RX *m)
{
    FAX_PROTOCOL *p = m->protocol;
    switch (p->state) {
    case V29RX_START:
        fax_install(p, V29RX_EPOCH, RxHdxEpochDetV29, V29RX_EPOCH_BLOCKS);
        break;
    case V29RX_EPOCH:
        fax_install(p, V29RX_TRAINING, RxHdxPrtcolV29, V29RX_TRAINING_BLOCKS);
        m->signal->equaliser.adaptEnable = 1;
        m->signal->followTiming = 0;
        break;
    case V29RX_TRAINING:
        fax_install(p, V29RX_DATA, RxHdxDataV29, 0);
        m->signal->equaliser.stepIndex = 1;
        SetDecisionV29(m->signal, false);
        fax_enter_data(&m->status);
        break;
    case V29RX_DATA:
        fax_install(p, V29RX_IDLE, RxHdxIdleV29, 0);
        p->stop = 0;
        fax_enter_idle(&m->status);
        break;
    default:
        fax_bad_state(&m->status, FAX_STATUS_CARRIER, V29RX_CODE_BAD_STATE);
        break;
    }
}

// The epoch detector and the equaliser as created.
void restart_training(V29RX_SIGNAL *s)
{
    s->patternRun = 0;
    s->flipped = 0;
    s->steady = 0;
    s->lastI[0] = s->lastI[1] = s->lastQ[0] = s->lastQ[1] = 0.0f;
    s->followTiming = 1;
    FSE_init(&s->equaliser, &s->equaliser.cfg, DSP_KEEP_ARRAYS);
    s->equaliser.adaptEnable = 0;
}

// A block of one steady point after another: an unmodulated carrier (the
// far end's echo protection tone), not the training.
bool tone_block(const V29RX_SIGNAL *s, int k)
{
    const float *I = s->equaliser.outI, *Q = s->equaliser.outQ;
    int alike = 0;
    for (int i = 1; i < k; ++i)
        alike += fax_likeness(I[i], Q[i], I[i - 1], Q[i - 1]) > kSame;
    return k >= kPatternRun && 4 * alike >= 3 * (k - 1);
}

int RxHdxStartV29(void *modem, int16_t *, int *, const float *samples, int n)
{
    V29RX *m = static_cast<V29RX *>(modem);
    n = take(n);
    fax_set_code(&m->status, V29RX_CODE_START);
    const int k = DemodDataV29(m, samples, n, false); // not delivered
    m->status &= ~static_cast<uint32_t>(FAX_STATUS_CARRIER);
    if (CarrierDetectV29(m, false) && !tone_block(m->signal, k)) {
        m->status |= FAX_STATUS_CARRIER;
        RxNextStateV29(m);
    } else {
        fax_hold_timing_acquisition(&m->signal->timing);
    }
    return n;
}

int RxHdxEpochDetV29(void *modem, int16_t *, int *, const float *samples, int n)
{
    V29RX *m = static_cast<V29RX *>(modem);
    V29RX_SIGNAL *s = m->signal;
    FAX_PROTOCOL *p = m->protocol;
    n = take(n);
    fax_set_code(&m->status, V29RX_CODE_TRAINING);
    const int k = DemodDataV29(m, samples, n, true);
    if (!CarrierDetectV29(m, false)) {
        if (s->patternRun == 0 && !s->epoch) {
            // No alternations yet: a tone (the far end's echo protection
            // tone) has ended.  Wait for the training again.
            restart_training(s);
            fax_install(p, V29RX_START, RxHdxStartV29, 0);
            m->status &= ~static_cast<uint32_t>(FAX_STATUS_CARRIER);
            return n;
        }
        fax_rx_carrier_lost(&m->status, m->protocol, V29RX_ERROR, RxHdxErrorV29,
                            V29RX_CODE_CARRIER_LOST);
        return n;
    }
    if (!s->epoch && s->steady >= kPatternRun) {
        // An unmodulated carrier: the far end's echo protection tone.
        // Wait for the training in the start state.
        restart_training(s);
        fax_install(p, V29RX_START, RxHdxStartV29, 0);
        m->status &= ~static_cast<uint32_t>(FAX_STATUS_CARRIER);
        return n;
    }
    DescrambleDataV29(s, s->decided, k);
    if (--p->counter <= 0 || EpochDetectV29(m))
        RxNextStateV29(m);
    return n;
}

int RxHdxPrtcolV29(void *modem, int16_t *symbols, int *produced, const float *samples, int n)
{
    V29RX *m = static_cast<V29RX *>(modem);
    V29RX_SIGNAL *s = m->signal;
    FAX_PROTOCOL *p = m->protocol;
    n = take(n);
    fax_set_code(&m->status, V29RX_CODE_TRAINING);
    const int k = DemodDataV29(m, samples, n, true);
    if (!CarrierDetectV29(m, false)) {
        fax_rx_carrier_lost(&m->status, m->protocol, V29RX_ERROR, RxHdxErrorV29,
                            V29RX_CODE_CARRIER_LOST);
        return n;
    }
    if (p->counter > 0)
        --p->counter;
    int first = -1;
    if (s->epoch && s->sinceEpoch > s->dataStart) {
        // Data began inside this block.
        first = k - (s->sinceEpoch - s->dataStart);
        if (first < 0)
            first = 0;
    }
    DescrambleDataV29(s, s->decided, k);
    if (first < 0 && (s->epoch || p->counter > 0))
        return n;
    if (first < 0) {
        s->missedEpoch = 1;
        first = k;
    }
    fax_set_code(&m->status, s->missedEpoch ? V29RX_CODE_TRAINED_UNALIGNED : V29RX_CODE_TRAINED);
    fax_set_bits(&m->status, FAX_STATUS_POOR_SIGNAL, GetSNRV29(m) < kPoorSnrDb);
    for (int i = first; i < k && *produced < V29RX_MAX_SYMBOLS; ++i)
        symbols[(*produced)++] = s->decided[i];
    RxNextStateV29(m);
    return n;
}

int RxHdxDataV29(void *modem, int16_t *symbols, int *produced, const float *samples, int n)
{
    V29RX *m = static_cast<V29RX *>(modem);
    V29RX_SIGNAL *s = m->signal;
    FAX_PROTOCOL *p = m->protocol;
    m->status |= FAX_STATUS_CARRIER;
    if (!CarrierDetectV29(m, true) || p->stop) {
        m->status &= ~static_cast<uint32_t>(FAX_STATUS_CARRIER);
        RxNextStateV29(m);
        return 0;
    }
    n = take(n);
    fax_set_code(&m->status, V29RX_CODE_DATA);
    const int k = DemodDataV29(m, samples, n, false);
    DescrambleDataV29(s, s->decided, k);
    for (int i = 0; i < k && *produced < V29RX_MAX_SYMBOLS; ++i)
        symbols[(*produced)++] = s->decided[i];
    fax_set_bits(&m->status, FAX_STATUS_POOR_SIGNAL, GetSNRV29(m) < kPoorSnrDb);
    return n;
}

int RxHdxIdleV29(void *modem, int16_t *, int *, const float *samples, int n)
{
    V29RX *m = static_cast<V29RX *>(modem);
    n = take(n);
    fax_set_code(&m->status, V29RX_CODE_IDLE);
    DemodDataV29(m, samples, n, false); // not delivered
    fax_set_bits(&m->status, FAX_STATUS_CARRIER, CarrierDetectV29(m, false));
    return n;
}

int RxHdxErrorV29(void *modem, int16_t *, int *, const float *samples, int n)
{
    V29RX *m = static_cast<V29RX *>(modem);
    n = take(n);
    m->status |= FAX_STATUS_EVENT;
    DemodDataV29(m, samples, n, false); // not delivered
    return n;
}

void prtcol_init(V29RX *m)
{
    fax_install(m->protocol, V29RX_START, RxHdxStartV29, 0);
    m->protocol->stop = 0;
}

bool modem_init(V29RX *m, bool fresh)
{
    V29RX_SIGNAL *s = m->signal;
    const FAX_RX_CONFIG &c = m->cfg;
    if (c.bitRate != 9600 && c.bitRate != 7200) {
        m->status |= FAX_STATUS_EVENT;
        fax_set_code(&m->status, V29RX_CODE_BAD_STATE);
    }
    s->bits = static_cast<int16_t>(c.bitRate == 7200 ? 3 : 4);
    s->present = 0;
    s->previousPhase = 0;
    s->patternRun = 0;
    s->epoch = 0;
    s->sinceEpoch = 0;
    s->dataStart = kEpochToData;
    s->missedEpoch = 0;
    s->flipped = 0;
    s->steady = 0;
    s->reg = V29_EQCOND_SEED;
    s->lastI[0] = s->lastI[1] = s->lastQ[0] = s->lastQ[1] = 0.0f;
    s->followTiming = 1;
    for (float &w : s->work)
        w = 0.0f;
    for (float &w : s->recovered)
        w = 0.0f;
    const int keep = fresh ? 1 : DSP_KEEP_ARRAYS;
    const MRF_CONFIG resampler = {9, 10, V29RX_MRF_FILT, V29RX_MRF_FILT_LEN, c.filterWord};
    if (!MRF_init(&s->resampler, &resampler, keep))
        return false;
    AGC_CONFIG agc = AGC_CFG;
    agc.target = kAgcTarget;
    AGC_init(&s->agc, &agc);
    if (!SRE_init(&s->timing, &V29RX_SRE_CFG, fresh ? 1 : SRE_KEEP_ARRAYS)) {
        if (fresh)
            MRF_free(&s->resampler);
        return false;
    }
    FSE_CONFIG fse = FSE_CFG;
    fse.maxInput = 3 * V29RX_MAX_SYMBOLS;
    fse.samplesPerSymbol = V29_SAMPLES_PER_SYMBOL;
    fse.initialI = V29RX_FSE_IFILT;
    fse.initialQ = V29RX_FSE_QFILT;
    fse.taps = V29RX_FSE_FILT_LEN;
    fse.stepSize[0] = kStepTraining;
    fse.stepSize[1] = kStepData;
    fse.carrierTable = V29RX_CRR_TABLE;
    fse.carrierLength = V29RX_CRR_TABLE_LEN;
    fse.carrierStep = V29RX_CRR_STEP;
    fse.proportional = V29RX_FSE_PLLK1;
    fse.integral = V29RX_FSE_PLLK2;
    fse.decide = s->bits == 4 ? train9600 : train7200;
    fse.reserved = c.filterWord;
    if (!FSE_init(&s->equaliser, &fse, keep)) {
        if (fresh) {
            MRF_free(&s->resampler);
            SRE_free(&s->timing);
        }
        return false;
    }
    // The alternations hold too little to train the taps on (a filter
    // that passes only their mean fits them as well): only the carrier
    // loop runs until the epoch.
    s->equaliser.adaptEnable = 0;
    const SDM_CONFIG descrambler = {s->bits, 18, 23};
    SDM_init(&s->descrambler, &descrambler);
    return true;
}

void release_chain(V29RX_SIGNAL *s)
{
    FSE_free(&s->equaliser);
    SRE_free(&s->timing);
    MRF_free(&s->resampler);
}

} // namespace
} // namespace faxdsp

float GetSNRV29(const V29RX *m)
{
    return fax_snr_db(m->signal->equaliser.mse, faxdsp::kEnergy);
}

V29RX *V29RX_create(V29RX *record, const FAX_RX_CONFIG *config)
{
    const FAX_RX_CONFIG c = config ? *config : V29RX_CFG;
    V29RX *m = faxdsp::record_for(record);
    if (!m)
        return nullptr;
    const bool fresh = !m->signal;
    if (fresh) {
        m->protocol = faxdsp::take_zeroed<FAX_PROTOCOL>(1);
        m->signal = faxdsp::take_zeroed<V29RX_SIGNAL>(1);
    }
    m->cfg = c;
    m->status = FAX_STATUS_CREATED_RX | V29RX_CODE_START;
    if (!m->protocol || !m->signal || !faxdsp::modem_init(m, fresh)) {
        if (fresh) {
            faxdsp::release(m->protocol);
            faxdsp::release(m->signal);
        }
        return faxdsp::create_failed(m, record);
    }
    faxdsp::prtcol_init(m);
    m->pointsI = m->signal->equaliser.outI;
    m->pointsQ = m->signal->equaliser.outQ;
    m->pointCount = &m->signal->equaliser.symbolCount;
    return m;
}

void V29RX_delete(V29RX *m)
{
    if (!m)
        return;
    if (m->signal)
        faxdsp::release_chain(m->signal);
    faxdsp::release(m->signal);
    faxdsp::release(m->protocol);
    faxdsp::release_record(m);
}

uint32_t V29RX_modem(V29RX *m, int16_t *symbols, const float *samples, int *count)
{
    const int given = *count < V29_BLOCK ? *count : V29_BLOCK;
    const int n = fax_rx_block(m, &m->status, m->protocol, symbols, samples, given);
    *count = n;
    return (m->status & 0xffffu) | (static_cast<uint32_t>(n) << 16);
}

uint32_t V29RX_status_word(const V29RX *m)
{
    return m->status;
}

int V29RX_status(V29RX *m, FAX_MODEM_STATUS *status)
{
    if (!m || !status)
        return 0;
    *status = FAX_MODEM_STATUS();
    status->mode = m->cfg.mode;
    status->rxRate = static_cast<int16_t>(m->signal->bits == 4 ? 9600 : 7200);
    status->quality = (m->status & FAX_STATUS_POOR_SIGNAL) ? 0.0f : 1.0f;
    status->snr = GetSNRV29(m);
    status->level = fax_gain_db(m->signal->agc.gain);
    status->bitRate = static_cast<float>(status->rxRate);
    return 1;
}

int V29RX_control(V29RX *m, const FAX_MODEM_CONTROL *control)
{
    if (!m || !control)
        return 0;
    if (fax_control(&m->cfg.parameter, m->protocol, control)) {
        if (control->requestedRate > 0)
            m->cfg.bitRate = control->requestedRate; // the rate to train at next
        V29RX_create(m, &m->cfg);
    }
    return 1;
}
