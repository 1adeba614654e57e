// The toolkit's smallest blocks: the AGC's sub-blocks, squelch and freeze,
// the exponential's series, the biquad cascade, the phasor against the
// exact sine and cosine of its own phase, the arctangent on and off the
// axes, and the two LMS updates.
#include "lowspeed/qrk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

const double kPi = 3.14159265358979323846;
const float kStay[2] = {0.99f, 0.99f};

AGC_CFG agcConfig(int subBlock)
{
    AGC_CFG c{};
    c.target = 1000;
    c.onThreshold = 100;
    c.offThreshold = 50;
    c.maxGain = 100;
    c.minGain = 0.01f;
    c.subBlockLength = subBlock;
    c.stayProbabilities = kStay;
    c.lambda[0] = 0.5f;
    c.lambda[1] = 0.9f;
    c.varianceFactor = 0.1f;
    return c;
}

// Where the gain (output over input) changes inside one block.
std::vector<int> gainChanges(int n, int subBlock)
{
    AGC agc;
    AGC_CFG cfg = agcConfig(subBlock);
    AGC_init(&agc, &cfg);
    std::vector<float> x(n, 400.0f);
    EXPECT_EQ(AGC_agc(&agc, x.data(), n), 1);
    std::vector<int> at;
    for (int i = 1; i < n; ++i)
        if (x[i] != x[i - 1])
            at.push_back(i);
    return at;
}

TEST(Agc, TheRemainderJoinsTheLastSubBlockWhenBelowHalfOfOne)
{
    EXPECT_EQ(gainChanges(100, 40), std::vector<int>({40}));     // 40 + 60
    EXPECT_EQ(gainChanges(90, 40), std::vector<int>({40}));      // 40 + 50
    EXPECT_EQ(gainChanges(130, 40), std::vector<int>({40, 80})); // 40 + 40 + 50
    EXPECT_EQ(gainChanges(110, 40), std::vector<int>({40, 80})); // 40 + 40 + 30
    EXPECT_EQ(gainChanges(10, 40), std::vector<int>());          // one short sub-block
}

TEST(Agc, SquelchWithHysteresisAndFreeze)
{
    AGC agc;
    AGC_CFG cfg = agcConfig(40);
    AGC_init(&agc, &cfg);

    // Below the off threshold it mutes; then, never reaching the on
    // threshold, it stays silent.
    std::vector<float> quiet(160, 40.0f);
    EXPECT_EQ(AGC_agc(&agc, quiet.data(), 160), 0);
    quiet.assign(160, 70.0f);
    EXPECT_EQ(AGC_agc(&agc, quiet.data(), 160), 0);
    for (float v : quiet)
        EXPECT_EQ(v, 0.0f);

    // Switched on, it stays on down to the off threshold.
    std::vector<float> loud(160, 200.0f);
    EXPECT_EQ(AGC_agc(&agc, loud.data(), 160), 1);
    quiet.assign(160, 70.0f);
    EXPECT_EQ(AGC_agc(&agc, quiet.data(), 160), 1);
    EXPECT_GT(quiet[159], 0.0f);

    // Frozen, the gain keeps its value while the estimator still follows.
    QRKAgcFreeze();
    const float gain = agc.gain;
    const float estimate = agc.lastEstimate;
    loud.assign(160, 3000.0f);
    AGC_agc(&agc, loud.data(), 160);
    EXPECT_EQ(agc.gain, gain);
    EXPECT_FLOAT_EQ(loud[0], 3000.0f * gain);
    EXPECT_NE(agc.lastEstimate, estimate);
    // A new AGC releases every AGC.
    AGC other;
    AGC_init(&other, &cfg);
    EXPECT_EQ(bFreezeFlag, 0);
}

TEST(Qrk, ExponentialSeries)
{
    for (float x = -3; x <= 3; x += 0.25f)
        EXPECT_NEAR(QRK_exp(x, 0.00000135f), std::exp(x), std::exp(x) * 2e-6) << x;
    // 1 + 1 + 0.5: the first term at the tolerance is still added.
    EXPECT_FLOAT_EQ(QRK_exp(1, 0.5f), 2.5f);
    EXPECT_FLOAT_EQ(QRK_exp(1, 0.6f), 2.5f);
    EXPECT_FLOAT_EQ(QRK_exp(1, 1.0f), 2.0f);
}

TEST(Qrk, BiquadCascade)
{
    float none[2] = {};
    EXPECT_EQ(QRK_iir_filt(1.25f, nullptr, none, 0), 1.25f);

    // Two sections against their difference equations.
    const float c[10] = {-0.5f, 0.3f, 0.8f, -0.2f, 1.1f, -0.25f, 1, 0.1f, 2, 0.5f};
    float state[4] = {};
    double w[2][2] = {}; // w[n-2], w[n-1] per section
    for (int n = 0; n < 50; ++n) {
        double in = std::sin(0.3 * n);
        for (int s = 0; s < 2; ++s) {
            const float *k = c + 5 * s;
            double ws = in + k[0] * w[s][0] + k[2] * w[s][1];
            double out = k[4] * ws + k[1] * w[s][0] + k[3] * w[s][1];
            w[s][0] = w[s][1];
            w[s][1] = ws;
            in = out;
        }
        EXPECT_NEAR(QRK_iir_filt(static_cast<float>(std::sin(0.3 * n)), c, state, 2), in, 1e-4);
    }
}

TEST(Qrk, PhasorFollowsItsOwnPhase)
{
    QRK_PHASOR p{0, 0, 0, static_cast<float>(2 * kPi * 1800 / 8000)};
    double worst = 0;
    for (int i = 0; i < 1000000; ++i) {
        const double phase = p.phase;
        QRK_phasor(&p);
        worst = std::max(worst, std::fabs(p.cosine - std::cos(phase)));
        worst = std::max(worst, std::fabs(p.sine - std::sin(phase)));
        ASSERT_GE(p.phase, -kPi);
        ASSERT_LT(p.phase, kPi);
    }
    EXPECT_LT(worst, 1e-5);

    // Interpolated between entries, not looked up: half-way between 0 and
    // 1 of a table step.
    QRK_PHASOR half{static_cast<float>(kPi / 1024), 0, 0, 0};
    QRK_phasor(&half);
    EXPECT_NEAR(half.sine, std::sin(kPi / 1024), 1e-7);

    // Just below 0 the wrap may land on 2pi itself: one whole turn, read
    // within the tables.
    QRK_PHASOR below{-1e-9f, 0, 0, 0};
    const int quadrant = QRK_phasor(&below);
    EXPECT_TRUE(quadrant == 0 || quadrant == 12) << quadrant;
    EXPECT_FLOAT_EQ(below.cosine, 1.0f);
    EXPECT_NEAR(below.sine, 0.0f, 1e-6);

    // Quadrants: 4q is answered.
    const struct {
        double phase;
        int quadrantTimesFour;
    } quadrants[] = {{0.1, 0}, {2.0, 4}, {3.5, 8}, {5.0, 12}, {-1.0, 12}};
    for (const auto &q : quadrants) {
        QRK_PHASOR at{static_cast<float>(q.phase), 0, 0, 0};
        EXPECT_EQ(QRK_phasor(&at), q.quadrantTimesFour) << q.phase;
        EXPECT_NEAR(at.cosine, std::cos(q.phase), 1e-5);
        EXPECT_NEAR(at.sine, std::sin(q.phase), 1e-5);
    }
}

TEST(Qrk, Arctangent)
{
    const struct {
        float y, x;
        double angle;
    } cases[] = {
        {0, 0, kPi / 2},
        {1, 0, kPi / 2},
        {-1, 0, -kPi / 2},
        {0, -1, -kPi},
        {0, 1, 0},
        {1, 1, kPi / 4},
        {-1, -1, 5 * kPi / 4},
        {1, -1, 3 * kPi / 4},
        {-1, 1, 7 * kPi / 4},
        {0.001f, 1, 0.001}, // below 1/255: r is its own angle
    };
    for (const auto &c : cases) {
        float out = 0;
        EXPECT_NEAR(QRK_atan(c.y, c.x, &out), c.angle, 1e-6) << c.y << " " << c.x;
        EXPECT_EQ(out, QRK_atan(c.y, c.x, nullptr));
    }
    for (double a = 0.01; a < 2 * kPi; a += 0.01) {
        const double want = a;
        EXPECT_NEAR(QRK_atan(static_cast<float>(3 * std::sin(a)),
                             static_cast<float>(3 * std::cos(a)), nullptr),
                    want, 2e-5)
            << a;
    }
}

TEST(Qrk, LmsUpdatesAgainstACircularLine)
{
    const float line[5] = {1, 2, 3, 4, 5};
    float c[5] = {};
    QRK_lmsupd(c, line, 1, 5, 0.5f); // newest is line[1]
    const float lms[5] = {1, 0.5f, 2.5f, 2, 1.5f};
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(c[k], lms[k]) << k;

    // Block update with two errors at stride 2, indices far below zero wrap.
    float b[3] = {};
    const float errors[2] = {1, 10};
    QRK_block_update(b, 3, line, 0, 5, errors, 2, 7, 0.1f);
    for (int i = 0; i < 3; ++i) {
        double s = 0;
        for (int j = 0; j < 2; ++j)
            s += errors[j] * line[((0 - i - j * 7) % 5 + 5) % 5];
        EXPECT_NEAR(b[i], 0.1 * s, 1e-6) << i;
    }
}

} // namespace
