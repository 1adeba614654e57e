// qexversion: the versions of a QEX card's software and hardware, as the
// card library reports them in one version record.
#include "crypto.h"
#include "qex.h"

#include <cstdio>
#include <cstring>

namespace
{

// Opens one connection, fetches a single fixed-size record and prints twelve text fields cut from
// it by a table of offsets. Each library step must succeed before the next is tried, and a failure
// is explained in words where its code is known. With -v the program prints only its own version
// and does not touch the card.
constexpr uint32_t kGeneral = 0x10000001, kNotInitialized = 0x10000190, kNoHandle = 0x10000200;

// One field of the record: where it starts, how many bytes it may fill, and a format whose %.*s
// takes a length and then a pointer.
struct Line {
    unsigned offset, room;
    const char *format;
};

// The fields lie end to end: each offset is the one before plus its room, as 200 + 32 = 232. The
// last ends at 552 + 24 = 576, so the record must hold at least that many bytes. A changed room
// moves all offsets after it.
const Line kLines[12] = {
    {0, 100, "QEX API version: %.*s\n"},
    {100, 100, "QEX Daemon version: %.*s\n"},
    {200, 32, "Target version: %.*s\n"},
    {232, 32, "Target build date and time: %.*s\n"},
    {264, 16, "Target compiler version: %.*s\n"},
    {280, 32, "Micro engine build date and time: %.*s\n"},
    {312, 16, "CPLD version: %.*s\n"},
    {328, 96, "Board serial number and type: %.*s\n"},
    {424, 96, "IXP1200 type: %.*s\n"},
    {520, 16, "Thermal RNG version: %.*s\n"},
    {536, 16, "Thermal RNG build date: %.*s\n"},
    {552, 24, "Thermal RNG build time: %.*s\n"},
};

struct Text {
    uint32_t code;
    const char *text;
};

// Used for QEX_Initialize only. Some texts carry their own line end and some do not, and main
// prints them as they stand.
const Text kInitTexts[] = {
    {0x10000001, "Could not connect to the daemon.\nIs the daemon running?\n"},
    {0x10000002, "Host memory error"},
    {0x10000010, "Socket error"},
    {0x10000011, "Socket EOF"},
    {0x10000191, "API is already initialized\n"},
    {0x10000200, "Unable to get connection handle\n"},
    {0x10020000, "Invalid arguments to message"},
    {0x10030000, "Insufficient resources on target to complete request"},
    {0x10040000, "Invalid transaction handle"},
    {0x10060000, "Timed out"},
    {0x10070000, "Function not implemented"},
    {0x10080000, "Target Error"},
    {0x10090000, "Daemon Error"},
};

// Used for QEX_GetVersion only.
const Text kVersionTexts[] = {
    {0x10000002, "Host memory error\n"},
    {0x10000010, "Socket error\n"},
    {0x10000011, "Socket EOF\n"},
    {0x10000190, "API not initialized\n"},
    {0x10020000, "Invalid arguments to message\n"},
    {0x10030000, "Insufficient resources on target to complete request\n"},
    {0x10040000, "Invalid transaction handle\n"},
    {0x10060000, "Timed out\n"},
    {0x10070000, "Function not implemented\n"},
    {0x10080000, "Target Error\n"},
    {0x10090000, "Daemon Error\n"},
};

// Searches in table order and takes the table's length from its type, so entries can be added
// freely. An unlisted code gives null, on which the callers print the number in hexadecimal.
template <size_t N> const char *Find(const Text (&table)[N], uint32_t code)
{
    for (const Text &t : table)
        if (t.code == code)
            return t.text;
    return nullptr;
}

const char kBuildStamp[] = "[" __DATE__ " " __TIME__ ", gcc " __VERSION__ "]";

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") != 0) {
            std::printf("Illegal option: %s \nCorrect usage: qexversion [-v]\n", argv[i]);
            return 1;
        }
    }
    // The loop above has refused everything but -v, so an argument here can only be that option.
    if (argc > 1) {
        std::printf("QEX Version Application (version %s %s)\n", "UNLABELLED", kBuildStamp);
        return 0;
    }
    uint32_t code = QEX_Initialize(0);
    if (code != 0) {
        std::printf("\nError initializing the API. ");
        if (const char *text = Find(kInitTexts, code))
            std::printf("%s", text);
        else
            std::printf("Error code %x\n", code);
        return crypto::ExitStatus(code);
    }
    QEX_CONNECTION handle;
    code = QEX_OpenConnection(&handle);
    if (code != 0) {
        std::printf("Error! Could open a connection to the daemon. \n\n");
        if (code == kNotInitialized)
            std::printf("The API is not initialised.\n");
        else if (code == kNoHandle)
            std::printf("Unable to get connection handle\n");
        else if (code == kGeneral)
            std::printf("\n");
        return crypto::ExitStatus(code);
    }
    char record[QEX_VERSION_RECORD_SIZE];
    // Fields that the library leaves unfilled then have length zero and print as empty text.
    std::memset(record, 0, sizeof record);
    code = QEX_GetVersion(handle, record);
    if (code != 0) {
        std::printf("Error getting version! ");
        if (const char *text = Find(kVersionTexts, code))
            std::printf("%s", text);
        else
            std::printf("Error code: %0x \n", code);
        // The connection is given back before leaving, as the normal path does further down.
        QEX_CloseConnection(handle);
        return crypto::ExitStatus(code);
    }
    // A text without its zero inside its room is printed up to the room.
    for (const Line &line : kLines)
        std::printf(line.format, int(strnlen(record + line.offset, line.room)),
                    record + line.offset);
    // The record is a local copy already printed, so a failure from here on changes the exit
    // status but loses no output.
    code = QEX_CloseConnection(handle);
    if (code != 0) {
        std::printf("Error! Could not disconnect from Daemon\n");
        if (code == kNotInitialized)
            std::printf("Error closing connection to the daemon: API not initialized.\n");
        return crypto::ExitStatus(code);
    }
    code = QEX_Finalize();
    if (code != 0) {
        std::printf("Error finalizing\n");
        if (code == kNotInitialized)
            std::printf("Error finalizing: API not initialized\n");
        return crypto::ExitStatus(code);
    }
    return 0;
}
