// Two engines over a bit pipe: link set-up by error-control mode, bulk data
// both ways, the DTE inactivity limit, a host that stops reading, and the
// halt that times out.
#include "errorcontrol/tests/pair.h"

#include "linux24/host.h"

#include <gtest/gtest.h>

namespace
{

void set_mode(EngineSide &s, int mode)
{
    s.sregs[100] = (s.sregs[100] & ~7) | mode;
}

class Pair : public ::testing::Test
{
  protected:
    linux24::Kernel kernel;
};

struct ModeCase {
    int mode;
    uint32_t answer; // what the stream layer sees
    uint8_t status[6];
};

// Modes that allow LAPM make a LAPM link (N401 256 and k 31 both ways);
// modes that allow MNP without LAPM make an Annex A link (bit-oriented,
// 256-byte blocks with both facilities, k 31, MNP class 5).
TEST_F(Pair, LinkByErrorControlMode)
{
    // P2 34; V.42bis both ways with 2048 codewords.
    const uint8_t lapm[6] = {5, 0xE0, 0x50, 0x88, 0xD0, 0x9F};
    const ModeCase cases[] = {{0, 2, {5, 0, 0x20, 0, 0, 0}},
                              {1, 2, {5, 0, 0x10, 0, 0, 0}},
                              {2, 2, {5, 0xE6, 0x40, 0, 0xC0, 0x9F}},
                              {3, 2, {5, 0xE6, 0x40, 0, 0xC0, 0x9F}},
                              {4, 2, {}},
                              {5, 2, {}},
                              {6, 2, {}},
                              {7, 2, {}}};
    for (const ModeCase &c : cases) {
        SCOPED_TRACE(c.mode);
        EnginePair p;
        set_mode(p.a, c.mode);
        set_mode(p.b, c.mode);
        p.create(3);
        ASSERT_TRUE(p.settle());
        EXPECT_EQ(p.a.lastAnswer, c.answer);
        EXPECT_EQ(p.b.lastAnswer, c.answer);
        if (c.answer == 2) {
            const uint8_t *expect = c.mode >= 4 ? lapm : c.status;
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(p.a.sregs[122 + i], expect[i]) << "S" << 122 + i;
                EXPECT_EQ(p.b.sregs[122 + i], expect[i]) << "S" << 122 + i;
            }
        }
    }
}

struct BulkCase {
    int mode;
    uint32_t width;
    uint32_t perBlock;
};

// 64 KB of random bytes each way arrive byte-exact, buffered with 4-bit
// symbols and direct with 1-bit symbols, both at 2400 bit/s.
TEST_F(Pair, BulkDataBothWaysByteExact)
{
    const BulkCase cases[] = {{0, 4, 12}, {1, 1, 48}};
    for (const BulkCase &c : cases) {
        SCOPED_TRACE(c.mode);
        EnginePair p;
        p.width = c.width;
        p.perBlock = c.perBlock;
        p.ab.delay = 7;
        p.ba.delay = 3;
        set_mode(p.a, c.mode);
        set_mode(p.b, c.mode);
        p.create(3);
        const size_t kBytes = 64 * 1024;
        std::vector<uint8_t> toB = random_bytes(kBytes, 1), toA = random_bytes(kBytes, 2);
        std::vector<uint8_t> atA, atB;
        size_t fedA = 0, fedB = 0;
        ASSERT_TRUE(p.settle());
        for (uint32_t i = 0; i < 20000 && (atA.size() < kBytes || atB.size() < kBytes); ++i) {
            feed_dte(p.a, toB, fedA);
            feed_dte(p.b, toA, fedB);
            p.block();
            if (i > 1) {
                ASSERT_EQ(p.a.lastAnswer, 2u);
            }
            std::vector<uint8_t> x = p.a.drainToDte(), y = p.b.drainToDte();
            atA.insert(atA.end(), x.begin(), x.end());
            atB.insert(atB.end(), y.begin(), y.end());
        }
        EXPECT_TRUE(atB == toB);
        EXPECT_TRUE(atA == toA);
    }
}

// With a one-minute DTE limit the link ends after 60 s without data from
// the DTE, but never while the DTE keeps sending.
TEST_F(Pair, DteInactivityEndsOnlyAQuietLink)
{
    for (bool busy : {true, false}) {
        SCOPED_TRACE(busy);
        EnginePair p;
        set_mode(p.a, 0);
        set_mode(p.b, 0);
        p.a.sregs[104] = 1;
        p.create(3);
        for (uint32_t i = 0; i < 3000 && p.a.lastAnswer != 2; ++i)
            p.block();
        ASSERT_EQ(p.a.lastAnswer, 2u);
        V42VMI_main(&p.a.engine, V42VMI_EV_START_DATA, nullptr);
        std::vector<uint8_t> one = {0x55};
        uint32_t block = 0;
        for (; block < 3500 && p.a.engine.V42VMI_mode != V42VMI_MODE_IDLE; ++block) {
            if (busy && block % 50 == 0)
                p.a.typeFromDte(one);
            p.block();
            p.b.drainToDte();
        }
        if (busy) {
            EXPECT_NE(p.a.engine.V42VMI_mode, (uint32_t)V42VMI_MODE_IDLE);
        } else {
            // 60 s of ticks at 20 ms a block; the last second starts late.
            EXPECT_GE(block, 2990u);
            EXPECT_LE(block, 3060u);
            EXPECT_EQ(p.a.engine.V42VMI_response[0], EC_RSP_RESET);
        }
    }
}

// A host that stops reading until 410 to 1024 bytes wait in the DCE
// buffer still gets every byte in order once it reads again.
TEST_F(Pair, StalledHostLosesNothing)
{
    EnginePair p;
    set_mode(p.a, 0);
    set_mode(p.b, 0);
    p.create(3);
    ASSERT_TRUE(p.settle());
    const size_t kBytes = 6000;
    std::vector<uint8_t> data = random_bytes(kBytes, 3), got;
    size_t fed = 0;
    bool reading = true;
    bool stalled = false;
    for (uint32_t i = 0; i < 8000 && got.size() < kBytes; ++i) {
        feed_dte(p.a, data, fed);
        p.block();
        uint32_t waiting = p.b.engine.dce_rx_buffer.E - p.b.engine.dce_rx_buffer.R;
        if (reading && got.size() > 1000 && !stalled) {
            reading = false;
            stalled = true;
        }
        if (!reading && waiting >= 410)
            reading = true;
        if (reading) {
            std::vector<uint8_t> x = p.b.drainToDte();
            got.insert(got.end(), x.begin(), x.end());
        }
    }
    EXPECT_TRUE(stalled);
    EXPECT_TRUE(got == data);
}

// A halt whose data never reach the host ends by time-out: response 6
// with byte 1 = 1.
TEST_F(Pair, HaltTimeOutIsReported)
{
    EnginePair p;
    set_mode(p.a, 0);
    set_mode(p.b, 0);
    p.b.sregs[118] = 1;
    p.create(3);
    ASSERT_TRUE(p.settle());
    V42VMI_main(&p.b.engine, V42VMI_EV_START_DATA, nullptr);
    p.a.typeFromDte(random_bytes(100, 4));
    p.run(40);
    ASSERT_FALSE(dte_tx_buff_empty(&p.b.engine));
    p.b.engine.cmd_parameter_buffer[0] = 0;
    cmd_HALT(&p.b.engine);
    EXPECT_EQ(p.b.engine.scm_main_phase, EC_PH_HALT);
    p.run(60);
    EXPECT_EQ(p.b.engine.V42VMI_response[0], EC_RSP_RESET);
    EXPECT_EQ(p.b.engine.V42VMI_response[1], 1);
}

// Bit errors on the line garble a buffered link's characters but never
// stop it: the data keep flowing and the link stays up.
TEST_F(Pair, BitErrorsNeverStopABufferedLink)
{
    EnginePair p;
    p.ab.errorRate = 1e-3;
    p.ab.random.seed(7);
    set_mode(p.a, 0);
    set_mode(p.b, 0);
    p.create(3);
    ASSERT_TRUE(p.settle());
    std::vector<uint8_t> data = random_bytes(4000, 5), got;
    size_t fed = 0;
    for (uint32_t i = 0; i < 2500; ++i) {
        feed_dte(p.a, data, fed);
        p.block();
        std::vector<uint8_t> x = p.b.drainToDte();
        got.insert(got.end(), x.begin(), x.end());
    }
    EXPECT_EQ(p.b.lastAnswer, 2u);
    EXPECT_EQ(fed, data.size());
    EXPECT_GT(got.size(), 3800u);
    EXPECT_LT(got.size(), 4200u);
    EXPECT_FALSE(got == data);
}

} // namespace
