// The phase-3/4 modem state: the start-up transmitter and receiver, the
// transmit and receive parameters, the signal chain they steer, the flags
// they share and the block interface of the engine that runs them; its
// initialisation at every start of phase 3 from the configuration record,
// the block interface's set-up routines and the resets that start a rate
// renegotiation from data mode.
//
// Callers: the pump frame (and the V.90 pump through its back-thunk) at the
// start of phase 3 and on a renegotiation; inside the float section.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_PHASE34_V34_PH34MODEM_H
#define MEROVIA_MODEM_CORE_V34PUMP_PHASE34_V34_PH34MODEM_H

#include <stdint.h>

#include "v34pump/phase34/v34_ph34rx.h"
#include "v34pump/signal/v34_modulator.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PH34_BLOCK_LENGTH 160
#define PH34_MIN_LEFT_OVER 30
#define PH34_SAMPLE_BUFFER 1000
#define PH34_INPUT_BITS 900
#define PH34_SAMPLE_RATE 8000

typedef struct ph34_modem_t {
    tx_phase_3_4_obj_t tx;
    rx_phase_3_4_obj_t rx;
    modem_cnfg_t tx_params, rx_params;
    ec_obj_t ec;
    rx_samp_sym_obj_t samp_sym; // AGC, timing resampler, equaliser
    symbol_2_samp_t modulator;
    pre_em_obj_t pre_em;
    diagnostics_t diagnostics;
    // Result words of a block, and the phase-3/4 result and diagnostics
    // counter that `p3_reset_diagnostics` clears.
    int32_t tx_result, rx_event, tx_failed;
    int32_t p3_result, diagnostics_count;
    // Block interface.
    int32_t block_length;
    int32_t min_left_over;
    float rx_samples[PH34_SAMPLE_BUFFER];
    float tx_samples[PH34_SAMPLE_BUFFER];
    int32_t rx_left_over, tx_left_over, tx_bit_offset;
    uint32_t input_bits[PH34_INPUT_BITS];
    int32_t bits_filled, bits_read, bits_requested;
    // Flags 0 to 19, then the receiver's and the transmitter's data-mode flags.
    int32_t flags[PH34_FLAGS + 2];
    int32_t modem_index; // 1 caller, 2 answerer
    int32_t is_answerer;
    int32_t wait_call_enabled, wait_call_armed;
    V34Context *ctx;
    ph34_tables_t *tables;
} ph34_modem_t;

#define PH34_RX_DATA_MODE PH34_FLAGS
#define PH34_TX_DATA_MODE (PH34_FLAGS + 1)

void init_rx_tx_flags(int32_t *flags);
void init_input_bits_interface(ph34_modem_t *m);
void init_modem_interface(int block_length, ph34_modem_t *m);
void init_min_left_over_symbols(int count, ph34_modem_t *m);
void init_left_over(ph34_modem_t *m);
void set_modem_index(ph34_modem_t *m, int index);

// Prepares the whole engine for phase 3 from the configuration and a copy
// of the diagnostics record (null: cleared).
void init_modem_phase_3_4_data(ph34_modem_t *m, const phase_3_4_data_cnfg_t *cfg,
                               const diagnostics_t *diagnostics);
void init_modem_phase_3_4_data_ctx(V34Context *ctx, ph34_tables_t *tables, ph34_modem_t *m,
                                   const phase_3_4_data_cnfg_t *cfg,
                                   const diagnostics_t *diagnostics);
void init_receiver_rate_renegotiation(ph34_modem_t *m);
void init_transmitter_rate_renegotiation(ph34_modem_t *m);
void p3_reset_diagnostics(ph34_modem_t *m);

#ifdef __cplusplus
}
#endif

#endif
