// transmit_data and receive_data per mapping frame at 3429 baud and 33600
// bit/s, with rounding (delay 0) and with the Viterbi decoder (delay 3):
// microseconds per frame and the share of a 20 ms block, which holds nine
// mapping frames at this symbol rate.
#include "v34pump/coding/v34_data.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

namespace
{

struct Figures {
    double tx_us, rx_us;
};

// Both directions run over the same 20000 frames: the transmitter fills the symbol store, noise is
// added, then the receiver reads it back. Noise is added between the two timed loops, so it counts
// in neither figure, while drawing the random bits falls inside the transmit time.
Figures measure(int delay)
{
    V34Context *ctx = v34_module_context();
    const std::string keys = "MAPPING_FRAME_DELAY " + std::to_string(delay);
    // The delay must be in the context before init_receive_data_ctx runs, because the receiver
    // takes its settings from the context there.
    v34_set_runtime_params_ctx(ctx, keys.c_str());
    const float coefs[6] = {0.5f, -0.25f, 0.125f, 0.25f, 0.125f, -0.0625f};
    static modem_tr_t tx;
    static modem_rec_t rx;
    init_transmit_data_ctx(ctx, &tx, 3429, 33600, 1, coefs, V34_DATA_CALLER, 1);
    init_receive_data_ctx(ctx, &rx, 3429, 33600, 1, coefs, V34_DATA_ANSWERER);
    // Must not exceed the first dimension of symbols, which both loops index by frame.
    const int frames = 20000;
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    uint32_t bits[V34_DATA_SCRAMBLER_BITS], out[V34_DATA_SCRAMBLER_BITS];
    // Static because 20000 frames of eight complex floats come to 1.28 MB, a lot for a stack.
    static float_complex symbols[20000][8];
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    for (int f = 0; f < frames; ++f) {
        for (uint32_t &b : bits)
            b = random() & 1;
        uint32_t used;
        transmit_data(bits, nullptr, &used, 0, &tx, symbols[f], nullptr);
    }
    const double tx_s = std::chrono::duration<double>(clock::now() - start).count();
    for (auto &frame : symbols)
        for (float_complex &s : frame) {
            s.re += noise(random);
            s.im += noise(random);
        }
    start = clock::now();
    for (int f = 0; f < frames; ++f) {
        uint32_t count;
        float phase;
        float_complex error;
        receive_data(out, 0, &count, 0, &rx, symbols[f], &phase, &error);
    }
    const double rx_s = std::chrono::duration<double>(clock::now() - start).count();
    return {1e6 * tx_s / frames, 1e6 * rx_s / frames};
}

} // namespace

int main()
{
    const Figures rounding = measure(0), viterbi = measure(3);
    // 20 ms shared by nine frames gives 2222.2 us a frame, so 22.2 us prints as 1 %.
    const double block_us = 20000.0 / 9;
    std::printf("V34 data 3429/33600 per mapping frame: transmit %.2f us (%.2f %% of a 20 ms "
                "block); receive delay 0 %.2f us (%.2f %%), delay 3 %.2f us (%.2f %%)\n",
                viterbi.tx_us, 100 * viterbi.tx_us / block_us, rounding.rx_us,
                100 * rounding.rx_us / block_us, viterbi.rx_us, 100 * viterbi.rx_us / block_us);
    return 0;
}
