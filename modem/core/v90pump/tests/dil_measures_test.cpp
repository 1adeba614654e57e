// The spectral verifier on shaped noise, and the non-linear distortion
// detector: its table of reductions, a cubic distortion's SNLR, the A-law
// line and the 12 dB pad.
#include "back_thunk_fixture.h"

#include "v90pump/dil/v90_line_measures.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{

// Drives a spectral verifier and a distortion detector with synthetic input and compares them with
// constants or with figures worked out in the test. SetUp builds them as a chain on one parameter
// set: the verifier takes the parameters, the detector takes both. The verifier tests feed blocks
// of filtered noise and read the condition once process answers 1. The detector tests call reset,
// then setDigitalImpairments, then feed samples if there are any, and call makeDecision before
// they read a reduction.
class Measures : public WithBackThunk
{
  protected:
    void SetUp() override
    {
        WithBackThunk::SetUp();
        parameters.reset(new V90Parameters(nullptr));
        verifier.reset(new V90SpectralVerifier(parameters.get()));
        ASSERT_TRUE(verifier->ok());
        detector.reset(new V90NonLinearDistortionDetector(parameters.get(), verifier.get()));
    }
    // The constructors below are handed raw pointers to the earlier members, so the declaration
    // order matters: members are destroyed in reverse, the detector first and the parameters last.
    std::unique_ptr<V90Parameters> parameters;
    std::unique_ptr<V90SpectralVerifier> verifier;
    std::unique_ptr<V90NonLinearDistortionDetector> detector;
};

// White noise at 9600 Hz with a narrow notch at each frequency given.
std::vector<float> notchedNoise(const std::vector<double> &notches, size_t n, uint32_t seed)
{
    // A fixed seed gives the same noise on each run, so a case cannot pass one time and fail the
    // next.
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0, 1000);
    // The 2000 extra samples let the filters' start-up transient die away; they are cut off in the
    // return, which leaves n samples.
    std::vector<double> x(n + 2000);
    for (double &v : x)
        v = g(rng);
    for (double f : notches) {
        const double w = 2 * M_PI * f / 9600, r = 0.95, c = 2 * std::cos(w);
        std::vector<double> y(x.size());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            // Second-order notch: the zeros lie on the unit circle at f and cancel it, and the
            // poles at the same angle with radius 0.95 keep the notch narrow. An r nearer 1 would
            // narrow it further and lengthen the transient.
            y[i] = x[i] - c * x1 + x2 + r * c * y1 - r * r * y2;
            x2 = x1, x1 = x[i], y2 = y1, y1 = y[i];
        }
        x = y;
    }
    return std::vector<float>(x.begin() + 2000, x.end());
}

TEST_F(Measures, TheVerifierFindsTheIsdnAndPbxShapes)
{
    struct Case {
        std::vector<double> notches;
        V90SpecialSpectralConditions expected;
    };
    const Case cases[] = {
        {{4220}, V90_SPECTRAL_ISDN},
        {{4000}, V90_SPECTRAL_GERMAN_PBX},
        {{}, V90_SPECTRAL_NONE},
    };
    uint32_t seed = 1;
    for (const Case &c : cases) {
        // The block is 4096 samples, passed as 4000 and then 96, so the second call is the one
        // that completes it.
        const auto x = notchedNoise(c.notches, 4096, seed++);
        // Each round ends with a new block already started, so the state has to be cleared before
        // the next shape is measured.
        verifier->reset();
        verifier->startAccumulation();
        // Fewer samples than a block: nothing yet.
        EXPECT_EQ(0, verifier->process(x.data(), 4000));
        EXPECT_EQ(V90_VERIFIER_ACCUMULATING, verifier->getState());
        verifier->startAccumulation(); // changes nothing while accumulating
        EXPECT_EQ(1, verifier->process(x.data() + 4000, 96));
        EXPECT_EQ(c.expected, verifier->getCondition());
        // A completed block stops the accumulation: more samples answer 0 until startAccumulation
        // is called again.
        EXPECT_EQ(0, verifier->process(x.data(), 96));
        // After a completed block a new one starts.
        verifier->startAccumulation();
        EXPECT_EQ(V90_VERIFIER_ACCUMULATING, verifier->getState());
    }
    // The expected bins fit a spacing of 9600 / 1024 = 9.375 Hz: 4000 / 9.375 = 426.67, which lies
    // between bins 426 and 427 and nearer to 427.
    EXPECT_EQ(427, verifier->freqToNearestBin(4000));
    EXPECT_EQ(426, verifier->freqToLeftBin(4000));
    EXPECT_EQ(427, verifier->freqToRightBin(4000));
}

TEST_F(Measures, ReductionsByPadAndSnlr)
{
    std::unique_ptr<V90DigitalImpairments> record(new V90DigitalImpairments);
    struct Case {
        PadTypes pad;
        float snlr, reduction;
    };
    // 39.9 and 40.0 stand on either side of a row's limit: the first gives 0.5, the second 6.5, so
    // the limit belongs to the upper row. The same reduction of 5.0 is reached at 52, 55 and 56 as
    // the pad grows.
    const Case cases[] = {
        {PAD_NONE, 52.0f, 5.0f}, {PAD_NONE, 39.9f, 0.5f}, {PAD_NONE, 70.0f, 0.0f},
        {PAD_NONE, 40.0f, 6.5f}, {PAD_3DB, 55.0f, 5.0f},  {PAD_6DB, 56.0f, 5.0f},
        {PAD_6DB, 64.9f, 1.0f},
    };
    for (const Case &c : cases) {
        record->setPadType(c.pad);
        detector->reset(PCM_MU_LAW, 1000, 0);
        detector->setDigitalImpairments(record.get());
        EXPECT_EQ(c.reduction, detector->snlrToPowerReduction(c.snlr)) << c.pad << " " << c.snlr;
    }
}

TEST_F(Measures, NothingCountedGivesTheSaturationReduction)
{
    std::unique_ptr<V90DigitalImpairments> record(new V90DigitalImpairments);
    detector->reset(PCM_MU_LAW, 1000, 0);
    detector->setDigitalImpairments(record.get());
    // No sample was processed, so the decision has no error to measure and must still give a
    // defined reduction, the same 0.5 that 39.9 gives without a pad.
    detector->makeDecision();
    EXPECT_EQ(0.5f, detector->getPowerReduction());
}

TEST_F(Measures, ACubicTermGivesItsSnlrAndTheRowsReduction)
{
    std::unique_ptr<V90DigitalImpairments> record(new V90DigitalImpairments);
    const int16_t ref = int16_t(ucodeToLinear(78, PCM_MU_LAW));
    for (double strength : {0.0005, 0.003, 0.02}) {
        detector->reset(PCM_MU_LAW, ref, 0);
        detector->setDigitalImpairments(record.get());
        std::vector<double> sum(128), n(128);
        // Ucodes 1 to 120 are sent 20 times over. The sums are indexed by ucode, as the expected
        // SNLR is taken from two of them.
        for (int rep = 0; rep < 20; ++rep)
            for (int u = 1; u < 121; ++u) {
                const int x = ucodeToLinear(uint8_t(u), PCM_MU_LAW);
                const double t = x / 32768.0;
                // The error grows with the cube of the level. In 16-bit mu-law ucode 97 is 8828,
                // so strength 0.02 adds 12.8, rounded to 13, while 0.0005 adds 0.3 and is rounded
                // away.
                const int r = int(std::lround(x + strength * 32768.0 * t * t * t));
                detector->process(int16_t(r), int16_t(x));
                sum[size_t(u)] += double(r - x) * double(r - x);
                n[size_t(u)] += 1;
            }
        const double ml = sum[16] / n[16], mh = sum[97] / n[97];
        // The mean square error at ucode 16 is subtracted from that at 97 as the noise floor. For
        // strength 0.02 this is 78.9 - 22.3 + 20 = 76.6. With no excess error the logarithm would
        // be undefined, so -100 takes its place.
        const double snlr = 20 * std::log10(ucodeToLinear(97, PCM_MU_LAW)) -
                            (mh > ml ? 10 * std::log10(mh - ml) : -100) + 20;
        detector->makeDecision();
        EXPECT_NEAR(snlr, detector->getSnlr(), 0.01) << strength;
        // Compared exactly, although the SNLR may differ by 0.01: a strength whose SNLR falls that
        // close to a row's limit could land in the neighbouring row.
        EXPECT_EQ(detector->snlrToPowerReduction(float(snlr)), detector->getPowerReduction());
    }
}

TEST_F(Measures, AnALawLineNeverAccumulates)
{
    std::unique_ptr<V90DigitalImpairments> record(new V90DigitalImpairments);
    record->setModulatorPcmType(PCM_A_LAW);
    detector->reset(PCM_A_LAW, 1000, 0);
    detector->setDigitalImpairments(record.get());
    EXPECT_FALSE(detector->isAccumulating());
    detector->makeDecision();
    EXPECT_EQ(0.0f, detector->getPowerReduction());
    // The second decision, made without a reset, returns the new value, so on an A-law line the
    // reduction is read from this key at each makeDecision.
    parameters->real(V90Key::DIGITAL_POWER_REDUCTION) = 2.5f;
    detector->makeDecision();
    EXPECT_EQ(2.5f, detector->getPowerReduction());
}

TEST_F(Measures, TheTwelveDecibelPadSetsTheKeyToNoReduction)
{
    std::unique_ptr<V90DigitalImpairments> record(new V90DigitalImpairments);
    record->setPadType(PAD_12DB);
    detector->reset(PCM_MU_LAW, 1000, 0);
    detector->setDigitalImpairments(record.get());
    detector->makeDecision();
    EXPECT_EQ(0.0f, parameters->real(V90Key::DIGITAL_POWER_REDUCTION));
    EXPECT_EQ(0.0f, detector->getPowerReduction());
}

} // namespace
