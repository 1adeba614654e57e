// Tones A and B: the correlator tables, the generator's levels and
// reversals, and the detector's reports on tones, silence and reversals.
#include "v34pump/phase2/v34_tones.h"

#include "v34pump/phase2/v34_phase2_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

const float kThreshold = 15e-4f; // the defaults' signal threshold

long double hamming(int n)
{
    return 0.54L - 0.46L * std::cos(2 * 3.14159265358979323846264338327950288L * n / 99);
}

p2_tones_t receiver(int answerer, int mode = 3)
{
    p2_tones_t t{};
    t.is_answerer = answerer;
    t.signal_threshold = kThreshold;
    Init_AB_receive(&t, mode);
    return t;
}

// The reports of the analysis steps (every fourth sample) for `x`.
std::vector<int> reports(p2_tones_t &t, const std::vector<float> &x)
{
    std::vector<int> r;
    for (float v : x) {
        int report = -1, delay = 0;
        AB_receive(&t, v, &delay, &report);
        if (report != P2_TONE_BUSY)
            r.push_back(report);
        if (report == P2_TONE_REVERSAL) {
            EXPECT_EQ(P2_AB_REVERSAL_DELAY, delay);
        }
    }
    return r;
}

// The remote's tone: B from a call modem, A from an answer modem; a
// reversal at each sample listed.
std::vector<float> tone(int caller, int n, float gain, std::vector<int> reversals = {})
{
    p2_tones_t t{};
    t.is_answerer = !caller;
    Init_AB_transmit(&t);
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        bool reverse = false;
        for (int at : reversals)
            reverse = reverse || at == i;
        AB_transmit(&t, &x[i], reverse ? 1 : 0);
        x[i] *= gain;
    }
    return x;
}

} // namespace

TEST(Tones, TheCorrelatorsAreWindowedToneTablesAndReverseInPlace)
{
    const struct {
        const float *c, *s;
        int hz;
    } tables[] = {{L1200c, L1200s, 1200},
                  {L900c, L900s, 900},
                  {L1500c, L1500s, 1500},
                  {L2400c, L2400s, 2400},
                  {L2700c, L2700s, 2700}};
    for (int n = 0; n < 100; ++n) {
        EXPECT_FLOAT_EQ(static_cast<float>(hamming(n)), AB_low[n]);
        for (const auto &t : tables) {
            const long double w = 2 * 3.14159265358979323846264338327950288L * t.hz * n / 8000;
            EXPECT_FLOAT_EQ(static_cast<float>(std::cos(w) * hamming(n)), t.c[n]) << t.hz;
            EXPECT_FLOAT_EQ(static_cast<float>(std::sin(w) * hamming(n)), t.s[n]) << t.hz;
        }
    }
    const float first = L1200s[1], last = L1200s[99], kept = L1500s[1];
    revers_ab_filters();
    EXPECT_EQ(first, L1200s[98]);
    EXPECT_EQ(last, L1200s[0]);
    EXPECT_EQ(kept, L1500s[1]);
    revers_ab_filters();
    EXPECT_EQ(first, L1200s[1]);
}

TEST(Tones, TheGeneratorsLevelsAndADoubleReversal)
{
    for (int caller : {1, 0}) {
        const std::vector<float> x = tone(caller, 8000, 1);
        double p = 0;
        for (float v : x)
            p += v * v;
        // B: 1.414 peak; A: 1.2602275 with the guard at 0.63160552.
        const double want =
            caller ? 1.414 * 1.414 / 2 : (1.2602275 * 1.2602275 + 0.63160552 * 0.63160552) / 2;
        EXPECT_NEAR(want, p / 8000, 0.01) << caller;
        // Two reversals in a row: no net change of phase.
        const std::vector<float> twice = tone(caller, 400, 1, {100, 101});
        for (int i = 102; i < 400; ++i)
            ASSERT_NEAR(x[i], twice[i], 0.01f) << caller << " " << i;
        // One reversal turns tone B over.
        if (caller) {
            const std::vector<float> once = tone(caller, 400, 1, {100});
            for (int i = 101; i < 400; ++i)
                ASSERT_NEAR(-x[i], once[i], 0.01f) << i;
        }
    }
}

TEST(Tones, SilenceFillsTheHistoriesThenReadsAsNoTone)
{
    for (int answerer : {1, 0}) {
        p2_tones_t t = receiver(answerer);
        const std::vector<int> r = reports(t, std::vector<float>(80, 0.0f));
        ASSERT_EQ(20u, r.size());
        for (int k = 0; k < 20; ++k)
            EXPECT_EQ(k < 9 ? P2_TONE_FILLING : P2_TONE_ABSENT, r[k]) << answerer << " " << k;
    }
}

TEST(Tones, ATonePassesOnlyAboveTheThreshold)
{
    for (int answerer : {1, 0}) {
        for (float gain : {1.0f, 0.05f, 0.005f}) {
            p2_tones_t t = receiver(answerer);
            const std::vector<int> r = reports(t, tone(answerer, 2000, gain));
            int present = 0;
            for (size_t k = 30; k < r.size(); ++k)
                present += r[k] == P2_TONE_PRESENT;
            if (gain > 0.01f)
                EXPECT_EQ(static_cast<int>(r.size()) - 30, present) << answerer << " " << gain;
            else
                EXPECT_EQ(0, present) << answerer << " " << gain;
        }
    }
}

TEST(Tones, AReversalIsReportedAfterItsDelayOnlyWhileATonePlays)
{
    for (int answerer : {1, 0}) {
        p2_tones_t t = receiver(answerer);
        const std::vector<int> r = reports(t, tone(answerer, 4000, 1, {2000}));
        int first = -1, count = 0;
        for (size_t k = 0; k < r.size(); ++k)
            if (r[k] == P2_TONE_REVERSAL) {
                count += 1;
                if (first < 0)
                    first = static_cast<int>(k);
            }
        // Seen within the correlator's window of the reversal, and only
        // while the entry 49 steps older precedes it.
        ASSERT_GE(first, 0) << answerer;
        EXPECT_GE(first, 2000 / 4 - 30) << answerer;
        EXPECT_LE(first, 2000 / 4 + 30) << answerer;
        EXPECT_LT(count, 60) << answerer;
        // A tone, silence, then one too weak to pass with a reversal: the
        // call modem cleared its histories 20 steps after its tone went
        // and keeps them clear without a passing tone; the answer modem
        // keeps them while its reference band holds any energy.
        p2_tones_t c = receiver(answerer);
        std::vector<float> x = tone(answerer, 1000, 1);
        x.resize(2000, 0.0f);
        const std::vector<float> weak = tone(answerer, 1200, 0.004f, {600});
        x.insert(x.end(), weak.begin(), weak.end());
        const std::vector<int> q = reports(c, x);
        int late = 0;
        for (size_t k = 1000 / 4 + 40; k < q.size(); ++k)
            late += q[k] == P2_TONE_REVERSAL;
        if (answerer)
            EXPECT_GT(late, 0);
        else
            EXPECT_EQ(0, late);
    }
}
