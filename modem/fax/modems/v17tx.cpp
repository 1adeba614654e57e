// The V.17 transmitter: silence, the talker-echo-protection tone, the
// alternations, the equaliser conditioning, the bridge (long training
// only) and scrambled ones at the data rate, then symbols from its FIFO
// through the scrambler, the trellis encoder, the pulse shaper on the
// 1800 Hz carrier at 7200 samples per second and the resampler to 8000,
// until the FIFO runs dry with the stop flag set; then 32 more symbols of
// scrambled ones and silence.
#include "modems/v17_modem.h"

#include "blocks/block_memory.h"
#include "blocks/fax_tables.h"

namespace faxdsp
{
namespace
{

// The shaper's gain that puts a unit transmit gain near the V.29
// transmitter's level (the 14400 bit/s points are about 1.7 times
// V.29's).
const float kShaperGain = 0.12f;

// Training symbols of the absolute encoder.
enum { kA = 0, kB = 1 };
// The conditioning's scrambled dibit as a training point: 00 C, 01 D,
// 10 B, 11 A.
const uint16_t kConditioningPoint[4] = {2, 3, 1, 0};

void SetEncoderV17(V17TX *m, int encoder, int option)
{
    SMCv17 &e = m->signal->encoder;
    if (encoder < SMCv17_DIF || encoder > SMCv17_TCM)
        return;
    e.encoder = static_cast<int16_t>(encoder);
    if (encoder == SMCv17_DIF)
        e.quadrant = static_cast<int16_t>(option & 3);
    if (encoder == SMCv17_TCM)
        e.dibit = static_cast<int16_t>(option & 3);
    if (encoder != SMCv17_ABS)
        e.option = static_cast<int16_t>(option);
}

void SeedScramblerV17(V17TX *m, uint32_t seed)
{
    m->signal->scrambler.shiftRegister = seed;
}

// The scrambler at `bits` a word, its register kept.
void ScramblerWidthV17(V17TX *m, int bits)
{
    SDM &s = m->signal->scrambler;
    const uint32_t kept = s.shiftRegister;
    const SDM_CONFIG c = {static_cast<int16_t>(bits), 18, 23};
    SDM_init(&s, &c);
    s.shiftRegister = kept;
}

void ScrambleDataV17(V17TX *m, uint16_t *words, int n)
{
    SDM_scrambler(&m->signal->scrambler, words, n);
}

// The rate's symbol size, scrambler and trellis constellation; code 7 and
// the error bit for an index outside the four.
void SetTxModeV17(V17TX *m, int rateIndex)
{
    V17TX_SIGNAL *s = m->signal;
    if (rateIndex < 0 || rateIndex > 3) {
        m->status |= FAX_STATUS_EVENT;
        fax_set_code(&m->status, V17TX_CODE_BAD_STATE);
        return;
    }
    s->rate = static_cast<int16_t>(rateIndex);
    s->bits = V17TX_SYM_SIZE[rateIndex];
    ScramblerWidthV17(m, s->bits);
    SMCv17_set_rate(&s->encoder, rateIndex);
}

// n words through the selected encoder, the shaper and the resampler.
int ModDataV17(V17TX *m, const uint16_t *words, int n, float *out)
{
    V17TX_SIGNAL *s = m->signal;
    SMC_BUFFER buffer = {s->pointI, s->pointQ, s->pointIndex, 0, V17_SYMBOLS_PER_BLOCK};
    switch (s->encoder.encoder) {
    case SMCv17_DIF:
        SMCv17_encoder_dif(&s->encoder, &buffer, words, n);
        break;
    case SMCv17_ABS:
        SMCv17_encoder_abs(&s->encoder, &buffer, words, n);
        break;
    default:
        SMCv17_encoder_tcm(&s->encoder, &buffer, words, n);
        break;
    }
    buffer.position = 0;
    s->sent += n;
    const int k = PPS_filter(&s->shaper, &buffer, s->work, n);
    return MRF_filter(&s->resampler, s->work, out, k);
}

// The constellation size as the symbol: no carrier, the filters running.
int TxNoCarrierV17(V17TX *m, int n, float *out)
{
    V17TX_SIGNAL *s = m->signal;
    for (int i = 0; i < n; ++i)
        s->words[i] = static_cast<uint16_t>(s->encoder.cfg.size);
    return ModDataV17(m, s->words, n, out);
}

int TxHdxStartV17(void *, float *, int *);
int TxHdxSilenceV17(void *, float *, int *);
int TxHdxTEP_V17(void *, float *, int *);
int TxHdxABV17(void *, float *, int *);
int TxHdxEQCondV17(void *, float *, int *);
int TxHdxBridgeV17(void *, float *, int *);
int TxHdxSCR1V17(void *, float *, int *);
int TxHdxDataV17(void *, float *, int *);
int TxHdxIdleV17(void *, float *, int *);

// The scrambled ones at the data rate, the trellis encoder from `option`.
void enter_scrambled_ones(V17TX *m, int state, int count, int option)
{
    fax_install(m->protocol, state, TxHdxSCR1V17, count);
    SetTxModeV17(m, m->signal->rate);
    SetEncoderV17(m, SMCv17_TCM, option);
}

void TxNextStateV17(V17TX *m)
{
    FAX_PROTOCOL *p = m->protocol;
    V17TX_SIGNAL *s = m->signal;
    switch (p->state) {
    case V17TX_START:
        fax_install(p, V17TX_SILENCE, TxHdxSilenceV17, V17_SILENCE_SYMBOLS);
        s->sent = 0;
        break;
    case V17TX_SILENCE:
        if (s->tep) {
            fax_install(p, V17TX_TEP, TxHdxTEP_V17, V17_TEP_SYMBOLS);
            SetEncoderV17(m, SMCv17_ABS, 0);
            break;
        }
        fax_install(p, V17TX_TEP_SILENCE, TxHdxSilenceV17, 0);
        TxNextStateV17(m);
        break;
    case V17TX_TEP:
        fax_install(p, V17TX_TEP_SILENCE, TxHdxSilenceV17, V17_SILENCE_SYMBOLS);
        break;
    case V17TX_TEP_SILENCE:
        fax_install(p, V17TX_ALTERNATIONS, TxHdxABV17, V17_ALT_SYMBOLS);
        SetEncoderV17(m, SMCv17_ABS, 0);
        s->alternation = 0;
        break;
    case V17TX_ALTERNATIONS:
        fax_install(p, V17TX_CONDITIONING, TxHdxEQCondV17,
                    s->shortTraining ? V17_EQCOND_SHORT_SYMBOLS : V17_EQCOND_LONG_SYMBOLS);
        ScramblerWidthV17(m, 2);
        SeedScramblerV17(m, V17_EQCOND_SEED);
        break;
    case V17TX_CONDITIONING:
        if (s->shortTraining) {
            enter_scrambled_ones(m, V17TX_SCRAMBLED_ONES, V17_SCR1_SYMBOLS, 3);
            break;
        }
        fax_install(p, V17TX_BRIDGE, TxHdxBridgeV17, V17_BRIDGE_SYMBOLS);
        SetEncoderV17(m, SMCv17_DIF, s->encoder.quadrant);
        s->bridgeStep = 0;
        break;
    case V17TX_BRIDGE:
        enter_scrambled_ones(m, V17TX_SCRAMBLED_ONES, V17_SCR1_SYMBOLS, 0);
        break;
    case V17TX_SCRAMBLED_ONES:
        fax_install(p, V17TX_DATA, TxHdxDataV17, 0);
        s->training = s->sent;
        fax_enter_data(&m->status);
        break;
    case V17TX_DATA:
        fax_install(p, V17TX_TRAILER, TxHdxSCR1V17, V17_TRAILER_SYMBOLS);
        break;
    case V17TX_TRAILER:
        fax_install(p, V17TX_END_SILENCE, TxHdxSilenceV17, V17_SILENCE_SYMBOLS);
        break;
    case V17TX_END_SILENCE:
        fax_install(p, V17TX_IDLE, TxHdxIdleV17, 0);
        fax_enter_idle(&m->status);
        break;
    case V17TX_IDLE:
        fax_install(p, V17TX_START, TxHdxStartV17, 0);
        break;
    default:
        fax_bad_state(&m->status, 0, V17TX_CODE_BAD_STATE);
        break;
    }
}

// Ends a segment of n symbols just sent.
void spend(V17TX *m, int n, int *due)
{
    *due -= n;
    m->protocol->counter = static_cast<int16_t>(m->protocol->counter - n);
    if (m->protocol->counter <= 0)
        TxNextStateV17(m);
}

int TxHdxStartV17(void *modem, float *, int *)
{
    TxNextStateV17(static_cast<V17TX *>(modem));
    return 0;
}

int TxHdxSilenceV17(void *modem, float *out, int *due)
{
    V17TX *m = static_cast<V17TX *>(modem);
    if (m->protocol->state != V17TX_END_SILENCE)
        fax_set_code(&m->status, V17TX_CODE_TRAINING);
    const int n = fax_segment_share(m->protocol, *due);
    const int written = TxNoCarrierV17(m, n, out);
    spend(m, n, due);
    return written;
}

// A training segment of one absolute point or two alternating.
int send_points(V17TX *m, float *out, int *due, uint16_t first, uint16_t second)
{
    V17TX_SIGNAL *s = m->signal;
    fax_set_code(&m->status, V17TX_CODE_TRAINING);
    const int n = fax_segment_share(m->protocol, *due);
    for (int i = 0; i < n; ++i) {
        s->words[i] = s->alternation ? second : first;
        s->alternation = static_cast<int16_t>(!s->alternation);
    }
    const int written = ModDataV17(m, s->words, n, out);
    spend(m, n, due);
    return written;
}

int TxHdxTEP_V17(void *modem, float *out, int *due)
{
    // An unmodulated 1800 Hz carrier: point A throughout.
    return send_points(static_cast<V17TX *>(modem), out, due, kA, kA);
}

int TxHdxABV17(void *modem, float *out, int *due)
{
    return send_points(static_cast<V17TX *>(modem), out, due, kA, kB);
}

int TxHdxEQCondV17(void *modem, float *out, int *due)
{
    V17TX *m = static_cast<V17TX *>(modem);
    V17TX_SIGNAL *s = m->signal;
    fax_set_code(&m->status, V17TX_CODE_TRAINING);
    const int n = fax_segment_share(m->protocol, *due);
    for (int i = 0; i < n; ++i)
        s->words[i] = 3;
    ScrambleDataV17(m, s->words, n);
    for (int i = 0; i < n; ++i)
        s->words[i] = kConditioningPoint[s->words[i] & 3];
    const int written = ModDataV17(m, s->words, n, out);
    spend(m, n, due);
    return written;
}

int TxHdxBridgeV17(void *modem, float *out, int *due)
{
    V17TX *m = static_cast<V17TX *>(modem);
    V17TX_SIGNAL *s = m->signal;
    fax_set_code(&m->status, V17TX_CODE_TRAINING);
    const int n = fax_segment_share(m->protocol, *due);
    for (int i = 0; i < n; ++i) {
        s->words[i] = static_cast<uint16_t>((V17_BRIDGE_PATTERN >> (14 - 2 * s->bridgeStep)) & 3);
        s->bridgeStep = static_cast<int16_t>((s->bridgeStep + 1) & 7);
    }
    ScrambleDataV17(m, s->words, n);
    const int written = ModDataV17(m, s->words, n, out);
    spend(m, n, due);
    return written;
}

int TxHdxSCR1V17(void *modem, float *out, int *due)
{
    V17TX *m = static_cast<V17TX *>(modem);
    V17TX_SIGNAL *s = m->signal;
    if (m->protocol->state == V17TX_SCRAMBLED_ONES)
        fax_set_code(&m->status, V17TX_CODE_TRAINING);
    const int n = fax_segment_share(m->protocol, *due);
    for (int i = 0; i < n; ++i)
        s->words[i] = static_cast<uint16_t>((1u << s->bits) - 1);
    ScrambleDataV17(m, s->words, n);
    const int written = ModDataV17(m, s->words, n, out);
    spend(m, n, due);
    return written;
}

int TxHdxDataV17(void *modem, float *out, int *due)
{
    V17TX *m = static_cast<V17TX *>(modem);
    V17TX_SIGNAL *s = m->signal;
    fax_set_code(&m->status, V17TX_CODE_DATA);
    const int wanted = *due < V17_SYMBOLS_PER_BLOCK ? *due : V17_SYMBOLS_PER_BLOCK;
    int16_t symbols[V17_SYMBOLS_PER_BLOCK];
    bool finished = false;
    const int n =
        fax_tx_data_read(m->protocol, &m->status, symbols, wanted, V17TX_CODE_UNDERRUN, &finished);
    const uint16_t mask = static_cast<uint16_t>((1u << s->bits) - 1);
    for (int i = 0; i < n; ++i)
        s->words[i] = static_cast<uint16_t>(symbols[i]) & mask;
    ScrambleDataV17(m, s->words, n);
    const int written = ModDataV17(m, s->words, n, out);
    *due -= n;
    if (finished)
        TxNextStateV17(m);
    return written;
}

int TxHdxIdleV17(void *modem, float *out, int *due)
{
    V17TX *m = static_cast<V17TX *>(modem);
    fax_set_code(&m->status, V17TX_CODE_IDLE);
    if (m->protocol->fifo->count > 0) {
        TxNextStateV17(m);
        return 0;
    }
    const int n = *due;
    *due = 0;
    return TxNoCarrierV17(m, n, out);
}

void prtcol_init(V17TX *m)
{
    fax_install(m->protocol, V17TX_START, TxHdxStartV17, 0);
}

bool modem_init(V17TX *m, bool fresh)
{
    V17TX_SIGNAL *s = m->signal;
    const FAX_TX_CONFIG &c = m->cfg;
    for (float &w : s->work)
        w = 0.0f;
    int rate = V17_rate_index(c.bitRate);
    if (rate < 0) {
        m->status |= FAX_STATUS_EVENT;
        fax_set_code(&m->status, V17TX_CODE_BAD_STATE);
        rate = 3;
    }
    s->shortTraining = static_cast<int16_t>(c.spare != 0);
    s->tep = static_cast<int16_t>(c.requestedRate != 0);
    s->alternation = 0;
    s->bridgeStep = 0;
    s->sent = 0;
    s->training = 0;
    SMCv17_init(&s->encoder, &SMCv17_CFG);
    const SDM_CONFIG scrambler = {2, 18, 23};
    SDM_init(&s->scrambler, &scrambler);
    s->rate = static_cast<int16_t>(rate);
    s->bits = V17TX_SYM_SIZE[rate];
    SMCv17_set_rate(&s->encoder, rate);
    const PPS_CONFIG shaper = {V17_SAMPLES_PER_SYMBOL,
                               1,
                               0,
                               kShaperGain * c.gain,
                               0.0f,
                               nullptr,
                               nullptr,
                               V17TX_PPS_COS,
                               V17TX_PPS_SIN,
                               V17TX_PPS_FILT_LEN};
    return fax_tx_chain_init(m->protocol, &s->shaper, &s->resampler, shaper, fresh);
}

void release_chain(V17TX *m)
{
    fax_tx_chain_release(m->protocol, &m->signal->shaper, &m->signal->resampler);
}

} // namespace
} // namespace faxdsp

V17TX *V17TX_create(V17TX *record, const FAX_TX_CONFIG *config)
{
    const FAX_TX_CONFIG c = config ? *config : V17TX_CFG;
    V17TX *m = faxdsp::record_for(record);
    if (!m)
        return nullptr;
    const bool fresh = !m->signal;
    if (fresh) {
        m->protocol = faxdsp::take_zeroed<FAX_PROTOCOL>(1);
        m->signal = faxdsp::take_zeroed<V17TX_SIGNAL>(1);
    }
    m->cfg = c;
    m->status = FAX_STATUS_CREATED_TX | V17TX_CODE_DATA;
    if (!m->protocol || !m->signal || !faxdsp::modem_init(m, fresh)) {
        if (fresh) {
            faxdsp::release(m->protocol);
            faxdsp::release(m->signal);
        }
        return faxdsp::create_failed(m, record);
    }
    m->protocol->stop = 0;
    faxdsp::prtcol_init(m);
    return m;
}

void V17TX_delete(V17TX *m)
{
    if (!m)
        return;
    if (m->protocol && m->signal)
        faxdsp::release_chain(m);
    faxdsp::release(m->signal);
    faxdsp::release(m->protocol);
    faxdsp::release_record(m);
}

uint32_t V17TX_modem(V17TX *m, const int16_t *symbols, float *samples, int *count)
{
    *count = fax_tx_block(m, &m->status, m->protocol, symbols, *count, samples,
                          V17_SYMBOLS_PER_BLOCK, V17TX_CODE_OVERFLOW);
    return m->status & 0xffffu;
}

uint32_t V17TX_status_word(const V17TX *m)
{
    return m->status;
}

int V17TX_status(V17TX *m, FAX_MODEM_STATUS *status)
{
    if (!m || !status)
        return 0;
    *status = FAX_MODEM_STATUS();
    status->mode = m->cfg.mode;
    status->txRate = static_cast<int16_t>(7200 + 2400 * m->signal->rate);
    status->level = fax_gain_db(m->cfg.gain);
    status->bitRate = static_cast<float>(status->txRate);
    return 1;
}

int V17TX_control(V17TX *m, const FAX_MODEM_CONTROL *control)
{
    if (!m || !control)
        return 0;
    const bool restart = fax_control(&m->cfg.parameter, m->protocol, control);
    m->cfg.gain = control->gain;
    m->signal->shaper.cfg.gain = faxdsp::kShaperGain * control->gain;
    if (restart)
        V17TX_create(m, &m->cfg);
    return 1;
}
