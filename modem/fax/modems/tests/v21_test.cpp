// The V.21 modem's two halves block by block: the receiver's states from
// silence through carrier to idle and error, the tone detector's blocks,
// the transmitter's start, data, underrun, overflow and stop, status and
// control, the clock adjustment, and creates that run out of memory.
#include "modems/tests/v21_link.h"
#include "modems/v21_modem.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using fax_test::sine;

class FaxV21 : public fax_test::FaxKernelTest
{
  protected:
    void SetUp() override
    {
        FaxKernelTest::SetUp();
        faxdsp::pUFCallback = v21_link::usa;
        faxdsp::tx_gain = 1.0f;
    }
    void TearDown() override
    {
        faxdsp::pUFCallback = nullptr;
        FaxKernelTest::TearDown();
    }
};

// A receiver and the blocks it is given; each call answers the bit count.
struct Receiver {
    V21RX *modem = nullptr;
    uint32_t status = 0;
    int block(const std::vector<float> &x)
    {
        int16_t bits[V21RX_MAX_SYMBOLS];
        int n = static_cast<int>(x.size());
        const uint32_t answer = V21RX_modem(modem, bits, x.data(), &n);
        EXPECT_EQ(answer >> 16, static_cast<uint32_t>(n));
        status = V21RX_status_word(modem);
        EXPECT_EQ(answer & 0xffff, status & 0xffff);
        return n;
    }
    int state() const { return modem->protocol->state; }
    int code() const { return static_cast<int>(status & FAX_STATUS_CODE); }
};

// Blocks of our own transmitter's carrier (alternating bits), scaled as
// the line delivers them.
std::vector<std::vector<float>> carrier(int blocks)
{
    std::vector<std::vector<float>> out;
    V21TX *tx = V21TX_create(nullptr, nullptr);
    int16_t bits[V21_SYMBOLS_PER_BLOCK] = {0, 1, 0, 1, 0, 1};
    float samples[V21TX_MAX_SAMPLES];
    for (int b = 0; b < blocks; ++b) {
        int n = V21_SYMBOLS_PER_BLOCK;
        V21TX_modem(tx, bits, samples, &n);
        std::vector<float> x(samples, samples + n);
        for (float &s : x)
            s *= v21_link::kLineGain / 32768.0f;
        out.push_back(x);
    }
    V21TX_delete(tx);
    return out;
}

TEST_F(FaxV21, ReceiverStartsWaitsThenDelivers)
{
    in_float([&] {
        Receiver r;
        r.modem = V21RX_create(nullptr, nullptr);
        ASSERT_NE(r.modem, nullptr);
        EXPECT_EQ(V21RX_status_word(r.modem), FAX_STATUS_CREATED_RX | V21RX_CODE_START);
        const auto blocks = carrier(6);
        EXPECT_EQ(r.block(std::vector<float>(160)), 0);
        EXPECT_EQ(r.state(), V21RX_START);
        EXPECT_EQ(r.code(), V21RX_CODE_START);
        EXPECT_FALSE(r.status & FAX_STATUS_CARRIER);
        // One block of carrier: start to wait, nothing delivered.
        EXPECT_EQ(r.block(blocks[0]), 0);
        EXPECT_EQ(r.state(), V21RX_WAIT);
        EXPECT_TRUE(r.status & FAX_STATUS_CARRIER);
        // The next: its bits, code 6, the data bit.
        EXPECT_GT(r.block(blocks[1]), 0);
        EXPECT_EQ(r.state(), V21RX_DATA);
        EXPECT_EQ(r.code(), V21RX_CODE_FIRST_DATA);
        EXPECT_TRUE(r.status & FAX_STATUS_DATA);
        // Then code 0: data mode reached.
        const int n = r.block(blocks[2]);
        EXPECT_GE(n, 4);
        EXPECT_LE(n, 6);
        EXPECT_EQ(r.code(), V21RX_CODE_DATA);
        EXPECT_TRUE(fax_status_data_mode(r.status));
        // Carrier gone: idle, the idle bit, the data bit cleared.  The
        // resampler's tail still carries the carrier into the first silent
        // block, and the data state acts on the carrier the last block
        // found.
        for (int b = 0; b < 3 && r.state() != V21RX_IDLE; ++b)
            r.block(std::vector<float>(160));
        EXPECT_EQ(r.state(), V21RX_IDLE);
        EXPECT_EQ(r.code(), V21RX_CODE_IDLE);
        EXPECT_TRUE(r.status & FAX_STATUS_IDLE);
        EXPECT_FALSE(r.status & (FAX_STATUS_DATA | FAX_STATUS_CARRIER));
        EXPECT_EQ(r.block(blocks[3]), 0) << "idle delivers nothing";
        V21RX_delete(r.modem);
    });
}

TEST_F(FaxV21, CarrierLostWhileWaitingIsAnErrorUntilARestart)
{
    in_float([&] {
        Receiver r;
        r.modem = V21RX_create(nullptr, nullptr);
        const auto blocks = carrier(4);
        // Half a block of carrier, so that the resampler's tail leaves the
        // next block's last quarters silent.
        r.block(std::vector<float>(blocks[0].begin(), blocks[0].begin() + 80));
        ASSERT_EQ(r.state(), V21RX_WAIT);
        r.block(std::vector<float>(160));
        EXPECT_EQ(r.state(), V21RX_ERROR);
        EXPECT_EQ(r.code(), V21RX_CODE_CARRIER_LOST);
        EXPECT_TRUE(r.status & FAX_STATUS_EVENT);
        // It stays there, carrier or not, reporting the event each block.
        for (int i = 1; i < 4; ++i) {
            EXPECT_EQ(r.block(blocks[i]), 0);
            EXPECT_EQ(r.state(), V21RX_ERROR);
            EXPECT_EQ(r.code(), V21RX_CODE_CARRIER_LOST);
            EXPECT_TRUE(r.status & FAX_STATUS_EVENT);
        }
        const FAX_MODEM_CONTROL restart = {FAX_CONTROL_RESTART, 60000, 0, 0, 0};
        EXPECT_EQ(V21RX_control(r.modem, &restart), 1);
        EXPECT_EQ(r.state(), V21RX_START);
        EXPECT_EQ(V21RX_status_word(r.modem), FAX_STATUS_CREATED_RX | V21RX_CODE_START);
        V21RX_delete(r.modem);
    });
}

TEST_F(FaxV21, ABlockTheToneDetectorReportsIsZeroedAndIsNoCarrier)
{
    in_float([&] {
        Receiver r;
        r.modem = V21RX_create(nullptr, nullptr);
        // A steady answer tone at the V.21 carrier's level.
        for (int b = 0; b < 10; ++b) {
            EXPECT_EQ(r.block(sine(2100, 0.2, 160, 160 * b)), 0);
            EXPECT_EQ(r.modem->signal->noTone, 0) << b;
            EXPECT_EQ(r.state(), V21RX_START) << b;
            EXPECT_FALSE(r.status & FAX_STATUS_CARRIER);
        }
        // The gain control saw only the zeroed blocks.
        EXPECT_EQ(r.modem->signal->agc.waiting, 1);
        V21RX_delete(r.modem);
    });
}

TEST_F(FaxV21, TheStopFlagEndsTheDataPhase)
{
    in_float([&] {
        Receiver r;
        r.modem = V21RX_create(nullptr, nullptr);
        const auto blocks = carrier(4);
        r.block(blocks[0]);
        r.block(blocks[1]);
        ASSERT_EQ(r.state(), V21RX_DATA);
        const FAX_MODEM_CONTROL stop = {FAX_CONTROL_STOP, 60000, 0, 0, 0};
        V21RX_control(r.modem, &stop);
        EXPECT_EQ(r.block(blocks[2]), 0);
        EXPECT_EQ(r.state(), V21RX_IDLE);
        EXPECT_EQ(r.modem->protocol->stop, 0) << "the state control clears it";
        EXPECT_TRUE(r.status & FAX_STATUS_CARRIER) << "idle shows the carrier as found";
        V21RX_delete(r.modem);
    });
}

TEST_F(FaxV21, AnOversizedBlockIsCutToOne)
{
    in_float([&] {
        V21RX *rx = V21RX_create(nullptr, nullptr);
        const auto blocks = carrier(4);
        std::vector<float> x;
        for (const auto &b : blocks)
            x.insert(x.end(), b.begin(), b.end());
        int16_t bits[V21RX_MAX_SYMBOLS];
        for (int i = 0; i < 3; ++i) {
            int n = static_cast<int>(x.size());
            V21RX_modem(rx, bits, x.data(), &n);
            EXPECT_LE(n, 6);
        }
        EXPECT_EQ(rx->protocol->state, V21RX_DATA);
        V21RX_delete(rx);
    });
}

TEST_F(FaxV21, AnAllZeroDemodulatorOutputIsZeroDecibels)
{
    in_float([&] {
        V21RX *rx = V21RX_create(nullptr, nullptr);
        const float snr = GetSNRV21(rx);
        EXPECT_FALSE(std::isnan(snr));
        EXPECT_EQ(snr, 0.0f);
        FAX_MODEM_STATUS st;
        EXPECT_EQ(V21RX_status(rx, &st), 1);
        EXPECT_EQ(st.rxRate, 300);
        EXPECT_EQ(st.txRate, 0);
        EXPECT_EQ(st.mode, 1);
        EXPECT_FLOAT_EQ(st.quality, 1.0f);
        EXPECT_FLOAT_EQ(st.bitRate, 300.0f); // timing at half a bit
        EXPECT_FLOAT_EQ(st.level, 0.0f);     // gain 1
        V21RX_delete(rx);
    });
}

// A transmitter and the blocks it sends.
struct Transmitter {
    V21TX *modem = nullptr;
    uint32_t status = 0;
    float samples[V21TX_MAX_SAMPLES];
    int block(int offered, int16_t value = 1)
    {
        int16_t bits[8];
        for (int16_t &b : bits)
            b = value;
        int n = offered;
        status = V21TX_modem(modem, bits, samples, &n);
        EXPECT_EQ(status, V21TX_status_word(modem) & 0xffff);
        return n;
    }
    double rms(int n) const
    {
        double sum = 0;
        for (int i = 0; i < n; ++i)
            sum += double{samples[i]} * samples[i];
        return n ? std::sqrt(sum / n) : 0;
    }
    int state() const { return modem->protocol->state; }
    int code() const { return static_cast<int>(status & FAX_STATUS_CODE); }
};

TEST_F(FaxV21, TransmitterStartsSendsAndStops)
{
    in_float([&] {
        Transmitter t;
        t.modem = V21TX_create(nullptr, nullptr);
        ASSERT_NE(t.modem, nullptr);
        EXPECT_EQ(V21TX_status_word(t.modem), static_cast<uint32_t>(FAX_STATUS_CREATED_TX));
        // Six bits: the start state takes them all.
        EXPECT_EQ(t.block(6), 160);
        EXPECT_EQ(t.code(), V21TX_CODE_START);
        EXPECT_EQ(t.state(), V21TX_DATA);
        EXPECT_TRUE(t.status & FAX_STATUS_DATA);
        EXPECT_NEAR(t.rms(160), std::sqrt(0.5), 0.05);
        EXPECT_EQ(t.block(6), 160);
        EXPECT_EQ(t.code(), V21TX_CODE_DATA);
        // Nothing offered without the stop flag: an underrun, the block
        // still full.
        EXPECT_EQ(t.block(0), 160);
        EXPECT_EQ(t.code(), V21TX_CODE_UNDERRUN);
        EXPECT_TRUE(t.status & FAX_STATUS_EVENT);
        EXPECT_GT(t.rms(160), 0.5);
        // More than the FIFO holds: the overflow code, the excess lost.
        EXPECT_EQ(t.block(8), 160);
        EXPECT_EQ(t.code(), V21TX_CODE_OVERFLOW);
        EXPECT_TRUE(t.status & FAX_STATUS_EVENT);
        EXPECT_EQ(t.modem->protocol->fifo->count, 0);
        // The stop flag: what the FIFO holds goes out, then no carrier.
        const FAX_MODEM_CONTROL stop = {FAX_CONTROL_STOP, 60000, 1.0f, 0, 0};
        EXPECT_EQ(V21TX_control(t.modem, &stop), 1);
        EXPECT_EQ(t.block(6), 160);
        EXPECT_EQ(t.code(), V21TX_CODE_IDLE);
        EXPECT_EQ(t.state(), V21TX_IDLE);
        EXPECT_TRUE(V21TX_status_word(t.modem) & FAX_STATUS_IDLE);
        EXPECT_FALSE(t.status & FAX_STATUS_DATA);
        // The resampler still rings out the last bits; then silence.
        EXPECT_EQ(t.block(6), 160);
        EXPECT_LT(t.rms(160), 1e-6);
        // New bits once the flag is cleared: start again.
        const FAX_MODEM_CONTROL go = {0, 60000, 1.0f, 0, 0};
        V21TX_control(t.modem, &go);
        EXPECT_EQ(t.block(6), 160);
        EXPECT_EQ(t.code(), V21TX_CODE_START);
        EXPECT_EQ(t.state(), V21TX_DATA);
        EXPECT_TRUE(t.status & FAX_STATUS_DATA);
        EXPECT_FALSE(V21TX_status_word(t.modem) & FAX_STATUS_IDLE);
        V21TX_delete(t.modem);
    });
}

TEST_F(FaxV21, IdleWithBitsInTheFifoPassesThroughTheStartState)
{
    in_float([&] {
        Transmitter t;
        t.modem = V21TX_create(nullptr, nullptr);
        t.block(6);
        t.modem->protocol->stop = 1;
        t.block(0);
        ASSERT_EQ(t.state(), V21TX_IDLE);
        t.modem->protocol->stop = 0;
        EXPECT_EQ(t.block(3), 160); // three bits, then an underrun
        EXPECT_EQ(t.state(), V21TX_DATA);
        EXPECT_EQ(t.code(), V21TX_CODE_UNDERRUN);
        V21TX_delete(t.modem);
    });
}

TEST_F(FaxV21, AChannelOutsideTheTableIsAnErrorWithZeroFrequencies)
{
    in_float([&] {
        FAX_TX_CONFIG c = V21TX_CFG;
        c.mode = 2;
        Transmitter t;
        t.modem = V21TX_create(nullptr, &c);
        ASSERT_NE(t.modem, nullptr);
        const uint32_t created = V21TX_status_word(t.modem);
        EXPECT_EQ(created & FAX_STATUS_CODE, static_cast<uint32_t>(V21TX_CODE_BAD_CHANNEL));
        EXPECT_TRUE(created & FAX_STATUS_EVENT);
        EXPECT_EQ(t.modem->signal->modulator.cfg.frequency0, 0.0f);
        EXPECT_EQ(t.modem->signal->modulator.cfg.frequency1, 0.0f);
        t.block(6);
        EXPECT_LT(t.rms(160), 1e-3) << "zero frequencies send no tone";
        V21TX_delete(t.modem);
    });
}

TEST_F(FaxV21, StatusControlAndTheClockAdjustment)
{
    in_float([&] {
        V21TX *tx = V21TX_create(nullptr, nullptr);
        V21RX *rx = V21RX_create(nullptr, nullptr);
        EXPECT_EQ(V21TX_status(tx, nullptr), 0);
        EXPECT_EQ(V21RX_status(rx, nullptr), 0);
        EXPECT_EQ(V21TX_control(tx, nullptr), 0);
        EXPECT_EQ(V21RX_control(rx, nullptr), 0);
        FAX_MODEM_STATUS st;
        EXPECT_EQ(V21TX_status(tx, &st), 1);
        EXPECT_EQ(st.txRate, 300);
        EXPECT_EQ(st.rxRate, 0);
        EXPECT_FLOAT_EQ(st.bitRate, 300.0f);
        EXPECT_EQ(st.options, 0);
        // Requested rates: the adjustment, limited to one sample per bit;
        // a rate of 0 takes the limit.
        struct Rate {
            int32_t requested;
            float adjustment, bitRate;
        } rates[] = {{290, (300.0f / 290 - 1) * 24, 290.0f},
                     {250, 1.0f, 288.0f},
                     {0, 1.0f, 288.0f},
                     {400, -1.0f, 300.0f * 24 / 23}};
        for (const Rate &r : rates) {
            const FAX_MODEM_CONTROL c = {0, 60000, 0.5f, FAX_OPTION_CLOCK_ADJUST, r.requested};
            EXPECT_EQ(V21TX_control(tx, &c), 1);
            EXPECT_NEAR(tx->signal->modulator.cfg.fractionalSamplesPerBit, r.adjustment, 1e-5)
                << r.requested;
            V21TX_status(tx, &st);
            EXPECT_NEAR(st.bitRate, r.bitRate, 0.01) << r.requested;
            EXPECT_EQ(st.options, FAX_OPTION_CLOCK_ADJUST);
            EXPECT_NEAR(st.level, -6.02f, 0.01);
        }
        // The restart flag creates again with what the same call changed.
        const FAX_MODEM_CONTROL restart = {FAX_CONTROL_RESTART, 1234, 0.25f, 0, 0};
        const int taken = fake_core_state.allocations;
        EXPECT_EQ(V21TX_control(tx, &restart), 1);
        EXPECT_EQ(tx->cfg.parameter, 1234);
        EXPECT_FLOAT_EQ(tx->signal->modulator.cfg.amplitude, 0.25f);
        EXPECT_EQ(tx->protocol->state, V21TX_START);
        const FAX_MODEM_CONTROL rxRestart = {FAX_CONTROL_RESTART, 4321, 0, 0, 0};
        EXPECT_EQ(V21RX_control(rx, &rxRestart), 1);
        EXPECT_EQ(rx->cfg.parameter, 4321);
        EXPECT_EQ(fake_core_state.allocations, taken) << "a restart takes no memory";
        V21TX_delete(tx);
        V21RX_delete(rx);
    });
}

TEST_F(FaxV21, CreatesThatRunOutOfMemoryKeepNothing)
{
    in_float([&] {
        for (int n = 0; n < 12; ++n) {
            fake_core_state.failAfter = n;
            V21RX *rx = V21RX_create(nullptr, nullptr);
            fake_core_state.failAfter = n;
            V21TX *tx = V21TX_create(nullptr, nullptr);
            fake_core_state.failAfter = -1;
            V21RX_delete(rx);
            V21TX_delete(tx);
            EXPECT_EQ(fake_core_state.allocations, fake_core_state.frees) << n;
        }
    });
}

} // namespace
