// The modem controller clModem: the object behind the virtual serial port
// that a terminal program talks to.  It keeps the controller's states, runs
// command lines on the user's bytes, owns the S-registers, sends result
// codes and messages, starts and ends calls through the stream layer's
// QRBSTRM_ operations, and receives the stream layer's data and
// notifications through its table QrbMdmFunc.  The system has one
// controller, modem id 0.
//
// Callers: the port (Open, Close, DataNotification, Hangup) from the tty
// driver's task and the opening process; the stream layer through
// QrbMdmFunc from its deferred events and data path; the controller's own
// timers.  All of them are serialised on the kernel's event thread, so the
// controller has no lock.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_AT_MODEM_H
#define MEROVIA_MODEM_CORE_CONTROLLER_AT_MODEM_H

#include <stdint.h>

#include "controller/at/helpers.h"
#include "controller/at/serial_port.h"
#include "controller/at/sregs.h"
#include "controller/at/textfmt.h"
#include "controller/at/texts.h"
#include "controller/at/timers.h"
#include "controller/os/kobject.h"
#include "controller/stream/qrbstrm.h"

// Controller states.
enum {
    MDM_STATE_COMMAND = 1,
    MDM_STATE_ONLINE = 2,
    MDM_STATE_ONLINE_COMMAND = 3,
    MDM_STATE_VOICE_STREAM = 4,
};

// Sub-states.
enum {
    MDM_SUB_IDLE = 1,
    MDM_SUB_ORIGINATING = 256,
    MDM_SUB_ANSWERING = 257,
    MDM_SUB_DATA_ORIGINATE = 258,
    MDM_SUB_DATA_ANSWER = 259,
    MDM_SUB_FAX = 260,
    MDM_SUB_VOICE_PLAY = 261,
    MDM_SUB_VOICE = 262,
    MDM_SUB_VOICE_ENDED = 263,
    MDM_SUB_VOICE_DIAL = 264,
    MDM_SUB_VOICE_STREAM = 265,
};

// Command handler answers.
enum {
    CMD_OK = 1,
    CMD_NO_RESULT = 0,
    CMD_ERROR = -1,
    CMD_DELAYED = -2,
    CMD_BLACKLISTED = -3,
};

// One command line as the user types it.
class cLine
{
  public:
    enum { MAX = 128 };
    cLine() { Init(); }
    void Init();
    // Takes bytes until the line is complete (S3, not stored); echoes and
    // edits as the S-registers say.  Answers the number of bytes taken.
    unsigned Add(clModem &modem, const unsigned char *bytes, unsigned n);

    char text[MAX + 1];
    unsigned length;
    unsigned complete;
};

// Rate numbers and modulation names.
unsigned GetSpeedByNumber(unsigned number);
unsigned GetNumberBySpeed(unsigned rate);
int IsCorrectRate(unsigned rate);
const char *GetModulationName(unsigned id);

class clModem : public KernelObject
{
  public:
    enum { SECTION_MAX = 510, NUMBER_SIZE = 84 };

    clModem(uint32_t modemId, VSerialPort *port, const char *sectionName);
    virtual ~clModem();
    virtual int Open();
    virtual int Close();
    virtual void DataNotification(unsigned code);
    virtual void SetModemStatusReg(unsigned event);
    virtual int CallQRBSTRM_CommEscape(unsigned type, uintptr_t argument);

    void Hangup();
    int GetQData(uint8_t *buffer, uint32_t size);
    int PutQData(const uint8_t *buffer, uint32_t count);
    int StrmNotification(uint32_t code, uintptr_t argument);
    int LineNotification(uint32_t code, uint32_t argument);
    int GetSRegister(unsigned n) const { return sregs_.get(n); }
    int PutSRegister(unsigned n, unsigned value)
    {
        sregs_.set_internal(n, value);
        return 0;
    }
    static int GetVersion() { return 1; }

    int IsModemOpened() const { return opened_; }
    uint32_t GetMdmID() const { return modemId_; }
    unsigned GetMdmState() const { return state_; }
    unsigned GetSubState() const { return subState_; }
    const char *GetSuSectionName() const { return sectionName_; }
    SRegClass &SRegs() { return sregs_; }
    const SRegClass &SRegs() const { return sregs_; }
    const ModemTypeClass &ModemType() const { return modemType_; }
    VSerialPort *Port() const { return port_; }
    const QrbMdmFunc *Table() const { return &func_; }

    // Helper objects (the dial command, *B, #UD).
    clModemBlackList *BlackList() const { return blacklist_; }
    clAllowedNumbers &AllowedNumbers() { return allowedNumbers_; }
    clAdaptiveAnswer &AdaptiveAnswer() { return adaptiveAnswer_; }
    clCommandUD *CommandUD() const { return commandUD_; }
    const clEscDef *EscapeDetector() const { return escape_; }
    // The dial string: mode letter, then the number.
    const char *GetNumber() const { return number_; }
    // Stores a dial string, at most 80 characters of it.
    void SetNumber(const char *dialString)
    {
        mdm_format(number_, sizeof(number_), "%.80s", dialString);
    }
    // Seconds of the long clock when the line last went on hook.
    uint32_t GetHookOnTime() const { return hookOnTime_; }
    // The escape sequence ended: online command state, "OK".
    void EscapeSequenceDetected();

    // Back to idle command state; ClearModem records the hook-on time first.
    int ClearModem1();
    int ClearModem();
    void InactivityExpired();

    // ---- output to the user (the port's receive direction) -----------------
    void PutCommandToReceiveQueue(const char *text, unsigned length);
    void PutCommandToReceiveQueue(const char *text);
    void PutCommandToReceiveQueueCRLF(const char *text);
    void PutLineBreak();
    void PutExtendedResultCode(unsigned code);
    void PutExtendedResultCodeCRLF(unsigned code);
    void PutExtendedResultCode1CRLF(unsigned code);
    void PutStringFromRegToReceiveQueue(unsigned id, ...);
    void PutFormatMessageToQueue(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void PutSRegToReceiveQueue(unsigned n);
    void PutConnectMessageToRcQueue(unsigned rateNumber);
    void PutModemSettingToQueue(const char *title, const unsigned char *regs, unsigned count);
    void SetNewLinePending(bool on) { newLinePending_ = on; }

    // ---- texts and settings from the registry ------------------------------
    // String id from the string table, else its built-in text; 0 when a
    // text was found.
    int MyLoadString1(unsigned id, char *buffer, unsigned size) const;
    // String id used as a format; a stored text whose conversions do not
    // match the built-in one is not used.
    int MyLoadString(unsigned id, char *buffer, unsigned size, ...) const;
    int VFormatString(unsigned id, char *buffer, unsigned size, va_list args) const;
    int MyLoadStringInt(unsigned id, unsigned *result) const;
    // A binary value of the string table: the number of bytes read, or -1.
    int LoadBinaryString(unsigned id, unsigned char *buffer, unsigned size) const;
    unsigned StrStrByID(const char *text, unsigned id) const;
    // A handle of the modem key's sub-key (null or "" for the key itself),
    // or -1.  The caller closes it.
    int OpenModemKey(const char *subKey, bool create) const;
    // A text value of the modem key; 0 on success.
    int QueryModemText(const char *name, char *buffer, unsigned size) const;
    // Whether string 88 allows tone ('T') or pulse ('P') dialling.
    bool DialModeAllowed(char mode) const;

    // ---- command lines ------------------------------------------------------
    // Runs a complete line (the user's, or one the controller makes itself).
    void RunCommandLine(const char *text);
    int ProcessCommandLine(const char *text, unsigned n);
    void RecordHookOnTime();
    // DLE ETX seen in the bytes so far (since stream code 66): 1, else 0.
    int CheckVoiceTermination(const unsigned char *bytes, unsigned n);

    // A position in a command line and the characters left after it.
    struct Cursor;

  private:
    friend class cLine;
    typedef int (*Handler)(clModem &m, Cursor &c);

    void CommandLineSupport();
    void LineComplete();
    static int AnalizeCommandLine(const char *text, unsigned length);
    void AbortCallByUser(const unsigned char *block, unsigned n);
    void ProcessLineConnect();
    void ProcessRingDetected();
    void CommandState();
    void SetRegistryRoot();
    void RestartInactivity();
    void CreateEscapeDetector();
    int RunLineResult(int answer);
    void Identification(unsigned n, int &answer);

    static int CmdAnswer(clModem &m, Cursor &c);
    static int CmdHangup(clModem &m, Cursor &c);
    static int CmdIdentify(clModem &m, Cursor &c);
    static int CmdOnline(clModem &m, Cursor &c);
    static int CmdRegister(clModem &m, Cursor &c);
    static int CmdReset(clModem &m, Cursor &c);
    static int CmdITU(clModem &m, Cursor &c);
    static int CmdAmpersand(clModem &m, Cursor &c);
    static int CmdPercent(clModem &m, Cursor &c);
    static int CmdDial(clModem &m, Cursor &c);
    static int CmdBackslash(clModem &m, Cursor &c);
    static int CmdHardwareParameter(clModem &m, Cursor &c);
    static int CmdHash(clModem &m, Cursor &c);
    static int CmdExtended(clModem &m, Cursor &c);
    int RunCommand(Cursor &c);
    int ProcessCommand1(Cursor &c, unsigned reg, unsigned max);
    int CompressionBit(Cursor &c);
    int RunTestLine(unsigned n);
    int ReportProfiles();
    int CmdStoreNumber(Cursor &c);
    int ReadStoredNumber(unsigned n, char *buffer, unsigned size) const;
    bool CopyDialString(char *dial, char mode, const char *text, unsigned n) const;

    // Extended commands (atext.cpp).
    int CmdModulation(Cursor &c);
    int ProcessFaxCommand(Cursor &c);
    int CmdClass(Cursor &c);
    int CmdV8(Cursor &c);
    int CmdV80(Cursor &c);
    int CmdVoice(Cursor &c);

    // A register command: ? reports the register, =? what it takes (the
    // range low-high, or the list of values), =v stores v and, with a stream
    // code, tells the voice path.
    struct RegisterRow {
        unsigned char reg;
        unsigned short low, high;
        const unsigned *values; // null: the range
        unsigned char count;
        int streamCode; // -1: none
    };
    int RegisterCommand(Cursor &c, const RegisterRow &row);

    // One voice command: its name, its handler and what the handler needs
    // of the row (an alias's meaning is in its own row).
    struct VoiceCommand;
    typedef int (clModem::*VoiceHandler)(Cursor &c, const VoiceCommand &row);
    struct VoiceCommand {
        const char *name;
        VoiceHandler run;
        RegisterRow reg;  // VoiceRegister
        const char *text; // VoiceIdentify: the command line; VoiceReport: the answer
        unsigned code;    // VoiceRelay: the stream code; VoiceStream: the direction
        bool callerId;    // the modem must have caller ID
    };
    int VoiceRegister(Cursor &c, const VoiceCommand &row);
    int VoiceAccepted(Cursor &c, const VoiceCommand &row);
    int VoiceClass(Cursor &c, const VoiceCommand &row);
    int VoiceIdentify(Cursor &c, const VoiceCommand &row);
    int VoiceReport(Cursor &c, const VoiceCommand &row);
    int VoiceRelay(Cursor &c, const VoiceCommand &row);
    int VoiceInit(Cursor &c, const VoiceCommand &row);
    int VoiceStream(Cursor &c, const VoiceCommand &row);
    int VoiceLines(Cursor &c, const VoiceCommand &row);
    int VoiceTones(Cursor &c, const VoiceCommand &row);
    int VoiceSpeaker(Cursor &c, const VoiceCommand &row);
    int VoiceSampleRate(Cursor &c, const VoiceCommand &row);
    int VoiceToneDetection(Cursor &c, const VoiceCommand &row);

    enum {
        kLineDepthMax = 4,
        kStoredNumbers = 5,
        kDialStringMax = 80,                   // mode letter included
        kStoredNumberMax = kDialStringMax - 1, // a stored number gets a mode letter
    };

    uint32_t opened_;
    VSerialPort *port_;
    uint32_t lastStreamCode_;
    uint32_t modemId_;
    SRegClass sregs_;
    ModemTypeClass modemType_;
    bool newLinePending_;
    bool voiceDle_ = false, voiceEtxSeen_ = false; // CheckVoiceTermination
    uint32_t state_;
    uint32_t subState_;
    uint32_t lastLineCode_;
    cLine currentLine_;
    cLine lastLine_;
    char number_[NUMBER_SIZE];
    StreamStatus *status_;
    clModemTIMER *carrierTimer_;
    clAtaTIMER *ataTimer_;
    clAutoAnswerTIMER *autoAnswerTimer_;
    clInactivityTIMER *inactivityTimer_;
    clQueueAnswerAfterTimeOut *queueAnswer_;
    clCommandUD *commandUD_;
    clModemBlackList *blacklist_;
    clAdaptiveAnswer adaptiveAnswer_;
    clAllowedNumbers allowedNumbers_;
    clEscDef *escape_;
    uint32_t notificationTime_;
    char sectionName_[SECTION_MAX + 1];
    uint32_t hookOnTime_;
    unsigned lineDepth_;

    char registryRoot_[64 + SECTION_MAX];
    QrbMdmData data_;
    QrbMdmFunc func_;
};

#endif
