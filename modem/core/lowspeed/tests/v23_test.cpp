// The V.23 pump against spandsp's V.23 modems in lockstep blocks of 160
// samples: the 1200 bit/s channel each way, its bit errors through noise
// beside spandsp's receiver on the same samples, the 75 bit/s channel each
// way, the answer tone, the carrier time-outs and bits cut by block ends.
#include "lowspeed/lowspeed_pumps.h"
#include "lowspeed/tests/progress_fakes.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// spandsp's own V.8 would clash with ours: only the parts needed here.
extern "C" {
#include <spandsp/telephony.h>

#include <spandsp/async.h>
#include <spandsp/awgn.h>
#include <spandsp/bert.h>
#include <spandsp/power_meter.h>

#include <spandsp/complex.h>
#include <spandsp/fsk.h>
#include <spandsp/super_tone_rx.h>
#include <spandsp/tone_detect.h>

#include <spandsp/modem_connect_tones.h>
}

namespace
{

const int kBlock = 160;
// The line scale of the V.23 record: samples of the pump times 3200.
const float kLineScale = 3200.0f;
const float kFarDbm0 = -13.0f;

class V23Test : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        linux24::boot(linux24::BootOptions{});
        lowspeedSRegisters.reset();
        lowspeedSRegisters.values[7] = 50;
        lowspeedSRegisters.values[10] = 14;
    }
    void TearDown() override { linux24::shutdown(); }
};

V23Modem *create(uint32_t forward, bool answerTone)
{
    uint32_t cfg[V23_CFG_WORDS];
    const float rate = 8000.0f;
    cfg[V23_CFG_ANSWER_TONE] = answerTone ? 1 : 0;
    std::memcpy(&cfg[V23_CFG_SAMPLE_RATE], &rate, sizeof rate);
    return CreateV23Modem(nullptr, forward, cfg);
}

// One end's bits: marks for the first `markBits` it sends, then bert bits;
// of what it receives (the other end's bert bits) it skips the first
// `skipBits`.
struct BitStream {
    bert_state_t *tx = bert_init(nullptr, 0, BERT_PATTERN_ITU_O152_11, 130, 10);
    bert_state_t *rx = bert_init(nullptr, 0, BERT_PATTERN_ITU_O152_11, 130, 10);
    long markBits, skipBits, sent = 0, received = 0;
    BitStream(long marks, long skip) : markBits(marks), skipBits(skip) {}
    ~BitStream()
    {
        bert_free(tx);
        bert_free(rx);
    }
    int next() { return sent++ < markBits ? 1 : bert_get_bit(tx); }
    void put(int bit)
    {
        if (++received > skipBits)
            bert_put_bit(rx, bit);
    }
    bert_results_t result() const
    {
        bert_results_t r{};
        bert_result(rx, &r);
        return r;
    }
};

// Our pump and spandsp's modem of the other side, on one line.
struct Call {
    explicit Call(bool oursForward, bool answerTone = false, float snrDb = 0)
        : forward(oursForward), pump(create(oursForward, answerTone)),
          ourBits(oursForward ? 1200 : 75, oursForward ? 150 : 2400),
          farBits(oursForward ? 75 : 1200, oursForward ? 2400 : 150)
    {
        const int farTx = oursForward ? FSK_V23CH2 : FSK_V23CH1;
        const int farRx = oursForward ? FSK_V23CH1 : FSK_V23CH2;
        tx = fsk_tx_init(nullptr, &preset_fsk_specs[farTx], getBit, this);
        fsk_tx_power(tx, kFarDbm0);
        rx = fsk_rx_init(nullptr, &preset_fsk_specs[farRx], FSK_FRAME_MODE_SYNC, putBit, this);
        if (snrDb > 0)
            noise = awgn_init_dbm0(nullptr, 7, kFarDbm0 - snrDb);
    }
    ~Call()
    {
        DeleteV23Modem(pump);
        fsk_tx_free(tx);
        fsk_rx_free(rx);
        if (noise)
            awgn_free(noise);
    }
    static int getBit(void *user) { return static_cast<Call *>(user)->farBits.next(); }
    static void putBit(void *user, int bit)
    {
        if (bit >= 0)
            static_cast<Call *>(user)->farBits.put(bit);
    }

    // One block each way; the pump's result.
    int step()
    {
        int16_t far[kBlock] = {};
        if (farSending)
            fsk_tx(tx, far, kBlock);
        float in[kBlock], out[kBlock];
        for (int i = 0; i < kBlock; ++i)
            in[i] = (far[i] + (noise ? awgn(noise) : 0)) / kLineScale;
        while (pending.size() < 32)
            pending.push_back(uint32_t(ourBits.next()));
        uint32_t used = 0, got[kBlock] = {}, count = 0;
        const int32_t status =
            V23ModemMain(pump, pending.data(), &used, out, kBlock, in, kBlock, got, &count);
        EXPECT_LE(used, forward ? 28u : 3u);
        pending.erase(pending.begin(), pending.begin() + used);
        EXPECT_LE(count, forward ? 2u : 25u);
        for (uint32_t i = 0; i < count; ++i)
            ourBits.put(int(got[i]));
        int16_t back[kBlock];
        for (int i = 0; i < kBlock; ++i)
            back[i] = int16_t(out[i] * kLineScale + (out[i] < 0 ? -0.5f : 0.5f));
        std::memcpy(lastOut, back, sizeof back);
        fsk_rx(rx, back, kBlock);
        return status;
    }

    bool forward;
    V23Modem *pump;
    BitStream ourBits, farBits; // ours: we send, the far end receives
    std::vector<uint32_t> pending;
    fsk_tx_state_t *tx;
    fsk_rx_state_t *rx;
    awgn_state_t *noise = nullptr;
    bool farSending = true;
    int16_t lastOut[kBlock] = {};
};

TEST_F(V23Test, TheForwardChannelRunsCleanBothWaysForAMinute)
{
    for (bool oursForward : {true, false}) {
        SCOPED_TRACE(oursForward ? "ours sends 1200 bit/s" : "ours receives 1200 bit/s");
        Call call(oursForward);
        for (int b = 0; b < 60 * 50; ++b)
            call.step();
        // Each end's receiver checks the other end's bits.
        const bert_results_t toFar = call.farBits.result();
        const bert_results_t toUs = call.ourBits.result();
        const bert_results_t &forwardChannel = oursForward ? toFar : toUs;
        const bert_results_t &backwardChannel = oursForward ? toUs : toFar;
        EXPECT_GT(forwardChannel.total_bits, 1200 * 55);
        EXPECT_EQ(forwardChannel.bad_bits, 0);
        EXPECT_GT(backwardChannel.total_bits, 75 * 50);
        EXPECT_EQ(backwardChannel.bad_bits, 0);
    }
}

// Bit errors of our forward-channel receiver and of spandsp's on the same
// noisy samples of spandsp's transmitter.
struct ErrorRates {
    double ours, theirs;
};

ErrorRates forwardErrors(float snrDb, long bits)
{
    BitStream source(2400, 0);
    fsk_tx_state_t *tx = fsk_tx_init(
        nullptr, &preset_fsk_specs[FSK_V23CH1],
        [](void *u) { return static_cast<BitStream *>(u)->next(); }, &source);
    fsk_tx_power(tx, kFarDbm0);
    awgn_state_t *noise = awgn_init_dbm0(nullptr, 1000 + int(snrDb), kFarDbm0 - snrDb);
    BitStream theirs(0, 2400), ours(0, 2400);
    fsk_rx_state_t *rx = fsk_rx_init(
        nullptr, &preset_fsk_specs[FSK_V23CH1], FSK_FRAME_MODE_SYNC,
        [](void *u, int bit) {
            if (bit >= 0)
                static_cast<BitStream *>(u)->put(bit);
        },
        &theirs);
    V23Modem *pump = create(0, false);
    const long blocks = (bits + 4800) / 24;
    for (long b = 0; b < blocks; ++b) {
        int16_t far[kBlock];
        fsk_tx(tx, far, kBlock);
        float in[kBlock], out[kBlock];
        for (int i = 0; i < kBlock; ++i) {
            far[i] = int16_t(far[i] + awgn(noise));
            in[i] = far[i] / kLineScale;
        }
        fsk_rx(rx, far, kBlock);
        uint32_t idle[32], used = 0, got[kBlock], count = 0;
        for (uint32_t &v : idle)
            v = 1;
        V23ModemMain(pump, idle, &used, out, kBlock, in, kBlock, got, &count);
        for (uint32_t i = 0; i < count; ++i)
            ours.put(int(got[i]));
    }
    DeleteV23Modem(pump);
    fsk_tx_free(tx);
    fsk_rx_free(rx);
    awgn_free(noise);
    const bert_results_t o = ours.result(), t = theirs.result();
    return {o.total_bits ? double(o.bad_bits) / o.total_bits : 1.0,
            t.total_bits ? double(t.bad_bits) / t.total_bits : 1.0};
}

TEST_F(V23Test, ForwardErrorsThroughNoiseStayNearSpandsps)
{
    // The lowest SNR at which spandsp's receiver makes at most 1e-4: ours
    // makes at most that 2 dB higher.
    const long bits = 40000;
    float spandspAt = 0;
    std::vector<ErrorRates> table;
    for (int snr = 30; snr >= 10; snr -= 2) {
        const ErrorRates e = forwardErrors(float(snr), bits);
        table.push_back(e);
        std::printf("SNR %2d dB: ours %.2e, spandsp %.2e\n", snr, e.ours, e.theirs);
        if (e.theirs <= 1e-4)
            spandspAt = float(snr);
    }
    ASSERT_GT(spandspAt, 0.0f);
    const int index = int((30 - (spandspAt + 2)) / 2);
    EXPECT_LE(table[index].ours, 1e-4) << "at " << spandspAt + 2 << " dB";
}

TEST_F(V23Test, TheBackwardChannelThroughNoise)
{
    // spandsp's 75 bit/s channel into ours at 15 dB SNR.
    Call call(true, false, 15);
    for (int b = 0; b < 60 * 50; ++b)
        call.step();
    const bert_results_t r = call.ourBits.result();
    EXPECT_GT(r.total_bits, 75 * 50);
    EXPECT_EQ(r.bad_bits, 0);
}

TEST_F(V23Test, TheAnswerToneIsAnsAndTheBackwardSideWaitsSilently)
{
    Call forward(true, true), backward(false, true);
    modem_connect_tones_rx_state_t *ans =
        modem_connect_tones_rx_init(nullptr, MODEM_CONNECT_TONES_ANS, nullptr, nullptr);
    for (int b = 0; b < 150; ++b) {
        EXPECT_EQ(forward.step(), 1);
        EXPECT_EQ(backward.step(), 1);
        modem_connect_tones_rx(ans, forward.lastOut, kBlock);
        for (int16_t v : backward.lastOut)
            ASSERT_EQ(v, 0) << "block " << b;
    }
    EXPECT_EQ(modem_connect_tones_rx_get(ans), MODEM_CONNECT_TONES_ANS);
    modem_connect_tones_rx_free(ans);
    // Then both send.
    backward.step();
    long energy = 0;
    for (int16_t v : backward.lastOut)
        energy += std::abs(v);
    EXPECT_GT(energy, 0);
}

TEST_F(V23Test, CarrierTimeOuts)
{
    // Forward channel: 5 x S10 blocks of energy drop after it stops.
    {
        Call call(false);
        for (int b = 0; b < 100; ++b)
            ASSERT_NE(call.step(), 2);
        call.farSending = false;
        int blocks = 0;
        while (call.step() != 2 && blocks < 1000)
            ++blocks;
        EXPECT_GE(blocks + 1, 5 * 14);
        EXPECT_LE(blocks + 1, 5 * 14 + 3);
    }
    // Backward channel: nothing within S7 x 50 blocks.
    {
        lowspeedSRegisters.values[7] = 3;
        Call call(true);
        call.farSending = false;
        for (int b = 0; b < 150; ++b)
            ASSERT_EQ(call.step(), 1) << b;
        EXPECT_EQ(call.step(), 2);
    }
}

TEST_F(V23Test, BitsCutByBlockEndsGoOnInTheNextBlock)
{
    // The same bits through blocks of 160, 20 (7 + 7 + 6: each bit ends at
    // the block end) and 13 samples give the same samples and take the
    // same bits.
    for (uint32_t forward : {1u, 0u}) {
        std::vector<uint32_t> bits(1500);
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] = (i * 7 + i / 3) % 5 < 2;
        std::vector<std::vector<float>> outputs;
        for (uint32_t block : {160u, 20u, 13u}) {
            V23Modem *pump = create(forward, false);
            std::vector<float> out;
            size_t at = 0;
            std::vector<float> silence(block, 0.0f), samples(block);
            uint32_t got[kBlock], count;
            while (out.size() < 8000) {
                uint32_t used = 0;
                V23ModemMain(pump, bits.data() + at, &used, samples.data(), block, silence.data(),
                             block, got, &count);
                if (forward && block == 20) {
                    EXPECT_EQ(used, 3u);
                }
                at += used;
                ASSERT_LT(at, bits.size());
                out.insert(out.end(), samples.begin(), samples.end());
            }
            out.resize(8000);
            outputs.push_back(out);
            DeleteV23Modem(pump);
        }
        for (size_t k = 1; k < outputs.size(); ++k)
            for (size_t i = 0; i < 8000; ++i)
                ASSERT_NEAR(outputs[k][i], outputs[0][i], 1e-4) << forward << " " << k << " " << i;
    }
}

} // namespace
