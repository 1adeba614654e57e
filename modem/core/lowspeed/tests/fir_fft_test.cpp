// FloatFIR against a direct convolution across line copies, the integer
// dot products against 64-bit references, the transforms against a plain
// DFT, and the straight-line fit.
#include "lowspeed/fft.h"
#include "lowspeed/float_fir.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace
{

const double kPi = 3.14159265358979323846;

class FirFft : public ::testing::Test
{
  protected:
    void SetUp() override { linux24::boot(linux24::BootOptions{}); }
    void TearDown() override { linux24::shutdown(); }
};

TEST_F(FirFft, FloatFirConvolvesAcrossLineCopies)
{
    // Of the ten coefficients eight take part, as taps() confirms. The two 9s at the end are large
    // enough that using either would break the comparison below.
    const float c[10] = {0.5f, -0.25f, 0.125f, 1, 2, -1, 0.3f, 0.7f, 9, 9};
    FloatFIR fir(10, c, 5);
    ASSERT_TRUE(fir.ok());
    EXPECT_EQ(fir.taps(), 8);
    std::vector<float> x(40);
    // Forty samples run through a line of 13, so the history has to be moved several times.
    // Samples before the first count as 0.
    for (int n = 0; n < 40; ++n) {
        x[n] = static_cast<float>(std::cos(0.3 * n) + n % 3);
        double want = 0;
        for (int i = 0; i < 8; ++i)
            want += c[i] * (n - i >= 0 ? x[n - i] : 0);
        EXPECT_NEAR(fir.process(x[n]), want, 1e-4) << n;
    }
    // 16 is a multiple of four, so rounding the count down cannot make it fit. The array holds
    // only 10 values, so the refusal has to come before they are read.
    EXPECT_EQ(fir.setCoefficients(c, 13 + 3), -1); // 16 taps do not fit a line of 13
    EXPECT_EQ(fir.setCoefficients(c, 4), 0);
    // Clears what the forty samples left in the line. Without it they would add to the impulse
    // response, which should be the four new coefficients and then zeros.
    fir.reset();
    float out[6];
    const float impulse[6] = {1, 0, 0, 0, 0, 0};
    fir.process(impulse, out, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(out[i], i < 4 ? c[i] : 0) << i;
}

TEST_F(FirFft, IntegerDotProductsWrapAtThirtyTwoBits)
{
    int16_t half = 16384;
    int32_t r = 0;
    // The products are doubled, as for Q15 fractions: 16384 * 16384 is 2^28, and the result is
    // 2^29, or 0.5 * 0.5 = 0.25 in Q31.
    Idotmul_int(&half, &half, &r, 1);
    EXPECT_EQ(r, 1 << 29);

    std::mt19937 random(7);
    const int n = 300;
    std::vector<int16_t> a(n), x(n), y(n);
    std::vector<int32_t> c32(n);
    for (int i = 0; i < n; ++i) {
        a[i] = static_cast<int16_t>(random());
        x[i] = static_cast<int16_t>(random());
        y[i] = static_cast<int16_t>(random());
        c32[i] = static_cast<int32_t>(random());
    }
    a[0] = x[0] = -32768; // the one product whose double leaves 32 bits
    // Reduces the exact 64-bit reference modulo 2^32. 300 doubled products stay below 2^40, so the
    // reference itself cannot overflow.
    auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
    int64_t ax = 0, ay = 0, lx = 0, ly = 0;
    for (int i = 0; i < n; ++i) {
        ax += 2 * int64_t(a[i]) * x[i];
        ay += 2 * int64_t(a[i]) * y[i];
        // Only the signed upper half of a 32-bit coefficient counts here; the lower 16 bits have
        // no influence on the sum.
        lx += 2 * int64_t(c32[i] >> 16) * x[i];
        ly += 2 * int64_t(c32[i] >> 16) * y[i];
    }
    int32_t o1, o2;
    Idotmul_int(a.data(), x.data(), &o1, n);
    EXPECT_EQ(o1, wrap(ax));
    Idotmul_nemms(a.data(), x.data(), &o1, n);
    EXPECT_EQ(o1, wrap(ax));
    Idotmul2Buf_int(a.data(), x.data(), y.data(), &o1, &o2, n);
    EXPECT_EQ(o1, wrap(ax));
    EXPECT_EQ(o2, wrap(ay));
    Idotmul2Buf_nemms(a.data(), x.data(), y.data(), &o1, &o2, n);
    EXPECT_EQ(o2, wrap(ay));
    Idotmul2Buf_longcoef_int(c32.data(), x.data(), y.data(), &o1, &o2, n);
    EXPECT_EQ(o1, wrap(lx));
    EXPECT_EQ(o2, wrap(ly));

    const int32_t k1 = static_cast<int32_t>(random()), k2 = static_cast<int32_t>(random());
    // Starting values other than 0 show that the routine adds to the accumulators instead of
    // overwriting them.
    std::vector<int32_t> accI(n, 5), accQ(n, -5), untouchedI = accI, untouchedQ = accQ;
    ICpxMacLongConstVec_int(k1, k2, x.data(), y.data(), accI.data(), accQ.data(), n);
    // The lower half loses its last bit so that it fits a non-negative 16-bit signed word:
    // 0x0001FFFF splits into 1 and 0x7FFF. The shift by 15 further down then gives it the right
    // weight against the upper half.
    const int64_t hi1 = k1 >> 16, hi2 = k2 >> 16, lo1 = (k1 & 0xFFFF) >> 1,
                  lo2 = (k2 & 0xFFFF) >> 1;
    for (int i = 0; i < n; ++i) {
        // The real part of (k1 + j k2) times the conjugate of (x + j y). Each low product is
        // shifted on its own, rounding down, so shifting their sum could give a different last
        // bit.
        const int64_t wantI =
            5 + 2 * (hi1 * x[i] + ((lo1 * x[i]) >> 15) + hi2 * y[i] + ((lo2 * y[i]) >> 15));
        // The low k1 product is shifted first and then subtracted. The order matters: for a
        // product of 1, -(1 >> 15) is 0 but (-1) >> 15 is -1.
        const int64_t wantQ =
            -5 + 2 * (-hi1 * y[i] + hi2 * x[i] + ((lo2 * x[i]) >> 15) - ((lo1 * y[i]) >> 15));
        ASSERT_EQ(accI[i], wrap(wantI)) << i;
        ASSERT_EQ(accQ[i], wrap(wantQ)) << i;
    }
    // The empty entries can be called and change nothing.
    Idotmul2Buf_trunc_coef_nemms(c32.data(), x.data(), y.data(), &o1, &o2, n);
    ICpxMacLongConstVec(k1, k2, x.data(), y.data(), untouchedI.data(), untouchedQ.data(), n);
    ICpxIIR_preeq_nemms();
    Mmx_off();
    EXPECT_EQ(untouchedI, std::vector<int32_t>(n, 5));
    EXPECT_EQ(untouchedQ, std::vector<int32_t>(n, -5));
}

TEST_F(FirFft, TransformsMatchAPlainDft)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1, 1);
    for (unsigned long n = 2; n <= 4096; n *= 2) {
        SCOPED_TRACE(n);
        std::vector<float> x(n);
        for (float &v : x)
            v = value(random);
        std::vector<std::complex<double>> dft(n);
        double largest = 0;
        for (unsigned long k = 0; k < n; ++k) {
            std::complex<double> s = 0;
            // The exponent is positive, which fixes the sign of the imaginary parts expected from
            // both transforms. Taking j * k modulo n keeps the angle within one turn, so large
            // indices cost no precision.
            for (unsigned long j = 0; j < n; ++j)
                s += double(x[j]) * std::polar(1.0, 2 * kPi * double((j * k) % n) / n);
            dft[k] = s;
            largest = std::max(largest, std::abs(s));
        }
        // Scaled by the largest bin, because single-precision rounding errors follow the size of
        // the whole spectrum and a bin near 0 could not meet a tolerance of its own.
        const double tolerance = 1e-4 * largest;

        // Complex: the real data as (x, 0) pairs.
        std::vector<float> c(2 * n + 1);
        // The arrays count from 1 and entry 0 goes unused: value j has its real part at 2j + 1 and
        // its imaginary part at 2j + 2.
        for (unsigned long j = 0; j < n; ++j) {
            c[2 * j + 1] = x[j];
            c[2 * j + 2] = 0;
        }
        four1(c.data(), n, 1);
        for (unsigned long k = 0; k < n; ++k) {
            ASSERT_NEAR(c[2 * k + 1], dft[k].real(), tolerance) << k;
            ASSERT_NEAR(c[2 * k + 2], dft[k].imag(), tolerance) << k;
        }

        std::vector<float> r(n + 1);
        for (unsigned long j = 0; j < n; ++j)
            r[j + 1] = x[j];
        realfft(r.data(), n, 1);
        // Bins 0 and n/2 of real data have no imaginary part, so they share the first pair. For n
        // = 8, bins 1 to 3 follow in entries 3 to 8; for n = 2 nothing follows.
        ASSERT_NEAR(r[1], dft[0].real(), tolerance);
        ASSERT_NEAR(r[2], dft[n / 2].real(), tolerance);
        for (unsigned long k = 1; k < n / 2; ++k) {
            ASSERT_NEAR(r[2 * k + 1], dft[k].real(), tolerance) << k;
            ASSERT_NEAR(r[2 * k + 2], dft[k].imag(), tolerance) << k;
        }
        // Works in place on the forward result. The round trip is not normalised: each value
        // returns multiplied by n/2, by 4 for n = 8.
        realfft(r.data(), n, -1);
        for (unsigned long j = 0; j < n; ++j)
            ASSERT_NEAR(r[j + 1], x[j] * (n / 2.0), 1e-4 * n) << j;
    }
}

TEST_F(FirFft, StraightLineFit)
{
    LinearFit fit(3);
    ASSERT_TRUE(fit.ok());
    // Points take the positions 0, 1, 2 in order of arrival, so 1, 3, 5 lie exactly on 1 + 2i.
    fit.process(1);
    fit.process(3);
    fit.process(5);
    fit.process(100); // full: dropped
    EXPECT_EQ(fit.count(), 3);
    fit.linearFit();
    EXPECT_FLOAT_EQ(fit.A, 1);
    EXPECT_FLOAT_EQ(fit.B, 2);
    EXPECT_FLOAT_EQ(fit.chi2, 0);
    EXPECT_FLOAT_EQ(fit.Q, 1);

    LinearFit noisy(10);
    const float y[5] = {0, 2, 1, 3, 4};
    for (float v : y)
        noisy.process(v);
    noisy.linearFit();
    // Both means are 2, the squared position deviations sum to 10 and the cross products to 9,
    // hence 0.9 and 2 - 0.9 * 2 = 0.2. The squared residuals sum to 1.9.
    EXPECT_NEAR(noisy.B, 0.9, 1e-6);
    EXPECT_NEAR(noisy.A, 0.2, 1e-6);
    EXPECT_NEAR(noisy.chi2, 1.9, 1e-5);
    // The errors are scaled by the residual variance 1.9 / 3, five points less the two fitted
    // parameters.
    EXPECT_NEAR(noisy.sigmaB, std::sqrt(1.0 / 10) * std::sqrt(1.9 / 3), 1e-6);
    EXPECT_NEAR(noisy.sigmaA, std::sqrt((1 + 100.0 / 50) / 5) * std::sqrt(1.9 / 3), 1e-6);

    // Too few points: what cannot be computed is 0, never NaN.
    for (int points = 0; points < 3; ++points) {
        LinearFit few(5);
        for (int i = 0; i < points; ++i)
            few.process(static_cast<float>(i * 2 + 1));
        few.linearFit();
        for (float v : {few.A, few.B, few.sigmaA, few.sigmaB, few.chi2})
            EXPECT_FALSE(std::isnan(v)) << points;
        // With two points no degrees of freedom remain, so a residual variance would be 0 / 0.
        EXPECT_EQ(few.sigmaA, 0.0f);
        if (points == 2) {
            EXPECT_FLOAT_EQ(few.A, 1);
            EXPECT_FLOAT_EQ(few.B, 2);
        }
    }
}

} // namespace
