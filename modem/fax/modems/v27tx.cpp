// The V.27ter transmitter: the echo protection tone, the reversals, the
// equaliser conditioning and the scrambled ones, then symbols from its FIFO
// through the modem's own scrambler, the differential phase encoder, the
// pulse shaper on the 1800 Hz carrier at 7200 samples per second and the
// resampler to 8000, until the FIFO runs dry with the stop flag set.  Also
// the scrambler and the conditioning sequence the receiver shares.
#include "modems/v27_modem.h"

#include "blocks/block_memory.h"
#include "blocks/fax_tables.h"

// Runs a chain of states, each with a handler installed in the protocol record that fills the
// symbol words, has ModDataV27 turn them into samples and takes what it sent off the caller's
// remaining amount. Counted segments end through spend, while data and idle end on the FIFO and
// the stop flag; TxNextStateV27 alone picks the successor. One scrambler record runs through
// conditioning, scrambled ones, data and tail, so its register must not be reset between them.
// V27TX_create must have set rate, word size and filters before a block is run.
const SDMv27_CONFIG SDMv27_CFG = {3, 0};
// Symbols per block, by rate index: 2400 / 2 bits = 1200 symbols per second and 4800 / 3 = 1600,
// so 24 and 32 symbols both last 20 ms, which is 160 samples at 8000.
const int16_t V27TX_FRMSIZE[2] = {24, 32};
// This table and the next are indexed by trainingType (0 short, 1 long), not by rate. Long
// training takes 50 + 1074 = 1124 symbols for the two segments, short 14 + 58 = 72.
const int16_t V27TX_ALT_COUNT[2] = {14, 50};
const int16_t V27TX_EQCOND_COUNT[2] = {58, 1074};
const uint16_t V27TX_PATTERN_CARR[2] = {0, 1}; // 00, 001: no phase change
const uint16_t V27TX_PATTERN_ALT[2] = {3, 7};  // 11, 111: half a turn
// The same words as the reversals, but these go through the scrambler first, so the line carries
// no steady pattern.
const uint16_t V27TX_PATTERN_SCR1[2] = {3, 7};
// Dibits 00 01 10 11: 0, 90, 270, 180 degrees; tribits 000 ... 111: 45, 0,
// 90, 135, 270, 315, 225, 180 degrees.
const int32_t V27_PHASE_CHANGE_2400[4] = {0, 2, 6, 4};
// Entries are eighths of a turn added to the previous phase: tribit 011 is index 3, giving 3 * 45
// = 135 degrees.
const int32_t V27_PHASE_CHANGE_4800[8] = {1, 0, 2, 3, 6, 7, 5, 4};
// Back from the change in eighths (2400: an odd change, which the grid
// never gives, as the even one before it).
const uint16_t V27RX_DEC_PMAP_2400[8] = {0, 0, 1, 1, 3, 3, 2, 2};
// The inverse of the 4800 table, so the two must change together: tribit 100 is sent as a change
// of 6, and entry 6 here is 4 again.
const uint16_t V27RX_DEC_PMAP_4800[8] = {1, 0, 2, 3, 7, 6, 4, 5};

namespace
{

// Guarded bits before the next one is inverted, and the taps compared.
const int kGuardRun = 33;

// Counts consecutive line bits that equal the one 8, 9 or 12 places earlier; a bit that differs
// from all three sets the count back to 0. Bit 0 of the register is the newest line bit, so a
// shift by 7 reads the bit 8 back. The comparison must come before the register takes the new bit.
int step_guard(SDMv27 *s, int bit)
{
    const int r = s->reg;
    const bool repeats = bit == ((r >> 7) & 1) || bit == ((r >> 8) & 1) || bit == ((r >> 11) & 1);
    s->guard = static_cast<int16_t>(repeats ? s->guard + 1 : 0);
    s->reg = static_cast<uint16_t>(((r << 1) | bit) & 0xfff);
    return bit;
}

} // namespace

int SDMv27_init(SDMv27 *s, const SDMv27_CONFIG *c)
{
    // A refused configuration leaves the record as it was and returns 0, which no valid word size
    // can be.
    if (!c || c->bits < 1 || c->bits > 3)
        return 0;
    s->bits = c->bits;
    s->reg = c->seed;
    s->guard = 0;
    return s->bits;
}

void SDMv27_scrambler(SDMv27 *s, uint16_t *words, int n)
{
    // Words are replaced in place, highest bit first, each bit XORed with the line bits 6 and 7
    // places back. From a zero register the words 7 7 7 become 7 7 3: the first six ones meet only
    // zeros, the seventh meets the first of them.
    for (int i = 0; i < n; ++i) {
        uint16_t out = 0;
        for (int b = s->bits - 1; b >= 0; --b) {
            int bit = ((words[i] >> b) ^ (s->reg >> 5) ^ (s->reg >> 6)) & 1;
            // After 33 guarded bits the next is inverted and the count restarts without a
            // comparison. The register takes the inverted bit, since that is what goes on the
            // line.
            if (s->guard >= kGuardRun) {
                bit ^= 1;
                s->guard = 0;
                s->reg = static_cast<uint16_t>(((s->reg << 1) | bit) & 0xfff);
            } else {
                step_guard(s, bit);
            }
            out = static_cast<uint16_t>((out << 1) | bit);
        }
        words[i] = out;
    }
}

void SDMv27_descrambler(SDMv27 *s, uint16_t *words, int n)
{
    for (int i = 0; i < n; ++i) {
        uint16_t out = 0;
        for (int b = s->bits - 1; b >= 0; --b) {
            // The register is fed the received bit, not the decoded one, so it follows the
            // scrambler's register, which holds line bits too. The guard count then reaches its
            // limit at the same bit at both ends and the inversion is undone there.
            const int in = (words[i] >> b) & 1;
            int bit = (in ^ (s->reg >> 5) ^ (s->reg >> 6)) & 1;
            if (s->guard >= kGuardRun) {
                bit ^= 1;
                s->guard = 0;
                s->reg = static_cast<uint16_t>(((s->reg << 1) | in) & 0xfff);
            } else {
                step_guard(s, in);
            }
            out = static_cast<uint16_t>((out << 1) | bit);
        }
        words[i] = out;
    }
}

void GenEQTrnSequenceV27(SDMv27 *scrambler, int rate, uint16_t *out, int n)
{
    // The sequence moves on by three scrambler bits per symbol at both rates, so the word size is
    // set to 3 for the run and put back at the end.
    const int16_t bits = scrambler->bits;
    scrambler->bits = 3;
    for (int i = 0; i < n; ++i) {
        uint16_t w = 7;
        // Of the three scrambled ones only the first, bit 2, picks the symbol: 1 is half a turn, 0
        // no change. Words 7 7 3 would give two reversals and one unchanged phase. With a null out
        // only the register moves.
        SDMv27_scrambler(scrambler, &w, 1);
        if (out)
            out[i] = (w & 4) ? V27TX_PATTERN_ALT[rate] : V27TX_PATTERN_CARR[rate];
    }
    scrambler->bits = bits;
}

namespace faxdsp
{
namespace
{

// The shaper's gain that puts a unit transmit gain at the V.29
// transmitter's level.
const float kShaperGain = 0.25f;

// Whatever is not 4800 gets index 0, so modem_init raises the event for an unknown rate and goes
// on at 2400.
int rate_index(int32_t rate)
{
    return rate == 4800 ? 1 : 0;
}

void SetEncoderV27(V27TX *m)
{
    V27TX_SIGNAL *s = m->signal;
    // The carrier makes 1800 / 1600 = 1.125 turns per symbol at 4800 and 1800 / 1200 = 1.5 at
    // 2400: one and four eighths beyond whole turns, matching the 1 and 4 here. Rate and bits must
    // be set before this runs.
    const SMC_CONFIG encoder = {0,
                                0,
                                s->rate ? 1 : 4,
                                V27TX_SMC_CRR_LEN,
                                0,
                                static_cast<uint32_t>((1 << s->bits) - 1),
                                0,
                                V27TX_SMC_PHS_MASK,
                                s->rate ? V27_PHASE_CHANGE_4800 : V27_PHASE_CHANGE_2400,
                                V27_POINT_I,
                                V27_POINT_Q,
                                V27TX_ROT_COS,
                                V27TX_ROT_SIN};
    SMC_init(&s->encoder, &encoder);
}

// The data scrambler: the rate's word size, the register kept.
void SetScramblerV27(V27TX *m)
{
    // Seeding the conditioning left the word size at 3; at 2400 it must drop to 2 here, or dibits
    // would be scrambled as tribits.
    m->signal->scrambler.bits = m->signal->bits;
}

int ModDataV27(V27TX *m, const uint16_t *words, int n, float *out)
{
    V27TX_SIGNAL *s = m->signal;
    SMC_BUFFER buffer = {s->pointI, s->pointQ, s->pointIndex, 0, V27TX_MAX_SYMBOLS};
    SMC_encoder(&s->encoder, &buffer, words, n);
    // The encoder started at position 0; the shaper has to start from the same point.
    buffer.position = 0;
    const int k = PPS_filter(&s->shaper, &buffer, s->work, n);
    return MRF_filter(&s->resampler, s->work, out, k);
}

int TxNoCarrierV27(V27TX *m, int n, float *out)
{
    V27TX_SIGNAL *s = m->signal;
    const float gain = s->shaper.cfg.gain;
    // Silence is made by running the whole chain at zero gain, so the encoder, shaper and
    // resampler keep step and the sample count stays that of a sounding block. The gain is
    // restored afterwards for the next segment.
    s->shaper.cfg.gain = 0.0f;
    for (int i = 0; i < n; ++i)
        s->words[i] = V27TX_PATTERN_CARR[s->rate];
    const int written = ModDataV27(m, s->words, n, out);
    s->shaper.cfg.gain = gain;
    return written;
}

int TxHdxStartV27(void *, float *, int *);
int TxHdxQuietV27(void *, float *, int *);
int TxHdxCarrierV27(void *, float *, int *);
int TxHdxAltV27(void *, float *, int *);
int TxHdxEQCondV27(void *, float *, int *);
int TxHdxSCR1V27(void *, float *, int *);
int TxHdxDataV27(void *, float *, int *);
int TxHdxIdleV27(void *, float *, int *);

// Moves to the state after the current one; the last argument of each install is the segment's
// length in symbols. States installed with 0 do not end by count but decide for themselves when to
// leave.
void TxNextStateV27(V27TX *m)
{
    FAX_PROTOCOL *p = m->protocol;
    V27TX_SIGNAL *s = m->signal;
    const int block = V27TX_FRMSIZE[s->rate];
    switch (p->state) {
    case V27TX_START:
        fax_install(p, V27TX_QUIET, TxHdxQuietV27, block);
        break;
    case V27TX_QUIET:
        fax_install(p, V27TX_CARRIER, TxHdxCarrierV27, V27TX_CARRIER_BLOCKS * block);
        break;
    case V27TX_CARRIER:
        fax_install(p, V27TX_GAP, TxHdxQuietV27, block);
        break;
    case V27TX_GAP:
        fax_install(p, V27TX_ALTERNATIONS, TxHdxAltV27, V27TX_ALT_COUNT[m->trainingType]);
        break;
    case V27TX_ALTERNATIONS: {
        fax_install(p, V27TX_CONDITIONING, TxHdxEQCondV27, V27TX_EQCOND_COUNT[m->trainingType]);
        // Seeded on the transition, not in the handler, because the segment spans many calls: 1074
        // symbols are 33 blocks of 32 and 18 more.
        const SDMv27_CONFIG seed = {3, V27_EQCOND_SEED};
        SDMv27_init(&s->scrambler, &seed);
        break;
    }
    case V27TX_CONDITIONING:
        fax_install(p, V27TX_SCRAMBLED_ONES, TxHdxSCR1V27, V27TX_SCR1_SYMBOLS);
        SetScramblerV27(m);
        break;
    case V27TX_SCRAMBLED_ONES:
        fax_install(p, V27TX_DATA, TxHdxDataV27, 0);
        fax_enter_data(&m->status);
        break;
    case V27TX_DATA:
        // The tail sends one block of scrambled ones with the register data left behind, so the
        // receiver's descrambler runs on without a break.
        fax_install(p, V27TX_TAIL, TxHdxSCR1V27, block);
        break;
    case V27TX_TAIL:
        fax_install(p, V27TX_END_QUIET, TxHdxQuietV27, block);
        break;
    case V27TX_END_QUIET:
        fax_install(p, V27TX_IDLE, TxHdxIdleV27, 0);
        fax_enter_idle(&m->status);
        break;
    case V27TX_IDLE:
        // Leaving idle goes through the start again, so new data is preceded by a full training.
        fax_install(p, V27TX_START, TxHdxStartV27, 0);
        break;
    default:
        fax_bad_state(&m->status, 0, V27TX_CODE_BAD_STATE);
        break;
    }
}

// Handlers call this last: the transition may reseed the scrambler or change its word size, which
// must not touch symbols still being made.
void spend(V27TX *m, int n, int *due)
{
    *due -= n;
    m->protocol->counter = static_cast<int16_t>(m->protocol->counter - n);
    if (m->protocol->counter <= 0)
        TxNextStateV27(m);
}

int TxHdxStartV27(void *modem, float *, int *)
{
    TxNextStateV27(static_cast<V27TX *>(modem));
    return 0;
}

int TxHdxQuietV27(void *modem, float *out, int *due)
{
    V27TX *m = static_cast<V27TX *>(modem);
    // The closing silence leaves the data code of the tail standing.
    if (m->protocol->state != V27TX_END_QUIET)
        fax_set_code(&m->status, V27TX_CODE_TRAINING);
    const int n = fax_segment_share(m->protocol, *due);
    const int written = TxNoCarrierV27(m, n, out);
    spend(m, n, due);
    return written;
}

// n words of one pattern.
int pattern(V27TX *m, uint16_t word, float *out, int *due, bool scrambled)
{
    V27TX_SIGNAL *s = m->signal;
    const int n = fax_segment_share(m->protocol, *due);
    for (int i = 0; i < n; ++i)
        s->words[i] = word;
    if (scrambled)
        SDMv27_scrambler(&s->scrambler, s->words, n);
    const int written = ModDataV27(m, s->words, n, out);
    spend(m, n, due);
    return written;
}

int TxHdxCarrierV27(void *modem, float *out, int *due)
{
    V27TX *m = static_cast<V27TX *>(modem);
    fax_set_code(&m->status, V27TX_CODE_TRAINING);
    return pattern(m, V27TX_PATTERN_CARR[m->signal->rate], out, due, false);
}

int TxHdxAltV27(void *modem, float *out, int *due)
{
    V27TX *m = static_cast<V27TX *>(modem);
    fax_set_code(&m->status, V27TX_CODE_TRAINING);
    return pattern(m, V27TX_PATTERN_ALT[m->signal->rate], out, due, false);
}

int TxHdxEQCondV27(void *modem, float *out, int *due)
{
    V27TX *m = static_cast<V27TX *>(modem);
    V27TX_SIGNAL *s = m->signal;
    fax_set_code(&m->status, V27TX_CODE_TRAINING);
    const int n = fax_segment_share(m->protocol, *due);
    // These words already come from the scrambler and go straight to the modulator; scrambling
    // them again would spoil both sequence and register.
    GenEQTrnSequenceV27(&s->scrambler, s->rate, s->words, n);
    const int written = ModDataV27(m, s->words, n, out);
    spend(m, n, due);
    return written;
}

int TxHdxSCR1V27(void *modem, float *out, int *due)
{
    V27TX *m = static_cast<V27TX *>(modem);
    fax_set_code(&m->status,
                 m->protocol->state == V27TX_TAIL ? V27TX_CODE_DATA : V27TX_CODE_TRAINING);
    return pattern(m, V27TX_PATTERN_SCR1[m->signal->rate], out, due, true);
}

int TxHdxDataV27(void *modem, float *out, int *due)
{
    V27TX *m = static_cast<V27TX *>(modem);
    V27TX_SIGNAL *s = m->signal;
    FAX_PROTOCOL *p = m->protocol;
    fax_set_code(&m->status, V27TX_CODE_DATA);
    const int block = V27TX_FRMSIZE[s->rate];
    int wanted = *due < block ? *due : block;
    int16_t symbols[V27TX_MAX_SYMBOLS];
    const int got = FIFO_read(p->fifo, symbols, wanted);
    // Only a short read with the stop flag set ends the data. If the FIFO held exactly one block,
    // that block goes out whole and the next call, reading 0, makes the move to the tail.
    const bool finished = got < wanted && p->stop;
    // Without the stop flag a short read is an underrun: the event is raised, the block keeps its
    // full length and the state stays in data.
    if (got < wanted && !p->stop) {
        m->status |= FAX_STATUS_EVENT;
        fax_set_code(&m->status, V27TX_CODE_UNDERRUN);
    }
    // With 32 wanted and 10 read, 10 symbols are sent and the other 22 stay due for the tail.
    if (finished)
        wanted = got;
    const uint16_t mask = static_cast<uint16_t>((1u << s->bits) - 1);
    for (int i = 0; i < wanted; ++i)
        s->words[i] = static_cast<uint16_t>(symbols[i]) & mask;
    SDMv27_scrambler(&s->scrambler, s->words, wanted);
    const int written = ModDataV27(m, s->words, wanted, out);
    *due -= wanted;
    if (finished)
        TxNextStateV27(m);
    return written;
}

int TxHdxIdleV27(void *modem, float *out, int *due)
{
    V27TX *m = static_cast<V27TX *>(modem);
    fax_set_code(&m->status, V27TX_CODE_IDLE);
    // Waiting symbols restart the transmitter; nothing is sent and the amount due is left
    // untouched for the start state.
    if (m->protocol->fifo->count > 0) {
        TxNextStateV27(m);
        return 0;
    }
    const int n = *due;
    *due = 0;
    return TxNoCarrierV27(m, n, out);
}

bool modem_init(V27TX *m, bool fresh)
{
    V27TX_SIGNAL *s = m->signal;
    const FAX_TX_CONFIG &c = m->cfg;
    for (float &w : s->work)
        w = 0.0f;
    if (c.bitRate != 4800 && c.bitRate != 2400) {
        m->status |= FAX_STATUS_EVENT;
        fax_set_code(&m->status, V27TX_CODE_BAD_STATE);
    }
    // Rate and bits come first, as the encoder and shaper set up below are chosen by them.
    s->rate = static_cast<int16_t>(rate_index(c.bitRate));
    s->bits = static_cast<int16_t>(s->rate ? 3 : 2);
    m->trainingType = (c.options & FAX_OPTION_SHORT_TRAINING) ? 0 : 1;
    SDMv27_init(&s->scrambler, &SDMv27_CFG);
    SetEncoderV27(m);
    // The first two values are samples per symbol as a fraction: 9 / 2 at 1600 symbols per second
    // and 6 / 1 at 1200 both give 7200 samples per second.
    const PPS_CONFIG shaper = {static_cast<int16_t>(s->rate ? 9 : 6),
                               static_cast<int16_t>(s->rate ? 2 : 1),
                               0,
                               kShaperGain * c.gain,
                               0.0f,
                               nullptr,
                               nullptr,
                               s->rate ? V27TX_PPS_COS_4800 : V27TX_PPS_COS_2400,
                               s->rate ? V27TX_PPS_SIN_4800 : V27TX_PPS_SIN_2400,
                               s->rate ? V27TX_PPS_FILT_LEN_4800 : V27TX_PPS_FILT_LEN_2400};
    // Both rates' shapers hold 12 symbols.
    return fax_tx_chain_init(m->protocol, &s->shaper, &s->resampler, shaper, fresh);
}

void release_chain(V27TX *m)
{
    fax_tx_chain_release(m->protocol, &m->signal->shaper, &m->signal->resampler);
}

} // namespace
} // namespace faxdsp

V27TX *V27TX_create(V27TX *record, const FAX_TX_CONFIG *config)
{
    // Copied before anything is written, because V27TX_control passes the record's own
    // configuration back in.
    const FAX_TX_CONFIG c = config ? *config : V27TX_CFG;
    V27TX *m = faxdsp::record_for(record);
    if (!m)
        return nullptr;
    // A record that already has its signal part is set up again in place, keeping its allocations.
    const bool fresh = !m->signal;
    if (fresh) {
        m->protocol = faxdsp::take_zeroed<FAX_PROTOCOL>(1);
        m->signal = faxdsp::take_zeroed<V27TX_SIGNAL>(1);
    }
    m->cfg = c;
    m->status = FAX_STATUS_CREATED_TX | V27TX_CODE_DATA;
    if (!m->protocol || !m->signal || !faxdsp::modem_init(m, fresh)) {
        // Only what this call allocated is released; an existing record keeps its parts when the
        // restart fails.
        if (fresh) {
            faxdsp::release(m->protocol);
            faxdsp::release(m->signal);
        }
        return faxdsp::create_failed(m, record);
    }
    m->protocol->stop = 0;
    fax_install(m->protocol, V27TX_START, faxdsp::TxHdxStartV27, 0);
    return m;
}

void V27TX_delete(V27TX *m)
{
    if (!m)
        return;
    // The chain is released first, as its parts live inside the two records freed next.
    if (m->protocol && m->signal)
        faxdsp::release_chain(m);
    faxdsp::release(m->signal);
    faxdsp::release(m->protocol);
    faxdsp::release_record(m);
}

uint32_t V27TX_modem(V27TX *m, const int16_t *symbols, float *samples, int *count)
{
    *count = fax_tx_block(m, &m->status, m->protocol, symbols, *count, samples,
                          V27TX_FRMSIZE[m->signal->rate], V27TX_CODE_OVERFLOW);
    // Only the low half of the status is returned; V27TX_status_word gives all of it.
    return m->status & 0xffffu;
}

uint32_t V27TX_status_word(const V27TX *m)
{
    return m->status;
}

int V27TX_status(V27TX *m, FAX_MODEM_STATUS *status)
{
    if (!m || !status)
        return 0;
    *status = FAX_MODEM_STATUS();
    status->mode = m->cfg.mode;
    // Reports the rate in use, which is 2400 if an unknown one was configured.
    status->txRate = static_cast<int16_t>(m->signal->rate ? 4800 : 2400);
    status->level = fax_gain_db(m->cfg.gain);
    status->bitRate = static_cast<float>(status->txRate);
    return 1;
}

int V27TX_control(V27TX *m, const FAX_MODEM_CONTROL *control)
{
    if (!m || !control)
        return 0;
    const bool restart = fax_control(&m->cfg.parameter, m->protocol, control);
    m->cfg.gain = control->gain;
    // Writing the shaper's gain here makes a new level work without retraining. It also goes into
    // the configuration, from which a restart computes the shaper's gain anew: a gain of 1 gives
    // 0.25 either way.
    m->signal->shaper.cfg.gain = faxdsp::kShaperGain * control->gain;
    if (restart)
        V27TX_create(m, &m->cfg);
    return 1;
}
