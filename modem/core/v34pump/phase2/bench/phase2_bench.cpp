// Phase 2 per 40-sample block in the L1/L2 analysis, for each role: the
// analysis of the remote's probing signal (both passes) while this modem
// sends its own, in microseconds and as a share of the block's 5 ms.
#include "v34pump/params/v34_params.h"
#include "v34pump/phase2/v34_lprobe.h"
#include "v34pump/phase2/v34_tones.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double analysis(int answerer)
{
    static p2_lprobe_t remote, own, rx;
    static p2_tones_t tones;
    Init_L_transmit(&remote);
    Init_L_transmit(&own);
    tones.is_answerer = answerer;
    tones.signal_threshold = 15e-4f;
    Init_AB_receive(&tones, 0);
    const int blocks = 2000;
    std::vector<float> line(40 * blocks);
    for (float &x : line)
        L_transmit(&remote, &x, 1);
    double us = 0;
    int pass = 0, report = 0;
    Init_L_receive(&rx, pass);
    for (int b = 0; b < blocks; ++b) {
        const auto start = Clock::now();
        for (int i = 0; i < 40; ++i) {
            float out;
            int tone = 0, delay = 0;
            L_transmit(&own, &out, 1);
            L_receive(&rx, line[40 * b + i], &report, pass);
            AB_receive(&tones, line[40 * b + i], &delay, &tone);
            if (report == P2_REPORT_L_DONE) {
                pass ^= 1;
                Init_L_receive(&rx, pass);
            }
        }
        us += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }
    return us / blocks;
}

} // namespace

int main()
{
    v34_set_runtime_params_ctx(v34_module_context(), nullptr);
    for (int answerer : {0, 1}) {
        const double us = analysis(answerer);
        std::printf("V34 phase 2 per 40-sample block in L1/L2 analysis, %s: %.1f us (%.2f %% of "
                    "5 ms)\n",
                    answerer ? "answerer" : "caller", us, 100 * us / 5000);
    }
    return 0;
}
