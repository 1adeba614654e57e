// The fax family's primitives against double-precision references, the
// transmit scaling and the level queries.
#include "blocks/fax_dsp.h"
#include "lowspeed/qrk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace faxdsp
{
namespace
{

// Checks the fax family's arithmetic helpers against the C library, double-precision models or
// values worked out by hand. The arctangent, phasor, filter and tap-update tests call their
// functions directly and need no setup. The scaling tests also depend on two globals, pUFCallback
// and tx_gain, which CallbackScope sets and restores so that the tests can run in any order.
TEST(FaxAtan, AxesAndTheSmallRatio)
{
    struct Case {
        float y, x, angle;
    } cases[] = {
        {0.0f, 0.0f, 0.0f},         {0.0f, -1.0f, 3.14159274f},
        {-1.0f, 0.0f, 4.71238899f}, {0.0f, 1.0f, 0.0f},
        {1.0f, 0.0f, 1.57079637f},  {0.0039f, 1.0f, 0.0039f}, // just under 1/255: the ratio itself
    };
    for (const Case &c : cases) {
        // The angle is both returned and stored. No case expects -1, so a result that was not
        // stored would show.
        float out = -1.0f;
        EXPECT_FLOAT_EQ(faxdsp::QRK_atan(c.y, c.x, &out), c.angle) << c.y << ", " << c.x;
        EXPECT_FLOAT_EQ(out, c.angle);
    }
}

TEST(FaxAtan, FollowsTheTrueAngleAllRound)
{
    for (int i = 0; i < 3600; ++i) {
        // The 0.37 shift keeps the angles off the axes and away from the jump between a full turn
        // and 0.
        const double a = (i + 0.37) * 2 * M_PI / 3600;
        float out;
        faxdsp::QRK_atan(static_cast<float>(0.7 * std::sin(a)),
                         static_cast<float>(0.7 * std::cos(a)), &out);
        // The table is read at 256 m - 0.5 for entries of atan(i / 255):
        // within half an entry.
        EXPECT_NEAR(out, a, 2e-3) << i;
    }
}

TEST(FaxPhasor, StaysWithinTableAccuracyOverAMillionSteps)
{
    QRK_PHASOR p = {0.0f, 0.0f, 0.0f, static_cast<float>(2 * M_PI * 1700 / 8000)};
    double worst = 0;
    for (int i = 0; i < 1000000; ++i) {
        // The outputs belong to the phase before the call, so it is read first. The comparison
        // uses the phasor's own phase and therefore measures table error, not drift of the
        // accumulated phase.
        const float phase = p.phase;
        ASSERT_GE(phase, 0.0f);
        ASSERT_LE(phase, 6.28318531f);
        faxdsp::QRK_phasor(&p);
        worst = std::max(worst, std::fabs(double{p.cosine} - std::cos(double{phase})));
        worst = std::max(worst, std::fabs(double{p.sine} - std::sin(double{phase})));
    }
    // One step of 1024 per turn, and the tables' j*pi/510 against it.
    EXPECT_LT(worst, 2 * M_PI / 512);
}

TEST(FaxBiquads, EqualADoublePrecisionCascade)
{
    // Two sections of a low-pass, in the c0..c4 order (feedback first).
    const float c[10] = {-0.6f, 0.2f, 1.3f, 0.4f, 0.2f, -0.8f, 0.1f, 1.6f, 0.2f, 0.1f};
    float w[4] = {};
    double dw[4] = {};
    for (int n = 0; n < 2000; ++n) {
        const double x = std::sin(n * 0.05) + 0.3 * std::cos(n * 1.9);
        double y = x;
        for (int s = 0; s < 2; ++s) {
            const float *k = c + 5 * s;
            // Each section keeps two past values, the older one first: k[0] and k[1] weight the
            // older, k[2] and k[3] the newer. The shift has to wait until y is computed from both.
            const double v = y + k[0] * dw[2 * s] + k[2] * dw[2 * s + 1];
            y = k[4] * v + k[1] * dw[2 * s] + k[3] * dw[2 * s + 1];
            dw[2 * s] = dw[2 * s + 1];
            dw[2 * s + 1] = v;
        }
        const float out = faxdsp::QRK_iir_filt(static_cast<float>(x), c, w, 2);
        ASSERT_NEAR(out, y, 1e-4 * (1 + std::fabs(y))) << n;
    }
}

TEST(FaxPrimitives, DotProductAndUpdateWalkTheLineBackwards)
{
    const float line[4] = {1, 2, 3, 4}; // newest at index 1
    const float coefficients[8] = {1, 0, 10, 0, 100, 0, 1000, 0};
    // 2*1 + 1*10 + 4*100 + 3*1000 with stride 2.
    EXPECT_FLOAT_EQ(faxdsp::QRK_circ_dotp(coefficients, line, 1, 4, 2), 3412.0f);
    float c[4] = {};
    // From index 1 the walk visits 1, 0, 3, 2, so the samples 2, 1, 4, 3 are halved into c[0] to
    // c[3]. The returned 2 is the slot of the oldest sample.
    EXPECT_EQ(faxdsp::QRK_lmsupd(c, line, 1, 4, 0.5f), 2);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 0.5f);
    EXPECT_FLOAT_EQ(c[2], 2.0f);
    EXPECT_FLOAT_EQ(c[3], 1.5f);
}

int32_t g_level = 0;
int32_t levels(int32_t query, int32_t, int32_t)
{
    return query == FAX_QUERY_TX_LEVEL ? g_level : 0;
}

// Installs the levels callback for one test. The destructor also puts tx_gain back to 1, as later
// tests rely on a null callback and unit gain.
struct CallbackScope {
    CallbackScope() { pUFCallback = levels; }
    ~CallbackScope()
    {
        pUFCallback = nullptr;
        tx_gain = 1.0f;
    }
};

TEST(FaxScaling, TransmitGainFromTheCountryLevel)
{
    CallbackScope scope;
    struct Case {
        int32_t level;
        float gain;
    } cases[] = {{10, 1.258925f}, {0, 3.981072f}, {20, 0.398107f}};
    // The expected gains follow 10 ^ ((12 - level) / 20): level 10 is +2 dB, level 0 is +12 dB and
    // level 20 is -8 dB.
    for (const Case &c : cases) {
        g_level = c.level;
        UTL_scale_set_gain_db();
        EXPECT_NEAR(tx_gain, c.gain, 1e-6) << c.level;
    }
}

TEST(FaxScaling, QueriesAnswerZeroWithoutACallback)
{
    ASSERT_EQ(pUFCallback, nullptr);
    EXPECT_EQ(GetDataFaxCarrierRecieveThreshold(), 0);
    EXPECT_EQ(GetDataFaxCarrierDisconnectThreshold(), 0);
    EXPECT_EQ(GetFaxTransmitLevel(), 0);
}

TEST(FaxScaling, FixTruncatesTowardZeroAndSaturates)
{
    const float in[] = {-0.3f, -1.6f, 40000.0f, -40000.0f, 1.2f, 32766.2f};
    const int16_t want[] = {0, -1, 32767, -32767, 1, 32766};
    int16_t out[6];
    // This runs before the scope below changes tx_gain, so the inputs reach the conversion
    // unscaled. Negative saturation stops at -32767, not at -32768.
    UTL_scale_fix(1.0f, in, out, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], want[i]) << in[i];

    // A data modem's full-scale sample at the loudest level clips.
    CallbackScope scope;
    // Set again because an earlier test may have left another level in g_level.
    g_level = 0;
    UTL_scale_set_gain_db();
    const float one[2] = {1.0f, -1.0f};
    // 13106.8 times the gain of 3.98 is about 52179, well past the 16-bit range.
    UTL_scale_fix(13106.8f, one, out, 2);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32767);
}

TEST(FaxScaling, FloatScalesEachSample)
{
    const int16_t in[3] = {-32768, 0, 16384};
    float out[3];
    // The factor is a power of two, so the three products are exact.
    UTL_scale_float(1.0f / 32768, in, out, 3);
    EXPECT_FLOAT_EQ(out[0], -1.0f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    EXPECT_FLOAT_EQ(out[2], 0.5f);
}

TEST(FaxPrimitives, BothFamiliesLinkSideBySide)
{
    // The core's arctangent gives -pi on the negative x axis, the fax
    // family's pi.
    float core = 0, fax = 0;
    ::QRK_atan(0.0f, -1.0f, &core);
    // Both functions have the same name and differ only in namespace, so the qualifier decides
    // which one is called.
    faxdsp::QRK_atan(0.0f, -1.0f, &fax);
    EXPECT_FLOAT_EQ(fax, 3.14159274f);
    EXPECT_NE(core, fax);
}

} // namespace
} // namespace faxdsp
