// Output to the user: result codes, connect messages, register reports and
// texts of the registry's string table.
#include "controller/at/modem.h"
#include "controller/registry/registry.h"

namespace
{

struct RatePair {
    unsigned char number;
    unsigned rate;
};

// Rate numbers and their bit/s, rising; ends at number 0.
const RatePair ConnectTbl[] = {
    {1, 75},     {9, 300},     {10, 600},    {5, 1200},    {11, 2400},   {12, 4800},  {13, 7200},
    {27, 9600},  {14, 12000},  {15, 14400},  {16, 16800},  {17, 19200},  {18, 21600}, {19, 24000},
    {20, 26400}, {46, 28000},  {21, 28800},  {47, 29333},  {48, 30666},  {22, 31200}, {40, 32000},
    {49, 33333}, {23, 33600},  {41, 34000},  {50, 34666},  {42, 36000},  {51, 37333}, {43, 38000},
    {24, 38400}, {52, 38666},  {25, 40000},  {53, 41333},  {26, 42000},  {54, 42666}, {28, 44000},
    {55, 45333}, {29, 46000},  {56, 46666},  {30, 48000},  {57, 49333},  {31, 50000}, {58, 50666},
    {32, 52000}, {59, 53333},  {33, 54000},  {60, 54666},  {34, 56000},  {35, 57600}, {44, 58000},
    {45, 60000}, {36, 115200}, {37, 230400}, {38, 460800}, {39, 921600}, {0, 0},
};

struct ProtocolName {
    unsigned char id;
    char name[8];
};

const ProtocolName ProtocolTable[] = {
    {21, "V.21"}, {22, "V.22"},  {122, "V.22BIS"}, {32, "V.32"},  {132, "V.32BIS"},
    {34, "V.34"}, {134, "V.34"}, {103, "B103"},    {212, "B212"}, {56, "K56FLEX"},
    {90, "V.90"}, {254, "TEST"}, {0, ""},
};

const char kModemKeyRoot[] = "System\\CurrentControlSet\\Services\\Class\\Modem\\0000";
const char kStringsKey[] = "Strings1";
const unsigned kMaxFormat = 128;
const unsigned kLineMax = 256;
// S126 bit 0: the link's compression is V.44 (response byte 4 of the
// error-control engine, as S122 to S127 hold it).
const unsigned kCompressionReportV44 = 0x01;

// A text being built for the user.
struct Text {
    char buf[kLineMax];
    unsigned len = 0;

    void add(const char *s)
    {
        while (*s && len + 1 < sizeof(buf))
            buf[len++] = *s++;
        buf[len] = 0;
    }
    void add(char c)
    {
        if (len + 1 < sizeof(buf))
            buf[len++] = c;
        buf[len] = 0;
    }
};

} // namespace

unsigned GetSpeedByNumber(unsigned number)
{
    for (const RatePair *p = ConnectTbl; p->number != 0; ++p)
        if (p->number == number)
            return p->rate;
    return 0;
}

unsigned GetNumberBySpeed(unsigned rate)
{
    if (rate > 56000)
        rate = 56000;
    for (const RatePair *p = ConnectTbl; p->number != 0; ++p)
        if (p[1].number == 0 || p[1].rate > rate)
            return p[1].number == 0 ? 0 : p->number;
    return 0;
}

int IsCorrectRate(unsigned rate)
{
    for (const RatePair *p = ConnectTbl; p->number != 0; ++p)
        if (p->rate == rate)
            return 1;
    return 0;
}

const char *GetModulationName(unsigned id)
{
    for (const ProtocolName *p = ProtocolTable; p->id != 0; ++p)
        if (p->id == id)
            return p->name;
    return 0;
}

// ---- registry ---------------------------------------------------------------

int clModem::OpenModemKey(const char *subKey, bool create) const
{
    char path[sizeof(registryRoot_) + 64];
    int n = mdm_format(path, sizeof(path), "%s", registryRoot_);
    if (subKey && *subKey) {
        if (sysdep_strlen(subKey) + 2 > sizeof(path) - n)
            return -1;
        mdm_format(path + n, sizeof(path) - n, "\\%s", subKey);
    }
    int key = -1;
    if (create)
        RegCreateKey(REG_HKEY_LOCAL_MACHINE, path, &key);
    else
        RegOpenKey(REG_HKEY_LOCAL_MACHINE, path, &key);
    return key;
}

int clModem::QueryModemText(const char *name, char *buffer, unsigned size) const
{
    if (size == 0)
        return -1;
    buffer[0] = 0;
    int key = OpenModemKey(0, false);
    if (key < 0)
        return -1;
    int type = 0;
    int got = (int)size - 1;
    int r = RegQueryValueEx(key, name, 0, &type, buffer, &got);
    RegCloseKey(key);
    if (r != 0 || (type != REG_SZ && type != REG_BINARY) || got < 0) {
        buffer[0] = 0;
        return -1;
    }
    buffer[got] = 0;
    return 0;
}

int clModem::MyLoadString1(unsigned id, char *buffer, unsigned size) const
{
    if (size == 0)
        return -1;
    buffer[0] = 0;
    int key = OpenModemKey(kStringsKey, false);
    if (key >= 0) {
        char name[12];
        mdm_format(name, sizeof(name), "%u", id);
        int type = 0;
        int got = (int)size - 1;
        int r = RegQueryValueEx(key, name, 0, &type, buffer, &got);
        RegCloseKey(key);
        if (r == 0 && type == REG_SZ && got >= 0) {
            buffer[got] = 0;
            return 0;
        }
    }
    const char *text = mdm_default_string(id);
    if (text == 0) {
        buffer[0] = 0;
        return -1;
    }
    mdm_format(buffer, size, "%s", text);
    return 0;
}

int clModem::VFormatString(unsigned id, char *buffer, unsigned size, va_list args) const
{
    char format[kMaxFormat + 1];
    if (MyLoadString1(id, format, sizeof(format)) != 0) {
        if (size)
            buffer[0] = 0;
        return -1;
    }
    // A stored text is a format only when it takes the same arguments as the
    // built-in one; anything else could read arguments that are not there.
    const char *builtin = mdm_default_string(id);
    const char *use = format;
    if (builtin ? !mdm_same_conversions(format, builtin) : sysdep_strchr(format, '%') != 0)
        use = builtin ? builtin : "";
    mdm_vformat(buffer, size, use, args);
    return 0;
}

int clModem::MyLoadString(unsigned id, char *buffer, unsigned size, ...) const
{
    va_list args;
    va_start(args, size);
    int r = VFormatString(id, buffer, size, args);
    va_end(args);
    return r;
}

int clModem::MyLoadStringInt(unsigned id, unsigned *result) const
{
    int key = OpenModemKey(kStringsKey, false);
    if (key >= 0) {
        char name[12];
        mdm_format(name, sizeof(name), "%u", id);
        unsigned char data[32];
        int type = 0;
        int got = sizeof(data) - 1;
        int r = RegQueryValueEx(key, name, 0, &type, data, &got);
        RegCloseKey(key);
        if (r == 0 && got > 0) {
            if (type == REG_SZ) {
                data[got] = 0;
                *result = mdm_parse_decimal((const char *)data, 0);
                return 0;
            }
            unsigned v = 0;
            for (int i = 0; i < 4 && i < got; ++i)
                v |= (unsigned)data[i] << (8 * i);
            *result = v;
            return 0;
        }
    }
    const char *text = mdm_default_string(id);
    if (text == 0)
        return -1;
    *result = mdm_parse_decimal(text, 0);
    return 0;
}

unsigned clModem::StrStrByID(const char *text, unsigned id) const
{
    char s[64];
    if (MyLoadString1(id, s, sizeof(s)) != 0 || s[0] == 0)
        return 0;
    return sysdep_strstr(text, s) != 0 ? 1 : 0;
}

bool clModem::DialModeAllowed(char mode) const
{
    char modes[16];
    if (MyLoadString1(STR_DIAL_MODES, modes, sizeof(modes)) != 0)
        return true;
    return sysdep_strchr(modes, mode) != 0;
}

// ---- output -------------------------------------------------------------------

void clModem::PutCommandToReceiveQueue(const char *text, unsigned length)
{
    if (port_ == 0)
        return;
    if (newLinePending_) {
        newLinePending_ = false;
        const unsigned char s3 = sregs_.get(SREG_LINE_END), s4 = sregs_.get(SREG_LINE_FEED);
        bool starts_with_break =
            length >= 2 && (unsigned char)text[0] == s3 && (unsigned char)text[1] == s4;
        if (sregs_.get(SREG_VERBOSE) != 0 && !starts_with_break) {
            const unsigned char brk[2] = {s3, s4};
            port_->WriteToInQueue(brk, 2);
        }
    }
    if (length)
        port_->WriteToInQueue((const unsigned char *)text, length);
}

void clModem::PutCommandToReceiveQueue(const char *text)
{
    PutCommandToReceiveQueue(text, sysdep_strlen(text));
}

void clModem::PutLineBreak()
{
    const char brk[2] = {(char)sregs_.get(SREG_LINE_END), (char)sregs_.get(SREG_LINE_FEED)};
    PutCommandToReceiveQueue(brk, 2);
}

void clModem::PutCommandToReceiveQueueCRLF(const char *text)
{
    Text t;
    t.add(text);
    t.add((char)sregs_.get(SREG_LINE_END));
    t.add((char)sregs_.get(SREG_LINE_FEED));
    PutCommandToReceiveQueue(t.buf, t.len);
}

namespace
{

// The result code that the result-code set X (S56) leaves of code.
unsigned map_result(unsigned code, unsigned x)
{
    if (x == 2 && (code == RC_BUSY || code == RC_NO_ANSWER))
        return RC_NO_CARRIER;
    if (x == 0 || x == 1) {
        if (code == RC_NO_DIALTONE || code == RC_BUSY || code == RC_NO_ANSWER)
            return RC_NO_CARRIER;
        if (code == RC_DELAYED || code == RC_BLACKLISTED)
            return RC_ERROR;
    }
    if (x == 3 && code == RC_NO_DIALTONE)
        return RC_NO_CARRIER;
    return code;
}

} // namespace

// Builds a result code; crlf selects the form that ends the line, lead an
// extra line break in front (verbose only).
static void build_result(const SRegClass &s, Text &t, unsigned code, bool crlf, bool lead)
{
    code = map_result(code, s.get(SREG_RESULT_SET));
    const bool verbose = s.get(SREG_VERBOSE) != 0;
    const char s3 = (char)s.get(SREG_LINE_END), s4 = (char)s.get(SREG_LINE_FEED);
    if (verbose) {
        if (lead) {
            t.add(s3);
            t.add(s4);
        }
        t.add(s3);
        t.add(s4);
        t.add(kResultTexts[code].verbose);
        if (crlf) {
            t.add(s3);
            t.add(s4);
        }
    } else {
        t.add(kResultTexts[code].numeric);
        if (crlf)
            t.add(s3);
    }
}

void clModem::PutExtendedResultCode(unsigned code)
{
    if (code >= RC_COUNT || sregs_.get(SREG_QUIET) != 0)
        return;
    Text t;
    build_result(sregs_, t, code, false, false);
    PutCommandToReceiveQueue(t.buf, t.len);
}

void clModem::PutExtendedResultCodeCRLF(unsigned code)
{
    if (code >= RC_COUNT || sregs_.get(SREG_QUIET) != 0)
        return;
    Text t;
    build_result(sregs_, t, code, true, false);
    PutCommandToReceiveQueue(t.buf, t.len);
}

void clModem::PutExtendedResultCode1CRLF(unsigned code)
{
    if (code >= RC_COUNT || sregs_.get(SREG_QUIET) != 0)
        return;
    Text t;
    build_result(sregs_, t, code, true, true);
    PutCommandToReceiveQueue(t.buf, t.len);
}

void clModem::PutStringFromRegToReceiveQueue(unsigned id, ...)
{
    char text[kLineMax];
    va_list args;
    va_start(args, id);
    int r = VFormatString(id, text, sizeof(text), args);
    va_end(args);
    if (r == 0)
        PutCommandToReceiveQueue(text);
}

void clModem::PutFormatMessageToQueue(const char *format, ...)
{
    char text[kLineMax];
    va_list args;
    va_start(args, format);
    mdm_vformat(text, sizeof(text), format, args);
    va_end(args);
    PutCommandToReceiveQueue(text);
}

void clModem::PutSRegToReceiveQueue(unsigned n)
{
    Text t;
    char number[8];
    mdm_format(number, sizeof(number), "%d", GetSRegister(n));
    t.add(number);
    t.add((char)sregs_.get(SREG_LINE_END));
    t.add((char)sregs_.get(SREG_LINE_FEED));
    PutCommandToReceiveQueue(t.buf, t.len);
}

void clModem::PutConnectMessageToRcQueue(unsigned rateNumber)
{
    if (sregs_.get(SREG_QUIET) != 0)
        return;
    const unsigned x = sregs_.get(SREG_RESULT_SET);
    const bool verbose = sregs_.get(SREG_VERBOSE) != 0;
    const unsigned options = sregs_.get(SREG_CONNECT_REPORT);
    const char s3 = (char)sregs_.get(SREG_LINE_END), s4 = (char)sregs_.get(SREG_LINE_FEED);
    char line[64];

    if (x == 0) {
        PutExtendedResultCodeCRLF(RC_CONNECT);
        return;
    }
    if (options & 1) {
        const char *name = GetModulationName(sregs_.get(SREG_CONNECTION_MODULATION));
        if (name && verbose) {
            PutFormatMessageToQueue("\r\n%s%s", kResultTexts[RC_MODULATION].verbose, name);
        } else if (name) {
            mdm_format(line, sizeof(line), "%u%c%c", 1000u + sregs_.get(SREG_CONNECTION_MODULATION),
                       s3, s4);
            PutCommandToReceiveQueue(line);
        }
    }
    if (options & 2) {
        const unsigned protocol = sregs_.get(SREG_PROTOCOL_REPORT) & 0x70;
        unsigned pcode = 0;
        if (protocol == 0x30 || protocol == 0x40)
            pcode = RC_PROTOCOL_MNP;
        else if (protocol == 0x50)
            pcode = RC_PROTOCOL_LAPM;
        else if (protocol == 0x10 || protocol == 0x20)
            pcode = RC_PROTOCOL_NONE;
        // S126 bits 6-7: the compressed directions; under LAPM bit 0 tells
        // V.44 (which the XID agreed in place of V.42bis) from V.42bis.
        const unsigned compression = sregs_.get(SREG_COMPRESSION_REPORT);
        unsigned ccode = RC_COMPRESSION_NONE;
        if (compression & 0xC0) {
            if (pcode != RC_PROTOCOL_LAPM)
                ccode = RC_COMPRESSION_CLASS5;
            else if (compression & kCompressionReportV44)
                ccode = RC_COMPRESSION_V44;
            else
                ccode = RC_COMPRESSION_V42BIS;
        }
        if (verbose) {
            if (pcode)
                PutFormatMessageToQueue("\r\n%s%s", kResultTexts[RC_PROTOCOL].verbose,
                                        kResultTexts[pcode].verbose);
            PutFormatMessageToQueue("\r\n%s%s", kResultTexts[RC_COMPRESSION].verbose,
                                    kResultTexts[ccode].verbose);
        } else {
            if (pcode) {
                mdm_format(line, sizeof(line), "%s%s%c%c", kResultTexts[RC_PROTOCOL].numeric,
                           kResultTexts[pcode].numeric, s3, s4);
                PutCommandToReceiveQueue(line);
            }
            mdm_format(line, sizeof(line), "%s%s%c%c", kResultTexts[RC_COMPRESSION].numeric,
                       kResultTexts[ccode].numeric, s3, s4);
            PutCommandToReceiveQueue(line);
        }
    }
    if (verbose && (options & 4)) {
        unsigned tx = GetSpeedByNumber(sregs_.get(SREG_TX_RATE));
        if (tx)
            PutFormatMessageToQueue("\r\n%s %i", kResultTexts[RC_TXRATE].verbose, (int)tx);
    }

    Text t;
    t.add(s3);
    t.add(s4);
    if (verbose) {
        t.add(kResultTexts[RC_CONNECT].verbose);
        unsigned rate = sregs_.get(SREG_DTE_RATE_REPORT) != 0
                            ? (port_ ? port_->GetDTESpeed() : 115200)
                            : GetSpeedByNumber(rateNumber);
        if (rate) {
            mdm_format(line, sizeof(line), " %u", rate);
            t.add(line);
        }
    } else if (rateNumber != 0) {
        mdm_format(line, sizeof(line), "%u", rateNumber);
        t.add(line);
    } else {
        // Without a known rate the numeric message is the plain CONNECT code.
        t.add(kResultTexts[RC_CONNECT].numeric);
    }
    t.add(s3);
    t.add(s4);
    PutCommandToReceiveQueue(t.buf, t.len);
}

void clModem::PutModemSettingToQueue(const char *title, const unsigned char *regs, unsigned count)
{
    PutCommandToReceiveQueueCRLF(title);
    Text t;
    for (unsigned i = 0; i < count; ++i) {
        char item[16];
        mdm_format(item, sizeof(item), "S%02u=%03u ", i, regs[i]);
        t.add(item);
        if ((i + 1) % 8 == 0 || i + 1 == count) {
            t.add((char)sregs_.get(SREG_LINE_END));
            t.add((char)sregs_.get(SREG_LINE_FEED));
            PutCommandToReceiveQueue(t.buf, t.len);
            t.len = 0;
            t.buf[0] = 0;
        }
    }
}

void clModem::SetRegistryRoot()
{
    mdm_format(registryRoot_, sizeof(registryRoot_), "%s%s", kModemKeyRoot, sectionName_);
}
