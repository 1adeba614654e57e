// Command lines: building the line from the user's bytes, finding "AT",
// and the basic commands.
#include "controller/general_params.h"
#include "controller/modem.h"

struct clModem::Cursor {
    const char *p;
    unsigned left;

    char peek() const { return left ? *p : 0; }
    void skip(unsigned n = 1)
    {
        if (n > left)
            n = left;
        p += n;
        left -= n;
    }
    bool digit() const { return left && *p >= '0' && *p <= '9'; }
    // AsciiToInt10: decimal digits read greedily, none reads 0.
    unsigned number()
    {
        unsigned n = 0;
        while (digit()) {
            n = n * 10u + (unsigned)(*p - '0');
            skip();
        }
        return n;
    }
};

namespace {

// Every byte above 96 loses 32, so "{" and "|" act as "[" and "\".
char uprchar(char c)
{
    unsigned char u = (unsigned char)c;
    return (char)(u > 96 ? u - 32 : u);
}

// What follows a command name: 0 nothing recognised, 1 "?", 2 "=?", 3 "=".
int GetCommandType1(const clModem::Cursor &c)
{
    if (c.left == 0)
        return 0;
    if (c.p[0] == '?')
        return 1;
    if (c.p[0] == '=')
        return (c.left > 1 && c.p[1] == '?') ? 2 : 3;
    return 0;
}

}  // namespace

void cLine::Init()
{
    for (unsigned i = 0; i <= MAX; ++i)
        text[i] = 0;
    length = 0;
    complete = 0;
}

unsigned cLine::Add(clModem &m, const unsigned char *bytes, unsigned n)
{
    const SRegClass &s = m.SRegs();
    Comx *port = m.Port();
    for (unsigned i = 0; i < n; ++i) {
        const unsigned char c = bytes[i];
        if (c == s.get(3)) {
            complete = 1;
            return i + 1;
        }
        if (c == 8) {
            if (length > 0) {
                text[--length] = 0;
                if (s.get(13) && port) {
                    static const unsigned char erase[3] = {8, ' ', 8};
                    port->WriteToInQueue(erase, 3);
                }
            }
            continue;
        }
        if (c == s.get(4))
            continue;
        if (s.get(13) && port)
            port->WriteToInQueue(&c, 1);
        if (length < MAX) {
            text[length++] = (char)c;
            text[length] = 0;
        }
    }
    return n;
}

void clModem::LineComplete()
{
    cLine &line = currentLine_;
    if (sysdep_strcmp(line.text, "A/") == 0 || sysdep_strcmp(line.text, "a/") == 0) {
        sysdep_memcpy(line.text, lastLine_.text, sizeof(line.text));
        line.length = lastLine_.length;
    }
    int at = -1;
    for (unsigned i = 0; i + 1 < line.length; ++i) {
        if (uprchar(line.text[i]) == 'A' && uprchar(line.text[i + 1]) == 'T') {
            at = (int)i;
            break;
        }
    }
    // A line break still owed by an earlier line is not this line's.
    newLinePending_ = false;
    static const unsigned char cr = '\r';
    if (at < 0) {
        if (sregs_.get(15) && port_)
            port_->WriteToInQueue(&cr, 1);
        line.Init();
        return;
    }
    if (sregs_.get(13) && sregs_.get(15) && port_) {
        port_->WriteToInQueue(&cr, 1);
        newLinePending_ = true;
    }
    // The line may be replaced while it runs (a command can run another line).
    cLine running = line;
    line.Init();
    int answer = ProcessCommandLine(running.text + at + 2, running.length - (unsigned)at - 2);
    if (answer >= 0)
        lastLine_ = running;
    RunLineResult(answer);
}

int clModem::RunLineResult(int answer)
{
    switch (answer) {
    case CMD_NO_RESULT:
        break;
    case CMD_ERROR:
        PutExtendedResultCodeCRLF(RC_ERROR);
        break;
    case CMD_DELAYED:
        PutExtendedResultCodeCRLF(RC_DELAYED);
        break;
    case CMD_BLACKLISTED:
        PutExtendedResultCodeCRLF(RC_BLACKLISTED);
        break;
    default:
        if (answer >= CMD_OK)
            PutExtendedResultCodeCRLF(RC_OK);
        break;
    }
    return answer;
}

void clModem::RunCommandLine(const char *text)
{
    RunLineResult(ProcessCommandLine(text, sysdep_strlen(text)));
}

int clModem::ProcessCommandLine(const char *text, unsigned n)
{
    Cursor c = {text, n};
    for (;;) {
        while (c.left && (c.peek() == ';' || c.peek() == ' '))
            c.skip();
        if (c.left == 0)
            return CMD_OK;
        const char command = uprchar(c.peek());
        c.skip();
        int r;
        switch (command) {
        case 'A': r = CmdAnswer(*this, c); break;
        case 'B': r = CmdITU(*this, c); break;
        case 'E': r = SimpleRegister(c, 13, 1); break;
        case 'H': r = CmdHangup(*this, c); break;
        case 'I': r = CmdIdentify(*this, c); break;
        case 'L':
            r = SimpleRegister(c, 30, 3);
            if (r >= CMD_OK && sregs_.get(29) == 2)
                CallQRBSTRM_CommEscape(STRM_ESC_VOLUME, sregs_.get(30));
            break;
        case 'M':
            r = SimpleRegister(c, 29, 3);
            // The speaker follows the mode even when the value was refused.
            CallQRBSTRM_CommEscape(STRM_ESC_VOLUME, sregs_.get(29) == 2 ? sregs_.get(30) : 0);
            break;
        case 'N': r = SimpleRegister(c, 31, 1); break;
        case 'O': r = CmdOnline(*this, c); break;
        case 'P':
        case 'T':
            if (!DialModeAllowed(command)) {
                r = CMD_ERROR;
            } else {
                sregs_.set(16, command == 'T' ? 1 : 0);
                r = CMD_OK;
            }
            break;
        case 'Q': r = SimpleRegister(c, 14, 1); break;
        case 'S': r = CmdRegister(*this, c); break;
        case 'V': r = SimpleRegister(c, 15, 1); break;
        case 'X': r = SimpleRegister(c, 56, 4); break;
        case 'Y': r = SimpleRegister(c, 161, 3); break;
        case 'Z': r = CmdReset(*this, c); break;
        case '&': r = CmdAmpersand(*this, c); break;
        case '%': r = CmdPercent(*this, c); break;
        default: r = CMD_ERROR; break;
        }
        if (r < CMD_OK || c.left == 0)
            return r;
    }
}

// Xn, X?, X=? and X= for a register with values 0..max.
int clModem::SimpleRegister(Cursor &c, unsigned reg, unsigned max)
{
    switch (GetCommandType1(c)) {
    case 1:
        c.skip();
        PutSRegToReceiveQueue(reg);
        return CMD_OK;
    case 2:
        c.skip(2);
        PutFormatMessageToQueue("0,%i\n", (int)max);
        return CMD_OK;
    case 3:
        c.skip();
        if (c.digit())
            return CMD_ERROR;
        sregs_.set(reg, 0);
        return CMD_OK;
    default: {
        unsigned n = c.number();
        if (n > max)
            return CMD_ERROR;
        sregs_.set(reg, n);
        return CMD_OK;
    }
    }
}

int clModem::CmdAnswer(clModem &m, Cursor &)
{
    m.subState_ = MDM_SUB_ANSWERING;
    if (m.autoAnswerTimer_)
        m.autoAnswerTimer_->MyCancel();
    m.sregs_.set_internal(1, 0);
    QRBSTRM_CommSetHook(m.modemId_, 0);
    m.adaptiveAnswer_.Answer();
    m.lastLineCode_ = 6;
    if (m.blacklist_)
        m.blacklist_->ProcessLineNotification(m.number_, 6, m.state_, m.subState_);
    m.ProcessLineConnect();
    return CMD_NO_RESULT;
}

int clModem::CmdITU(clModem &m, Cursor &c)
{
    if (c.peek() == '0')
        c.skip();
    else if (c.left && c.peek() != ';' && c.peek() != ' ')
        return CMD_ERROR;
    m.sregs_.set(32, 22);
    m.sregs_.set(250, 22);
    m.sregs_.set(33, 5);
    m.sregs_.set(34, 5);
    return CMD_OK;
}

int clModem::CmdHangup(clModem &m, Cursor &c)
{
    unsigned n = c.number();
    if (n == 1) {
        QRBSTRM_CommSetHook(m.modemId_, 0);
        return CMD_OK;
    }
    if (n != 0)
        return CMD_ERROR;
    m.allowedNumbers_.ClearPartialDialNumber();
    mdm_format(m.number_, sizeof(m.number_), "%c", m.sregs_.get(16) ? 'T' : 'P');
    m.Hangup();
    return CMD_NO_RESULT;
}

int clModem::CmdOnline(clModem &m, Cursor &)
{
    if (m.state_ != MDM_STATE_ONLINE_COMMAND)
        return CMD_ERROR;
    m.state_ = MDM_STATE_ONLINE;
    QRBSTRM_CommCallEnable(m.modemId_, 7);
    m.CreateEscapeDetector();
    m.PutConnectMessageToRcQueue(m.sregs_.get(38));
    return CMD_NO_RESULT;
}

int clModem::CmdRegister(clModem &m, Cursor &c)
{
    if (!c.digit() && c.peek() != '=' && c.peek() != '?')
        return CMD_ERROR;
    unsigned reg = c.number();
    if (c.peek() == '?') {
        c.skip();
        m.PutSRegToReceiveQueue(reg);
        return CMD_OK;
    }
    if (c.peek() != '=')
        return CMD_ERROR;
    c.skip();
    unsigned value = c.number();
    if (reg != 45)  // the transmit level is the stream layer's own
        m.sregs_.set_extern(reg, value);
    return CMD_OK;
}

int clModem::CmdReset(clModem &m, Cursor &c)
{
    unsigned n = c.number();
    if (n > 4)
        return CMD_ERROR;
    m.allowedNumbers_.ClearPartialDialNumber();
    mdm_format(m.number_, sizeof(m.number_), "%c", m.sregs_.get(16) ? 'T' : 'P');
    m.ClearModem();
    unsigned ms = 0;
    m.LoadStringInt(STR_RESET_DELAY, &ms);
    if (m.queueAnswer_)
        m.queueAnswer_->MySet(RC_OK, ms);
    if (n == 0)
        n = m.sregs_.get(161) + 1u;
    if (n == 1 || n == 2)
        return m.sregs_.RestoryFrom(n - 1) == 0 ? CMD_NO_RESULT : CMD_ERROR;
    m.sregs_.Reset0();
    m.sregs_.set_internal(150, 0);
    return CMD_NO_RESULT;
}

int clModem::CmdAmpersand(clModem &m, Cursor &c)
{
    const char command = uprchar(c.peek());
    c.skip();
    switch (command) {
    case 'A': return m.SimpleRegister(c, 70, 7);
    case 'C': return m.SimpleRegister(c, 60, 1);
    case 'D': return m.SimpleRegister(c, 63, 3);
    case 'E': return m.SimpleRegister(c, 71, 1);
    case 'H': return m.SimpleRegister(c, 62, 1);
    case 'R': return m.SimpleRegister(c, 61, 1);
    case 'S': return m.SimpleRegister(c, 64, 1);
    case 'F': {
        unsigned n = c.number();
        if (n > 1)
            return CMD_ERROR;
        m.allowedNumbers_.ClearPartialDialNumber();
        mdm_format(m.number_, sizeof(m.number_), "%c", m.sregs_.get(16) ? 'T' : 'P');
        m.sregs_.Reset0();
        m.sregs_.set_internal(150, 0);
        return CMD_OK;
    }
    case 'W': {
        unsigned n = c.number();
        if (n > 1)
            return CMD_ERROR;
        return m.sregs_.SaveTo(n) == 0 ? CMD_OK : CMD_ERROR;
    }
    default:
        return CMD_ERROR;
    }
}

int clModem::CmdPercent(clModem &m, Cursor &c)
{
    const char command = uprchar(c.peek());
    c.skip();
    if (command == 'E')
        return m.SimpleRegister(c, 39, 3);
    return CMD_ERROR;
}

int clModem::CmdIdentify(clModem &m, Cursor &c)
{
    int answer = CMD_OK;
    m.Identification(c.number(), answer);
    return answer;
}

void clModem::Identification(unsigned n, int &answer)
{
    char line[160];
    switch (n) {
    case 0:
        PutCommandToReceiveQueueCRLF(kIdSpeed);
        break;
    case 1:
        PutCommandToReceiveQueueCRLF(GetDriverDescription());
        PutCommandToReceiveQueueCRLF(GetManufacturer());
        mdm_format(line, sizeof(line), "%s%s", kIdVersionLabel, GetModelVersion());
        PutCommandToReceiveQueueCRLF(line);
        break;
    case 2:
        PutCommandToReceiveQueueCRLF(GetSoftwareVendor());
        mdm_format(line, sizeof(line), "%s%s", kIdVersionLabel, GetSoftwareVersion());
        PutCommandToReceiveQueueCRLF(line);
        break;
    case 3:
        PutCommandToReceiveQueueCRLF(GetHardwareVendor());
        PutCommandToReceiveQueueCRLF(GetHardwareVersion());
        break;
    case 4: {
        unsigned char regs[32];
        for (unsigned i = 0; i < sizeof(regs); ++i)
            regs[i] = sregs_.get(i);
        LoadString(STR_ACTIVE_PROFILE, line, sizeof(line));
        PutModemSettingToQueue(line, regs, sizeof(regs));
        break;
    }
    case 5:
    case 6: {
        unsigned char regs[SREG_PROFILE_LOW];
        if (sregs_.ReadStoredLow(n - 5, regs) != 0) {
            PutCommandToReceiveQueueCRLF(kIdNotDefined);
            break;
        }
        FormatString(STR_STORED_PROFILE, line, sizeof(line), n - 5);
        PutModemSettingToQueue(line, regs, 32);
        break;
    }
    case 7: {
        char name[64];
        StrmCountryNameRequest request = {sizeof(name), name};
        name[0] = 0;
        if (CallQRBSTRM_CommEscape(STRM_ESC_COUNTRY_NAME, (uintptr_t)&request) == 0) {
            name[sizeof(name) - 1] = 0;
            PutStringFromRegToReceiveQueue(STR_COUNTRY, name, kIdLineEnd);
        }
        StrmGenericRequest property = {0, 83, 0};
        if (QRBSTRM_GenericService(modemId_, STRM_GS_GET_PROPERTY, &property) == 0)
            PutStringFromRegToReceiveQueue(STR_SERIAL_NUMBER, property.value, kIdLineEnd);
        property.property = 84;
        property.value = 0;
        if (QRBSTRM_GenericService(modemId_, STRM_GS_GET_PROPERTY, &property) == 0)
            PutStringFromRegToReceiveQueue(STR_PROTOCOL_FACTOR, property.value, kIdLineEnd);
        break;
    }
    case 21:
        for (const char *const *l = kIdCapabilities; *l; ++l)
            PutCommandToReceiveQueueCRLF(*l);
        break;
    case 2000: {
        StrmGenericRequest property = {0, 80, 0};
        if (QRBSTRM_GenericService(modemId_, STRM_GS_GET_PROPERTY, &property) == 0 &&
            property.value == kIdBoardCodec)
            PutCommandToReceiveQueueCRLF(kIdBoardName);
        break;
    }
    default:
        answer = CMD_ERROR;
        break;
    }
}
