// Result texts and exit statuses of the accelerator tools.
#include "crypto.h"

#include <cstdio>

namespace crypto
{

int ExitStatus(uint32_t code)
{
    if (code == 0)
        return 0;
    if (code & 0xFF)
        return static_cast<int>(code & 0xFF);
    if (code >= 0x11000000 && code <= 0x16000000 && (code & 0x00FFFFFF) == 0)
        return 100 + static_cast<int>(code >> 24) - 0x10;
    if (code == 0x10000200)
        return 112;
    if (code >= 0x10020000 && code <= 0x10090000 && (code & 0xFFFF) == 0)
        return 120 + static_cast<int>((code >> 16) & 0xFF);
    return 255;
}

const char *ErrorText(uint32_t code, char *buffer, unsigned size)
{
    struct Row {
        uint32_t code;
        const char *text;
    };
    static const Row rows[] = {
        {0x1A0, "Error obtaining a mutex"},
        {0x10000001, "General error"},
        {0x10000002, "Host memory error"},
        {0x10000006, "Function failed"},
        {0x10000010, "Socket error"},
        {0x10000011, "Socket EOF"},
        {0x100000B3, "Invalid connection handle"},
        {0x10000190, "API not initialized"},
        {0x10000191, "API already initialized"},
        {0x10000200, "Unable to get connection handle"},
        {0x10020000, "Invalid arguments to message"},
        {0x10030000, "Insufficient resources on target to complete request"},
        {0x10040000, "Invalid transaction handle"},
        {0x10060000, "Timed out"},
        {0x10070000, "Function not implemented"},
        {0x10080000, "Target Error"},
        {0x10090000, "Daemon Error"},
    };
    for (const Row &row : rows)
        if (row.code == code)
            return row.text;
    std::snprintf(buffer, size, "Error code: %0x ", code);
    return buffer;
}

} // namespace crypto
