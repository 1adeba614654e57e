// The equaliser's fixed points (centre tap, frozen rates, ignored errors),
// the window control, the PDSNR measurement and the noise predictor, and
// convergence over a T/2 channel with echoes in the floating-point and the
// integer forms, with a change of form in the middle of a run.
#include "v34pump/signal/v34_equaliser.h"

#include "v34pump/params/v34_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

// Each test starts from default parameters and a newly initialised equaliser and noise predictor.
// The parameter block behind GetV34ParamPtr() is shared by the tests, so SetUp rewrites it to undo
// what an earlier test changed there.
class Equaliser : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The defaults go in first because init_eqpll reads its settings, the tap count among
        // them, from this block.
        v34_set_params_default(GetV34ParamPtr());
        init_eqpll(&q);
        init_predictive_dfe(&q);
    }
    // One symbol: two T/2 samples in, one symbol out.
    float_complex step(float_complex a, float_complex b)
    {
        const float_complex in[2] = {a, b};
        float_complex out[1];
        int32_t out32[2];
        equalizer_pll(&q, in, out, nullptr, out32, 1);
        // The integer form delivers its result in out32 as a re, im pair with 1.0 at 2^27 =
        // 134217728. Scaling it here lets a test compare both forms against the same figures.
        if (q.integer) {
            out[0].re = out32[0] / 134217728.0f;
            out[0].im = out32[1] / 134217728.0f;
        }
        return out[0];
    }
    eqpll_t q;
};

TEST_F(Equaliser, CentreTapPassesTheSampleHalfTheTapsBack)
{
    q.pre_equ_enabled = 0;
    std::vector<float_complex> x;
    // On this ramp the value names its own index, so a delay wrong by one sample is off by 1. The
    // tolerance stays below that: at index 150 it is 0.6.
    for (int i = 0; i < 200; ++i)
        x.push_back({static_cast<float>(i), static_cast<float>(-i)});
    const int N = q.taps;
    for (int s = 0; s < 100; ++s) {
        const float_complex y = step(x[2 * s], x[2 * s + 1]);
        // With 48 taps, for example, the centre tap would lie 23 samples back: at s = 11 the
        // newest sample is 23 and x[0] comes out. Before that the history is still empty and zero
        // is expected.
        const int newest = 2 * s + 1, back = newest - (N / 2 - 1);
        // Within the table's sine of zero (a step off at 2π/2048).
        const float_complex want = back >= 0 ? x[back] : float_complex{0, 0};
        EXPECT_NEAR(y.re, want.re, 0.004f * std::fabs(want.re) + 1e-6f) << s;
        EXPECT_NEAR(y.im, want.im, 0.004f * std::fabs(want.im) + 1e-6f) << s;
    }
}

TEST_F(Equaliser, FrozenRatesAndLargeErrorsChangeNothing)
{
    set_equalizer_rate(&q, 1);
    set_pll_rate(&q, 1);
    const eqpll_t before = q;
    for (int i = 0; i < 50; ++i)
        step({1, 0.5f}, {-0.5f, 1});
    const float c0 = q.c_re[q.taps / 2 - 1];
    // An error of 11 has to be dropped whole, so the centre tap is compared exactly and its
    // neighbour must still be 0.
    q.e = {11, 0};
    equalizer_update(&q);
    EXPECT_EQ(q.c_re[q.taps / 2 - 1], c0);
    EXPECT_EQ(q.c_im[q.taps / 2 - 2], 0.0f);
    // Rate 0: no step and no loop, whatever the errors.
    set_equalizer_rate(&q, 0);
    set_pll_rate(&q, 0);
    // The errors are written again on every pass, so each update sees a non-zero input and only
    // the zero rates can hold the taps and the loop still.
    for (int i = 0; i < 50; ++i) {
        q.e = {0.3f, -0.2f};
        q.pe = 0.1f;
        equalizer_update(&q);
        pll_update(&q);
        step({1, 0}, {0, 1});
    }
    // The copy dates from before the large error, so this comparison covers both halves of the
    // test over all real parts.
    for (int k = 0; k < q.taps; ++k)
        ASSERT_EQ(q.c_re[k], before.c_re[k]) << k;
    EXPECT_EQ(q.phi, 0.0f);
    EXPECT_EQ(q.omega, 0.0f);
    // Other rate values leave the rates.
    set_equalizer_rate(&q, 3);
    set_equalizer_rate(&q, 9);
    EXPECT_FLOAT_EQ(q.mu, 0.002f);
}

TEST_F(Equaliser, WindowControl)
{
    equ_control_length(&q);
    // The integer division rounds the centre tap's index down to a multiple of four: 48 taps would
    // give 23 / 4 * 4 = 20 and a window of 28.
    EXPECT_EQ(q.window_start, (q.taps / 2 - 1) / 4 * 4);
    EXPECT_EQ(q.window_length, q.taps - q.window_start);
    // With every tap zero there is nothing to cover, so the window starts past the last tap and is
    // empty.
    zero_equalizer(&q);
    equ_control_length(&q);
    EXPECT_EQ(q.window_start, q.taps);
    EXPECT_EQ(q.window_length, 0);
}

TEST_F(Equaliser, PdsnrOverThreeHundredSymbols)
{
    EXPECT_EQ(get_pdsnr(&q), 0.0f);
    q.e = {0.1f, 0.1f}; // 0.01 per dimension
    // The figure appears only with the 300th symbol. An error power of 0.01 against 1 is 10
    // log10(1 / 0.01) = 20 dB, and the sum and count then restart for the next set.
    for (int i = 0; i < 299; ++i)
        pdsnr_summation(&q);
    EXPECT_EQ(get_pdsnr(&q), 0.0f);
    pdsnr_summation(&q);
    EXPECT_NEAR(get_pdsnr(&q), 20.0f, 1e-3);
    EXPECT_EQ(q.pdsnr_symbols, 0);
    EXPECT_EQ(q.pdsnr_sum, 0.0f);
}

TEST_F(Equaliser, TapCountFromTheBoundedKey)
{
    // A key below the range takes the minimum and one above it the maximum; the centre tap follows
    // the bounded count, not the key.
    GetV34ParamPtr()->equ_TAPS = 0;
    init_eqpll(&q);
    EXPECT_EQ(q.taps, V34_EQU_TAPS_MIN);
    EXPECT_EQ(q.c_re[V34_EQU_TAPS_MIN / 2 - 1], 1.0f);
    GetV34ParamPtr()->equ_TAPS = 200;
    init_eqpll(&q);
    EXPECT_EQ(q.taps, V34_EQU_TAPS_MAX);
}

TEST_F(Equaliser, PredictorLearnsCorrelatedNoise)
{
    q.dfe_enabled = 1;
    std::mt19937 random(2);
    std::normal_distribution<float> g(0, 0.05f);
    float_complex last = {0, 0};
    double raw = 0, left = 0;
    for (int i = 0; i < 20000; ++i) {
        const float_complex w = {g(random), g(random)};
        // Each error carries 0.8 of the noise before it, so its power is 1 + 0.64 = 1.64 times
        // that of w. A single-tap predictor could leave about 0.76 of it, which puts the limit of
        // 0.85 within reach.
        const float_complex e = {w.re + 0.8f * last.re, w.im + 0.8f * last.im};
        last = w;
        q.e = e;
        predictive_dfe(&q);
        // The first half of the run is for learning. predictive_dfe overwrites q.e with what is
        // left, hence the separate e for the raw power.
        if (i > 10000) {
            raw += e.re * e.re + e.im * e.im;
            left += q.e.re * q.e.re + q.e.im * q.e.im;
        }
    }
    EXPECT_LT(left, 0.85 * raw);
}

// Four-point symbols through a T/2 channel with echoes, decided on the
// known symbols; the error power after convergence.
double converge(eqpll_t &q, int mode, int switchAt)
{
    const float_complex h[5] = {
        {0.1f, 0.05f}, {0.3f, -0.1f}, {1.0f, 0.2f}, {0.25f, 0.1f}, {-0.1f, 0.05f}};
    std::mt19937 random(7);
    std::vector<float_complex> line(8, {0, 0});
    set_equalizer_rate(&q, 1);
    set_pll_rate(&q, 1);
    if (mode)
        init_eqpll_mmx(&q);
    // The symbol decided is the one whose centre passed the centre tap.
    std::vector<float_complex> sent;
    double err = 0;
    int counted = 0;
    for (int s = 0; s < 6000; ++s) {
        // A switchAt of -1 never equals s, so such a run keeps its form to the end.
        if (s == switchAt)
            restore_eqpll_to_float(&q);
        const float_complex a = {random() & 1 ? 0.7f : -0.7f, random() & 1 ? 0.7f : -0.7f};
        sent.push_back(a);
        float_complex in[2];
        for (int half = 0; half < 2; ++half) {
            // The symbol fills the first half-symbol slot and a zero the second, which makes the
            // T/2 sequence the five channel taps work on.
            line.insert(line.begin(), half == 0 ? a : float_complex{0, 0});
            line.pop_back();
            float_complex y = {0, 0};
            for (int k = 0; k < 5; ++k) {
                y.re += h[k].re * line[k].re - h[k].im * line[k].im;
                y.im += h[k].re * line[k].im + h[k].im * line[k].re;
            }
            in[half] = y;
        }
        float_complex out[1];
        int32_t out32[2];
        // The updates run before the new samples enter, so the error of the previous symbol meets
        // the history that produced it.
        equalizer_update(&q);
        pll_update(&q);
        equalizer_pll(&q, in, out, nullptr, out32, 1);
        if (q.integer) {
            out[0].re = out32[0] / 134217728.0f;
            out[0].im = out32[1] / 134217728.0f;
        }
        const int delay = (q.taps / 2 - 1 - 2) / 2;
        // Until `delay` symbols have been sent there is no entry to compare with, and the
        // reference is zero.
        const float_complex d = s >= delay ? sent[s - delay] : float_complex{0, 0};
        q.e = {d.re - out[0].re, d.im - out[0].im};
        // Without a phase error the loop gets no drive, and the taps have to take up the channel's
        // rotation themselves.
        q.pe = 0;
        if (s > 5000) {
            err += q.e.re * q.e.re + q.e.im * q.e.im;
            ++counted;
        }
    }
    // A symbol's power is 2 × 0.49 = 0.98, so the result is error over signal: 1e-3 means 30 dB.
    return err / counted / (2 * 0.49);
}

TEST_F(Equaliser, ConvergesInEveryForm)
{
    q.pre_equ_enabled = 0;
    const double floating = converge(q, 0, -1);
    EXPECT_LT(floating, 1e-3);
    // SetUp is called by hand for a fresh start between runs. It also restores the parameters, so
    // MMX_EQ_ENABLE has to be set after it.
    SetUp();
    q.pre_equ_enabled = 0;
    GetV34ParamPtr()->MMX_EQ_ENABLE = 1;
    const double integer = converge(q, 1, -1);
    // This shows that the integer form really ran; the error alone would look the same from the
    // floating-point one.
    EXPECT_EQ(q.integer, 1);
    EXPECT_LT(integer, 1e-3);
    SetUp();
    q.pre_equ_enabled = 0;
    GetV34ParamPtr()->MMX_EQ_ENABLE = 1;
    // The change at symbol 3000 leaves 2000 symbols to settle before the error is measured.
    EXPECT_LT(converge(q, 1, 3000), 1e-3) << "leaving the integer form mid-run";
    EXPECT_EQ(q.integer, 0);
}

} // namespace
