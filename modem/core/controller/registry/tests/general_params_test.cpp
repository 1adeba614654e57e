// General driver parameters, identification texts and numbered values.
#include <cstring>
#include <string>

#include "controller/registry/general_params.h"
#include "controller/registry/tests/registry_fixture.h"

namespace
{

struct Accessor {
    const char *name;
    int (*get)();
    int expected;
};

TEST(GeneralParams, BuiltInValues)
{
    const Accessor table[] = {
        {"IsPBXEnabled", IsPBXEnabled, 0},
        {"GetComputationalMode", GetComputationalMode, 0},
        {"GetInterruptHandlingMode", GetInterruptHandlingMode, 0},
        {"GetMinDisabledSTL", GetMinDisabledSTL, 128},
        {"GetMaxDisabledSTL", GetMaxDisabledSTL, 247},
        {"IsK56DriverPresent", IsK56DriverPresent, 0},
        {"GetDcrInitialWaitTime", GetDcrInitialWaitTime, 4800},
        {"GetDcrIntegrationTime", GetDcrIntegrationTime, 1200},
        {"GetDcrWaitTimeAfterRecalibration", GetDcrWaitTimeAfterRecalibration, 480},
        {"GetDcrMinDcLevelForRecalibration", GetDcrMinDcLevelForRecalibration, 3000},
        {"GetDcrFilterationMode", GetDcrFilterationMode, 1},
        {"GetMinSnrForGoodLineQuality", GetMinSnrForGoodLineQuality, 45},
        {"GetMaxFreqDiffForGoodLineQuality", GetMaxFreqDiffForGoodLineQuality, 27},
        {"GetMinSnrForFairLineQuality", GetMinSnrForFairLineQuality, 35},
        {"GetMaxFreqDiffForFairLineQuality", GetMaxFreqDiffForFairLineQuality, 30},
        {"IsVoiceWhiteNoiseAdditionEnabled", IsVoiceWhiteNoiseAdditionEnabled, 1},
        {"GetVoiceWhiteNoiseLevelDB", GetVoiceWhiteNoiseLevelDB, 52},
        {"GetV44GenConfig", GetV44GenConfig, 0},
        {"GetV44ComprCheckPeriod", GetV44ComprCheckPeriod, 500},
        {"GetV44ComprFactorThresh", GetV44ComprFactorThresh, 100},
        {"GetMHelperTxAmp", GetMHelperTxAmp, 1000},
        {"GetMHelperTxRxRatio", GetMHelperTxRxRatio, 50},
        {"GetMHelperBandPassRatio", GetMHelperBandPassRatio, 50},
    };
    for (const Accessor &a : table)
        EXPECT_EQ(a.get(), a.expected) << a.name;
}

TEST(GeneralParams, V90ValuesAreKept)
{
    EXPECT_EQ(GetClockDeviation(), 0.0f);
    SetClockDeviation(-1.25f);
    EXPECT_EQ(GetClockDeviation(), -1.25f);
    SetClockDeviation(0.0f);
    EXPECT_EQ(SetConnectionType(3), 3);
    EXPECT_EQ(GetConnectionType(), 3);
    SetConnectionType(0);
}

TEST_F(RegistryTest, IdentificationTextsFollowWhatTheCardFound)
{
    EXPECT_STREQ(GetDriverDescription(), "Corvane 56K Voice Modem");
    EXPECT_STREQ(GetDriverDate(), "Mon Jun 17 16:53:32 IDT 2002");
    EXPECT_STREQ(GetHardwareVendor(), "unknown");
    EXPECT_STREQ(GetHardwareVersion(), "Corvane compatible modem");
    EXPECT_STREQ(GetHardwareModel(), "Generic Corvane compatible modem");
    EXPECT_STREQ(GetManufacturer(), "unknown");
    EXPECT_STREQ(GetModelVersion(), "2.6.16");
    EXPECT_STREQ(GetModemProvider(), "unknown");
    EXPECT_STREQ(GetSoftwareVendor(), "Corvane Ltd.");
    EXPECT_STREQ(GetSoftwareVersion(), "2.6.16");

    EXPECT_EQ(LoadGeneralDataFromRegistry(), 1);
    EXPECT_STREQ(GetACLinkType(), "Generic");
    EXPECT_STREQ(GetChipset(), "Unknown");
    EXPECT_STREQ(GetModemController(), "Generic");
    EXPECT_STREQ(GetModemControllerDetails(), "Unknown");

    VDNKey dn;
    ASSERT_TRUE(dn.sWrite(nullptr, "Info.AC", "ICE-1B"));
    ASSERT_TRUE(dn.sWrite(nullptr, "Info.Chipset", "ICH4"));
    ASSERT_TRUE(dn.sWrite(nullptr, "Info.MC", "SIL-22(Sec)"));
    ASSERT_TRUE(dn.sWrite(nullptr, "Info.MC.Details", ""));
    EXPECT_EQ(LoadGeneralDataFromRegistry(), 1);
    EXPECT_STREQ(GetACLinkType(), "ICE-1B");
    EXPECT_STREQ(GetChipset(), "ICH4");
    EXPECT_STREQ(GetModemController(), "SIL-22(Sec)");
    EXPECT_STREQ(GetModemControllerDetails(), "");

    // Longer than the 257-byte buffers: the default, never an overrun.
    std::string huge(400, 'z');
    ASSERT_TRUE(dn.sWrite(nullptr, "Info.Chipset", huge.c_str()));
    LoadGeneralDataFromRegistry();
    EXPECT_STREQ(GetChipset(), "Unknown");
}

TEST_F(RegistryTest, NumberedValues)
{
    char buffer[8];
    EXPECT_EQ(GetRegistryString(REG_ID_HAL_NAME, buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "cvmdm");
    EXPECT_EQ(GetRegistryString(REG_ID_TEST_MODULE, buffer, 4), 0);
    EXPECT_STREQ(buffer, "cvt") << "a default is cut to the buffer";
    EXPECT_EQ(GetRegistryString(REG_ID_K56_MODULE, buffer, 0), -1);
    EXPECT_EQ(GetRegistryString(3, buffer, sizeof(buffer)), 0) << "an unused number";
    EXPECT_STREQ(buffer, "");
    ASSERT_EQ(SetRegistryString(REG_ID_HAL_NAME, "cvhal"), 0);
    EXPECT_EQ(GetRegistryString(REG_ID_HAL_NAME, buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "cvhal");

    // Built-in values by number, and the round trip the V.90 pump's values take.
    EXPECT_EQ(GetRegistryDword(REG_ID_ACCELERATED, 9), 0u);
    EXPECT_EQ(GetRegistryDword(REG_ID_DC_REMOVER, 1), 1u)
        << "not in the tree: the caller's default";
    float deviation = 2.5f;
    unsigned long bits = 0;
    std::memcpy(&bits, &deviation, 4);
    ASSERT_EQ(SetRegistryDword(REG_ID_CLOCK_DEVIATION, bits), 0);
    ASSERT_EQ(SetRegistryDword(REG_ID_CONNECTION_TYPE, 2), 0);
    EXPECT_EQ(GetRegistryDword(REG_ID_CLOCK_DEVIATION, 0), bits);
    VParametersKey dp("DPDriver");
    EXPECT_EQ(dp.dwGet("LineConnectionType", 0), 2u);
    int size = 4;
    unsigned char raw[4];
    int modem = open(MODEM_KEY "\\HostBasedModemData\\Parameters\\DPDriver");
    int type = 0;
    ASSERT_EQ(RegQueryValueEx(modem, "ClockDeviation", nullptr, &type, raw, &size), 0);
    EXPECT_EQ(type, REG_BINARY) << "the tree's type is kept";
    RegCloseKey(modem);
    EXPECT_EQ(SetRegistryDword(69, 1), -1) << "unused numbers cannot be written";
    EXPECT_EQ(SetRegistryDword(-1, 1), -1);

    // Another device path.
    SetRegistryDevicePath("System\\Elsewhere");
    EXPECT_EQ(GetRegistryDword(REG_ID_CONNECTION_TYPE, 7), 7u);
    SetRegistryDevicePath(nullptr);
    EXPECT_EQ(GetRegistryDword(REG_ID_CONNECTION_TYPE, 7), 2u);
    size = 2;
    EXPECT_EQ(GetRegistryBinary(REG_ID_CONNECTION_TYPE, raw, &size), REG_ERROR_MORE_DATA);
    EXPECT_EQ(size, 4);
}

} // namespace
