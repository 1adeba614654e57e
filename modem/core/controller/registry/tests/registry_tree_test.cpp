// The built-in tree: its dump against the checked-in golden file, its size,
// and the values other parts of the modem read from it.
#include <fstream>
#include <sstream>

#include "controller/registry/registry_internal.h"
#include "controller/registry/tests/registry_fixture.h"
#include "controller/registry/tools/registry_dump.h"

namespace
{

void count(const RegNode *n, int &keys, int &values)
{
    for (const RegNode *c = n->child; c; c = c->next) {
        if (c->child || c->type == REG_NONE)
            keys++;
        else
            values++;
        count(c, keys, values);
    }
}

TEST_F(RegistryTest, DumpEqualsTheGoldenFile)
{
    std::ifstream golden(REGISTRY_GOLDEN_DUMP);
    ASSERT_TRUE(golden) << REGISTRY_GOLDEN_DUMP;
    std::stringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(registry_dump_text(), expected.str());
}

TEST_F(RegistryTest, TreeHasTheRootFiftyEightKeysAndThreeHundredNinetyValues)
{
    int keys = 0, values = 0;
    count(reg_root(), keys, values);
    EXPECT_EQ(keys, 58);
    EXPECT_EQ(values, 390);
    EXPECT_EQ(reg_builtin_node_count, 1 + 58 + 390);
}

struct ValueCase {
    const char *key;
    const char *name;
    int type;
    std::vector<unsigned char> data;
};

std::vector<unsigned char> bytes(const std::string &text)
{
    std::vector<unsigned char> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

std::vector<unsigned char> le32(unsigned long v)
{
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
}

TEST_F(RegistryTest, ValuesHaveTheirTypesAndBytes)
{
    std::vector<unsigned char> connect = {2, 0};
    for (unsigned char b : le32(28800))
        connect.push_back(b);
    connect.resize(10);
    const ValueCase cases[] = {
        {"", "DriverDesc", REG_SZ, bytes("Corvane 56K Voice Modem")},
        {"", "DriverDate", REG_SZ, bytes(" 7- 5-2001")},
        {"", "VoiceProfile", REG_BINARY, {0x21, 0x13, 0x08, 0x00}},
        {"", "CVDevice", REG_SZ, bytes("MV (CID)")},
        {"SRegs", "45", REG_SZ, bytes("250")},
        {"Settings", "ErrorControl_On", REG_SZ, bytes("\\N3")},
        {"Init", "2", REG_SZ, bytes("AT &F E0 V1 &A3 &D2 &C1 S0=0<cr>")},
        {"Strings1", "81", REG_SZ, bytes("%-2i  %02i   %-7s   %s%s")},
        {"Strings1",
         "24",
         REG_BINARY,
         {8, 21, 22, 122, 23, 32, 132, 34, 134, 103, 212, 100, 255, 90, 91, 0}},
        {"Strings1", "76", REG_SZ, bytes(" ")},
        {"ListUD", "016", REG_SZ, bytes("128 4 16=")},
        {"ListUD", "004", REG_SZ, bytes("016 s 04=%024s")},
        {"Test1", "23", REG_SZ, bytes("39")},
        {"Test1", "93", REG_SZ, bytes("38")},
        {"Responses", "<cr><lf>CONNECT 28800<cr><lf>", REG_BINARY, connect},
        {"Responses", "3<cr>", REG_BINARY, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Responses", "<cr><lf>NMBR = ", REG_BINARY, {0x95, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Responses", "<cr><lf>PROTOCOL: LAPM", REG_BINARY, {1, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"Fax\\Class1\\AdaptiveAnswer\\AnswerCommand", "1", REG_SZ, bytes("AT+FCLASS=1")},
        {"HostBasedModemData\\Parameters\\LIGHTS", "MonitorFlag", REG_BINARY, {1}},
        {"HostBasedModemData\\Parameters\\LIGHTS", "KeepConnectionRate", REG_DWORD, le32(1)},
        {"HostBasedModemData\\Parameters\\DPDriver", "V44Config", REG_DWORD, le32(1)},
        {"HostBasedModemData\\Parameters\\DPDriver", "K56DriverPresent", REG_BINARY, le32(0)},
        {"HostBasedModemData\\Parameters\\DPDriver\\Country", "CountryCode", REG_DWORD, le32(972)},
        {"HostBasedModemData\\Parameters\\DPDriver\\Country", "PBX", REG_BINARY, le32(0)},
        {"HostBasedModemData\\Parameters\\Speaker", "Show", REG_BINARY, le32(2)},
        {"HostBasedModemData\\Parameters\\PropPage", "RateRange", REG_BINARY, {7, 1, 7, 1}},
        {"HostBasedModemData\\AdditionalService\\General", "HideCPLPages", REG_SZ, bytes("3")},
    };
    int modem = open(MODEM_KEY);
    for (const ValueCase &c : cases) {
        int key = open(c.key, modem);
        int type = 0;
        EXPECT_EQ(query(key, c.name, &type), c.data) << c.key << " " << c.name;
        EXPECT_EQ(type, c.type) << c.key << " " << c.name;
        RegCloseKey(key);
    }
    int responses = open("Responses", modem);
    int n = 0;
    int size = 0;
    while (RegEnumValue(responses, n, nullptr, nullptr, nullptr, nullptr, nullptr, &size) == 0)
        n++;
    EXPECT_EQ(n, 98);
    RegCloseKey(responses);
    RegCloseKey(modem);
}

TEST_F(RegistryTest, CommandListsRunFromTheHighestNumberDown)
{
    int answer = open(MODEM_KEY "\\VoiceAnswer");
    std::vector<std::string> order;
    char name[8];
    for (int i = 0;; i++) {
        int name_size = sizeof(name);
        if (RegEnumValue(answer, i, name, &name_size, nullptr, nullptr, nullptr, nullptr) != 0)
            break;
        order.push_back(name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"6", "5", "4", "3", "2", "1"}));
    EXPECT_EQ(text(query(answer, "1")), "at#cls=8<cr>");
    EXPECT_EQ(text(query(answer, "6")), "ata<cr>");
    RegCloseKey(answer);
}

} // namespace
