// Phase 2 of both modems back to back over the two-way line: the state
// machines' traces, the measured round trip and the decisions each side
// takes into its report; faults injected on the line.
#include "v34pump/phase2/v34_phase2.h"

#include "lowspeed/tests/progress_fakes.h"
#include "v34pump/params/v34_params.h"
#include "v34pump/phase2/tests/p2_stream_fakes.h"
#include "v34pump/tests/line_simulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

struct Modem {
    std::unique_ptr<phase2_obj_t> p2{new phase2_obj_t()};
    std::vector<int> states; // each state entered, in order
    long ended_at = -1;      // sample of the first 16 or 45
    long samples = 0;

    explicit Modem(int mode, int p2_56k = 0, int extra = 0)
    {
        p2_config_obj_t cfg{};
        P2_set_default_configuration(&cfg);
        P2_init(p2.get(), &cfg, mode, p2_56k, extra);
        states.push_back(p2->state);
    }

    int step(const float *rx, float *tx, int n)
    {
        if (ended_at >= 0) {
            for (int i = 0; i < n; ++i)
                tx[i] = 0;
            return P2_BLOCK;
        }
        int trace[P2_BLOCK];
        P2_main(p2.get(), const_cast<float *>(rx), tx, trace);
        for (int s : trace) {
            if (s != states.back())
                states.push_back(s);
            ++samples;
            if ((s == P2_END_STATE || s == P2_END_STATE_TIMEOUT) && ended_at < 0)
                ended_at = samples;
        }
        return P2_BLOCK;
    }
};

std::string trace_text(const std::vector<int> &states)
{
    std::string s;
    for (int v : states)
        s += std::to_string(v) + " ";
    return s;
}

struct Call {
    Modem caller{0}, answerer{1};
    void run(v34test::LineSimulator &line, long samples)
    {
        v34test::Harness harness(line, P2_BLOCK, P2_BLOCK);
        harness.run([this](const float *rx, float *tx, int n) { return caller.step(rx, tx, n); },
                    [this](const float *rx, float *tx, int n) { return answerer.step(rx, tx, n); },
                    samples);
    }
};

class Phase2Test : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        v34_set_runtime_params_ctx(v34_module_context(), nullptr);
        p2Stream.clear();
        lowspeedSRegisters.values.clear();
        lowspeedSRegisters.values[10] = 14;
    }
};

v34test::LineSettings2 clean_line(int delay = 0)
{
    v34test::LineSettings2 s;
    for (auto &d : s.direction) {
        d.delay = delay;
        d.snr_db = 50;
    }
    return s;
}

TEST_F(Phase2Test, CleanLineEndsInSixteenOnBothSides)
{
    v34test::LineSimulator line(clean_line());
    Call call;
    call.run(line, 3 * 8000);
    EXPECT_EQ(P2_END_STATE, call.caller.p2->state) << trace_text(call.caller.states);
    EXPECT_EQ(P2_END_STATE, call.answerer.p2->state) << trace_text(call.answerer.states);
    EXPECT_EQ(3429, call.caller.p2->report.words[P2_RW_TX_SYMBOL_RATE]);
    EXPECT_EQ(3429, call.answerer.p2->report.words[P2_RW_TX_SYMBOL_RATE]);
}

} // namespace
