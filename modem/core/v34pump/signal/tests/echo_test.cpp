// The echo canceller alone: its update instants, DC, round-trip limits,
// the far update's first coefficients, the silence marker, the margins
// and losses, the V.90 shaping cascade, and indices and saturation under
// bad input.
#include "v34pump/signal/v34_echo.h"

#include "v34pump/params/v34_params.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{

// Each test gets a new canceller, but the module context is shared by all of them, so a test that
// changes a mode or parameter there has to put it back.
class Echo : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        v34_set_runtime_params_ctx(v34_module_context(), nullptr);
        v34_module_context()->debug_in_transmitting_scilence = 0;
        // Set ahead of init_echo_canceler, which takes the near length from the object, as the
        // delay test below also relies on.
        ec->near_length = 100;
        init_echo_canceler(ec.get(), 15.0f, 400, 200, EC_STATE_CANCELLING, 0);
        set_far_echo_level(ec.get(), 1);
        set_fardata_level(ec.get(), 1);
        set_near_echo_level(ec.get(), 1);
        set_pll_level(ec.get(), 1);
    }
    // A block of random transmitted samples into the history.
    void send(int n = 160)
    {
        std::vector<float> x(static_cast<size_t>(n));
        for (float &v : x)
            v = uniform(random);
        update_echo_history_buffer_with_transmit_samples(ec.get(), x.data(), n);
    }
    std::vector<float> received(int n = 160)
    {
        std::vector<float> x(static_cast<size_t>(n));
        for (float &v : x)
            v = uniform(random);
        return x;
    }
    // Near updates within the first k samples of a block, read from the
    // step's decay.
    int near_updates(int k)
    {
        // Each near update multiplies mu_n by near_decay, so n updates leave a ratio of near_decay
        // to the power n, and the quotient of the logarithms is n. With a decay of 0.99, a ratio
        // of 0.970299 means 3 updates. Working on a copy leaves the fixture's canceller where it
        // was, so each k starts from the same state.
        ec_obj_t copy = *ec;
        const float before = copy.mu_n;
        std::vector<float> in = received(k);
        echo_canceler(&copy, in.data(), k, nullptr);
        return static_cast<int>(
            std::lround(std::log(copy.mu_n / before) / std::log(copy.near_decay)));
    }
    std::unique_ptr<ec_obj_t> ec{new ec_obj_t()};
    // The fixed seed makes each run draw the same samples.
    std::mt19937 random{3};
    std::uniform_real_distribution<float> uniform{-1, 1};
};

} // namespace

TEST_F(Echo, SlowNearUpdatesFallOnSamples21To147OfEveryBlock)
{
    for (int b = 0; b < 4; ++b)
        send();
    set_echo_canceler_update_rate(ec.get(), EC_MODE_SLOW, EC_MODE_FROZEN, 2, 0);
    for (int block = 0; block < 2; ++block) {
        // Integer division gives the expected count: 20 samples give 0, 21 give 1, and both 147
        // and 160 give 7. The second block shows that the 13 samples left after 147 are not
        // carried over; otherwise its first update would come at sample 8.
        for (int k = 1; k <= 160; ++k)
            ASSERT_EQ(k / 21, near_updates(k)) << k;
        std::vector<float> in = received();
        echo_canceler(ec.get(), in.data(), 160, nullptr);
        send();
    }
}

TEST_F(Echo, DcIsFrozenInModes2And3AndStillSubtracted)
{
    // Nothing has been sent, so the DC is all that is subtracted: 1 - 0.25 = 0.75.
    for (int mode : {EC_MODE_FROZEN, EC_MODE_OFF}) {
        set_echo_canceler_update_rate(ec.get(), mode, EC_MODE_FROZEN, 2, 0);
        ec->dc = 0.25f;
        std::vector<float> in(160, 1.0f);
        echo_canceler(ec.get(), in.data(), 160, nullptr);
        EXPECT_EQ(0.25f, ec->dc) << mode;
        EXPECT_EQ(0.75f, in[0]) << mode;
    }
    // In slow mode the DC moves a tenth of the way to the block's mean of 1: 0.9 * 0.25 + 0.1 =
    // 0.325.
    set_echo_canceler_update_rate(ec.get(), EC_MODE_SLOW, EC_MODE_FROZEN, 2, 0);
    std::vector<float> in(160, 1.0f);
    echo_canceler(ec.get(), in.data(), 160, nullptr);
    EXPECT_FLOAT_EQ(0.9f * 0.25f + 0.1f, ec->dc);
}

TEST_F(Echo, RoundTripsAbove15963TurnTheFarCancellerOff)
{
    // The return value reports the limit: 0 at the last round trip the far canceller accepts, 1 at
    // the first one it refuses.
    EXPECT_EQ(0, init_echo_canceler(ec.get(), 15.0f, 15963, 200, EC_STATE_CANCELLING, 0));
    EXPECT_EQ(1, ec->far_enable);
    EXPECT_EQ(1, init_echo_canceler(ec.get(), 15.0f, 15964, 200, EC_STATE_CANCELLING, 0));
    EXPECT_EQ(EC_MODE_OFF, ec->far_mode);
    // It stays off through the later mode changes.
    set_echo_canceler_update_rate(ec.get(), EC_MODE_FAST, EC_MODE_FAST, 0, 0);
    for (int b = 0; b < 20; ++b) {
        send();
        std::vector<float> in = received();
        echo_canceler(ec.get(), in.data(), 160, nullptr);
    }
    // 106 is what the loss functions answer for all-zero coefficients, so the far filter never
    // adapted, while the lower near loss proves that the near one did.
    EXPECT_EQ(106.0f, echoGetFarEchoLoss(ec.get()));
    EXPECT_LT(echoGetNearEchoLoss(ec.get()), 106.0f);
}

TEST_F(Echo, AFarUpdateLeavesTheFirstCoefficientExactlyZero)
{
    set_echo_canceler_update_rate(ec.get(), EC_MODE_FROZEN, EC_MODE_FAST, 2, 0);
    for (int b = 0; b < 6; ++b) {
        send();
        std::vector<float> in = received();
        echo_canceler(ec.get(), in.data(), 160, nullptr);
        if (b < 3) // the far window still lies before the first block
            continue;
        // The neighbours must be nonzero, or the zero in cf[0] could simply mean that no update
        // had taken place.
        EXPECT_EQ(0.0f, ec->cf[0]);
        EXPECT_NE(0.0f, ec->cf[1]);
        EXPECT_NE(0.0f, ec->cf[40]);
    }
}

TEST_F(Echo, TheSilenceMarkerStoresZeros)
{
    std::vector<float> ones(160, 1.0f);
    v34_module_context()->debug_in_transmitting_scilence = EC_TRANSMIT_SILENCE_MARKER;
    update_echo_history_buffer_with_transmit_samples(ec.get(), ones.data(), 160);
    for (int i = 0; i < 160; ++i)
        ASSERT_EQ(0.0f, ec->history[i]);
    // Any value other than the marker must store the samples as usual. They start at index 160,
    // which shows that the silent block moved the write position as well.
    v34_module_context()->debug_in_transmitting_scilence = 18;
    update_echo_history_buffer_with_transmit_samples(ec.get(), ones.data(), 160);
    EXPECT_NE(0.0f, ec->history[160]);
    // The context outlives this test, so the marker is cleared again.
    v34_module_context()->debug_in_transmitting_scilence = 0;
}

TEST_F(Echo, MarginsAndLosses)
{
    struct Case {
        float E, B, L, margin;
    };
    // With E 12 and B 20, lowering L from 10 to 5 to 3 takes the margin from 6 to 1 to 0. The rows
    // with E at 18.5 or more expect 5 whatever B and L are, and E 9 expects 0.
    const Case cases[] = {{20, 30, 0, 5}, {20, 20, 10, 5}, {12, 20, 10, 6}, {12, 20, 5, 1},
                          {12, 20, 3, 0}, {16, 20, 3, 4},  {16, 18, 10, 6}, {9, 30, 10, 0},
                          {14, 14, 2, 6}, {18.5f, 0, 0, 5}};
    for (const Case &c : cases) {
        ec->erle = c.E;
        ec->best_erle = c.B;
        EXPECT_FLOAT_EQ(c.margin, get_ec_margin(ec.get(), c.L)) << c.E << " " << c.B << " " << c.L;
    }
    // No coefficient has been set yet, so both losses report their value for a zero filter.
    EXPECT_EQ(106.0f, echoGetNearEchoLoss(ec.get()));
    EXPECT_EQ(106.0f, echoGetFarEchoLoss(ec.get()));
    ec->cn[3] = 0.5f; // sum 0.25: 3 + 6.02 dB
    EXPECT_NEAR(9.02f, echoGetNearEchoLoss(ec.get()), 0.01f);
}

// The V.90 history filter against a double-precision direct form II of
// the same sections, for all four sets and the symbol-rate selector.
TEST_F(Echo, TheShapingCascadeMatchesADoubleDirectForm)
{
    void (*const sets[4])(ec_obj_t *) = {_coef_set_for_56k_16000, _coef_set_for_56k_9600,
                                         _coef_set_for_56k_9600_3200_high,
                                         _coef_set_for_56k_9600_3429};
    for (int set = 0; set < 4; ++set) {
        // A fresh start for each set puts the write position back to 0, so history[at] lines up
        // with the reference filter, whose state w is cleared in the same pass. The 3200 samples
        // must fit in the ring before it wraps.
        init_echo_canceler(ec.get(), 15.0f, 400, 200, EC_STATE_CANCELLING, 0);
        sets[set](ec.get());
        double a1[8], a2[8], b0[8], b1[8], b2[8], w[8][2] = {};
        for (int k = 0; k < 8; ++k) {
            a1[k] = ec->sh_a1[k], a2[k] = ec->sh_a2[k];
            b0[k] = ec->sh_b0[k], b1[k] = ec->sh_b1[k], b2[k] = ec->sh_b2[k];
        }
        double error = 0, power = 0;
        int at = 0;
        for (int b = 0; b < 20; ++b) {
            std::vector<float> x = received(160);
            echo_history_buffer_iir_biquad_prefilter(ec.get(), x.data(), 160);
            for (int i = 0; i < 160; ++i, ++at) {
                double v = x[i];
                for (int k = 0; k < 8; ++k) {
                    // u is the section's new state, w[k][0] the previous one and w[k][1] the one
                    // before. The shift comes after the output is formed, and that output feeds
                    // the next section.
                    const double u = v - a1[k] * w[k][0] - a2[k] * w[k][1];
                    v = b0[k] * u + b1[k] * w[k][0] + b2[k] * w[k][1];
                    w[k][1] = w[k][0];
                    w[k][0] = u;
                }
                const double d = ec->history[at] - v;
                error += d * d;
                power += v * v;
            }
        }
        // -80 dB means the squared error stays under 1e-8 of the signal power, which leaves room
        // for single-precision rounding only.
        EXPECT_LT(10 * std::log10(error / power), -80) << set;
        // The mirror holds the ring's first near length + 3 entries.
        EXPECT_EQ(ec->history[102], ec->history[EC_HISTORY_LENGTH + 102]) << set;
    }
    // The first a1 tells which set was chosen. At 3200 baud the carrier decides: 1920.9 takes a
    // different set from 1829, which shares its value with 2400 and 3000 baud.
    const struct {
        long rate;
        float carrier;
        float a1;
    } selector[] = {{3429, 1959, -1.9344f},
                    {3200, 1920.9f, -1.4123f},
                    {3200, 1829, -0.2821f},
                    {2400, 1920, -0.2821f},
                    {3000, 1800, -0.2821f}};
    for (const auto &s : selector) {
        _coef_set_for_56k_9600_and_baud(ec.get(), s.rate, s.carrier);
        EXPECT_EQ(s.a1, ec->sh_a1[0]) << s.rate << " " << s.carrier;
    }
}

// Any round trip and near delay, however long, keeps every index inside
// the ring and its mirror (the address checker watches), and the far span
// is read through its bound.
TEST_F(Echo, IndicesStayInsideTheRingForAnyDelay)
{
    v34params_obj_t *p = GetV34ParamPtr();
    // Far longer than the normal 80, to exercise the bound on the span. The parameter lives in the
    // shared context and is set back after the loops.
    p->ec_FAR_ECHO_C_LENGTH = 5000;
    // The values sit on both sides of the far limit and of 16384, and INT_MAX would expose an
    // overflow when delays are added.
    const int delays[] = {0, 15963, 15964, 16383, 16384, 40000, INT_MAX};
    for (int round_trip : delays)
        for (int near : delays)
            for (int length : {0, 68, 240, 1000}) {
                ec->near_length = length;
                init_echo_canceler(ec.get(), 15.0f, round_trip, near, EC_STATE_CANCELLING, 0);
                set_echo_canceler_update_rate(ec.get(), EC_MODE_FAST, EC_MODE_FAST, 0, 0);
                for (int b = 0; b < 3; ++b) {
                    // Blocks of 400 samples, longer than the usual 160, push the write and read
                    // positions further in each step.
                    send(400);
                    std::vector<float> in = received(400);
                    echo_canceler(ec.get(), in.data(), 400, nullptr);
                    ASSERT_GE(ec->read_index, 0);
                    ASSERT_LT(ec->read_index, EC_HISTORY_LENGTH);
                }
            }
    p->ec_FAR_ECHO_C_LENGTH = 80;
    // The requested near length of 1000 is cut to EC_NEAR_MAX.
    echo_set_new_mode_org(ec.get(), 0, 0.999f, 0, 1000);
    EXPECT_EQ(EC_NEAR_MAX, ec->near_length);
    EXPECT_EQ(0.0015f, ec->mu_n);
    EXPECT_EQ(0, ec->far_enable);
}

// In the integer form the history saturates at full scale instead of
// wrapping, and converts back when the float form returns.
TEST_F(Echo, TheIntegerHistorySaturates)
{
    V34Context *ctx = v34_module_context();
    // The mode and the enable flag are both set before init_echo_canceller_mmx, and the assertion
    // on integer confirms the switch before any integer history is read.
    ctx->v34_pexan_comp_mode_echoc = V34_PEXAN_INTEGER;
    ctx->v34params_obj.MMX_EC_ENABLE = 1;
    ec->cn[0] = 0.1f;
    init_echo_canceller_mmx(ec.get());
    ASSERT_EQ(1, ec->integer);
    // With pre_k2 at 0 each stored value depends on its own sample alone, so the expected numbers
    // can be worked out by hand.
    ec->pre_k2 = 0;
    std::vector<float> x = {100.0f, -100.0f, 7.0f, -7.0f};
    update_echo_history_buffer_with_transmit_samples(ec.get(), x.data(), 4);
    // 100 * 32768 / 7.5 is about 436906, far beyond 16 bits, so it has to stop at 32767.
    EXPECT_EQ(32767, ec->ihistory[0]);
    EXPECT_EQ(-32768, ec->ihistory[1]);
    EXPECT_EQ(30583, ec->ihistory[2]); // trunc(7 * 32768 / 7.5)
    EXPECT_EQ(ec->ihistory[2], ec->ihistory[EC_HISTORY_LENGTH + 2]);
    restore_echo_canceler_to_float(ec.get());
    EXPECT_EQ(0, ec->integer);
    // Truncation to 30583 loses less than one step of 7.5 / 32768, about 0.00023, well within the
    // tolerance.
    EXPECT_NEAR(-7.0f, ec->history[3], 0.001f);
    ctx->v34_pexan_comp_mode_echoc = V34_PEXAN_FLOAT;
    ctx->v34params_obj.MMX_EC_ENABLE = 0;
}

// With far cancelling and the capture flag, one point a sample: x from -2
// in steps of 0.01, back to -2 past 2; the store stops at its 160 points.
TEST_F(Echo, TheDiagnosticsRecordCapturesOnePointASample)
{
    std::unique_ptr<diagnostics_t> diag(new diagnostics_t());
    static_assert(sizeof(diagnostics_t) == EC_DIAG_WORDS * 4, "1014 words");
    diag->capture_points = 1;
    // The first point is stored at 1.995. The next step would reach 2.005, past 2, so the abscissa
    // restarts at -2 and then goes to -1.99.
    diag->abscissa = 1.995f;
    ec->diag_phase = 0.125f;
    send();
    std::vector<float> in = received(400);
    echo_canceler(ec.get(), in.data(), 400, diag.get());
    // The index counts all 400 samples although only 160 points are kept; reserve[0] still being 0
    // shows that the surplus did not spill into it.
    EXPECT_EQ(400, diag->point_index);
    EXPECT_EQ(1.995f, diag->points[0][0]);
    EXPECT_NEAR(-2.0f, diag->points[1][0], 1e-4f);
    EXPECT_NEAR(-1.99f, diag->points[2][0], 1e-4f);
    EXPECT_FLOAT_EQ(-1.0f, diag->points[0][1]); // (0.25 - 0 - 0.5) * 4
    EXPECT_EQ(0, diag->reserve[0]);
    diag->capture_points = 0;
    // With the flag off, the index must stay at 400.
    echo_canceler(ec.get(), in.data(), 160, diag.get());
    EXPECT_EQ(400, diag->point_index);
}

// The ERLE's high-pass filter at its response points: flat from 100 Hz,
// about -2 dB at 80 Hz and -18 dB at 50 Hz, below -50 dB at 20 Hz and
// under (its coefficients give -40 dB at 30 Hz).
TEST_F(Echo, TheHighPassFilterMeetsItsResponsePoints)
{
    const struct {
        double hz, low, high;
    } points[] = {{100, -0.3, 0.3},  {300, -0.3, 0.3}, {1800, -0.3, 0.3},
                  {3800, -0.3, 0.3}, {80, -2.6, -1.6}, {50, -19.5, -17},
                  {30, -200, -38},   {20, -200, -50},  {10, -200, -50}};
    for (const auto &pt : points) {
        // A round trip of 16000 is over the far limit, and both modes are off, so hp_output shows
        // the high-pass filter's response alone.
        init_echo_canceler(ec.get(), 15.0f, 16000, 200, EC_STATE_CANCELLING, 0);
        set_echo_canceler_update_rate(ec.get(), EC_MODE_OFF, EC_MODE_OFF, 2, 0);
        double in = 0, out = 0;
        for (int b = 0; b < 400; ++b) {
            std::vector<float> x(160);
            // The phase runs on across blocks through 160 * b + i; a restart in each block would
            // add steps that the filter passes.
            for (int i = 0; i < 160; ++i)
                x[i] = static_cast<float>(std::sin(2 * M_PI * pt.hz * (160 * b + i) / 8000));
            echo_canceler(ec.get(), x.data(), 160, nullptr);
            // The first 200 blocks, 4 seconds, are dropped. The other 4 seconds hold whole periods
            // of each tone, 40 of them at 10 Hz, so the power sums are not skewed by a partial
            // cycle.
            if (b < 200)
                continue; // the filter settles
            for (int i = 0; i < 160; ++i) {
                in += x[i] * x[i];
                out += ec->hp_output[i] * ec->hp_output[i];
            }
        }
        // A ratio of powers, hence the factor 10: -20 dB means a hundredth of the input power.
        const double db = 10 * std::log10(out / in);
        EXPECT_GE(db, pt.low) << pt.hz;
        EXPECT_LE(db, pt.high) << pt.hz;
    }
}
