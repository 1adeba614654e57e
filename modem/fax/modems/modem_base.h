// What the eight fax modem halves share: the protocol record of their
// state machines, the receive and transmit block loops, the status-word
// transitions of their state controls and the control call's common part.
// Only the modems include it (and their tests, to look at the states).
#ifndef MEROVIA_MODEM_FAX_MODEMS_MODEM_BASE_H
#define MEROVIA_MODEM_FAX_MODEMS_MODEM_BASE_H

#include "blocks/fax_dsp.h"
#include "lowspeed/timing.h"
#include "modems/fax_modem.h"

// A receive state routine: consumes samples from the front of `samples`
// (n of them left), appends its symbols at symbols[*produced]; answers the
// samples it took (0 only when it hands the rest to another state).
typedef int (*FaxRxState)(void *modem, int16_t *symbols, int *produced, const float *samples,
                          int n);
// A transmit state routine: writes samples at `out` for at most *due
// symbols, lowering *due by the symbols it spent; answers the samples.
typedef int (*FaxTxState)(void *modem, float *out, int *due);

typedef struct FAX_PROTOCOL {
    FaxRxState rxRoutine; // the receivers'
    FaxTxState txRoutine; // the transmitters'
    int16_t state;
    int16_t counter;    // symbols or blocks still to spend in the state
    int16_t stop;       // set by control
    faxdsp::FIFO *fifo; // transmitters: the bits to send
} FAX_PROTOCOL;

// The status word's code byte.
inline void fax_set_code(uint32_t *status, int code)
{
    *status = (*status & ~static_cast<uint32_t>(FAX_STATUS_CODE)) |
              (static_cast<uint32_t>(code) & FAX_STATUS_CODE);
}

inline void fax_set_bits(uint32_t *status, uint32_t bits, bool on)
{
    *status = on ? *status | bits : *status & ~bits;
}

// The transitions of a state control.
inline void fax_enter_data(uint32_t *status)
{
    *status = (*status | FAX_STATUS_DATA) & ~static_cast<uint32_t>(FAX_STATUS_IDLE);
}
inline void fax_enter_idle(uint32_t *status)
{
    *status = (*status | FAX_STATUS_IDLE) & ~static_cast<uint32_t>(FAX_STATUS_DATA);
}
// A state number outside the switch.
inline void fax_bad_state(uint32_t *status, uint32_t alsoCleared, int code)
{
    *status = (*status | FAX_STATUS_EVENT) &
              ~static_cast<uint32_t>(FAX_STATUS_DATA | FAX_STATUS_IDLE | alsoCleared);
    fax_set_code(status, code);
}

// A state routine and its counter into the protocol record.
inline void fax_install(FAX_PROTOCOL *p, int state, FaxRxState routine, int counter)
{
    p->state = static_cast<int16_t>(state);
    p->rxRoutine = routine;
    p->counter = static_cast<int16_t>(counter);
}
inline void fax_install(FAX_PROTOCOL *p, int state, FaxTxState routine, int counter)
{
    p->state = static_cast<int16_t>(state);
    p->txRoutine = routine;
    p->counter = static_cast<int16_t>(counter);
}

// The symbols a training state sends now: at most those due in the block
// and those left in the segment.
inline int fax_segment_share(const FAX_PROTOCOL *p, int due)
{
    return due < p->counter ? due : p->counter;
}

// The QAM receivers: carrier lost in the epoch search or the training,
// the error state with its code and the event bit, the carrier bit cleared.
void fax_rx_carrier_lost(uint32_t *status, FAX_PROTOCOL *p, int state, FaxRxState routine,
                         int code);

// 10 log10((energy - e) / e) of an equaliser's mean error e against its
// constellation's mean power, held to 0 ... 100 dB (0 for a NaN).
float fax_snr_db(float e, float energy);

// The cosine of the angle between two points (0 when either is none).
float fax_likeness(float aI, float aQ, float bI, float bQ);

// The receive block: clears the event bit, runs the state routines until
// the samples are used, answers the symbols produced.
int fax_rx_block(void *modem, uint32_t *status, FAX_PROTOCOL *protocol, int16_t *symbols,
                 const float *samples, int n);

// The transmit block: offers the symbols to the FIFO unless stopped, runs
// the state routines for `due` symbols, sets the overflow code (and the
// event bit) when the FIFO refused some; answers the samples written.
int fax_tx_block(void *modem, uint32_t *status, FAX_PROTOCOL *protocol, const int16_t *symbols,
                 int offered, float *out, int due, int overflowCode);

namespace faxdsp
{
// The QAM transmitters' tail: the pulse shaper of `config`, the 10/9
// resampler to 8000 Hz and the symbol FIFO, set up again in place unless
// fresh; false when one cannot be had (with fresh, what was taken is
// freed).  The release frees all three.
bool fax_tx_chain_init(FAX_PROTOCOL *p, PPS *shaper, MRF *resampler, const PPS_CONFIG &config,
                       bool fresh);
void fax_tx_chain_release(FAX_PROTOCOL *p, PPS *shaper, MRF *resampler);
} // namespace faxdsp

// The data state's read of at most `wanted` FIFO symbols: a short read
// with the stop flag set says the data are finished (and answers what
// came), without it sets the event bit and the underrun code (and answers
// `wanted`, the rest sent as it stands).
int fax_tx_data_read(FAX_PROTOCOL *p, uint32_t *status, int16_t *symbols, int wanted,
                     int underrunCode, bool *finished);

// The common part of control: the parameter, the stop flag.  Answers
// whether a restart was asked for.
bool fax_control(int32_t *parameter, FAX_PROTOCOL *protocol, const FAX_MODEM_CONTROL *control);

// The QAM receivers' start state: until the training's carrier is seen,
// the timing loop stays in its acquisition gear (a tone or noise before
// it, such as the far end's echo protection tone, would leave the loop in
// a slow gear for the training).  Phase and filter history are kept.
void fax_hold_timing_acquisition(SRE *timing);

// 20 log10 of a gain, -100 dB for none.
float fax_gain_db(float gain);

#endif
