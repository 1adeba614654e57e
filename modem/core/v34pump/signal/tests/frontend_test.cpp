// The front end: matched-filter lengths, samples per symbol, the timing
// loop's integrator, gain sets and phase swap, the AGC's acquisition and
// its bounds, the float FIR across its history move, and bad line samples.
#include "v34pump/signal/v34_frontend.h"
#include "v34pump/signal/v34_modulator.h"

#include "v34pump/params/v34_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{

// Every test gets its own front-end object, deleted in TearDown. The parameters are set first
// because the AGC's level conversion is taken from them.
class FrontEnd : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        v34_set_params_default(GetV34ParamPtr());
        o = new rx_samp_sym_obj_t();
        // The request has to be in place before init_rx_samp_sym_elements, which derives the
        // filter length from it.
        o->requested_length = 60;
        set_agc_level_conversion(&o->agc, GetV34ParamPtr()->ZERO_dBm_IN_RMS);
    }
    void TearDown() override { delete o; }
    rx_samp_sym_obj_t *o;
};

TEST_F(FrontEnd, MatchedFilterLengths)
{
    for (float rate : {2400.0f, 2742.857f, 2800.0f, 3000.0f, 3200.0f, 3428.571f}) {
        init_rx_samp_sym_elements(o, rate, -1800, 8000, 0, 0);
        EXPECT_EQ(o->resampler.length, 60) << rate;
    }
    // A new request takes effect with the next init, so each change is followed by one.
    o->requested_length = 24;
    init_rx_samp_sym_elements(o, 3200, -1829, 8000, 0, 0);
    EXPECT_EQ(o->resampler.length, 24);
    o->requested_length = 25;
    init_rx_samp_sym_elements(o, 3200, -1829, 8000, 0, 0);
    EXPECT_EQ(o->resampler.length, 24) << "rounded down to even";
}

TEST_F(FrontEnd, SamplesPerSymbol)
{
    // The pairs are the smallest whole ratios of 8000 to the symbol rate: 8000 / 3200 = 2.5 gives
    // 5 samples for 2 symbols, 8000 / 2400 gives 10 for 3 and 8000 / 3000 gives 8 for 3.
    const struct {
        float rate;
        int symbols, samples;
    } cases[] = {{3200, 2, 5}, {2400, 3, 10}, {3000, 3, 8}};
    for (const auto &c : cases) {
        init_rx_samp_sym_elements(o, c.rate, -1800, 8000, 0, 0);
        set_timing_coefs(&o->resampler, 6);
        std::vector<float> line(4000, 0.1f);
        int consumed = 0;
        float_complex out[8];
        // rx_samp_sym adds to `consumed`, which also serves as the read position for the next
        // call.
        for (int s = 0; s < 30 * c.symbols; ++s)
            rx_samp_sym(o, 1, line.data() + consumed, nullptr, &consumed, out);
        // The count has to be exact after 30 groups, so a drift of even one sample shows.
        EXPECT_EQ(consumed, 30 * c.samples) << c.rate;
    }
}

TEST_F(FrontEnd, TimingLoop)
{
    init_rx_samp_sym_elements(o, 3200, -1829, 8000, 0, 0);
    resample_t *r = &o->resampler;
    set_timing_coefs(r, 1);
    EXPECT_FLOAT_EQ(r->K1, 0.16f * 0.500151f);
    EXPECT_FLOAT_EQ(r->K2, 2e-5f * 0.500151f);
    set_timing_coefs(r, 5);
    EXPECT_FLOAT_EQ(r->K1, 0.0050015f);
    set_timing_coefs(r, 9);
    EXPECT_FLOAT_EQ(r->K1, 0.0050015f) << "other sets leave the gains";
    // A constant d ramps the integrator to ±0.16, then it restarts at 0.
    set_timing_coefs(r, 2);
    float last = 0;
    int restarts = 0;
    for (int i = 0; i < 20000; ++i) {
        update_timing(r, 2.0f, 0.0f);
        // With this d the integrator runs downwards, so a value above the last one can only be the
        // restart at 0. In all other steps the bound of 0.16 must hold.
        if (r->integrator > last)
            ++restarts;
        else
            EXPECT_LE(std::fabs(r->integrator), 0.16f);
        last = r->integrator;
    }
    EXPECT_GE(restarts, 2);
    // At the bound of 0.16 the deviation comes to 0.16 × 6250 = 1000.
    EXPECT_NEAR(resample_compute_timing_deviation(r), r->integrator * 6250, 1e-3);
    // Errors above 1000 count as none.
    const float before = r->position, integrator = r->integrator;
    update_timing(r, 1001, 0);
    EXPECT_EQ(r->integrator, integrator);
    // The position still advances by the integrator: only the error is dropped, not the whole
    // update.
    EXPECT_EQ(r->position, before + integrator);
    // The half-symbol swap only with flag 1 and a positive metric.
    const float p = r->position;
    // Neither call may move the position: the first has the flag but a metric of 0, the second a
    // positive metric but flag 2.
    update_initial_resampling_phase(r, 0, 1);
    update_initial_resampling_phase(r, 1, 2);
    EXPECT_EQ(r->position, p);
    update_initial_resampling_phase(r, 0.5f, 1);
    EXPECT_EQ(r->position, p + 80);
    // 27 × ln 2 is the exponent of 2^27 = 134217728; the tolerance of 3000 is about 2 parts in
    // 100,000.
    EXPECT_NEAR(V34_exp(27 * 0.69314718f, 1e-3f), 134217728.0f, 3000.0f);
}

TEST_F(FrontEnd, AgcAcquiresASteadyLevelAndIgnoresOutsideIt)
{
    agc_t *a = &o->agc;
    reset_agc(a, 0.0f);
    set_agc_thresh(a, -48, 7);
    set_agc_rms(a, 1.414f);
    set_agc_state(a, 0);
    a->float_input = 1;
    // Resampler outputs are small: the window is about 6e-5 to 0.3 RMS.
    const float_complex in[2] = {{0.03f, 0.04f}, {-0.04f, 0.03f}};
    int32_t in32[2][2] = {}, out32[2][2];
    float_complex out[2];
    for (int i = 0; i < 40; ++i) {
        // apply_gain comes first in each pass because calc_new_gain works from the level of the
        // samples that went through it.
        apply_gain(a, in, in32, out, out32);
        calc_new_gain(a);
    }
    EXPECT_EQ(a->state, 3);
    // Each sample has a power of 0.03² + 0.04² = 0.0025 and a symbol has two, so the RMS is √0.005
    // = 0.0707 and the gain settles near 1.414 / 0.0707 = 20.
    EXPECT_NEAR(a->gain, 1.414f / std::sqrt(2 * 0.0025f), 1e-2);
    // Far below the window: state 0 keeps its gain.
    reset_agc(a, 0.7f);
    set_agc_state(a, 0);
    const float_complex tiny[2] = {{1e-9f, 0}, {0, 1e-9f}};
    for (int i = 0; i < 100; ++i) {
        apply_gain(a, tiny, in32, out, out32);
        calc_new_gain(a);
    }
    EXPECT_EQ(a->state, 0);
    EXPECT_EQ(a->gain, 0.7f);
    // Not a number leaves the gain finite.
    set_agc_state(a, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float_complex bad[2] = {{nan, nan}, {nan, 1}};
    for (int i = 0; i < 200; ++i) {
        apply_gain(a, bad, in32, out, out32);
        calc_new_gain(a);
        // The check sits inside the loop so that a gain that is non-finite for one pass only is
        // caught too.
        ASSERT_TRUE(std::isfinite(a->gain));
    }
}

TEST(FloatFir, ContinuesAcrossTheHistoryMove)
{
    static floatFIR_obj_t f;
    floatFIR_reset(&f);
    float c[53];
    for (int j = 0; j < 53; ++j)
        c[j] = std::sin(0.3f * j) / (j + 1);
    EXPECT_EQ(floatFIR_setCoefficients(&f, c, 53), 0);
    // 53 taps are cut to 52, so c[52] takes no part and the reference sum below stops at j < 52.
    EXPECT_EQ(floatFIR_getFilterLen(&f), 52);
    std::vector<float> x(1000), y(1000);
    for (int i = 0; i < 1000; ++i)
        x[i] = std::cos(0.01f * i * i);
    // One call takes all 1000 samples, so the history has to be moved while the block is running,
    // and no output may show it.
    floatFIR_process(&f, x.data(), y.data(), 1000);
    for (int i = 0; i < 1000; ++i) {
        float want = 0;
        // The bound j <= i stands for the zero history after the reset: the first output is c[0]
        // x[0] alone.
        for (int j = 0; j < 52 && j <= i; ++j)
            want += c[j] * x[i - j];
        ASSERT_NEAR(y[i], want, 1e-4) << i;
    }
    EXPECT_EQ(floatFIR_setCoefficients(&f, c, 1000), 0);
    EXPECT_EQ(floatFIR_getFilterLen(&f), 256);
    floatFIR_reset(&f);
    EXPECT_EQ(floatFIR_processSingleSample(&f, 1.0f), 0.0f) << "no taps after a reset";
}

// Steps, clicks, zeros and NaN: the symbol count holds, consumption stays
// within the restart bound and the gain finite.
TEST_F(FrontEnd, BadLineSamples)
{
    for (int mode : {0, 2}) {
        V34SLifc_SetComputationMode_ctx(v34_module_context(), static_cast<uint32_t>(mode));
        init_rx_samp_sym_elements(o, 3428.571f, -1959, 8000, 0, 0);
        set_agc_state(&o->agc, 0);
        std::vector<float> line(40000);
        for (size_t i = 0; i < line.size(); ++i)
            line[i] = i % 4000 < 1000   ? 1e9f
                      : i % 4000 < 2000 ? 0.0f
                      : i % 7 == 0      ? std::numeric_limits<float>::quiet_NaN()
                                        : (i % 2 ? 32767.0f : -32768.0f);
        std::vector<int32_t> line32(line.size());
        // The integer line is made from the same samples, so both modes meet the same faults; 1e9
        // × 2048 exceeds 32 bits and saturates.
        Float2Integer(line.data(), line32.data(), static_cast<int>(line.size()), 2048.0f);
        int consumed = 0;
        float_complex out[8];
        // The margin of 400 samples keeps input ahead of the read position for a call of 8
        // symbols.
        while (consumed + 400 < static_cast<int>(line.size())) {
            const int before = consumed;
            rx_samp_sym(o, 8, line.data() + consumed, line32.data() + consumed, &consumed, out);
            // Eight symbols make 16 half-symbol outputs, and each may advance by at most
            // V34_RESAMPLE_MAX_STEP + 1 samples.
            ASSERT_LE(consumed - before, 8 * 2 * (V34_RESAMPLE_MAX_STEP + 1));
            ASSERT_TRUE(std::isfinite(o->agc.gain));
        }
    }
    // The mode belongs to the module context, not to the fixture's object, so it would stay in
    // force for later tests if it were not set back.
    V34SLifc_SetComputationMode_ctx(v34_module_context(), 0);
}

} // namespace
