// The receivers' AGC: thresholds from the country record, onset, loss,
// tracking, and blocks with fewer samples than pieces.
#include "blocks/fax_dsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace faxdsp
{
namespace
{

// Feeds synthetic tones to the AGC and checks its return value, its state and the block it
// rewrites in place. The fixture installs this callback before AGC_init, because the thresholds
// are derived there from its answers, and removes it after each test. Tests that need a tracking
// AGC first run a loud two-piece block and assert its result. At 1800 Hz and 8000 samples per
// second, 80 samples hold 18 whole cycles, so the RMS of such a piece is the amplitude over the
// square root of 2.
int32_t usa(int32_t query, int32_t, int32_t)
{
    return query == FAX_QUERY_CARRIER_RX_THRESHOLD           ? 43
           : query == FAX_QUERY_CARRIER_DISCONNECT_THRESHOLD ? 53
                                                             : 10;
}

// start continues the phase from an earlier block, so joined blocks form one unbroken tone.
std::vector<float> tone(float amplitude, int n, int start = 0)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = amplitude * static_cast<float>(std::sin(2 * M_PI * 1800 * (start + i) / 8000.0));
    return v;
}

class FaxAgc : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        pUFCallback = usa;
        AGC_init(&agc, nullptr);
    }
    // The callback is global, so leaving it set would carry these levels into other tests.
    void TearDown() override { pUFCallback = nullptr; }
    int run(std::vector<float> &v, int parts = 1)
    {
        return AGC_agc(&agc, v.data(), static_cast<int>(v.size()), parts);
    }
    AGC agc;
};

TEST_F(FaxAgc, ThresholdsComeFromTheCountryRecord)
{
    EXPECT_NEAR(agc.cfg.onThreshold, 0.0039716f, 1e-7);
    EXPECT_NEAR(agc.cfg.lossThreshold, 0.0012559f, 1e-7);
    // Changing the callback alone does not alter thresholds already computed; AGC_init has to run
    // again.
    pUFCallback = nullptr;
    AGC_init(&agc, nullptr);
    // 0 dB: (-1) * 0.05 selects entry 10.
    EXPECT_FLOAT_EQ(agc.cfg.onThreshold, 0.5f);
}

TEST_F(FaxAgc, TwoPiecesAboveTheOnsetThresholdStartTracking)
{
    std::vector<float> v = tone(0.1f, 160);
    EXPECT_EQ(run(v, 2), 1);
    EXPECT_EQ(agc.waiting, 0);
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(v[i], 0.0f) << "the first piece is muted";
    // The second is brought to the target at once.
    double sum = 0;
    for (int i = 80; i < 160; ++i)
        sum += v[i] * v[i];
    EXPECT_NEAR(std::sqrt(sum / 80), agc.cfg.target, 1e-3);
}

TEST_F(FaxAgc, OnePieceAboveThenOneBelowKeepsWaiting)
{
    std::vector<float> v = tone(0.1f, 80);
    // An RMS of about 0.0007, below both thresholds, which must cancel the candidate left by the
    // first piece.
    std::vector<float> quiet = tone(0.001f, 80, 80);
    v.insert(v.end(), quiet.begin(), quiet.end());
    EXPECT_EQ(run(v, 2), 0);
    EXPECT_EQ(agc.waiting, 1);
    EXPECT_EQ(agc.candidate, 0);
    for (float s : v)
        EXPECT_EQ(s, 0.0f);
}

TEST_F(FaxAgc, APieceAtTheLossThresholdMutesAndWaits)
{
    std::vector<float> v = tone(0.1f, 160);
    ASSERT_EQ(run(v, 2), 1);
    // 0.125 and its square are exact in binary, so the RMS can equal the threshold exactly and the
    // test shows that equality counts as loss.
    agc.cfg.lossThreshold = 0.125f;
    std::vector<float> at(128, 0.125f); // RMS exactly the threshold
    EXPECT_EQ(run(at), 0);
    EXPECT_EQ(agc.waiting, 1);
    for (float s : at)
        EXPECT_EQ(s, 0.0f);
}

TEST_F(FaxAgc, TracksASteadySignalAndReportsAJump)
{
    std::vector<float> start = tone(0.05f, 160);
    ASSERT_EQ(run(start, 2), 1);
    for (int b = 1; b < 60; ++b) {
        std::vector<float> v = tone(0.05f, 160, 160 * b);
        EXPECT_EQ(run(v, 2), 1) << b;
    }
    EXPECT_EQ(agc.tracking, AGC_TRACK_SLOW);
    EXPECT_NEAR(agc.gain * 0.05f / std::sqrt(2.0f), agc.cfg.target, 0.01);
    // Ten times the settled amplitude, a jump of 20 dB.
    std::vector<float> loud = tone(0.5f, 160, 160 * 60);
    EXPECT_EQ(run(loud), 0) << "a level jump";
    EXPECT_EQ(agc.tracking, AGC_TRACK_FAST);
}

TEST_F(FaxAgc, FewerSamplesThanPiecesSkipsTheEmptyOnes)
{
    std::vector<float> v = tone(0.1f, 3);
    // At least five of the eight pieces are empty, and an average over no samples would be 0 / 0.
    // The return value is left open here; only the second block has to report a signal.
    run(v, 8);
    for (float s : v)
        EXPECT_FALSE(std::isnan(s));
    EXPECT_FALSE(std::isnan(agc.gain));
    std::vector<float> more = tone(0.1f, 3, 3);
    EXPECT_EQ(run(more, 8), 1);
    for (float s : more)
        EXPECT_FALSE(std::isnan(s));
}

TEST_F(FaxAgc, AvoidingFalseDetectionRaisesTheOnsetThreshold)
{
    std::vector<float> v = tone(0.1f, 160);
    ASSERT_EQ(run(v, 2), 1);
    AGC_avoid_false_signal_detection(&agc);
    // The new threshold follows the measured level, so the AGC must have tracked a signal first.
    EXPECT_FLOAT_EQ(agc.cfg.onThreshold, 0.75f * agc.smoothedRms);
}

} // namespace
} // namespace faxdsp
