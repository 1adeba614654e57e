// The speakerphone with G.168's D.2 echo model as the path from its
// speaker to its microphone: the echo in the transmit samples falls by 20
// dB, a near-end talker louder than half the far end's peak leaves the
// reduction within 3 dB, the beep
// flag freezes the taps, a constant block starts again; the level check
// and delay search, the diagnostics record and delays past the history.
#include "lowspeed/fdsp.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

extern "C" {
#include <spandsp/g168models.h>
}

namespace
{

const int kBlock = FDSP_BLOCK;
const int kBulkDelay = 20;

class SpeakerphoneTest : public ::testing::Test
{
  protected:
    void SetUp() override { linux24::boot(linux24::BootOptions{}); }
    void TearDown() override
    {
        FDSP_Kernel_SetInternalBeepInProgress(0);
        linux24::shutdown();
    }
};

// Band-limited noise (a two-pole low-pass of white noise) of RMS `rms`.
struct Noise {
    std::mt19937 random;
    std::normal_distribution<double> white{0.0, 1.0};
    double y1 = 0, y2 = 0, rms;
    Noise(unsigned seed, double level) : random(seed), rms(level) {}
    double next()
    {
        const double y = white(random) + 1.2 * y1 - 0.5 * y2;
        y2 = y1;
        y1 = y;
        return y * rms / 1.6;
    }
};

// The room: what the speaker plays reaches the microphone through the D.2
// model after the bulk delay.
struct Room {
    std::deque<double> played = std::deque<double>(kBulkDelay + 64, 0.0);
    double echo(int16_t speaker)
    {
        played.push_front(speaker);
        played.pop_back();
        double y = 0;
        for (int k = 0; k < 64; ++k)
            y += line_model_d2_coeffs[k] * LINE_MODEL_D2_GAIN * played[kBulkDelay + k];
        return y;
    }
};

struct Measure {
    double echo = 0, residual = 0;
    double reductionDb() const { return 10 * std::log10(echo / residual); }
};

// Blocks of far-end noise (and near-end speech when `nearRms` > 0) through
// the speakerphone; measures the echo at the microphone and what of it is
// left in the transmit samples over the blocks from `from` on.
struct Call {
    FDSP_OBJECT *fdsp = FDSP_DP_Create(nullptr, kBulkDelay, 0);
    Noise far{3, 0.12};
    long t = 0;
    Room room;
    int16_t speaker[kBlock] = {};
    ~Call() { FDSP_DP_Delete(fdsp); }
    Measure run(int blocks, double nearRms, int from = 0)
    {
        Measure m;
        for (int b = 0; b < blocks; ++b) {
            float receive[kBlock], transmit[kBlock];
            int16_t microphone[kBlock];
            double echo[kBlock], speech[kBlock];
            for (int j = 0; j < kBlock; ++j) {
                receive[j] = float(far.next());
                echo[j] = room.echo(speaker[j]);
                // A talker whose every sample lies above half the far
                // end's peak (a 500 Hz square wave).
                speech[j] = (t / 8) % 2 ? nearRms : -nearRms;
                ++t;
                microphone[j] = int16_t(std::lround(echo[j] + speech[j]));
            }
            FDSP_DP_Run(fdsp, microphone, transmit, receive, speaker, 0, kBlock);
            if (b < from)
                continue;
            for (int j = 0; j < kBlock; ++j) {
                const double e = echo[j] / 64000, left = transmit[j] - speech[j] / 64000;
                m.echo += e * e;
                m.residual += left * left;
            }
        }
        return m;
    }
};

TEST_F(SpeakerphoneTest, TheEchoFallsByTwentyDecibelsAndHoldsInDoubleTalk)
{
    Call call;
    const Measure converged = call.run(50 * 20, 0, 50 * 15);
    EXPECT_GT(converged.reductionDb(), 20.0);
    // A near-end talker at the microphone louder than half the far end's
    // peak in every sample (the far end quieter now): no sample counts as
    // single talk, the taps stay.
    call.far.rms = 0.03;
    const Measure quieter = call.run(10, 0);
    EXPECT_GT(quieter.reductionDb(), 20.0);
    const Measure talking = call.run(50 * 5, 16000);
    EXPECT_GT(talking.reductionDb(), converged.reductionDb() - 3.0)
        << converged.reductionDb() << " before";
}

std::vector<float> coefficients(uint32_t direction = 0)
{
    std::vector<uint32_t> record(FDSP_DIAGNOSTICS_BYTES / 4, 0);
    record[FDSP_DIAG_SIZE] = FDSP_DIAGNOSTICS_BYTES;
    record[FDSP_DIAG_DIRECTION] = direction;
    EXPECT_EQ(bFDSP_DP_GetDiagnostics(record.data()), 1);
    EXPECT_EQ(record[FDSP_DIAG_STATE], uint32_t(FDSP_STATE_CANCELLING));
    const uint32_t taps = record[FDSP_DIAG_REPORT];
    std::vector<float> h(taps);
    std::memcpy(h.data(), &record[FDSP_DIAG_REPORT + 1], taps * sizeof(float));
    EXPECT_EQ(record[FDSP_DIAG_REPORT + 1 + taps], uint32_t(kBlock));
    return h;
}

TEST_F(SpeakerphoneTest, TheBeepFlagFreezesTheTapsAndAConstantBlockStartsAgain)
{
    Call call;
    call.run(100, 0);
    const std::vector<float> before = coefficients();
    ASSERT_EQ(before.size(), size_t(FDSP_LINE_TAPS));
    EXPECT_NE(before, std::vector<float>(FDSP_LINE_TAPS, 0.0f));
    EXPECT_EQ(coefficients(1).size(), size_t(FDSP_SPEAKER_TAPS));
    FDSP_Kernel_SetInternalBeepInProgress(1);
    call.run(50, 0);
    EXPECT_EQ(coefficients(), before);
    FDSP_Kernel_SetInternalBeepInProgress(0);
    // Silence both ways: every transmit sample 0.
    float receive[kBlock] = {}, transmit[kBlock];
    int16_t microphone[kBlock] = {}, speaker[kBlock];
    FDSP_Kernel_InitObj(call.fdsp);
    call.run(100, 0);
    // Once the taps reach past the last loud block.
    for (int b = 0; b < 3; ++b)
        FDSP_DP_Run(call.fdsp, microphone, transmit, receive, speaker, 0, kBlock);
    EXPECT_EQ(coefficients(), std::vector<float>(FDSP_LINE_TAPS, 0.0f));
    EXPECT_EQ(call.fdsp->state, FDSP_STATE_CANCELLING);
}

TEST_F(SpeakerphoneTest, DiagnosticsRecordsAndDelaysPastTheHistory)
{
    std::vector<uint32_t> record(FDSP_DIAGNOSTICS_BYTES / 4 + 1, 0);
    record[FDSP_DIAG_SIZE] = FDSP_DIAGNOSTICS_BYTES;
    EXPECT_EQ(bFDSP_DP_GetDiagnostics(record.data()), 0); // no speakerphone
    // Delays of 65535 and 0x7FFF with the level-check flag: kept within
    // the history (ASan watches the reads).
    FDSP_OBJECT *fdsp = FDSP_DP_Create(nullptr, 0xFFFF, 65535);
    ASSERT_NE(fdsp, nullptr);
    EXPECT_EQ(fdsp->state, FDSP_STATE_LEVEL_CHECK);
    EXPECT_EQ(fdsp->line->delay, FDSP_HISTORY - FDSP_BLOCK - FDSP_LINE_TAPS + 1);
    EXPECT_EQ(fdsp->speaker->delay, FDSP_HISTORY - FDSP_BLOCK - FDSP_SPEAKER_TAPS + 1);
    record[FDSP_DIAG_SIZE] = FDSP_DIAGNOSTICS_BYTES - 1;
    EXPECT_EQ(bFDSP_DP_GetDiagnostics(record.data()), 0);
    // The level check passes the audio and starts the search once the
    // microphone is loud; the search then reports its lags and, after ten
    // full reports, cancels with the delays it found added.
    FDSP_DP_Create(fdsp, FDSP_LEVEL_CHECK_FLAG | 10, 10);
    Noise far(5, 0.1);
    Room room;
    int16_t speaker[kBlock] = {};
    for (int b = 0; b < 100 && fdsp->state != FDSP_STATE_CANCELLING; ++b) {
        float receive[kBlock], transmit[kBlock];
        int16_t microphone[kBlock];
        for (int j = 0; j < kBlock; ++j) {
            receive[j] = float(far.next());
            microphone[j] = int16_t(std::lround(4 * room.echo(speaker[j])));
        }
        FDSP_DP_Run(fdsp, microphone, transmit, receive, speaker, 0, kBlock);
        if (fdsp->state == FDSP_STATE_LEVEL_CHECK) {
            ASSERT_EQ(transmit[5], microphone[5] / 32000.0f);
        }
        record[FDSP_DIAG_SIZE] = FDSP_DIAGNOSTICS_BYTES;
        ASSERT_EQ(bFDSP_DP_GetDiagnostics(record.data()), 1);
    }
    EXPECT_EQ(fdsp->state, FDSP_STATE_CANCELLING);
    // The echo's peak lies near the bulk delay plus the model's peak tap.
    EXPECT_GE(fdsp->line->delay, 10 + kBulkDelay);
    EXPECT_LE(fdsp->line->delay, 10 + kBulkDelay + 10);
    FDSP_DP_Delete(fdsp);
    EXPECT_EQ(pGlobalFDSPObj, nullptr);
}

} // namespace
