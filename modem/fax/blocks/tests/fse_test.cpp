// The equaliser: bounded calls, remainders kept across calls, allocation
// failures, and convergence on a QAM signal through a channel with
// intersymbol interference, a frequency offset and noise.
#include "blocks/fax_dsp.h"
#include "tests/fake_core/fake_core.h"

#include "linux24/testing.h"

#include <spandsp.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace faxdsp
{
namespace
{

// Drives the equaliser through FSE_init, FSE_receive and FSE_free and checks both the symbols it
// returns and the state it leaves in the FSE. The fixture resets the fake core before each test,
// so allocation counts start from zero. The small tests share a nine-tap configuration with a stub
// decision callback, since only sample and symbol counts matter there. The last test builds a
// noisy QPSK signal, feeds it through in blocks and compares the decisions with the symbols sent.
int16_t nearest_unit(FSE *, float *, float *magnitude)
{
    *magnitude = 1.0f;
    return 0;
}

class FaxEqualiser : public linux24::testing::KernelTest
{
  protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        fake_core_reset();
    }
    // Returns a modified copy of FSE_CFG, so the shared default stays as it was for the other
    // tests.
    FSE_CONFIG small()
    {
        FSE_CONFIG c = FSE_CFG;
        c.taps = 9;
        c.decide = nearest_unit;
        c.stepSize[0] = 0.01f;
        return c;
    }
};

TEST_F(FaxEqualiser, AShortCallKeepsItsRemainder)
{
    const FSE_CONFIG c = small();
    FSE f;
    ASSERT_EQ(FSE_init(&f, &c, 1), 1);
    float x[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    int16_t symbols[8];
    // The first symbol needs one sample, then one per three.
    EXPECT_EQ(FSE_receive(&f, x, symbols, 1), 1);
    // Two of the three samples the next symbol needs: no symbol comes out, and needed drops from 3
    // to 1. The sample at x + 3 then completes it.
    EXPECT_EQ(FSE_receive(&f, x + 1, symbols, 2), 0);
    EXPECT_EQ(f.needed, 1);
    EXPECT_EQ(f.inputCount, 2);
    EXPECT_EQ(FSE_receive(&f, x + 3, symbols, 1), 1);
    EXPECT_EQ(f.needed, 3);
    FSE_free(&f);
}

TEST_F(FaxEqualiser, TakesAtMostItsMaximumPerCall)
{
    const FSE_CONFIG c = small();
    FSE f;
    ASSERT_EQ(FSE_init(&f, &c, 1), 1);
    std::vector<float> x(1000, 0.25f);
    // nearest_unit returns only 0, so a slot that still holds -7 was not written.
    std::vector<int16_t> symbols(1000, -7);
    const int n = FSE_receive(&f, x.data(), symbols.data(), 1000);
    EXPECT_EQ(f.inputCount, c.maxInput);
    // One symbol for the first sample, then one for each whole three of the rest. A maximum of
    // 144, for example, would give 1 + 143 / 3 = 48.
    EXPECT_EQ(n, 1 + (c.maxInput - 1) / 3);
    EXPECT_EQ(symbols[n], -7) << "nothing written past the symbols";
    FSE_free(&f);
}

TEST_F(FaxEqualiser, AFailedAllocationLeavesNothingHeld)
{
    const FSE_CONFIG c = small();
    // Each round moves the failure to a later allocation. FSE_init has to release what it already
    // got, because no FSE_free follows a failed call.
    for (int k = 0; k < 5; ++k) {
        fake_core_reset();
        fake_core_state.failAfter = k;
        FSE f;
        EXPECT_EQ(FSE_init(&f, &c, 1), 0) << k;
        EXPECT_EQ(fake_core_state.allocations, fake_core_state.frees) << k;
    }
    fake_core_reset();
    FSE f;
    ASSERT_EQ(FSE_init(&f, &c, 1), 1);
    // Set up again in place: no new arrays.
    const int before = fake_core_state.allocations;
    // DSP_KEEP_ARRAYS needs an FSE that already holds its arrays from a successful FSE_init. The
    // single FSE_free below must then balance the counts.
    ASSERT_EQ(FSE_init(&f, &c, DSP_KEEP_ARRAYS), 1);
    EXPECT_EQ(fake_core_state.allocations, before);
    FSE_free(&f);
    EXPECT_EQ(fake_core_state.allocations, fake_core_state.frees);
}

TEST_F(FaxEqualiser, RefusesAConfigurationWithoutTapsOrDecision)
{
    FSE f;
    EXPECT_EQ(FSE_init(&f, nullptr, 1), 0);
    EXPECT_EQ(fake_core_state.allocations, 0);
}

// QPSK on four phases, pi/4 off the axes, at unit magnitude.
int16_t qpsk(FSE *, float *phase, float *magnitude)
{
    // Each decision region is one quadrant. A phase of 2.0 gives 2.0 / 1.571 = 1.27, so k = 1, and
    // the phase is replaced by the ideal 1.5 * 1.571 = 2.356.
    const float quarter = static_cast<float>(M_PI / 2);
    int k = static_cast<int>(*phase / quarter);
    // A phase of a full turn would divide to 4, outside the four symbols, so it goes to the last
    // quadrant.
    if (k > 3)
        k = 3;
    *phase = quarter * (k + 0.5f);
    *magnitude = 1.0f;
    return static_cast<int16_t>(k);
}

TEST_F(FaxEqualiser, ConvergesOnQamThroughAnIsiChannelWithOffsetAndNoise)
{
    // 2400 baud on an 1800 Hz carrier at 7200 samples per second: three
    // samples a symbol, a quarter turn of carrier a sample.
    const double rate = 7200, carrier = 1800, offset = 5;
    const int sps = 3, half = 6, symbols = 3000;
    // Raised-cosine pulse (roll-off 0.5) over +-half samples.
    std::vector<double> pulse(2 * half + 1);
    double energy = 0;
    for (int i = -half; i <= half; ++i) {
        const double t = static_cast<double>(i) / sps;
        const double sinc = i == 0 ? 1 : std::sin(M_PI * t) / (M_PI * t);
        // With t in symbols, d is 1 - t * t, which is zero at i = +-3. The next line then uses the
        // limit pi / 4 instead of dividing by zero.
        const double d = 1 - 4 * 0.25 * t * t;
        const double rc = std::fabs(d) < 1e-9 ? M_PI / 4 : std::cos(M_PI * 0.5 * t) / d;
        pulse[i + half] = sinc * rc;
        energy += pulse[i + half] * pulse[i + half];
    }
    for (double &p : pulse)
        p /= std::sqrt(energy);

    // A fixed seed makes the symbols, and so the result, the same on each run.
    std::mt19937 rng(11);
    std::vector<int> sent(symbols);
    for (int &k : sent)
        k = static_cast<int>(rng() & 3);
    // The last pulse ends at index 2999 * 3 + 12 = 9009, inside the 9024 samples; the rest is a
    // tail that flushes the delays.
    const int n = symbols * sps + 4 * half;
    std::vector<double> tx(n, 0.0);
    for (int k = 0; k < symbols; ++k) {
        const double a = M_PI / 4 + sent[k] * M_PI / 2;
        for (int i = -half; i <= half; ++i) {
            const int m = k * sps + i + half;
            // The angle comes from the absolute sample number, so overlapping pulses share one
            // continuous carrier. The 5 Hz offset adds 0.25 degrees a sample, or 0.75 degrees a
            // symbol, which the carrier loop has to follow.
            const double w = 2 * M_PI * (carrier + offset) * m / rate;
            tx[m] += 2 * pulse[i + half] * std::cos(a + w);
        }
    }
    // A fixed channel with echoes, then noise 25 dB below the signal.
    const double channel[] = {1.0, 0.0, 0.25, -0.1};
    std::vector<double> rx(n, 0.0);
    double power = 0;
    for (int m = 0; m < n; ++m) {
        for (int j = 0; j < 4 && j <= m; ++j)
            rx[m] += channel[j] * tx[m - j];
        power += rx[m] * rx[m];
    }
    power /= n;
    awgn_state_t *noise = awgn_init_dbm0(nullptr, 1234, -10.0f);
    ASSERT_NE(noise, nullptr);
    std::vector<double> w(n);
    double noisePower = 0;
    for (double &v : w) {
        v = awgn(noise);
        noisePower += v * v;
    }
    awgn_free(noise);
    noisePower /= n;
    // The noise is scaled from its measured power, so the level given to awgn_init_dbm0 does not
    // matter. 25 dB is a power ratio of about 316.
    const double scale = std::sqrt(power / noisePower / std::pow(10.0, 25.0 / 10));
    std::vector<float> x(n);
    for (int m = 0; m < n; ++m)
        x[m] = static_cast<float>(rx[m] + scale * w[m]);

    // The matched pulse on the carrier as the starting taps.
    const int taps = 2 * half + 1;
    std::vector<float> initI(taps), initQ(taps);
    for (int i = 0; i < taps; ++i) {
        initI[i] = static_cast<float>(pulse[i] * std::cos(2 * M_PI * carrier * i / rate));
        initQ[i] = static_cast<float>(pulse[i] * std::sin(2 * M_PI * carrier * i / rate));
    }
    const float carrierTable[4] = {0.0f, static_cast<float>(M_PI / 2), static_cast<float>(M_PI),
                                   static_cast<float>(3 * M_PI / 2)};
    const float proportional[3] = {0.2f, 0.1f, 0.05f};
    const float integral[3] = {0.0f, 0.01f, 0.002f};
    FSE_CONFIG c = FSE_CFG;
    c.initialI = initI.data();
    c.initialQ = initQ.data();
    c.taps = static_cast<int16_t>(taps);
    c.stepSize[0] = c.stepSize[1] = 0.01f;
    c.carrierTable = carrierTable;
    c.proportional = proportional;
    c.integral = integral;
    c.decide = qpsk;
    FSE f;
    ASSERT_EQ(FSE_init(&f, &c, 1), 1);

    std::vector<int> decided, gears;
    // 144 samples are 48 symbols, which fit in out. The block must not exceed maxInput, since
    // FSE_receive takes no more than that in a call and this loop does not offer the rest again.
    for (int m = 0; m < n; m += 144) {
        int16_t out[50];
        const int got = FSE_receive(&f, x.data() + m, out, std::min(144, n - m));
        for (int i = 0; i < got; ++i)
            decided.push_back(out[i]);
        // Only changes are recorded, so gears lists the gears in the order they were seen at block
        // ends.
        if (gears.empty() || gears.back() != f.gear)
            gears.push_back(f.gear);
    }
    FSE_free(&f);
    ASSERT_GE(gears.size(), 3u);
    EXPECT_EQ(gears[0], 0);
    EXPECT_EQ(gears[1], 1);
    EXPECT_EQ(gears[2], 2);
    EXPECT_EQ(gears.back(), 2);

    // After convergence every decision is right, at the chain's delay and
    // one of the four rotations (a modem's differential code removes it).
    const int from = 1500, to = symbols - 20;
    // best packs the pair as delay * 4 + rotation: 9 means delay 2, rotation 1. At most 1480
    // errors are possible, so the first candidate already replaces the starting value.
    int best = -1, bestErrors = symbols;
    for (int delay = 0; delay < 12; ++delay)
        for (int rot = 0; rot < 4; ++rot) {
            int errors = 0;
            for (int k = from; k < to; ++k)
                errors += decided[k + delay] != (sent[k] + rot) % 4;
            if (errors < bestErrors) {
                bestErrors = errors;
                best = delay * 4 + rot;
            }
        }
    EXPECT_EQ(bestErrors, 0) << "delay " << best / 4 << ", rotation " << best % 4;
}

} // namespace
} // namespace faxdsp
