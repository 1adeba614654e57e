// The echo canceller on the two-way line: one modem sends random
// four-point symbols through the modulator and trains its canceller as the
// phase-3/4 transmitter does (fast, slow, then frozen) while the far end is
// silent, then the far end may transmit.
#include "v34pump/signal/v34_echo.h"

#include "v34pump/params/v34_params.h"
#include "v34pump/signal/v34_modulator.h"
#include "v34pump/tests/line_simulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace v34test;

namespace
{

const int kBlock = 160;
// The modulator's samples to the line's level (about 1 RMS), as the
// one-way link sends them.
const float kLineLevel = 100.0f;

// Random four-point symbols through the modulator, block by block.
class Sender
{
  public:
    Sender(float symbol_rate, float carrier, int seed) : random_(static_cast<unsigned>(seed))
    {
        mod_.reset(new symbol_2_samp_t());
        mod_->taps = 32;
        mod_->coefficient_offset = 0;
        init_mod_sym_2_samp(mod_.get(), symbol_rate, -carrier, 8000);
    }
    void block(float *out, int n)
    {
        while (static_cast<int>(ready_.size()) < n) {
            float_complex s = {random_() & 1 ? 1.0f : -1.0f, random_() & 1 ? 1.0f : -1.0f};
            float samples[16];
            int count = 0;
            mod_sym_2_samp(mod_.get(), &s, 1, &count, samples);
            for (int i = 0; i < count; ++i)
                samples[i] *= kLineLevel;
            ready_.insert(ready_.end(), samples, samples + count);
        }
        std::copy(ready_.begin(), ready_.begin() + n, out);
        ready_.erase(ready_.begin(), ready_.begin() + n);
    }

  private:
    std::unique_ptr<symbol_2_samp_t> mod_;
    std::mt19937 random_;
    std::vector<float> ready_;
};

struct Phase {
    int blocks;
    int near_mode, far_mode;
};

// The canceller's side: cancels each received block, then sends.
struct CancellingSide {
    std::unique_ptr<ec_obj_t> ec{new ec_obj_t()};
    Sender sender;
    double in_power = 0, out_power = 0;
    bool measuring = false;
    std::vector<Phase> phases;
    size_t phase = 0;
    int block_in_phase = 0;
    bool sending = true;

    CancellingSide(float symbol_rate, float carrier, int near_length, int round_trip,
                   int near_delay)
        : sender(symbol_rate, carrier, 11)
    {
        v34_set_runtime_params_ctx(v34_module_context(), nullptr);
        ec->near_length = near_length;
        init_echo_canceler(ec.get(), 15.0f, round_trip, near_delay, EC_STATE_CANCELLING, 0);
        set_far_echo_level(ec.get(), 1);
        set_fardata_level(ec.get(), 1);
        set_near_echo_level(ec.get(), 1);
        set_pll_level(ec.get(), 1);
        set_echo_canceler_update_rate(ec.get(), 2, 2, 2, 0);
    }

    int operator()(const float *rx, float *tx, int n)
    {
        if (phase < phases.size()) {
            if (block_in_phase == 0)
                set_echo_canceler_update_rate(ec.get(), phases[phase].near_mode,
                                              phases[phase].far_mode, 2, 0);
            if (++block_in_phase == phases[phase].blocks) {
                ++phase;
                block_in_phase = 0;
            }
        }
        std::vector<float> in(rx, rx + n);
        echo_canceler(ec.get(), in.data(), n, nullptr);
        if (measuring)
            for (int i = 0; i < n; ++i) {
                in_power += in[i] * in[i];
                out_power += ec->output[i] * ec->output[i];
            }
        if (sending)
            sender.block(tx, n);
        update_echo_history_buffer_with_transmit_samples(ec.get(), tx, n);
        return kBlock;
    }
    double erle() const { return 10 * std::log10(in_power / out_power); }
};

int silent(const float *, float *tx, int n)
{
    std::fill(tx, tx + n, 0.0f);
    return kBlock;
}

// Fast near (far frozen), both fast, both slow, then frozen.
std::vector<Phase> training()
{
    return {{100, EC_MODE_FAST, EC_MODE_FROZEN},
            {100, EC_MODE_FAST, EC_MODE_FAST},
            {100, EC_MODE_SLOW, EC_MODE_SLOW},
            {1, EC_MODE_FROZEN, EC_MODE_FROZEN}};
}

const int kTrainingBlocks = 301;

struct Rate {
    float symbol_rate, carrier;
};
const Rate kRates[] = {{2400, 1800}, {2400.0f * 10 / 7, 1959}};

double near_erle(const Rate &r, EchoPath path, float erl, int near_length = 100)
{
    LineSettings2 s;
    s.end[0].near_path = path;
    s.end[0].near_erl_db = erl;
    LineSimulator line(s);
    Harness harness(line);
    CancellingSide a(r.symbol_rate, r.carrier, near_length, 0, Harness::kLatency + 48);
    a.phases = training();
    harness.run(std::ref(a), silent, kTrainingBlocks * kBlock);
    a.measuring = true;
    harness.run(std::ref(a), silent, 50 * kBlock);
    return a.erle();
}

} // namespace

TEST(EchoOnTheLine, NearEchoThroughThreeG168PathsLosesThirtyDecibels)
{
    for (const Rate &r : kRates)
        for (EchoPath path : {EchoPath::D2, EchoPath::D3, EchoPath::D8})
            for (float erl : {6.0f, 12.0f})
                EXPECT_GE(near_erle(r, path, erl), 30.0)
                    << r.symbol_rate << " baud, path " << static_cast<int>(path) << ", ERL " << erl;
}
