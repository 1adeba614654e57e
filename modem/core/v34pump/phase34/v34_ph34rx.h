// The phase-3/4 receiver: one equalised symbol per call.  It follows the
// far end's S and S-bar (with its MD between two pairs), PP with
// known-data training, TRN, J or J', and in phase 4 its TRN, MP, MP' and E;
// it steers the AGC, equaliser, PLL and timing through their training
// stages, hands back each symbol's decision error and phase error, and sets
// the flags that move the local transmitter on and start data mode.  In
// V.90 mode the caller receives the DIL descriptor and the CP sequences
// through the V.90 pump's hooks instead of J and MP.
//
// Callers: the phase-3/4 block engine once per symbol; inside the float
// section.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_PHASE34_V34_PH34RX_H
#define MEROVIA_MODEM_CORE_V34PUMP_PHASE34_V34_PH34RX_H

#include <stdint.h>

#include "v34pump/phase34/v34_ph34tx.h"
#include "v34pump/signal/v34_frontend.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PH34_S_HISTORY 6
#define PH34_KNOWN_DATA 288
#define PH34_J_SEEN_AFTER 700
#define PH34_CLEARDOWN_SYMBOLS 8000

// Results of the S/S-bar detector.
enum Ph34SResult {
    PH34_S_NOTHING = 0,
    PH34_S_BAR_FOUND = 1,
    PH34_S_PRESENT = 2,
};

typedef struct ph34_s_detector_t {
    float avg_diff, avg_power;
    int32_t s_state; // Ph34SResult of the state: 0 searching, 2 S present, 1 S-bar found
    int32_t s_counter;
    float_complex history[PH34_S_HISTORY]; // [0] the oldest
} ph34_s_detector_t;

// The V.90 pump's unpackers, which this layer reaches only through here.
// Each answers the unpacker's result (0 nothing yet).
typedef struct ph34_v90_hooks_t {
    void *user;
    // 1 when the DIL descriptor is complete.
    int (*dil_unpack)(void *user, uint32_t bits, uint32_t count);
    // 1 CP received, 2 and 3 the acknowledged forms, 4 CP' received.
    int (*cp_unpack)(void *user, uint32_t bits, uint32_t count, int acknowledge);
    void (*cp_reset)(void *user);
} ph34_v90_hooks_t;

typedef struct rx_phase_3_4_obj_t {
    int32_t role; // 1 caller, 0 answerer
    int32_t state;
    int32_t symbol_count;
    uint32_t j_history;
    uint32_t last_index;
    descram_t descrambler;
    ph34_s_detector_t s_detector;
    mp_detector_obj_t mp_detector;
    float md_length; // symbols, 0 = no MD
    int32_t expect_16_point;
    int32_t plain_j;
    int32_t v90_mode;
    int32_t cleardown, cleardown_count, cleardown_time_out;
    int32_t cp_acknowledge;
    int32_t local_s_seen; // the caller's step at its own S ran
    float initial_phase;  // for the resampler's initial-phase update
    const ph34_v90_hooks_t *v90_hooks;
    V34Context *ctx;
} rx_phase_3_4_obj_t;

void S_S_NOT_detector_clear(ph34_s_detector_t *d);
// One symbol; answers a Ph34SResult.
int S_S_NOT_detector_new(V34Context *ctx, ph34_s_detector_t *d, float re, float im);

// Role 1 caller (state 0, taps 5 and 23), 0 answerer (state 9, taps 18 and
// 23); the module's context, or the given one.
void rx_phase_3_4_set_org_ans(rx_phase_3_4_obj_t *rx, int role);
void rx_phase_3_4_set_org_ans_ctx(rx_phase_3_4_obj_t *rx, V34Context *ctx, int role);
void rx_phase_3_4_set_md_length(rx_phase_3_4_obj_t *rx, float symbols);

// One symbol.  *symbols_out = 1; error_out[0..1] the decision error (point
// minus symbol), phase_error_out->re the phase error (0 where nothing is
// decided).  `tx_phase_id` is the id of the segment the local transmitter
// is sending; `tx` receives the far end's 4- or 16-point wish.
void rx_phase_3_4(rx_phase_3_4_obj_t *rx, eqpll_t *equaliser, agc_t *agc, resample_t *resampler,
                  tx_phase_3_4_obj_t *tx, int ignored, int *symbols_out, float_complex *symbol,
                  int *flags, int tx_phase_id, float *error_out, float_complex *phase_error_out);

#ifdef __cplusplus
}
#endif

#endif
