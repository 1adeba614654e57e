// The V.17 receiver: the resampler to 7200 samples per second, the gain
// control, the symbol timing recovery and the equaliser with its carrier
// recovery, whose slicers follow the training (the alternations until
// their end, the conditioning from its known sequence, the bridge on the
// four points) and then decode the rate's trellis code through the
// Viterbi decoder; the state machine waits for carrier (a signal without
// the alternations' two lines is not taken for it), counts the training
// out, delivers descrambled data from the first data symbol while the
// carrier lasts, and keeps the trained equaliser for a short training at
// the same rate.
#include "modems/v17_modem.h"

#include "blocks/block_memory.h"
#include "blocks/fax_tables.h"
#include "lowspeed/float_utils.h"

namespace faxdsp
{
namespace
{

const float kAgcTarget = 0.45f;
const float kPoorSnrDb = 9.0f;
const float kTrainingMagnitude = 6.324555f; // sqrt 40
// The data state keeps the carrier while the equaliser's mean error stays
// under this (on the 14400 grid; four times it on the coarser grids).
const float kCarrierError = 1.0f;
// Alternations seen in a row before a decision off them is the epoch.
const int kRunForEpoch = 32;
// Data-slicer symbols before the first data symbol leaves the Viterbi
// decoder: the scrambled ones and the decoder's depth.
const int kFirstData = V17_SCR1_SYMBOLS + VTB_DEPTH;
// The timing recovery's output position (within its symbol) at which the
// equaliser's centre tap holds the symbol's centre.
const int kDecisionPosition = 1;

const float V17RX_SRE_PLLK1[3] = {0.0231324099f, 0.0232677497f, 0.0232677497f};
const float V17RX_SRE_PLLK2[3] = {0.0f, 0.00003f, 0.00003f};
const float V17RX_FSE_PLLK1[3] = {0.2f, 0.1f, 0.05f};
const float V17RX_FSE_PLLK2[3] = {0.0f, 0.01f, 0.0005f};
// The step sizes: conditioning, then the bridge and data.
const float kStepTraining = 0.04f, kStepData = 0.01f;

// The timing recovery takes up fine tracking (the interpolation between
// its ten phases) once its smoothed error is within 0.03 samples: a short
// training then reaches it before the data, whose points at 14400 a tenth
// of a sample's step would scatter.
const SRE_CONFIG V17RX_SRE_CFG = {V17_SAMPLES_PER_SYMBOL,
                                  3,
                                  16,
                                  48,
                                  V29RX_SRE_FILT_LEN,
                                  0,
                                  V29RX_SRE_FILT,
                                  V17RX_XB_COFFS,
                                  V29RX_XCLOCK,
                                  V29RX_YCLOCK,
                                  V17RX_SRE_PLLK1,
                                  V17RX_SRE_PLLK2,
                                  0.00001f,
                                  0.000001f,
                                  0.3f,
                                  0.03f,
                                  0};

// The conditioning's scrambled dibit as a training point (00 C, 01 D,
// 10 B, 11 A).
const int16_t kConditioningPoint[4] = {2, 3, 1, 0};

DECv17 *decoderOf(FSE *e)
{
    return &reinterpret_cast<V17RX_SLICING *>(e)->dec;
}

void received(const FSE *e, float *i, float *q)
{
    *i = e->outI[e->symbolCount];
    *q = e->outQ[e->symbolCount];
}

void turnQuarters(int quarters, float *i, float *q)
{
    for (int n = 0; n < (quarters & 3); ++n) {
        const float x = *i;
        *i = -*q;
        *q = x;
    }
}

// The decided point's angle and magnitude for the loops.
void steer(float i, float q, float *phase, float *magnitude)
{
    QRK_atan(q, i, phase);
    *magnitude = static_cast<float>(fltutl_sqrt(i * i + q * q));
}

// The nearest training point, the first of equals, from 10.
int nearest4(float i, float q)
{
    float best = 10.0f;
    int point = 0;
    for (int n = 0; n < V17_TRAIN_POINTS; ++n) {
        const float di = i - V17_TRAIN_I[n], dq = q - V17_TRAIN_Q[n];
        const float d = di * di + dq * dq;
        if (d < best) {
            best = d;
            point = n;
        }
    }
    return point;
}

int16_t training_point(int point, float *phase, float *magnitude)
{
    steer(V17_TRAIN_I[point & 3], V17_TRAIN_Q[point & 3], phase, magnitude);
    *magnitude = kTrainingMagnitude;
    return static_cast<int16_t>(point & 3);
}

// The next point of the conditioning: the scrambler of taps 18 and 23 fed
// with ones, two bits a symbol.
int next_point(uint32_t *reference, int rotation)
{
    const uint32_t r = *reference;
    const uint32_t y = 3u ^ ((r >> 21) & 3u) ^ ((r >> 16) & 3u);
    *reference = ((r << 2) | y) & 0x7fffffu;
    return (kConditioningPoint[y] + rotation) & 3;
}

int next_reference(DECv17 *d)
{
    return next_point(&d->reference, d->rotation);
}

int16_t FSE_decision_AB(FSE *e, float *phase, float *magnitude);
int16_t FSE_decision_eqtrn(FSE *e, float *phase, float *magnitude);
int16_t FSE_Bridge_det(FSE *e, float *phase, float *magnitude);
int16_t FSEv17_decision(FSE *e, float *phase, float *magnitude);

void enter_data_slicer(FSE *e, DECv17 *d)
{
    e->cfg.decide = FSEv17_decision;
    e->stepIndex = 1;
    d->stage = V17_STAGE_DATA;
    d->counter = 0;
    d->decoded = 0;
    VTBv17_init(&d->vtb, d->rate);
}

// The training point nearest in angle (the alternations arrive with the
// line's shape on them, their levels unlike each other, before the taps
// learn anything: only their angles are sure).
int nearest_angle4(float i, float q)
{
    float best = 0.0f;
    int point = 0;
    for (int n = 0; n < V17_TRAIN_POINTS; ++n) {
        const float c = i * V17_TRAIN_I[n] + q * V17_TRAIN_Q[n];
        if (n == 0 || c > best) {
            best = c;
            point = n;
        }
    }
    return point;
}

// The received point against the smoothed alternation of its parity:
// below 0 it has turned by more than a quarter round.
float against_pair(const DECv17 *d, int parity, float i, float q)
{
    return i * d->pairI[parity] + q * d->pairQ[parity];
}

float pair_level(const DECv17 *d, int parity)
{
    return d->pairI[parity] * d->pairI[parity] + d->pairQ[parity] * d->pairQ[parity];
}

// The conditioning's first symbols (C D C D ...) are the alternations
// turned half round: a symbol turned by more than this share of its
// alternation's level starts them.
const float kReversal = 0.25f;
const float kPairWeight = 0.125f;
// Conditioning symbols that confirm the epoch (all within its first
// twelve, which repeat C D), and how many of them may fail.
const int kConfirm = 10;
const int kConfirmMisses = 3;
// Symbols after a steady run broke that may still start the conditioning.
const int kGrace = 2;

void start_conditioning(FSE *e, DECv17 *d, int symbolsIn)
{
    d->reference = V17_EQCOND_SEED;
    for (int n = 1; n < symbolsIn; ++n)
        next_point(&d->reference, 0);
    d->stage = V17_STAGE_EQTRN;
    d->counter = static_cast<int16_t>(symbolsIn - 1);
    d->misses = 0;
    e->cfg.decide = FSE_decision_eqtrn;
    e->stepIndex = 0;
}

void restart_alternations(FSE *e, DECv17 *d)
{
    d->stage = V17_STAGE_AB;
    d->run = 0;
    d->previous[0] = d->previous[1] = -1;
    e->cfg.decide = FSE_decision_AB;
    e->adaptEnable = 0;
}

// The alternations: the carrier locks on two neighbouring points by their
// angles, and the two points as received are kept, one for each parity of
// the symbol count.  After a steady run, the first symbol turned half
// round against its alternation is the conditioning's: C in the place of
// A, or (its first symbol lost in the change) D in the place of B.  The
// point received as A (the other one a quarter turn on from it) says how
// far the carrier turned the training points.
int16_t FSE_decision_AB(FSE *e, float *phase, float *magnitude)
{
    DECv17 *d = decoderOf(e);
    float i, q;
    received(e, &i, &q);
    const int parity = d->parity;
    // A steady run, or one that broke a symbol or two ago (the change
    // into the conditioning may blur its first symbol).
    const bool steady = d->run >= kRunForEpoch || (d->misses > 0 && d->misses <= kGrace);
    if (steady && against_pair(d, parity, i, q) < -kReversal * pair_level(d, parity)) {
        const int other = parity ^ 1;
        // Which parity holds A: B is A turned a quarter round forward.
        const float turn = d->pairQ[other] * d->pairI[parity] - d->pairI[other] * d->pairQ[parity];
        const int a = turn > 0.0f ? parity : other;
        d->rotation = static_cast<int16_t>(nearest_angle4(d->pairI[a], d->pairQ[a]));
        start_conditioning(e, d, a == parity ? 1 : 2);
        return FSE_decision_eqtrn(e, phase, magnitude);
    }
    d->parity = static_cast<int16_t>(parity ^ 1);
    const int p = nearest_angle4(i, q);
    const int a = d->previous[0], b = d->previous[1];
    const bool alternating = p == b && p != a && ((p - a) & 1);
    if (alternating) {
        d->run = static_cast<int16_t>(d->run < kRunForEpoch ? d->run + 1 : d->run);
        d->misses = 0;
    } else {
        // In the alternations, misses counts the symbols since a steady
        // run broke.
        d->misses = static_cast<int16_t>(d->run >= kRunForEpoch                 ? 1
                                         : d->misses > 0 && d->misses <= kGrace ? d->misses + 1
                                                                                : 0);
        d->run = 0;
    }
    d->previous[1] = d->previous[0];
    d->previous[0] = static_cast<int16_t>(p);
    if (d->misses > 0 && d->misses <= kGrace) {
        // the alternations kept as they were
    } else if (d->run == 0) {
        d->pairI[parity] = i;
        d->pairQ[parity] = q;
    } else {
        d->pairI[parity] += kPairWeight * (i - d->pairI[parity]);
        d->pairQ[parity] += kPairWeight * (q - d->pairQ[parity]);
    }
    return training_point(p, phase, magnitude);
}

// The conditioning: the expected point from the register steers the loops
// and trains the taps.  Its first symbols confirm the epoch (each turned
// half round against the alternation of its parity, as C D C D are); until
// then the loops follow the points' angles and the taps of a long
// training wait.  A short training's taps (restored) adapt from the start.
int16_t FSE_decision_eqtrn(FSE *e, float *phase, float *magnitude)
{
    DECv17 *d = decoderOf(e);
    const int expected = next_reference(d);
    const int parity = d->parity;
    d->parity = static_cast<int16_t>(parity ^ 1);
    int steer = expected;
    if (d->counter < kConfirm) {
        float i, q;
        received(e, &i, &q);
        d->misses = static_cast<int16_t>(
            d->misses + (against_pair(d, parity, i, q) >= -kReversal * pair_level(d, parity)));
        if (d->misses > kConfirmMisses) {
            restart_alternations(e, d);
            return training_point(nearest_angle4(i, q), phase, magnitude);
        }
        if (!d->shortTraining)
            steer = nearest_angle4(i, q);
        e->adaptEnable = d->shortTraining || d->counter + 1 >= kConfirm;
    }
    const int16_t point = training_point(steer, phase, magnitude);
    const int length = d->shortTraining ? V17_EQCOND_SHORT_SYMBOLS : V17_EQCOND_LONG_SYMBOLS;
    if (++d->counter >= length) {
        d->counter = 0;
        if (d->shortTraining) {
            enter_data_slicer(e, d);
        } else {
            d->stage = V17_STAGE_BRIDGE;
            e->cfg.decide = FSE_Bridge_det;
            e->stepIndex = 1;
        }
    }
    return point;
}

// The bridge's dibit from the quarter turns between two of its points
// (the transmitter's differential code: 00 +1, 01 0, 10 +2, 11 +3).
const int16_t kBridgeDibit[4] = {1, 0, 2, 3};

// The bridge: the nearest of the four points steers the loops; the
// dibits they carry, descrambled, go through the local detector, which
// counts the bridge patterns it recognises.
int16_t FSE_Bridge_det(FSE *e, float *phase, float *magnitude)
{
    DECv17 *d = decoderOf(e);
    float i, q;
    received(e, &i, &q);
    const int16_t point = training_point(nearest4(i, q), phase, magnitude);
    if (d->counter == 0) {
        const SDM_CONFIG descrambler = {2, 18, 23};
        SDM_init(&d->bridgeDescrambler, &descrambler);
    } else {
        uint16_t dibit = static_cast<uint16_t>(kBridgeDibit[(point - d->lastPoint) & 3]);
        SDM_descrambler(&d->bridgeDescrambler, &dibit, 1);
        const int16_t symbol = static_cast<int16_t>(dibit);
        if (d->sgd && faxdsp::SGD_pattern_det(d->sgd, &symbol, 1) >= 0)
            ++d->bridgeFound;
    }
    d->lastPoint = point;
    if (++d->counter >= V17_BRIDGE_SYMBOLS)
        enter_data_slicer(e, d);
    return point;
}

// The rate's slicer: the nearest point of the constellation (by the
// decoder's region table) steers the loops; the received point itself,
// turned back onto the transmitter's plane, goes to the Viterbi decoder,
// whose answer is the symbol.
int16_t FSEv17_decision(FSE *e, float *phase, float *magnitude)
{
    DECv17 *d = decoderOf(e);
    float i, q;
    received(e, &i, &q);
    turnQuarters(4 - d->rotation, &i, &q);
    VTBv17_scale(d->rate, &i, &q);
    float bi, bq;
    SMCv17_point(d->rate, VTB_nearest(d->vtb.rate, i, q), &bi, &bq);
    turnQuarters(d->rotation, &bi, &bq);
    steer(bi, bq, phase, magnitude);
    ++d->decoded;
    return static_cast<int16_t>(VTB_decoder(&d->vtb, i, q));
}

int take(int n)
{
    return n < V17_BLOCK ? n : V17_BLOCK;
}

// Resample, gain control, timing recovery and equaliser with the current
// slicer; the decisions go into the signal record's buffer.
int DemodDataV17(V17RX *m, const float *samples, int n)
{
    V17RX_SIGNAL *s = m->signal;
    FSE &e = s->slicing.equaliser;
    const int k = MRF_filter(&s->resampler, samples, s->work, n);
    const int parts = s->agc.tracking == AGC_TRACK_FAST ? 4 : 1;
    s->present = static_cast<int16_t>(AGC_agc(&s->agc, s->work, k, parts));
    const int r = SRE_recover(&s->timing, s->work, s->recovered, k);
    if (s->slicing.dec.stage == V17_STAGE_AB && r > 0) {
        // Decide where the timing recovery puts the symbol's centre.
        int first = (s->timing.position - r) % V17_SAMPLES_PER_SYMBOL;
        if (first < 0)
            first += V17_SAMPLES_PER_SYMBOL;
        int ahead = (kDecisionPosition - first) % V17_SAMPLES_PER_SYMBOL;
        if (ahead < 0)
            ahead += V17_SAMPLES_PER_SYMBOL;
        e.needed = static_cast<int16_t>(ahead + 1);
    }
    return FSE_receive(&e, s->recovered, s->decided, r);
}

// Carrier needs the gain control's signal flag.  Before data only its
// loss counts: the level jumps through the training's segments.  In the
// data state a level jump ends the carrier too: after 10 dB of loss a
// line's noise 25 dB down lies above the disconnect threshold, the gain
// control never loses the signal and the timing loop locks to the noise,
// so the drop to the noise is the carrier's end.
bool CarrierDetectV17(const V17RX *m, bool data)
{
    const V17RX_SIGNAL *s = m->signal;
    if (!s->present && (s->agc.waiting || data))
        return false;
    const float limit = s->rate <= 1 ? 4 * kCarrierError : kCarrierError;
    return s->timing.locked || (data && s->slicing.equaliser.mse < limit);
}

// Descrambles the Viterbi decoder's symbols of this block (the last
// `decodedNow` of the k decisions) in place; answers the index of the
// first data symbol among them (k when none).
int DescrambleDataV17(V17RX_SIGNAL *s, int k, int decodedNow)
{
    const int from = k - decodedNow;
    uint16_t words[V17RX_MAX_SYMBOLS];
    for (int i = from; i < k; ++i)
        words[i - from] = static_cast<uint16_t>(s->decided[i]);
    SDM_descrambler(&s->descrambler, words, k - from);
    for (int i = from; i < k; ++i)
        s->decided[i] = static_cast<int16_t>(words[i - from]);
    const int32_t before = s->slicing.dec.decoded - decodedNow;
    int first = from;
    if (before < kFirstData)
        first += kFirstData - before;
    return first < k ? first : k;
}

// StoreCoef: the trained taps and rate for a later short training.
void StoreCoef(V17RX_SIGNAL *s)
{
    const FSE &e = s->slicing.equaliser;
    for (int n = 0; n < V17RX_TAPS; ++n) {
        s->storedI[n] = e.coefI[n];
        s->storedQ[n] = e.coefQ[n];
    }
    s->storedRate = s->rate;
    s->stored = 1;
}

// Restore_rate: the stored rate and taps; with nothing stored the taps
// stay as they start.
void Restore_rate(V17RX_SIGNAL *s)
{
    if (!s->stored)
        return;
    FSE &e = s->slicing.equaliser;
    for (int n = 0; n < V17RX_TAPS; ++n) {
        e.coefI[n] = s->storedI[n];
        e.coefQ[n] = s->storedQ[n];
    }
    s->rate = s->storedRate;
    s->bits = V17TX_SYM_SIZE[s->rate];
    s->slicing.dec.rate = s->rate;
    const SDM_CONFIG descrambler = {s->bits, 18, 23};
    SDM_init(&s->descrambler, &descrambler);
}

int RxHdxStartV17(void *, int16_t *, int *, const float *, int);
int RxHdxEpochDetV17(void *, int16_t *, int *, const float *, int);
int RxHdxPrtcolV17(void *, int16_t *, int *, const float *, int);
int RxHdxBridgeV17(void *, int16_t *, int *, const float *, int);
int RxHdxScramV17(void *, int16_t *, int *, const float *, int);
int RxHdxDataV17(void *, int16_t *, int *, const float *, int);
int RxHdxIdleV17(void *, int16_t *, int *, const float *, int);
int RxHdxErrorV17(void *, int16_t *, int *, const float *, int);

void install(FAX_PROTOCOL *p, int state, FaxRxState routine, int counter)
{
    p->state = static_cast<int16_t>(state);
    p->rxRoutine = routine;
    p->counter = static_cast<int16_t>(counter);
}

void RxNextStateV17(V17RX *m)
{
    FAX_PROTOCOL *p = m->protocol;
    V17RX_SIGNAL *s = m->signal;
    switch (p->state) {
    case V17RX_START:
        install(p, V17RX_EPOCH, RxHdxEpochDetV17, V17RX_EPOCH_BLOCKS);
        if (s->slicing.dec.shortTraining)
            Restore_rate(s);
        break;
    case V17RX_EPOCH:
        install(p, V17RX_TRAINING, RxHdxPrtcolV17,
                s->slicing.dec.shortTraining ? V17RX_SHORT_BLOCKS : V17RX_LONG_BLOCKS);
        break;
    case V17RX_TRAINING:
        if (s->slicing.dec.shortTraining) {
            install(p, V17RX_SCRAMBLED_ONES, RxHdxScramV17, 1);
        } else {
            StoreCoef(s);
            install(p, V17RX_BRIDGE, RxHdxBridgeV17, 1);
        }
        break;
    case V17RX_BRIDGE:
        install(p, V17RX_SCRAMBLED_ONES, RxHdxScramV17, 1);
        break;
    case V17RX_SCRAMBLED_ONES:
        install(p, V17RX_DATA, RxHdxDataV17, 0);
        fax_enter_data(&m->status);
        break;
    case V17RX_DATA:
        install(p, V17RX_IDLE, RxHdxIdleV17, 0);
        p->stop = 0;
        fax_enter_idle(&m->status);
        break;
    default:
        fax_bad_state(&m->status, FAX_STATUS_CARRIER, V17RX_CODE_BAD_STATE);
        break;
    }
}

void carrier_lost(V17RX *m)
{
    install(m->protocol, V17RX_ERROR, RxHdxErrorV17, 0);
    m->status = (m->status & ~static_cast<uint32_t>(FAX_STATUS_CARRIER)) | FAX_STATUS_EVENT;
    fax_set_code(&m->status, V17RX_CODE_CARRIER_LOST);
}

int RxHdxStartV17(void *modem, int16_t *, int *, const float *samples, int n)
{
    V17RX *m = static_cast<V17RX *>(modem);
    n = take(n);
    fax_set_code(&m->status, V17RX_CODE_START);
    m->status &= ~static_cast<uint32_t>(FAX_STATUS_CARRIER);
    // A signal without the alternations' two lines (the echo-protection
    // tone, another modem's carrier, an answer tone) is not taken for the
    // training.
    if (MTD_detect(m->signal->tones, samples, n) == MTD_OTHER_SIGNAL)
        return n;
    DemodDataV17(m, samples, n); // not delivered
    if (CarrierDetectV17(m, false)) {
        m->status |= FAX_STATUS_CARRIER;
        RxNextStateV17(m);
    }
    return n;
}

// The timing recovery, the equaliser and the slicers as created.
void restart_training(V17RX *m)
{
    V17RX_SIGNAL *s = m->signal;
    SRE_init(&s->timing, &V17RX_SRE_CFG, SRE_KEEP_ARRAYS);
    FSE &e = s->slicing.equaliser;
    FSE_init(&e, &e.cfg, DSP_KEEP_ARRAYS);
    e.cfg.decide = FSE_decision_AB;
    e.adaptEnable = 0;
    DECv17_init(&s->slicing.dec, s->rate, s->slicing.dec.shortTraining, 0);
    if (s->slicing.dec.shortTraining)
        Restore_rate(s);
}

// A training state's demodulation: carrier lost ends in the error state,
// or (before any alternations, a tone that ended) back at the start.
bool train_block(V17RX *m, const float *samples, int n, int *k)
{
    V17RX_SIGNAL *s = m->signal;
    fax_set_code(&m->status, V17RX_CODE_TRAINING);
    *k = DemodDataV17(m, samples, n);
    const bool carrier = CarrierDetectV17(m, false);
    if (carrier && (s->present || s->slicing.dec.stage != V17_STAGE_AB))
        return true;
    if (s->slicing.dec.stage == V17_STAGE_AB) {
        // Before the alternations' end, a gap (after the echo-protection
        // tone) or a carrier that went: the search starts again.
        restart_training(m);
        install(m->protocol, V17RX_START, RxHdxStartV17, 0);
        m->status &= ~static_cast<uint32_t>(FAX_STATUS_CARRIER);
        return false;
    }
    carrier_lost(m);
    return false;
}

int RxHdxEpochDetV17(void *modem, int16_t *, int *, const float *samples, int n)
{
    V17RX *m = static_cast<V17RX *>(modem);
    n = take(n);
    int k = 0;
    if (!train_block(m, samples, n, &k))
        return n;
    if (--m->protocol->counter <= 0 || m->signal->slicing.dec.stage != V17_STAGE_AB)
        RxNextStateV17(m);
    return n;
}

int RxHdxPrtcolV17(void *modem, int16_t *, int *, const float *samples, int n)
{
    V17RX *m = static_cast<V17RX *>(modem);
    V17RX_SIGNAL *s = m->signal;
    n = take(n);
    const int32_t decodedBefore = s->slicing.dec.decoded;
    int k = 0;
    if (!train_block(m, samples, n, &k))
        return n;
    if (m->protocol->counter > 0)
        --m->protocol->counter;
    if (s->slicing.dec.stage < V17_STAGE_BRIDGE)
        return n;
    // After a short training the scrambled ones may have begun in this
    // block: the descrambler takes them in order.
    DescrambleDataV17(s, k, s->slicing.dec.decoded - decodedBefore);
    RxNextStateV17(m);
    return n;
}

int RxHdxBridgeV17(void *modem, int16_t *, int *, const float *samples, int n)
{
    V17RX *m = static_cast<V17RX *>(modem);
    V17RX_SIGNAL *s = m->signal;
    n = take(n);
    const int32_t decodedBefore = s->slicing.dec.decoded;
    int k = 0;
    if (!train_block(m, samples, n, &k))
        return n;
    if (s->slicing.dec.stage != V17_STAGE_DATA)
        return n;
    DescrambleDataV17(s, k, s->slicing.dec.decoded - decodedBefore);
    RxNextStateV17(m);
    return n;
}

// Delivers the decisions from `first` on.
void deliver(V17RX_SIGNAL *s, int first, int k, int16_t *symbols, int *produced)
{
    for (int i = first; i < k && *produced < V17RX_MAX_SYMBOLS; ++i)
        symbols[(*produced)++] = s->decided[i];
}

int trained_code(int rate)
{
    static const int16_t kCodes[4] = {V17RX_CODE_TRAINED_7200, V17RX_CODE_TRAINED_9600,
                                      V17RX_CODE_TRAINED_12000, V17RX_CODE_TRAINED_14400};
    return kCodes[rate & 3];
}

int RxHdxScramV17(void *modem, int16_t *symbols, int *produced, const float *samples, int n)
{
    V17RX *m = static_cast<V17RX *>(modem);
    V17RX_SIGNAL *s = m->signal;
    n = take(n);
    const int32_t decodedBefore = s->slicing.dec.decoded;
    int k = 0;
    if (!train_block(m, samples, n, &k))
        return n;
    const int first = DescrambleDataV17(s, k, s->slicing.dec.decoded - decodedBefore);
    if (s->slicing.dec.decoded <= kFirstData)
        return n;
    fax_set_code(&m->status, trained_code(s->rate));
    fax_set_bits(&m->status, FAX_STATUS_POOR_SIGNAL, GetSNRV17(m) < kPoorSnrDb);
    deliver(s, first, k, symbols, produced);
    RxNextStateV17(m);
    return n;
}

int RxHdxDataV17(void *modem, int16_t *symbols, int *produced, const float *samples, int n)
{
    V17RX *m = static_cast<V17RX *>(modem);
    V17RX_SIGNAL *s = m->signal;
    FAX_PROTOCOL *p = m->protocol;
    m->status |= FAX_STATUS_CARRIER;
    if (!CarrierDetectV17(m, true) || p->stop) {
        m->status &= ~static_cast<uint32_t>(FAX_STATUS_CARRIER);
        RxNextStateV17(m);
        return 0;
    }
    n = take(n);
    fax_set_code(&m->status, V17RX_CODE_DATA);
    const int32_t decodedBefore = s->slicing.dec.decoded;
    const int k = DemodDataV17(m, samples, n);
    DescrambleDataV17(s, k, s->slicing.dec.decoded - decodedBefore);
    deliver(s, 0, k, symbols, produced);
    fax_set_bits(&m->status, FAX_STATUS_POOR_SIGNAL, GetSNRV17(m) < kPoorSnrDb);
    return n;
}

int RxHdxIdleV17(void *modem, int16_t *, int *, const float *samples, int n)
{
    V17RX *m = static_cast<V17RX *>(modem);
    n = take(n);
    fax_set_code(&m->status, V17RX_CODE_IDLE);
    DemodDataV17(m, samples, n); // not delivered
    fax_set_bits(&m->status, FAX_STATUS_CARRIER, CarrierDetectV17(m, false));
    return n;
}

int RxHdxErrorV17(void *modem, int16_t *, int *, const float *samples, int n)
{
    V17RX *m = static_cast<V17RX *>(modem);
    n = take(n);
    m->status |= FAX_STATUS_EVENT;
    DemodDataV17(m, samples, n); // not delivered
    return n;
}

// The alternations' two lines, the carrier 1800 Hz and half the symbol
// rate apart: the training begins with them.
const float V17RX_MTD_TONES[2] = {600.0f, 3000.0f};
const float kToneRatio = 0.03f;
const float kToneEnergy = 3.5e-6f;

// The tone detector (a new one when fresh, else the one held); false when
// it cannot be had.
bool tones_init(V17RX_SIGNAL *s, bool fresh)
{
    MTD_CONFIG tones = MTD_CFG;
    tones.frequencies = V17RX_MTD_TONES;
    tones.tones = 2;
    tones.toneRatio = kToneRatio;
    tones.energyThreshold = kToneEnergy;
    s->tones = MTD_create(fresh ? nullptr : s->tones, &tones);
    return s->tones != nullptr;
}

// The rate index of the configuration; any other rate gives index 3, the
// error bit and code 3.
void prtcol_init(V17RX *m)
{
    install(m->protocol, V17RX_START, RxHdxStartV17, 0);
    m->protocol->stop = 0;
}

void release_chain(V17RX_SIGNAL *s)
{
    SGD_delete(s->slicing.dec.sgd);
    s->slicing.dec.sgd = nullptr;
    FSE_free(&s->slicing.equaliser);
    SRE_free(&s->timing);
    MRF_free(&s->resampler);
}

bool chain_init(V17RX *m, bool fresh)
{
    V17RX_SIGNAL *s = m->signal;
    const FAX_RX_CONFIG &c = m->cfg;
    const int keep = fresh ? 1 : DSP_KEEP_ARRAYS;
    const MRF_CONFIG resampler = {9, 10, MRFv17_COFFS, MRFv17_COFFS_LEN, c.filterWord};
    if (!MRF_init(&s->resampler, &resampler, keep))
        return false;
    AGC_CONFIG agc = AGC_CFG;
    agc.target = kAgcTarget;
    AGC_init(&s->agc, &agc);
    if (!SRE_init(&s->timing, &V17RX_SRE_CFG, fresh ? 1 : SRE_KEEP_ARRAYS))
        return false;
    FSE_CONFIG fse = FSE_CFG;
    fse.maxInput = 3 * V17RX_MAX_SYMBOLS;
    fse.samplesPerSymbol = V17_SAMPLES_PER_SYMBOL;
    fse.initialI = V17RX_FSE_IFILT;
    fse.initialQ = V17RX_FSE_QFILT;
    fse.taps = V17RX_FSE_FILT_LEN;
    fse.stepSize[0] = kStepTraining;
    fse.stepSize[1] = kStepData;
    fse.carrierTable = V17RX_CRR_TABLE;
    fse.carrierLength = V17RX_CRR_TABLE_LEN;
    fse.carrierStep = 1;
    fse.proportional = V17RX_FSE_PLLK1;
    fse.integral = V17RX_FSE_PLLK2;
    fse.decide = FSE_decision_AB;
    fse.reserved = c.filterWord;
    if (!FSE_init(&s->slicing.equaliser, &fse, keep))
        return false;
    // The alternations hold too little to train the taps on: only the
    // carrier loop runs until the epoch.
    s->slicing.equaliser.adaptEnable = 0;
    return true;
}

bool modem_init(V17RX *m, bool fresh)
{
    V17RX_SIGNAL *s = m->signal;
    const FAX_RX_CONFIG &c = m->cfg;
    int rate = V17_rate_index(c.bitRate);
    if (rate < 0) {
        m->status |= FAX_STATUS_EVENT;
        fax_set_code(&m->status, V17RX_CODE_BAD_STATE);
        rate = 3;
    }
    s->rate = static_cast<int16_t>(rate);
    s->bits = V17TX_SYM_SIZE[rate];
    s->present = 0;
    for (float &w : s->work)
        w = 0.0f;
    for (float &w : s->recovered)
        w = 0.0f;
    if (!tones_init(s, fresh) || !DECv17_init(&s->slicing.dec, rate, c.spare != 0, fresh) ||
        !chain_init(m, fresh)) {
        if (fresh) {
            release_chain(s);
            MTD_delete(s->tones);
            s->tones = nullptr;
        }
        return false;
    }
    const SDM_CONFIG descrambler = {s->bits, 18, 23};
    SDM_init(&s->descrambler, &descrambler);
    return true;
}

} // namespace
} // namespace faxdsp

int DECv17_init(DECv17 *d, int rateIndex, int shortTraining, int fresh)
{
    d->rate = static_cast<int16_t>(rateIndex >= 0 && rateIndex < 4 ? rateIndex : 3);
    d->stage = V17_STAGE_AB;
    d->shortTraining = static_cast<int16_t>(shortTraining ? 1 : 0);
    d->counter = 0;
    d->previous[0] = d->previous[1] = -1;
    d->run = 0;
    d->rotation = 0;
    d->misses = 0;
    d->parity = 0;
    for (int n = 0; n < 2; ++n)
        d->pairI[n] = d->pairQ[n] = 0.0f;
    d->reference = 0;
    d->decoded = 0;
    d->bridgeFound = 0;
    d->lastPoint = 0;
    const SDM_CONFIG descrambler = {2, 18, 23};
    SDM_init(&d->bridgeDescrambler, &descrambler);
    VTBv17_init(&d->vtb, d->rate);
    // The local training-symbol generator of the bridge's pattern, two
    // bits a symbol, and its detector on all sixteen bits.
    faxdsp::SGD_CONFIG c = faxdsp::SGD_CFG;
    c.bits = 2;
    c.maxBlock = 1;
    c.maxReference = 0;
    c.generator.pattern = V17_BRIDGE_PATTERN;
    c.generator.patternLength = 8;
    c.detector.patternValue = V17_BRIDGE_PATTERN;
    c.detector.patternMask = 0xffffu;
    d->sgd = faxdsp::SGD_create(fresh ? nullptr : d->sgd, &c);
    return d->sgd != nullptr;
}

float GetSNRV17(const V17RX *m)
{
    const int rate = m->signal->rate;
    // The mean power of the rate's points.
    float energy = 0.0f;
    const int points = 16 << rate;
    for (int n = 0; n < points; ++n) {
        float i, q;
        SMCv17_point(rate, n, &i, &q);
        energy += i * i + q * q;
    }
    energy /= static_cast<float>(points);
    const float e = m->signal->slicing.equaliser.mse;
    if (!(e < energy))
        return 0.0f; // also a NaN
    if (e <= energy * 1e-10f)
        return 100.0f;
    const float snr = static_cast<float>(10.0 * fltutl_log10((energy - e) / e));
    return snr < 0.0f ? 0.0f : snr > 100.0f ? 100.0f : snr;
}

V17RX *V17RX_create(V17RX *record, const FAX_RX_CONFIG *config)
{
    const FAX_RX_CONFIG c = config ? *config : V17RX_CFG;
    V17RX *m = faxdsp::record_for(record);
    if (!m)
        return nullptr;
    const bool fresh = !m->signal;
    if (fresh) {
        m->protocol = faxdsp::take_zeroed<FAX_PROTOCOL>(1);
        m->signal = faxdsp::take_zeroed<V17RX_SIGNAL>(1);
    }
    m->cfg = c;
    m->status = FAX_STATUS_CREATED_RX | V17RX_CODE_START;
    if (!m->protocol || !m->signal || !faxdsp::modem_init(m, fresh)) {
        if (fresh) {
            faxdsp::release(m->protocol);
            faxdsp::release(m->signal);
        }
        return faxdsp::create_failed(m, record);
    }
    faxdsp::prtcol_init(m);
    m->pointsI = m->signal->slicing.equaliser.outI;
    m->pointsQ = m->signal->slicing.equaliser.outQ;
    m->pointCount = &m->signal->slicing.equaliser.symbolCount;
    return m;
}

void V17RX_delete(V17RX *m)
{
    if (!m)
        return;
    faxdsp::MTD *tones = nullptr;
    if (m->signal) {
        faxdsp::release_chain(m->signal);
        tones = m->signal->tones;
    }
    faxdsp::release(m->signal);
    faxdsp::MTD_delete(tones);
    faxdsp::release(m->protocol);
    faxdsp::release_record(m);
}

uint32_t V17RX_modem(V17RX *m, int16_t *symbols, const float *samples, int *count)
{
    const int given = *count < V17_BLOCK ? *count : V17_BLOCK;
    const int n = fax_rx_block(m, &m->status, m->protocol, symbols, samples, given);
    *count = n;
    return (m->status & 0xffffu) | (static_cast<uint32_t>(n) << 16);
}

uint32_t V17RX_status_word(const V17RX *m)
{
    return m->status;
}

int V17RX_status(V17RX *m, FAX_MODEM_STATUS *status)
{
    if (!m || !status)
        return 0;
    *status = FAX_MODEM_STATUS();
    status->mode = m->cfg.mode;
    status->rxRate = static_cast<int16_t>(7200 + 2400 * m->signal->rate);
    status->quality = (m->status & FAX_STATUS_POOR_SIGNAL) ? 0.0f : 1.0f;
    status->snr = GetSNRV17(m);
    status->level = fax_gain_db(m->signal->agc.gain);
    status->bitRate = static_cast<float>(status->rxRate);
    return 1;
}

int V17RX_control(V17RX *m, const FAX_MODEM_CONTROL *control)
{
    if (!m || !control)
        return 0;
    if (fax_control(&m->cfg.parameter, m->protocol, control)) {
        if (control->requestedRate > 0)
            m->cfg.bitRate = control->requestedRate; // the rate to train at next
        V17RX_create(m, &m->cfg);
    }
    return 1;
}
