// The timing recovery on QPSK signals of the two kinds it serves (600 baud
// on a 1200-Hz carrier, 2400 baud on 1800 Hz, sampled at 7200 Hz) whose
// symbol clock is off by up to 100 ppm; silent input; the phase steps of
// one decision; restarts and failed allocations.
#include "lowspeed/timing.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

const double kPi = 3.14159265358979323846;
const double kRate = 7200;

class Timing : public ::testing::Test
{
  protected:
    void SetUp() override { linux24::boot(linux24::BootOptions{}); }
    void TearDown() override { linux24::shutdown(); }
};

double raisedCosine(double t) // t in symbols, roll-off 0.5
{
    const double b = 0.5;
    if (std::fabs(t) < 1e-9)
        return 1;
    const double d = 1 - 4 * b * b * t * t;
    const double sinc = std::sin(kPi * t) / (kPi * t);
    if (std::fabs(d) < 1e-9)
        return sinc * kPi / 4;
    return sinc * std::cos(kPi * b * t) / d;
}

// Random QPSK symbols; the symbol clock is baud * (1 + ppm / 1e6).
std::vector<float> qpsk(double baud, double carrier, double ppm, int samples, double amplitude)
{
    const double period = 1 / (baud * (1 + ppm * 1e-6));
    std::mt19937 random(7);
    std::vector<double> re, im;
    const int symbols = static_cast<int>(samples / kRate / period) + 20;
    for (int k = 0; k < symbols; ++k) {
        const unsigned v = random() % 4;
        re.push_back(v & 1 ? 1 : -1);
        im.push_back(v & 2 ? 1 : -1);
    }
    std::vector<float> out(samples);
    for (int n = 0; n < samples; ++n) {
        const double t = n / kRate;
        const int centre = static_cast<int>(t / period);
        double i = 0, q = 0;
        for (int k = centre - 8; k <= centre + 8; ++k) {
            if (k < 0 || k >= symbols)
                continue;
            const double g = raisedCosine(t / period - k);
            i += re[k] * g;
            q += im[k] * g;
        }
        const double w = 2 * kPi * carrier * t;
        out[n] = static_cast<float>(amplitude * (i * std::cos(w) - q * std::sin(w)));
    }
    return out;
}

struct Kind {
    const char *name;
    const SRE_CONFIG *config;
    const float *bandEdge;
    double baud, carrier;
};

TEST_F(Timing, LocksAndStaysInFineTrackingWithin100Ppm)
{
    const Kind kinds[] = {{"V.22 low band", &SREv22_CFG, SREv22_XB_COFFS_FC1200, 600, 1200},
                          {"V.22 high band", &SREv22_CFG, SREv22_XB_COFFS_FC2400, 600, 2400},
                          {"V.32", &SREv32_CFG, SREv32_XB_COFFS, 2400, 1800}};
    const int kSamples = 20 * 7200;
    for (const Kind &kind : kinds) {
        for (double ppm : {-100.0, 0.0, 100.0}) {
            SCOPED_TRACE(::testing::Message() << kind.name << " at " << ppm << " ppm");
            SRE_CONFIG config = *kind.config;
            config.bandEdge = kind.bandEdge;
            SRE t;
            ASSERT_EQ(SRE_init(&t, &config, 0), 1);
            const std::vector<float> x = qpsk(kind.baud, kind.carrier, ppm, kSamples, 0.5);
            std::vector<float> out(200);
            long inputs = 0, outputs = 0;
            long fineInputs = -1, fineOutputs = 0;
            double finePhase = 0;
            bool lostFine = false;
            for (int b = 0; b + 100 <= kSamples; b += 100) {
                const int n = SRE_recover(&t, x.data() + b, out.data(), 100);
                ASSERT_LE(n, 102);
                inputs += 100;
                outputs += n;
                if (fineInputs < 0 && t.state == 2 && inputs > kSamples / 4) {
                    fineInputs = inputs;
                    fineOutputs = outputs;
                    finePhase = t.phase + t.fraction;
                } else if (fineInputs >= 0) {
                    lostFine = lostFine || t.state != 2 || !t.locked;
                }
            }
            ASSERT_GE(fineInputs, 0) << "never in fine tracking";
            EXPECT_FALSE(lostFine);
            EXPECT_EQ(t.locked, 1);
            EXPECT_EQ(t.coarse, 0);
            EXPECT_LT(std::fabs(t.smoothedError), 0.1);
            // Outputs beyond one per input, less the interpolation phase
            // moved on (a later phase is a later output), is the
            // correction the loop applied.
            const double correction = (outputs - fineOutputs) - (inputs - fineInputs) -
                                      (t.phase + t.fraction - finePhase) / 10;
            const double offset = ppm * 1e-6 * (inputs - fineInputs);
            EXPECT_NEAR(correction, offset, 0.1 * std::fabs(offset) + 0.2);
            SRE_free(&t);
        }
    }
}

TEST_F(Timing, SilenceNeverLocksAndGivesOneOutputPerInput)
{
    SRE t;
    ASSERT_EQ(SRE_init(&t, &SREv32_CFG, 0), 1);
    std::vector<float> zeros(1000, 0.0f), out(1002);
    for (int n : {1, 2, 3, 7, 100, 999}) {
        EXPECT_EQ(SRE_recover(&t, zeros.data(), out.data(), n), n);
        EXPECT_EQ(t.locked, 0);
        EXPECT_EQ(t.phase, 0);
        EXPECT_EQ(t.fraction, 0);
        EXPECT_EQ(t.energy, 0);
    }
    SRE_free(&t);
}

// The state just before the last output of a decision block, with the
// symbol-phase accumulators giving an error of +-1.5 samples and a
// proportional gain that makes the correction clamp.
TEST_F(Timing, OneDecisionClampsItsCorrectionAndSkipsOrRepeatsInput)
{
    const float gains[3] = {1, 1, 1}, none[3] = {0, 0, 0};
    SRE_CONFIG config = SREv32_CFG;
    config.k1 = gains;
    config.k2 = none;
    config.lockOff = -1;
    struct Case {
        float sine;
        int phase;                   // after the decision and the advance
        int firstCall;               // outputs for one input
        int secondCall;              // and for the next one
    } cases[] = {{1e-3f, 1, 2, 1},   // -9 tenths: the same input again, one tenth on
                 {-1e-3f, 0, 1, 0}}; // +10 tenths: the next input is skipped
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sine);
        SRE t;
        ASSERT_EQ(SRE_init(&t, &config, 0), 1);
        t.locked = 1;
        t.state = 1;
        t.acquired = static_cast<int16_t>(config.acquisition + 1);
        t.position = static_cast<int16_t>(config.blockLength - 1);
        t.blocks = static_cast<int16_t>(t.blocksPerDecision - 1);
        t.cosinePart = -1000;
        t.sinePart = c.sine;
        const float zero[2] = {0, 0};
        float out[4];
        EXPECT_EQ(SRE_recover(&t, zero, out, 1), c.firstCall);
        EXPECT_EQ(t.phase, c.phase);
        EXPECT_EQ(t.fraction, 0);
        EXPECT_EQ(SRE_recover(&t, zero, out, 1), c.secondCall); // stored, nothing due yet
        EXPECT_EQ(t.writeIndex, 2);
        EXPECT_EQ(SRE_recover(&t, zero, out, 1), 1);
        SRE_free(&t);
    }
}

TEST_F(Timing, RestartKeepsTheArraysAndFailuresFreeWhatWasAllocated)
{
    SRE t;
    ASSERT_EQ(SRE_init(&t, &SREv32_CFG, 0), 1);
    const std::vector<float> x = qpsk(2400, 1800, 0, 2000, 0.5);
    std::vector<float> out(2002);
    SRE_recover(&t, x.data(), out.data(), 2000);
    float *const taps = t.taps, *const history = t.history, *const z = t.z;
    ASSERT_EQ(SRE_init(&t, &t.cfg, SRE_KEEP_ARRAYS), 1);
    EXPECT_EQ(t.taps, taps);
    EXPECT_EQ(t.history, history);
    EXPECT_EQ(t.z, z);
    EXPECT_EQ(std::vector<float>(history, history + 18), std::vector<float>(18, 0.0f));
    EXPECT_EQ(std::vector<float>(taps, taps + 180),
              std::vector<float>(SREv32_COFFS, SREv32_COFFS + 180));
    EXPECT_EQ(t.locked, 0);
    EXPECT_EQ(t.needed, 1);

    t.locked = 1;
    EXPECT_EQ(SRE_init(&t, &SREv22_CFG, SRE_KEEP_ARRAYS), 0); // more taps than allocated
    EXPECT_EQ(t.locked, 1);
    EXPECT_EQ(t.cfg.taps, 180);
    SRE_free(&t);

    SRE_CONFIG bad = SREv32_CFG;
    bad.taps = 9;
    EXPECT_EQ(SRE_init(&t, &bad, 0), 0);
    for (unsigned skip = 0; skip < 3; ++skip) {
        linux24::fail_allocations(1, skip);
        EXPECT_EQ(SRE_init(&t, &SREv32_CFG, 0), 0) << skip;
        linux24::fail_allocations(0);
        EXPECT_EQ(t.taps, nullptr);
        EXPECT_EQ(t.history, nullptr);
        EXPECT_EQ(t.z, nullptr);
    }
}

} // namespace
