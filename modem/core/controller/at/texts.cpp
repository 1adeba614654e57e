#include "controller/at/texts.h"

namespace
{

struct StringDefault {
    unsigned short id;
    const char *text;
};

// The registry's string table holds these texts; the controller falls back
// on them when a value is missing there, and a stored format must take the
// same arguments as the one here.
const StringDefault kStrings[] = {
    {1, "Active Profile:"},
    {2, "Stored Profile %u:"},
    {3, "Telephone Numbers:"},
    {4, "Phone%i=%s"},
    {5, "CVDevice"},
    {7, "MV"},
    {8, "MA"},
    {9, "CID"},
    {10, "SPK"},
    {11, "HSet"},
    {12, "EZP"},
    {14, "0,1,2,3,6"},
    {15, "0,2,3,6"},
    {16, "+ES:(0-4),(0-4),(0-5)"},
    {17, "+ES:%u,%u,%u"},
    {22, "(21,22,122,23,32,132,34,90,91,103,212),(0,1),(75-56000),(75-56000)"},
    {23, "%u,%u,%u,%u"},
    {34, "SRegs"},
    {35, "Serial Number: %x%s"},
    {36, "Protocol Factor: %x%s"},
    {37, "Test1"},
    {38, "S32=254 S145=%i A"},
    {71, "Dialing... %s"},
    {72, "ListUD"},
    {73, "DIAG <2A4D3263 %s>%s"},
    {74, "20"},
    {75, "18"},
    {76, " "},
    {77, "20"},
    {79, "%3smin."},
    {80, "No. Called Blocked Phone%s"},
    {81, "%-2i  %02i   %-7s   %s%s"},
    {85, "2"},
    {86, "300"},
    {87, "Country: %s%s"},
    {88, "TP"},
};

} // namespace

const char *mdm_default_string(unsigned id)
{
    for (const StringDefault &s : kStrings)
        if (s.id == id)
            return s.text;
    return 0;
}

const ResultText kResultTexts[RC_COUNT] = {
    {"0", "OK"},           {"1", "CONNECT"},     {"2", "RING"},          {"3", "NO CARRIER"},
    {"4", "ERROR"},        {"6", "NO DIALTONE"}, {"7", "BUSY"},          {"8", "NO ANSWER"},
    {"70", "FAX"},         {"71", "DATA"},       {"+F4", "FCERROR"},     {"1000", "MODULATION: "},
    {"", "PROTOCOL: "},    {"76", "NONE"},       {"77", "LAPM"},         {"78", "MNP"},
    {"", "COMPRESSION: "}, {"66", "CLASS 5"},    {"67", "V.42BIS"},      {"69", "NONE"},
    {"100", "VCON"},       {"101", "DELAYED"},   {"102", "BLACKLISTED"}, {"103", "TXRATE "},
    {"68", "V.44"},
};

const char kIdSpeed[] = "56000";
const char kIdVersionLabel[] = "Version ";
const char kIdNotDefined[] = "Not defined";
const char kIdLineEnd[] = "\n\r";
const char *const kIdCapabilities[] = {
    "Data: V.90, K56flex, V.34, V.32bis, V.32, V.22bis, V.22, V.23, V.21, Bell 103",
    "Error control: V.42 LAPM, MNP; compression: V.42bis, MNP 5",
    "Fax: Class 1; voice, caller ID, speakerphone",
    0,
};
const unsigned kIdBoardCodec = 0x43564D31; // "CVM1"
const char kIdBoardName[] = "Corvane reference board";
const char kDefaultDevice[] = "MV (CID)";
