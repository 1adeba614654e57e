// The signal layer per 160-sample block (20 ms) at 3429 baud, eight symbols
// per call, in each computation mode: the modulator with pre-emphasis, and
// the front end with the equaliser; microseconds per block and the share
// of the block's 20 ms.
#include "v34pump/params/v34_params.h"
#include "v34pump/signal/v34_frontend.h"
#include "v34pump/signal/v34_modulator.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
// The rate is 24000/7 symbols a second, so eight symbols make about 18.7 samples at 8000 Hz.
const float kRate = 3428.571f, kCarrier = 1959;
// 20000 calls of eight symbols give 160000 symbols, about 47 seconds of line signal.
const int kCalls = 20000;

// Microseconds per 160 transmitted samples.
double modulator(uint32_t mode, std::vector<float> &line)
{
    V34SLifc_SetComputationMode_ctx(v34_module_context(), mode);
    static symbol_2_samp_t tx;
    static pre_em_obj_t pre;
    tx.taps = 32;
    tx.coefficient_offset = 0;
    init_mod_sym_2_samp(&tx, kRate, -kCarrier, 8000);
    init_pre_em(&pre, kRate, kCarrier, 4);
    // The fixed seed gives each mode the same symbols, so the timings compare like with like.
    std::mt19937 random(1);
    std::vector<float_complex> symbols(8 * kCalls);
    // Each axis takes one of eight levels, from -1.75 to 1.75 in steps of 0.5.
    for (float_complex &s : symbols)
        s = {(random() % 8) / 2.0f - 1.75f, (random() % 8) / 2.0f - 1.75f};
    line.clear();
    long samples = 0;
    const auto start = Clock::now();
    for (int c = 0; c < kCalls; ++c) {
        float out[40];
        int n = 0;
        if (mode == V34_PEXAN_FLOAT) {
            mod_sym_2_samp(&tx, &symbols[8 * c], 8, &n, out);
        } else {
            short_cmplex in[8];
            int32_t wide[40];
            // Sixteen values are eight complex symbols with re and im side by side. Both
            // conversions lie inside the timed loop and count towards the integer modes.
            Float2Linear(&symbols[8 * c].re, &in[0].re, 16, tx.symbol_scale);
            mod_sym_2_samp_mmx(&tx, in, 8, &n, wide);
            Integer2Float(wide, out, n, tx.output_scale);
        }
        for (int i = 0; i < n; ++i)
            out[i] *= 161.0f;
        pre_em_filter(&pre, out, n);
        // Appending to the line is timed too, along with the scaling and the pre-emphasis.
        line.insert(line.end(), out, out + n);
        samples += n;
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    return us * 160 / samples;
}

// Microseconds per 160 received samples.
double receiver(uint32_t mode, const std::vector<float> &line)
{
    V34SLifc_SetComputationMode_ctx(v34_module_context(), mode);
    GetV34ParamPtr()->MMX_EQ_ENABLE = 1;
    GetV34ParamPtr()->MMX_AGC_ENABLE = 1;
    static rx_samp_sym_obj_t rx;
    rx.requested_length = 60;
    set_agc_level_conversion(&rx.agc, GetV34ParamPtr()->ZERO_dBm_IN_RMS);
    init_rx_samp_sym_elements(&rx, kRate, -kCarrier, 8000, 0, 0);
    set_agc_state(&rx.agc, 0);
    set_equalizer_rate(&rx.eq, 3);
    set_pll_rate(&rx.eq, 3);
    set_timing_coefs(&rx.resampler, 4);
    if (mode != V34_PEXAN_FLOAT) {
        init_agc_data_mmx(&rx.agc);
        init_eqpll_mmx(&rx.eq);
    }
    std::vector<int32_t> wide(line.size());
    // The whole line is converted before the clock starts, so this cost stays out of the
    // receiver's figure.
    Float2Integer(line.data(), wide.data(), static_cast<int>(line.size()), 2048.0f);
    int consumed = 0;
    const auto start = Clock::now();
    // The 64-sample reserve keeps a call, which needs about 19 samples, from reading past the end.
    // consumed has to be a running total, as it is both the read offset and the final divisor.
    while (consumed + 64 < static_cast<int>(line.size())) {
        float_complex out[8];
        rx_samp_sym(&rx, 8, line.data() + consumed, wide.data() + consumed, &consumed, out);
        // No decision stage runs here, so fixed nonzero errors stand in for its results between
        // calls.
        rx.eq.e = {0.01f, -0.01f};
        rx.eq.pe = 0.001f;
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    return us * 160 / consumed;
}

} // namespace

int main()
{
    v34_set_params_default(GetV34ParamPtr());
    const char *names[3] = {"floating point", "integer (vector)", "integer (plain)"};
    std::vector<float> line;
    for (uint32_t mode = 0; mode < 3; ++mode) {
        // The order matters: modulator fills the line that receiver then reads. The percentages
        // divide by 20000 us, so 200 us prints as 1 %.
        const double tx = modulator(mode, line), rx = receiver(mode, line);
        std::printf("V34 signal 3429 baud per 160-sample block, %s: modulator with pre-emphasis "
                    "%.1f us (%.2f %% of 20 ms); front end with equaliser %.1f us (%.2f %%)\n",
                    names[mode], tx, 100 * tx / 20000, rx, 100 * rx / 20000);
    }
    return 0;
}
