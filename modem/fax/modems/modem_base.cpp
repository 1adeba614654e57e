// The fax modems' shared block loops, control and default configurations.
#include "modems/modem_base.h"

#include "blocks/fax_tables.h"

#include "lowspeed/float_utils.h"

namespace
{

const int32_t kDefaultParameter = 60000;

} // namespace

// Receivers: mode, spare, bit rate, parameter, filter word.
const FAX_RX_CONFIG V21RX_CFG = {1, 0, 300, kDefaultParameter, 0};
const FAX_RX_CONFIG V27RX_CFG = {1, 0, 4800, kDefaultParameter, 0};
const FAX_RX_CONFIG V29RX_CFG = {1, 0, 9600, kDefaultParameter, 0};
const FAX_RX_CONFIG V17RX_CFG = {1, 0, 14400, kDefaultParameter, 0};
// Transmitters: mode, bit rate, spare, parameter, gain, options, requested
// rate (or the high-speed option), filter word.
const FAX_TX_CONFIG V21TX_CFG = {1, 300, 0, kDefaultParameter, 1.0f, 0, 1, 0};
const FAX_TX_CONFIG V27TX_CFG = {0, 9600, 0, kDefaultParameter, 1.0f, 0, 1, 0};
const FAX_TX_CONFIG V29TX_CFG = {0, 9600, 0, kDefaultParameter, 1.0f, 0, 1, 0};
const FAX_TX_CONFIG V17TX_CFG = {0, 14400, 0, kDefaultParameter, 1.0f, 0, 1, 0};

int fax_rx_block(void *modem, uint32_t *status, FAX_PROTOCOL *p, int16_t *symbols,
                 const float *samples, int n)
{
    *status &= ~static_cast<uint32_t>(FAX_STATUS_EVENT);
    int produced = 0;
    // A routine that takes nothing has installed the state that takes the
    // rest; two in a row would mean none will.
    int idle = 0;
    // `produced` runs on across passes, so a state installed in mid-block appends its symbols
    // after those of the state before it.
    while (n > 0 && idle < 2) {
        const int used = p->rxRoutine(modem, symbols, &produced, samples, n);
        idle = used > 0 ? 0 : idle + 1;
        samples += used;
        n -= used;
    }
    return produced;
}

int fax_tx_block(void *modem, uint32_t *status, FAX_PROTOCOL *p, const int16_t *symbols,
                 int offered, float *out, int due, int overflowCode)
{
    *status &= ~static_cast<uint32_t>(FAX_STATUS_EVENT);
    if (offered < 0)
        offered = 0;
    // While stopped, offered symbols are dropped but count as accepted, so draining the FIFO never
    // raises the overflow code.
    const int accepted = p->stop ? offered : faxdsp::FIFO_write(p->fifo, symbols, offered);
    int written = 0;
    int idle = 0;
    while (due > 0 && idle < 2) {
        const int before = due;
        written += p->txRoutine(modem, out + written, &due);
        // Progress is judged by the symbols spent, not by the samples written.
        idle = due < before ? 0 : idle + 1;
    }
    if (accepted < offered) {
        *status |= FAX_STATUS_EVENT;
        // Set after the state routines have run, so it replaces any code they left in this block,
        // an underrun's included.
        fax_set_code(status, overflowCode);
    }
    return written;
}

int fax_tx_data_read(FAX_PROTOCOL *p, uint32_t *status, int16_t *symbols, int wanted,
                     int underrunCode, bool *finished)
{
    // With 48 wanted and 20 read, a stopped transmitter finishes and answers 20; a running one
    // reports an underrun and answers 48. If exactly 48 were left, the finish shows only on the
    // next read, which gets 0.
    const int got = faxdsp::FIFO_read(p->fifo, symbols, wanted);
    *finished = got < wanted && p->stop;
    if (got < wanted && !p->stop) {
        *status |= FAX_STATUS_EVENT;
        fax_set_code(status, underrunCode);
    }
    return *finished ? got : wanted;
}

bool fax_control(int32_t *parameter, FAX_PROTOCOL *p, const FAX_MODEM_CONTROL *c)
{
    *parameter = c->parameter;
    // Assigned on each control call, not latched: a later call without the flag ends the stop.
    p->stop = (c->flags & FAX_CONTROL_STOP) ? 1 : 0;
    return (c->flags & FAX_CONTROL_RESTART) != 0;
}

float fax_gain_db(float gain)
{
    // Written as a negation so that a NaN gain also takes this exit, along with zero and negative
    // ones.
    if (!(gain > 0.0f))
        return -100.0f;
    return static_cast<float>(20.0 * fltutl_log10(gain));
}

void fax_hold_timing_acquisition(SRE *t)
{
    t->acquired = 0;
    t->state = 0;
    t->integrator = 0;
    t->coarse = 1;
    t->blocksPerDecision = t->cfg.coarseBlocks;
}

void fax_rx_carrier_lost(uint32_t *status, FAX_PROTOCOL *p, int state, FaxRxState routine, int code)
{
    // The block loop fetches the routine anew on each pass, so the rest of the current block
    // already goes to the error state.
    fax_install(p, state, routine, 0);
    *status = (*status & ~static_cast<uint32_t>(FAX_STATUS_CARRIER)) | FAX_STATUS_EVENT;
    fax_set_code(status, code);
}

float fax_snr_db(float e, float energy)
{
    if (!(e < energy))
        return 0.0f; // also a NaN
    // Keeps a zero error out of the division below; a ratio of 1e-10 is 100 dB.
    if (e <= energy * 1e-10f)
        return 100.0f;
    // With energy 10, an error of 1 gives 10 log10(9), about 9.5 dB; an error above half the
    // energy would come out negative and is held to 0.
    const float snr = static_cast<float>(10.0 * fltutl_log10((energy - e) / e));
    return snr < 0.0f ? 0.0f : snr > 100.0f ? 100.0f : snr;
}

float fax_likeness(float aI, float aQ, float bI, float bQ)
{
    // One root over both squared lengths gives their product: (1, 0) against (1, 1) yields 1 /
    // 1.414, about 0.71.
    const float norm = static_cast<float>(fltutl_sqrt((aI * aI + aQ * aQ) * (bI * bI + bQ * bQ)));
    return norm > 1e-9f ? (aI * bI + aQ * bQ) / norm : 0.0f;
}

namespace faxdsp
{

bool fax_tx_chain_init(FAX_PROTOCOL *p, PPS *shaper, MRF *resampler, const PPS_CONFIG &config,
                       bool fresh)
{
    if (!PPS_init(shaper, &config, fresh ? 1 : DSP_KEEP_ARRAYS))
        return false;
    const MRF_CONFIG resampling = MRF_TX_CFG;
    if (!MRF_init(resampler, &resampling, fresh ? 1 : DSP_KEEP_ARRAYS)) {
        // Only a fresh set-up undoes its own work; in place, the shaper stays for the release
        // call.
        if (fresh)
            PPS_free(shaper);
        return false;
    }
    p->fifo = FIFO_create(fresh ? nullptr : p->fifo, &FIFO_CFG);
    if (!p->fifo && fresh) {
        PPS_free(shaper);
        MRF_free(resampler);
    }
    return p->fifo != nullptr;
}

void fax_tx_chain_release(FAX_PROTOCOL *p, PPS *shaper, MRF *resampler)
{
    PPS_free(shaper);
    MRF_free(resampler);
    FIFO_delete(p->fifo);
    p->fifo = nullptr;
}

} // namespace faxdsp
