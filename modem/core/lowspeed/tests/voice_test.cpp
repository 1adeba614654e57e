// The voice pump: its commands and modes, DLE shielding both ways (a DLE
// split across blocks too), silence and timing marks, the rate of every
// recording and playback, spandsp's DTMF keys, tones and cadences as DLE
// codes or statuses, a tone played and recorded again in 8 and 4 bits at
// 8000 and 7200 samples/s, the FIFO, the beeps and the speakerphone of
// duplex mode.
#include "lowspeed/fdsp.h"
#include "lowspeed/g711.h"
#include "lowspeed/tests/progress_fakes.h"
#include "lowspeed/voice.h"
#include "lowspeed/voice_parts.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <spandsp.h>
#include <spandsp/g168models.h>
}

namespace
{

const int kBlock = 160;
const uint32_t kRoom = 1400;

int readSRegister(int modem, unsigned short reg)
{
    if (modem != 0)
        return 0;
    auto it = lowspeedSRegisters.values.find(reg);
    return it == lowspeedSRegisters.values.end() ? 0 : it->second;
}

int hookOns, hookOffs;
void hookOn()
{
    hookOns++;
}
void hookOff()
{
    hookOffs++;
}

class Voice : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        linux24::boot(linux24::BootOptions{});
        lowspeedCountry.reset();
        lowspeedSRegisters.reset();
        for (unsigned short r : {72, 138, 139, 152, 153, 154})
            lowspeedSRegisters.values[r] = 128; // unit gains
        hookOns = hookOffs = 0;
        const VoiceCallbacks cb = {readSRegister, hookOn, hookOff};
        v = voice_create(nullptr, &cb);
        ASSERT_NE(nullptr, v);
    }
    void TearDown() override
    {
        voice_delete(v);
        FDSP_Kernel_SetInternalBeepInProgress(0);
        linux24::shutdown();
    }

    void mode(uint32_t m)
    {
        const uint32_t a[3] = {m, 0, 0};
        ASSERT_EQ(0, voice_command(v, VOICE_CMD_MODE, a));
    }

    // One block: the status, the bytes for the host appended to `host`.
    int block(const float *rx, const std::vector<uint8_t> &fromHost = {}, float *tx = nullptr)
    {
        float silence[kBlock] = {};
        float txLocal[kBlock];
        uint8_t out[kRoom];
        uint32_t hostCount = static_cast<uint32_t>(fromHost.size());
        uint32_t forHost = kRoom;
        const int s = voice_modem(v, fromHost.empty() ? nullptr : fromHost.data(),
                                  tx ? tx : txLocal, rx ? rx : silence, out, &hostCount, &forHost);
        EXPECT_LE(forHost, kRoom);
        host.insert(host.end(), out, out + forHost);
        wanted = hostCount;
        return s;
    }

    // Runs the samples through in blocks; the statuses of every block.
    std::vector<int> feed(const std::vector<float> &x)
    {
        std::vector<int> statuses;
        for (size_t i = 0; i + kBlock <= x.size(); i += kBlock)
            statuses.push_back(block(&x[i]));
        return statuses;
    }

    VoiceObject *v = nullptr;
    std::vector<uint8_t> host;
    uint32_t wanted = 0;
};

// The DLE codes of a byte stream, and its data with the shielding removed.
struct Stream {
    std::string codes;
    std::vector<uint8_t> data;
    std::vector<size_t> codeAt; // data bytes before each code
};
Stream unshield(const std::vector<uint8_t> &bytes)
{
    Stream s;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != VOICE_DLE) {
            s.data.push_back(bytes[i]);
            continue;
        }
        if (++i == bytes.size())
            break;
        if (bytes[i] == VOICE_DLE) {
            s.data.push_back(VOICE_DLE);
        } else {
            s.codes.push_back(static_cast<char>(bytes[i]));
            s.codeAt.push_back(s.data.size());
        }
    }
    return s;
}

std::vector<float> toFloat(const std::vector<int16_t> &s)
{
    std::vector<float> f;
    for (int16_t x : s)
        f.push_back(x / 32767.0f);
    return f;
}

std::vector<float> padded(std::vector<float> x, size_t lead, size_t tail)
{
    x.insert(x.begin(), lead, 0.0f);
    x.resize(x.size() + tail, 0.0f);
    x.resize((x.size() + kBlock - 1) / kBlock * kBlock, 0.0f);
    return x;
}

std::vector<float> spandspTone(int f1, int f2, int level, int on, int off, int ms)
{
    tone_gen_descriptor_t *desc =
        tone_gen_descriptor_init(nullptr, f1, level, f2, level, on, off, 0, 0, 1);
    tone_gen_state_t *gen = tone_gen_init(nullptr, desc);
    std::vector<int16_t> s(static_cast<size_t>(ms) * 8);
    tone_gen(gen, s.data(), static_cast<int>(s.size()));
    tone_gen_free(gen);
    tone_gen_descriptor_free(desc);
    return toFloat(s);
}

std::vector<float> spandspKeys(const char *keys)
{
    dtmf_tx_state_t *tx = dtmf_tx_init(nullptr);
    dtmf_tx_set_level(tx, -10, 0);
    dtmf_tx_put(tx, keys, -1);
    std::vector<int16_t> s;
    int16_t buf[kBlock];
    int n;
    while ((n = dtmf_tx(tx, buf, kBlock)) > 0)
        s.insert(s.end(), buf, buf + n);
    dtmf_tx_free(tx);
    return toFloat(s);
}

std::vector<float> sine(double hz, double amplitude, size_t n, double rate = 8000)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / rate));
    return x;
}

double rms(const float *x, size_t n)
{
    double e = 0;
    for (size_t i = 0; i < n; ++i)
        e += double(x[i]) * x[i];
    return std::sqrt(e / n);
}

TEST_F(Voice, CommandsAnswerByTheTable)
{
    const uint32_t a[3] = {1000, 0, 5};
    EXPECT_EQ(VOICE_REFUSED, voice_command(v, 4, a));
    EXPECT_EQ(VOICE_REFUSED, voice_command(v, 11, a));
    EXPECT_EQ(0, voice_command(v, 3, a));
    EXPECT_EQ(0, voice_command(v, VOICE_CMD_NOTHING, a));
    EXPECT_EQ(0, voice_command(v, VOICE_CMD_GAIN, a));
    // Online after creation: the first block reports it, a beep is taken.
    EXPECT_EQ(2, block(nullptr));
    EXPECT_EQ(0, voice_command(v, VOICE_CMD_BEEP, a));
    EXPECT_EQ(1, bInternalBeepInProgress);
    // Beeps outside online and duplex are refused.
    mode(0);
    EXPECT_EQ(VOICE_REFUSED, voice_command(v, VOICE_CMD_BEEP, a));
    EXPECT_EQ(VOICE_REFUSED, voice_command(v, VOICE_CMD_DTMF, a));
    EXPECT_EQ(4, block(nullptr));
    EXPECT_EQ(0, block(nullptr));
    // Stop: DLE ETX and status 8, then online (status 2).
    EXPECT_EQ(0, voice_command(v, VOICE_CMD_STOP, nullptr));
    host.clear();
    EXPECT_EQ(8, block(nullptr));
    EXPECT_EQ("\x03", unshield(host).codes);
    // Online again: from record no status 2 follows (the stop reported it).
    EXPECT_EQ(0, block(nullptr));
    EXPECT_EQ(VOICE_REFUSED, voice_command(v, 4, nullptr));
}

// Every allocation of the object and its parts failing in turn: null and
// nothing left allocated, until all succeed.
TEST_F(Voice, CreationBuildsEveryPartOrNone)
{
    const VoiceCallbacks cb = {readSRegister, hookOn, hookOff};
    const unsigned long live = linux24::alloc_stats().live;
    unsigned int skip = 0;
    for (; skip < 200; ++skip) {
        linux24::fail_allocations(1, skip);
        VoiceObject *o = voice_create(nullptr, &cb);
        linux24::fail_allocations(0);
        if (o) {
            voice_delete(o);
            break;
        }
        ASSERT_EQ(live, linux24::alloc_stats().live) << "after failing allocation " << skip;
    }
    EXPECT_GT(skip, 5u);
    EXPECT_LT(skip, 200u);
}

TEST_F(Voice, BeepsLastTheirLengthAndFlashesUseS24)
{
    // 0.1 s: 800 + 1 samples, status 1 in the block where it ends.
    const uint32_t a[3] = {1000, 0, 1};
    EXPECT_EQ(2, block(nullptr));
    ASSERT_EQ(0, voice_command(v, VOICE_CMD_BEEP, a));
    std::vector<float> tx;
    std::vector<int> st;
    for (int b = 0; b < 7; ++b) {
        float t[kBlock];
        st.push_back(block(nullptr, {}, t));
        tx.insert(tx.end(), t, t + kBlock);
    }
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0, 1, 0}), st);
    size_t last = 0;
    for (size_t i = 0; i < tx.size(); ++i)
        if (tx[i] != 0)
            last = i;
    EXPECT_GE(last, 790u);
    EXPECT_LE(last, 800u);
    // 0.276 at the US high-tone level of 6 dB.
    EXPECT_NEAR(0.276, rms(tx.data(), 800) * std::sqrt(2.0), 0.01);
    EXPECT_EQ(0, bInternalBeepInProgress);

    // "!" with S24 = 5: hook on, 50 ms (400 + 1 samples), hook off.
    lowspeedSRegisters.values[24] = 5;
    const uint32_t flash[3] = {'!', 7, 0};
    ASSERT_EQ(0, voice_command(v, VOICE_CMD_DTMF, flash));
    EXPECT_EQ(1, hookOns);
    EXPECT_EQ(0, block(nullptr));
    EXPECT_EQ(0, block(nullptr));
    EXPECT_EQ(1, block(nullptr));
    EXPECT_EQ(1, hookOffs);
}

TEST_F(Voice, AnUnknownDtmfCharacterPlaysTheKeyOne)
{
    BeepGen *a = beepgen_create(nullptr, nullptr, nullptr, readSRegister);
    BeepGen *b = beepgen_create(nullptr, nullptr, nullptr, readSRegister);
    beepgen_start_dtmf(a, 'X', 1);
    beepgen_start_dtmf(b, '1', 1);
    for (int i = 0; i < 800; ++i) {
        float x, y;
        ASSERT_EQ(0, beepgen_sample(a, &x));
        ASSERT_EQ(0, beepgen_sample(b, &y));
        ASSERT_EQ(y, x);
    }
    float x;
    EXPECT_EQ(1, beepgen_sample(a, &x)); // the 801st sample ends it
    beepgen_delete(a);
    beepgen_delete(b);
}

TEST_F(Voice, TheFifoPadsShortReadsAndDropsWhatDoesNotFit)
{
    FIFO8_CFG cfg = {8, 0x55};
    FIFO8 *f = FIFO8_create(nullptr, &cfg);
    const uint8_t in[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(3u, FIFO8_write(f, in, 3));
    uint8_t out[5];
    EXPECT_EQ(3u, FIFO8_read(f, out, 5));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 0x55, 0x55}), std::vector<uint8_t>(out, out + 5));
    EXPECT_EQ(8u, FIFO8_write(f, in, 10));
    EXPECT_EQ(5u, FIFO8_read(f, out, 5));
    EXPECT_EQ(5, out[4]);
    FIFO8_delete(f);
}

// Host bytes during playback: DLE DLE is one 0x10, DLE ETX ends at the end
// of the block, also when the DLE ends one block and ETX starts the next.
TEST_F(Voice, PlaybackUnshieldsTheHostBytes)
{
    mode(1);
    float tx[kBlock];
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 80; ++i) {
        bytes.push_back(0x10);
        bytes.push_back(0x10);
        bytes.push_back(0x41);
    }
    EXPECT_EQ(3, block(nullptr, bytes, tx)); // 160 data bytes: a block
    EXPECT_FLOAT_EQ(ulaw2linear(0x10) * 4 / 32767.0f, tx[0]);
    EXPECT_FLOAT_EQ(ulaw2linear(0x41) * 4 / 32767.0f, tx[1]);
    EXPECT_EQ(170u, wanted);
    // Nothing more: one underrun report.
    EXPECT_EQ(13, block(nullptr, {}, tx));
    EXPECT_EQ(0.0f, tx[0]);
    EXPECT_EQ(0, block(nullptr, {}, tx));
    // 100 bytes then a DLE that ends the block: no code yet.
    std::vector<uint8_t> part(100, 0x41);
    part.push_back(0x10);
    EXPECT_EQ(0, block(nullptr, part, tx));
    EXPECT_EQ(70u, wanted);
    // ETX completes it: the 60 bytes make a block, then online.
    std::vector<uint8_t> rest = {0x03};
    EXPECT_EQ(0, block(nullptr, rest, tx));
    EXPECT_EQ(2, block(nullptr, {}, tx));
    // CAN: status 9, online after it.
    mode(1);
    EXPECT_EQ(3, block(nullptr, {}, tx));
    EXPECT_EQ(9, block(nullptr, {0x10, 0x18}, tx));
    EXPECT_EQ(2, block(nullptr, {}, tx));
    // More than the FIFO holds: the rest is dropped, a block is played and
    // the host may send 170 minus what is left.
    mode(1);
    EXPECT_EQ(3, block(nullptr, std::vector<uint8_t>(600, 0x41), tx));
    EXPECT_EQ(30u, wanted);
    EXPECT_EQ(13, block(nullptr, {}, tx)); // 140 bytes left: no block
    EXPECT_EQ(30u, wanted);
    EXPECT_EQ(0, block(nullptr, std::vector<uint8_t>(20, 0x41), tx));
    EXPECT_EQ(170u, wanted);
}

// μ-law codes of the recorder stay within 12 dB below full scale, where
// no code is 0x10; the bytes of 4-bit words are, and each is doubled.
TEST_F(Voice, RecordedDleBytesAreDoubled)
{
    lowspeedSRegisters.values[76] = 4;
    mode(0);
    std::vector<float> noise(kBlock * 50);
    uint32_t r = 1;
    for (float &x : noise) {
        r = r * 1103515245u + 12345u;
        x = static_cast<float>((r >> 16) % 2001) / 1000.0f - 1.0f;
    }
    feed(noise);
    const Stream s = unshield(host);
    EXPECT_EQ("", s.codes);
    const size_t dles = static_cast<size_t>(std::count(s.data.begin(), s.data.end(), 0x10));
    EXPECT_GT(dles, 0u);
    EXPECT_EQ(s.data.size() + dles, host.size());
    EXPECT_EQ(noise.size() / 12 * 3 * 2, s.data.size());
}

TEST_F(Voice, SilenceGivesOneCodeAfterS83Windows)
{
    std::vector<float> quiet(kBlock * 5 * 56, 0.0f); // 5.6 s: 56 windows
    lowspeedSRegisters.values[82] = 0;
    mode(0);
    feed(quiet);
    EXPECT_EQ("", unshield(host).codes);
    lowspeedSRegisters.values[82] = 1;
    lowspeedSRegisters.values[83] = 55;
    mode(0);
    host.clear();
    quiet.resize(quiet.size() - kBlock);
    feed(quiet);
    EXPECT_EQ("", unshield(host).codes);
    feed(std::vector<float>(kBlock, 0.0f));
    EXPECT_EQ("s", unshield(host).codes);
    // Speech restarts the count.
    host.clear();
    feed(sine(1000, 0.1, 8000));
    feed(std::vector<float>(kBlock * 5 * 50, 0.0f)); // 50 windows
    EXPECT_EQ("", unshield(host).codes);
}

TEST_F(Voice, TimingMarksFollowEvery8000thCodeOrWord)
{
    const uint32_t interval[1] = {10}; // S87 = 10
    voice_command(v, VOICE_CMD_TIMING, interval);
    const auto tone = sine(700, 0.05, kBlock * 101);
    mode(0);
    feed(tone);
    Stream s = unshield(host);
    ASSERT_EQ("TT", s.codes);
    EXPECT_EQ(8000u, s.codeAt[0]);
    EXPECT_EQ(16000u, s.codeAt[1]);
    // 4 bits: a mark after every 8000th word (two bytes each).
    lowspeedSRegisters.values[76] = 4;
    host.clear();
    mode(0);
    feed(sine(700, 0.05, 4 * 8000 + kBlock * 2));
    s = unshield(host);
    ASSERT_EQ("T", s.codes);
    EXPECT_EQ(16000u, s.codeAt[0]);
}

TEST_F(Voice, EveryRecordingAndPlaybackTakesItsRateFromS91)
{
    lowspeedSRegisters.values[91] = 1;
    mode(0);
    feed(sine(700, 0.1, kBlock * 50));
    EXPECT_NEAR(7200.0, double(unshield(host).data.size()), 2.0);
    lowspeedSRegisters.values[91] = 0; // #VSR back to 8000
    host.clear();
    mode(0);
    feed(sine(700, 0.1, kBlock * 50));
    EXPECT_EQ(8000u, unshield(host).data.size());
    // Playback at 7200: 144 bytes a block.
    lowspeedSRegisters.values[91] = 1;
    mode(1);
    float tx[kBlock];
    block(nullptr, std::vector<uint8_t>(144, 0xFF), tx);
    EXPECT_EQ(170u, wanted);
}

// A tone played from μ-law comes back through the recorder at its level;
// 4-bit ADPCM keeps it above 20 dB SNR; at 8000 and 7200 samples/s.
TEST_F(Voice, APlayedToneRecordsAtItsLevel)
{
    for (int rate : {8000, 7200}) {
        for (int bits : {8, 4}) {
            SCOPED_TRACE(std::to_string(rate) + " " + std::to_string(bits));
            lowspeedSRegisters.values[91] = rate == 7200 ? 1 : 0;
            lowspeedSRegisters.values[76] = bits == 4 ? 4 : 0;
            const VoiceCallbacks cb = {readSRegister, hookOn, hookOff};
            voice_delete(v);
            v = voice_create(nullptr, &cb);
            // Record a tone at the voice rate's host side.
            const int seconds = 2;
            const auto line = sine(1000, 0.25, 8000 * seconds);
            host.clear();
            mode(0);
            feed(line);
            const std::vector<uint8_t> recorded = unshield(host).data;
            // Play it back, one window of wanted bytes at a time.
            mode(1);
            block(nullptr);
            std::vector<float> played;
            size_t at = 0;
            while (at < recorded.size()) {
                std::vector<uint8_t> chunk;
                for (uint32_t i = 0; i < wanted && at < recorded.size(); ++i) {
                    chunk.push_back(recorded[at]);
                    if (recorded[at++] == 0x10)
                        chunk.push_back(0x10);
                }
                float tx[kBlock];
                block(nullptr, chunk, tx);
                played.insert(played.end(), tx, tx + kBlock);
            }
            // Skip the start; compare the level and (4 bits) the SNR
            // against the best-fitting sine of the recorded frequency.
            const size_t from = 4000, n = 8000;
            ASSERT_GT(played.size(), from + n);
            const double level = 20 * std::log10(rms(&played[from], n) / (0.25 / std::sqrt(2.0)));
            EXPECT_NEAR(0.0, level, 0.5);
            double c = 0, s = 0;
            for (size_t i = 0; i < n; ++i) {
                c += played[from + i] * std::cos(2 * M_PI * 1000 * i / 8000.0);
                s += played[from + i] * std::sin(2 * M_PI * 1000 * i / 8000.0);
            }
            c *= 2.0 / n;
            s *= 2.0 / n;
            double err = 0, sig = 0;
            for (size_t i = 0; i < n; ++i) {
                const double fit = c * std::cos(2 * M_PI * 1000 * i / 8000.0) +
                                   s * std::sin(2 * M_PI * 1000 * i / 8000.0);
                err += (played[from + i] - fit) * (played[from + i] - fit);
                sig += fit * fit;
            }
            EXPECT_GT(10 * std::log10(sig / err), 20.0);
        }
    }
}

TEST_F(Voice, SpandspKeysAndTonesGiveTheirLetters)
{
    mode(0);
    feed(padded(spandspKeys("12#"), 800, 800));
    EXPECT_EQ("12#", unshield(host).codes);
    struct Case {
        int hz;
        char letter;
    };
    for (const Case &c : {Case{1100, 'c'}, Case{1300, 'e'}, Case{2100, 'a'}, Case{2225, 'f'}}) {
        SCOPED_TRACE(c.hz);
        host.clear();
        mode(0);
        feed(padded(spandspTone(c.hz, 0, -13, 1000, 0, 1000), 800, 800));
        const std::string codes = unshield(host).codes;
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(std::string(codes.size(), c.letter), codes);
    }
    // Busy and dial cadences.
    host.clear();
    mode(0);
    feed(padded(spandspTone(480, 620, -24, 500, 500, 6000), 4000, 0));
    EXPECT_NE(std::string::npos, unshield(host).codes.find('b'));
    host.clear();
    mode(0);
    feed(padded(spandspTone(350, 440, -13, 10000, 0, 4000), 4000, 0));
    EXPECT_NE(std::string::npos, unshield(host).codes.find('d'));
}

TEST_F(Voice, DuplexReportsStatusesAndRunsTheSpeakerphone)
{
    mode(3);
    EXPECT_NE(nullptr, pGlobalFDSPObj);
    EXPECT_EQ(5, block(nullptr));
    std::vector<int> st = feed(padded(spandspTone(1100, 0, -13, 1000, 0, 1000), 800, 0));
    EXPECT_NE(st.end(), std::find(st.begin(), st.end(), 12));
    EXPECT_TRUE(unshield(host).codes.empty());
    st = feed(padded(spandspTone(480, 620, -24, 500, 500, 6000), 4000, 0));
    EXPECT_NE(st.end(), std::find(st.begin(), st.end(), 10));
    // A beep in duplex freezes the canceller until it ends.
    const uint32_t a[3] = {1000, 0, 1};
    ASSERT_EQ(0, voice_command(v, VOICE_CMD_BEEP, a));
    EXPECT_EQ(1, bInternalBeepInProgress);
    for (int i = 0; i < 5; ++i)
        block(nullptr);
    EXPECT_EQ(1, block(nullptr));
    EXPECT_EQ(0, bInternalBeepInProgress);
    mode(2);
    EXPECT_EQ(2, block(nullptr));
}

// Duplex: the speakerphone between the line and the card's speaker and
// microphone, G.168's D.2 echo path from the one to the other with the bulk
// delay the pump was given: the echo in what goes to the line falls by 20
// dB.
TEST_F(Voice, DuplexCancelsTheSpeakersEchoAtTheMicrophone)
{
    const int delay = 20;
    voice_set_echo_delays(v, delay, 0);
    mode(3);
    std::mt19937 random(3);
    std::normal_distribution<double> white(0.0, 1.0);
    double y1 = 0, y2 = 0;
    std::deque<double> played(delay + 64, 0.0);
    int16_t speaker[kBlock] = {};
    double echoEnergy = 0, residualEnergy = 0;
    for (int b = 0; b < 50 * 20; ++b) {
        float receive[kBlock], transmit[kBlock];
        int16_t microphone[kBlock];
        double echo[kBlock];
        for (int j = 0; j < kBlock; ++j) {
            const double y = white(random) + 1.2 * y1 - 0.5 * y2; // band-limited
            y2 = y1;
            y1 = y;
            receive[j] = static_cast<float>(y * 0.12 / 1.6);
            played.push_front(speaker[j]);
            played.pop_back();
            echo[j] = 0;
            for (int k = 0; k < 64; ++k)
                echo[j] += line_model_d2_coeffs[k] * LINE_MODEL_D2_GAIN * played[delay + k];
            microphone[j] = static_cast<int16_t>(std::lround(echo[j]));
        }
        uint8_t out[kRoom];
        uint32_t hostCount = sizeof microphone, forHost = kRoom;
        voice_modem(v, reinterpret_cast<const uint8_t *>(microphone), transmit, receive, out,
                    &hostCount, &forHost);
        std::memcpy(speaker, out, sizeof speaker);
        if (b < 50 * 15)
            continue;
        for (int j = 0; j < kBlock; ++j) {
            echoEnergy += (echo[j] / 64000) * (echo[j] / 64000);
            residualEnergy += double(transmit[j]) * transmit[j];
        }
    }
    ASSERT_GT(echoEnergy, 0.0);
    EXPECT_GT(10 * std::log10(echoEnergy / residualEnergy), 20.0);
}

} // namespace
