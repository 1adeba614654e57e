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

// One run: end 0 trains its canceller while end 1 stays silent, then
// `after` blocks are measured (end 1 sending from then on when asked).
struct EchoRun {
    Rate rate = kRates[0];
    LineSettings2 line;
    int near_length = 100;
    int round_trip = 0;
    int near_delay = -1; // -1: the latency and half the near span, less 4
    int after = 50;
    bool far_sends = false;
    // Computation mode of the integer form entered after training (0: float).
    uint32_t integer_mode = 0;
    std::unique_ptr<CancellingSide> side;

    double erle()
    {
        LineSimulator sim(line);
        Harness harness(sim);
        side.reset(new CancellingSide(rate.symbol_rate, rate.carrier, near_length, round_trip,
                                      near_delay >= 0 ? near_delay
                                                      : Harness::kLatency + near_length / 2 - 4));
        side->phases = training();
        Sender remote(rate.symbol_rate, rate.carrier, 29);
        bool remote_on = false;
        Side far = [&](const float *, float *tx, int n) {
            if (remote_on)
                remote.block(tx, n);
            else
                std::fill(tx, tx + n, 0.0f);
            return kBlock;
        };
        harness.run(std::ref(*side), far, kTrainingBlocks * kBlock);
        if (integer_mode) {
            V34Context *ctx = v34_module_context();
            ctx->v34_pexan_comp_mode_echoc = integer_mode;
            ctx->v34params_obj.MMX_EC_ENABLE = 1;
            init_echo_canceller_mmx(side->ec.get());
            ctx->v34_pexan_comp_mode_echoc = 0;
            EXPECT_EQ(1, side->ec->integer);
            ctx->v34_pexan_comp_mode_echoc = integer_mode;
        }
        remote_on = far_sends;
        side->measuring = true;
        harness.run(std::ref(*side), far, after * kBlock);
        v34_module_context()->v34_pexan_comp_mode_echoc = 0;
        v34_module_context()->v34params_obj.MMX_EC_ENABLE = 0;
        return side->erle();
    }
};

double near_erle(const Rate &r, EchoPath path, float erl)
{
    EchoRun run;
    run.rate = r;
    run.line.end[0].near_path = path;
    run.line.end[0].near_erl_db = erl;
    run.near_delay = Harness::kLatency + 48;
    return run.erle();
}

// A far echo through end 1's hybrid after a line round trip of `ms`.
EchoRun far_echo(const Rate &r, int ms)
{
    EchoRun run;
    run.rate = r;
    const int line_trip = ms * 8;
    run.line.direction[0].delay = line_trip / 2;
    run.line.direction[1].delay = line_trip - line_trip / 2;
    run.line.end[1].far_path = EchoPath::D2;
    run.line.end[1].far_erl_db = 12;
    // The harness's latency, the line, the hybrid's sample and the middle
    // of the path.
    run.round_trip = Harness::kLatency + line_trip + 1 + 32;
    return run;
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

TEST(EchoOnTheLine, FarEchoAtRoundTripsOf10And40msLosesTwentyDecibels)
{
    for (const Rate &r : kRates)
        for (int ms : {10, 40}) {
            EchoRun run = far_echo(r, ms);
            EXPECT_GE(run.erle(), 20.0) << r.symbol_rate << " baud, " << ms << " ms";
            EXPECT_LT(echoGetFarEchoLoss(run.side->ec.get()), 106.0f);
        }
}

// After training the far modem starts: its signal leaves the canceller
// within 0.2 dB of the level it reaches the line's end with.
TEST(EchoOnTheLine, TheFarSignalPassesAtItsLevel)
{
    for (const Rate &r : kRates) {
        EchoRun run = far_echo(r, 10);
        run.line.end[0].near_path = EchoPath::D3;
        run.line.end[0].near_erl_db = 6;
        run.far_sends = true;
        run.erle();
        // The same far signal alone: the line without echoes, end 0 silent.
        LineSettings2 quiet = run.line;
        quiet.end[0].near_path = quiet.end[1].far_path = EchoPath::None;
        LineSimulator sim(quiet);
        Harness harness(sim);
        Sender remote(r.symbol_rate, r.carrier, 29);
        bool remote_on = false;
        double far_power = 0;
        long seen = 0;
        Side far = [&](const float *, float *tx, int n) {
            if (remote_on)
                remote.block(tx, n);
            else
                std::fill(tx, tx + n, 0.0f);
            return kBlock;
        };
        Side near = [&](const float *rx, float *tx, int n) {
            std::fill(tx, tx + n, 0.0f);
            if (remote_on)
                for (int i = 0; i < n; ++i, ++seen)
                    far_power += rx[i] * rx[i];
            return kBlock;
        };
        harness.run(near, far, kTrainingBlocks * kBlock);
        remote_on = true;
        harness.run(near, far, run.after * kBlock);
        ASSERT_GT(far_power, 0);
        EXPECT_NEAR(0.0, 10 * std::log10(run.side->out_power / far_power), 0.2)
            << r.symbol_rate << " baud";
    }
}

TEST(EchoOnTheLine, ARoundTripAbove15963SamplesTurnsTheFarCancellerOff)
{
    // 40 ms: beyond the near canceller's span.
    EchoRun run = far_echo(kRates[0], 40);
    run.round_trip = 15964;
    EXPECT_LT(run.erle(), 1.0);
    EXPECT_EQ(106.0f, echoGetFarEchoLoss(run.side->ec.get()));
}

TEST(EchoOnTheLine, SixDecibelsMoreReturnLossReadAsSixMoreNearEchoLoss)
{
    for (const Rate &r : kRates)
        for (EchoPath path : {EchoPath::D2, EchoPath::D8}) {
            float loss[2];
            for (int k = 0; k < 2; ++k) {
                EchoRun run;
                run.rate = r;
                run.line.end[0].near_path = path;
                run.line.end[0].near_erl_db = 6.0f + 6 * k;
                run.near_delay = Harness::kLatency + 48;
                run.erle();
                loss[k] = echoGetNearEchoLoss(run.side->ec.get());
            }
            EXPECT_NEAR(6.0f, loss[1] - loss[0], 1.0f)
                << r.symbol_rate << " baud, path " << static_cast<int>(path);
        }
}

// Entered after float training, the integer form keeps the float form's
// loss across two and a half turns of the history ring.
TEST(EchoOnTheLine, TheIntegerFormKeepsTheFloatLossAcrossRingWraps)
{
    for (int length : {68, 100, 240})
        for (uint32_t mode : {V34_PEXAN_MMX, V34_PEXAN_INTEGER}) {
            double erle[2];
            for (int k = 0; k < 2; ++k) {
                EchoRun run;
                run.line.end[0].near_path = EchoPath::D2;
                run.line.end[0].near_erl_db = 6;
                run.near_length = length;
                run.after = 250;
                run.integer_mode = k ? mode : 0;
                erle[k] = run.erle();
            }
            EXPECT_GE(erle[0], 30.0) << length;
            EXPECT_NEAR(erle[0], erle[1], 1.0) << length << " taps, mode " << mode;
        }
}
