// The two-way line simulator's own checks: delays exact in samples, gain,
// noise and echo return loss at their settings, the harness's latency with
// mixed block lengths, the bursts and impairments, and seeded runs.
#include "v34pump/tests/line_simulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace v34test;

namespace
{

// Ten seconds of samples. Averaged over this many, the power of Gaussian noise varies by only
// about 0.02 dB, well inside the 0.1 dB margins below.
const long kLong = 80000;

// Takes a ratio of powers, hence the factor 10: a ratio of 0.5 gives about -3 dB.
double db(double ratio)
{
    return 10 * std::log10(ratio);
}

// The samples each end receives when end 0 sends `x` (end 1 silent).
std::vector<float> received(LineSimulator &line, int end, const std::vector<float> &x)
{
    // The line keeps its clock and its delayed samples between calls, so a second call on the same
    // line goes on from where this one ended. Tests that count from sample 0 build a new line.
    std::vector<float> out;
    for (float v : x) {
        const float tx[2] = {v, 0};
        float rx[2];
        line.tick(tx, rx);
        out.push_back(rx[end]);
    }
    return out;
}

double power(const std::vector<float> &x, size_t from = 0)
{
    // `from` leaves out a start-up stretch and must stay below the size, as the divisor is an
    // unsigned difference.
    double p = 0;
    for (size_t i = from; i < x.size(); ++i)
        p += static_cast<double>(x[i]) * x[i];
    return p / static_cast<double>(x.size() - from);
}

} // namespace

TEST(LineSimulator, DelaysAreExactInSamples)
{
    for (int delay : {0, 1, 37, 800}) {
        for (int near : {0, 5, 200}) {
            LineSettings2 s;
            s.direction[0].delay = delay;
            s.end[0].near_path = EchoPath::D2;
            s.end[0].near_delay = near;
            LineSimulator line(s);
            std::vector<float> impulse(1200, 0.0f);
            impulse[0] = 1;
            const std::vector<float> far = received(line, 1, impulse);
            // A gain of 0 dB and no band must pass the impulse without rounding, so the comparison
            // is exact. A delay of 0 means arrival in the very tick that sent it.
            for (size_t i = 0; i < far.size(); ++i)
                ASSERT_EQ(static_cast<int>(i) == delay ? 1.0f : 0.0f, far[i]) << delay << " " << i;
            LineSimulator again(s);
            const std::vector<float> echo = received(again, 0, impulse);
            const std::vector<float> path = LineSimulator::echo_path(EchoPath::D2, 12);
            for (size_t i = 0; i < echo.size(); ++i) {
                // The path tap due at sample i: with a bulk delay of 5, samples 0 to 4 are silent
                // and sample 5 carries path[0].
                const long k = static_cast<long>(i) - near;
                const float want = k >= 0 && k < static_cast<long>(path.size()) ? path[k] : 0.0f;
                ASSERT_EQ(want, echo[i]) << near << " " << i;
            }
        }
    }
}

TEST(LineSimulator, GainNoiseAndEchoReturnLossAreTheirSettings)
{
    // White input makes the echo's level independent of the path's shape: the output power is the
    // input power times the sum of the squared taps, which is the return loss alone.
    UnitNoise white(9);
    std::vector<float> x(kLong);
    for (float &v : x)
        v = static_cast<float>(white.next());
    for (float gain : {-12.0f, -3.0f, 0.0f, 6.0f}) {
        LineSettings2 s;
        s.direction[0].gain_db = gain;
        LineSimulator line(s);
        EXPECT_NEAR(gain, db(power(received(line, 1, x)) / power(x)), 0.1) << gain;
    }
    for (float snr : {10.0f, 30.0f, 50.0f}) {
        LineSettings2 s;
        s.direction[0].snr_db = snr;
        s.reference_rms = 2.0f;
        LineSimulator line(s);
        // With a silent sender only the noise arrives. It is counted from a reference of 2 RMS, so
        // the divisor is 2 squared: at 30 dB the expected power is 4 * 0.001 = 0.004.
        const std::vector<float> silence(kLong, 0.0f);
        EXPECT_NEAR(-snr, db(power(received(line, 1, silence)) / 4.0), 0.1) << snr;
    }
    for (EchoPath path : {EchoPath::D2, EchoPath::D5, EchoPath::D9})
        for (float erl : {6.0f, 12.0f, 18.0f}) {
            LineSettings2 s;
            s.end[0].near_path = path;
            s.end[0].near_erl_db = erl;
            LineSimulator line(s);
            // The first 200 outputs are left out, as the path is still filling there.
            EXPECT_NEAR(-erl, db(power(received(line, 0, x), 200) / power(x)), 0.1)
                << static_cast<int>(path) << " " << erl;
        }
}

// The far echo: end 0's signal reflected by end 1's hybrid returns after
// both directions' delays and the hybrid's sample.
TEST(LineSimulator, TheFarEchoReturnsAfterTheRoundTrip)
{
    LineSettings2 s;
    s.direction[0].delay = 120;
    s.direction[1].delay = 200;
    s.end[1].far_path = EchoPath::D2;
    LineSimulator line(s);
    std::vector<float> impulse(800, 0.0f);
    impulse[0] = 1;
    const std::vector<float> back = received(line, 0, impulse);
    const std::vector<float> path = LineSimulator::echo_path(EchoPath::D2, 12);
    for (size_t i = 0; i < back.size(); ++i) {
        // 321 is 120 + 200 + 1: the hybrid reflects what reached its end in the previous tick, so
        // path[0] is due at sample 321.
        const long k = static_cast<long>(i) - 321;
        ASSERT_EQ(k >= 0 && k < static_cast<long>(path.size()) ? path[k] : 0.0f, back[i]) << i;
    }
}

// A side's block goes on the line 160 samples after the block it was
// given, whatever lengths the sides ask for.
TEST(LineSimulator, TheHarnessKeepsOneLatencyForMixedBlockLengths)
{
    LineSettings2 s;
    s.direction[0].delay = 7;
    LineSimulator line(s);
    Harness harness(line, 40, 160);
    long a_at = 0, b_at = 0, pulse_sent = -1, pulse_seen = -1;
    int a_calls = 0;
    Side a = [&](const float *, float *tx, int n) {
        std::fill(tx, tx + n, 0.0f);
        // This is a's sixth call. Its blocks so far were 40, 160, 40, 160 and 40, so a_at is 440,
        // the pulse is sample 443 and b should see it at 443 + 160 + 7 = 610.
        if (a_calls == 5) {
            tx[3] = 1;
            pulse_sent = a_at + 3;
        }
        a_at += n;
        return ++a_calls % 2 ? 160 : 40;
    };
    Side b = [&](const float *rx, float *tx, int n) {
        std::fill(tx, tx + n, 0.0f);
        for (int i = 0; i < n; ++i)
            if (rx[i] != 0 && pulse_seen < 0)
                pulse_seen = b_at + i;
        b_at += n;
        // In every 320 samples b takes one block of 160 and then four of 40, while a's pattern
        // repeats every 200, so the two sides' block edges keep shifting against each other.
        return b_at % 320 ? 40 : 160;
    };
    harness.run(a, b, 4000);
    ASSERT_GE(pulse_sent, 0);
    EXPECT_EQ(pulse_sent + Harness::kLatency + 7, pulse_seen);
}

TEST(LineSimulator, BurstsMutesAndCorruption)
{
    LineSettings2 s;
    s.direction[0].snr_db = 20;
    LineSimulator line(s);
    line.add_call_waiting(1, 1000, 800, 0.5f);
    line.impair(0, Impairment::Mute, 3000, 500);
    line.impair(0, Impairment::Corrupt, 5000, 500);
    std::vector<float> x(6000, 0.3f);
    const std::vector<float> rx = received(line, 1, x);
    // The burst: 440 Hz at 0.5 RMS in place of the far signal.
    double p = 0, c = 0;
    // The 800 samples hold 44 whole cycles, so no partial cycle biases the averages. A sine of 0.5
    // RMS has amplitude 0.707, and its mean product with a unit sine in phase is half of that,
    // 0.354; the burst must therefore start at phase 0.
    for (int i = 1000; i < 1800; ++i) {
        const double w = std::sin(2 * M_PI * 440 * (i - 1000) / 8000);
        p += rx[i] * rx[i];
        c += rx[i] * w;
    }
    // The line's noise has power 0.01 at this setting, ten times the margin, so the burst has to
    // replace the noise along with the signal.
    EXPECT_NEAR(0.25, p / 800, 1e-3);
    EXPECT_NEAR(0.5 * std::sqrt(2.0) / 2, c / 800, 1e-2);
    // Exact zeros: the mute silences the noise too.
    for (int i = 3000; i < 3500; ++i)
        ASSERT_EQ(0.0f, rx[i]);
    int changed = 0;
    // Equal settings bring equal noise, so this line without impairments serves as the
    // sample-by-sample reference.
    LineSimulator clean(s);
    const std::vector<float> plain = received(clean, 1, x);
    for (int i = 5000; i < 5500; ++i)
        changed += std::fabs(rx[i] - plain[i]) > 1e-3f;
    EXPECT_GT(changed, 250); // a flipped low bit may stay below the margin
    // Impairments set for later must leave the samples before the first of them untouched, bit for
    // bit.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(plain[i], rx[i]);
}

TEST(LineSimulator, EqualSeedsGiveIdenticalRuns)
{
    const auto run = [](int seed) {
        LineSettings2 s;
        s.seed = seed;
        for (int d = 0; d < 2; ++d) {
            s.direction[d].snr_db = 25;
            // The offset d gives the two directions different noise seeds.
            s.direction[d].seed = seed + d;
            s.direction[d].clock_ppm = d ? -50.0f : 100.0f;
            s.direction[d].band = Band::Telephone;
            s.end[d].near_path = EchoPath::D4;
            s.end[d].far_path = EchoPath::D6;
        }
        LineSimulator line(s);
        line.impair(1, Impairment::Corrupt, 100, 300);
        std::vector<float> out;
        // The input's seed is fixed, so runs with different seeds can differ only through the
        // line.
        UnitNoise white(4);
        for (int i = 0; i < 4000; ++i) {
            // A braced list is evaluated left to right, so the two ends draw from the one
            // generator in a fixed order.
            const float tx[2] = {static_cast<float>(white.next()),
                                 static_cast<float>(white.next())};
            float rx[2];
            line.tick(tx, rx);
            out.push_back(rx[0]);
            out.push_back(rx[1]);
        }
        return out;
    };
    EXPECT_EQ(run(3), run(3));
    EXPECT_NE(run(3), run(4));
}
