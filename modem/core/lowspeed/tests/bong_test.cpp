// The bong detector on DTMF "#" bursts of spandsp's generator, and the
// calling tone: its peak and level, its cadence across blocks, and
// spandsp's calling-tone receiver hearing every on part.
#include "lowspeed/bong.h"
#include "lowspeed/tests/progress_fakes.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

extern "C" {
#include <spandsp.h>
}

namespace
{

class Bong : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        linux24::boot(linux24::BootOptions{});
        lowspeedSRegisters.reset();
    }
    void TearDown() override { linux24::shutdown(); }
};

// Silence, a "#" of `ms`, then two seconds of silence, as floats.
std::vector<float> hash(int ms)
{
    dtmf_tx_state_t *tx = dtmf_tx_init(nullptr);
    dtmf_tx_set_timing(tx, ms, 0);
    dtmf_tx_put(tx, "#", 1);
    std::vector<int16_t> s(1000, 0);
    int16_t buf[160];
    int n;
    while ((n = dtmf_tx(tx, buf, 160)) > 0)
        s.insert(s.end(), buf, buf + n);
    dtmf_tx_free(tx);
    s.resize(s.size() + 16000, 0);
    std::vector<float> f(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        f[i] = s[i] / 32767.0f;
    return f;
}

// Index of the first sample after the block where the detector said 1,
// or 0 when it never did.
size_t heardAfter(BongDetector *b, const std::vector<float> &x, int block)
{
    for (size_t i = 0; i + block <= x.size(); i += static_cast<size_t>(block))
        if (bong_progress(b, x.data() + i, block))
            return i + static_cast<size_t>(block);
    return 0;
}

TEST_F(Bong, AFortyMillisecondHashIsHeardATenMillisecondOneIsNot)
{
    for (int offset : {0, 17, 53}) {
        SCOPED_TRACE(offset);
        std::vector<float> x(static_cast<size_t>(offset), 0.0f);
        const auto h = hash(40);
        x.insert(x.end(), h.begin(), h.end());
        BongDetector *b = bong_create(nullptr);
        ASSERT_NE(nullptr, b);
        // The key ends with the first frame after the tone (1000 + 320
        // samples in); 8001 samples later, at a block's end, the answer.
        const size_t at = heardAfter(b, x, 160);
        const size_t end = 1000 + 320 + static_cast<size_t>(offset);
        EXPECT_GE(at, end + BONG_WAIT_SAMPLES);
        EXPECT_LE(at, end + BONG_WAIT_SAMPLES + 80 + 2 * 160);
        // It stays 1; a reset forgets it.
        float quiet[40] = {};
        EXPECT_EQ(1, bong_progress(b, quiet, 40));
        EXPECT_EQ(b, bong_create(b));
        EXPECT_EQ(0, bong_progress(b, quiet, 40));

        std::vector<float> y(static_cast<size_t>(offset), 0.0f);
        const auto s = hash(10);
        y.insert(y.end(), s.begin(), s.end());
        EXPECT_EQ(0u, heardAfter(b, y, 160));
        bong_delete(b);
    }
}

void reportTone(void *user, int code, int, int)
{
    if (code == MODEM_CONNECT_TONES_CALLING_TONE)
        ++*static_cast<int *>(user);
}

TEST_F(Bong, TheCallingTonePeaksAt3276AndRunsItsCadenceAcrossBlocks)
{
    ResetCallingTone();
    // Blocks of odd sizes give the same stream as one block.
    std::vector<int16_t> a(3 * (4800 + 14000)), b(a.size());
    GenerateCallingTone(a.data(), static_cast<int>(a.size()));
    ResetCallingTone();
    for (size_t i = 0; i < b.size();) {
        const int n = std::min<int>(37 + static_cast<int>(i % 101), static_cast<int>(b.size() - i));
        GenerateCallingTone(b.data() + i, n);
        i += static_cast<size_t>(n);
    }
    EXPECT_EQ(a, b);
    int peak = 0;
    for (int16_t v : a)
        peak = std::max(peak, std::abs(int(v)));
    EXPECT_EQ(3276, peak);
    // On 4800 samples, off 14000.
    for (int cycle = 0; cycle < 3; ++cycle) {
        const size_t on = cycle * 18800u;
        EXPECT_NE(0, a[on + 1]);
        EXPECT_NE(0, a[on + 4799]);
        for (size_t i = on + 4800; i < on + 18800; ++i)
            ASSERT_EQ(0, a[i]) << i;
    }
    int heard = 0;
    modem_connect_tones_rx_state_t *rx =
        modem_connect_tones_rx_init(nullptr, MODEM_CONNECT_TONES_CALLING_TONE, reportTone, &heard);
    modem_connect_tones_rx(rx, a.data(), static_cast<int>(a.size()));
    modem_connect_tones_rx_free(rx);
    EXPECT_EQ(3, heard);
}

TEST_F(Bong, SRegister221SetsTheLevelInTenthsOfADecibel)
{
    // The register's byte is read as signed: 196 is -6 dB, 200 is -5.6 dB.
    for (int reg : {0, 60, 127, 196, 200, 128}) {
        SCOPED_TRACE(reg);
        lowspeedSRegisters.values[CALLING_TONE_SREG] = reg;
        ResetCallingTone();
        std::vector<int16_t> a(4800);
        GenerateCallingTone(a.data(), 4800);
        int peak = 0;
        for (int16_t v : a)
            peak = std::max(peak, std::abs(int(v)));
        const double expected = 3276 * std::pow(10.0, static_cast<int8_t>(reg) * 0.005);
        EXPECT_NEAR(expected, peak, expected * 0.002 + 1);
    }
}

} // namespace
