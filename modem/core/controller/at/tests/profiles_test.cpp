// Factory defaults and the two profiles saved in the registry.
#include "controller/at/tests/controller_fixture.h"

// Sends AT command lines and then reads S-registers, replies and registry values to check how
// settings are saved, restored and refused. &W copies registers into a numbered profile, and Z
// loads one back or falls to factory values. Z changes the registers at once but its OK waits for
// the clock, so registers are checked before time is advanced.
TEST_F(ControllerTest, FactoryDefaults)
{
    const struct {
        unsigned reg, value;
    } defaults[] = {
        {0, 0},     {2, 43},    {3, 13},    {4, 10},    {7, 60},   {12, 50},   {13, 1},
        {15, 1},    {16, 1},    {27, 8},    {32, 90},   {33, 9},   {34, 34},   {45, 250},
        {56, 4},    {60, 1},    {62, 1},    {74, 153},  {83, 55},  {91, 1},    {100, 198},
        {103, 248}, {119, 220}, {135, 100}, {136, 100}, {137, 12}, {138, 128}, {141, 12},
        {150, 0},   {152, 128}, {161, 2},   {217, 1},   {218, 23}, {250, 90},
    };
    // Registers are moved off their defaults first, since otherwise an &F that did nothing would
    // still pass.
    command("ATS0=5S7=9X0");
    command("AT&F");
    for (const auto &d : defaults)
        EXPECT_EQ(S(d.reg), d.value) << "S" << d.reg;
    auto calls = stream().take_calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "CommEscape 4 0"), calls.end());
    EXPECT_EQ(command("AT&F2"), "AT&F2\r\r\nERROR\r\n"); // &F turned the echo on
}

TEST_F(ControllerTest, StoredProfileComesBackWithZ)
{
    command("ATS0=3S7=45S200=9");
    modem_->SRegs().set_internal(230, 77);
    EXPECT_EQ(command("AT&W"), "\r\nOK\r\n");
    command("ATS0=0S7=30S200=10");
    modem_->SRegs().set_internal(230, 1);
    EXPECT_EQ(command("ATY0Z"), ""); // OK follows after the reset delay
    EXPECT_EQ(S(0), 3u);
    EXPECT_EQ(S(7), 45u);
    EXPECT_EQ(S(230), 77u);
    EXPECT_EQ(S(200), 10u) << "S160-S209 are not part of a profile";
    // The two runs bracket the delay: nothing after 290, the OK by 310.
    clock_run_for(290);
    EXPECT_EQ(received(), "");
    clock_run_for(20);
    EXPECT_EQ(received(), "\r\nOK\r\n");
}

TEST_F(ControllerTest, ProfilesChosenByDigitAndY)
{
    // Profile 0 now holds S0=1 and profile 1 holds S0=2. The digit after Z is one above the
    // profile number, so Z2 gives 2 and Z1 gives 1, while Y1 with a bare Z picks profile 1.
    command("ATS0=1&W0S0=2&W1");
    command("AT&F");
    command("ATZ2");
    EXPECT_EQ(S(0), 2u);
    command("ATZ1");
    EXPECT_EQ(S(0), 1u);
    command("ATY1Z");
    EXPECT_EQ(S(0), 2u);
    command("ATS0=7Z3"); // above 2: factory, with the echo on again
    EXPECT_EQ(S(0), 0u);
    EXPECT_EQ(command("ATZ5"), "ATZ5\r\r\nERROR\r\n");
    EXPECT_EQ(command("AT&W2"), "AT&W2\r\r\nERROR\r\n");
    clock_run_for(400);
}

TEST_F(ControllerTest, MissingProfileAnswersErrorThenOk)
{
    // Nothing has been saved here, so the load fails at once, yet the delayed OK still arrives.
    EXPECT_EQ(command("ATY0Z"), "\r\nERROR\r\n");
    clock_run_for(300);
    EXPECT_EQ(received(), "\r\nOK\r\n");
}

TEST_F(ControllerTest, StoredProfileListing)
{
    EXPECT_EQ(command("ATI6"), "Not defined\r\n\r\nOK\r\n");
    command("ATS0=9&W1S0=0");
    std::string got = command("ATI6");
    EXPECT_EQ(got.substr(0, 20), "Stored Profile 1:\r\nS") << got;
    EXPECT_NE(got.find("S00=009 "), std::string::npos) << got;
}

TEST_F(ControllerTest, DamagedProfileChangesNothing)
{
    // S0=4 differs from the saved 3 and the factory 0, so a 4 afterwards proves that neither was
    // loaded.
    command("ATS0=3&W0S0=4");
    int key = -1;
    ASSERT_EQ(RegOpenKey(REG_HKEY_LOCAL_MACHINE,
                         "System\\CurrentControlSet\\Services\\Class\\Modem\\0000\\States", &key),
              0);
    const unsigned char short_value[10] = {};
    ASSERT_EQ(RegSetValueEx(key, "&W0_2", 0, REG_BINARY, short_value, sizeof(short_value)), 0);
    RegCloseKey(key);
    EXPECT_EQ(command("ATZ1"), "\r\nERROR\r\n");
    EXPECT_EQ(S(0), 4u);
    clock_run_for(300);
}

TEST_F(ControllerTest, ModemTypeFromTheDeviceText)
{
    const ModemTypeClass &t = modem_->ModemType();
    EXPECT_EQ(t.voice, 1u);
    EXPECT_EQ(t.callerId, 1u);
    EXPECT_EQ(t.speakerphone, 0u);
    EXPECT_EQ(t.handset, 0u);
}
