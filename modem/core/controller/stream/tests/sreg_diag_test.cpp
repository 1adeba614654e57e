// The stream layer's S-register view, its reports and the diagnostics
// record.
#include <cstring>

#include "stream_fixture.h"

namespace
{

using SregView = StreamFixture;

TEST_F(SregView, SpeedCodesGoThroughTheRateTable)
{
    in_kernel([&] {
        struct Case {
            uint8_t code;
            uint32_t rate;
        } cases[] = {{23, 33600}, {61, 0}, {0, 0}, {5, 1200}, {27, 9600}, {60, 54667}, {255, 0}};
        for (const Case &c : cases) {
            fake_ctl::sreg(34) = c.code;
            fake_ctl::sreg(33) = c.code;
            EXPECT_EQ(c.rate, uSTRM_SREG_GetMaxSpeed()) << int(c.code);
            EXPECT_EQ(c.rate, uSTRM_SREG_GetMinSpeed()) << int(c.code);
        }
    });
}

TEST_F(SregView, AudioRatesAndSignedLevels)
{
    in_kernel([&] {
        fake_ctl::sreg(96) = 30;
        uint32_t rx = 0, tx = 0;
        uSTRM_SREG_GetAudioSampleRateEx(&rx, &tx, nullptr, nullptr);
        EXPECT_EQ(12000u, rx);
        EXPECT_EQ(8000u, tx);
        EXPECT_EQ(0u, uSTRM_SREG_GetAudioSampleRate()); // no code 30
        fake_ctl::sreg(96) = 5;
        EXPECT_EQ(16000u, uSTRM_SREG_GetAudioSampleRate());

        fake_ctl::sreg(41) = 250;
        EXPECT_EQ(-6, uSTRM_SREG_GetReceptionAttenuationLevel());
        fake_ctl::sreg(214) = 10;
        SetCallprogressAttenuationMode(1);
        EXPECT_EQ(10, uSTRM_SREG_GetReceptionAttenuationLevel());
        SetCallprogressAttenuationMode(0);
        fake_ctl::sreg(45) = 128;
        EXPECT_EQ(128, uSTRM_SREG_GetTransmissionAttenuationLevel());
        fake_ctl::sreg(45) = 129;
        EXPECT_EQ(-127, uSTRM_SREG_GetTransmissionAttenuationLevel());
    });
}

TEST_F(SregView, AutomodeAndV42Settings)
{
    in_kernel([&] {
        EXPECT_EQ(0u, bSTRM_SREG_GetAutoModeSetting());
        fake_ctl::sreg(31) = 1;
        EXPECT_EQ(1u, bSTRM_SREG_GetAutoModeSetting());
        for (int mode = 0; mode < 8; ++mode) {
            fake_ctl::sreg(124) = static_cast<uint8_t>(mode << 4 | 0x0F);
            EXPECT_EQ(mode <= 2 ? 0u : 1u, bSTRM_SREG_GetV42OperableMode()) << mode;
        }
    });
}

TEST_F(SregView, ReportsAreWrittenOnChangeAndAgainAfterClearingTheImages)
{
    in_kernel([&] {
        STRM_SREG_SetReportStatus(1);
        STRM_SREG_ClearSregImages();
        STRM_SREG_ReportDataPumpStatus(3);
        EXPECT_EQ(3, fake_ctl::sreg(36));
        fake_ctl::sreg(36) = 0;
        STRM_SREG_ReportDataPumpStatus(3);
        EXPECT_EQ(0, fake_ctl::sreg(36)); // unchanged: not written
        STRM_SREG_ClearSregImages();
        STRM_SREG_ReportDataPumpStatus(3);
        EXPECT_EQ(3, fake_ctl::sreg(36));

        STRM_SREG_ReportConnectionSpeed(0, 33600);
        STRM_SREG_ReportConnectionSpeed(1, 9600);
        EXPECT_EQ(23, fake_ctl::sreg(38));
        EXPECT_EQ(27, fake_ctl::sreg(35));
        STRM_SREG_ReportMostTestResult(0x1234);
        EXPECT_EQ(0x12, fake_ctl::sreg(55));

        STRM_SREG_SetReportStatus(0);
        STRM_SREG_ReportActualDataPump(90);
        EXPECT_EQ(0, fake_ctl::sreg(37));
    });
}

using Diagnostics = StreamFixture;

TEST_F(Diagnostics, ResetAndModulationCodes)
{
    in_kernel([&] {
        oDiagnosticResults[50] = 7;
        ResetDiagnostics();
        EXPECT_EQ(0xFFFFFFFFu, oDiagnosticResults[0]);
        EXPECT_EQ(0xFFFFFFFFu, oDiagnosticResults[3]);
        EXPECT_EQ(0u, oDiagnosticResults[4]);
        EXPECT_EQ(0x3f800000u, oDiagnosticResults[26]); // 1.0
        EXPECT_EQ(0x3f800000u, oDiagnosticResults[31]);
        EXPECT_EQ(0xFFFFFFFFu, oDiagnosticResults[105]);
        EXPECT_EQ(0u, oDiagnosticResults[106]);
        EXPECT_EQ(0u, oDiagnosticResults[50]);

        RegisterDPChange(STRM_DP_K56FLEX);
        EXPECT_EQ(12u, oDiagnosticResults[42]);
        EXPECT_EQ(129u, oDiagnosticResults[43]);
        RegisterDPChange(STRM_DP_V8); // leaves them
        EXPECT_EQ(129u, oDiagnosticResults[43]);
        RegisterTerminationCause(5);

        uint32_t out[STRM_DIAG_WORDS] = {};
        EXPECT_EQ(0, QRBSTRM_CommEscape(0, STRM_ESC_DIAGNOSTICS, reinterpret_cast<uintptr_t>(out)));
        EXPECT_EQ(0, std::memcmp(out, oDiagnosticResults, sizeof(out)));
        EXPECT_EQ(5u, out[106]);
    });
}

// Readers of the core's services that are only S-registers.
TEST_F(SregView, ServiceReadersAnswerTheirRegisters)
{
    fake_ctl::sreg(10) = 14;
    fake_ctl::sreg(170) = 5;
    fake_ctl::sreg(171) = 9;
    in_kernel([] {
        EXPECT_EQ(14u, GetNoCarrierDisconnectTime());
        EXPECT_EQ(5u, uSTRM_SREG_GetDebugRegValue0());
        EXPECT_EQ(9u, uSTRM_SREG_GetDebugRegValue1());
    });
}

} // namespace
