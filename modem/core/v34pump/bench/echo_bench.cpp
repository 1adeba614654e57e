// The echo canceller per 160-sample block (20 ms) with a far span of 80
// taps and near spans of 68, 100 and 240, in each computation mode (the
// floating-point form adapting at the slow rate, the integer forms
// without adaptation), in microseconds and as a share of the block; and
// the two-way line simulator's simulated seconds per wall second with
// noise, a band and echoes on both ends.
#include "v34pump/params/v34_params.h"
#include "v34pump/signal/v34_echo.h"
#include "v34pump/tests/line_simulator.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
const int kBlocks = 4000;

double canceller(uint32_t mode, int near_length)
{
    V34Context *ctx = v34_module_context();
    std::unique_ptr<ec_obj_t> ec(new ec_obj_t());
    ec->near_length = near_length;
    init_echo_canceler(ec.get(), 15.0f, 1200, 300, EC_STATE_CANCELLING, 0);
    set_far_echo_level(ec.get(), 1);
    set_fardata_level(ec.get(), 1);
    set_near_echo_level(ec.get(), 1);
    set_pll_level(ec.get(), 1);
    set_echo_canceler_update_rate(ec.get(), EC_MODE_SLOW, EC_MODE_SLOW, 2, 0);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> uniform(-1, 1);
    std::vector<float> tx(160), rx(160);
    for (int b = 0; b < 20; ++b) {
        for (float &v : tx)
            v = uniform(random);
        update_echo_history_buffer_with_transmit_samples(ec.get(), tx.data(), 160);
    }
    if (mode != V34_PEXAN_FLOAT) {
        ctx->v34_pexan_comp_mode_echoc = mode;
        ctx->v34params_obj.MMX_EC_ENABLE = 1;
        init_echo_canceller_mmx(ec.get());
    }
    double us = 0;
    for (int b = 0; b < kBlocks; ++b) {
        for (int i = 0; i < 160; ++i) {
            tx[i] = uniform(random);
            rx[i] = uniform(random);
        }
        const auto start = Clock::now();
        echo_canceler(ec.get(), rx.data(), 160, nullptr);
        update_echo_history_buffer_with_transmit_samples(ec.get(), tx.data(), 160);
        us += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }
    ctx->v34_pexan_comp_mode_echoc = V34_PEXAN_FLOAT;
    ctx->v34params_obj.MMX_EC_ENABLE = 0;
    return us / kBlocks;
}

double simulator()
{
    using namespace v34test;
    LineSettings2 s;
    for (int d = 0; d < 2; ++d) {
        s.direction[d].band = Band::Telephone;
        s.direction[d].snr_db = 30;
        s.direction[d].delay = 400;
        s.direction[d].clock_ppm = d ? 50.0f : -50.0f;
        s.end[d].near_path = EchoPath::D3;
        s.end[d].far_path = EchoPath::D5;
    }
    LineSimulator line(s);
    Harness harness(line);
    std::mt19937 random(2);
    Side side = [&](const float *, float *tx, int n) {
        for (int i = 0; i < n; ++i)
            tx[i] = (random() % 1000) / 1000.0f - 0.5f;
        return 160;
    };
    const long samples = 8000L * 60;
    const auto start = Clock::now();
    harness.run(side, side, samples);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return (samples / 8000.0) / seconds;
}

} // namespace

int main()
{
    v34_set_runtime_params_ctx(v34_module_context(), nullptr);
    const char *names[3] = {"floating point", "integer (vector)", "integer (plain)"};
    for (uint32_t mode = 0; mode < 3; ++mode)
        for (int near : {68, 100, 240}) {
            const double us = canceller(mode, near);
            std::printf("V34 echo canceller per 160-sample block, %s, near %d taps, far 80: "
                        "%.1f us (%.2f %% of 20 ms)\n",
                        names[mode], near, us, 100 * us / 20000);
        }
    std::printf("V34 two-way line simulator: %.1f simulated seconds per second\n", simulator());
    return 0;
}
