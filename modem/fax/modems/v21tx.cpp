// The V.21 transmitter: bits from its FIFO through the FSK modulator at
// 7200 samples per second and the resampler to 8000, under a state machine
// that starts when bits are offered, sends them, and with the stop flag
// turns to no carrier once the FIFO is empty.
#include "modems/v21_modem.h"

#include "blocks/block_memory.h"
#include "blocks/fax_tables.h"

namespace faxdsp
{
namespace
{

// Bit 0, bit 1, whole samples per bit, clock adjustment, gain.
const FSM_CONFIG FSM_CFG = {1850.0f, 1650.0f, V21_SAMPLES_PER_BIT, 0.0f, 1.0f};

int ModDataV21(V21TX *m, const uint32_t *bits, int count, float *out)
{
    V21TX_SIGNAL *s = m->signal;
    const int k = FSM_modulate(&s->modulator, bits, s->work, count);
    return MRF_filter(&s->resampler, s->work, out, k);
}

// The chain keeps running, silent, so that it resumes without a click.
int TxNoCarrierV21(V21TX *m, int count, float *out)
{
    V21TX_SIGNAL *s = m->signal;
    const float gain = s->modulator.cfg.amplitude;
    s->modulator.cfg.amplitude = 0.0f;
    for (int i = 0; i < count; ++i)
        s->bits[i] = 1;
    const int written = ModDataV21(m, s->bits, count, out);
    s->modulator.cfg.amplitude = gain;
    return written;
}

// Up to `due` bits from the FIFO into the signal record; answers how many.
int read_bits(V21TX *m, int due)
{
    int16_t symbols[V21_SYMBOLS_PER_BLOCK];
    if (due > V21_SYMBOLS_PER_BLOCK)
        due = V21_SYMBOLS_PER_BLOCK;
    const int got = faxdsp::FIFO_read(m->protocol->fifo, symbols, due);
    for (int i = 0; i < due; ++i)
        m->signal->bits[i] = symbols[i] & 1;
    return got;
}

int TxHdxStartV21(void *, float *, int *);
int TxHdxDataV21(void *, float *, int *);
int TxHdxIdleV21(void *, float *, int *);

void install(FAX_PROTOCOL *p, int state, FaxTxState routine)
{
    p->state = static_cast<int16_t>(state);
    p->txRoutine = routine;
    p->counter = 0;
}

void TxNextStateV21(V21TX *m)
{
    FAX_PROTOCOL *p = m->protocol;
    switch (p->state) {
    case V21TX_START:
        install(p, V21TX_DATA, TxHdxDataV21);
        fax_enter_data(&m->status);
        break;
    case V21TX_DATA:
        install(p, V21TX_IDLE, TxHdxIdleV21);
        fax_enter_idle(&m->status);
        break;
    case V21TX_IDLE:
        install(p, V21TX_START, TxHdxStartV21);
        fax_enter_data(&m->status);
        break;
    default:
        fax_bad_state(&m->status, 0, V21TX_CODE_BAD_CHANNEL);
        break;
    }
}

int TxHdxStartV21(void *modem, float *out, int *due)
{
    V21TX *m = static_cast<V21TX *>(modem);
    fax_set_code(&m->status, V21TX_CODE_START);
    const int got = read_bits(m, *due);
    *due -= got;
    const int written = ModDataV21(m, m->signal->bits, got, out);
    TxNextStateV21(m);
    return written;
}

int TxHdxDataV21(void *modem, float *out, int *due)
{
    V21TX *m = static_cast<V21TX *>(modem);
    fax_set_code(&m->status, V21TX_CODE_DATA);
    const int wanted = *due < V21_SYMBOLS_PER_BLOCK ? *due : V21_SYMBOLS_PER_BLOCK;
    const int got = read_bits(m, wanted);
    if (got < wanted && m->protocol->stop) {
        *due -= got;
        const int written = ModDataV21(m, m->signal->bits, got, out);
        TxNextStateV21(m);
        return written;
    }
    if (got < wanted) {
        m->status |= FAX_STATUS_EVENT;
        fax_set_code(&m->status, V21TX_CODE_UNDERRUN);
    }
    *due -= wanted;
    return ModDataV21(m, m->signal->bits, wanted, out);
}

int TxHdxIdleV21(void *modem, float *out, int *due)
{
    V21TX *m = static_cast<V21TX *>(modem);
    fax_set_code(&m->status, V21TX_CODE_IDLE);
    if (m->protocol->fifo->count > 0) {
        TxNextStateV21(m);
        return 0;
    }
    const int count = *due < V21_SYMBOLS_PER_BLOCK ? *due : V21_SYMBOLS_PER_BLOCK;
    *due -= count;
    return TxNoCarrierV21(m, count, out);
}

void prtcol_init(V21TX *m)
{
    install(m->protocol, V21TX_START, TxHdxStartV21);
}

// Builds the chain; `fresh` allocates its arrays, else they are kept.
// Answers false only when memory runs out.
bool modem_init(V21TX *m, bool fresh)
{
    V21TX_SIGNAL *s = m->signal;
    const FAX_TX_CONFIG &c = m->cfg;
    for (float &w : s->work)
        w = 0.0f;
    FSM_CONFIG fsm = FSM_CFG;
    if (c.mode == 0) {
        fsm.frequency0 = 1180.0f;
        fsm.frequency1 = 980.0f;
    } else if (c.mode != 1) {
        fsm.frequency0 = fsm.frequency1 = 0.0f;
        m->status |= FAX_STATUS_EVENT;
        fax_set_code(&m->status, V21TX_CODE_BAD_CHANNEL);
    }
    fsm.amplitude = c.gain;
    if (c.options & FAX_OPTION_CLOCK_ADJUST)
        fsm.fractionalSamplesPerBit = V21TX_clock_adjustment(c.requestedRate);
    FSM_init(&s->modulator, &fsm);
    const MRF_CONFIG resampler = {10, 9, V21_MRF_FILT, V21_MRF_TAPS, c.filterWord};
    if (!MRF_init(&s->resampler, &resampler, fresh ? 1 : DSP_KEEP_ARRAYS))
        return false;
    FIFO_CONFIG fifo = FIFO_CFG;
    fifo.size = V21_SYMBOLS_PER_BLOCK;
    m->protocol->fifo = faxdsp::FIFO_create(fresh ? nullptr : m->protocol->fifo, &fifo);
    return m->protocol->fifo != nullptr;
}

void release_chain(V21TX *m)
{
    MRF_free(&m->signal->resampler);
    faxdsp::FIFO_delete(m->protocol->fifo);
    m->protocol->fifo = nullptr;
}

} // namespace
} // namespace faxdsp

float V21TX_clock_adjustment(int32_t requestedRate)
{
    if (requestedRate <= 0)
        return 1.0f; // no rate at all: the slowest clock there is
    const float a = (static_cast<float>(V21_RATE) / requestedRate - 1.0f) * V21_SAMPLES_PER_BIT;
    return a > 1.0f ? 1.0f : a < -1.0f ? -1.0f : a;
}

V21TX *V21TX_create(V21TX *record, const FAX_TX_CONFIG *config)
{
    const FAX_TX_CONFIG c = config ? *config : V21TX_CFG;
    V21TX *m = faxdsp::record_for(record);
    if (!m)
        return nullptr;
    const bool fresh = !m->signal;
    if (fresh) {
        m->protocol = faxdsp::take_zeroed<FAX_PROTOCOL>(1);
        m->signal = faxdsp::take_zeroed<V21TX_SIGNAL>(1);
    }
    m->cfg = c;
    m->status = FAX_STATUS_CREATED_TX | V21TX_CODE_DATA;
    if (!m->protocol || !m->signal || !faxdsp::modem_init(m, fresh)) {
        if (fresh) {
            if (m->protocol && m->signal)
                faxdsp::release_chain(m);
            faxdsp::release(m->protocol);
            faxdsp::release(m->signal);
        }
        return faxdsp::create_failed(m, record);
    }
    faxdsp::prtcol_init(m);
    return m;
}

void V21TX_delete(V21TX *m)
{
    if (!m)
        return;
    if (m->protocol && m->signal)
        faxdsp::release_chain(m);
    faxdsp::release(m->signal);
    faxdsp::release(m->protocol);
    faxdsp::release_record(m);
}

uint32_t V21TX_modem(V21TX *m, const int16_t *symbols, float *samples, int *count)
{
    *count = fax_tx_block(m, &m->status, m->protocol, symbols, *count, samples,
                          V21_SYMBOLS_PER_BLOCK, V21TX_CODE_OVERFLOW);
    return m->status & 0xffffu;
}

uint32_t V21TX_status_word(const V21TX *m)
{
    return m->status;
}

int V21TX_status(V21TX *m, FAX_MODEM_STATUS *status)
{
    if (!m || !status)
        return 0;
    const FSM_CONFIG &f = m->signal->modulator.cfg;
    *status = FAX_MODEM_STATUS();
    status->mode = m->cfg.mode;
    status->txRate = V21_RATE;
    status->rxRate = 0;
    status->level = fax_gain_db(f.amplitude);
    status->bitRate =
        V21_RATE * f.wholeSamplesPerBit / (f.wholeSamplesPerBit + f.fractionalSamplesPerBit);
    status->options = static_cast<uint8_t>(m->cfg.options & FAX_OPTION_CLOCK_ADJUST);
    return 1;
}

int V21TX_control(V21TX *m, const FAX_MODEM_CONTROL *control)
{
    if (!m || !control)
        return 0;
    const bool restart = fax_control(&m->cfg.parameter, m->protocol, control);
    m->cfg.gain = control->gain;
    m->signal->modulator.cfg.amplitude = control->gain;
    if (control->options & FAX_OPTION_CLOCK_ADJUST) {
        m->cfg.options |= FAX_OPTION_CLOCK_ADJUST;
        m->cfg.requestedRate = control->requestedRate;
        FSM &f = m->signal->modulator;
        f.cfg.fractionalSamplesPerBit = V21TX_clock_adjustment(control->requestedRate);
    }
    if (restart)
        V21TX_create(m, &m->cfg);
    return 1;
}
