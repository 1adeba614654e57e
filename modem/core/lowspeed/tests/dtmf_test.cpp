// The DTMF detector against spandsp's DTMF generator and receiver: the
// sixteen keys at levels and twists, the timing rules on frame-aligned
// tones, the relaxed rule and the European mode.
#include "lowspeed/dtmf.h"
#include "lowspeed/progress_tables.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <spandsp.h>
}

namespace
{

const char kKeyNames[] = "147*2580369#ABCD";
const char kAllKeys[] = "123A456B789C*0#D";
const double kLow[4] = {697, 770, 852, 941};
const double kHigh[4] = {1209, 1336, 1477, 1633};
const int kFrame = 80;         // input samples of an American frame
const int kEuropeanFrame = 90; // and of a European one

class Dtmf : public ::testing::Test
{
  protected:
    void SetUp() override { linux24::boot(linux24::BootOptions{}); }
    void TearDown() override { linux24::shutdown(); }
};

std::vector<int16_t> spandspKeys(const char *keys, int level, int twist)
{
    dtmf_tx_state_t *tx = dtmf_tx_init(nullptr);
    dtmf_tx_set_level(tx, level, twist);
    dtmf_tx_put(tx, keys, -1);
    std::vector<int16_t> s(800, 0); // 100 ms of silence first
    int16_t buf[160];
    int n;
    while ((n = dtmf_tx(tx, buf, 160)) > 0)
        s.insert(s.end(), buf, buf + n);
    s.resize(s.size() + 800, 0);
    dtmf_tx_free(tx);
    return s;
}

std::vector<float> toFloat(const std::vector<int16_t> &s, float offset = 0)
{
    std::vector<float> f(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        f[i] = s[i] / 32767.0f + offset;
    return f;
}

struct Report {
    std::string keys;
    // Sample index of each report: a frame ends with the first sample of
    // its last pair, one before its end.
    std::vector<size_t> at;
};

Report detect(DtmfDetector *d, const std::vector<float> &x, int mode)
{
    Report r;
    for (size_t i = 0; i < x.size(); ++i) {
        const int k = dtmf_detect(x[i], d, mode);
        if (k != DTMF_NO_FRAME && k != DTMF_FRAME_NO_KEY) {
            r.keys += kKeyNames[k];
            r.at.push_back(i);
        }
    }
    return r;
}

std::string spandspReceives(const std::vector<int16_t> &s)
{
    dtmf_rx_state_t *rx = dtmf_rx_init(nullptr, nullptr, nullptr);
    dtmf_rx(rx, s.data(), static_cast<int>(s.size()));
    char digits[64] = {};
    dtmf_rx_get(rx, digits, 63);
    dtmf_rx_free(rx);
    return digits;
}

// Frame-aligned material: `frames` frames of key `key` (-1: silence).
void append(std::vector<float> &x, int key, int frames, int frameSamples = kFrame)
{
    const size_t start = x.size();
    for (int i = 0; i < frames * frameSamples; ++i) {
        const double t = (start + i) / 8000.0;
        x.push_back(key < 0 ? 0.0f
                            : static_cast<float>(0.2 * std::sin(2 * M_PI * kLow[key % 4] * t) +
                                                 0.2 * std::sin(2 * M_PI * kHigh[key / 4] * t)));
    }
}

// Gain of a notch section (b, a1, a2) at f Hz of the 4000 Hz rate.
double notchGain(const float *c, double f)
{
    const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * f / 4000);
    return std::abs((1.0 + double(c[0]) * z1 + z1 * z1) /
                    (1.0 - double(c[1]) * z1 - double(c[2]) * z1 * z1));
}

TEST(DtmfTables, EachNotchRemovesItsToneAndPassesTheOtherGroup)
{
    for (const float *set : {DtmfNotchAmerican, DtmfNotchEuropean}) {
        for (int i = 0; i < 8; ++i) {
            const float *c = set + 3 * i;
            const double own = i < 4 ? kLow[i] : kHigh[i - 4];
            SCOPED_TRACE(own);
            EXPECT_LT(notchGain(c, own), 1e-3);
            for (int j = 0; j < 4; ++j)
                EXPECT_GT(notchGain(c, i < 4 ? kHigh[j] : kLow[j]), 0.9);
            // The neighbour in its own group is passed at least 3 dB up.
            const double next = i < 4 ? kLow[i ^ 1] : kHigh[(i - 4) ^ 1];
            EXPECT_GT(notchGain(c, next), 0.7);
        }
    }
    EXPECT_LT(notchGain(DtmfBiasNotch, 0), 1e-6);
    for (double f : kLow)
        EXPECT_GT(notchGain(DtmfBiasNotch, f), 0.99);
}

TEST_F(Dtmf, SpandspKeysAtLevelsAndTwists)
{
    // Twist is the high tone against the low one, in dB.
    const struct {
        int level, twist;
        bool found;
    } cases[] = {{-10, 0, true},    {-30, 0, true}, {-10, -7, true},   {-10, 3, true},
                 {-30, -7, true},   {-30, 3, true}, {-10, -11, false}, {-10, 6, false},
                 {-30, -11, false}, {-30, 6, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " dBm0, twist " << c.twist);
        DtmfDetector *d = create_dtmf(nullptr);
        ASSERT_NE(nullptr, d);
        const Report r = detect(d, toFloat(spandspKeys(kAllKeys, c.level, c.twist)), 0);
        EXPECT_EQ(c.found ? std::string(kAllKeys) : std::string(), r.keys);
        dtmf_delete(d);
    }
}

TEST_F(Dtmf, SpandspsReceiverHearsTheSameKeys)
{
    for (int twist : {0, -6}) {
        SCOPED_TRACE(twist);
        const auto s = spandspKeys(kAllKeys, -10, twist);
        DtmfDetector *d = create_dtmf(nullptr);
        EXPECT_EQ(spandspReceives(s), detect(d, toFloat(s), 0).keys);
        EXPECT_EQ(std::string(kAllKeys), spandspReceives(s));
        dtmf_delete(d);
    }
}

TEST_F(Dtmf, KeysAreReportedOnceWhenTheyEnd)
{
    // Frames of key 5 ("5") after silence: (key frames, gap, key frames)
    // and the reports expected, at the end of the frame after each key.
    const struct {
        int first, gap, second;
        std::vector<size_t> endFrames; // frame whose end reports
    } cases[] = {
        {3, 0, 0, {4}},     // exactly three frames: once, at the next frame
        {2, 0, 0, {}},      // two frames are too few
        {12, 0, 0, {13}},   // a long press counts once
        {5, 1, 5, {6}},     // one frame between is not enough for a new key
        {5, 4, 5, {6, 15}}, // four frames between are
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "/" << c.gap << "/" << c.second);
        std::vector<float> x;
        append(x, -1, 8);
        append(x, 5, c.first);
        append(x, -1, c.gap);
        append(x, 5, c.second);
        append(x, -1, 8);
        DtmfDetector *d = create_dtmf(nullptr);
        const Report r = detect(d, x, DTMF_MODE_AMERICAN);
        std::vector<size_t> frames;
        for (size_t at : r.at)
            frames.push_back((at + 2) / kFrame - 8);
        EXPECT_EQ(c.endFrames, frames);
        EXPECT_EQ(std::string(c.endFrames.size(), '5'), r.keys);
        dtmf_delete(d);
    }
}

TEST_F(Dtmf, BlocksAnswerTheLastKeyThatEnded)
{
    std::vector<float> x;
    append(x, -1, 4);
    append(x, 9, 4);
    append(x, -1, 4);
    DtmfDetector *d = create_dtmf(nullptr);
    // The key ends with the frame after it: frame 8 of 12.
    EXPECT_EQ(DTMF_NO_KEY, dtmf_progress(d, x.data(), 8 * kFrame, 0));
    EXPECT_EQ(9, dtmf_progress(d, x.data() + 8 * kFrame, kFrame, 0));
    EXPECT_EQ(DTMF_NO_KEY, dtmf_progress(d, x.data() + 9 * kFrame, 3 * kFrame, 0));
    dtmf_delete(d);
}

TEST_F(Dtmf, TheRelaxedRuleTakesTwoFrames)
{
    for (bool easy : {false, true}) {
        SCOPED_TRACE(easy);
        std::vector<float> x;
        append(x, -1, 4);
        append(x, DTMF_KEY_HASH, 2);
        append(x, -1, 4);
        DtmfDetector *d = create_dtmf(nullptr);
        if (easy)
            dtmf_set_easy(d);
        EXPECT_EQ(easy ? "#" : "", detect(d, x, 0).keys);
        dtmf_delete(d);
    }
}

TEST_F(Dtmf, EuropeanModeRemovesTheBiasAndUsesLongerFrames)
{
    // spandsp's keys with a DC bias of 0.2 full scale.
    const auto s = toFloat(spandspKeys(kAllKeys, -10, 0), 0.2f);
    DtmfDetector *d = create_dtmf(nullptr);
    const Report r = detect(d, s, DTMF_MODE_EUROPEAN);
    EXPECT_EQ(std::string(kAllKeys), r.keys);
    for (size_t at : r.at)
        EXPECT_EQ(0u, (at + 2) % kEuropeanFrame) << at;
    dtmf_delete(d);
    // Frame-aligned: three European frames of a key, reported at the end
    // of the fourth.
    std::vector<float> x;
    append(x, -1, 8, kEuropeanFrame);
    append(x, 2, 3, kEuropeanFrame);
    append(x, -1, 4, kEuropeanFrame);
    d = create_dtmf(nullptr);
    const Report e = detect(d, x, DTMF_MODE_EUROPEAN);
    EXPECT_EQ("7", e.keys);
    ASSERT_EQ(1u, e.at.size());
    EXPECT_EQ(12u * kEuropeanFrame - 2, e.at[0]);
    dtmf_delete(d);
}

} // namespace
