// The dialler: grading, the lengths of tones, gaps and pauses in samples,
// pulse digits and hook flash through the adapter's operations, and
// spandsp's DTMF receiver decoding what it sends.
#include "lowspeed/dialler.h"
#include "lowspeed/tests/progress_fakes.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

extern "C" {
#include <spandsp.h>
}

namespace
{

class Dialler : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        linux24::boot(linux24::BootOptions{});
        lowspeedCountry.reset();
        lowspeedPulse.reset();
    }
    void TearDown() override { linux24::shutdown(); }
};

// One dial run to its end: the samples written and the events answered.
struct DialRun {
    int created = -1;
    std::vector<int16_t> samples;
    std::vector<int> events; // nonzero events, in order
    int end = 0;             // the final event
};

DialRun dial(const char *number, int blocks = 4000)
{
    DialRun r;
    r.created = DialerCreate(number);
    if (r.created != 0)
        return r;
    int16_t block[160];
    for (int b = 0; b < blocks; ++b) {
        int at = 0;
        for (;;) {
            const int e = DialerProgress(block, &at, 159);
            r.samples.insert(r.samples.end(), block, block + at);
            if (e == DIALER_FILLED)
                break;
            r.events.push_back(e);
            if (e >= DIALER_END_STAY) {
                r.end = e;
                return r;
            }
            // A wait modifier: the dialler goes on with the rest of the block.
            if (at > 159)
                break;
        }
    }
    return r;
}

// Lengths of alternate runs of tone (nonzero) and silence, from the first
// sample; a run of silence is negative.
std::vector<int> runs(const std::vector<int16_t> &s)
{
    std::vector<int> out;
    size_t i = 0;
    while (i < s.size()) {
        // A tone crosses zero now and then: a tone run ends only at 8 zeros.
        const bool tone = s[i] != 0 || (!out.empty() && out.back() == 0);
        if (!out.empty() && out.back() == 0)
            out.pop_back();
        size_t j = i;
        if (tone) {
            while (j < s.size()) {
                size_t k = j;
                while (k < s.size() && s[k] == 0 && k - j < 8)
                    ++k;
                if (k - j >= 8 || k == s.size())
                    break;
                j = k + 1;
            }
        } else {
            while (j < s.size() && s[j] == 0)
                ++j;
            // A tone starts at phase 0: its first sample is the last zero.
            if (j < s.size())
                --j;
            if (j == i) {
                out.push_back(0);
                i = j;
                continue;
            }
        }
        out.push_back(tone ? int(j - i) : -int(j - i));
        i = j;
    }
    return out;
}

struct Case {
    const char *number;
    int modifierTolerance;
    int mixedForbidden;
    int commaLimit;
    int created;
    std::vector<int> runs;
    std::vector<int> pulses;
    int end;
};

TEST_F(Dialler, DialStringsGiveTheirTonesGapsAndPauses)
{
    // S11 = 100 ms (800 samples), S8 = 2 s, pulse gap 80 × 10 ms.
    const Case cases[] = {
        {"T", 0, 0, 255, 0, {}, {}, DIALER_END},
        {"T123", 0, 0, 255, 0, {800, -800, 800, -800, 800}, {}, DIALER_END},
        {"T1,,,2", 0, 0, 255, 0, {800, -800 - 48000, 800}, {}, DIALER_END},
        {"T1,,,2", 0, 0, 4, 0, {800, -800 - 32000, 800}, {}, DIALER_END},
        {"T12;", 0, 0, 255, 0, {800, -800, 800}, {}, DIALER_END_STAY},
        {"T1;2", 1, 0, 255, 0, {800, -800, 800}, {}, DIALER_END},
        {"T1;2", 0, 0, 255, DIALER_REFUSED, {}, {}, 0},
        {"T1-2 (3)", 0, 0, 255, 0, {800, -800, 800, -800, 800}, {}, DIALER_END},
        {"P1#2", 0, 0, 255, 0, {}, {1, 2}, DIALER_END},
        {"T1P2", 0, 0, 255, 0, {800}, {2}, DIALER_END},
        {"T1P2", 0, 1, 255, DIALER_REFUSED, {}, {}, 0},
        // Tolerated, the P is skipped: "2" goes out as a tone.
        {"T1P2", 1, 1, 255, 0, {800, -800, 800}, {}, DIALER_END},
        {"12", 0, 0, 255, DIALER_REFUSED, {}, {}, 0},
        {"T1x", 0, 0, 255, DIALER_REFUSED, {}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.number) + " limit " + std::to_string(c.commaLimit));
        lowspeedCountry.reset();
        lowspeedPulse.reset();
        lowspeedCountry.modifierTolerance = c.modifierTolerance;
        lowspeedCountry.mixedForbidden = c.mixedForbidden;
        lowspeedCountry.commaLimit = c.commaLimit;
        const DialRun r = dial(c.number);
        EXPECT_EQ(r.created, c.created);
        EXPECT_EQ(IsDialStringInvalid(c.number), c.created ? 1 : 0);
        if (c.created)
            continue;
        std::vector<int> got = runs(r.samples);
        // Pulse digits write silence while the hardware dials them.
        if (!c.pulses.empty() && !got.empty() && got.back() < 0)
            got.pop_back();
        EXPECT_EQ(got, c.runs);
        EXPECT_EQ(lowspeedPulse.digits, c.pulses);
        EXPECT_EQ(r.end, c.end);
    }
}

TEST_F(Dialler, GradesAHundredCharactersButNotOneMore)
{
    std::string s = "T" + std::string(99, '5');
    EXPECT_EQ(AnalyseDialString(s.c_str(), 0), DIALER_VALID);
    EXPECT_EQ(DialerCreate(s.c_str()), 0);
    s += "5";
    EXPECT_EQ(AnalyseDialString(s.c_str(), 0), DIALER_FATAL);
    EXPECT_EQ(DialerCreate(s.c_str()), DIALER_REFUSED);
    EXPECT_EQ(IsDialStringInvalid(s.c_str()), 1);
    EXPECT_EQ(AnalyseDialString(nullptr, 0), DIALER_VALID);
    EXPECT_EQ(AnalyseDialString("", 0), DIALER_VALID);
    EXPECT_EQ(AnalyseDialString("X1", 0), DIALER_INVALID);
    lowspeedCountry.abcdForbidden = 1;
    EXPECT_EQ(AnalyseDialString("T1A", 0), DIALER_INVALID);
    lowspeedCountry.modifierTolerance = 1;
    EXPECT_EQ(AnalyseDialString("T1A", 0), DIALER_TOLERABLE);
    lowspeedCountry.callingTone = 2;
    EXPECT_EQ(AnalyseDialString("T^1", 0), DIALER_TOLERABLE);
}

TEST_F(Dialler, PulsePatternsCountTheBreaks)
{
    const struct {
        int pattern;
        const char *number;
        std::vector<int> pulses;
    } cases[] = {
        {1, "P1090", {1, 10, 9, 10}},
        {3, "P5", {5}},
        {2, "P019", {1, 2, 10}},
        {4, "P1", {0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        lowspeedPulse.reset();
        lowspeedPulse.busyQueries = 3;
        lowspeedCountry.pulsePattern = c.pattern;
        const DialRun r = dial(c.number);
        EXPECT_EQ(r.end, DIALER_END);
        EXPECT_EQ(lowspeedPulse.digits, c.pulses);
        EXPECT_EQ(lowspeedPulse.lastDigitReports, 1);
        EXPECT_EQ(lowspeedPulse.makes.front(), 36);
        EXPECT_EQ(lowspeedPulse.breaks.front(), 64);
    }
}

TEST_F(Dialler, TheEndOfPulseDiallingIsReportedOnce)
{
    // Before the first tone digit after pulses, and not again at the end.
    DialRun r = dial("P12T3");
    EXPECT_EQ(r.end, DIALER_END);
    EXPECT_EQ(lowspeedPulse.lastDigitReports, 1);
    EXPECT_EQ(runs(r.samples).back(), 800);
    // An abort after a pulse digit reports it; a second abort does not.
    lowspeedPulse.reset();
    lowspeedPulse.busyQueries = 100;
    ASSERT_EQ(DialerCreate("P12"), 0);
    int16_t block[160];
    for (int b = 0; b < 200; ++b) {
        int at = 0;
        DialerProgress(block, &at, 159);
    }
    EXPECT_EQ(lowspeedPulse.digits.size(), 2u);
    DialerAbort();
    DialerAbort();
    EXPECT_EQ(lowspeedPulse.lastDigitReports, 1);
    // Nothing dialled by pulse: nothing to report.
    lowspeedPulse.reset();
    dial("T1");
    DialerAbort();
    EXPECT_EQ(lowspeedPulse.lastDigitReports, 0);
}

TEST_F(Dialler, HookFlashBreaksForItsTimeThenWaitsThePulseGap)
{
    lowspeedPulse.busyQueries = 2;
    const DialRun r = dial("T!1");
    EXPECT_EQ(r.end, DIALER_END);
    EXPECT_EQ(lowspeedPulse.digits, std::vector<int>{1});
    EXPECT_EQ(lowspeedPulse.makes, (std::vector<int>{36, 0, 36}));
    EXPECT_EQ(lowspeedPulse.breaks, (std::vector<int>{64, 500, 64}));
    const std::vector<int> got = runs(r.samples);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], 800);
    // Three blocks while the hardware flashes, then the 800 ms gap.
    EXPECT_EQ(-got[0], 3 * 160 + 6400);
}

TEST_F(Dialler, WaitModifiersReturnAndDiallingGoesOn)
{
    lowspeedCountry.callingTone = 1;
    const DialRun r = dial("T1W2@3$4^5");
    EXPECT_EQ(r.events, (std::vector<int>{DIALER_WAIT_DIAL, DIALER_WAIT_QUIET, DIALER_WAIT_BONG,
                                          DIALER_CALL_TONE, DIALER_END}));
    EXPECT_EQ(runs(r.samples), (std::vector<int>{800, -800, 800, -800, 800, -800, 800, -800, 800}));
    // With the calling-tone mode 0 the "^" is skipped.
    lowspeedCountry.callingTone = 0;
    EXPECT_EQ(dial("T1^2").events, (std::vector<int>{DIALER_END}));
}

TEST_F(Dialler, LoudLevelsSaturateInsteadOfWrapping)
{
    lowspeedCountry.dtmfHighLevel = -10; // high tone at 1.74 of full scale
    const DialRun r = dial("T1");
    ASSERT_EQ(r.samples.size(), 800u);
    int top = 0;
    for (size_t n = 0; n < r.samples.size(); ++n) {
        const double ideal = std::sin(2 * M_PI * 697 * n / 8000) * 0.276 * std::pow(10, 16 / 20.0) *
                                 std::pow(10, -2 / 20.0) +
                             std::sin(2 * M_PI * 1209 * n / 8000) * 0.276 * std::pow(10, 16 / 20.0);
        if (std::fabs(ideal) > 1.01) {
            EXPECT_EQ(r.samples[n], ideal > 0 ? 32767 : -32767) << n;
        }
        top = std::max(top, std::abs(int(r.samples[n])));
    }
    EXPECT_EQ(top, 32767);
}

TEST_F(Dialler, SpandspDecodesEveryKeyAtTheUsLevels)
{
    const char keys[] = "0123456789*#ABCD";
    const DialRun r = dial((std::string("T") + keys).c_str());
    ASSERT_EQ(r.end, DIALER_END);
    std::vector<int16_t> s = r.samples;
    s.resize(s.size() + 800, 0);
    dtmf_rx_state_t *rx = dtmf_rx_init(nullptr, nullptr, nullptr);
    dtmf_rx(rx, s.data(), int(s.size()));
    char got[64] = {};
    dtmf_rx_get(rx, got, sizeof(got) - 1);
    dtmf_rx_free(rx);
    EXPECT_STREQ(got, keys);
}

} // namespace
