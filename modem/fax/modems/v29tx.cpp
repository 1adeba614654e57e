// The V.29 transmitter: the four training segments, then symbols from its
// FIFO through the scrambler, the differential phase encoder, the pulse
// shaper on the 1700 Hz carrier at 7200 samples per second and the
// resampler to 8000, until the FIFO runs dry with the stop flag set.
#include "modems/v29_modem.h"

#include "blocks/block_memory.h"
#include "blocks/fax_tables.h"

namespace faxdsp
{
namespace
{

// Phase change in eighths of a turn by the tribit Q2 Q3 Q4.
const int32_t kPhaseChange[8] = {1, 0, 2, 3, 6, 7, 5, 4};
// The shaper's gain that puts a unit transmit gain near -4 dB below the
// V.21 carrier's level.
const float kShaperGain = 0.2f;

// Shared starting configuration. Each transmitter later flips bypass in its own encoder's cfg, so
// this table stays constant between instances.
const SMC_CONFIG kEncoder = {
    0,           0,           V29TX_ROT_STEP, V29TX_ROT_LEN, 0, 7, 8, 7, kPhaseChange,
    V29_POINT_I, V29_POINT_Q, V29TX_ROT_COS,  V29TX_ROT_SIN};

// Any rate other than 7200 counts as 9600, so an unsupported rate ends up with four bits per
// symbol.
bool rate_9600(int32_t rate)
{
    return rate != 7200;
}

// 1: the training encoder (absolute points), 0: the data encoder.
void SetEncoderV29(V29TX *m, int training)
{
    m->signal->encoder.cfg.bypass = training;
}

void SeedScramblerV29(V29TX *m, uint32_t seed)
{
    m->signal->scrambler.shiftRegister = seed;
}

void ScrambleDataV29(V29TX *m, uint16_t *words, int n)
{
    SDM_scrambler(&m->signal->scrambler, words, n);
}

// n words through the encoder, the shaper and the resampler.
int ModDataV29(V29TX *m, const uint16_t *words, int n, float *out)
{
    // The encoder writes n points into the signal's arrays through buffer, and the shaper then
    // reads them back. n must not exceed V29_SYMBOLS_PER_BLOCK, the length the buffer is given. At
    // V.29's 2400 symbols per second, 48 symbols make 144 samples at 7200 and about 160 at 8000.
    V29TX_SIGNAL *s = m->signal;
    SMC_BUFFER buffer = {s->pointI, s->pointQ, s->pointIndex, 0, V29_SYMBOLS_PER_BLOCK};
    SMC_encoder(&s->encoder, &buffer, words, n);
    // Rewound so that the shaper starts at the first symbol just encoded rather than after the
    // last.
    buffer.position = 0;
    const int k = PPS_filter(&s->shaper, &buffer, s->work, n);
    return MRF_filter(&s->resampler, s->work, out, k);
}

// The chain keeps running, silent: the last symbols' tails and the
// filters' state go out as zeros.
int TxNoCarrierV29(V29TX *m, int n, float *out)
{
    V29TX_SIGNAL *s = m->signal;
    const float gain = s->shaper.cfg.gain;
    // Zero gain lasts for this one call. The saved gain and bypass must both be put back before
    // returning, or the next segment would go out mute or with the wrong encoder.
    s->shaper.cfg.gain = 0.0f;
    for (int i = 0; i < n; ++i)
        s->words[i] = V29_SYMBOL_C;
    const int bypass = s->encoder.cfg.bypass;
    SetEncoderV29(m, 1);
    const int written = ModDataV29(m, s->words, n, out);
    s->encoder.cfg.bypass = bypass;
    s->shaper.cfg.gain = gain;
    return written;
}

int TxHdxStartV29(void *, float *, int *);
int TxHdxQuietV29(void *, float *, int *);
int TxHdxABV29(void *, float *, int *);
int TxHdxEQCondV29(void *, float *, int *);
int TxHdxSCR1V29(void *, float *, int *);
int TxHdxDataV29(void *, float *, int *);
int TxHdxIdleV29(void *, float *, int *);

// All state changes go through here. The last argument of fax_install is the segment's length in
// symbols, which spend counts down; states given 0 end on a condition of their own instead.
void TxNextStateV29(V29TX *m)
{
    FAX_PROTOCOL *p = m->protocol;
    V29TX_SIGNAL *s = m->signal;
    switch (p->state) {
    case V29TX_START:
        fax_install(p, V29TX_QUIET, TxHdxQuietV29, V29_QUIET_SYMBOLS);
        break;
    case V29TX_QUIET:
        fax_install(p, V29TX_ALTERNATIONS, TxHdxABV29, V29_ALT_SYMBOLS);
        // Absolute points stay selected through the conditioning segment too, until the scrambled
        // ones switch back to the data encoder.
        SetEncoderV29(m, 1);
        s->alternation = 0;
        break;
    case V29TX_ALTERNATIONS:
        fax_install(p, V29TX_CONDITIONING, TxHdxEQCondV29, V29_EQCOND_SYMBOLS);
        // Reloaded on every pass, so a training that follows idle sends the same sequence as the
        // first one.
        s->reg = V29_EQCOND_SEED;
        break;
    case V29TX_CONDITIONING:
        fax_install(p, V29TX_SCRAMBLED_ONES, TxHdxSCR1V29, V29_SCR1_SYMBOLS);
        // The scrambler starts from zero here and is not reseeded on entering data, so the ones
        // and the data form one continuous scrambled stream.
        SeedScramblerV29(m, 0);
        SetEncoderV29(m, 0);
        break;
    case V29TX_SCRAMBLED_ONES:
        fax_install(p, V29TX_DATA, TxHdxDataV29, 0);
        fax_enter_data(&m->status);
        break;
    case V29TX_DATA:
        fax_install(p, V29TX_IDLE, TxHdxIdleV29, 0);
        fax_enter_idle(&m->status);
        break;
    case V29TX_IDLE:
        // Leaving idle goes back to the start, so new data is preceded by a full training.
        fax_install(p, V29TX_START, TxHdxStartV29, 0);
        break;
    default:
        fax_bad_state(&m->status, 0, V29TX_CODE_BAD_STATE);
        break;
    }
}

// Produces no samples and leaves the due count alone, so the whole request remains for the quiet
// segment.
int TxHdxStartV29(void *modem, float *, int *)
{
    V29TX *m = static_cast<V29TX *>(modem);
    TxNextStateV29(m);
    return 0;
}

// Ends a training segment of n symbols just sent.
void spend(V29TX *m, int n, int *due)
{
    *due -= n;
    // Symbols left in *due after a segment ends belong to the next state's handler. With 32
    // symbols left in the segment, n of 32 and 48 due, the counter reaches 0, the next state is
    // installed and 16 stay due.
    m->protocol->counter = static_cast<int16_t>(m->protocol->counter - n);
    if (m->protocol->counter <= 0)
        TxNextStateV29(m);
}

int TxHdxQuietV29(void *modem, float *out, int *due)
{
    V29TX *m = static_cast<V29TX *>(modem);
    fax_set_code(&m->status, V29TX_CODE_TRAINING);
    const int n = fax_segment_share(m->protocol, *due);
    const int written = TxNoCarrierV29(m, n, out);
    spend(m, n, due);
    return written;
}

int TxHdxABV29(void *modem, float *out, int *due)
{
    V29TX *m = static_cast<V29TX *>(modem);
    V29TX_SIGNAL *s = m->signal;
    fax_set_code(&m->status, V29TX_CODE_TRAINING);
    const int n = fax_segment_share(m->protocol, *due);
    const uint16_t b = s->bits == 4 ? V29_SYMBOL_B_9600 : V29_SYMBOL_B_7200;
    for (int i = 0; i < n; ++i) {
        s->words[i] = s->alternation ? b : static_cast<uint16_t>(V29_SYMBOL_A);
        // Kept in the signal record, not in a local, so the A/B pattern carries on unbroken across
        // block boundaries. It is cleared on entry, so the segment opens with A.
        s->alternation = static_cast<int16_t>(!s->alternation);
    }
    const int written = ModDataV29(m, s->words, n, out);
    spend(m, n, due);
    return written;
}

int TxHdxEQCondV29(void *modem, float *out, int *due)
{
    V29TX *m = static_cast<V29TX *>(modem);
    V29TX_SIGNAL *s = m->signal;
    fax_set_code(&m->status, V29TX_CODE_TRAINING);
    const int n = fax_segment_share(m->protocol, *due);
    GenEQTrnSequenceV29(&s->reg, s->bits == 4 ? V29_SYMBOL_D_9600 : V29_SYMBOL_D_7200, s->words, n);
    const int written = ModDataV29(m, s->words, n, out);
    spend(m, n, due);
    return written;
}

int TxHdxSCR1V29(void *modem, float *out, int *due)
{
    V29TX *m = static_cast<V29TX *>(modem);
    V29TX_SIGNAL *s = m->signal;
    fax_set_code(&m->status, V29TX_CODE_TRAINING);
    const int n = fax_segment_share(m->protocol, *due);
    // All ones in each symbol: 15 with four bits, 7 with three.
    for (int i = 0; i < n; ++i)
        s->words[i] = static_cast<uint16_t>((1u << s->bits) - 1);
    ScrambleDataV29(m, s->words, n);
    const int written = ModDataV29(m, s->words, n, out);
    spend(m, n, due);
    return written;
}

int TxHdxDataV29(void *modem, float *out, int *due)
{
    V29TX *m = static_cast<V29TX *>(modem);
    V29TX_SIGNAL *s = m->signal;
    FAX_PROTOCOL *p = m->protocol;
    fax_set_code(&m->status, V29TX_CODE_DATA);
    // Capped at one block because the local array holds no more than that.
    int wanted = *due < V29_SYMBOLS_PER_BLOCK ? *due : V29_SYMBOLS_PER_BLOCK;
    int16_t symbols[V29_SYMBOLS_PER_BLOCK];
    const int got = FIFO_read(p->fifo, symbols, wanted);
    // The stop flag alone does not end the data; the FIFO must also come up short. With 48 wanted,
    // 20 read and stop set, 20 symbols are sent and 28 stay due for idle. If exactly 48 are read,
    // the end is found on the next call.
    const bool finished = got < wanted && p->stop;
    if (got < wanted && !p->stop) {
        m->status |= FAX_STATUS_EVENT;
        fax_set_code(&m->status, V29TX_CODE_UNDERRUN);
    }
    if (finished)
        wanted = got;
    // Drops bits above the symbol width: at four bits, 0x13 becomes 3.
    const uint16_t mask = static_cast<uint16_t>((1u << s->bits) - 1);
    for (int i = 0; i < wanted; ++i)
        s->words[i] = static_cast<uint16_t>(symbols[i]) & mask;
    ScrambleDataV29(m, s->words, wanted);
    const int written = ModDataV29(m, s->words, wanted, out);
    *due -= wanted;
    // Done after modulation, so the last symbols still go out under the data state.
    if (finished)
        TxNextStateV29(m);
    return written;
}

int TxHdxIdleV29(void *modem, float *out, int *due)
{
    V29TX *m = static_cast<V29TX *>(modem);
    fax_set_code(&m->status, V29TX_CODE_IDLE);
    // Waiting data restarts training at once: no samples are made and *due is untouched, so the
    // start state gets the full request.
    if (m->protocol->fifo->count > 0) {
        TxNextStateV29(m);
        return 0;
    }
    const int n = *due;
    *due = 0;
    return TxNoCarrierV29(m, n, out);
}

void prtcol_init(V29TX *m)
{
    fax_install(m->protocol, V29TX_START, TxHdxStartV29, 0);
}

bool modem_init(V29TX *m, bool fresh)
{
    V29TX_SIGNAL *s = m->signal;
    const FAX_TX_CONFIG &c = m->cfg;
    for (float &w : s->work)
        w = 0.0f;
    // An unsupported rate is flagged in the status but does not fail the call; setup goes on at
    // four bits.
    if (c.bitRate != 9600 && c.bitRate != 7200) {
        m->status |= FAX_STATUS_EVENT;
        fax_set_code(&m->status, V29TX_CODE_BAD_STATE);
    }
    s->bits = static_cast<int16_t>(rate_9600(c.bitRate) ? 4 : 3);
    // Needs s->bits set above. 18 and 23 are the delays in V.29's scrambler polynomial.
    const SDM_CONFIG scrambler = {s->bits, 18, 23};
    SDM_init(&s->scrambler, &scrambler);
    SMC_init(&s->encoder, &kEncoder);
    s->reg = V29_EQCOND_SEED;
    s->alternation = 0;
    PPS_CONFIG shaper = PPS_CFG;
    shaper.phases = V29_SAMPLES_PER_SYMBOL;
    shaper.step = 1;
    shaper.symbolCodes = 0;
    // V29TX_control computes the same product; the two must stay in step.
    shaper.gain = kShaperGain * c.gain;
    shaper.cosineTable = V29TX_PPS_COS;
    shaper.sineTable = V29TX_PPS_SIN;
    shaper.taps = V29TX_PPS_FILT_LEN;
    return fax_tx_chain_init(m->protocol, &s->shaper, &s->resampler, shaper, fresh);
}

void release_chain(V29TX *m)
{
    fax_tx_chain_release(m->protocol, &m->signal->shaper, &m->signal->resampler);
}

} // namespace
} // namespace faxdsp

void GenEQTrnSequenceV29(uint16_t *reg, uint16_t symbolD, uint16_t *out, int n)
{
    // A seven-bit shift register: bit 0 picks D or C, and bit 0 xor bit 1 enters at bit 6. From 1
    // it emits D and becomes 64, then emits C and becomes 32. Zero never leaves zero and would
    // give only C. A null out still advances the register.
    uint16_t r = *reg;
    for (int i = 0; i < n; ++i) {
        if (out)
            out[i] = (r & 1) ? symbolD : static_cast<uint16_t>(V29_SYMBOL_C);
        r = static_cast<uint16_t>((r >> 1) | ((((r >> 1) ^ r) & 1) << 6));
    }
    *reg = r;
}

V29TX *V29TX_create(V29TX *record, const FAX_TX_CONFIG *config)
{
    // Copied before the record is touched, since V29TX_control passes the record's own cfg.
    const FAX_TX_CONFIG c = config ? *config : V29TX_CFG;
    V29TX *m = faxdsp::record_for(record);
    if (!m)
        return nullptr;
    // A record that already has its signal block is set up again in place, reusing its blocks; a
    // failure then releases only blocks taken by this call.
    const bool fresh = !m->signal;
    if (fresh) {
        m->protocol = faxdsp::take_zeroed<FAX_PROTOCOL>(1);
        m->signal = faxdsp::take_zeroed<V29TX_SIGNAL>(1);
    }
    m->cfg = c;
    // Set before modem_init, which may add an event and a code to it.
    m->status = FAX_STATUS_CREATED_TX | V29TX_CODE_DATA;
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

void V29TX_delete(V29TX *m)
{
    if (!m)
        return;
    // The chain is reached through both blocks, so it must be released before they are.
    if (m->protocol && m->signal)
        faxdsp::release_chain(m);
    faxdsp::release(m->signal);
    faxdsp::release(m->protocol);
    faxdsp::release_record(m);
}

// *count goes in as symbols and comes back as samples. Only the low 16 status bits are returned;
// V29TX_status_word gives the whole word.
uint32_t V29TX_modem(V29TX *m, const int16_t *symbols, float *samples, int *count)
{
    *count = fax_tx_block(m, &m->status, m->protocol, symbols, *count, samples,
                          V29_SYMBOLS_PER_BLOCK, V29TX_CODE_OVERFLOW);
    return m->status & 0xffffu;
}

uint32_t V29TX_status_word(const V29TX *m)
{
    return m->status;
}

int V29TX_status(V29TX *m, FAX_MODEM_STATUS *status)
{
    if (!m || !status)
        return 0;
    *status = FAX_MODEM_STATUS();
    status->mode = m->cfg.mode;
    // Taken from the bits in use, not from the configured rate, so a configured 4800 reports as
    // 9600.
    status->txRate = static_cast<int16_t>(m->signal->bits == 4 ? 9600 : 7200);
    status->level = fax_gain_db(m->cfg.gain);
    status->bitRate = static_cast<float>(status->txRate);
    return 1;
}

int V29TX_control(V29TX *m, const FAX_MODEM_CONTROL *control)
{
    if (!m || !control)
        return 0;
    const bool restart = fax_control(&m->cfg.parameter, m->protocol, control);
    m->cfg.gain = control->gain;
    // Written straight into the running shaper, so a new gain applies without a restart.
    m->signal->shaper.cfg.gain = faxdsp::kShaperGain * control->gain;
    // Runs after cfg is updated, so the new settings survive; training begins again from the start
    // state.
    if (restart)
        V29TX_create(m, &m->cfg);
    return 1;
}
