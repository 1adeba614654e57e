// The generated V.32 filters at their response points: the transmit pulse
// (zero crossings at the symbol instants, flat to 900 Hz from the carrier,
// half at the Nyquist edge, nothing beyond 1500 Hz), the two rate
// converters (flat in the band, images suppressed) and the equaliser's
// start (a delay and a 90° phase splitter of gain 3 over the band).
#include "lowspeed/v32_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{

const double kPi = 3.14159265358979323846;

// Response of taps `step` apart in a table (phase `first`) at f / rate.
std::complex<double> response(const float *taps, int count, double f, double rate)
{
    std::complex<double> sum = 0;
    for (int n = 0; n < count; ++n)
        sum += static_cast<double>(taps[n]) * std::polar(1.0, -2 * kPi * f * n / rate);
    return sum;
}

double db(double ratio)
{
    return 20 * std::log10(ratio);
}

TEST(V32Tables, ThePulseCrossesZeroAtTheSymbolsAndFillsTheBand)
{
    // The complex pulse COS + j SIN is the raised cosine turned a quarter
    // per sample.
    std::complex<double> h[30];
    for (int n = 0; n < 30; ++n) {
        h[n] = std::complex<double>(V32_PPS_COS[n], V32_PPS_SIN[n]) * std::polar(1.0, -kPi / 2 * n);
        EXPECT_NEAR(h[n].imag(), 0, 1e-6) << n;
        if ((n - 15) % 3 == 0) {
            EXPECT_NEAR(h[n].real(), n == 15 ? 1 : 0, 1e-6) << n;
        }
    }
    const auto at = [&](double f) {
        std::complex<double> s = 0;
        for (int n = 0; n < 30; ++n)
            s += std::complex<double>(V32_PPS_COS[n], V32_PPS_SIN[n]) *
                 std::polar(1.0, -2 * kPi * f * n / 7200);
        return std::abs(s);
    };
    const double peak = at(1800);
    EXPECT_NEAR(peak, 3, 0.05);
    EXPECT_NEAR(db(at(1800 + 900) / peak), 0, 0.5);
    EXPECT_NEAR(db(at(1800 - 900) / peak), 0, 0.5);
    EXPECT_NEAR(at(1800 + 1200) / peak, 0.5, 0.05);
    EXPECT_LT(db(at(1800 + 1600) / peak), -25);
    EXPECT_LT(db(at(1800 - 1600) / peak), -25);
}

TEST(V32Tables, TheRateConvertersPassTheBandAndStopTheImages)
{
    // At the 72 kHz rate between them, gains 10 and 9 at DC.
    const struct {
        const float *taps;
        int count;
        double gain, flatTo, stopFrom;
    } filters[] = {{V32_MRF_TX, 240, 10, 2700, 4400}, {V32_MRF_RX, 216, 9, 2700, 4800}};
    for (const auto &f : filters) {
        SCOPED_TRACE(f.count);
        EXPECT_NEAR(std::abs(response(f.taps, f.count, 0, 72000)), f.gain, 0.01 * f.gain);
        for (double hz = 300; hz <= f.flatTo; hz += 300)
            EXPECT_NEAR(db(std::abs(response(f.taps, f.count, hz, 72000)) / f.gain), 0, 0.1) << hz;
        for (double hz = f.stopFrom; hz <= 36000; hz += 400)
            EXPECT_LT(db(std::abs(response(f.taps, f.count, hz, 72000)) / f.gain), -50) << hz;
    }
}

TEST(V32Tables, TheEqualiserStartsAsADelayAndAPhaseSplitter)
{
    for (double hz = 600; hz <= 3000; hz += 200) {
        const std::complex<double> i = response(V32_EQ_INIT_I, 31, hz, 7200);
        const std::complex<double> q = response(V32_EQ_INIT_Q, 31, hz, 7200);
        EXPECT_NEAR(std::abs(i), 3, 1e-6);
        EXPECT_NEAR(db(std::abs(q) / 3), 0, 0.5) << hz;
        // Q lags I by a quarter turn.
        EXPECT_NEAR(std::arg(q / i), -kPi / 2, 1e-3) << hz;
    }
}

} // namespace
