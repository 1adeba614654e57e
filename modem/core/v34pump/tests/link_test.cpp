// The one-way passband link at each symbol rate with its low and high
// carrier: training on known four-point symbols (rate 1, then 2) with the
// timing loop held, then decisions (rate 3, eight symbols a call), the PDSNR on a clean link, its
// fall with added noise, the band presets and the integer computation modes.
#include "v34pump/tests/passband_link.h"

#include "v34pump/params/v34_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

namespace
{

using v34test::Band;
using v34test::LineSettings;
using v34test::PassbandLink;
using v34test::TrainingDecider;

struct Trained {
    float pdsnr, deviation, omega;
};

// Training on known symbols: the timing loop fast (gain set 0) and then at
// its data gains (set 4), or frozen (set 6) throughout.
Trained train(float rate, float carrier, const LineSettings &line, int symbols, bool track,
              int decided = 0)
{
    PassbandLink link(rate, carrier, line);
    rx_samp_sym_obj_t &rx = link.receiver();
    TrainingDecider decider;
    std::mt19937 random(11);
    set_equalizer_rate(&rx.eq, 1);
    set_pll_rate(&rx.eq, 1);
    set_timing_coefs(&rx.resampler, track ? 0 : 6);
    for (int s = 0; s < symbols; ++s) {
        if (s == symbols / 3) {
            set_equalizer_rate(&rx.eq, 2);
            set_pll_rate(&rx.eq, 2);
            if (track)
                set_timing_coefs(&rx.resampler, 4);
            // The integer AGC and equaliser (when their keys ask) from here.
            if (get_v34_pexan_comp_mode_equ() != V34_PEXAN_FLOAT) {
                init_agc_data_mmx(&rx.agc);
                init_eqpll_mmx(&rx.eq);
            }
        }
        const float_complex a = {random() & 1 ? 1.0f : -1.0f, random() & 1 ? 1.0f : -1.0f};
        float_complex y, d;
        link.run(&a, 1, &y);
        decider.decide(rx.eq, a, y, &d);
    }
    // Then decision-directed (rate 3), eight symbols a call: the last
    // symbol's error adapts.
    set_equalizer_rate(&rx.eq, 3);
    set_pll_rate(&rx.eq, 3);
    for (int s = 0; s < decided; s += 8) {
        float_complex a[8], y[8];
        for (float_complex &v : a)
            v = {random() & 1 ? 1.0f : -1.0f, random() & 1 ? 1.0f : -1.0f};
        link.run(a, 8, y);
        const float_complex d = v34test::decide4(y[7], 1.0f);
        rx.eq.e = {d.re - y[7].re, d.im - y[7].im};
        rx.eq.pe = std::arg(std::complex<float>(y[7].re, y[7].im) *
                            std::conj(std::complex<float>(d.re, d.im)));
    }
    return {get_pdsnr(&rx.eq), resample_compute_timing_deviation(&rx.resampler),
            rx.eq.integer ? rx.eq.iomega / 268435456.0f : rx.eq.omega};
}

// The PDSNR after training with the timing loop frozen.
float trainedPdsnr(float rate, float carrier, const LineSettings &line, int symbols = 6000,
                   int decided = 0)
{
    return train(rate, carrier, line, symbols, false, decided).pdsnr;
}

class Link : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        v34_set_params_default(GetV34ParamPtr());
        V34SLifc_SetComputationMode_ctx(v34_module_context(), V34_PEXAN_FLOAT);
    }
    void TearDown() override
    {
        V34SLifc_SetComputationMode_ctx(v34_module_context(), V34_PEXAN_FLOAT);
    }
};

const struct {
    float rate, low, high;
} kRates[] = {{2400, 1600, 1800}, {2742.857f, 1646, 1829}, {2800, 1680, 1867},
              {3000, 1800, 2000}, {3200, 1829, 1920},      {3428.571f, 1959, 1959}};

TEST_F(Link, CleanLinkAtEveryRateAndCarrier)
{
    for (const auto &r : kRates)
        for (float carrier : {r.low, r.high})
            EXPECT_GT(trainedPdsnr(r.rate, carrier, LineSettings()), 37)
                << r.rate << " " << carrier;
}

TEST_F(Link, ConvergesOnEveryBand)
{
    for (Band band : {Band::Telephone, Band::RollOff, Band::Sloped}) {
        LineSettings line;
        line.band = band;
        line.gain = 0.5f;
        line.delay = 37;
        EXPECT_GT(trainedPdsnr(3200, 1829, line), 20) << static_cast<int>(band);
    }
}

TEST_F(Link, PdsnrFollowsTheNoise)
{
    float last = 0;
    for (float snr : {33.0f, 30.0f, 27.0f, 24.0f, 21.0f, 18.0f}) {
        LineSettings line;
        line.snr_db = snr;
        line.seed = 3;
        const float pdsnr = trainedPdsnr(2400, 1800, line, 9000);
        if (last != 0) {
            EXPECT_NEAR(last - pdsnr, 3.0f, 0.5f) << snr;
        }
        last = pdsnr;
    }
}

// Integer demodulator and equaliser (computation modes 1 and 2; the MMX
// keys set in the record directly) within 0.5 dB of floating point.
TEST_F(Link, IntegerModesMatchFloatingPoint)
{
    LineSettings line;
    line.snr_db = 25;
    const float floating = trainedPdsnr(3200, 1829, line);
    for (uint32_t mode : {V34_PEXAN_MMX, V34_PEXAN_INTEGER}) {
        V34SLifc_SetComputationMode_ctx(v34_module_context(), mode);
        GetV34ParamPtr()->MMX_EQ_ENABLE = 1;
        GetV34ParamPtr()->MMX_AGC_ENABLE = 1;
        EXPECT_NEAR(trainedPdsnr(3200, 1829, line), floating, 0.5f) << mode;
    }
}

// The timing loop follows ±100 ppm of sample clock, its reading within
// 10 %; the two deviation keys shift the receiver's and the sender's
// symbol clocks.
TEST_F(Link, TimingLoopHoldsTheClock)
{
    for (float ppm : {100.0f, -100.0f}) {
        LineSettings line;
        line.clock_ppm = ppm;
        const Trained t = train(2400, 1800, line, 20000, true);
        EXPECT_NEAR(-t.deviation, ppm, 10) << ppm;
        EXPECT_GT(t.pdsnr, 20) << ppm;
    }
    const Trained clean = train(2400, 1800, LineSettings(), 12000, true);
    EXPECT_NEAR(clean.deviation, 0, 10);
    EXPECT_GT(clean.pdsnr, 37);
    GetV34ParamPtr()->BAUD_DEVIATION_RX = 50;
    const Trained rx = train(2400, 1800, LineSettings(), 20000, true);
    GetV34ParamPtr()->BAUD_DEVIATION_RX = 0;
    GetV34ParamPtr()->DEBUG_BAUD_DEVIATION = 50;
    const Trained tx = train(2400, 1800, LineSettings(), 20000, true);
    GetV34ParamPtr()->DEBUG_BAUD_DEVIATION = 0;
    EXPECT_NEAR(std::fabs(rx.deviation), 50, 5) << rx.deviation;
    EXPECT_NEAR(std::fabs(tx.deviation), 50, 5) << tx.deviation;
    EXPECT_LT(rx.deviation * tx.deviation, 0) << "the two keys shift opposite clocks";
}

// The carrier loop's frequency matches a 1 Hz offset.
TEST_F(Link, CarrierLoopFollowsAnOffset)
{
    for (float offset : {1.0f, -1.0f}) {
        LineSettings line;
        line.carrier_offset_hz = offset;
        const Trained t = train(3200, 1829, line, 9000, false);
        EXPECT_NEAR(std::fabs(t.omega), 2 * M_PI * 1 / 3200, 0.2 * 2 * M_PI / 3200) << offset;
        EXPECT_GT(t.pdsnr, 30) << offset;
    }
}

} // namespace
