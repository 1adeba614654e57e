// The configuration of phases 3 and 4 and of data mode: the record that
// phase 2 hands on (73 words), its defaults, the transmit and receive
// parameters of the modem state, the carrier and symbol-rate tables, and
// the data-rate decisions (the rate the signal-to-noise measurement
// supports, external rate limits, the final rates after the MP exchange).
//
// Callers: the pump frame at configuration and at every start of phase 3,
// phase 2's hand-over, the phase-3/4 transmitter when it builds its MP, and
// the block engine at the end of phase 4; on the sample path inside the
// float section.  The context-less entries read the module's parameters,
// their _ctx twins those of the given context.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_PHASE34_V34_PH34CFG_H
#define MEROVIA_MODEM_CORE_V34PUMP_PHASE34_V34_PH34CFG_H

#include <stdint.h>

#include "v34pump/params/v34_params.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PH34_CNFG_WORDS 73
#define PH34_PRECODER_COEFS 6 // real h1, h2, h3, imaginary h1, h2, h3
#define PH34_SYMBOL_RATES 6
#define PH34_CAPABILITY_FLAGS 14 // entry k: (k + 1) x 2400 bit/s
#define PH34_RATE_PAIRS 17

// The record as 73 32-bit words; the double at words 57 and 58 keeps the
// i386 layout (4-byte alignment) on every build.
#pragma pack(push, 4)
typedef struct phase_3_4_data_cnfg_t {
    int32_t tx_symbol_rate; // 0
    int32_t rx_symbol_rate;
    int32_t tx_data_rate; // highest rate offered
    int32_t rx_data_rate;
    int32_t unused_4[28];
    int32_t tx_shaping; // 32
    int32_t rx_shaping;
    float tx_precoder_coefs[PH34_PRECODER_COEFS]; // 34
    float rx_precoder_coefs[PH34_PRECODER_COEFS]; // 40: sent in this modem's MP
    float tx_carrier;                             // 46, Hz
    float rx_carrier;
    int32_t pre_emphasis;    // 48
    int32_t power_reduction; // 49
    int32_t is_answerer;     // 50: 0 caller, 1 answerer
    int32_t modem_index;     // 51: 1 caller, 2 answerer
    int32_t word_52;
    int32_t md_duration_ms; // 53: the remote's MD, 0 = none
    int32_t word_54;
    int32_t ec_setup;         // 55
    int32_t rtd_status;       // 56: 4 measured, 3 out of range
    double echo_offset;       // 57 and 58
    int32_t ec_length;        // 59
    int32_t near_trip_delay;  // 60, samples at 8000 Hz
    int32_t round_trip_delay; // 61
    int32_t words_62[6];
    int32_t p2_report_values[2]; // 68, 69
    int32_t word_70;
    int32_t enable_336;   // 71
    float rx_gain_offset; // 72
} phase_3_4_data_cnfg_t;
#pragma pack(pop)

// The transmit or receive parameters of the modem state.
typedef struct modem_cnfg_t {
    int32_t symbol_rate;
    int32_t data_rate; // the rate in force
    int32_t shaping;
    float precoder_coefs[PH34_PRECODER_COEFS];
    int32_t enable_336;
} modem_cnfg_t;

// One row of a PDSNR table: a data rate and the PDSNR in dB above which
// (with the margin) it is offered; unused rows are (0, 0).
typedef struct ph34_rate_pair_t {
    float rate;
    float threshold;
} ph34_rate_pair_t;

// The table of a symbol rate, highest rate first (2400 baud's for an
// unknown rate).
const ph34_rate_pair_t *ph34_pdsnr_table(int symbol_rate);

// Defaults for a caller (0) or an answerer (1), from the module's or the
// context's parameters and the stream layer's near trip delay.
void phase_3_4_data_set_default_configuration(phase_3_4_data_cnfg_t *cfg, int is_answerer);
void phase_3_4_data_set_default_configuration_ctx(V34Context *ctx, phase_3_4_data_cnfg_t *cfg,
                                                  int is_answerer);

void set_tx_params(modem_cnfg_t *p, long symbol_rate, long data_rate, int shaping, float *coefs,
                   int enable_336);
void set_rx_params(modem_cnfg_t *p, long symbol_rate, long data_rate, int shaping, float *coefs,
                   int enable_336);

// The low (`high` 0) or high carrier of a symbol rate, 0 for an unknown one.
float ph34_carrier(int symbol_rate, int high);
// Transmit side (`is_rx` 0): `tx_carrier` = carrier + `echo_offset`;
// receive side: `rx_carrier` = carrier and `echo_offset` taken off
// `tx_carrier` again.
void set_carrier(phase_3_4_data_cnfg_t *cfg, int symbol_rate, int high, int is_rx);
// The exact symbol rate in Hz, 0 for an unknown one.
float actual_baud(int symbol_rate);

// The highest receive rate whose threshold plus the margin ("PDSNR_MARGIN_1"
// for `margin_select` 1, else "PDSNR_MARGIN_2") is below `pdsnr`; 0 if none.
int determine_rx_data_rate_due_to_pdsnr(float pdsnr, int symbol_rate, int margin_select,
                                        int ignored);
int determine_rx_data_rate_due_to_pdsnr_ctx(V34Context *ctx, float pdsnr, int symbol_rate,
                                            int margin_select, int ignored);
// The highest rate a symbol rate carries (0 for an unknown one).
int ph34_symbol_rate_ceiling(int symbol_rate, int enable_336);
// With `fix_enabled` 1 and `min_rate` <= `max_rate`: `rate` raised to
// `min_rate` or lowered to `max_rate`, then capped at the ceiling; else
// `rate` unchanged.
int determine_rx_rate_due_to_external_fix(int rate, int symbol_rate, int fix_enabled, int min_rate,
                                          int max_rate, int enable_336);
// The two directions' rates from both sides' limits and the remote's
// capability flags (PH34_CAPABILITY_FLAGS of them); 0 where none fits.
void determine_transmission_rates(int rate_a0, int rate_a1, int rate_a2, int rate_a3,
                                  int *capability, int asymmetric, int *out_first, int *out_second);

#ifdef __cplusplus
}
#endif

#endif
