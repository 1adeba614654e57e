// The echo canceller against a transmitter of the V.32 kind: 16-point
// symbols in two rings at 2400 baud on the 1800-Hz carrier, three samples
// per symbol at 7200 Hz, echoed through the G.168 echo-path models (near
// end, and far end behind the bulk delay, with or without a frequency
// offset).  The depth reached by LMS training and kept by block updates,
// the phase-roll loop, the switched-off cases, calls that end inside a
// symbol, the diagnostics capture and the set-up's failures.
#include "lowspeed/echo_canceller.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include <spandsp/g168models.h>

namespace
{

const double kPi = 3.14159265358979323846;
const int kSilent = 16; // a code whose point is zero in both rings
const int kGuard = 48;
const int kBlock = 144; // samples per call, 48 symbols

class EchoCanceller : public ::testing::Test
{
  protected:
    void SetUp() override { linux24::boot(linux24::BootOptions{}); }
    void TearDown() override { linux24::shutdown(); }
};

// Code (ring << 8) | (quadrant << 2) | j: the first quadrant's point j
// turned by quadrant quarter turns, scaled by the ring's scale.
struct Tables {
    float scale[2] = {0.25f, 0.15f};
    // Only entries 0 to 15 of each row are filled below; the rest keep this zero, which is what
    // makes kSilent a silent point.
    float imap[2 * ECC_POINTS_PER_ROW] = {};
    float qmap[2 * ECC_POINTS_PER_ROW] = {};
    float magnitude[2 * ECC_MAGNITUDES_PER_ROW] = {};
    float phase[2 * ECC_POINTS_PER_ROW] = {};
    float k1[2] = {0.02f, 0.005f};
    float k2[2] = {0.002f, 0.0005f};
    // Holds pointers into the arrays above, so a Tables object must stay in place and outlive the
    // use of its config. A copy's config would still point at the original's arrays.
    ECC_CONFIG config;
    Tables(int nearLength = 40, int farLength = 40)
    {
        const std::complex<double> base[4] = {{1, 1}, {3, 1}, {1, 3}, {3, 3}};
        for (int ring = 0; ring < 2; ++ring)
            for (int p = 0; p < 16; ++p) {
                // Example: p = 6 is point 2, (1, 3), in quadrant 1, and one quarter turn makes it
                // (-3, 1).
                const std::complex<double> v =
                    base[p & 3] * std::pow(std::complex<double>(0, 1), p >> 2);
                imap[ring * ECC_POINTS_PER_ROW + p] = static_cast<float>(v.real());
                qmap[ring * ECC_POINTS_PER_ROW + p] = static_cast<float>(v.imag());
                // std::arg answers between -pi and pi; negative angles are moved up a full turn so
                // that the table runs from 0 to 2 pi.
                double a = std::arg(v);
                phase[ring * ECC_POINTS_PER_ROW + p] = static_cast<float>(a < 0 ? a + 2 * kPi : a);
                // A quarter turn does not change the length, so all four quadrants write the same
                // value for a given j. Unlike imap and qmap, this table includes the ring's scale:
                // ring 0, point 3 gives 0.25 * sqrt(18), about 1.06.
                magnitude[ring * ECC_MAGNITUDES_PER_ROW + (p & 3)] =
                    static_cast<float>(scale[ring] * std::abs(v));
            }
        config = ECC_CFG;
        config.nearLength = static_cast<int16_t>(nearLength);
        config.farLength = static_cast<int16_t>(farLength);
        config.scale = scale;
        config.imap = imap;
        config.qmap = qmap;
        config.magnitude = magnitude;
        config.phase = phase;
        config.k1 = k1;
        config.k2 = k2;
        config.initialCode = kSilent;
    }
    std::complex<double> point(int code) const
    {
        // Code 0x106 selects ring 1 and entry 6, which gives (-3, 1) * 0.15 = (-0.45, 0.15).
        const int ring = code >> 8, k = ring * ECC_POINTS_PER_ROW + (code & 0xFF);
        return std::complex<double>(imap[k], qmap[k]) * static_cast<double>(scale[ring]);
    }
};

double raisedCosine(double t) // t in symbols, roll-off 0.25
{
    const double a = 0.25;
    if (std::fabs(t) < 1e-9)
        return 1;
    // At t = 2 or -2 the general formula divides by 1 - 4 * 0.0625 * 4 = 0, so the limit is used.
    // The pulse loop in Line does land there, at m = 6 and m = 18.
    if (std::fabs(std::fabs(t) - 1 / (2 * a)) < 1e-9)
        return kPi / 4 * std::sin(kPi * t) / (kPi * t);
    return std::sin(kPi * t) / (kPi * t) * std::cos(kPi * a * t) / (1 - 4 * a * a * t * t);
}

std::vector<double> model(const int32_t *coefficients, size_t n, double gain)
{
    std::vector<double> h(n);
    for (size_t i = 0; i < n; ++i)
        h[i] = coefficients[i] * gain;
    return h;
}

struct Echo {
    std::vector<double> nearPath, farPath;
    int farDelay = 0;     // symbols after the near echo
    double farOffset = 0; // Hz
    double noise = 0.002; // RMS, about 45 dB below the echo
};

// Random codes from both rings (symbol 0 silent), and the echoes they
// make: symbol t's passband pulse starts at sample 3t.
struct Line {
    std::vector<int> codes;
    std::vector<float> echo;
    Line(const Tables &t, const Echo &echo, int symbols, unsigned seed)
    {
        std::mt19937 random(seed);
        codes.push_back(kSilent);
        for (int k = 1; k < symbols; ++k)
            codes.push_back(static_cast<int>(((random() & 1) << 8) | (random() & 15)));
        const int n = 3 * symbols;
        std::vector<std::complex<double>> tx(n);
        for (int k = 0; k < symbols; ++k) {
            const std::complex<double> b = t.point(codes[k]);
            // The pulse covers 25 samples and peaks at m = 12, four symbols after its start. The
            // carrier advances 1800/7200 of a turn, a quarter turn, per sample. Its phase is
            // counted from the start of each symbol, so equal codes give equal pulses wherever
            // they stand in the line.
            for (int m = 0; m <= 24 && 3 * k + m < n; ++m)
                tx[3 * k + m] += b * raisedCosine((m - 12) / 3.0) * std::polar(1.0, kPi / 2 * m);
        }
        this->echo.assign(n, 0);
        std::normal_distribution<double> gauss(0, echo.noise);
        for (int i = 0; i < n; ++i) {
            std::complex<double> near = 0, far = 0;
            for (size_t m = 0; m < echo.nearPath.size() && m <= static_cast<size_t>(i); ++m)
                near += echo.nearPath[m] * tx[i - m];
            // Negative until the far echo arrives. The comparison below is made in int for that
            // reason: with j below zero the loop adds nothing, where an unsigned comparison would
            // run and index before the start of tx.
            const int j = i - 3 * echo.farDelay;
            for (size_t m = 0; m < echo.farPath.size() && static_cast<int>(m) <= j; ++m)
                far += echo.farPath[m] * tx[j - m];
            // The offset turns the far echo steadily with the sample time; 0.5 Hz makes half a
            // turn in 7200 samples. The near echo is left unturned.
            far *= std::polar(1.0, 2 * kPi * echo.farOffset * i / 7200);
            this->echo[i] = static_cast<float>(near.real() + far.real() + gauss(random));
        }
    }
};

// Feeds the line to the canceller in calls of `sizes` samples (cycled),
// writing each code ahead of the near-end reader as the pump does; answers
// the residual.
struct Feed {
    ECC &e;
    const Line &line;
    int completed = 0; // symbols
    // Starts at 1 because symbol 0 is kSilent, the same code the history is filled with at set-up.
    int written = 1;   // next symbol to write
    size_t at = 0;     // samples
    std::vector<float> out;
    Feed(ECC &e, const Line &line) : e(e), line(line) {}
    void until(size_t end, std::vector<int> sizes = {kBlock})
    {
        for (size_t c = 0; at < end; ++c) {
            // The last call is cut short so that the feed stops exactly at `end`, whatever the
            // sizes.
            const int n = static_cast<int>(std::min<size_t>(sizes[c % sizes.size()], end - at));
            // A call starting inside a symbol can complete one more than n / 3, and the margin of
            // 2 covers that. It also ensures that a one-sample call finds the next symbol already
            // written.
            const int ahead = completed + n / 3 + 2;
            for (; written < ahead && written < static_cast<int>(line.codes.size()); ++written) {
                // The history is filled towards lower indices: symbol completed + 1 goes to
                // nearRead, the one after it just below. The double remainder wraps negative
                // indices: with nearRead 0 and a length of 528, the third symbol ahead goes to -2,
                // which becomes 526.
                int k = e.nearRead - (written - completed - 1);
                k = ((k % e.historyLength) + e.historyLength) % e.historyLength;
                e.history[k] = static_cast<int16_t>(line.codes[written]);
            }
            std::vector<float> x(line.echo.begin() + at, line.echo.begin() + at + n);
            // ECC_cancel overwrites x with the residual, so the samples are a copy and line.echo
            // stays intact for depth(). Its return value, the symbols completed, keeps the writer
            // above in step.
            completed += ECC_cancel(&e, x.data(), n);
            out.insert(out.end(), x.begin(), x.end());
            at += n;
        }
    }
    // Echo over residual power of the last `samples`, in dB.
    double depth(size_t samples) const
    {
        // The echo power includes the added noise, which the canceller cannot predict, so the
        // noise level limits the depth that can be reached.
        double pe = 0, pr = 0;
        for (size_t i = at - samples; i < at; ++i) {
            pe += static_cast<double>(line.echo[i]) * line.echo[i];
            pr += static_cast<double>(out[i]) * out[i];
        }
        return 10 * std::log10(pe / pr);
    }
};

Echo g168Echo(int delay)
{
    Echo echo;
    echo.nearPath =
        model(line_model_d2_coeffs, sizeof line_model_d2_coeffs / 4, LINE_MODEL_D2_GAIN);
    echo.farPath =
        model(line_model_d3_coeffs, sizeof line_model_d3_coeffs / 4, 0.3 * LINE_MODEL_D3_GAIN);
    // The guard is added here because the canceller's far-end reader also trails the near-end one
    // by delay plus guard; without it the echo would arrive 48 symbols too early for the far taps.
    echo.farDelay = delay + kGuard;
    return echo;
}

void start(ECC &e, const Tables &t, int delay)
{
    // Clears all pointers and state, so an ECC that still owns arrays must go through ECC_free
    // first. The delay and guard are set before ECC_init because the history length is computed
    // from them.
    e = ECC{};
    e.delay = static_cast<int16_t>(delay);
    e.guard = kGuard;
    ASSERT_EQ(ECC_init(&e, &t.config, 0), 1);
}

TEST_F(EchoCanceller, LmsTrainingCancelsTheNearAndFarEchoesAndBlockUpdatesKeepThemDown)
{
    for (int delay : {0, 100, 300}) {
        SCOPED_TRACE(delay);
        Tables t;
        ECC e;
        start(e, t, delay);
        EXPECT_EQ(e.historyLength, delay + kGuard + 480);
        const Line line(t, g168Echo(delay), 9600, 7);
        Feed run(e, line);
        e.nearAdapt = e.farAdapt = 1;
        run.until(3 * 4800);
        EXPECT_GT(run.depth(3 * 480), 30);
        // Block updates start from the coefficients that 4800 symbols of LMS have trained. The
        // second depth is measured over the last 2400 of another 4800 symbols, long enough to show
        // a slow loss.
        e.blockMode = 1;
        run.until(3 * 9600);
        EXPECT_GT(run.depth(3 * 2400), 30);
        // A ratio of 1000 is 30 dB, the same bar as depth(), but read from the canceller's own
        // energy measures.
        EXPECT_GT(e.inputEnergy / e.residualEnergy, 1000);
        ECC_free(&e);
    }
}

TEST_F(EchoCanceller, PhaseRollLoopFollowsAFarEchoFrequencyOffset)
{
    for (double offset : {0.5, -0.5}) { // Hz
        SCOPED_TRACE(offset);
        Tables t;
        ECC e;
        start(e, t, 100);
        Echo echo = g168Echo(100);
        echo.farOffset = offset;
        const Line line(t, echo, 24000, 9);
        Feed run(e, line);
        e.nearAdapt = e.farAdapt = e.rollOn = 1;
        run.until(3 * 4800);
        e.blockMode = 1;
        run.until(3 * 24000);
        EXPECT_GT(run.depth(3 * 2400), 30);
        // The frequency is in radians per roll period. Dividing by rollPeriod gives radians per
        // symbol, 2400 symbols a second give radians per second, and 2 pi turns that into Hz. With
        // a period of 8, a value of 0.01047 reads as 0.5 Hz.
        const double hz = e.frequency / e.rollPeriod * 2400 / (2 * kPi);
        EXPECT_NEAR(hz, offset, 0.05);
        ECC_free(&e);
    }
    // Without the loop the drifting far echo is barely cancelled.
    Tables t;
    ECC e;
    start(e, t, 100);
    Echo echo = g168Echo(100);
    echo.farOffset = 0.5;
    const Line line(t, echo, 4800, 9);
    Feed run(e, line);
    e.nearAdapt = e.farAdapt = 1;
    // At 0.5 Hz these two seconds turn the far echo through a full circle, so no fixed set of far
    // coefficients fits the whole run.
    run.until(3 * 4800);
    EXPECT_LT(run.depth(3 * 480), 20);
    ECC_free(&e);
}

// A direct double-precision estimate of sample phase p with the lines as
// they stand.
double estimate(const ECC &e, int p)
{
    const int Nn = e.cfg.nearLength, Nf = e.cfg.farLength;
    // Each sample phase has its own row, laid out as near I, near Q, far I, far Q. With 40 and 40
    // taps these start at 0, 40, 80 and 120.
    const float *c = e.coefficients[p];
    double sum = 0;
    for (int k = 0; k < Nn; ++k) {
        // Tap k looks k symbols back from the newest entry at nearPos, wrapping round a ring as
        // long as the tap count.
        const int j = ((e.nearPos - k) % Nn + Nn) % Nn;
        sum += static_cast<double>(c[k]) * e.nearI[j] + static_cast<double>(c[Nn + k]) * e.nearQ[j];
    }
    for (int k = 0; k < Nf; ++k) {
        const int j = ((e.farPos - k) % Nf + Nf) % Nf;
        sum += static_cast<double>(c[2 * Nn + k]) * e.farI[j] +
               static_cast<double>(c[2 * Nn + Nf + k]) * e.farQ[j];
    }
    return sum;
}

TEST_F(EchoCanceller, WithAdaptationOffTheOutputIsTheInputLessTheFixedEstimate)
{
    Tables t;
    ECC e;
    start(e, t, 20);
    const Line line(t, g168Echo(20), 2000, 3);
    Feed run(e, line);
    e.nearAdapt = e.farAdapt = 1;
    run.until(3 * 1000);
    e.nearAdapt = e.farAdapt = 0;
    std::vector<std::vector<float>> before;
    for (float *c : e.coefficients)
        before.emplace_back(c, c + 160);
    for (int s = 0; s < 300; ++s) {
        // Must be computed before until(), which advances the sample position and the phase and
        // may move the delay lines.
        const double expected = line.echo[run.at] - estimate(e, e.phase);
        run.until(run.at + 1, {1});
        ASSERT_NEAR(run.out.back(), expected, 1e-5) << s;
    }
    // Exact equality is intended: with both adapt flags off not one bit of the coefficients may
    // change.
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(std::vector<float>(e.coefficients[p], e.coefficients[p] + 160), before[p]);
    ECC_free(&e);
}

TEST_F(EchoCanceller, WithoutNearTapsOnlyTheFarEndCancellerRuns)
{
    Tables t(0, 40);
    ECC e;
    start(e, t, 60);
    Echo echo = g168Echo(60);
    echo.nearPath.clear();
    const Line line(t, echo, 4800, 5);
    Feed run(e, line);
    e.nearAdapt = e.farAdapt = 1;
    run.until(3 * 4800);
    EXPECT_GT(run.depth(3 * 480), 30);
    // With no near taps the step size is one over the 40 far taps.
    EXPECT_FLOAT_EQ(e.mu, 1.0f / 40);
    int32_t points[2 * ECC_CAPTURE];
    EXPECT_EQ(STRM_VXX_DP_GetEcho(points, ECC_CAPTURE), 0); // no near-end coefficients
    ECC_free(&e);
}

TEST_F(EchoCanceller, CallsEndingInsideASymbolKeepTheSamplePhase)
{
    Tables t;
    const Line line(t, g168Echo(30), 1200, 11);
    ECC whole, split;
    start(whole, t, 30);
    start(split, t, 30);
    Feed a(whole, line), b(split, line);
    for (ECC *e : {&whole, &split}) {
        e->nearAdapt = e->farAdapt = e->rollOn = 1;
    }
    a.until(3 * 600);
    // These sizes add up to 67 and are cycled, so calls begin and end at varying sample phases.
    b.until(3 * 600, {7, 1, 13, 2, 44});
    // Compared bit for bit: how the input is cut into calls must not alter a single operation on
    // it.
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(b.completed, 600);
    float x[4] = {0, 0, 0, 0};
    // Four samples complete one symbol and leave one sample over, so the phase is 1; two more
    // complete the next symbol and bring it back to 0.
    EXPECT_EQ(ECC_cancel(&split, x, 4), 1);
    EXPECT_EQ(split.phase, 1);
    EXPECT_EQ(ECC_cancel(&split, x, 2), 1);
    EXPECT_EQ(split.phase, 0);
    ECC_free(&whole);
    ECC_free(&split);
}

TEST_F(EchoCanceller, TheCaptureHoldsTheNearEndCoefficientsUntilRead)
{
    Tables t;
    ECC e;
    start(e, t, 10);
    const Line line(t, g168Echo(10), 600, 2);
    Feed run(e, line);
    e.nearAdapt = 1;
    run.until(3 * 600);
    float none[1];
    // A call with no samples can still fill the capture, and it leaves the coefficients as they
    // are.
    ECC_cancel(&e, none, 0);
    int32_t points[2 * ECC_CAPTURE];
    EXPECT_EQ(STRM_VXX_DP_GetEcho(points, 100), 100);
    // One read empties the capture, even when it asked for fewer points than were held.
    EXPECT_EQ(STRM_VXX_DP_GetEcho(points, 100), 0);
    // Captures again after the last adaptation, so the points can be compared with the
    // coefficients as they now stand.
    ECC_cancel(&e, none, 0);
    EXPECT_EQ(STRM_VXX_DP_GetEcho(points, 1000), ECC_CAPTURE);
    for (int k : {0, 1, 5, 239}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(points[2 * k], 200 * k - 24000);
        // The points interleave the three sample phases: point 239 is phase 2, coefficient 79, the
        // last near Q tap of 40.
        const double c = e.coefficients[k % 3][k / 3];
        // The value is in millionths, raised by 500 and cut towards zero: a coefficient of -0.0006
        // gives -100.
        EXPECT_EQ(points[2 * k + 1], static_cast<int32_t>(std::trunc(1e6 * c + 500)));
    }
    ECC_free(&e);
}

TEST_F(EchoCanceller, SetUpRefusesBadConfigurationsAndLongerHistoryThanAllocated)
{
    ECC e{};
    e.delay = 0;
    e.guard = kGuard;
    ASSERT_EQ(ECC_init(&e, nullptr, 0), 1);
    EXPECT_EQ(e.historyLength, 528);
    EXPECT_FLOAT_EQ(e.mu, 1.0f / 44);
    EXPECT_EQ(e.spare, 1);
    EXPECT_EQ(e.nearRead, 0);
    EXPECT_EQ(e.farRead, kGuard);
    EXPECT_EQ(e.decimationCount, 1);
    EXPECT_EQ(e.errorCount, 17);
    float x[30] = {};
    x[0] = 1;
    EXPECT_EQ(ECC_cancel(&e, x, 30), 10); // no tables: no estimate, and no fault
    EXPECT_EQ(x[0], 1);
    ECC_free(&e);

    Tables t;
    start(e, t, 200);
    e.history[5] = 3;
    // The arrays were allocated for 200 + 48 + 480 = 728 symbols and this delay needs 729. The
    // refusal must leave the old length and contents in place.
    e.delay = 201; // a longer history than was allocated
    EXPECT_EQ(ECC_init(&e, &t.config, ECC_KEEP_ARRAYS), 0);
    EXPECT_EQ(e.historyLength, 728);
    EXPECT_EQ(e.history[5], 3);
    ECC_CONFIG longer = t.config;
    longer.farLength = 41;
    // A delay that fits, so that the next refusal can only come from the 41 far taps.
    e.delay = 100;
    EXPECT_EQ(ECC_init(&e, &longer, ECC_KEEP_ARRAYS), 0);
    EXPECT_EQ(ECC_init(&e, &t.config, ECC_KEEP_ARRAYS), 1); // shorter: kept arrays
    EXPECT_EQ(e.historyLength, 628);
    // The near-end reader starts `delay` places before index 0 round the ring: 628 - 100 = 528.
    // Keeping the arrays does not keep the codes, since the history is filled with the initial
    // code again.
    EXPECT_EQ(e.nearRead, 528);
    EXPECT_EQ(e.history[5], kSilent);
    ECC_free(&e);

    struct Bad {
        int16_t nearLength, farLength, blockLength, rollPeriod, decimation, delay;
    } const bad[] = {{-1, 4, 64, 8, 4, 0}, {0, 0, 64, 8, 4, 0},  {40, 4, 0, 8, 4, 0},
                     {40, 4, 64, 0, 4, 0}, {40, 4, 64, 8, 0, 0}, {40, 4, 64, 8, 4, -1}};
    // Each row breaks one rule: a negative length, no taps at all, a zero block, roll period or
    // decimation, and a negative delay.
    for (const Bad &b : bad) {
        ECC_CONFIG c = ECC_CFG;
        c.nearLength = b.nearLength;
        c.farLength = b.farLength;
        c.blockLength = b.blockLength;
        c.rollPeriod = b.rollPeriod;
        c.decimation = b.decimation;
        e = ECC{};
        e.delay = b.delay;
        e.guard = kGuard;
        EXPECT_EQ(ECC_init(&e, &c, 0), 0) << b.nearLength << " " << b.delay;
    }
    // Fails a different allocation of the set-up on each pass. A failed ECC_init must leave null
    // pointers behind, as no ECC_free follows here.
    for (unsigned skip = 0; skip < 17; ++skip) {
        e = ECC{};
        e.guard = kGuard;
        linux24::fail_allocations(1, skip);
        EXPECT_EQ(ECC_init(&e, nullptr, 0), 0) << skip;
        linux24::fail_allocations(0);
        EXPECT_EQ(e.history, nullptr);
        EXPECT_EQ(e.rollErrors, nullptr);
    }
}

} // namespace
