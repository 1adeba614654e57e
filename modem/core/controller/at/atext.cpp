// Extended commands: modulation selection (+MS), service class and Class 1
// fax (+FCLASS, +F..), V.8 (+A8E), V.80 (+ES, +ESA, +ITF), identification
// (+GMI, +GMM, +GMR) and the voice commands introduced by "#".
#include "controller/at/atparse.h"
#include "controller/registry/general_params.h"
#include "controller/registry/registry.h"

namespace
{

struct ModulationLimits {
    unsigned char id;
    unsigned lowest, highest; // bit/s
};

const ModulationLimits ProtocolRateTable[] = {
    {21, 300, 300},     {22, 1200, 1200},   {122, 1200, 2400},  {23, 75, 1200},
    {32, 4800, 9600},   {132, 4800, 14400}, {34, 2400, 33600},  {134, 2400, 33600},
    {56, 32000, 56000}, {65, 28800, 56000}, {90, 28800, 56000}, {91, 28800, 56000},
    {103, 300, 300},    {212, 1200, 1200},
};

// The modulations +MS accepts when the string table has no list.
const unsigned char kAcceptedModulations[] = {8,   21,  22,  122, 23,  32, 132, 34,
                                              134, 103, 212, 100, 255, 90, 91,  0};

const ModulationLimits *limits_of(unsigned id)
{
    for (const ModulationLimits &l : ProtocolRateTable)
        if (l.id == id)
            return &l;
    return 0;
}

// Class 1 fax commands: position / 3 + 2 is the command number.
const char kFaxCommandNames[] = "AE TS RS TM RM TH RH";
enum { FAX_AE = 2, FAX_TS, FAX_RS, FAX_TM, FAX_RM, FAX_TH, FAX_RH };

const unsigned kFaxModulations[] = {3, 24, 48, 72, 73, 74, 96, 97, 98, 121, 122, 145, 146};
const char kFaxModulationList[] = "24,48,72,96,97,98,121,122,145,146";

const char kExtendedVersion[] = "2.6.16";
const char kVoiceRevision[] = "1.0";
const char kVoiceBufferSize[] = "16384";

// One comma-separated field of decimal digits: false when it holds a
// letter.  An empty field leaves *given false.
bool decimal_field(clModem::Cursor &c, unsigned *value, bool *given)
{
    *given = c.digit();
    *value = c.AsciiToInt10();
    const char next = uprchar(c.peek());
    return !(next >= 'A' && next <= 'Z');
}

// Skips the comma between fields; false at the end of the list.
bool next_field(clModem::Cursor &c)
{
    if (c.peek() != ',')
        return false;
    c.skip();
    return true;
}

} // namespace

int clModem::CmdExtended(clModem &m, Cursor &c)
{
    if (take_name(c, "A8E"))
        return m.CmdV8(c);
    if (take_name(c, "ES"))
        return m.CmdV80(c);
    if (uprchar(c.peek()) == 'F')
        return m.ProcessFaxCommand(c);
    if (take_name(c, "GMI")) {
        m.PutCommandToReceiveQueueCRLF(GetManufacturer());
        return CMD_OK;
    }
    if (take_name(c, "GMM")) {
        m.PutCommandToReceiveQueueCRLF(GetDriverDescription());
        m.PutCommandToReceiveQueueCRLF(kExtendedVersion);
        return CMD_OK;
    }
    if (take_name(c, "GMR"))
        return m.ProcessCommandLine("I2", 2);
    if (take_name(c, "ITF")) {
        // Flow-control thresholds: read and ignored.
        if (take_form(c) != FORM_SET)
            return CMD_ERROR;
        for (unsigned i = 0; i < 3; ++i) {
            c.AsciiToInt10();
            if (!next_field(c))
                break;
        }
        return CMD_OK;
    }
    if (take_name(c, "MS"))
        return m.CmdModulation(c);
    return CMD_ERROR;
}

// ---- +MS ----------------------------------------------------------------------

int clModem::CmdModulation(Cursor &c)
{
    char text[160];
    switch (take_form(c)) {
    case FORM_RANGE:
        MyLoadString1(STR_MS_RANGES, text, sizeof(text));
        PutCommandToReceiveQueueCRLF(text);
        return CMD_OK;
    case FORM_QUERY:
        MyLoadString(STR_MS_VALUES, text, sizeof(text), (unsigned)sregs_.get(SREG_MODULATION),
                     (unsigned)sregs_.get(SREG_AUTO_MODE),
                     GetSpeedByNumber(sregs_.get(SREG_LOWEST_RATE)),
                     GetSpeedByNumber(sregs_.get(SREG_HIGHEST_RATE)));
        PutCommandToReceiveQueueCRLF(text);
        return CMD_OK;
    case FORM_SET:
        break;
    default:
        return CMD_ERROR;
    }

    // 1. Modulation.
    unsigned value;
    bool given;
    if (!decimal_field(c, &value, &given))
        return CMD_ERROR;
    if (value != 0) {
        unsigned char accepted[32];
        if (LoadBinaryString(STR_MS_MODULATIONS, accepted, sizeof(accepted)) <= 0)
            sysdep_memcpy(accepted, kAcceptedModulations, sizeof(kAcceptedModulations));
        accepted[sizeof(accepted) - 1] = 0;
        bool found = false;
        for (const unsigned char *a = accepted; *a; ++a)
            if (*a == value)
                found = true;
        if (!found)
            return CMD_ERROR;
        sregs_.set(SREG_MODULATION, value);
        sregs_.set(SREG_DATA_MODULATION, value);
        if (const ModulationLimits *l = limits_of(value)) {
            sregs_.set(SREG_LOWEST_RATE, GetNumberBySpeed(l->lowest));
            sregs_.set(SREG_HIGHEST_RATE, GetNumberBySpeed(l->highest));
        }
    }
    if (!next_field(c))
        return CMD_OK;

    // 2. Automatic mode.
    if (!decimal_field(c, &value, &given))
        return CMD_ERROR;
    if (given) {
        if (value >= 2)
            return CMD_ERROR;
        sregs_.set(SREG_AUTO_MODE, value);
    }
    if (!next_field(c))
        return CMD_OK;

    // 3. and 4. Lowest and highest rate in bit/s.
    const ModulationLimits *l = limits_of(sregs_.get(SREG_MODULATION));
    unsigned rates[2] = {GetSpeedByNumber(sregs_.get(SREG_LOWEST_RATE)),
                         GetSpeedByNumber(sregs_.get(SREG_HIGHEST_RATE))};
    for (unsigned i = 0; i < 2; ++i) {
        if (i == 1 && !next_field(c))
            break;
        if (!decimal_field(c, &value, &given))
            return CMD_ERROR;
        if (value == 0)
            continue;
        if (!IsCorrectRate(value))
            return CMD_ERROR;
        if (l && (i == 0 ? value < l->lowest : value > l->highest))
            return CMD_ERROR;
        rates[i] = value;
    }
    if (rates[1] < rates[0])
        return CMD_ERROR;
    sregs_.set(SREG_LOWEST_RATE, GetNumberBySpeed(rates[0]));
    sregs_.set(SREG_HIGHEST_RATE, GetNumberBySpeed(rates[1]));
    return CMD_OK;
}

int clModem::LoadBinaryString(unsigned id, unsigned char *buffer, unsigned size) const
{
    int key = OpenModemKey("Strings1", false);
    if (key < 0 || size == 0)
        return -1;
    char name[12];
    mdm_format(name, sizeof(name), "%u", id);
    int type = 0;
    int got = (int)size;
    int r = RegQueryValueEx(key, name, 0, &type, buffer, &got);
    RegCloseKey(key);
    if (r != 0 || type != REG_BINARY)
        return -1;
    return got;
}

// ---- +FCLASS and Class 1 fax ------------------------------------------------------

// The class command (+FCLASS, #CLS); the cursor is past the name.
int clModem::CmdClass(Cursor &c)
{
    switch (take_form(c)) {
    case FORM_QUERY:
        PutSRegToReceiveQueue(SREG_CLASS);
        return CMD_OK;
    case FORM_RANGE:
        PutCommandToReceiveQueueCRLF(modemType_.voice ? "0,1,8" : "0,1");
        return CMD_OK;
    case FORM_SET:
        break;
    default:
        return CMD_ERROR;
    }
    if (!c.digit())
        return CMD_ERROR;
    const unsigned fclass = c.AsciiToInt10();
    switch (fclass) {
    case CLASS_DATA:
        sregs_.set(SREG_CLASS, CLASS_DATA);
        sregs_.set(SREG_MODULATION, sregs_.get(SREG_DATA_MODULATION));
        break;
    case CLASS_FAX:
        sregs_.set(SREG_CLASS, CLASS_FAX);
        sregs_.set(SREG_MODULATION, PUMP_FAX);
        break;
    case CLASS_VOICE:
        if (!modemType_.voice)
            return CMD_ERROR;
        sregs_.set(SREG_CLASS, CLASS_VOICE);
        sregs_.set(SREG_MODULATION, PUMP_VOICE);
        break;
    default:
        return CMD_ERROR;
    }
    CallQRBSTRM_CommEscape(STRM_ESC_FCLASS, fclass);
    return CMD_OK;
}

// The cursor is at the "F" of "+F".
int clModem::ProcessFaxCommand(Cursor &c)
{
    if (c.take("FCLASS") || c.take("fclass"))
        return CmdClass(c);
    c.skip();
    if (c.left < 3)
        return CMD_ERROR;
    const char name[2] = {uprchar(c.peek(0)), uprchar(c.peek(1))};
    unsigned command = 0;
    for (unsigned i = 0; i + 2 <= sizeof(kFaxCommandNames) - 1; i += 3)
        if (kFaxCommandNames[i] == name[0] && kFaxCommandNames[i + 1] == name[1])
            command = i / 3 + 2;
    if (command == 0)
        return CMD_ERROR;
    c.skip(2);

    if (command == FAX_AE && c.left == 1 && c.peek() == '?') {
        c.skip();
        char digit[2] = {(char)('0' + sregs_.get(SREG_FAX_ADAPTIVE) % 10), 0};
        PutCommandToReceiveQueueCRLF(digit);
        return CMD_OK;
    }
    if (c.left == 2 && c.peek() == '=' && c.peek(1) == '?') {
        c.skip(2);
        switch (command) {
        case FAX_TH:
        case FAX_RH:
            PutCommandToReceiveQueueCRLF("3");
            return CMD_OK;
        case FAX_TM:
        case FAX_RM:
            PutCommandToReceiveQueueCRLF(kFaxModulationList);
            return CMD_OK;
        case FAX_AE:
            PutCommandToReceiveQueueCRLF("0,1");
            return CMD_OK;
        default:
            return CMD_ERROR;
        }
    }
    if (c.peek() != '=')
        return CMD_ERROR;
    c.skip();
    if (!c.digit())
        return CMD_ERROR;
    const unsigned value = c.AsciiToInt10();
    if (c.left != 0)
        return CMD_ERROR;
    bool accepted = false;
    switch (command) {
    case FAX_AE:
        if (value > 1)
            return CMD_ERROR;
        sregs_.set(SREG_FAX_ADAPTIVE, value);
        return CMD_OK;
    case FAX_TS:
    case FAX_RS:
        accepted = true;
        break;
    case FAX_TH:
    case FAX_RH:
        accepted = value == 3;
        break;
    default:
        for (unsigned v : kFaxModulations)
            if (v == value)
                accepted = true;
        break;
    }
    if (!accepted)
        return CMD_ERROR;
    state_ = MDM_STATE_ONLINE;
    QRBSTRM_CommCallEnable(modemId_, STRM_MASK_DATA_AND_STREAM);
    if (QRBSTRM_FaxClass1(modemId_, command, value) < 0) {
        // No fax engine took the command: no notification will come.
        CommandState();
        return CMD_ERROR;
    }
    return CMD_NO_RESULT;
}

// ---- +A8E, +ES, +ESA ----------------------------------------------------------------

int clModem::CmdV8(Cursor &c)
{
    const CommandForm form = take_form(c);
    if (form == FORM_QUERY || form == FORM_RANGE)
        return CMD_ERROR;
    if (form != FORM_SET)
        return CMD_OK;
    StrmV8Settings settings;
    sysdep_memset(&settings, 0, sizeof(settings));
    bool complete = false;
    if (c.digit()) {
        settings.originate = c.AsciiToInt10();
        if (next_field(c) && c.digit()) {
            settings.answer = c.AsciiToInt10();
            complete = true;
        }
    }
    if (complete && next_field(c)) {
        uint32_t *hex[2] = {&settings.hasCallFunction, &settings.hasProtocols};
        uint32_t *value[2] = {&settings.callFunction, &settings.protocols};
        char *text[2] = {settings.text1, settings.text2};
        uint32_t *hasText[2] = {&settings.hasText1, &settings.hasText2};
        bool more = true;
        for (unsigned i = 0; i < 2 && more; ++i) {
            if (c.hex_digit()) {
                *hex[i] = 1;
                *value[i] = c.hex();
            }
            more = next_field(c);
        }
        for (unsigned i = 0; i < 2 && more; ++i) {
            if (c.peek() == '"') {
                c.skip();
                unsigned n = 0;
                while (c.left && c.peek() != '"') {
                    if (n >= StrmV8Settings::TEXT_MAX)
                        return CMD_ERROR;
                    text[i][n++] = c.peek();
                    c.skip();
                }
                if (c.peek() != '"')
                    return CMD_ERROR;
                c.skip();
                *hasText[i] = 1;
            }
            more = next_field(c);
        }
    }
    if (complete)
        QRBSTRM_V8(modemId_, 1, &settings);
    return CMD_OK;
}

// The cursor is past "+ES".
int clModem::CmdV80(Cursor &c)
{
    char text[64];
    if (uprchar(c.peek()) == 'A') {
        c.skip();
        if (c.peek() != '=' || c.peek(1) == '?')
            return CMD_ERROR;
        c.skip();
        for (unsigned i = 0; i < 8; ++i) {
            c.AsciiToInt10();
            if (!next_field(c))
                break;
        }
        return CMD_OK;
    }
    switch (take_form(c)) {
    case FORM_RANGE:
        MyLoadString1(STR_ES_RANGES, text, sizeof(text));
        PutCommandToReceiveQueueCRLF(text);
        return CMD_OK;
    case FORM_QUERY:
        MyLoadString(STR_ES_VALUES, text, sizeof(text), (unsigned)sregs_.get(SREG_V80_ORIGINATE),
                     (unsigned)sregs_.get(SREG_V80_ORIGINATE + 1),
                     (unsigned)sregs_.get(SREG_V80_ORIGINATE + 2));
        PutCommandToReceiveQueueCRLF(text);
        return CMD_OK;
    case FORM_SET:
        break;
    default:
        return CMD_ERROR;
    }
    // Originate, fallback and answer modes.
    static const unsigned char highest[3] = {7, 4, 9};
    for (unsigned i = 0; i < 3; ++i) {
        if (c.digit()) {
            const unsigned v = c.AsciiToInt10();
            if (v > highest[i])
                return CMD_ERROR;
            sregs_.set(SREG_V80_ORIGINATE + i, v);
        }
        if (!next_field(c))
            break;
    }
    return CMD_OK;
}

// ---- # voice commands -----------------------------------------------------------------

int clModem::CmdHash(clModem &m, Cursor &c)
{
    if (take_name(c, "UD"))
        return m.commandUD_ ? m.commandUD_->Command() : CMD_ERROR;
    if (!m.modemType_.voice)
        return CMD_ERROR;
    return m.CmdVoice(c);
}

int clModem::RegisterCommand(Cursor &c, const RegisterRow &row)
{
    switch (take_form(c)) {
    case FORM_QUERY:
        PutSRegToReceiveQueue(row.reg);
        return CMD_OK;
    case FORM_RANGE: {
        if (!row.values) {
            PutFormatMessageToQueue("%i-%i\r\n", (int)row.low, (int)row.high);
            return CMD_OK;
        }
        char text[64];
        unsigned n = 0;
        for (unsigned i = 0; i < row.count; ++i)
            n += mdm_format(text + n, sizeof(text) - n, i ? ",%i" : "%i", (int)row.values[i]);
        mdm_format(text + n, sizeof(text) - n, "\r\n");
        PutCommandToReceiveQueue(text);
        return CMD_OK;
    }
    case FORM_SET: {
        const unsigned v = c.AsciiToInt10();
        bool taken = !row.values && v >= row.low && v <= row.high;
        for (unsigned i = 0; row.values && i < row.count; ++i)
            taken = taken || row.values[i] == v;
        if (!taken)
            return CMD_ERROR;
        sregs_.set(row.reg, v);
        if (row.streamCode >= 0)
            QRBSTRM_Voice(modemId_, (uint32_t)row.streamCode, v, 0, 0);
        return CMD_OK;
    }
    default:
        return CMD_ERROR;
    }
}

int clModem::VoiceRegister(Cursor &c, const VoiceCommand &row)
{
    return RegisterCommand(c, row.reg);
}

// #BDR, #VSK: accepted; nothing is kept.
int clModem::VoiceAccepted(Cursor &c, const VoiceCommand &)
{
    if (c.peek() == '?') {
        c.skip();
        PutCommandToReceiveQueueCRLF("0");
    } else if (c.peek() == '=') {
        c.skip();
        if (c.peek() == '?') {
            c.skip();
            PutCommandToReceiveQueueCRLF("0");
        }
        c.AsciiToInt10();
    }
    return CMD_OK;
}

int clModem::VoiceClass(Cursor &c, const VoiceCommand &)
{
    return CmdClass(c);
}

// #MDL?, #MFR?: the identification line of the row.
int clModem::VoiceIdentify(Cursor &c, const VoiceCommand &row)
{
    if (c.peek() != '?')
        return CMD_ERROR;
    c.skip();
    return ProcessCommandLine(row.text, sysdep_strlen(row.text));
}

// #REV?, #VBQ?: the row's answer.
int clModem::VoiceReport(Cursor &c, const VoiceCommand &row)
{
    if (c.peek() != '?')
        return CMD_ERROR;
    c.skip();
    PutCommandToReceiveQueueCRLF(row.text);
    return CMD_OK;
}

// #VRG, #VTL: a hexadecimal value for the voice path.
int clModem::VoiceRelay(Cursor &c, const VoiceCommand &row)
{
    if (c.peek() != '=')
        return CMD_ERROR;
    c.skip();
    if (!c.hex_digit())
        return CMD_ERROR;
    return QRBSTRM_Voice(modemId_, row.code, c.hex(), 0, 0) != 0 ? CMD_ERROR : CMD_OK;
}

int clModem::VoiceInit(Cursor &, const VoiceCommand &)
{
    sregs_.ResetVoiceRegs();
    return CMD_OK;
}

// #VRX, #VTX: voice in the row's direction.
int clModem::VoiceStream(Cursor &, const VoiceCommand &row)
{
    // Without a voice path no notification would ever end the wait.
    return QRBSTRM_Voice(modemId_, STRM_VOICE_STREAM, row.code, 0, 0) < 0 ? CMD_ERROR
                                                                          : CMD_NO_RESULT;
}

// #VLS: the line the voice path uses.
int clModem::VoiceLines(Cursor &c, const VoiceCommand &)
{
    switch (take_form(c)) {
    case FORM_QUERY:
        PutSRegToReceiveQueue(SREG_VOICE_LINE);
        return CMD_OK;
    case FORM_RANGE: {
        char text[32];
        MyLoadString1(modemType_.handset ? STR_LINES_WITH_HANDSET : STR_LINES, text, sizeof(text));
        PutCommandToReceiveQueueCRLF(text);
        return CMD_OK;
    }
    case FORM_SET:
        break;
    default:
        return CMD_ERROR;
    }
    const unsigned v = c.AsciiToInt10();
    if (!(v == 0 || v == 2 || v == 3 || v == 4 || v == 6 || (v == 1 && modemType_.speakerphone)))
        return CMD_ERROR;
    sregs_.set(SREG_VOICE_LINE, v);
    if (QRBSTRM_Voice(modemId_, STRM_VOICE_LINE, v, 0, 0) != 0)
        return CMD_ERROR;
    if (v >= 1 && v <= 3) {
        subState_ = MDM_SUB_VOICE_DIAL;
        lastLineCode_ = STRM_LINE_CONNECT;
        ProcessLineConnect();
        return CMD_NO_RESULT;
    }
    return CMD_OK;
}

// #VTS: tones.  =[f1,f2,d], ={c,d} or =c.
int clModem::VoiceTones(Cursor &c, const VoiceCommand &)
{
    if (c.peek() != '=')
        return CMD_ERROR;
    c.skip();
    int r;
    if (c.peek() == '[') {
        c.skip();
        unsigned v[3];
        for (unsigned i = 0; i < 3; ++i) {
            if (!c.digit())
                return CMD_ERROR;
            v[i] = c.AsciiToInt10();
            if (c.peek() != (i < 2 ? ',' : ']'))
                return CMD_ERROR;
            c.skip();
        }
        r = QRBSTRM_Voice(modemId_, STRM_VOICE_TONE_PAIR, v[0], v[1], v[2]);
    } else if (c.peek() == '{') {
        c.skip();
        const unsigned char tone = (unsigned char)c.peek();
        if (c.left < 2 || c.peek(1) != ',')
            return CMD_ERROR;
        c.skip(2);
        if (!c.digit())
            return CMD_ERROR;
        const unsigned duration = c.AsciiToInt10();
        if (c.peek() != '}')
            return CMD_ERROR;
        c.skip();
        r = QRBSTRM_Voice(modemId_, STRM_VOICE_TONE, tone, duration, 0);
    } else {
        if (c.left == 0 || c.peek() == ';')
            return CMD_ERROR;
        const unsigned char tone = (unsigned char)c.peek();
        c.skip();
        r = QRBSTRM_Voice(modemId_, STRM_VOICE_TONE, tone, sregs_.get(SREG_BEEP_DURATION), 0);
    }
    return r != 0 ? CMD_ERROR : CMD_NO_RESULT;
}

// #SPK: speakerphone mute, volume and gain.
int clModem::VoiceSpeaker(Cursor &c, const VoiceCommand &)
{
    switch (take_form(c)) {
    case FORM_QUERY:
        PutFormatMessageToQueue("%i,%i,%i\n", sregs_.get(SREG_SPEAKERPHONE_MUTE),
                                sregs_.get(SREG_SPEAKERPHONE_MUTE + 1),
                                sregs_.get(SREG_SPEAKERPHONE_MUTE + 2));
        return CMD_OK;
    case FORM_RANGE:
        PutCommandToReceiveQueueCRLF("0-2,0-16,0-3");
        return CMD_OK;
    case FORM_SET:
        break;
    default:
        return CMD_ERROR;
    }
    static const unsigned char highest[3] = {2, 16, 3};
    uintptr_t given[3] = {0, 0, 0};
    for (unsigned i = 0; i < 3; ++i) {
        if (c.digit()) {
            const unsigned v = c.AsciiToInt10();
            if (v > highest[i])
                return CMD_ERROR;
            sregs_.set(SREG_SPEAKERPHONE_MUTE + i, v);
            given[i] = 1;
        }
        if (!next_field(c))
            break;
    }
    QRBSTRM_Voice(modemId_, STRM_VOICE_SPEAKERPHONE, given[0], given[1], given[2]);
    return CMD_OK;
}

// #VSR: 7200 or 11025 samples per second.
int clModem::VoiceSampleRate(Cursor &c, const VoiceCommand &)
{
    switch (take_form(c)) {
    case FORM_QUERY:
        PutCommandToReceiveQueueCRLF(sregs_.get(SREG_VOICE_RATE) == 1 ? "7200" : "11025");
        return CMD_OK;
    case FORM_RANGE:
        PutCommandToReceiveQueueCRLF("7200,11025");
        return CMD_OK;
    case FORM_SET: {
        const unsigned rate = c.AsciiToInt10();
        if (rate != 7200 && rate != 11025)
            return CMD_ERROR;
        sregs_.set(SREG_VOICE_RATE, rate == 7200 ? 1 : 2);
        return CMD_OK;
    }
    default:
        return CMD_ERROR;
    }
}

// #VTD: the tone reports, three hexadecimal masks.
int clModem::VoiceToneDetection(Cursor &c, const VoiceCommand &)
{
    switch (take_form(c)) {
    case FORM_QUERY:
        PutFormatMessageToQueue("%X,%X,%X\n", sregs_.get(SREG_VOICE_TONE_DETECT),
                                sregs_.get(SREG_VOICE_TONE_DETECT + 1),
                                sregs_.get(SREG_VOICE_TONE_DETECT + 2));
        return CMD_OK;
    case FORM_RANGE:
        PutCommandToReceiveQueueCRLF("FF,FF,FF");
        return CMD_OK;
    case FORM_SET:
        break;
    default:
        return CMD_ERROR;
    }
    for (unsigned i = 0; i < 3; ++i) {
        if (c.hex_digit()) {
            const unsigned v = c.hex();
            if (v > 255)
                return CMD_ERROR;
            sregs_.set(SREG_VOICE_TONE_DETECT + i, v);
        }
        if (!next_field(c))
            break;
    }
    return CMD_OK;
}

int clModem::CmdVoice(Cursor &c)
{
    static const unsigned kCallerIdModes[] = {0, 1, 2};
    static const unsigned kBitsPerSample[] = {4, 8, 16};
    static const unsigned kToneModes[] = {0, 10};
    static const RegisterRow kNoRegister = {0, 0, 0, 0, 0, -1};
    // Looked up in this order; no name is the start of another.
    static const VoiceCommand kCommands[] = {
        {"BDR", &clModem::VoiceAccepted, kNoRegister, 0, 0, false},
        {"VSK", &clModem::VoiceAccepted, kNoRegister, 0, 0, false},
        {"CID", &clModem::VoiceRegister, {SREG_CALLER_ID, 0, 0, kCallerIdModes, 3, -1}, 0, 0, true},
        {"CLS", &clModem::VoiceClass, kNoRegister, 0, 0, false},
        {"MDL", &clModem::VoiceIdentify, kNoRegister, "I3", 0, false},
        {"MFR", &clModem::VoiceIdentify, kNoRegister, "I2", 0, false},
        {"REV", &clModem::VoiceReport, kNoRegister, kVoiceRevision, 0, false},
        {"VBQ", &clModem::VoiceReport, kNoRegister, kVoiceBufferSize, 0, false},
        {"RG", &clModem::VoiceRelay, kNoRegister, 0, STRM_VOICE_RING_GAIN, false},
        {"TL", &clModem::VoiceRelay, kNoRegister, 0, STRM_VOICE_TX_LEVEL, false},
        {"SPK", &clModem::VoiceSpeaker, kNoRegister, 0, 0, false},
        {"VBS",
         &clModem::VoiceRegister,
         {SREG_VOICE_BITS, 0, 0, kBitsPerSample, 3, -1},
         0,
         0,
         false},
        {"VBT", &clModem::VoiceRegister, {SREG_BEEP_DURATION, 0, 40, 0, 0, -1}, 0, 0, false},
        {"VGT",
         &clModem::VoiceRegister,
         {SREG_VOICE_GAIN, 128, 228, 0, 0, STRM_VOICE_GAIN},
         0,
         0,
         false},
        {"VIP", &clModem::VoiceInit, kNoRegister, 0, 0, false},
        {"VIT", &clModem::VoiceRegister, {SREG_INACTIVITY, 0, 255, 0, 0, -1}, 0, 0, false},
        {"VLS", &clModem::VoiceLines, kNoRegister, 0, 0, false},
        {"VRA", &clModem::VoiceRegister, {SREG_VOICE_RING_AFTER, 0, 255, 0, 0, -1}, 0, 0, false},
        {"VRN", &clModem::VoiceRegister, {SREG_VOICE_RING_NONE, 0, 255, 0, 0, -1}, 0, 0, false},
        {"VRX", &clModem::VoiceStream, kNoRegister, 0, 1, false},
        {"VTX", &clModem::VoiceStream, kNoRegister, 0, 2, false},
        {"VSD", &clModem::VoiceRegister, {SREG_VOICE_SILENCE_DELETE, 0, 1, 0, 0, -1}, 0, 0, false},
        {"VSP",
         &clModem::VoiceRegister,
         {SREG_VOICE_SILENCE_PERIOD, 0, 255, 0, 0, -1},
         0,
         0,
         false},
        {"VSR", &clModem::VoiceSampleRate, kNoRegister, 0, 0, false},
        {"VSS",
         &clModem::VoiceRegister,
         {SREG_VOICE_SILENCE_SENSITIVITY, 0, 3, 0, 0, -1},
         0,
         0,
         false},
        {"VTD", &clModem::VoiceToneDetection, kNoRegister, 0, 0, false},
        {"VTM",
         &clModem::VoiceRegister,
         {SREG_VOICE_TONE_MODE, 0, 0, kToneModes, 2, STRM_VOICE_TONE_MODE},
         0,
         0,
         false},
        {"VTS", &clModem::VoiceTones, kNoRegister, 0, 0, false},
    };
    for (const VoiceCommand &row : kCommands) {
        if (!take_name(c, row.name))
            continue;
        if (row.callerId && !modemType_.callerId)
            return CMD_ERROR;
        return (this->*row.run)(c, row);
    }
    return CMD_ERROR;
}
