// The resampler against fitted sines at both rates and with a clock
// offset, the timing loop that adds only its offset after reset, the
// phase steps, and the spectrum estimator.
#include "lowspeed/resampler.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// Checks the resampling classes by feeding them sampled sines, and the spectrum estimator by where
// such a sine appears. run cuts the input into blocks and joins the outputs, so a resampler must
// carry its position and history across calls. snrDb fits a sine of the expected output frequency
// and treats the rest as error, which makes a wrong rate show up as a poor ratio. The timing
// variants are compared with one another sample by sample, on the same input.
const double kPi = 3.14159265358979323846;

class Resampling : public ::testing::Test
{
  protected:
    void SetUp() override { linux24::boot(linux24::BootOptions{}); }
    void TearDown() override { linux24::shutdown(); }
};

std::vector<float> tone(double frequency, double rate, int n)
{
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(10000 * std::sin(2 * kPi * frequency * i / rate + 0.3));
    return x;
}

// Runs the input through in blocks of 160.
std::vector<float> run(Resampler &r, const std::vector<float> &in)
{
    std::vector<float> out;
    std::vector<float> chunk(1000);
    for (size_t b = 0; b < in.size(); b += 160) {
        int count = 0;
        // The last block may be shorter than 160, so the whole input is used.
        const int n = static_cast<int>(std::min<size_t>(160, in.size() - b));
        r.resample(in.data() + b, n, chunk.data(), &count);
        EXPECT_LE(count, static_cast<int>(chunk.size()));
        out.insert(out.end(), chunk.begin(), chunk.begin() + count);
    }
    return out;
}

// Signal to residual of a least-squares sine (and constant) of the given
// frequency per sample, away from the ends.
double snrDb(const std::vector<float> &y, double perSample)
{
    // Skipping 200 samples at each end leaves out the filter's start; y must hold more than 400
    // samples.
    const size_t from = 200, to = y.size() - 200;
    double m[3][3] = {}, v[3] = {};
    for (size_t i = from; i < to; ++i) {
        // The frequency is fixed, so amplitude and phase become a linear fit of a cosine and a
        // sine. The constant takes up a DC offset, which therefore does not count as residual.
        const double b[3] = {std::cos(2 * kPi * perSample * i), std::sin(2 * kPi * perSample * i),
                             1};
        for (int r = 0; r < 3; ++r) {
            v[r] += b[r] * y[i];
            for (int c = 0; c < 3; ++c)
                m[r][c] += b[r] * b[c];
        }
    }
    // Solve the 3x3 normal equations (Cramer).
    auto det = [](double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    double coef[3];
    for (int k = 0; k < 3; ++k) {
        double t[3][3];
        // Column k of the matrix is replaced by the right-hand side; the ratio of the determinants
        // is coefficient k.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                t[r][c] = c == k ? v[r] : m[r][c];
        coef[k] = det(t) / d;
    }
    double signal = 0, residual = 0;
    for (size_t i = from; i < to; ++i) {
        const double fit = coef[0] * std::cos(2 * kPi * perSample * i) +
                           coef[1] * std::sin(2 * kPi * perSample * i) + coef[2];
        signal += fit * fit;
        residual += (y[i] - fit) * (y[i] - fit);
    }
    return 10 * std::log10(signal / residual);
}

TEST_F(Resampling, TonesKeepSixtyDecibelsAtBothRatesAndWithAnOffset)
{
    const int phases = 32, taps = 16;
    const struct {
        double in, out, ppm;
    } rates[] = {{8000, 9600, 0}, {9600, 8000, 0}, {8000, 9600, 100}};
    for (const auto &r : rates) {
        for (double f : {300.0, 1000.0, 3000.0}) {
            SCOPED_TRACE(testing::Message()
                         << r.in << " to " << r.out << " " << r.ppm << " ppm, " << f);
            // The step counts filter phases per output sample: 32 * 8000/9600 is 26.67, so 32
            // phases make one input sample.
            const float step = static_cast<float>(phases * r.in / r.out);
            ResamplerTimingOffset resampler(phases, step, taps, 0.9f, static_cast<float>(r.ppm), 0);
            ASSERT_TRUE(resampler.ok());
            std::vector<float> y = run(resampler, tone(f, r.in, static_cast<int>(r.in)));
            // One second of input gives one second of output. A positive offset lengthens the
            // step, so 100 ppm gives about 9599 samples instead of 9600.
            EXPECT_NEAR(y.size(), r.out / (1 + r.ppm * 1e-6), 3);
            // Input cycles per sample times input samples per output. For 1000 Hz from 8000 to
            // 9600 this is 0.125 * 26.67/32 = 0.1042, which is 1000/9600.
            const double perSample = f / r.in * (step * (1 + r.ppm * 1e-6)) / phases;
            EXPECT_GT(snrDb(y, perSample), 60);
        }
    }
}

TEST_F(Resampling, TimingLoopAfterResetAddsExactlyTheOffset)
{
    const float step = 32 * 8000.0f / 9600.0f;
    ResamplerTimingOffset plain(32, step, 16, 0.9f, 100, 0);
    ResamplerTiming timed(32, step, 16, 0.9f, 100, 0);
    ASSERT_TRUE(timed.ok());
    // With a zero gain the loop corrects nothing, which is why the two outputs below can be
    // compared for exact equality.
    EXPECT_EQ(timed.K1, 0.0f);
    EXPECT_NEAR(timed.getTimingOffsetPPM(), 100, 1e-3);
    const std::vector<float> x = tone(1000, 8000, 4000);
    EXPECT_EQ(run(plain, x), run(timed, x));
    // The energy balance is still measured per block.
    EXPECT_GT(timed.meanEnergy(), 0);

    timed.setTimingOffset(-37.5f);
    EXPECT_NEAR(timed.getTimingOffsetPPM(), -37.5, 1e-3);

    // The estimate of the offset from the summed corrections.
    timed.startTimingOffsetEstimation();
    run(timed, x);
    timed.CompleteTimingOffsetEstimation(0);
    EXPECT_NEAR(timed.getTimingOffsetPPM(), -37.5, 1e-2);
    timed.startTimingOffsetEstimation();
    run(timed, x);
    timed.CompleteTimingOffsetEstimation(1);
    EXPECT_NEAR(timed.getTimingOffsetPPM(), -37.5, 0.5);
    timed.CompleteTimingOffsetEstimation(0);
    timed.reset(0);
    timed.CompleteTimingOffsetEstimation(0); // nothing counted
    EXPECT_EQ(timed.getTimingOffsetPPM(), 0);
}

TEST_F(Resampling, PhaseStepsOnlyForward)
{
    const float step = 32 * 9600.0f / 8000.0f;
    const std::vector<float> x = tone(700, 9600, 2000);
    ResamplerTiming a(32, step, 16, 0.9f, 0, 0), b(32, step, 16, 0.9f, 0, 0),
        c(32, step, 16, 0.9f, 0, 0);
    // Negative and zero phases must have no effect, so b has to match the untouched a exactly.
    b.addPhase(-30);
    b.addPhase(0);
    c.addPhase(180); // one output step
    const std::vector<float> ya = run(a, x), yb = run(b, x), yc = run(c, x);
    EXPECT_EQ(ya, yb);
    EXPECT_NE(ya, yc);
    // Stops the test before indices 300 and 301 are read from outputs that are too short.
    ASSERT_GT(ya.size(), 500u);
    // c runs one output sample ahead of a. Neighbouring samples of this tone differ by up to about
    // 5400, so the tolerance of 1 is tight.
    EXPECT_NEAR(yc[300], ya[301], 1.0);
}

TEST_F(Resampling, SpectrumPeaksInTheTonesBin)
{
    const int n = 256;
    // Segments of 256 samples overlap by half; the output holds 128 bins.
    Psd psd(n, WindowHann, n / 2);
    ASSERT_TRUE(psd.ok());
    const std::vector<float> x = tone(1000, 8000, 2048); // bin 32 of 256 at 8000 Hz
    std::vector<float> out(n / 2);
    psd.process(x.data(), 2048, out.data(), Psd::Decibels);
    int peak = 0;
    for (int k = 1; k < n / 2; ++k)
        if (out[k] > out[peak])
            peak = k;
    EXPECT_EQ(peak, 32);
    psd.process(x.data(), 2048, out.data(), Psd::DecibelsOfPeak);
    // Values are relative to the largest bin, so the peak itself reads 0 dB.
    EXPECT_NEAR(out[32], 0, 1e-4);

    // n = N is one segment: the mean is the sum.
    std::vector<float> mean(n / 2), sums(n / 2);
    psd.process(x.data(), n, mean.data(), Psd::Mean);
    psd.process(x.data(), n, sums.data(), Psd::Sums);
    EXPECT_EQ(mean, sums);

    // No whole segment, or an overlap not below the length: all cleared.
    std::vector<float> cleared(n / 2, 5);
    psd.process(x.data(), n - 1, cleared.data(), Psd::Decibels);
    EXPECT_EQ(cleared, std::vector<float>(n / 2, 0));
    // With an overlap equal to the length, the next segment would not advance at all.
    psd.setOverlapLength(n);
    cleared.assign(n / 2, 5);
    psd.process(x.data(), 2048, cleared.data(), Psd::Mean);
    EXPECT_EQ(cleared, std::vector<float>(n / 2, 0));
}

} // namespace
