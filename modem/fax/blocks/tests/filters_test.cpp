// The 9/10 resampling filters and the pulse shaper the module carries:
// a tone through 8000 -> 7200 -> 8000 keeps the stated SNR, and the
// shaper equals a direct convolution.
#include "blocks/fax_tables.h"
#include "tests/fake_core/fake_core.h"

#include "linux24/testing.h"

#include <cmath>
#include <random>
#include <vector>

namespace faxdsp
{
namespace
{

class FaxFilters : public linux24::testing::KernelTest
{
};

// The fraction of the signal's power that fits a*sin + b*cos at f, in dB
// against the rest, and the fitted amplitude.
void fit_tone(const std::vector<float> &x, double f, double rate, double *snr, double *amp)
{
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0, xx = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        const double s = std::sin(2 * M_PI * f * n / rate), c = std::cos(2 * M_PI * f * n / rate);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[n] * s;
        xc += x[n] * c;
        xx += x[n] * x[n];
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double residual = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        const double e =
            x[n] - a * std::sin(2 * M_PI * f * n / rate) - b * std::cos(2 * M_PI * f * n / rate);
        residual += e * e;
    }
    *snr = 10 * std::log10((xx - residual) / residual);
    *amp = std::sqrt(a * a + b * b);
}

TEST_F(FaxFilters, ARoundTripKeepsAToneAtTheStatedSnr)
{
    for (const double f : {400.0, 1000.0, 1800.0, 3000.0}) {
        MRF down = {}, up = {};
        ASSERT_EQ(MRF_init(&down, &MRF_CFG, 1), 1);
        ASSERT_EQ(MRF_init(&up, &MRF_TX_CFG, 1), 1);
        std::vector<float> out;
        for (int block = 0; block < 50; ++block) {
            float in[160], mid[160], back[200];
            for (int i = 0; i < 160; ++i)
                in[i] =
                    0.5f * static_cast<float>(std::sin(2 * M_PI * f * (block * 160 + i) / 8000));
            const int m = FAX_CLASS1_MRF_filter(&down, in, mid, 160);
            ASSERT_EQ(m, 144);
            const int k = MRFc3x_filter(&up, mid, back, m);
            ASSERT_EQ(k, 160);
            out.insert(out.end(), back, back + k);
        }
        out.erase(out.begin(), out.begin() + 160); // the filters' fill
        double snr = 0, amp = 0;
        fit_tone(out, f, 8000, &snr, &amp);
        EXPECT_GE(snr, MRF_ROUND_TRIP_SNR_DB) << f << " Hz";
        EXPECT_NEAR(amp, 0.5, 0.01) << f << " Hz";
        MRF_free(&down);
        MRF_free(&up);
    }
}

TEST_F(FaxFilters, ThePulseShaperEqualsADirectConvolution)
{
    const int P = 10, S = 3, T = 12;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> hc(P * T), hs(P * T);
    for (int i = 0; i < P * T; ++i) {
        hc[i] = u(rng);
        hs[i] = u(rng);
    }
    const int symbols = 40;
    std::vector<float> I(symbols), Q(symbols);
    for (int i = 0; i < symbols; ++i) {
        I[i] = u(rng);
        Q[i] = u(rng);
    }
    const PPS_CONFIG config = {P, S, 0, 0.8f, 0.0f, nullptr, nullptr, hc.data(), hs.data(), P * T};
    PPS shaper = {};
    ASSERT_EQ(PPS_init(&shaper, &config, 1), 1);
    std::vector<int32_t> codes(symbols);
    SMC_BUFFER source = {I.data(), Q.data(), codes.data(), 0, symbols};
    std::vector<float> out(symbols * 4 + 1);
    const int n = PPS_filter(&shaper, &source, out.data(), symbols);
    ASSERT_GE(n, symbols * P / S);
    for (int k = 0; k < n; ++k) {
        // Output k sits at S * (k + 1) on the P-times rate; symbol i
        // enters there at i * P (the first with the first output).
        const int at = S * (k + 1);
        double want = 0;
        for (int i = 0; i < symbols; ++i) {
            const int m = at - i * P;
            if (m >= 0 && m < P * T)
                want += static_cast<double>(I[i]) * hc[m] - static_cast<double>(Q[i]) * hs[m];
        }
        EXPECT_NEAR(out[k], 0.8 * want, 1e-5) << k;
    }
    PPS_free(&shaper);
}

} // namespace
} // namespace faxdsp
