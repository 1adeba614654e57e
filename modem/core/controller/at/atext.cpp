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

const ModulationLimits kProtocolRateTable[] = {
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
    for (const ModulationLimits &l : kProtocolRateTable)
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
    *value = c.number();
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
        return m.CmdFax(c);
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
        if (GetCommandType1(c) != 3)
            return CMD_ERROR;
        c.skip();
        for (unsigned i = 0; i < 3; ++i) {
            c.number();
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
    switch (GetCommandType1(c)) {
    case 2:
        c.skip(2);
        LoadString(STR_MS_RANGES, text, sizeof(text));
        PutCommandToReceiveQueueCRLF(text);
        return CMD_OK;
    case 1:
        c.skip();
        FormatString(STR_MS_VALUES, text, sizeof(text), (unsigned)sregs_.get(32),
                     (unsigned)sregs_.get(31), GetSpeedByNumber(sregs_.get(33)),
                     GetSpeedByNumber(sregs_.get(34)));
        PutCommandToReceiveQueueCRLF(text);
        return CMD_OK;
    case 3:
        c.skip();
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
        sregs_.set(32, value);
        sregs_.set(250, value);
        if (const ModulationLimits *l = limits_of(value)) {
            sregs_.set(33, GetNumberBySpeed(l->lowest));
            sregs_.set(34, GetNumberBySpeed(l->highest));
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
        sregs_.set(31, value);
    }
    if (!next_field(c))
        return CMD_OK;

    // 3. and 4. Lowest and highest rate in bit/s.
    const ModulationLimits *l = limits_of(sregs_.get(32));
    unsigned rates[2] = {GetSpeedByNumber(sregs_.get(33)), GetSpeedByNumber(sregs_.get(34))};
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
    sregs_.set(33, GetNumberBySpeed(rates[0]));
    sregs_.set(34, GetNumberBySpeed(rates[1]));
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
    switch (GetCommandType1(c)) {
    case 1:
        c.skip();
        PutSRegToReceiveQueue(150);
        return CMD_OK;
    case 2:
        c.skip(2);
        PutCommandToReceiveQueueCRLF(modemType_.voice ? "0,1,8" : "0,1");
        return CMD_OK;
    case 3:
        break;
    default:
        return CMD_ERROR;
    }
    c.skip();
    if (!c.digit())
        return CMD_ERROR;
    const unsigned fclass = c.number();
    switch (fclass) {
    case 0:
        sregs_.set(150, 0);
        sregs_.set(32, sregs_.get(250));
        break;
    case 1:
        sregs_.set(150, 1);
        sregs_.set(32, 100);
        break;
    case 8:
        if (!modemType_.voice)
            return CMD_ERROR;
        sregs_.set(150, 8);
        sregs_.set(32, 200);
        break;
    default:
        return CMD_ERROR;
    }
    CallQRBSTRM_CommEscape(STRM_ESC_FCLASS, fclass);
    return CMD_OK;
}

// The cursor is at the "F" of "+F".
int clModem::CmdFax(Cursor &c)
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
        char digit[2] = {(char)('0' + sregs_.get(151) % 10), 0};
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
    const unsigned value = c.number();
    if (c.left != 0)
        return CMD_ERROR;
    bool accepted = false;
    switch (command) {
    case FAX_AE:
        if (value > 1)
            return CMD_ERROR;
        sregs_.set(151, value);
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
    QRBSTRM_CommCallEnable(modemId_, 7);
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
    const int type = GetCommandType1(c);
    if (type == 1 || type == 2)
        return CMD_ERROR;
    if (type != 3)
        return CMD_OK;
    c.skip();
    StrmV8Settings settings;
    sysdep_memset(&settings, 0, sizeof(settings));
    bool complete = false;
    if (c.digit()) {
        settings.originate = c.number();
        if (next_field(c) && c.digit()) {
            settings.answer = c.number();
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
            c.number();
            if (!next_field(c))
                break;
        }
        return CMD_OK;
    }
    switch (GetCommandType1(c)) {
    case 2:
        c.skip(2);
        LoadString(STR_ES_RANGES, text, sizeof(text));
        PutCommandToReceiveQueueCRLF(text);
        return CMD_OK;
    case 1:
        c.skip();
        FormatString(STR_ES_VALUES, text, sizeof(text), (unsigned)sregs_.get(129),
                     (unsigned)sregs_.get(130), (unsigned)sregs_.get(131));
        PutCommandToReceiveQueueCRLF(text);
        return CMD_OK;
    case 3:
        c.skip();
        break;
    default:
        return CMD_ERROR;
    }
    static const unsigned char regs[3] = {129, 130, 131};
    static const unsigned char highest[3] = {7, 4, 9};
    for (unsigned i = 0; i < 3; ++i) {
        if (c.digit()) {
            const unsigned v = c.number();
            if (v > highest[i])
                return CMD_ERROR;
            sregs_.set(regs[i], v);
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

// A register with bounds: ?, =? and =v; a stream code of -1 calls nothing.
int clModem::VoiceRegister(Cursor &c, unsigned reg, unsigned low, unsigned high, int streamCode)
{
    switch (GetCommandType1(c)) {
    case 1:
        c.skip();
        PutSRegToReceiveQueue(reg);
        return CMD_OK;
    case 2:
        c.skip(2);
        PutFormatMessageToQueue("%i-%i\r\n", (int)low, (int)high);
        return CMD_OK;
    case 3: {
        c.skip();
        const unsigned v = c.number();
        if (v < low || v > high)
            return CMD_ERROR;
        sregs_.set(reg, v);
        if (streamCode >= 0)
            QRBSTRM_Voice(modemId_, (uint32_t)streamCode, v, 0, 0);
        return CMD_OK;
    }
    default:
        return CMD_ERROR;
    }
}

// A register that takes one of a list of values.
int clModem::VoiceList(Cursor &c, unsigned reg, const unsigned *values, unsigned count,
                       int streamCode)
{
    switch (GetCommandType1(c)) {
    case 1:
        c.skip();
        PutSRegToReceiveQueue(reg);
        return CMD_OK;
    case 2: {
        c.skip(2);
        char text[64];
        unsigned n = 0;
        for (unsigned i = 0; i < count; ++i)
            n += mdm_format(text + n, sizeof(text) - n, i ? ",%i" : "%i", (int)values[i]);
        mdm_format(text + n, sizeof(text) - n, "\r\n");
        PutCommandToReceiveQueue(text);
        return CMD_OK;
    }
    case 3: {
        c.skip();
        const unsigned v = c.number();
        for (unsigned i = 0; i < count; ++i) {
            if (values[i] != v)
                continue;
            sregs_.set(reg, v);
            if (streamCode >= 0)
                QRBSTRM_Voice(modemId_, (uint32_t)streamCode, v, 0, 0);
            return CMD_OK;
        }
        return CMD_ERROR;
    }
    default:
        return CMD_ERROR;
    }
}

// #VLS: the line the voice path uses.
int clModem::VoiceLines(Cursor &c)
{
    switch (GetCommandType1(c)) {
    case 1:
        c.skip();
        PutSRegToReceiveQueue(78);
        return CMD_OK;
    case 2: {
        c.skip(2);
        char text[32];
        LoadString(modemType_.handset ? STR_LINES_WITH_HANDSET : STR_LINES, text, sizeof(text));
        PutCommandToReceiveQueueCRLF(text);
        return CMD_OK;
    }
    case 3:
        break;
    default:
        return CMD_ERROR;
    }
    c.skip();
    const unsigned v = c.number();
    if (!(v == 0 || v == 2 || v == 3 || v == 4 || v == 6 || (v == 1 && modemType_.speakerphone)))
        return CMD_ERROR;
    sregs_.set(78, v);
    if (QRBSTRM_Voice(modemId_, 4, v, 0, 0) != 0)
        return CMD_ERROR;
    if (v >= 1 && v <= 3) {
        subState_ = MDM_SUB_VOICE_DIAL;
        lastLineCode_ = 12;
        ProcessLineConnect();
        return CMD_NO_RESULT;
    }
    return CMD_OK;
}

// #VTS: tones.  =[f1,f2,d], ={c,d} or =c.
int clModem::VoiceTones(Cursor &c)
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
            v[i] = c.number();
            if (c.peek() != (i < 2 ? ',' : ']'))
                return CMD_ERROR;
            c.skip();
        }
        r = QRBSTRM_Voice(modemId_, 8, v[0], v[1], v[2]);
    } else if (c.peek() == '{') {
        c.skip();
        const unsigned char tone = (unsigned char)c.peek();
        if (c.left < 2 || c.peek(1) != ',')
            return CMD_ERROR;
        c.skip(2);
        if (!c.digit())
            return CMD_ERROR;
        const unsigned duration = c.number();
        if (c.peek() != '}')
            return CMD_ERROR;
        c.skip();
        r = QRBSTRM_Voice(modemId_, 9, tone, duration, 0);
    } else {
        if (c.left == 0 || c.peek() == ';')
            return CMD_ERROR;
        const unsigned char tone = (unsigned char)c.peek();
        c.skip();
        r = QRBSTRM_Voice(modemId_, 9, tone, sregs_.get(77), 0);
    }
    return r != 0 ? CMD_ERROR : CMD_NO_RESULT;
}

// #SPK: speakerphone mute, volume and gain.
int clModem::VoiceSpeaker(Cursor &c)
{
    switch (GetCommandType1(c)) {
    case 1:
        c.skip();
        PutFormatMessageToQueue("%i,%i,%i\n", sregs_.get(88), sregs_.get(89), sregs_.get(90));
        return CMD_OK;
    case 2:
        c.skip(2);
        PutCommandToReceiveQueueCRLF("0-2,0-16,0-3");
        return CMD_OK;
    case 3:
        break;
    default:
        return CMD_ERROR;
    }
    c.skip();
    static const unsigned char regs[3] = {88, 89, 90};
    static const unsigned char highest[3] = {2, 16, 3};
    uintptr_t given[3] = {0, 0, 0};
    for (unsigned i = 0; i < 3; ++i) {
        if (c.digit()) {
            const unsigned v = c.number();
            if (v > highest[i])
                return CMD_ERROR;
            sregs_.set(regs[i], v);
            given[i] = 1;
        }
        if (!next_field(c))
            break;
    }
    QRBSTRM_Voice(modemId_, 11, given[0], given[1], given[2]);
    return CMD_OK;
}

int clModem::CmdVoice(Cursor &c)
{
    static const unsigned kCallerIdModes[] = {0, 1, 2};
    static const unsigned kBitsPerSample[] = {4, 8, 16};
    static const unsigned kToneModes[] = {0, 10};

    if (take_name(c, "BDR") || take_name(c, "VSK")) {
        // Accepted; nothing is kept.
        if (c.peek() == '?') {
            c.skip();
            PutCommandToReceiveQueueCRLF("0");
        } else if (c.peek() == '=') {
            c.skip();
            if (c.peek() == '?') {
                c.skip();
                PutCommandToReceiveQueueCRLF("0");
            }
            c.number();
        }
        return CMD_OK;
    }
    if (take_name(c, "CID"))
        return modemType_.callerId ? VoiceList(c, 75, kCallerIdModes, 3, -1) : CMD_ERROR;
    if (take_name(c, "CLS"))
        return CmdClass(c);
    if (take_name(c, "MDL") || take_name(c, "MFR")) {
        const bool model = uprchar(c.p[-1]) == 'L';
        if (c.peek() != '?')
            return CMD_ERROR;
        c.skip();
        return ProcessCommandLine(model ? "I3" : "I2", 2);
    }
    if (take_name(c, "REV") || take_name(c, "VBQ")) {
        const bool revision = uprchar(c.p[-1]) == 'V';
        if (c.peek() != '?')
            return CMD_ERROR;
        c.skip();
        PutCommandToReceiveQueueCRLF(revision ? kVoiceRevision : kVoiceBufferSize);
        return CMD_OK;
    }
    if (take_name(c, "RG") || take_name(c, "TL")) {
        const unsigned code = uprchar(c.p[-1]) == 'G' ? 12 : 2;
        if (c.peek() != '=')
            return CMD_ERROR;
        c.skip();
        if (!c.hex_digit())
            return CMD_ERROR;
        return QRBSTRM_Voice(modemId_, code, c.hex(), 0, 0) != 0 ? CMD_ERROR : CMD_OK;
    }
    if (take_name(c, "SPK"))
        return VoiceSpeaker(c);
    if (take_name(c, "VBS"))
        return VoiceList(c, 76, kBitsPerSample, 3, -1);
    if (take_name(c, "VBT"))
        return VoiceRegister(c, 77, 0, 40, -1);
    if (take_name(c, "VGT"))
        return VoiceRegister(c, 74, 128, 228, 10);
    if (take_name(c, "VIP")) {
        sregs_.ResetVoiceRegs();
        return CMD_OK;
    }
    if (take_name(c, "VIT"))
        return VoiceRegister(c, 19, 0, 255, -1);
    if (take_name(c, "VLS"))
        return VoiceLines(c);
    if (take_name(c, "VRA"))
        return VoiceRegister(c, 79, 0, 255, -1);
    if (take_name(c, "VRN"))
        return VoiceRegister(c, 80, 0, 255, -1);
    if (take_name(c, "VRX") || take_name(c, "VTX")) {
        const unsigned direction = uprchar(c.p[-2]) == 'R' ? 1 : 2;
        // Without a voice path no notification would ever end the wait.
        return QRBSTRM_Voice(modemId_, 3, direction, 0, 0) < 0 ? CMD_ERROR : CMD_NO_RESULT;
    }
    if (take_name(c, "VSD"))
        return VoiceRegister(c, 81, 0, 1, -1);
    if (take_name(c, "VSP"))
        return VoiceRegister(c, 83, 0, 255, -1);
    if (take_name(c, "VSR")) {
        switch (GetCommandType1(c)) {
        case 1:
            c.skip();
            PutCommandToReceiveQueueCRLF(sregs_.get(91) == 1 ? "7200" : "11025");
            return CMD_OK;
        case 2:
            c.skip(2);
            PutCommandToReceiveQueueCRLF("7200,11025");
            return CMD_OK;
        case 3: {
            c.skip();
            const unsigned rate = c.number();
            if (rate != 7200 && rate != 11025)
                return CMD_ERROR;
            sregs_.set(91, rate == 7200 ? 1 : 2);
            return CMD_OK;
        }
        default:
            return CMD_ERROR;
        }
    }
    if (take_name(c, "VSS"))
        return VoiceRegister(c, 82, 0, 3, -1);
    if (take_name(c, "VTD")) {
        switch (GetCommandType1(c)) {
        case 1:
            c.skip();
            PutFormatMessageToQueue("%X,%X,%X\n", sregs_.get(84), sregs_.get(85), sregs_.get(86));
            return CMD_OK;
        case 2:
            c.skip(2);
            PutCommandToReceiveQueueCRLF("FF,FF,FF");
            return CMD_OK;
        case 3:
            break;
        default:
            return CMD_ERROR;
        }
        c.skip();
        for (unsigned i = 0; i < 3; ++i) {
            if (c.hex_digit()) {
                const unsigned v = c.hex();
                if (v > 255)
                    return CMD_ERROR;
                sregs_.set(84 + i, v);
            }
            if (!next_field(c))
                break;
        }
        return CMD_OK;
    }
    if (take_name(c, "VTM"))
        return VoiceList(c, 87, kToneModes, 2, 7);
    if (take_name(c, "VTS"))
        return VoiceTones(c);
    return CMD_ERROR;
}
