// The tone generator and detectors: their verdicts, the reversal finder
// against spandsp's answer tone with reversals and after a long steady
// tone, spandsp's tone detector on our answer and calling tones, and
// creates that fail.
#include "blocks/fax_tables.h"
#include "tests/fax_test.h"

#include <spandsp.h>

#include <gtest/gtest.h>

namespace faxdsp
{
namespace
{

using fax_test::sine;

class FaxTones : public fax_test::FaxKernelTest
{
};

// Each case gets a new TONE, so no energy carries over from the case before. A sine of amplitude A
// has a mean square of A²/2: 0.125 for 0.5, but only 0.00125 for 0.05, which stays under the
// energy threshold. The 2300 Hz tone passes the band-pass strongly enough to be judged, but the
// notch does not remove it.
TEST_F(FaxTones, TheSingleToneDetectorsVerdicts)
{
    struct Case {
        const char *what;
        double hz, amplitude;
        int verdict;
    } cases[] = {
        {"the tone", 2100, 0.5, MTD_TONES},
        {"another tone in the band", 2300, 0.5, MTD_OTHER_SIGNAL},
        {"the tone, too weak", 2100, 0.05, MTD_TOO_QUIET},
        {"silence", 0, 0, MTD_TOO_QUIET},
    };
    in_float([&] {
        for (const Case &c : cases) {
            TONE *t = TONE_create(nullptr, nullptr);
            ASSERT_NE(t, nullptr);
            // 800 samples are twenty times the 40-sample time constant of the detector's energies,
            // so the verdict comes after they settle.
            const std::vector<float> x = sine(c.hz, c.amplitude, 800);
            EXPECT_EQ(TONE_detect(t, x.data(), 800), c.verdict) << c.what;
            TONE_delete(t);
        }
    });
}

TEST_F(FaxTones, FilterPassesTheToneAndKillRemovesIt)
{
    in_float([&] {
        TONE *t = TONE_create(nullptr, nullptr);
        ASSERT_NE(t, nullptr);
        // Only the second half is measured. The four calls share one TONE, and the first 800
        // samples flush what the previous call left in the filters. The other 800 hold whole
        // cycles of each frequency used (210 at 2100 Hz, 300 at 3000 Hz, 150 at 1500 Hz), so no
        // part cycle bends the mean.
        const auto rms_after = [&](double hz, int (*block)(TONE *, float *, int)) {
            std::vector<float> x = sine(hz, 0.5, 1600);
            block(t, x.data(), 1600);
            double sum = 0;
            for (int i = 800; i < 1600; ++i)
                sum += double{x[i]} * x[i];
            return std::sqrt(sum / 800);
        };
        // The RMS of a pure sine, about 0.354 here. Against it the limits are near -50 dB for
        // 0.003, -60 dB for 0.001 and -2 dB for 0.8.
        const double tone = 0.5 / std::sqrt(2.0);
        EXPECT_NEAR(rms_after(2100, TONE_filter), tone, 0.01 * tone);
        EXPECT_LT(rms_after(3000, TONE_filter), 0.003 * tone);
        EXPECT_LT(rms_after(2100, TONE_kill), 0.001 * tone);
        EXPECT_GT(rms_after(1500, TONE_kill), 0.8 * tone);
        TONE_delete(t);
    });
}

TEST_F(FaxTones, WithoutAPeriodTheGeneratorNeverReverses)
{
    in_float([&] {
        TONE_CONFIG c = TONE_CFG;
        // TONE_generate reverses only when the period is above zero.
        c.period = 0;
        TONE *t = TONE_create(nullptr, &c);
        ASSERT_NE(t, nullptr);
        std::vector<float> x(160);
        double phase = 0;
        for (int block = 0; block < 500; ++block) { // 10 s
            TONE_generate(t, x.data(), 160);
            phase = std::fmod(phase + 160 * double{t->step}, 2 * M_PI);
            // Phases are compared on the circle, since two values just either side of zero differ
            // by almost 2 pi. A reversal would show as a distance of 3.14; the 0.01 allowed covers
            // float rounding over 80000 steps.
            const double d = std::fabs(t->phase - phase);
            ASSERT_LT(std::min(d, 2 * M_PI - d), 1e-2) << block;
        }
        TONE_delete(t);
    });
}

// Feeds int16 blocks to the finder and collects what it reports, with the
// sample where the block ended.
std::vector<std::pair<float, int>> reversals(TONE *t, const std::vector<int16_t> &x)
{
    std::vector<std::pair<float, int>> found;
    // Whole blocks only; a shorter remainder at the end is dropped.
    for (size_t at = 0; at + 160 <= x.size(); at += 160) {
        const std::vector<float> block = fax_test::to_float(x.data() + at, 160);
        // Zero means no reversal ended in this block; otherwise the value is the time since the
        // previous one in milliseconds.
        const float ms = TONE_find_rev(t, block.data(), 160);
        if (ms != 0)
            found.push_back({ms, static_cast<int>(at + 160)});
    }
    return found;
}

TEST_F(FaxTones, ReversalsOfSpandspsAnswerToneCome450MsApart)
{
    modem_connect_tones_tx_state_t *ans =
        modem_connect_tones_tx_init(nullptr, MODEM_CONNECT_TONES_ANS_PR);
    ASSERT_NE(ans, nullptr);
    std::vector<int16_t> x(8000 * 4);
    modem_connect_tones_tx(ans, x.data(), static_cast<int>(x.size()));
    modem_connect_tones_tx_free(ans);
    in_float([&] {
        TONE *t = TONE_create(nullptr, nullptr);
        ASSERT_NE(t, nullptr);
        // The first entry is timed from the creation of the detector and not from a reversal, so
        // the loop below starts at 1. The tolerance of 1 ms is 8 samples.
        const auto found = reversals(t, x);
        ASSERT_GE(found.size(), 7u); // every 450 ms in 4 s, the first from the start
        for (size_t i = 1; i < found.size(); ++i)
            EXPECT_NEAR(found[i].first, 450.0f, 1.0f) << i;
        TONE_delete(t);
    });
}

TEST_F(FaxTones, AReversalAfterTenSecondsOfSteadyToneIsTimed)
{
    in_float([&] {
        // Our generator, its period 10 s: one reversal, 10 s in.
        TONE_CONFIG g = TONE_CFG;
        g.period = 10000;
        g.amplitude = 0.4f;
        TONE *gen = TONE_create(nullptr, &g);
        TONE *t = TONE_create(nullptr, nullptr);
        ASSERT_NE(gen, nullptr);
        ASSERT_NE(t, nullptr);
        std::vector<float> x(160);
        std::vector<float> times;
        // The generator adds 20 ms per block and so turns its phase after block 500; a second
        // reversal would need 20 s. By then the finder's counter stands near 80000 samples, more
        // than 16 bits can hold.
        for (int block = 0; block < 600; ++block) { // 12 s
            TONE_generate(gen, x.data(), 160);
            const float ms = TONE_find_rev(t, x.data(), 160);
            if (ms != 0)
                times.push_back(ms);
        }
        ASSERT_EQ(times.size(), 1u);
        EXPECT_NEAR(times[0], 10000.0f, 10.0f);
        TONE_delete(gen);
        TONE_delete(t);
    });
}

// spandsp's verdict on our generator's tone.
int spandsp_names(float hz, int detector)
{
    // An ASSERT inside the lambda leaves only the lambda. The verdict then stays NONE and the
    // caller's comparison fails as well.
    int verdict = MODEM_CONNECT_TONES_NONE;
    fax_test::in_float([&] {
        TONE_CONFIG c = TONE_CFG;
        c.frequency = hz;
        c.period = 0;
        TONE *t = TONE_create(nullptr, &c);
        ASSERT_NE(t, nullptr);
        modem_connect_tones_rx_state_t *rx =
            modem_connect_tones_rx_init(nullptr, detector, nullptr, nullptr);
        std::vector<float> x(160);
        std::vector<int16_t> pcm(160);
        // At most 3 s of tone. The loop stops at the first verdict because reading it clears it in
        // the receiver, and a later read would overwrite it with NONE.
        for (int block = 0; block < 150 && verdict == MODEM_CONNECT_TONES_NONE; ++block) {
            TONE_generate(t, x.data(), 160);
            UTL_scale_fix(6553.4f, x.data(), pcm.data(), 160); // the engine's tone gain
            modem_connect_tones_rx(rx, pcm.data(), 160);
            verdict = modem_connect_tones_rx_get(rx);
        }
        modem_connect_tones_rx_free(rx);
        TONE_delete(t);
    });
    return verdict;
}

TEST_F(FaxTones, SpandspNamesOurAnswerAndCallingTones)
{
    tx_gain = 1.0f;
    EXPECT_EQ(spandsp_names(2100, MODEM_CONNECT_TONES_FAX_CED_OR_PREAMBLE),
              MODEM_CONNECT_TONES_FAX_CED);
    EXPECT_EQ(spandsp_names(1100, MODEM_CONNECT_TONES_FAX_CNG), MODEM_CONNECT_TONES_FAX_CNG);
}

TEST_F(FaxTones, TheMultiToneDetectorsVerdicts)
{
    // This detector has no band-pass, so its energy is that of the whole input: 0.045 for
    // amplitude 0.3 and 0.005 for 0.1, on either side of the 0.0075 threshold.
    const float pair[2] = {1850, 1650};
    const MTD_CONFIG v21 = {pair, 2, 0.75f, 0.0075f, 0.9375f};
    struct Case {
        const char *what;
        std::vector<float> x;
        int verdict;
    } cases[] = {
        {"silence", std::vector<float>(800), MTD_TOO_QUIET},
        {"the first tone", sine(1850, 0.3, 800), MTD_TONES},
        {"the second tone", sine(1650, 0.3, 800), MTD_TONES},
        {"another tone", sine(2100, 0.3, 800), MTD_OTHER_SIGNAL},
        {"a tone too weak", sine(1850, 0.1, 800), MTD_TOO_QUIET},
    };
    in_float([&] {
        for (const Case &c : cases) {
            MTD *m = MTD_create(nullptr, &v21);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(MTD_detect(m, c.x.data(), 800), c.verdict) << c.what;
            MTD_delete(m);
        }
        // The defaults: the answer and calling tones.
        MTD *m = MTD_create(nullptr, nullptr);
        const std::vector<float> ced = sine(2100, 0.3, 800);
        EXPECT_EQ(MTD_detect(m, ced.data(), 800), MTD_TONES);
        MTD_delete(m);
    });
}

TEST_F(FaxTones, CreatesThatCannotWorkOrRunOutOfMemoryAnswerNullAndKeepNothing)
{
    in_float([&] {
        MTD_CONFIG none = MTD_CFG;
        none.tones = 0;
        EXPECT_EQ(MTD_create(nullptr, &none), nullptr);
        TONE_CONFIG noWindow = TONE_CFG;
        noWindow.window = nullptr;
        EXPECT_EQ(TONE_create(nullptr, &noWindow), nullptr);
        // TONE_create needs five allocations, the record and four arrays, so n from 0 to 4 fails
        // each of them in turn. MTD_create needs three, the record and two arrays, hence the test
        // for n below 3. Equal counts of allocations and frees show that a failed create gives
        // back what it had taken.
        for (int n = 0; n < 5; ++n) {
            fake_core_state.failAfter = n;
            EXPECT_EQ(TONE_create(nullptr, nullptr), nullptr) << n;
            fake_core_state.failAfter = n;
            if (n < 3) {
                EXPECT_EQ(MTD_create(nullptr, nullptr), nullptr) << n;
            }
            EXPECT_EQ(fake_core_state.allocations, fake_core_state.frees) << n;
        }
        fake_core_state.failAfter = -1;
        // Set up again in place: nothing new is taken.
        TONE *t = TONE_create(nullptr, nullptr);
        // The first create set the capacity to the default number of taps, so the second finds its
        // arrays long enough and only resets them.
        const int taken = fake_core_state.allocations;
        EXPECT_EQ(TONE_create(t, nullptr), t);
        EXPECT_EQ(fake_core_state.allocations, taken);
        TONE_delete(t);
    });
}

} // namespace
} // namespace faxdsp
