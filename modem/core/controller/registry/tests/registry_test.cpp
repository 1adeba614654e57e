// Open, create, query, set, enumerate and close on the registry emulation.
#include <algorithm>
#include <cstring>

#include "controller/registry/tests/registry_fixture.h"

namespace
{

struct OpenCase {
    const char *path;
    bool found;
};

TEST_F(RegistryTest, OpenFollowsPathsWithoutRegardToCase)
{
    const OpenCase cases[] = {
        {MODEM_KEY, true},
        {"SYSTEM\\currentcontrolset\\SERVICES\\class\\MODEM\\0000", true},
        {"\\System\\CurrentControlSet", true}, // one leading "\" is ignored
        {MODEM_KEY "\\HostBasedModemData\\Parameters\\HWDriver", true},
        {MODEM_KEY "\\", true}, // a trailing "\" names the same key
        {"", true},             // the key itself again
        {"System\\NoSuchKey", false},
        {"System\\CurrentControlSe", false}, // a prefix of a name is no match
        {"System\\CurrentControlSetX", false},
    };
    for (const OpenCase &c : cases) {
        int key = open(c.path);
        EXPECT_EQ(key >= 1, c.found) << c.path;
        EXPECT_TRUE(key >= 1 || key == -1) << c.path;
        RegCloseKey(key);
    }
}

TEST_F(RegistryTest, OpenRefusesBadHandlesAndNullPaths)
{
    int key = -2;
    EXPECT_EQ(RegOpenKey(REG_HKEY_LOCAL_MACHINE, nullptr, &key), 0);
    EXPECT_EQ(key, -1);
    for (int bad : {-1, 5, REG_HANDLE_SLOTS, 100000}) {
        key = -2;
        EXPECT_EQ(RegOpenKey(bad, "System", &key), 0);
        EXPECT_EQ(key, -1) << bad;
        EXPECT_EQ(RegCreateKey(bad, "System", &key), 0);
        EXPECT_EQ(key, -1) << bad;
    }
    int closed = open("System");
    RegCloseKey(closed);
    EXPECT_EQ(open("CurrentControlSet", closed), -1);
    EXPECT_EQ(RegCloseKey(closed), 0); // closing twice is ignored
}

TEST_F(RegistryTest, PathsAreRelativeToTheHandle)
{
    int modem = open(MODEM_KEY);
    int hw = open("hostbasedmodemdata\\parameters\\hwdriver", modem);
    ASSERT_GE(hw, 1);
    EXPECT_EQ(query(hw, "OPT.AUDIO"), (std::vector<unsigned char>{2, 0, 0, 0}));
    int again = open("", hw);
    EXPECT_EQ(query(again, "Opt.Audio"), (std::vector<unsigned char>{2, 0, 0, 0}));
    RegCloseKey(again);
    RegCloseKey(hw);
    RegCloseKey(modem);
}

TEST_F(RegistryTest, HandlesRunOutAfter1023AndAreReusedLowestFirst)
{
    std::vector<int> keys;
    for (int i = 1; i < REG_HANDLE_SLOTS; i++) {
        int key = open("System");
        ASSERT_EQ(key, i);
        keys.push_back(key);
    }
    EXPECT_EQ(open("System"), -1);
    // A full table creates nothing either.
    EXPECT_EQ(create("System\\Fresh"), -1);
    RegCloseKey(keys[500]);
    RegCloseKey(keys[10]);
    EXPECT_EQ(open("System"), keys[10]);
    EXPECT_EQ(create("System\\Fresh"), keys[500]);
    for (int key : keys)
        RegCloseKey(key);
    int system = open("System");
    int fresh = open("Fresh", system); // created by the second call only
    EXPECT_EQ(fresh, 2);
    RegCloseKey(fresh);
    RegCloseKey(system);
}

TEST_F(RegistryTest, CreateMakesMissingKeysOnceAndOpenFindsThem)
{
    int key = create(MODEM_KEY "\\Profiles\\Stored\\0");
    ASSERT_GE(key, 1);
    ASSERT_EQ(RegSetValueEx(key, "S", 0, REG_BINARY, "\x01\x02", 2), 0);
    RegCloseKey(key);
    // The same keys again, not new ones: the value set above is there.
    key = create(MODEM_KEY "\\PROFILES\\stored\\0");
    EXPECT_EQ(query(key, "s"), (std::vector<unsigned char>{1, 2}));
    RegCloseKey(key);
    key = open(MODEM_KEY "\\profiles\\STORED");
    char name[16];
    int name_size = sizeof(name);
    EXPECT_EQ(RegEnumValue(key, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr), -1)
        << "a plain key holds no values";
    RegCloseKey(key);
}

TEST_F(RegistryTest, CreateKeepsWhatItMadeBeforeAnAllocationFailed)
{
    fail_allocations_after(1);
    EXPECT_EQ(create("System\\A\\B\\C"), -1);
    fail_allocations_after(-1);
    int a = open("System\\A");
    EXPECT_GE(a, 1);
    EXPECT_EQ(open("B", a), -1);
    RegCloseKey(a);
}

TEST_F(RegistryTest, QueryAnswersTypeDataAndSize)
{
    int hal = open(MODEM_KEY "\\HostBasedModemData\\Parameters\\HALDriver");
    int type = 0;
    unsigned char data[8];
    int size = sizeof(data);
    ASSERT_EQ(RegQueryValueEx(hal, "RateIn", nullptr, &type, data, &size), 0);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(data[0] | data[1] << 8, 9600);
    // Without a data buffer: success with size 0, and the type.
    size = 77;
    type = 0;
    EXPECT_EQ(RegQueryValueEx(hal, "RateIn", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(RegQueryValueEx(hal, "NoSuchValue", nullptr, &type, data, &size), -1);
    // A plain key, by name or as the key's own value, holds no value.
    int params = open(MODEM_KEY "\\HostBasedModemData\\Parameters");
    EXPECT_EQ(RegQueryValueEx(params, "HALDriver", nullptr, &type, data, &size), -1);
    EXPECT_EQ(RegQueryValueEx(hal, nullptr, nullptr, &type, data, &size), -1);
    EXPECT_EQ(RegQueryValueEx(hal, "", nullptr, &type, data, &size), -1);
    // Data without a size cannot be bounded.
    EXPECT_EQ(RegQueryValueEx(hal, "RateIn", nullptr, &type, data, nullptr), -1);
    EXPECT_EQ(RegQueryValueEx(REG_HANDLE_SLOTS - 1, "RateIn", nullptr, &type, data, &size), -1);
    RegCloseKey(params);
    RegCloseKey(hal);
}

TEST_F(RegistryTest, QueryIntoATooSmallBufferWritesNothing)
{
    int strings = open(MODEM_KEY "\\Strings1");
    const std::string text = "Can't load Stream Manager";
    struct Case {
        int buffer_size;
        int answer;
    } cases[] = {{0, REG_ERROR_MORE_DATA},
                 {-5, REG_ERROR_MORE_DATA},
                 {static_cast<int>(text.size()), REG_ERROR_MORE_DATA}, // no room for the terminator
                 {static_cast<int>(text.size()) + 1, 0},
                 {200, 0}};
    for (const Case &c : cases) {
        std::vector<char> buffer(256, '#');
        int size = c.buffer_size;
        int type = 0;
        ASSERT_EQ(RegQueryValueEx(strings, "18", nullptr, &type, buffer.data(), &size), c.answer)
            << c.buffer_size;
        EXPECT_EQ(size, static_cast<int>(text.size()) + 1);
        EXPECT_EQ(type, REG_SZ);
        if (c.answer == 0)
            EXPECT_EQ(std::string(buffer.data()), text);
        else
            EXPECT_EQ(std::count(buffer.begin(), buffer.end(), '#'), 256) << c.buffer_size;
    }
    RegCloseKey(strings);
}

TEST_F(RegistryTest, SetStoresCopiesAndReplacesValues)
{
    int key = create(MODEM_KEY "\\Numbers");
    unsigned char number[] = {'5', '5', '5', 0};
    ASSERT_EQ(RegSetValueEx(key, "Phone0", 0, REG_SZ, number, sizeof(number)), 0);
    number[0] = '9'; // the registry keeps its own copy
    int type = 0;
    EXPECT_EQ(text(query(key, "PHONE0", &type)), "555");
    EXPECT_EQ(type, REG_SZ);
    ASSERT_EQ(RegSetValueEx(key, "phone0", 0, REG_BINARY, "\x07", 1), 0);
    EXPECT_EQ(query(key, "Phone0", &type), (std::vector<unsigned char>{7}));
    EXPECT_EQ(type, REG_BINARY);
    // A type <= 0 stores text; size <= 0 leaves the value without data.
    ASSERT_EQ(RegSetValueEx(key, "Phone1", 0, 0, "12", 3), 0);
    query(key, "Phone1", &type);
    EXPECT_EQ(type, REG_SZ);
    ASSERT_EQ(RegSetValueEx(key, "Phone1", 0, REG_SZ, "ignored", 0), 0);
    int size = 10;
    char buffer[10];
    EXPECT_EQ(RegQueryValueEx(key, "Phone1", nullptr, &type, buffer, &size), 0);
    EXPECT_EQ(size, 0);
    // The key's own value.
    ASSERT_EQ(RegSetValueEx(key, "", 0, REG_DWORD, "\x01\x00\x00\x00", 4), 0);
    EXPECT_EQ(query(key, nullptr, &type), (std::vector<unsigned char>{1, 0, 0, 0}));
    EXPECT_EQ(type, REG_DWORD);
    // Bad input changes nothing.
    EXPECT_EQ(RegSetValueEx(key, "Phone0", 0, REG_SZ, nullptr, 4), -1);
    EXPECT_EQ(RegSetValueEx(-1, "Phone0", 0, REG_SZ, "x", 2), -1);
    fail_allocations_after(0);
    EXPECT_EQ(RegSetValueEx(key, "Phone0", 0, REG_SZ, "1234", 5), -1);
    EXPECT_EQ(RegSetValueEx(key, "Phone9", 0, REG_SZ, "1234", 5), -1);
    fail_allocations_after(-1);
    EXPECT_EQ(query(key, "Phone0"), (std::vector<unsigned char>{7}));
    EXPECT_TRUE(query(key, "Phone9").empty());
    RegCloseKey(key);
}

TEST_F(RegistryTest, RestartAfterSettingBuiltInValuesGivesTheBuiltInTree)
{
    int hal = open(MODEM_KEY "\\HostBasedModemData\\Parameters\\HALDriver");
    ASSERT_EQ(RegSetValueEx(hal, "RateIn", 0, REG_BINARY, "\x40\x1f\x00\x00", 4), 0);
    ASSERT_EQ(RegSetValueEx(hal, "RateIn", 0, REG_BINARY, "\x80\x3e\x00\x00", 4), 0);
    ASSERT_EQ(RegSetValueEx(hal, "Fresh", 0, REG_BINARY, "\x01", 1), 0);
    EXPECT_EQ(query(hal, "RateIn"), (std::vector<unsigned char>{0x80, 0x3e, 0, 0}));
    EXPECT_EQ(reg_init(), -1) << "the registry exists already";
    reg_exit();
    EXPECT_EQ(live_allocations(), live_at_start());
    EXPECT_EQ(open("System"), -1) << "no handles without a registry";
    ASSERT_EQ(reg_init(), 0);
    hal = open(MODEM_KEY "\\HostBasedModemData\\Parameters\\HALDriver");
    EXPECT_EQ(query(hal, "RateIn"), (std::vector<unsigned char>{0x80, 0x25, 0, 0}));
    EXPECT_TRUE(query(hal, "Fresh").empty());
    RegCloseKey(hal);
}

TEST_F(RegistryTest, EnumerationCountsOnlyValuesInChildOrder)
{
    int modem = open(MODEM_KEY);
    std::vector<std::string> names;
    char name[64];
    for (int i = 0;; i++) {
        int name_size = sizeof(name);
        int rc = RegEnumValue(modem, i, name, &name_size, nullptr, nullptr, nullptr, nullptr);
        if (rc != 0)
            break;
        EXPECT_EQ(name_size, static_cast<int>(std::strlen(name)) + 1);
        names.push_back(name);
    }
    const std::vector<std::string> expected = {"Default",
                                               "ID",
                                               "DriverDesc",
                                               "DriverDate",
                                               "ProviderName",
                                               "VoiceProfile",
                                               "AbortPlay",
                                               "TerminatePlay",
                                               "TerminateRecord",
                                               "HandsetCloseDelay",
                                               "VariableTerminator",
                                               "CallerIDOutSide",
                                               "CallerIDPrivate",
                                               "Properties",
                                               "Reset",
                                               "InactivityScale",
                                               "CVDevice",
                                               "CVSignature",
                                               "DCB"};
    EXPECT_EQ(names, expected);
    int name_size = sizeof(name);
    EXPECT_EQ(RegEnumValue(modem, -1, name, &name_size, nullptr, nullptr, nullptr, nullptr), -1);
    RegCloseKey(modem);
}

TEST_F(RegistryTest, EnumerationIsBoundedByBothSizes)
{
    int dp = open(MODEM_KEY "\\HostBasedModemData\\Parameters\\DPDriver");
    const std::string first = "PrevSessionDataAvailable";
    char name[64];
    unsigned char data[8];
    struct Case {
        int name_size, data_size, answer;
    } cases[] = {{static_cast<int>(first.size()), 8, REG_ERROR_MORE_DATA},
                 {static_cast<int>(first.size()) + 1, 3, REG_ERROR_MORE_DATA},
                 {static_cast<int>(first.size()) + 1, 4, 0}};
    for (const Case &c : cases) {
        std::memset(name, '#', sizeof(name));
        std::memset(data, '#', sizeof(data));
        int name_size = c.name_size, size = c.data_size, type = 0;
        ASSERT_EQ(RegEnumValue(dp, 0, name, &name_size, nullptr, &type, data, &size), c.answer);
        EXPECT_EQ(name_size, static_cast<int>(first.size()) + 1);
        EXPECT_EQ(size, 4);
        EXPECT_EQ(type, REG_BINARY);
        if (c.answer == 0) {
            EXPECT_EQ(std::string(name), first);
        } else {
            EXPECT_EQ(std::count(name, name + sizeof(name), '#'), 64);
            EXPECT_EQ(std::count(data, data + sizeof(data), '#'), 8);
        }
    }
    // Without a data buffer only the name and type are given.
    int name_size = sizeof(name), size = 9, type = 0;
    ASSERT_EQ(RegEnumValue(dp, 5, name, &name_size, nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(std::string(name), "V44Config");
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(RegEnumValue(dp, 9, name, &name_size, nullptr, &type, nullptr, &size), -1);
    RegCloseKey(dp);
}

} // namespace
