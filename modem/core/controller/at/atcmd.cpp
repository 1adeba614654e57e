// Command lines: building the line from the user's bytes, finding "AT",
// and the basic commands.
#include "controller/at/atparse.h"
#include "controller/registry/general_params.h"
#include "controller/registry/registry.h"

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
    VSerialPort *port = m.Port();
    for (unsigned i = 0; i < n; ++i) {
        const unsigned char c = bytes[i];
        if (c == s.get(SREG_LINE_END)) {
            complete = 1;
            return i + 1;
        }
        if (c == 8) {
            if (length > 0) {
                text[--length] = 0;
                if (s.get(SREG_ECHO) && port) {
                    static const unsigned char erase[3] = {8, ' ', 8};
                    port->WriteToInQueue(erase, 3);
                }
            }
            continue;
        }
        if (c == s.get(SREG_LINE_FEED))
            continue;
        if (s.get(SREG_ECHO) && port)
            port->WriteToInQueue(&c, 1);
        if (length < MAX) {
            text[length++] = (char)c;
            text[length] = 0;
        }
    }
    return n;
}

// Where the line's first "AT" (either letter in either case) starts, or -1.
int clModem::AnalizeCommandLine(const char *text, unsigned length)
{
    for (unsigned i = 0; i + 1 < length; ++i)
        if (uprchar(text[i]) == 'A' && uprchar(text[i + 1]) == 'T')
            return (int)i;
    return -1;
}

void clModem::LineComplete()
{
    cLine &line = currentLine_;
    if (sysdep_strcmp(line.text, "A/") == 0 || sysdep_strcmp(line.text, "a/") == 0) {
        sysdep_memcpy(line.text, lastLine_.text, sizeof(line.text));
        line.length = lastLine_.length;
    }
    const int at = AnalizeCommandLine(line.text, line.length);
    // A line break still owed by an earlier line is not this line's.
    newLinePending_ = false;
    static const unsigned char cr = '\r';
    if (at < 0) {
        if (sregs_.get(SREG_VERBOSE) && port_)
            port_->WriteToInQueue(&cr, 1);
        line.Init();
        return;
    }
    if (sregs_.get(SREG_ECHO) && sregs_.get(SREG_VERBOSE) && port_) {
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
    // Lines that commands run themselves (%T, +GMR, #MDL?) cannot nest
    // without bound.
    if (lineDepth_ >= kLineDepthMax)
        return CMD_ERROR;
    ++lineDepth_;
    Cursor c = {text, n};
    int r = CMD_OK;
    for (;;) {
        while (c.left && (c.peek() == ';' || c.peek() == ' '))
            c.skip();
        if (c.left == 0)
            break;
        r = RunCommand(c);
        if (r < CMD_OK || c.left == 0)
            break;
    }
    --lineDepth_;
    return r;
}

int clModem::RunCommand(Cursor &c)
{
    const char command = uprchar(c.peek());
    c.skip();
    switch (command) {
    case 'A':
        return CmdAnswer(*this, c);
    case 'B':
        return CmdITU(*this, c);
    case 'D':
        return CmdDial(*this, c);
    case 'E':
        return ProcessCommand1(c, SREG_ECHO, 1);
    case 'H':
        return CmdHangup(*this, c);
    case 'I':
        return CmdIdentify(*this, c);
    case 'L': {
        int r = ProcessCommand1(c, SREG_SPEAKER_VOLUME, 3);
        if (r >= CMD_OK && sregs_.get(SREG_SPEAKER_MODE) == 2)
            CallQRBSTRM_CommEscape(STRM_ESC_VOLUME, sregs_.get(SREG_SPEAKER_VOLUME));
        return r;
    }
    case 'M': {
        int r = ProcessCommand1(c, SREG_SPEAKER_MODE, 3);
        // The speaker follows the mode even when the value was refused.
        CallQRBSTRM_CommEscape(STRM_ESC_VOLUME, sregs_.get(SREG_SPEAKER_MODE) == 2
                                                    ? sregs_.get(SREG_SPEAKER_VOLUME)
                                                    : 0);
        return r;
    }
    case 'N':
        return ProcessCommand1(c, SREG_AUTO_MODE, 1);
    case 'O':
        return CmdOnline(*this, c);
    case 'P':
    case 'T':
        if (!DialModeAllowed(command))
            return CMD_ERROR;
        sregs_.set(SREG_TONE_DIAL, command == 'T' ? 1 : 0);
        return CMD_OK;
    case 'Q':
        return ProcessCommand1(c, SREG_QUIET, 1);
    case 'S':
        return CmdRegister(*this, c);
    case 'V':
        return ProcessCommand1(c, SREG_VERBOSE, 1);
    case 'X':
        return ProcessCommand1(c, SREG_RESULT_SET, 4);
    case 'Y':
        return ProcessCommand1(c, SREG_PROFILE, 3);
    case 'Z':
        return CmdReset(*this, c);
    case '&':
        return CmdAmpersand(*this, c);
    case '%':
        return CmdPercent(*this, c);
    case '\\':
        return CmdBackslash(*this, c);
    case '[':
        return CmdHardwareParameter(*this, c);
    case '*':
        if (uprchar(c.peek()) != 'B')
            return CMD_ERROR;
        c.skip();
        return blacklist_ ? blacklist_->Print() : CMD_ERROR;
    case '#':
        return CmdHash(*this, c);
    case '+':
        return CmdExtended(*this, c);
    default:
        return CMD_ERROR;
    }
}

// Xn, X?, X=? and X= for a register with values 0..max.
int clModem::ProcessCommand1(Cursor &c, unsigned reg, unsigned max)
{
    switch (take_form(c)) {
    case FORM_QUERY:
        PutSRegToReceiveQueue(reg);
        return CMD_OK;
    case FORM_RANGE:
        PutFormatMessageToQueue("0,%i\n", (int)max);
        return CMD_OK;
    case FORM_SET:
        if (c.digit())
            return CMD_ERROR;
        sregs_.set(reg, 0);
        return CMD_OK;
    default: {
        unsigned n = c.AsciiToInt10();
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
    m.sregs_.set_internal(SREG_RING_COUNT, 0);
    QRBSTRM_CommSetHook(m.modemId_, 0);
    m.adaptiveAnswer_.Answer();
    m.lastLineCode_ = STRM_LINE_ANSWERED;
    if (m.blacklist_)
        m.blacklist_->ProcessLineNotification(m.number_, STRM_LINE_ANSWERED, m.state_, m.subState_);
    m.ProcessLineConnect();
    return CMD_NO_RESULT;
}

int clModem::CmdITU(clModem &m, Cursor &c)
{
    if (c.peek() == '0')
        c.skip();
    else if (c.left && c.peek() != ';' && c.peek() != ' ')
        return CMD_ERROR;
    m.sregs_.set(SREG_MODULATION, PUMP_V22);
    m.sregs_.set(SREG_DATA_MODULATION, PUMP_V22);
    m.sregs_.set(SREG_LOWEST_RATE, 5);
    m.sregs_.set(SREG_HIGHEST_RATE, 5);
    return CMD_OK;
}

int clModem::CmdHangup(clModem &m, Cursor &c)
{
    unsigned n = c.AsciiToInt10();
    if (n == 1) {
        QRBSTRM_CommSetHook(m.modemId_, 0);
        return CMD_OK;
    }
    if (n != 0)
        return CMD_ERROR;
    m.allowedNumbers_.ClearPartialDialNumber();
    m.Hangup();
    return CMD_NO_RESULT;
}

int clModem::CmdOnline(clModem &m, Cursor &)
{
    if (m.state_ != MDM_STATE_ONLINE_COMMAND)
        return CMD_ERROR;
    m.state_ = MDM_STATE_ONLINE;
    QRBSTRM_CommCallEnable(m.modemId_, STRM_MASK_DATA_AND_STREAM);
    m.CreateEscapeDetector();
    m.PutConnectMessageToRcQueue(m.sregs_.get(SREG_RX_RATE));
    return CMD_NO_RESULT;
}

int clModem::CmdRegister(clModem &m, Cursor &c)
{
    if (!c.digit() && c.peek() != '=' && c.peek() != '?')
        return CMD_ERROR;
    unsigned reg = c.AsciiToInt10();
    if (c.peek() == '?') {
        c.skip();
        m.PutSRegToReceiveQueue(reg);
        return CMD_OK;
    }
    if (c.peek() != '=')
        return CMD_ERROR;
    c.skip();
    unsigned value = c.AsciiToInt10();
    if (reg != 45) // the transmit level is the stream layer's own
        m.sregs_.set_extern(reg, value);
    return CMD_OK;
}

int clModem::CmdReset(clModem &m, Cursor &c)
{
    unsigned n = c.AsciiToInt10();
    if (n > 4)
        return CMD_ERROR;
    m.allowedNumbers_.ClearPartialDialNumber();
    m.ClearModem();
    unsigned ms = 0;
    m.MyLoadStringInt(STR_RESET_DELAY, &ms);
    if (m.queueAnswer_)
        m.queueAnswer_->MySet(RC_OK, ms);
    if (n == 0)
        n = m.sregs_.get(SREG_PROFILE) + 1u;
    if (n == 1 || n == 2)
        return m.sregs_.RestoryFrom(n - 1) == 0 ? CMD_NO_RESULT : CMD_ERROR;
    m.sregs_.Reset0();
    m.sregs_.set_internal(SREG_CLASS, CLASS_DATA);
    return CMD_NO_RESULT;
}

int clModem::CmdAmpersand(clModem &m, Cursor &c)
{
    const char command = uprchar(c.peek());
    c.skip();
    switch (command) {
    case 'A':
        return m.ProcessCommand1(c, SREG_CONNECT_REPORT, 7);
    case 'C':
        return m.ProcessCommand1(c, SREG_CARRIER_DETECT, 1);
    case 'D':
        return m.ProcessCommand1(c, SREG_DTR_OPTION, 3);
    case 'E':
        return m.ProcessCommand1(c, SREG_DTE_RATE_REPORT, 1);
    case 'H':
        return m.ProcessCommand1(c, SREG_FLOW_CONTROL, 1);
    case 'K':
        return m.CompressionBit(c);
    case 'R':
        return m.ProcessCommand1(c, SREG_RTS_OPTION, 1);
    case 'S':
        return m.ProcessCommand1(c, SREG_DSR_OPTION, 1);
    case 'F': {
        unsigned n = c.AsciiToInt10();
        if (n > 1)
            return CMD_ERROR;
        m.allowedNumbers_.ClearPartialDialNumber();
        m.sregs_.Reset0();
        m.sregs_.set_internal(SREG_CLASS, CLASS_DATA);
        return CMD_OK;
    }
    case 'P': {
        if (m.sregs_.get(SREG_PULSE_RATIO_LOCKED) != 0)
            return CMD_ERROR;
        const CommandForm form = GetCommandType1(c);
        int r = m.ProcessCommand1(c, SREG_PULSE_RATIO, 3);
        if (r >= CMD_OK && (form == FORM_NONE || form == FORM_SET)) {
            static const unsigned char make[4] = {39, 33, 39, 33};
            static const unsigned char rate[4] = {10, 10, 20, 20};
            const unsigned ratio = m.sregs_.get(SREG_PULSE_RATIO) & 3;
            m.sregs_.set(SREG_PULSE_MAKE, make[ratio]);
            m.sregs_.set(SREG_PULSE_RATE, rate[ratio]);
        }
        return r;
    }
    case 'V':
        return m.ReportProfiles();
    case 'W': {
        unsigned n = c.AsciiToInt10();
        if (n > 1)
            return CMD_ERROR;
        return m.sregs_.SaveTo(n) == 0 ? CMD_OK : CMD_ERROR;
    }
    case 'Z':
        return m.CmdStoreNumber(c);
    default:
        return CMD_ERROR;
    }
}

// %Cn and &Kn: data compression in S102 bit 7.
int clModem::CompressionBit(Cursor &c)
{
    const bool given = c.digit();
    const unsigned n = c.AsciiToInt10();
    unsigned v = sregs_.get(SREG_COMPRESSION);
    if (!given || n == 4) {
        // Rewritten unchanged: the stream layer still hears of it.
    } else if (n == 0) {
        v &= ~0x80u;
    } else if (n <= 3) {
        v |= 0x80u;
    } else {
        return CMD_ERROR;
    }
    sregs_.set(SREG_COMPRESSION, v);
    return CMD_OK;
}

int clModem::CmdPercent(clModem &m, Cursor &c)
{
    const char command = uprchar(c.peek());
    c.skip();
    switch (command) {
    case 'C':
        return m.CompressionBit(c);
    case 'E':
        return m.ProcessCommand1(c, SREG_LINE_QUALITY, 3);
    case 'T':
        return m.RunTestLine(c.AsciiToInt10());
    default:
        return CMD_ERROR;
    }
}

// %Tn: the test section names the string that holds test n's command line.
int clModem::RunTestLine(unsigned n)
{
    char section[32];
    if (MyLoadString1(STR_TEST_SECTION, section, sizeof(section)) != 0)
        return CMD_ERROR;
    int key = OpenModemKey(section, false);
    if (key < 0)
        return CMD_ERROR;
    char name[12];
    mdm_format(name, sizeof(name), "%u", n);
    char value[16];
    int type = 0;
    int got = sizeof(value) - 1;
    int r = RegQueryValueEx(key, name, 0, &type, value, &got);
    RegCloseKey(key);
    if (r != 0 || type != REG_SZ || got <= 0)
        return CMD_ERROR;
    value[got] = 0;
    char line[cLine::MAX + 1];
    if (MyLoadString(mdm_parse_decimal(value, 0), line, sizeof(line), (int)n) != 0)
        return CMD_ERROR;
    return ProcessCommandLine(line, sysdep_strlen(line));
}

int clModem::CmdBackslash(clModem &m, Cursor &c)
{
    const char command = uprchar(c.peek());
    c.skip();
    const bool given = c.digit();
    const unsigned n = c.AsciiToInt10();
    if (command == 'A') {
        if (n > 3)
            return CMD_ERROR;
        unsigned v = m.sregs_.get(SREG_EC_OPTIONS);
        if (n == 0)
            v &= ~0x30u;
        else
            v |= n == 1 ? 0x10u : n == 2 ? 0x20u : 0x30u;
        m.sregs_.set(SREG_EC_OPTIONS, v);
        return CMD_OK;
    }
    if (command == 'N') {
        static const unsigned char modes[6] = {0, 1, 5, 6, 4, 2};
        if (given && n > 5)
            return CMD_ERROR;
        const unsigned mode = given ? modes[n] : 0;
        m.sregs_.set(SREG_EC_MODE, (m.sregs_.get(SREG_EC_MODE) & ~7u) | mode);
        return CMD_OK;
    }
    return CMD_ERROR;
}

// [Pn=v and [Pn?: a hardware parameter through the stream layer.
int clModem::CmdHardwareParameter(clModem &m, Cursor &c)
{
    if (uprchar(c.peek()) != 'P')
        return CMD_ERROR;
    c.skip();
    StrmGenericRequest request = {0, c.AsciiToInt10(), 0};
    if (c.peek() == '=') {
        c.skip();
        if (!c.digit())
            return CMD_ERROR;
        request.value = c.AsciiToInt10();
        int r = QRBSTRM_GenericService(m.modemId_, STRM_GS_SET_PROPERTY, &request);
        return r != 0 ? r : CMD_OK;
    }
    if (c.peek() == '?') {
        c.skip();
        if (QRBSTRM_GenericService(m.modemId_, STRM_GS_GET_PROPERTY, &request) != 0)
            return CMD_ERROR;
        char text[16];
        mdm_format(text, sizeof(text), "0x%X", request.value);
        m.PutCommandToReceiveQueueCRLF(text);
        return CMD_OK;
    }
    return CMD_ERROR;
}

// &V: the active profile, both stored ones and the stored numbers.
int clModem::ReportProfiles()
{
    enum { SHOWN = 13 }; // S00 to S12
    char line[160];
    unsigned char regs[SREG_PROFILE_LOW];
    for (unsigned i = 0; i < SHOWN; ++i)
        regs[i] = sregs_.get(i);
    MyLoadString1(STR_ACTIVE_PROFILE, line, sizeof(line));
    PutModemSettingToQueue(line, regs, SHOWN);
    for (unsigned p = 0; p < 2; ++p) {
        MyLoadString(STR_STORED_PROFILE, line, sizeof(line), p);
        if (sregs_.ReadStoredLow(p, regs) != 0) {
            PutCommandToReceiveQueueCRLF(line);
            PutCommandToReceiveQueueCRLF(kIdNotDefined);
            continue;
        }
        PutModemSettingToQueue(line, regs, SHOWN);
    }
    MyLoadString1(STR_TELEPHONE_NUMBERS, line, sizeof(line));
    PutCommandToReceiveQueueCRLF(line);
    for (unsigned n = 0; n < kStoredNumbers; ++n) {
        char number[kStoredNumberMax + 1];
        if (ReadStoredNumber(n, number, sizeof(number)) != 0)
            number[0] = 0;
        MyLoadString(STR_PHONE, line, sizeof(line), (int)n, number);
        PutCommandToReceiveQueueCRLF(line);
    }
    return CMD_OK;
}

namespace
{

const char kNumbersKey[] = "States";

void stored_number_name(unsigned n, char *name, unsigned size)
{
    mdm_format(name, size, "&Z%u", n);
}

} // namespace

int clModem::ReadStoredNumber(unsigned n, char *buffer, unsigned size) const
{
    if (size == 0)
        return -1;
    buffer[0] = 0;
    int key = OpenModemKey(kNumbersKey, false);
    if (key < 0)
        return -1;
    char name[8];
    stored_number_name(n, name, sizeof(name));
    int type = 0;
    int got = (int)size; // the stored text carries its terminating zero
    int r = RegQueryValueEx(key, name, 0, &type, buffer, &got);
    RegCloseKey(key);
    if (r != 0 || type != REG_SZ || got < 0) {
        buffer[0] = 0;
        return -1;
    }
    buffer[(unsigned)got < size ? (unsigned)got : size - 1] = 0;
    return 0;
}

// &Zn=text, &Zn=L, &Zn?: telephone numbers 0 to 4; the rest of the line is
// the number.
int clModem::CmdStoreNumber(Cursor &c)
{
    const unsigned n = c.AsciiToInt10();
    if (n >= kStoredNumbers)
        return CMD_ERROR;
    if (c.peek() == '?') {
        c.skip(c.left);
        char number[kStoredNumberMax + 1];
        if (ReadStoredNumber(n, number, sizeof(number)) != 0)
            number[0] = 0;
        PutCommandToReceiveQueueCRLF(number);
        return CMD_OK;
    }
    if (c.peek() != '=')
        return CMD_ERROR;
    c.skip();
    char number[kStoredNumberMax + 1];
    unsigned length;
    if (c.left == 1 && uprchar(c.peek()) == 'L') {
        // The last dial string without its mode letter.
        mdm_format(number, sizeof(number), "%s", number_[0] ? number_ + 1 : number_);
        length = sysdep_strlen(number);
    } else {
        // Too long for a dial string, or holding a byte no dial string can:
        // refused, and the stored number stays.
        if (c.left > kStoredNumberMax || sysdep_memchr(c.p, 0, c.left) != 0)
            return CMD_ERROR;
        sysdep_memcpy(number, c.p, c.left);
        length = c.left;
        number[length] = 0;
    }
    c.skip(c.left);
    int key = OpenModemKey(kNumbersKey, true);
    if (key < 0)
        return CMD_ERROR;
    char name[8];
    stored_number_name(n, name, sizeof(name));
    int r = RegSetValueEx(key, name, 0, REG_SZ, number, length + 1);
    RegCloseKey(key);
    return r == 0 ? CMD_OK : CMD_ERROR;
}

// D: the whole rest of the line is the dial string.
int clModem::CmdDial(clModem &m, Cursor &c)
{
    if (m.state_ == MDM_STATE_ONLINE_COMMAND)
        return CMD_ERROR;
    const char mode = m.sregs_.get(SREG_TONE_DIAL) ? 'T' : 'P';
    char dial[NUMBER_SIZE];
    bool announce = false;
    const char first = uprchar(c.peek());
    if (c.left == 0) {
        mdm_format(dial, sizeof(dial), "T");
    } else if (first == 'L' && c.left == 1) {
        mdm_format(dial, sizeof(dial), "%s", m.number_);
        announce = true;
    } else if ((first == 'T' || first == 'P') && c.left > 1 && c.p[1] >= '0' && c.p[1] <= '9') {
        if (!m.CopyDialString(dial, first, c.p + 1, c.left - 1))
            return CMD_ERROR;
    } else if (first == 'S' && (c.left == 1 || c.p[1] == '=' || (c.p[1] >= '0' && c.p[1] <= '9'))) {
        c.skip();
        if (c.peek() == '=')
            c.skip();
        const unsigned n = c.AsciiToInt10();
        char number[kStoredNumberMax + 1];
        if (n >= kStoredNumbers || m.ReadStoredNumber(n, number, sizeof(number)) != 0 ||
            number[0] == 0)
            return CMD_ERROR;
        if (!m.CopyDialString(dial, mode, number, sysdep_strlen(number)))
            return CMD_ERROR;
        announce = true;
    } else {
        if (!m.CopyDialString(dial, mode, c.p, c.left))
            return CMD_ERROR;
    }
    c.skip(c.left);

    for (const char *p = dial; *p; ++p) {
        if ((*p == 'T' || *p == 't') && !m.DialModeAllowed('T'))
            return CMD_ERROR;
        if ((*p == 'P' || *p == 'p') && !m.DialModeAllowed('P'))
            return CMD_ERROR;
    }
    if (m.sregs_.get(SREG_CLASS) == CLASS_DATA && !m.allowedNumbers_.IsAllowed(dial))
        return CMD_ERROR;
    m.sregs_.set(SREG_TONE_DIAL, dial[0] == 'P' ? 0 : 1);
    if (m.CallQRBSTRM_CommEscape(STRM_ESC_CHECK_DIAL, (uintptr_t)dial) != 0)
        return CMD_ERROR;
    if (m.blacklist_ && !m.blacklist_->IsPhoneMayBeCalled(dial))
        return m.blacklist_->RefusedAnswer();

    const bool newNumber = sysdep_strcmp(dial, m.number_) != 0;
    m.SetNumber(dial);
    if (announce)
        m.PutStringFromRegToReceiveQueue(STR_DIALING, m.number_);
    const unsigned length = sysdep_strlen(m.number_);
    if (length < 2) {
        m.subState_ = MDM_SUB_ORIGINATING;
        m.lastLineCode_ = STRM_LINE_ANSWERED;
        if (m.blacklist_)
            m.blacklist_->ProcessLineNotification(m.number_, STRM_LINE_ANSWERED, m.state_,
                                                  m.subState_);
        m.ProcessLineConnect();
        return CMD_NO_RESULT;
    }
    if (m.number_[length - 1] != ';')
        m.subState_ = MDM_SUB_ORIGINATING;
    if (m.blacklist_)
        m.blacklist_->CheckAndDailAfterTimeOut(newNumber ? 1 : 0);
    else
        QRBSTRM_CommDial(m.modemId_, (unsigned char)m.number_[0], m.number_ + 1);
    return CMD_NO_RESULT;
}

// The mode letter, then n characters of text: false when they do not fit
// the number buffer or hold a zero byte (the dial string would not be what
// the user typed).
bool clModem::CopyDialString(char *dial, char mode, const char *text, unsigned n) const
{
    if (n + 1 > kDialStringMax || sysdep_memchr(text, 0, n) != 0)
        return false;
    dial[0] = mode;
    sysdep_memcpy(dial + 1, text, n);
    dial[n + 1] = 0;
    return true;
}

int clModem::CmdIdentify(clModem &m, Cursor &c)
{
    int answer = CMD_OK;
    m.Identification(c.AsciiToInt10(), answer);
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
        MyLoadString1(STR_ACTIVE_PROFILE, line, sizeof(line));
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
        MyLoadString(STR_STORED_PROFILE, line, sizeof(line), n - 5);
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
