// The data-mode modulation parameters of one direction: what V.34 fixes
// for a pair (symbol rate, data rate) (the superframe and data-frame
// structure, the bits of a mapping frame, the shell-mapping and uncoded bit
// counts, ring counts and constellation sizes, switching patterns,
// carriers), and the frame switches that step through the data frames.
//
// Callers: the data-mode transmitter and receiver (v34_data.h) when a
// direction enters data mode and once per mapping frame, and the V.90
// pump's upstream through its back-thunk; plain integer code.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_CODING_V34_MODPARAMS_H
#define MEROVIA_MODEM_CORE_V34PUMP_CODING_V34_MODPARAMS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define V34_SYMBOL_RATES 6
#define V34_DATA_RATES 28
// The index of a data rate that is none of V.34's (21600 bit/s).
#define V34_UNKNOWN_RATE_INDEX 16
// A symbol rate that is none of the six counts as this one.
#define V34_UNKNOWN_SYMBOL_RATE_INDEX 4
#define V34_SYNC_PATTERN_J8 0x77FA
#define V34_SYNC_PATTERN_J7 0x1DFE

// Data-mode roles.
typedef enum V34_DATA_ROLE {
    V34_DATA_CALLER = 0,
    V34_DATA_ANSWERER = 1,
} V34_DATA_ROLE;

typedef struct modem_params_t {
    int32_t low_carrier; // Hz
    int32_t high_carrier;
    uint32_t swp;          // data-frame switching pattern, P bits
    uint32_t amp;          // auxiliary-channel pattern
    uint32_t sync_pattern; // superframe synchronisation pattern
    uint32_t symbol_rate;
    uint32_t data_rate;
    uint32_t J; // data frames per superframe
    uint32_t b; // bits of a full mapping frame
    uint32_t K; // shell-mapping bits of a full frame
    uint32_t q; // uncoded bits per 2D symbol
    uint32_t P; // mapping frames per data frame
    uint32_t W;
    uint32_t Mm;  // rings without shaping
    uint32_t Me;  // rings with shaping
    uint32_t Le;  // constellation size with shaping
    uint32_t Lm;  // and without
    uint8_t role; // V34_DATA_ROLE
} modem_params_t;

typedef struct frame_switch_t {
    uint32_t K;
    uint32_t full_frame; // 1: the mapping frame carries b bits, 0: b - 1
    uint32_t aux_frame;
    uint32_t swp_counter;
    uint32_t amp_counter;
    uint32_t sync_counter;
    uint32_t half_frame_counter;
    uint32_t shaping; // set by the caller before init_modem_params
} frame_switch_t;

// Symbol-rate index (0 2400, 1 2743, 2 2800, 3 3000, 4 3200, 5 3429; any
// other value 4) and data-rate index (V34_UNKNOWN_RATE_INDEX for a rate
// that is not 2400 k or 2400 k + 200 within 2400 to 33800).
uint32_t v34_symbol_rate_index(uint32_t symbol_rate);
uint32_t v34_data_rate_index(uint32_t data_rate);

// Fills `params` and the frame switches for the pair; `start_offset` is 0
// for the transmitter and "MAPPING_FRAME_DELAY" for the receiver.  A rate
// outside the symbol rate's allowed range gives b and the other
// two-dimensional values 0.  Answers Lm.
uint32_t init_modem_params(modem_params_t *params, frame_switch_t *switches, uint32_t symbol_rate,
                           uint32_t data_rate, uint32_t start_offset, uint32_t role);

// Advances the frame switches by one mapping frame.
void update_switches(const modem_params_t *params, frame_switch_t *switches);

// The superframe synchronisation bit of the next 4D symbol (1 only on the
// first 4D symbol of a half data frame); advances `sync_counter` and
// `half_frame_counter`.
uint32_t v34_next_sync_bit(const modem_params_t *params, frame_switch_t *switches);

// The two-dimensional tables, [symbol-rate index][data-rate index].
extern const uint16_t v34_swp_table[V34_SYMBOL_RATES][V34_DATA_RATES];
extern const uint8_t v34_b_table[V34_SYMBOL_RATES][V34_DATA_RATES];
extern const uint8_t v34_K_table[V34_SYMBOL_RATES][V34_DATA_RATES];
extern const uint8_t v34_Mm_table[V34_SYMBOL_RATES][V34_DATA_RATES];
extern const uint8_t v34_Me_table[V34_SYMBOL_RATES][V34_DATA_RATES];
extern const uint16_t v34_Le_table[V34_SYMBOL_RATES][V34_DATA_RATES];
extern const uint16_t v34_Lm_table[V34_SYMBOL_RATES][V34_DATA_RATES];

#ifdef __cplusplus
}
#endif

#endif
