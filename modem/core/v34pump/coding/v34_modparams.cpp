// Data-mode modulation parameters and the frame switches.  The tables of
// b, K, the ring counts and the constellation sizes are written by the
// build (tools/mktables.cpp) from V.34's rules; the switching patterns and
// the one-dimensional tables are V.34's own.
#include "v34pump/coding/v34_modparams.h"

extern "C" {

namespace
{

// The position in this list is the symbol-rate index, so kSymbolRateRows and the v34_*_table rows
// must keep the same order.
const uint32_t kSymbolRates[V34_SYMBOL_RATES] = {2400, 2743, 2800, 3000, 3200, 3429};

struct SymbolRateRow {
    int32_t low_carrier, high_carrier;
    uint32_t J, P, W, amp;
};

// W equals the number of ones in amp, the mapping frames of a data frame with an auxiliary bit:
// 1387 is 010101101011 in P = 12 bits, seven ones, and W is 7.
const SymbolRateRow kSymbolRateRows[V34_SYMBOL_RATES] = {
    {1600, 1800, 7, 12, 8, 1755},  {1646, 1829, 8, 12, 7, 1387},  {1680, 1867, 7, 14, 8, 5547},
    {1800, 2000, 7, 15, 8, 10923}, {1829, 1920, 7, 16, 8, 21845}, {1959, 1959, 8, 15, 7, 5461},
};

} // namespace

// Bit P - 1 belongs to the first mapping frame of a data frame, bit 0 to the last. At 2400 baud
// 1755 (011011011011) makes 8 of 12 frames full, so a frame carries b - 1 + 8/12 bits on average.
const uint16_t v34_swp_table[V34_SYMBOL_RATES][V34_DATA_RATES] = {
    {4095, 1755, 4095, 1755, 4095, 1755, 4095, 1755, 4095, 1755, 4095, 1755, 4095, 1755,
     4095, 1755, 4095, 1755, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0},
    {0,    0,    4095, 1387, 4095, 1387, 4095, 1387, 4095, 1387, 4095, 1387, 4095, 1387,
     4095, 1387, 4095, 1387, 4095, 1387, 4095, 1387, 0,    0,    0,    0,    0,    0},
    {0,    0,    7095, 1161, 5547, 129, 2709, 16383, 1161, 8127, 129, 7095, 16383, 5547,
     8127, 2709, 7095, 1161, 5547, 129, 2709, 16383, 0,    0,    0,   0,    0,     0},
    {0,    0,     15855, 4681, 1057,  14199, 11627, 129,   32767, 10923, 5285, 16383, 15855, 4681,
     1057, 14199, 11627, 129,  32767, 10923, 5285,  16383, 15855, 4681,  0,    0,     0,     0},
    {0,     0,     65535, 21845, 65535, 21845, 65535, 21845, 65535, 21845,
     65535, 21845, 65535, 21845, 65535, 21845, 65535, 21845, 65535, 21845,
     65535, 21845, 65535, 21845, 65535, 21845, 0,     0},
    {0,     0,    1057, 14043, 15855, 2185, 5285,  16255, 32767, 5461,  11627, 1,    1057, 14043,
     15855, 2185, 5285, 16255, 32767, 5461, 11627, 1,     1057,  14043, 15855, 2185, 5285, 16255},
};

uint32_t v34_symbol_rate_index(uint32_t symbol_rate)
{
    for (uint32_t s = 0; s < V34_SYMBOL_RATES; ++s)
        if (kSymbolRates[s] == symbol_rate)
            return s;
    // This is the row of 3200, so the table lookups stay in range for any input.
    return V34_UNKNOWN_SYMBOL_RATE_INDEX;
}

uint32_t v34_data_rate_index(uint32_t data_rate)
{
    // Even columns hold the multiples of 2400, odd ones the same rate plus 200: 28800 gives 2 *
    // (12 - 1) = 22 and 29000 gives 23.
    if (data_rate >= 2400 && data_rate <= 33600 && data_rate % 2400 == 0)
        return 2 * (data_rate / 2400 - 1);
    if (data_rate >= 2600 && data_rate <= 33800 && data_rate % 2400 == 200)
        return 2 * (data_rate / 2400 - 1) + 1;
    // 21600 itself also gives this index, so the answer alone does not tell that a rate was
    // refused.
    return V34_UNKNOWN_RATE_INDEX;
}

uint32_t init_modem_params(modem_params_t *params, frame_switch_t *switches, uint32_t symbol_rate,
                           uint32_t data_rate, uint32_t start_offset, uint32_t role)
{
    const uint32_t s = v34_symbol_rate_index(symbol_rate), r = v34_data_rate_index(data_rate);
    const SymbolRateRow &row = kSymbolRateRows[s];
    params->low_carrier = row.low_carrier;
    params->high_carrier = row.high_carrier;
    params->swp = v34_swp_table[s][r];
    params->amp = row.amp;
    params->sync_pattern = row.J == 8 ? V34_SYNC_PATTERN_J8 : V34_SYNC_PATTERN_J7;
    params->symbol_rate = symbol_rate;
    params->data_rate = data_rate;
    params->J = row.J;
    params->b = v34_b_table[s][r];
    params->K = v34_K_table[s][r];
    params->q = params->b < 13 ? 0 : (params->b - params->K - 12) >> 3;
    params->P = row.P;
    params->W = row.W;
    params->Mm = v34_Mm_table[s][r];
    params->Me = v34_Me_table[s][r];
    params->Le = v34_Le_table[s][r];
    params->Lm = v34_Lm_table[s][r];
    switches->K = params->K;
    // An offset holds both frame patterns back: with P 12 and offset 3 the first three frames read
    // bits 14 to 12, which are 0, and the fourth reads bit 11. full_frame and aux_frame are not
    // set until update_switches runs.
    switches->swp_counter = start_offset + params->P;
    switches->amp_counter = start_offset + params->P;
    switches->sync_counter = 4 * params->P;
    switches->half_frame_counter = 0;
    params->role = static_cast<uint8_t>(role);
    return params->Lm;
}

namespace
{

// Bit `index` of a pattern; none beyond its 32 bits.
uint32_t pattern_bit(uint32_t pattern, uint32_t index)
{
    // Shifting by 32 or more is undefined in C++; a counter of 0, less 1, wraps to such an index
    // and reads 0 too.
    return index < 32 ? (pattern >> index) & 1 : 0;
}

// Counts down, reloading `period` after 1.
uint32_t count_down(uint32_t counter, uint32_t period)
{
    // A counter above `period` is not cut back but runs down through the extra steps, which the
    // receiver's start offset needs.
    return counter <= 1 ? period : counter - 1;
}

} // namespace

void update_switches(const modem_params_t *params, frame_switch_t *switches)
{
    // The bits are read before the counters step, so the first call after initialisation sees the
    // first frame's bit.
    switches->full_frame = pattern_bit(params->swp, switches->swp_counter - 1);
    switches->aux_frame = pattern_bit(params->amp, switches->amp_counter - 1);
    switches->swp_counter = count_down(switches->swp_counter, params->P);
    switches->amp_counter = count_down(switches->amp_counter, params->P);
}

uint32_t v34_next_sync_bit(const modem_params_t *params, frame_switch_t *switches)
{
    const uint32_t period = 4 * params->P;
    // Each pattern bit spans 2P 4D symbols. With P 16 and J 8, counter 64 gives 127 / 64 = bit 1
    // and counter 32 gives bit 0; then the reload to 512 gives bit 15, the first of a whole
    // superframe.
    const uint32_t candidate =
        period ? pattern_bit(params->sync_pattern, (2 * switches->sync_counter - 1) / period) : 0;
    switches->sync_counter = count_down(switches->sync_counter, period * params->J);
    const uint32_t first = switches->half_frame_counter == 0;
    switches->half_frame_counter = (switches->half_frame_counter + 1) % (2 * params->P);
    return first ? candidate : 0;
}
}
