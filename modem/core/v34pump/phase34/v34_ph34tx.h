// The phase-3/4 transmitter: one start-up symbol per call, walking the
// chain of segment descriptors (v34_ph34tables.h) under the flags that the
// receiver and the engine set; it fills its MP just before sending it,
// schedules the echo canceller's adaptation and the PLL level by the
// round-trip delay, and switches the equaliser's precoder computation.
//
// Callers: the phase-3/4 block engine once per symbol, the pump frame and
// the receiver for the settings; inside the float section.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_PHASE34_V34_PH34TX_H
#define MEROVIA_MODEM_CORE_V34PUMP_PHASE34_V34_PH34TX_H

#include <stdint.h>

#include "v34pump/coding/v34_scramblers.h"
#include "v34pump/phase34/v34_mp.h"
#include "v34pump/phase34/v34_ph34cfg.h"
#include "v34pump/phase34/v34_ph34tables.h"
#include "v34pump/signal/v34_echo.h"
#include "v34pump/signal/v34_equaliser.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PH34_FLAGS 20
#define PH34_MIN_TX_RTD 10
#define PH34_PLL_COUNTDOWN 1712

typedef struct tx_phase_3_4_obj_t {
    // The current segment.
    int32_t phase_id;
    trn_phase_t *next;
    const uint32_t *bits;
    const float_complex *points;
    int32_t pattern_length;
    int32_t bits_per_symbol;
    int32_t min_symbols;
    int32_t max_symbols;
    int32_t event_index;
    int32_t differential;
    int32_t symbol_count;
    int32_t bit_index;
    int32_t pll_countdown;
    descram_t scrambler;
    uint32_t last_quadrant;
    int32_t cleardown; // 1: zero rates in the MP
    int32_t fix_enabled, fix_min_rate, fix_max_rate;
    int32_t remote_wants_16_point;
    int32_t ec_countdown_a, ec_countdown_b, ec_countdown_c;
    int32_t tx_rtd; // symbols, at least 10
    mp_templates_t mp_templates;
    // The equaliser's precoder computation: the switch this transmitter
    // sets in the second TRN, and the coefficients it computed (null: none).
    int32_t precoder_compute;
    const float *computed_precoder_coefs;
    // Where the segments and the parameters live.
    V34Context *ctx;
    ph34_tables_t *tables;
} tx_phase_3_4_obj_t;

// Resets the object on the module's (or the given) context and tables:
// MP templates with shaping 1, no 16-point wish, no countdowns, tx_rtd 10.
void init_tx_obj(tx_phase_3_4_obj_t *tx);
void init_tx_obj_ctx(tx_phase_3_4_obj_t *tx, V34Context *ctx, ph34_tables_t *tables);
void setTxRTD(tx_phase_3_4_obj_t *tx, int symbols);
void set_remote_4_point_trn(tx_phase_3_4_obj_t *tx);
void set_remote_16_point_trn(tx_phase_3_4_obj_t *tx);
// Starts segment `d`; answers the segment that will follow it.
trn_phase_t *init_tx_phase_3_4(tx_phase_3_4_obj_t *tx, trn_phase_t *d);
// One symbol; *time_out_index gets the segment's event index once the
// segment ran past its maximum without its event.
void tx_phase_3_4(int *symbol_count_out, float_complex *symbol_out, tx_phase_3_4_obj_t *tx,
                  int *flags, int *time_out_index, ec_obj_t *ec, modem_cnfg_t *rx_params,
                  eqpll_t *equaliser);

#ifdef __cplusplus
}
#endif

#endif
