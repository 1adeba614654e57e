// The call-progress filters at their response points, the frame detector's
// rules, and the cadence detector on the US values with spandsp's tone
// generator playing the exchange's US plan.
#include "lowspeed/cadence.h"
#include "lowspeed/progress_tables.h"
#include "lowspeed/tests/progress_fakes.h"
#include "lowspeed/toneiir.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <spandsp.h>
}

namespace
{

class Cadence : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        linux24::boot(linux24::BootOptions{});
        lowspeedCountry.reset();
    }
    void TearDown() override { linux24::shutdown(); }
};

// Gain (dB) of the filter at f, from a sine run through the filter object.
double gainDb(const double *feedForward, int nb, const double *feedback, int na, double f)
{
    IIR_FILTER *flt = _iir_filter_create(nullptr, nb, na, feedForward, feedback);
    const int settle = 16000, measure = 8000;
    std::vector<float> x(settle + measure);
    double in = 0, out = 0;
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * f * i / 8000));
    std::vector<float> y = x;
    _iir_filter_progress(flt, static_cast<int>(y.size()), y.data());
    for (size_t i = settle; i < x.size(); ++i) {
        in += double(x[i]) * x[i];
        out += double(y[i]) * y[i];
    }
    _iir_filter_delete(flt);
    return 10 * std::log10(out / in);
}

TEST_F(Cadence, BandPassesAreThreeDecibelsDownAtTheirEdgesAndTwentyAnOctaveOut)
{
    const double bands[4][2] = {{350, 600}, {276, 504}, {450, 630}, {100, 550}};
    const struct {
        const double *a, *b;
        int row, rows;
        int bandOf[7];
    } sets[] = {
        {ToneiirBandFeedback, ToneiirBandFeedForward, TONEIIR_BAND_ROW, 4, {0, 1, 2, 3}},
        {ToneiirChebyshevFeedback,
         ToneiirChebyshevFeedForward,
         TONEIIR_CHEBYSHEV_ROW,
         7,
         {0, 1, 2, 3, 0, 2, 3}},
    };
    for (const auto &s : sets) {
        for (int r = 0; r < s.rows; ++r) {
            const double lo = bands[s.bandOf[r]][0], hi = bands[s.bandOf[r]][1];
            SCOPED_TRACE(testing::Message()
                         << "row " << r << " of " << s.row << ": " << lo << "-" << hi);
            const double *a = s.a + r * s.row, *b = s.b + r * s.row;
            const int na = s.row - 1, nb = s.row;
            EXPECT_NEAR(-3.0, gainDb(b, nb, a, na, lo), 0.3);
            EXPECT_NEAR(-3.0, gainDb(b, nb, a, na, hi), 0.3);
            EXPECT_NEAR(0.0, gainDb(b, nb, a, na, std::sqrt(lo * hi)), 1.0);
            EXPECT_LT(gainDb(b, nb, a, na, lo / 2), -20.0);
            EXPECT_LT(gainDb(b, nb, a, na, hi * 2), -20.0);
        }
    }
    // The noise filter: a low-pass, 3 dB down at 1000 Hz.
    EXPECT_NEAR(0.0, gainDb(CallprogNoiseFeedForward, 15, CallprogNoiseFeedback, 15, 440), 0.1);
    EXPECT_NEAR(-3.0, gainDb(CallprogNoiseFeedForward, 15, CallprogNoiseFeedback, 15, 1000), 0.3);
    EXPECT_LT(gainDb(CallprogNoiseFeedForward, 15, CallprogNoiseFeedback, 15, 2000), -20.0);
}

// Frame answers of a detector for a run of samples.
std::vector<int> frameAnswers(TONEIIR *t, const std::vector<float> &x)
{
    std::vector<int> out;
    for (float v : x) {
        const int r = toneiir_progress(t, v);
        if (r != TONEIIR_FRAME_OPEN)
            out.push_back(r);
    }
    return out;
}

std::vector<float> sine(double f, double amplitude, int n)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] =
            static_cast<float>(amplitude * std::sin(2 * M_PI * f * i / 8000));
    return x;
}

TEST_F(Cadence, FilterCountsAreCutTo25)
{
    // Forty coefficients each: the object keeps 25 of them (b0 = 1 and
    // zeros: it passes the samples as they are).
    std::vector<double> b(41, 0.0), a(41, 0.0);
    b[0] = 1;
    a[0] = 1;
    a[30] = 0.5; // beyond the 25 kept
    IIR_FILTER *f = _iir_filter_create(nullptr, 40, 40, b.data(), a.data());
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(25, f->feedForwardCount);
    EXPECT_EQ(25, f->feedbackCount);
    std::vector<float> x = sine(440, 0.5, 400), y = x;
    _iir_filter_progress(f, static_cast<int>(y.size()), y.data());
    EXPECT_EQ(x, y);
    _iir_filter_delete(f);
    TONEIIR_CONFIG cfg = TONEIIR_CFG;
    cfg.feedbackCount = cfg.feedForwardCount = 99;
    cfg.feedback = a.data();
    cfg.feedForward = b.data();
    TONEIIR *t = toneiir_create(nullptr, &cfg);
    EXPECT_EQ(25, t->filter.feedbackCount);
    EXPECT_EQ(25, t->filter.feedForwardCount);
    toneiir_delete(t);
}

TEST_F(Cadence, FrameDetectorRules)
{
    // A steady tone counts from the second frame (the first has nothing
    // to be stable against); the default wants 2200 ms: 35 frames of 500
    // samples, answered 2 from the 36th tone frame.
    TONEIIR *t = toneiir_create(nullptr, nullptr);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(35, t->minFrames);
    std::vector<int> a = frameAnswers(t, sine(440, 0.1, 40 * 500));
    ASSERT_EQ(40u, a.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(i >= 36 ? TONEIIR_TONE : TONEIIR_NO_TONE, a[i]) << i;
    toneiir_delete(t);

    // Out of band, or too weak: never.
    for (const auto &c : {std::make_pair(1200.0, 0.1), std::make_pair(440.0, 0.003)}) {
        t = toneiir_create(nullptr, nullptr);
        a = frameAnswers(t, sine(c.first, c.second, 40 * 500));
        for (int v : a)
            EXPECT_EQ(TONEIIR_NO_TONE, v);
        toneiir_delete(t);
    }

    // Gaps: without the keep-counting flag a gap restarts the count unless
    // a run of more than four tone frames bridges one frame; with the flag
    // nothing restarts it.
    TONEIIR_CONFIG cfg = TONEIIR_CFG;
    cfg.minToneMs = 500; // 8 frames
    for (int keep : {0, 1}) {
        SCOPED_TRACE(keep);
        cfg.keepCounting = keep;
        t = toneiir_create(nullptr, &cfg);
        std::vector<float> x = sine(440, 0.1, 6 * 500);
        x.resize(x.size() + 2 * 500, 0.0f); // two frames of silence
        const std::vector<float> more = sine(440, 0.1, 8 * 500);
        x.insert(x.end(), more.begin(), more.end());
        a = frameAnswers(t, x);
        // Tone frames 2..6 (five), gap 7 (bridged: six) and 8 (restart
        // without the flag), the first tone frame after the gap fails the
        // stability test.
        int first = -1;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] == TONEIIR_TONE && first < 0)
                first = static_cast<int>(i);
        EXPECT_EQ(keep ? 11 : -1, first);
        toneiir_delete(t);
    }
}

// spandsp's tone generator: two tones at dBm0 levels, on/off in ms.
std::vector<float> plan(int f1, int f2, int level, int on, int off, int ms)
{
    tone_gen_descriptor_t *desc =
        tone_gen_descriptor_init(nullptr, f1, level, f2, level, on, off, 0, 0, 1);
    tone_gen_state_t *gen = tone_gen_init(nullptr, desc);
    std::vector<int16_t> s(static_cast<size_t>(ms) * 8);
    tone_gen(gen, s.data(), static_cast<int>(s.size()));
    tone_gen_free(gen);
    tone_gen_descriptor_free(desc);
    std::vector<float> lead(4000, 0.0f); // half a second of silence first
    for (int16_t v : s)
        lead.push_back(v / 32767.0f);
    return lead;
}

struct Answer {
    int value;
    double seconds; // into the tone, after the lead
};

std::vector<Answer> answers(const char *type, const std::vector<float> &x, size_t maxAnswers = 3)
{
    CADENCE_CONFIG cfg{};
    std::strcpy(cfg.type, type);
    CADENCE *c = cadence_create(nullptr, &cfg, 0);
    std::vector<Answer> out;
    for (size_t i = 0; c && i < x.size() && out.size() < maxAnswers; ++i) {
        const int r = cadence_progress(c, x[i]);
        if (r != CADENCE_NOTHING)
            out.push_back({r, (static_cast<double>(i) - 4000) / 8000});
    }
    cadence_delete(c);
    return out;
}

TEST_F(Cadence, TheUsPlansTonesOnTheUsValues)
{
    // Busy and reorder: 480 + 620 Hz at -24 dBm0, recognised at the end of
    // the fourth burst (the country's cycle count).
    auto a = answers("BUSY", plan(480, 620, -24, 500, 500, 6000), 1);
    ASSERT_EQ(1u, a.size());
    EXPECT_EQ(CADENCE_RECOGNISED, a[0].value);
    EXPECT_NEAR(3.5, a[0].seconds, 0.05);
    a = answers("BUSY", plan(480, 620, -24, 250, 250, 6000), 1);
    ASSERT_EQ(1u, a.size());
    EXPECT_EQ(CADENCE_RECOGNISED, a[0].value);
    EXPECT_NEAR(1.75, a[0].seconds, 0.05);
    // Ringback's two seconds on are no busy cadence, and its four seconds
    // off clear every list: the detector gives up when the tenth list
    // starts, within the tenth burst (the 40 Hz beat of its two tones can
    // break a burst into more than one list).
    a = answers("BUSY", plan(440, 480, -19, 2000, 4000, 62000), 1);
    ASSERT_EQ(1u, a.size());
    EXPECT_EQ(CADENCE_GAVE_UP, a[0].value);
    EXPECT_GT(a[0].seconds, 9 * 6);
    EXPECT_LT(a[0].seconds, 9 * 6 + 2.1);
    // Dial tone, continuous: once its validation time (2.5 s) has passed,
    // every frame; it is no busy tone.
    const auto dial = plan(350, 440, -13, 10000, 0, 5000);
    a = answers("DIAL", dial, 3);
    ASSERT_EQ(3u, a.size());
    for (const Answer &v : a)
        EXPECT_EQ(CADENCE_RECOGNISED, v.value);
    EXPECT_GT(a[0].seconds, 2.5);
    EXPECT_LT(a[0].seconds, 2.5 + 3 * 666 / 8000.0);
    EXPECT_NEAR(666 / 8000.0, a[1].seconds - a[0].seconds, 1e-3);
    EXPECT_TRUE(answers("BUSY", dial).empty());
    // Silence: nothing.
    EXPECT_TRUE(answers("DIAL", std::vector<float>(40000, 0.0f)).empty());
}

TEST_F(Cadence, CountryValuesAndTheirClamps)
{
    const auto busy = plan(480, 620, -24, 500, 500, 8000);
    struct Case {
        const char *what;
        void (*set)(LowspeedCountryFake &);
        double seconds; // of the first answer 1; 0: none
    };
    const Case cases[] = {
        {"loose matching", [](LowspeedCountryFake &c) { c.busyLoose = 1; }, 3.5},
        {"six cycles", [](LowspeedCountryFake &c) { c.busyCycles = 6; }, 5.5},
        // Fewer than two cycles count as two; strict matching still wants
        // three tones to compare.
        {"no cycle count", [](LowspeedCountryFake &c) { c.busyCycles = 0; }, 2.5},
        {"too many cycles", [](LowspeedCountryFake &c) { c.busyCycles = 200; }, 0},
        // Limits that exclude half a second; a zero limit brings the
        // defaults (0.2 … 0.55 s) back.
        {"short limits", [](LowspeedCountryFake &c) { c.maxBusyOn = c.maxBusyOff = 40; }, 0},
        {"no limits", [](LowspeedCountryFake &c) { c.maxBusyOn = c.maxBusyOff = 0; }, 3.5},
        // A threshold 20 dB up (T = 23: g = about 10) hides a -24 dBm0 tone.
        {"higher threshold", [](LowspeedCountryFake &c) { c.dialToneDetectionThreshold = 23; }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        lowspeedCountry.reset();
        c.set(lowspeedCountry);
        const auto a = answers("BUSY", busy, 1);
        if (c.seconds == 0) {
            EXPECT_TRUE(a.empty() || a[0].value != CADENCE_RECOGNISED);
        } else {
            ASSERT_EQ(1u, a.size());
            EXPECT_EQ(CADENCE_RECOGNISED, a[0].value);
            EXPECT_NEAR(c.seconds, a[0].seconds, 0.05);
        }
    }
    // A frame length of 0 is the default's 666 samples.
    lowspeedCountry.reset();
    lowspeedCountry.callProgressBufferLength = 0;
    const auto a = answers("DIAL", plan(350, 440, -13, 10000, 0, 4000), 2);
    ASSERT_EQ(2u, a.size());
    EXPECT_NEAR(666 / 8000.0, a[1].seconds - a[0].seconds, 1e-3);
    // Unknown types make no detector.
    CADENCE_CONFIG cfg{};
    std::strcpy(cfg.type, "RING");
    EXPECT_EQ(nullptr, cadence_create(nullptr, &cfg, 0));
    EXPECT_EQ(nullptr, cadence_create(nullptr, nullptr, 0));
}

TEST_F(Cadence, ResetStartsTheListsAgain)
{
    CADENCE_CONFIG cfg{};
    std::strcpy(cfg.type, "BUSY");
    CADENCE *c = cadence_create(nullptr, &cfg, 0);
    const auto ring = plan(440, 480, -19, 2000, 4000, 62000);
    int last = 0;
    for (float v : ring)
        if (int r = cadence_progress(c, v))
            last = r;
    EXPECT_EQ(CADENCE_GAVE_UP, last);
    cadence_reset(c);
    const auto busy = plan(480, 620, -24, 500, 500, 6000);
    int first = 0;
    for (size_t i = 0; i < busy.size() && !first; ++i)
        first = cadence_progress(c, busy[i]);
    EXPECT_EQ(CADENCE_RECOGNISED, first);
    cadence_delete(c);
}

} // namespace
