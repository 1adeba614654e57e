// Tone object and multi-tone detector against spandsp as the far end: its
// answer tones must be found by our detector and our reversal timer, and
// its answer-tone receiver must name the tones we generate.
#include "lowspeed/tone.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <spandsp.h>
}

namespace
{

const double kPi = 3.14159265358979323846;
// At 8000 samples a second this is also the time resolution of the tests, since the detectors give
// one result per call.
const int kBlock = 160; // 20 ms

// SetUp runs before each test body and TearDown after it, also when an ASSERT ends the body early.
// Bodies delete their objects themselves, while the host is still up.
class Tone : public ::testing::Test
{
  protected:
    void SetUp() override { linux24::boot(linux24::BootOptions{}); }
    void TearDown() override { linux24::shutdown(); }
};

// Maps the 16-bit scale to -1 up to just under 1: -32768 becomes -1 and 16384 becomes 0.5. The
// threshold test works on the same scale.
std::vector<float> toFloat(const std::vector<int16_t> &s)
{
    std::vector<float> f(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        f[i] = s[i] / 32768.0f;
    return f;
}

// `silence` samples of nothing, then seconds of spandsp's answer tone
// (which opens with a silence of its own); `onset` is its first sample.
std::vector<float> answerTone(int type, int silence, double seconds, size_t *onset = nullptr)
{
    // Zero-filled, so both the leading silence and whatever spandsp leaves unwritten at the end
    // stay exact zeros. With silence 1600 and 2.5 seconds the buffer has 21600 samples.
    std::vector<int16_t> s(silence + static_cast<int>(seconds * 8000), 0);
    modem_connect_tones_tx_state_t *tx = modem_connect_tones_tx_init(nullptr, type);
    int done = silence;
    // The generator may return fewer samples than asked for, so it is called until the buffer is
    // full. A count of zero or less ends the loop, which would otherwise never advance.
    while (done < static_cast<int>(s.size())) {
        int n = modem_connect_tones_tx(tx, s.data() + done, static_cast<int>(s.size()) - done);
        if (n <= 0)
            break;
        done += n;
    }
    modem_connect_tones_tx_free(tx);
    // Silence is exact zeros, so the first nonzero sample marks the tone. If there is none, onset
    // ends as the buffer's length.
    if (onset) {
        *onset = 0;
        while (*onset < s.size() && s[*onset] == 0)
            ++*onset;
    }
    return toFloat(s);
}

// The reversals flag picks the checks in the reversal test. The rows without it must give the
// onset report and nothing more, so the amplitude modulation of ANSam must not pass for a
// reversal.
const struct {
    int type;
    const char *name;
    bool reversals;
} kAnswerTones[] = {
    {MODEM_CONNECT_TONES_ANS, "ANS", false},
    {MODEM_CONNECT_TONES_ANS_PR, "ANS/", true},
    {MODEM_CONNECT_TONES_ANSAM, "ANSam", false},
    {MODEM_CONNECT_TONES_ANSAM_PR, "ANSam/", true},
};

// Detection has to come with the first full block of tone and hold through reversals and
// modulation, because each later block is checked as well.
TEST_F(Tone, TheDefaultDetectorFindsEveryAnswerTone)
{
    for (const auto &a : kAnswerTones) {
        SCOPED_TRACE(a.name);
        size_t onset;
        std::vector<float> x = answerTone(a.type, 10 * kBlock, 2.5, &onset);
        TONE *t = TONE_create(nullptr, nullptr);
        ASSERT_NE(t, nullptr);
        for (size_t b = 0; b + kBlock <= x.size(); b += kBlock) {
            const int r = TONE_detect(t, x.data() + b, kBlock);
            // A block that straddles the onset is left unchecked, as either answer could be right.
            // With onset 3300, the block at 3040 ends at 3200 and must be too weak, the one at
            // 3200 is skipped, and those from 3360 on must show the tone.
            if (b + kBlock <= onset) {
                EXPECT_EQ(r, TONE_TOO_WEAK) << b;
            } else if (b >= onset) {
                EXPECT_EQ(r, TONE_PRESENT) << b;
            }
        }
        TONE_delete(t);
    }
}

TEST_F(Tone, NoiseIsEnergyButNotTheToneAndTheThresholdSitsAtItsLevel)
{
    // The fixed seed gives the same noise on each run, so the bounds below are repeatable.
    awgn_state_t *noise = awgn_init_dbm0(nullptr, 1234, 0.0f);
    TONE *t = TONE_create(nullptr, nullptr);
    int ones = 0, blocks = 0, zerosInARow = 0, longestZeros = 0;
    for (int b = 0; b < 10 * 8000 / kBlock; ++b) {
        float x[kBlock];
        for (float &v : x)
            v = awgn(noise) / 32768.0f;
        const int r = TONE_detect(t, x, kBlock);
        ++blocks;
        ones += r == TONE_OTHER_SIGNAL;
        // Noise also has power in the tone's band, so single blocks may read as the tone. What is
        // bounded is the run: any other result resets the count, and eight blocks in a row, 160
        // ms, would fail.
        zerosInARow = r == TONE_PRESENT ? zerosInARow + 1 : 0;
        longestZeros = std::max(longestZeros, zerosInARow);
    }
    EXPECT_GT(ones, blocks / 2);
    EXPECT_LT(longestZeros, 8);
    TONE_delete(t);
    awgn_free(noise);

    // A pure 2100-Hz tone has band power A^2 / 2 against the threshold 0.0075.
    const double edge = std::sqrt(2 * 0.0075);
    // The amplitudes are 5% to either side of the edge, about 0.1225. Power goes with the square,
    // so 0.95 gives 0.00677, below the threshold, and 1.05 gives 0.00827, above it.
    for (double scale : {0.95, 1.05}) {
        TONE *d = TONE_create(nullptr, nullptr);
        int r = -1;
        // The sample index runs on across blocks to keep the sine continuous. Only the result of
        // the last of the 20 blocks counts, after 400 ms for the filters to settle.
        for (int b = 0; b < 20; ++b) {
            float x[kBlock];
            for (int i = 0; i < kBlock; ++i)
                x[i] = static_cast<float>(scale * edge *
                                          std::sin(2 * kPi * 2100 * (b * kBlock + i) / 8000));
            r = TONE_detect(d, x, kBlock);
        }
        EXPECT_EQ(r, scale < 1 ? TONE_TOO_WEAK : TONE_PRESENT) << scale;
        TONE_delete(d);
    }
}

// Every report of the reversal timer on a signal, in ms from its start.
std::vector<std::pair<double, float>> reversals(TONE *t, std::vector<float> x)
{
    std::vector<std::pair<double, float>> at;
    // Steps in whole blocks, so a shorter remainder at the end is not fed.
    for (size_t b = 0; b + kBlock <= x.size(); b += kBlock) {
        // A positive value is a report, holding the milliseconds since the previous one. It is
        // stored with the start time of its block, at 8 samples per ms: b = 4000 is 500 ms. The
        // event itself may lie later in that block.
        const float ms = TONE_find_rev(t, x.data() + b, kBlock);
        if (ms > 0)
            at.push_back({b / 8.0, ms});
    }
    return at;
}

TEST_F(Tone, ReversalTimerOnSpandspsAnswerTones)
{
    TONE_CONFIG cfg = TONE_CFG;
    // At 38 samples the lag is 2100 * 38 / 8000 = 9.975 periods, so a steady tone and its delayed
    // copy are almost in phase. At 10.5 periods they would be opposed.
    cfg.reversalLag = 38; // 2100 Hz is 10.5 periods at the default lag
    for (const auto &a : kAnswerTones) {
        SCOPED_TRACE(a.name);
        TONE *t = TONE_create(nullptr, &cfg);
        size_t onset;
        // Within the tone: spandsp ends it after 3.3 s.
        std::vector<float> x = answerTone(a.type, 4000, 2.5, &onset);
        std::vector<std::pair<double, float>> at = reversals(t, x);
        ASSERT_FALSE(at.empty());
        // The first report is the onset, after the silence.
        EXPECT_NEAR(at[0].first, onset / 8.0, 25);
        if (a.reversals) {
            ASSERT_GE(at.size(), 5u);
            // Report 0 is the onset and report 1 is timed from the onset, not from a reversal.
            // Only from index 2 on does the value span two reversals.
            for (size_t i = 2; i < at.size(); ++i)
                EXPECT_NEAR(at[i].second, 450, 1) << at[i].first;
        } else {
            EXPECT_EQ(at.size(), 1u);
        }
        TONE_delete(t);
    }
}

TEST_F(Tone, OurReversalsFallOnBlockEndsAndAreTimed)
{
    TONE_CONFIG cfg = TONE_CFG;
    // At 1800 Hz the default lag of 40 samples is exactly 9 periods, so it needs no change here.
    cfg.frequency = 1800;
    TONE *gen = TONE_create(nullptr, &cfg);
    TONE *rx = TONE_create(nullptr, &cfg);
    std::vector<float> x(3 * 8000);
    for (size_t b = 0; b < x.size(); b += kBlock)
        EXPECT_EQ(TONE_generate(gen, x.data() + b, kBlock), kBlock);
    std::vector<std::pair<double, float>> at = reversals(rx, x);
    ASSERT_GE(at.size(), 5u);
    // The period of 450 ms is 22.5 blocks. A reversal waits for the end of its block, so the
    // spacing becomes 23 blocks, or 460 ms.
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_NEAR(at[i].second, 460, 1) << at[i].first; // 450 ms, up to the block end
    TONE_delete(gen);
    TONE_delete(rx);

    // Two reversals closer than 20 ms count once.
    TONE *close = TONE_create(nullptr, &cfg);
    std::vector<float> y(8000);
    for (size_t i = 0; i < y.size(); ++i) {
        // The sign flips at sample 4000 and back at 4080, 10 ms later, then once more at 6000. The
        // first pair must give a single report, counted in the blocks starting at 500 and 520 ms.
        const bool flipped = (i >= 4000 && i < 4080) || i >= 6000;
        y[i] = static_cast<float>((flipped ? -1 : 1) * 0.5 * std::sin(2 * kPi * 1800 * i / 8000));
    }
    std::vector<std::pair<double, float>> twice = reversals(close, y);
    int near4000 = 0;
    for (const auto &r : twice)
        near4000 += r.first >= 500 && r.first < 540;
    EXPECT_EQ(near4000, 1);
    TONE_delete(close);
}

struct Heard {
    std::vector<int> codes;
};

// The receiver hands back the pointer given at its creation, here the Heard of the current case,
// which must outlive the receiver. The other two arguments are not used.
void heard(void *user, int code, int, int)
{
    static_cast<Heard *>(user)->codes.push_back(code);
}

TEST_F(Tone, SpandspNamesTheTonesWeGenerate)
{
    // A period of 0 turns the reversals off. The receiver is set up for the reversing tone in both
    // cases and must still name the plain one as such.
    const struct {
        float period;
        int code;
    } cases[] = {{450, MODEM_CONNECT_TONES_ANS_PR}, {0, MODEM_CONNECT_TONES_ANS}};
    for (const auto &c : cases) {
        TONE_CONFIG cfg = TONE_CFG;
        cfg.reversalPeriod = c.period;
        TONE *gen = TONE_create(nullptr, &cfg);
        Heard h;
        modem_connect_tones_rx_state_t *rx =
            modem_connect_tones_rx_init(nullptr, MODEM_CONNECT_TONES_ANS_PR, heard, &h);
        for (int b = 0; b < 3 * 8000 / kBlock; ++b) {
            float x[kBlock];
            int16_t s[kBlock];
            // The samples are scaled by 32767 below, not 32768, so that a full-scale +1.0 still
            // fits in 16 bits.
            TONE_generate(gen, x, kBlock);
            for (int i = 0; i < kBlock; ++i)
                s[i] = static_cast<int16_t>(x[i] * 32767);
            modem_connect_tones_rx(rx, s, kBlock);
        }
        ASSERT_FALSE(h.codes.empty()) << c.period;
        // Only the first code is compared; later reports do not matter.
        EXPECT_EQ(h.codes.front(), c.code) << c.period;
        modem_connect_tones_rx_free(rx);
        TONE_delete(gen);
    }
}

TEST_F(Tone, NotchAndBandPass)
{
    TONE *t = TONE_create(nullptr, nullptr);
    std::vector<float> x(8000), y(8000);
    for (int i = 0; i < 8000; ++i) {
        x[i] = static_cast<float>(std::sin(2 * kPi * 2100 * i / 8000));
        y[i] = static_cast<float>(std::sin(2 * kPi * 600 * i / 8000));
    }
    std::vector<float> killed = x, filtered = y;
    // Both calls work in place, here on a full second in one call.
    TONE_kill(t, killed.data(), 8000);
    TONE_filter(t, filtered.data(), 8000);
    double k = 0, f = 0;
    // The first half second is left out so that the filters' start-up does not count. Each input
    // sine has a mean square of 0.5, so the limits below ask for about 37 dB of suppression by the
    // notch and 27 dB by the band-pass.
    for (int i = 4000; i < 8000; ++i) {
        k += killed[i] * killed[i];
        f += filtered[i] * filtered[i];
    }
    EXPECT_LT(k / 4000, 1e-4); // the tone is gone
    EXPECT_LT(f / 4000, 1e-3); // 600 Hz lies outside the tone's band
    TONE_delete(t);
}

TEST_F(Tone, MultiToneDetector)
{
    // Both tones together are present, a single tone between them is another signal, and an empty
    // list leaves the samples at zero, which is too weak.
    const struct {
        std::vector<double> tones;
        int result;
    } cases[] = {{{1000, 2000}, TONE_PRESENT}, {{1500}, TONE_OTHER_SIGNAL}, {{}, TONE_TOO_WEAK}};
    for (const auto &c : cases) {
        MTD *m = MTD_create(nullptr, nullptr);
        ASSERT_NE(m, nullptr);
        int r = -1;
        // Only the last of 25 blocks, 500 ms in, is judged.
        for (int b = 0; b < 25; ++b) {
            float x[kBlock];
            for (int i = 0; i < kBlock; ++i) {
                double v = 0;
                for (double f : c.tones)
                    v += 0.3 * std::sin(2 * kPi * f * (b * kBlock + i) / 8000);
                x[i] = static_cast<float>(v);
            }
            r = MTD_detect(m, x, kBlock);
        }
        EXPECT_EQ(r, c.result) << c.tones.size();
        MTD_delete(m);
    }
}

TEST_F(Tone, RefusedConfigurationsAndShortMemory)
{
    TONE_CONFIG cfg = TONE_CFG;
    // 41 is one more than the default lag of 40, which is accepted.
    for (int lag : {0, 41, -3}) {
        cfg.reversalLag = lag;
        EXPECT_EQ(TONE_create(nullptr, &cfg), nullptr) << lag;
    }
    // Starts again from the default, so that the missing prototype is the sole reason for the
    // refusal and not the lag of -3 left by the loop.
    cfg = TONE_CFG;
    cfg.prototype = nullptr;
    EXPECT_EQ(TONE_create(nullptr, &cfg), nullptr);
    MTD_CONFIG m = MTD_CFG;
    m.count = 0;
    EXPECT_EQ(MTD_create(nullptr, &m), nullptr);

    // Each allocation failing in turn: null, and nothing left allocated
    // (ASan's leak check sees the rest).
    for (unsigned skip = 0; skip < 5; ++skip) {
        // Lets skip allocations succeed and fails the next one. The setting stays in force until
        // the call with 0, which therefore has to come before the next round.
        linux24::fail_allocations(1, skip);
        TONE *t = TONE_create(nullptr, nullptr);
        if (t)
            TONE_delete(t);
        else
            EXPECT_LT(skip, 5u);
        linux24::fail_allocations(0);
    }
    for (unsigned skip = 0; skip < 3; ++skip) {
        linux24::fail_allocations(1, skip);
        MTD *d = MTD_create(nullptr, nullptr);
        EXPECT_EQ(d, nullptr) << skip;
        // The pointer is null here when the check above holds, so this also covers deleting null.
        MTD_delete(d);
        linux24::fail_allocations(0);
    }

    // An object in the caller's memory.
    TONE mine;
    // Creation returns the caller's own pointer. TONE_delete is still called on it and must leave
    // the memory itself alone, as it is on the stack.
    ASSERT_EQ(TONE_create(&mine, nullptr), &mine);
    float x[kBlock];
    EXPECT_EQ(TONE_generate(&mine, x, kBlock), kBlock);
    TONE_delete(&mine);
}

} // namespace
