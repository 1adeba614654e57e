// The V.34 adapter's rules over a scripted pump's measurements: the line
// quality at the general parameters' limits, the status of each pump state
// with the rates reported once, the computation mode and the equaliser's
// state.
#include "controller/stream/strm_adapters.h"
#include "controller/stream/strm_proto.h"
#include "controller/stream/strm_v34.h"
#include "stream_fixture.h"

namespace
{

// Frequency values spread by `spread` around 100, SNR values around `mean`.
StrmV34Measurements measured(float mean, float spread)
{
    StrmV34Measurements m{};
    // Raising one value alone makes the largest less the smallest equal to `spread`.
    for (int i = 0; i < STRM_V34_FREQ_VALUES; ++i)
        m.freq[i] = 100.0f + (i == 3 ? spread : 0.0f);
    // The first 14 values alternate between -2 and +2 around the mean, seven pairs that cancel,
    // and later ones equal it. The mean therefore stays exact although the values vary.
    for (int i = 0; i < STRM_V34_SNR_VALUES; ++i)
        m.snrs[i] = mean + (i % 2 ? 2.0f : -2.0f) * (i < 14 ? 1.0f : 0.0f);
    return m;
}

class V34Rules : public StreamFixture
{
};

TEST_F(V34Rules, LineQualityAtTheLimits)
{
    // Limits 45 and 27 for a good line, 35 and 30 for a fair one.
    struct Case {
        float mean, spread;
        uint32_t quality;
    };
    // A mean of at least 45 never falls below 2: 60 with spread 60 is still fair, although 60 is
    // far over the fair spread limit. A spread over 30 gives 3 when the mean lies below 45, as
    // with 35 and 31.
    const Case cases[] = {
        {45, 27, 1}, {50, 0, 1},  {45, 28, 2},   {60, 60, 2}, {44.9f, 27, 2},
        {35, 30, 2}, {35, 31, 3}, {34.9f, 0, 3}, {0, 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mean << " " << c.spread);
        const StrmV34Measurements m = measured(c.mean, c.spread);
        // The quality is taken twice, straight from the rule and back out of S215 after the
        // update, so that both paths must agree.
        uint32_t quality = 0, s215 = 0;
        in_kernel([&] {
            quality = STRM_V34_LineQuality(m.freq, m.snrs);
            STRM_V34_UpdateLineQuality(&m);
            s215 = STRM_SREG_GetLineQuality();
        });
        EXPECT_EQ(c.quality, quality);
        EXPECT_EQ(c.quality, s215);
    }
}

TEST_F(V34Rules, StatusOfEachPumpState)
{
    in_kernel([] {
        CurrentModemProtocol = STRM_DP_V34;
        ModemProtocolRecord &r = ModemProtocolDataBase[STRM_DP_V34];
        const ModemProtocolRecord saved = r;
        // The watch carries the previous status and whether the rates were reported from one call
        // to the next, so the order of the steps below matters.
        StrmV34StatusWatch w;
        STRM_V34_ResetStatus(&w);
        StrmV34Measurements m{};
        m.state = 9;
        EXPECT_EQ(0, STRM_V34_Status(&w, &m));
        m.state = 5; // no rule: the previous status
        EXPECT_EQ(0, STRM_V34_Status(&w, &m));
        m.circuit = 0x1; // receive only
        EXPECT_EQ(0, STRM_V34_Status(&w, &m));
        // Bits 0 and 2 together mean that both directions are up; bit 0 alone left the status at 0
        // above.
        m.circuit = 0x5;
        m.rxBitRate = 31200;
        m.txBitRate = 28800;
        EXPECT_EQ(1, STRM_V34_Status(&w, &m));
        EXPECT_EQ(31200u, r.bitRate);
        r.bitRate = 1;
        EXPECT_EQ(1, STRM_V34_Status(&w, &m));
        EXPECT_EQ(1u, r.bitRate); // reported once
        m.circuit = 0;
        m.state = 21;
        EXPECT_EQ(2, STRM_V34_Status(&w, &m));
        m.state = 10;
        EXPECT_EQ(0, STRM_V34_Status(&w, &m));
        m.idle = 1;
        EXPECT_EQ(-1, STRM_V34_Status(&w, &m));
        m.idle = 0;
        // State 3 outranks the circuit: both directions are up again, which alone would give 1,
        // yet the answer is -1.
        m.state = 3;
        m.circuit = 0x5;
        EXPECT_EQ(-1, STRM_V34_Status(&w, &m));
        r = saved;
        CurrentModemProtocol = 0;
    });
}

TEST_F(V34Rules, ComputationMode)
{
    struct Case {
        uint8_t debug2, debug3;
        uint32_t mode;
    };
    // Debug registers 2 and 3 are S172 and S173.
    const Case cases[] = {{98, 120, 0}, {98, 121, 1}, {98, 122, 2}, {98, 123, 0},
                          {98, 119, 0}, {97, 122, 0}, {0, 121, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.debug3));
        fake_ctl::sreg(172) = c.debug2;
        fake_ctl::sreg(173) = c.debug3;
        // 99 lies outside the modes, so it shows whether the enforcing call wrote to `mode` or
        // left it untouched.
        uint32_t mode = 99, enforced = 0, used = 99;
        in_kernel([&] {
            enforced = bEnforcedComputationalMode(&mode);
            used = STRM_V34_ComputationMode();
        });
        const bool inRange = c.debug2 == 98 && c.debug3 >= 120 && c.debug3 <= 122;
        EXPECT_EQ(inRange ? 1u : 0u, enforced);
        EXPECT_EQ(inRange ? c.mode : 99u, mode); // left alone when not enforced
        EXPECT_EQ(c.mode, used);
    }
}

TEST_F(V34Rules, DiagnosticsMode)
{
    in_kernel([] {
        EXPECT_EQ(0u, GetDiagnosticsMode());
        SetDiagnosticsMode(6);
        EXPECT_EQ(6u, GetDiagnosticsMode());
        // A number out of range does not keep the earlier 6 but switches diagnostics off.
        SetDiagnosticsMode(7); // no such capture
        EXPECT_EQ(0u, GetDiagnosticsMode());
    });
}

TEST_F(V34Rules, NoK56RetrainFlagClearedAtTheCallsStart)
{
    in_kernel([] {
        // The flag is global and may still be set from earlier, so it is cleared before its first
        // check.
        ClearRetrainOccuredFlag();
        EXPECT_EQ(0u, HasNoK56RetrainOccured());
        STRM_V34_SetNoK56Retrain();
        EXPECT_EQ(1u, HasNoK56RetrainOccured());
        STRM_V34_ClearRetrainOccurred();
        EXPECT_EQ(0u, HasNoK56RetrainOccured());
    });
}

TEST_F(V34Rules, EqualiserState)
{
    in_kernel([] {
        RegisterEquliazerState(0);
        EXPECT_EQ(0u, IsEqualizerStable());
        // Any of the non-zero states tried counts as stable, 5 as well as 1, and the answer is 1
        // rather than the state itself.
        RegisterEquliazerState(5);
        EXPECT_EQ(1u, IsEqualizerStable());
        RegisterEquliazerState(1);
        EXPECT_EQ(1u, IsEqualizerStable());
        RegisterEquliazerState(0);
        EXPECT_EQ(0u, IsEqualizerStable());
    });
}

TEST_F(V34Rules, WithoutTheV34PumpTheRecordCannotBeCreated)
{
    in_kernel([] {
        // The table entry exists even with no pump behind it, so creation has to fail with -1 and
        // the K56flex question has to answer 0.
        EXPECT_EQ(-1, ModemProtocolDataBase[STRM_DP_V34].Create(0, 33600));
        EXPECT_EQ(0u, STRM_V34_IsK56Enabled());
    });
}

} // namespace
