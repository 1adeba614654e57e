// The card driver's and the hardware layer's value objects over the registry.
#include <cstring>
#include <string>

#include "controller/registry/tests/registry_fixture.h"

namespace
{

struct Option {
    const char *name;
    unsigned long expected;
};

// The card reads these at InitHw, each with the default 0; the built-in tree
// decides what it gets.
TEST_F(RegistryTest, CardReadsItsHWDriverOptionsFromTheBuiltInTree)
{
    VParametersKey hw("HWDriver");
    const Option options[] = {
        {"Offset", 0},
        {"Opt.LineCheck", 0},
        {"AddDelay", 10},
        {"Opt.NoWOR", 0},
        {"Opt.Audio", 2},
        {"RedDelay", 0},
        {"Opt.NoD3Cold", 0},
        {"Opt.KeepState", 0},
        {"Opt.SimulateS4", 0},
        // Further built-in options.
        {"RID", 1},
        {"Opt.Retry", 1},
        {"Opt.IchBios", 1},
        {"Opt.MixedMode", 0},
    };
    for (const Option &o : options)
        EXPECT_EQ(hw.dwGet(o.name, 0), o.expected) << o.name;
    // Missing options answer the caller's default; present ones do not.
    EXPECT_EQ(hw.dwGet("Opt.LineCheck", 77), 77u);
    EXPECT_EQ(hw.dwGet("Opt.ForceD3Cold", 5), 5u);
    EXPECT_EQ(hw.dwGet("AddDelay", 77), 10u);
}

TEST_F(RegistryTest, ParameterGroupsAndSubkeys)
{
    VParametersKey hal("HALDriver");
    EXPECT_EQ(hal.dwGet("RateIn", 0), 9600u);
    EXPECT_EQ(hal.dwGet("ESSM", 0), 1u);
    EXPECT_EQ(hal.dwGet("NoHWD", 3), 3u);
    VParametersKey dp("dpdriver");
    EXPECT_EQ(dp.dwGet("CountryCode", 0, "Country"), 972u);
    EXPECT_EQ(dp.dwGet("CountryCode", 1), 1u) << "not in the group itself";
    VParametersKey missing("NoSuchGroup");
    EXPECT_EQ(missing.dwGet("RateIn", 8), 8u);
    // Values longer than 32 bits are no numbers.
    VParametersKey prop("PropPage");
    EXPECT_EQ(prop.dwGet("CPLAdditionalDll", 4), 4u);
    // Paths longer than 510 bytes answer the default and leave the key usable.
    std::string long_name(600, 'x');
    VParametersKey too_long(long_name.c_str());
    EXPECT_EQ(too_long.dwGet("RateIn", 6), 6u);
    EXPECT_EQ(hal.dwGet("RateIn", 0, long_name.c_str()), 0u);
    EXPECT_EQ(hal.dwGet("RateIn", 0), 9600u);
}

TEST_F(RegistryTest, DeviceKeyReadsAndWritesTexts)
{
    VDNKey dn;
    EXPECT_EQ(dn.dwGet("HostBasedModemData\\Parameters\\HALDriver", "RateOut", 0), 9600u);
    EXPECT_EQ(dn.dwGet(nullptr, "HandsetCloseDelay", 0), 5u);
    ASSERT_TRUE(dn.sWrite(nullptr, "Info.AC", "ICE-1B"));
    ASSERT_TRUE(dn.sWrite("", "Info.MC", "SIL-22(Sec)"));
    ASSERT_TRUE(dn.sWrite(nullptr, "Info.MC", "SIL-23(Pri)"));
    ASSERT_TRUE(dn.sWrite("Modem", "RateIn", "x")); // a subkey is created for writes
    EXPECT_FALSE(dn.sWrite(nullptr, "Info.MC.Details", nullptr));
    int modem = open(MODEM_KEY);
    int type = 0;
    EXPECT_EQ(text(query(modem, "Info.AC", &type)), "ICE-1B");
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(text(query(modem, "info.mc")), "SIL-23(Pri)");
    RegCloseKey(modem);
}

} // namespace
