// Result codes, connect messages and rate numbers as the user sees them.
#include <cstring>

#include "controller/at/tests/controller_fixture.h"

namespace
{

struct ResultCase {
    unsigned verbose, x, code;
    const char *bytes;
};

// (V, X, result code) -> the exact bytes on the tty.
const ResultCase kResultCases[] = {
    {1, 4, RC_OK, "\r\nOK\r\n"},
    {0, 4, RC_OK, "0\r"},
    {1, 4, RC_RING, "\r\nRING\r\n"},
    {0, 4, RC_NO_CARRIER, "3\r"},
    {1, 4, RC_BUSY, "\r\nBUSY\r\n"},
    {0, 4, RC_BUSY, "7\r"},
    {0, 0, RC_BUSY, "3\r"},
    {1, 1, RC_BUSY, "\r\nNO CARRIER\r\n"},
    {1, 2, RC_BUSY, "\r\nNO CARRIER\r\n"},
    {1, 3, RC_BUSY, "\r\nBUSY\r\n"},
    {1, 4, RC_NO_DIALTONE, "\r\nNO DIALTONE\r\n"},
    {0, 4, RC_NO_DIALTONE, "6\r"},
    {1, 3, RC_NO_DIALTONE, "\r\nNO CARRIER\r\n"},
    {1, 2, RC_NO_DIALTONE, "\r\nNO DIALTONE\r\n"},
    {0, 0, RC_NO_DIALTONE, "3\r"},
    {1, 4, RC_NO_ANSWER, "\r\nNO ANSWER\r\n"},
    {0, 4, RC_NO_ANSWER, "8\r"},
    {1, 2, RC_NO_ANSWER, "\r\nNO CARRIER\r\n"},
    {1, 4, RC_DELAYED, "\r\nDELAYED\r\n"},
    {0, 4, RC_BLACKLISTED, "102\r"},
    {1, 1, RC_DELAYED, "\r\nERROR\r\n"},
    {0, 0, RC_BLACKLISTED, "4\r"},
    {1, 2, RC_BLACKLISTED, "\r\nBLACKLISTED\r\n"},
    {0, 4, RC_FAX, "70\r"},
    {1, 4, RC_DATA, "\r\nDATA\r\n"},
    {0, 4, RC_FCERROR, "+F4\r"},
    {1, 4, RC_VCON, "\r\nVCON\r\n"},
    {0, 0, RC_CONNECT, "1\r"},
};

} // namespace

TEST_F(ControllerTest, ResultCodeBytesFollowVerboseAndResultSet)
{
    for (const ResultCase &c : kResultCases) {
        modem_->SRegs().set(15, c.verbose);
        modem_->SRegs().set(56, c.x);
        received();
        modem_->PutExtendedResultCodeCRLF(c.code);
        EXPECT_EQ(received(), c.bytes) << "V" << c.verbose << " X" << c.x << " code " << c.code;
    }
}

// What the modem prints is what its own registry classifies: every verbal
// final result, as printed, is a Responses value of the right kind.
TEST_F(ControllerTest, PrintedFinalResultsAreClassifiedByTheRegistry)
{
    struct Kind {
        unsigned code;
        unsigned char kind;
    };
    const Kind kinds[] = {
        {RC_OK, 0},   {RC_RING, 8},      {RC_NO_CARRIER, 4},  {RC_ERROR, 3},
        {RC_BUSY, 6}, {RC_NO_ANSWER, 7}, {RC_NO_DIALTONE, 5}, {RC_DELAYED, 3},
    };
    int responses = -1;
    ASSERT_EQ(RegOpenKey(REG_HKEY_LOCAL_MACHINE,
                         "System\\CurrentControlSet\\Services\\Class\\Modem\\0000\\Responses",
                         &responses),
              0);
    modem_->SRegs().set(15, 1);
    modem_->SRegs().set(56, 4);
    for (const Kind &k : kinds) {
        received();
        modem_->PutExtendedResultCodeCRLF(k.code);
        std::string name;
        for (char c : received()) {
            if (c == '\r')
                name += "<cr>";
            else if (c == '\n')
                name += "<lf>";
            else
                name += c;
        }
        unsigned char data[10] = {};
        int size = sizeof(data);
        int type = 0;
        ASSERT_EQ(RegQueryValueEx(responses, name.c_str(), nullptr, &type, data, &size), 0) << name;
        EXPECT_EQ(data[0], k.kind) << name;
    }
    RegCloseKey(responses);
}

TEST_F(ControllerTest, ResultCodesOverTheCommandLine)
{
    EXPECT_EQ(command("ATE0"), "\r\nOK\r\n");
    EXPECT_EQ(command("ATV0"), "0\r");
    EXPECT_EQ(command("ATQ9"), "4\r");
    EXPECT_EQ(command("ATQ1"), "");        // quiet: no result codes at all
    EXPECT_EQ(command("ATS7?"), "60\r\n"); // but reports still come
    EXPECT_EQ(command("ATQ0V1X0"), "\r\nOK\r\n");
    received();
    stream().line(3); // busy in the basic result set
    EXPECT_EQ(received(), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(command("ATX4"), "\r\nOK\r\n");
    stream().line(3);
    EXPECT_EQ(received(), "\r\nBUSY\r\n");
    stream().line(10);
    EXPECT_EQ(received(), "\r\nNO DIALTONE\r\n");
    stream().line(15);
    EXPECT_EQ(received(), "\r\nNO ANSWER\r\n");
}

TEST_F(ControllerTest, ConnectMessageOptions)
{
    struct Case {
        const char *setup;
        unsigned s37, s38, s35, s124, s126;
        const char *bytes;
    } cases[] = {
        {"ATX4V1", 0, 21, 0, 0, 0, "\r\nCONNECT 28800\r\n"},
        {"ATX0V1", 0, 21, 0, 0, 0, "\r\nCONNECT\r\n"},
        {"ATX0V0", 0, 21, 0, 0, 0, "1\r"},
        {"ATX4V0", 0, 21, 0, 0, 0, "\r\n21\r\n"},
        {"ATX4V1&E1", 0, 21, 0, 0, 0, "\r\nCONNECT 115200\r\n"},
        {"ATX4V1&E0", 0, 99, 0, 0, 0, "\r\nCONNECT\r\n"}, // rate number unknown
        {"ATX4V1&A1", 21, 9, 0, 0, 0, "\r\nMODULATION: V.21\r\nCONNECT 300\r\n"},
        {"ATX4V0&A1", 21, 9, 0, 0, 0, "1021\r\n\r\n9\r\n"},
        {"ATX0V1&A7", 21, 9, 0, 0x50, 0x40, "\r\nCONNECT\r\n"},
        {"ATX4V1&A2", 90, 34, 0, 0x50, 0x40,
         "\r\nPROTOCOL: LAPM\r\nCOMPRESSION: V.42BIS\r\nCONNECT 56000\r\n"},
        {"ATX4V1&A2", 34, 21, 0, 0x30, 0x80,
         "\r\nPROTOCOL: MNP\r\nCOMPRESSION: CLASS 5\r\nCONNECT 28800\r\n"},
        {"ATX4V1&A2", 34, 21, 0, 0x10, 0,
         "\r\nPROTOCOL: NONE\r\nCOMPRESSION: NONE\r\nCONNECT 28800\r\n"},
        {"ATX4V0&A2", 34, 21, 0, 0x50, 0, "77\r\n69\r\n\r\n21\r\n"},
        // A LAPM link without compression, as the error-control layer
        // reports it (S124 0x50), with the connect report of &A3.
        {"ATX4V1&A3", 34, 21, 0, 0x50, 0,
         "\r\nMODULATION: V.34\r\nPROTOCOL: LAPM\r\nCOMPRESSION: NONE\r\nCONNECT 28800\r\n"},
        // A bit-oriented Annex A link with MNP class 5 (S124 0x40, S126
        // 0xC0), as the error-control layer reports it.
        {"ATX4V1&A3", 34, 21, 0, 0x40, 0xC0,
         "\r\nMODULATION: V.34\r\nPROTOCOL: MNP\r\nCOMPRESSION: CLASS 5\r\nCONNECT 28800\r\n"},
        // LAPM links as the error-control layer reports them (S126 = the
        // link-established response's byte 4): V.42bis both ways (0xD0),
        // V.44 both ways (0xD1: bit 0 marks V.44), V.44 one way, and a
        // V.44 agreement with no direction compressed.
        {"ATX4V1&A2", 34, 23, 0, 0x50, 0xD0,
         "\r\nPROTOCOL: LAPM\r\nCOMPRESSION: V.42BIS\r\nCONNECT 33600\r\n"},
        {"ATX4V1&A2", 34, 23, 0, 0x50, 0xD1,
         "\r\nPROTOCOL: LAPM\r\nCOMPRESSION: V.44\r\nCONNECT 33600\r\n"},
        {"ATX4V1&A3", 90, 34, 0, 0x50, 0x51,
         "\r\nMODULATION: V.90\r\nPROTOCOL: LAPM\r\nCOMPRESSION: V.44\r\nCONNECT 56000\r\n"},
        {"ATX4V1&A2", 34, 23, 0, 0x50, 0x11,
         "\r\nPROTOCOL: LAPM\r\nCOMPRESSION: NONE\r\nCONNECT 33600\r\n"},
        {"ATX4V0&A2", 34, 23, 0, 0x50, 0xD1, "77\r\n68\r\n\r\n23\r\n"},
        {"ATX4V0&A2", 34, 23, 0, 0x50, 0xD0, "77\r\n67\r\n\r\n23\r\n"},
        // Bit 0 names V.44 only under LAPM: an MNP link stays class 5.
        {"ATX4V1&A2", 34, 21, 0, 0x40, 0xC1,
         "\r\nPROTOCOL: MNP\r\nCOMPRESSION: CLASS 5\r\nCONNECT 28800\r\n"},
        {"ATX4V1&A4", 34, 23, 21, 0, 0, "\r\nTXRATE  28800\r\nCONNECT 33600\r\n"},
    };
    for (const Case &c : cases) {
        command("AT&A0&E0");
        command(c.setup);
        modem_->SRegs().set_internal(35, c.s35);
        modem_->SRegs().set_internal(37, c.s37);
        modem_->SRegs().set_internal(124, c.s124);
        modem_->SRegs().set_internal(126, c.s126);
        received();
        modem_->PutConnectMessageToRcQueue(c.s38);
        EXPECT_EQ(received(), c.bytes) << c.setup << " S37=" << c.s37 << " S124=" << c.s124;
    }
}

TEST(RateNumbers, Lookups)
{
    EXPECT_EQ(GetSpeedByNumber(21), 28800u);
    EXPECT_EQ(GetSpeedByNumber(39), 921600u);
    EXPECT_EQ(GetSpeedByNumber(2), 0u);
    EXPECT_EQ(GetNumberBySpeed(70000), 34u); // limited to 56000
    EXPECT_EQ(GetNumberBySpeed(299), 1u);
    EXPECT_EQ(GetNumberBySpeed(28800), 21u);
    EXPECT_EQ(GetNumberBySpeed(28799), 46u);
    EXPECT_TRUE(IsCorrectRate(33333));
    EXPECT_FALSE(IsCorrectRate(33334));
    EXPECT_STREQ(GetModulationName(122), "V.22BIS");
    EXPECT_STREQ(GetModulationName(134), "V.34");
    EXPECT_EQ(GetModulationName(91), nullptr);
}

TEST_F(ControllerTest, IdentificationTexts)
{
    struct Case {
        const char *line, *bytes;
    } cases[] = {
        {"ATI0", "56000\r\n\r\nOK\r\n"},
        {"ATI1", "Corvane 56K Voice Modem\r\nunknown\r\nVersion 2.6.16\r\n\r\nOK\r\n"},
        {"ATI2", "Corvane Ltd.\r\nVersion 2.6.16\r\n\r\nOK\r\n"},
        {"ATI3", "unknown\r\nCorvane compatible modem\r\n\r\nOK\r\n"},
        {"ATI5", "Not defined\r\n\r\nOK\r\n"},
        {"ATI7", "Country: USA\n\r\r\nOK\r\n"},
        {"ATI8", "\r\nERROR\r\n"},
        {"ATI2000", "\r\nOK\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(command(c.line), c.bytes) << c.line;

    stream().properties[83] = 0x1A2B;
    stream().properties[84] = 7;
    EXPECT_EQ(command("ATI7"),
              "Country: USA\n\rSerial Number: 1a2b\n\rProtocol Factor: 7\n\r\r\nOK\r\n");
    stream().properties[80] = 0x43564D31;
    EXPECT_EQ(command("ATI2000"), "Corvane reference board\r\n\r\nOK\r\n");
}

TEST_F(ControllerTest, ActiveProfileListing)
{
    command("ATS0=2");
    std::string got = command("ATI4");
    EXPECT_EQ(got.substr(0, 17), "Active Profile:\r\n");
    EXPECT_NE(got.find("S00=002 S01=000 S02=043 S03=013 S04=010 S05=008 S06=002 S07=060 \r\n"),
              std::string::npos)
        << got;
    EXPECT_NE(
        got.find("S24=020 S25=000 S26=000 S27=008 S28=000 S29=001 S30=002 S31=001 \r\n\r\nOK"),
        std::string::npos)
        << got;
}

namespace
{

void set_string(const char *id, const char *text)
{
    int key = -1;
    ASSERT_EQ(RegCreateKey(REG_HKEY_LOCAL_MACHINE,
                           "System\\CurrentControlSet\\Services\\Class\\Modem\\0000\\Strings1",
                           &key),
              0);
    ASSERT_GE(key, 0);
    ASSERT_EQ(RegSetValueEx(key, id, 0, REG_SZ, text, static_cast<int>(std::strlen(text)) + 1), 0);
    RegCloseKey(key);
}

} // namespace

TEST_F(ControllerTest, TextsComeFromTheStringTable)
{
    set_string("1", "Profil actif:");
    EXPECT_EQ(command("ATI4").substr(0, 15), "Profil actif:\r\n");
    // A stored text is used as a format only when it takes the same
    // arguments; this one would read a text where a number is passed.
    set_string("2", "Profil %s enregistre:");
    command("AT&W0");
    EXPECT_EQ(command("ATI5").substr(0, 19), "Stored Profile 0:\r\n");
    set_string("2", "Profil %u:");
    EXPECT_EQ(command("ATI5").substr(0, 12), "Profil 0:\r\n\x53");
    // The reset delay is a number in the table.
    set_string("86", "50");
    command("ATY0Z");
    clock_run_for(50);
    EXPECT_EQ(received(), "\r\nOK\r\n");
    // A delay of 0 sends the queued result at once.
    set_string("85", "0");
    EXPECT_EQ(command("ATH"), "\r\nOK\r\n");
    // Dial modes: pulse dialling refused when the table allows tone only.
    set_string("88", "T");
    EXPECT_EQ(command("ATP"), "\r\nERROR\r\n");
    EXPECT_EQ(command("ATT"), "\r\nOK\r\n");
}
