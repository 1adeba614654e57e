// The voice codec: word packing, the silence marker, the step's start and
// bounds, and the quality of a round trip through encoder and decoder.
#include "lowspeed/adpcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

std::vector<uint16_t> encode(int bits, const std::vector<int16_t> &pcm)
{
    std::vector<uint16_t> words(pcm.size() + 1);
    init_pcm2rockwell(bits);
    words.resize(static_cast<size_t>(
        pcm2rockwell(bits, pcm.data(), static_cast<int>(pcm.size()), words.data(), 0)));
    return words;
}

std::vector<int16_t> decode(int bits, const std::vector<uint16_t> &words, int limit)
{
    std::vector<int16_t> pcm(static_cast<size_t>(limit) + 1, 0x5555);
    init_rockwell2pcm(bits);
    pcm.resize(static_cast<size_t>(
        rockwell2pcm(bits, words.data(), static_cast<int>(words.size()), pcm.data(), limit)));
    return pcm;
}

// Two tones under a slow amplitude swing, as speech-like test material.
std::vector<int16_t> twoTones(int n)
{
    std::vector<int16_t> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = i / 8000.0;
        const double am = 0.6 + 0.4 * std::sin(2 * M_PI * 3 * t);
        s[static_cast<size_t>(i)] = static_cast<int16_t>(
            am * (6000 * std::sin(2 * M_PI * 440 * t) + 4000 * std::sin(2 * M_PI * 1230 * t)));
    }
    return s;
}

double snrDb(const std::vector<int16_t> &a, const std::vector<int16_t> &b)
{
    double sig = 0, err = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sig += double(a[i]) * a[i];
        err += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    }
    return 10 * std::log10(sig / err);
}

TEST(Adpcm, WordsHoldCodesFirstSampleLowestAndAPartialLastWordCounts)
{
    const struct {
        int bits, samples, words;
    } cases[] = {{4, 12, 3}, {4, 13, 4}, {2, 8, 1}, {2, 9, 2}, {3, 5, 1}, {3, 11, 3}, {4, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.samples << " samples");
        const auto words = encode(c.bits, std::vector<int16_t>(static_cast<size_t>(c.samples), 0));
        EXPECT_EQ(size_t(c.words), words.size());
    }
    // Silence after a fresh start: code 8 at the smallest step, lowest bits
    // first; the thirteenth sample alone in the last word.
    const auto words = encode(4, std::vector<int16_t>(13, 0));
    ASSERT_EQ(4u, words.size());
    EXPECT_EQ(0x8888u, words[0]);
    EXPECT_EQ(8u, words[3]);
}

TEST(Adpcm, AFreshDecodersFirstSampleIsTheLevelTimesTheSmallestStep)
{
    // Levels and steps are fractions of 8192 (the multipliers 7373, 9830,
    // 19661 are 0.9, 1.2 and 2.4 of it): level x 31 / 8192, in fours.
    const struct {
        int bits;
        uint16_t code;
        int16_t sample;
    } cases[] = {{4, 8, 4},   {4, 7, -4}, {4, 15, 84}, {4, 0, -84}, {4, 13, 52},
                 {4, 2, -52}, {3, 7, 68}, {3, 4, 8},   {2, 3, 48},  {2, 0, -48}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, code " << c.code);
        const auto out = decode(c.bits, {c.code}, 1);
        ASSERT_EQ(1u, out.size());
        EXPECT_EQ(c.sample, out[0]);
    }
}

TEST(Adpcm, TheStepStaysWithinItsBoundsAtEveryWidth)
{
    // A full-scale square wave drives the step to its top, silence back
    // to its bottom; the decoder's output follows without overflowing and
    // ends silent.
    for (int bits : {2, 3, 4}) {
        SCOPED_TRACE(bits);
        std::vector<int16_t> pcm;
        for (int i = 0; i < 4000; ++i)
            pcm.push_back(static_cast<int16_t>((i / 20) % 2 ? 32767 : -32768));
        pcm.resize(pcm.size() + 4000, 0);
        const auto out = decode(bits, encode(bits, pcm), static_cast<int>(pcm.size()));
        ASSERT_EQ(pcm.size(), out.size());
        int peak = 0;
        for (size_t i = pcm.size() - 400; i < pcm.size(); ++i)
            peak = std::max(peak, std::abs(int(out[i])));
        EXPECT_LT(peak, 200);
    }
}

TEST(Adpcm, SilenceMarkerGivesZerosAndRestartsTheDecoder)
{
    // Words decoded after the marker give what a fresh decoder gives.
    const auto tone = encode(4, twoTones(400));
    const std::vector<uint16_t> after = {0x9A7F, 0x1234, 0xFEDC};
    std::vector<uint16_t> words = tone;
    words.push_back(ADPCM_SILENCE_4BIT);
    words.push_back(5);
    words.insert(words.end(), after.begin(), after.end());
    const auto out = decode(4, words, 10000);
    ASSERT_EQ(400u + 5 + 12, out.size());
    for (size_t i = 400; i < 405; ++i)
        EXPECT_EQ(0, out[i]);
    // The coefficients live on across the marker: only the history is new.
    init_rockwell2pcm(4);
    std::vector<int16_t> fresh(12);
    rockwell2pcm(4, after.data(), 3, fresh.data(), 12);
    int same = 0;
    for (size_t i = 0; i < 12; ++i)
        same += out[405 + i] == fresh[i];
    EXPECT_LT(same, 12);

    const std::vector<uint16_t> silence = {ADPCM_SILENCE_4BIT, 5};
    const auto zeros = decode(4, silence, 100);
    EXPECT_EQ(std::vector<int16_t>(5, 0), zeros);
    // The decoder restarted: the next code decodes as after an init.
    std::vector<int16_t> a(4), b(4);
    const uint16_t word = 0xF0F0;
    rockwell2pcm(4, &word, 1, a.data(), 4);
    init_rockwell2pcm(4);
    rockwell2pcm(4, &word, 1, b.data(), 4);
    EXPECT_EQ(b, a);
}

TEST(Adpcm, BadStreamsStopWithinTheWordsAndTheLimit)
{
    // A marker as the last word ends the stream; a count stops at the limit.
    EXPECT_EQ(0u, decode(4, {ADPCM_SILENCE_4BIT}, 100).size());
    EXPECT_EQ(4u, decode(4, {0x1111, ADPCM_SILENCE_4BIT}, 100).size());
    EXPECT_EQ(7u, decode(4, {ADPCM_SILENCE_4BIT, 0xFFFF}, 7).size());
    // The marker of another width is a plain word.
    EXPECT_EQ(4u, decode(4, {ADPCM_SILENCE_2BIT}, 100).size());
    EXPECT_EQ(3u, decode(2, {ADPCM_SILENCE_2BIT, 3}, 100).size());
    EXPECT_EQ(9u, decode(3, {ADPCM_SILENCE_3BIT, 4, 0}, 100).size());
    // A word cut by the limit is consumed: the marker after it is no code.
    EXPECT_EQ(6u, decode(4, {0x1234, ADPCM_SILENCE_4BIT, 3}, 6).size());
}

TEST(Adpcm, TwoTonesRoundTripAtEachWidth)
{
    const auto pcm = twoTones(16000);
    const struct {
        int bits;
        double snr;
    } cases[] = {{4, 20}, {3, 15}, {2, 9}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits);
        const auto out = decode(c.bits, encode(c.bits, pcm), static_cast<int>(pcm.size()));
        ASSERT_EQ(pcm.size(), out.size());
        const double snr = snrDb(pcm, out);
        RecordProperty("snr" + std::to_string(c.bits), std::to_string(snr));
        EXPECT_GT(snr, c.snr);
    }
}

} // namespace
