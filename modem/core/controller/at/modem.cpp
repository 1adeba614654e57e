/*
 * Moves the controller between command, online, online command and voice stream state as the port,
 * the user's bytes and the stream layer's notifications demand. The mdm_entry functions look the
 * controller up by id and pass the stream layer's calls on. The port's out queue holds the user's
 * bytes, which state_ hands either to CommandLineSupport as commands or to GetQData as data. Each
 * change of state goes with a change of the enabled stream calls, and ClearModem1 is the common
 * way back to idle. Open must succeed before calls can run, and Close undoes it.
 */
#include "controller/at/modem.h"

#include "controller/at/longclock.h"

// Zero-initialised: no controller registered until its port creates one.
clModem *pModem[4];
char ComxSectionName[clModem::SECTION_MAX + 1];

namespace
{

// Stream codes after which carrier detect is on.
bool carrier_code(uint32_t code)
{
    return code == STRM_STREAM_CONNECTED || code == STRM_STREAM_RETRAIN ||
           code == STRM_STREAM_RATE_RENEG || code == STRM_STREAM_FAX_CONNECT ||
           code == STRM_STREAM_FAX_DONE;
}

// Status events that SetModemStatusReg acts on beside the shadow bits: the
// one that drops a call unless &D1 keeps it, and the two that also report a
// ring to the port.
enum {
    kStatusEventDrop = 14,
    kStatusEventRingA = 9,
    kStatusEventRingB = 20,
};

clModem *find_modem(uint32_t id)
{
    // Ids 0 to 3 match the table's four slots; an empty slot gives null, which the entries below
    // test for.
    return id <= 3 ? pModem[id] : 0;
}

// The controller's table entries: the stream layer names the controller by
// its modem id.
extern "C" int32_t mdm_entry_get_qdata(uint32_t id, uint8_t *buffer, uint32_t size)
{
    // Without a controller there is simply nothing to send, so this answers 0 where the other
    // entries answer -1.
    clModem *m = find_modem(id);
    return m ? m->GetQData(buffer, size) : 0;
}

extern "C" int32_t mdm_entry_put_qdata(uint32_t id, const uint8_t *buffer, uint32_t count)
{
    clModem *m = find_modem(id);
    return m ? m->PutQData(buffer, count) : -1;
}

extern "C" int32_t mdm_entry_strm_notification(uint32_t id, uint32_t code, uint32_t argument)
{
    clModem *m = find_modem(id);
    return m ? m->StrmNotification(code, argument) : -1;
}

extern "C" int32_t mdm_entry_line_notification(uint32_t id, uint32_t code, uint32_t argument)
{
    clModem *m = find_modem(id);
    return m ? m->LineNotification(code, argument) : -1;
}

extern "C" int32_t mdm_entry_get_sregister(uint32_t id, uint16_t reg)
{
    clModem *m = find_modem(id);
    return m ? m->GetSRegister(reg) : -1;
}

extern "C" int32_t mdm_entry_put_sregister(uint32_t id, uint16_t reg, uint32_t value)
{
    clModem *m = find_modem(id);
    return m ? m->PutSRegister(reg, value) : -1;
}

// Bit 7 as the parity bit of the low seven bits (1 odd, 2 even).
unsigned char PutQDataByteSizePorcess(unsigned char b, int parity)
{
    // 0x41 has two ones: even parity leaves it at 0x41, odd parity makes it 0xC1. A parity value
    // other than 2 is treated as odd.
    unsigned ones = 0;
    for (unsigned v = b & 0x7F; v; v >>= 1)
        ones += v & 1;
    bool odd_ones = (ones & 1) != 0;
    bool bit = parity == 2 ? odd_ones : !odd_ones;
    return (unsigned char)((b & 0x7F) | (bit ? 0x80 : 0));
}

const unsigned kBlock = 50; // bytes taken from the port per read
const unsigned kCallerIdLinesMax = 16;

} // namespace

// The four timers live as long as the object. The delayed answer, #UD listing and blacklist stay
// null until Open, and the escape detector until the modem goes online, so their users test for
// null.
clModem::clModem(uint32_t modemId, VSerialPort *port, const char *sectionName)
    : opened_(0), port_(port), lastStreamCode_(0), modemId_(modemId), newLinePending_(false),
      state_(MDM_STATE_COMMAND), subState_(MDM_SUB_IDLE), lastLineCode_(0), status_(0),
      carrierTimer_(0), ataTimer_(0), autoAnswerTimer_(0), inactivityTimer_(0), queueAnswer_(0),
      commandUD_(0), blacklist_(0), escape_(0), notificationTime_(0), hookOnTime_(0), lineDepth_(0)
{
    sregs_.Clear();
    // S160-S209 are neither reset nor saved: the profile Z restores starts
    // at its own default (factory) here.
    sregs_.set_internal(SREG_PROFILE, 2);
    sregs_.SetOwner(this);
    currentLine_.Init();
    lastLine_.Init();
    adaptiveAnswer_.SetOwner(this);
    mdm_format(sectionName_, sizeof(sectionName_), "%s", sectionName ? sectionName : "");
    SetRegistryRoot();
    modemType_.SetModemType(this);
    carrierTimer_ = new clModemTIMER(this);
    ataTimer_ = new clAtaTIMER(this);
    autoAnswerTimer_ = new clAutoAnswerTIMER(this);
    inactivityTimer_ = new clInactivityTIMER(this);
    // A mode letter with no number behind it: nothing has been dialled yet.
    mdm_format(number_, sizeof(number_), "T");
    sysdep_memset(&data_, 0, sizeof(data_));
    sysdep_memset(&func_, 0, sizeof(func_));
}

clModem::~clModem()
{
    // Close has already set the first two to null if it ran; the blacklist outlives Close and is
    // freed here.
    delete queueAnswer_;
    delete commandUD_;
    delete blacklist_;
    delete escape_;
    delete carrierTimer_;
    delete ataTimer_;
    delete autoAnswerTimer_;
    delete inactivityTimer_;
}

int clModem::CallQRBSTRM_CommEscape(unsigned type, uintptr_t argument)
{
    // A closed controller answers 1 and does not reach the stream layer.
    if (!opened_)
        return 1;
    return QRBSTRM_CommEscape(modemId_, type, argument);
}

void clModem::RecordHookOnTime()
{
    // On the long clock: the blacklist's pause must not see a wrap.
    hookOnTime_ = mdm_clock_seconds();
}

void clModem::RestartInactivity()
{
    if (inactivityTimer_)
        inactivityTimer_->SetTimeOut();
}

void clModem::CreateEscapeDetector()
{
    // An existing detector keeps its state and held characters. A new one reads S2 and S12 now, so
    // later changes to these registers do not reach it.
    if (escape_ == 0)
        escape_ = new clEscDef(this);
}

// On a controller that is already open this only refreshes adaptive answer and the allowed
// numbers, and answers 0. If the stream layer does not open, its code is returned and opened_
// stays 0.
int clModem::Open()
{
    adaptiveAnswer_.Init();
    allowedNumbers_.Open();
    if (opened_)
        return 0;
    sregs_.SetOwner(this);
    sregs_.Reset0();
    sregs_.set_internal(SREG_CLASS, CLASS_DATA);

    // data_ and func_ are members because data_ carries a pointer to func_; both must be filled
    // before QRBSTRM_CommInit is given the address.
    data_.version = 2;
    data_.func = &func_;
    data_.perfHandle = 0;
    data_.baseIo = port_ ? port_->GetBaseIO() : 0;
    data_.irq = port_ ? port_->GetIrq() : 0;
    data_.devnode = port_ ? port_->GetDevnode() : 0;
    data_.portNumber = port_ ? port_->GetPortNumber() : 0;
    data_.registryPath = registryRoot_;
    data_.modemId = modemId_;
    sysdep_memset(&func_, 0, sizeof(func_));
    func_.GetQData = mdm_entry_get_qdata;
    func_.PutQData = mdm_entry_put_qdata;
    func_.StrmNotification = mdm_entry_strm_notification;
    func_.LineNotification = mdm_entry_line_notification;
    func_.GetSRegister = mdm_entry_get_sregister;
    func_.PutSRegister = mdm_entry_put_sregister;
    QRBSTRM_CommInit(&data_);

    int r = QRBSTRM_CommOpen(modemId_);
    if (r != 0)
        return r;
    status_ = QRBSTRM_CommGetStatusPtr(modemId_);
    if (queueAnswer_ == 0)
        queueAnswer_ = new clQueueAnswerAfterTimeOut(this);
    if (commandUD_ == 0)
        commandUD_ = new clCommandUD(this);
    // The blacklist is kept over Close, so a second Open confirms the existing one instead of
    // starting an empty one.
    if (blacklist_ == 0)
        blacklist_ = new clModemBlackList(this);
    else
        blacklist_->ConfirmBlackList();

    // Sets the command state first, because SetModemStatusReg works out the port's status bits
    // from it.
    r = ClearModem1();
    SetModemStatusReg(0);
    currentLine_.Init();
    opened_ = 1;
    return r;
}

// Answers 1 and leaves everything running when a call is online and &D1 is set; otherwise 0, also
// when already closed.
int clModem::Close()
{
    if (!opened_)
        return 0;
    if ((state_ == MDM_STATE_ONLINE || state_ == MDM_STATE_ONLINE_COMMAND) &&
        sregs_.get(SREG_DTR_OPTION) == 1)
        return 1;
    // Deleting the listing also stops it, through its destructor.
    delete commandUD_;
    commandUD_ = 0;
    delete queueAnswer_;
    queueAnswer_ = 0;
    // Must come before the mask of all calls is disabled, since ClearModem1 itself enables
    // transmit data and line notifications again.
    ClearModem1();
    QRBSTRM_CommCallDisable(modemId_, STRM_MASK_ALL);
    QRBSTRM_CommClose(modemId_);
    // The pointer came from the stream layer and is dropped together with the connection.
    status_ = 0;
    opened_ = 0;
    return 0;
}

// Ends the call at once but leaves the OK to queueAnswer_, after the delay held in the string
// table. Close deletes queueAnswer_, so it may be null here.
void clModem::Hangup()
{
    RecordHookOnTime();
    ClearModem1();
    unsigned ms = 0;
    MyLoadStringInt(STR_HANGUP_DELAY, &ms);
    if (queueAnswer_)
        queueAnswer_->MySet(RC_OK, ms);
}

// Stops what could still act on the old call (blacklist, timers, detector) before it touches the
// stream layer. Answers 0 or the first failing stream code; if the disable fails, state_ and
// subState_ keep their values and the hook is not set.
int clModem::ClearModem1()
{
    adaptiveAnswer_.Init();
    if (blacklist_) {
        blacklist_->CancelBlackListTimeOut();
        blacklist_->ClearDiallingFlag();
    }
    if (carrierTimer_)
        carrierTimer_->MyCancel();
    if (inactivityTimer_)
        inactivityTimer_->MyCancel();
    if (ataTimer_)
        ataTimer_->MyCancel();
    notificationTime_ = 0;
    // Its destructor cancels the guard timer, and escape characters still held are dropped, not
    // sent.
    delete escape_;
    escape_ = 0;

    int r = QRBSTRM_CommCallDisable(modemId_, STRM_MASK_RX_DATA | STRM_MASK_STREAM_NOTIFY);
    if (r != 0)
        return r;
    state_ = MDM_STATE_COMMAND;
    subState_ = MDM_SUB_IDLE;
    // Line notifications stay on so that an idle modem hears a ring. Transmit data is switched off
    // again by GetQData if it is polled in command state.
    r = QRBSTRM_CommCallEnable(modemId_, STRM_MASK_TX_DATA | STRM_MASK_LINE_NOTIFY);
    if (r == 0)
        QRBSTRM_CommSetHook(modemId_, 1);
    return r;
}

int clModem::ClearModem()
{
    RecordHookOnTime();
    return ClearModem1();
}

void clModem::EscapeSequenceDetected()
{
    // Set before the OK goes out, so that the user's next bytes are read as commands. subState_
    // and the hook are left alone: the call goes on.
    state_ = MDM_STATE_ONLINE_COMMAND;
    // No data either way from here on, so the data path no longer reaches
    // the detector when it goes.
    QRBSTRM_CommCallDisable(modemId_, STRM_MASK_DATA);
    // This runs inside the detector's own timer handler. Neither handler nor TimerExpired touches
    // a member after this call, which is what allows the deletion here.
    clEscDef *detector = escape_;
    escape_ = 0;
    delete detector;
    PutExtendedResultCodeCRLF(RC_OK);
}

void clModem::CommandState()
{
    // Unlike ClearModem1 this leaves subState_, the timers and the hook as they are, so a fax call
    // stays up while the user types its next command.
    state_ = MDM_STATE_COMMAND;
    QRBSTRM_CommCallDisable(modemId_, STRM_MASK_DATA_AND_STREAM);
}

void clModem::InactivityExpired()
{
    // In command state there is no connection to report, so the modem is reset without a result
    // code and without a new hook-on time.
    if (state_ == MDM_STATE_COMMAND) {
        ClearModem1();
        return;
    }
    PutExtendedResultCodeCRLF(RC_NO_CARRIER);
    ClearModem();
}

// Watches the bytes for DLE ETX; 1 once the pair has passed.
int clModem::CheckVoiceTermination(const unsigned char *bytes, unsigned n)
{
    // The flags are members, so a pair split over two calls is found. 10 10 03 does not end the
    // data: the second DLE clears voiceDle_, and the 03 then stands alone. Once seen, the result
    // stays 1 until the next recording starts.
    for (unsigned i = 0; i < n && !voiceEtxSeen_; ++i) {
        if (voiceDle_ && bytes[i] == 0x03)
            voiceEtxSeen_ = true;
        else
            voiceDle_ = bytes[i] == 0x10 && !voiceDle_;
    }
    return voiceEtxSeen_ ? 1 : 0;
}

void clModem::DataNotification(unsigned)
{
    RestartInactivity();
    switch (state_) {
    case MDM_STATE_COMMAND:
    case MDM_STATE_ONLINE_COMMAND:
        CommandLineSupport();
        break;
    case MDM_STATE_ONLINE:
        // Only wakes the data path: GetQData fetches the bytes, and switches this call off again
        // when it has none to send.
        QRBSTRM_CommCallEnable(modemId_, STRM_MASK_TX_DATA);
        break;
    case MDM_STATE_VOICE_STREAM:
        // While the voice stream runs, input from the user stops it; the bytes themselves are
        // thrown away.
        QRBSTRM_Voice(modemId_, STRM_VOICE_STOP, 0, 0, 0);
        if (port_)
            port_->PurgeTxQueue();
        break;
    }
    SetModemStatusReg(0);
}

void clModem::CommandLineSupport()
{
    if (port_ == 0)
        return;
    unsigned char block[kBlock];
    while ((state_ == MDM_STATE_COMMAND || state_ == MDM_STATE_ONLINE_COMMAND) &&
           port_->GetQOutCount() != 0) {
        unsigned n = port_->ReadFromOutQueue(block, sizeof(block));
        if (n == 0)
            break;
        // Keeps off within the block whatever count the port answers.
        if (n > sizeof(block))
            n = sizeof(block);
        unsigned off = 0;
        while (off < n) {
            if (state_ != MDM_STATE_COMMAND && state_ != MDM_STATE_ONLINE_COMMAND)
                break; // a command took the line online: the rest is not a command
            // Tested again for each line, because a line earlier in the same block may have
            // started a call. The sub-states listed here accept commands; in the others, typing
            // ends the call.
            const bool call_in_progress = state_ == MDM_STATE_COMMAND &&
                                          subState_ != MDM_SUB_IDLE && subState_ != MDM_SUB_FAX &&
                                          subState_ != MDM_SUB_VOICE &&
                                          subState_ != MDM_SUB_VOICE_ENDED;
            if (call_in_progress) {
                AbortCallByUser(block + off, n - off);
                break;
            }
            off += currentLine_.Add(*this, block + off, n - off);
            if (currentLine_.complete)
                LineComplete();
        }
    }
}

// Expects a port, which CommandLineSupport has checked.
void clModem::AbortCallByUser(const unsigned char *block, unsigned n)
{
    // A terminal that ends lines with CR LF leaves a lone line feed after the dial command; it
    // must not abort the call that command has just started.
    if (n == 1 && block[0] == '\n') {
        port_->PurgeTxQueue();
        return;
    }
    // A voice call is only marked as ended. ProcessLineConnect knows this sub-state and ignores a
    // connect that still arrives.
    if (sregs_.get(SREG_CLASS) == CLASS_VOICE) {
        subState_ = MDM_SUB_VOICE_ENDED;
        PutExtendedResultCodeCRLF(RC_NO_CARRIER);
        return;
    }
    if (blacklist_)
        blacklist_->CancelBlackListTimeOut();
    lastLineCode_ = STRM_LINE_NO_CARRIER;
    // The blacklist is told as if the line had reported the failure, and before ClearModem, which
    // resets subState_ and clears the dialling flag.
    if (blacklist_)
        blacklist_->ProcessLineNotification(number_, STRM_LINE_NO_CARRIER, state_, subState_);
    PutExtendedResultCodeCRLF(RC_NO_CARRIER);
    ClearModem();
    SetModemStatusReg(STRM_LINE_NO_CARRIER);
}

// Answers the number of bytes put into buffer. A null buffer asks for the free room in the out
// queue instead, and a buffer under 4 bytes gets nothing.
int clModem::GetQData(uint8_t *buffer, uint32_t size)
{
    if (port_ == 0)
        return 0;
    if (buffer == 0)
        return (int)(port_->GetQOutSize() - port_->GetQOutCount());
    if (size < 4)
        return 0;
    // In command state the user's bytes are commands. A call's data path
    // can still run for a while after the call ended (the hook goes on
    // later than the result is sent), and must not take them.
    if (state_ == MDM_STATE_COMMAND || state_ == MDM_STATE_ONLINE_COMMAND) {
        QRBSTRM_CommCallDisable(modemId_, STRM_MASK_TX_DATA);
        return 0;
    }
    unsigned n = 0;
    if (port_->GetQOutCount() != 0) {
        // The 3 bytes kept free are for held escape characters that CheckBuff may put back: a
        // buffer of 100 takes at most 97 from the queue.
        n = port_->ReadFromOutQueue(buffer, size - 3);
        if (n > size - 3)
            n = size - 3;
    }
    // Empty polls too: they are the silence around an escape sequence.
    if (escape_)
        n = escape_->CheckBuff(buffer, n);
    // Parity comes after the detector, which compares whole bytes: with odd parity "+" (0x2B)
    // becomes 0xAB and would no longer match.
    if (port_->GetByteSize() == 7)
        for (unsigned i = 0; i < n; ++i)
            buffer[i] = PutQDataByteSizePorcess(buffer[i], port_->GetParity());
    // Also reached when the detector has held back the whole block. Switching off the polls does
    // not spoil the silence, as CheckBuff notes only its start and later compares clock times.
    if (n == 0)
        QRBSTRM_CommCallDisable(modemId_, STRM_MASK_TX_DATA);
    // Reading may have made room in a full queue, which can turn CTS on again.
    SetModemStatusReg(0);
    return (int)n;
}

// Answers how many bytes the port's in queue took; a null buffer asks for its free room.
int clModem::PutQData(const uint8_t *buffer, uint32_t count)
{
    if (port_ == 0)
        return 0;
    if (buffer == 0)
        return (int)(port_->GetQInSize() - port_->GetQInCount());
    RestartInactivity();
    unsigned taken = 0;
    if (port_->GetByteSize() == 7) {
        const int parity = port_->GetParity();
        // The source is const, so parity is set in a copy: 150 bytes go as 64, 64 and 22. A short
        // write ends the loop, which keeps the bytes in order without a gap.
        unsigned char chunk[64];
        while (taken < count) {
            unsigned n = count - taken < sizeof(chunk) ? count - taken : sizeof(chunk);
            for (unsigned i = 0; i < n; ++i)
                chunk[i] = PutQDataByteSizePorcess(buffer[taken + i], parity);
            unsigned put = port_->WriteToInQueue(chunk, n);
            taken += put;
            if (put < n)
                break;
        }
    } else {
        taken = port_->WriteToInQueue(buffer, count);
    }
    // The bytes that did not fit are not kept here; the port is told, and the caller sees the
    // short count.
    if (taken < count)
        port_->SetCommError(1);
    return (int)taken;
}

// Stores the code first, because SetModemStatusReg at the end derives carrier detect from
// lastStreamCode_. Whatever the code, the carrier wait begun in ProcessLineConnect ends here. The
// answer is 0 for unknown codes too.
int clModem::StrmNotification(uint32_t code, uintptr_t argument)
{
    lastStreamCode_ = code;
    if (blacklist_)
        blacklist_->ProcessStreamNotification(number_, code);
    if (carrierTimer_)
        carrierTimer_->MyCancel();

    switch (code) {
    case STRM_STREAM_CONNECTED:
        // A repeated connect while online must not purge queues that already hold the user's data.
        if (state_ == MDM_STATE_ONLINE || state_ == MDM_STATE_ONLINE_COMMAND)
            break;
        RestartInactivity();
        if (port_) {
            // Purged before the connect message is written, which would otherwise be lost with the
            // old contents.
            port_->PurgeRxQueue();
            port_->PurgeTxQueue();
        }
        // With adaptive answer the modem reports DATA and stops in online command state: no
        // detector is created and data is not enabled yet.
        if (adaptiveAnswer_.DataNotification()) {
            PutExtendedResultCodeCRLF(RC_DATA);
            state_ = MDM_STATE_ONLINE_COMMAND;
        } else {
            PutConnectMessageToRcQueue(sregs_.get(SREG_RX_RATE));
            // State and detector come before the data calls are enabled. In command state GetQData
            // would answer 0 and switch transmit data off, and without the detector the first
            // block would go unchecked.
            state_ = MDM_STATE_ONLINE;
            CreateEscapeDetector();
            QRBSTRM_CommCallEnable(modemId_, STRM_MASK_DATA);
        }
        break;
    case STRM_STREAM_CARRIER_LOST:
    case STRM_STREAM_DISCONNECTED:
        ClearModem();
        // After ClearModem the queue would be read as commands, so data meant for the other side
        // has to go.
        if (port_)
            port_->PurgeTxQueue();
        PutExtendedResultCodeCRLF(RC_NO_CARRIER);
        break;
    case STRM_STREAM_LINE_ERROR:
        if (port_)
            port_->SetCommError(0x2000);
        break;
    case STRM_STREAM_PARITY_ERROR:
        if (port_)
            port_->SetCommError(4);
        break;
    case STRM_STREAM_TIME_MARK:
        notificationTime_ = sysdep_get_utime() / 1000u;
        break;
    case STRM_STREAM_FAX_CONNECT:
        RestartInactivity();
        state_ = MDM_STATE_ONLINE;
        // Adaptive answer puts FAX in front of the CONNECT that is sent in either case. This path
        // creates no escape detector.
        if (adaptiveAnswer_.FaxNotification()) {
            subState_ = MDM_SUB_FAX;
            PutExtendedResultCodeCRLF(RC_FAX);
        }
        PutExtendedResultCodeCRLF(RC_CONNECT);
        QRBSTRM_CommCallEnable(modemId_, STRM_MASK_DATA_AND_STREAM);
        break;
    case STRM_STREAM_FAX_ERROR:
        PutExtendedResultCodeCRLF(RC_FCERROR);
        CommandState();
        break;
    case STRM_STREAM_FAX_CARRIER_LOST:
        PutExtendedResultCodeCRLF(RC_NO_CARRIER);
        CommandState();
        break;
    // Both codes give OK, but only FAX_DONE counts as carrier in carrier_code, so in the fax class
    // CD stays on after it.
    case STRM_STREAM_FAX_DONE:
    case STRM_STREAM_FAX_COMPLETE:
        PutExtendedResultCodeCRLF(RC_OK);
        CommandState();
        break;
    case STRM_STREAM_FAILURE:
    case STRM_STREAM_VOICE_ERROR:
        PutExtendedResultCodeCRLF(RC_ERROR);
        ClearModem();
        break;
    // Gives ERROR like the failures above, but CommandState does not hang up.
    case STRM_STREAM_FAX_ANSWER:
    case STRM_STREAM_FAX_FAILURE:
        PutExtendedResultCodeCRLF(RC_ERROR);
        CommandState();
        break;
    case STRM_STREAM_FAX_DATA_END:
        CommandState();
        break;
    case STRM_STREAM_VOICE_ONLINE:
    case STRM_STREAM_VOICE_DUPLEX:
        RestartInactivity();
        // A voice call rests in command state; its sub-state is one of those in which
        // CommandLineSupport accepts further commands.
        state_ = MDM_STATE_COMMAND;
        subState_ = MDM_SUB_VOICE;
        PutExtendedResultCodeCRLF(RC_VCON);
        QRBSTRM_CommCallEnable(modemId_, STRM_MASK_RX_DATA | STRM_MASK_STREAM_NOTIFY);
        break;
    case STRM_STREAM_VOICE_PLAY:
        state_ = MDM_STATE_ONLINE;
        subState_ = MDM_SUB_VOICE_PLAY;
        PutExtendedResultCodeCRLF(RC_CONNECT);
        QRBSTRM_CommCallEnable(modemId_, STRM_MASK_DATA_AND_STREAM);
        break;
    case STRM_STREAM_VOICE_RECORD:
        // A DLE ETX from an earlier recording must not end this one.
        voiceDle_ = voiceEtxSeen_ = false;
        state_ = MDM_STATE_VOICE_STREAM;
        subState_ = MDM_SUB_VOICE_STREAM;
        PutExtendedResultCodeCRLF(RC_CONNECT);
        // Transmit data is not enabled here: in this state DataNotification takes user input as a
        // request to stop.
        QRBSTRM_CommCallEnable(modemId_, STRM_MASK_RX_DATA | STRM_MASK_STREAM_NOTIFY);
        break;
    case STRM_STREAM_VOICE_BEEPS_ENDED:
        state_ = MDM_STATE_COMMAND;
        subState_ = MDM_SUB_VOICE;
        PutExtendedResultCodeCRLF(RC_OK);
        break;
    case STRM_STREAM_HW_NOTIFICATION: {
        PutLineBreak();
        // The argument is a list of text pointers that ends with a null; at most 16 lines are
        // printed, and a null list gives just the line break.
        const char *const *lines = (const char *const *)argument;
        for (unsigned i = 0; lines && i < kCallerIdLinesMax && lines[i]; ++i)
            PutCommandToReceiveQueueCRLF(lines[i]);
        break;
    }
    default:
        break;
    }
    SetModemStatusReg(code);
    return 0;
}

int clModem::LineNotification(uint32_t code, uint32_t)
{
    // The blacklist gets the code before the switch, since most failure cases run ClearModem,
    // which sets subState_ to idle and clears the dialling flag.
    lastLineCode_ = code;
    if (blacklist_)
        blacklist_->ProcessLineNotification(number_, code, state_, subState_);
    switch (code) {
    case STRM_LINE_IDLE:
    case STRM_LINE_NO_CARRIER:
        PutExtendedResultCodeCRLF(RC_NO_CARRIER);
        ClearModem();
        break;
    case STRM_LINE_BUSY:
        PutExtendedResultCodeCRLF(RC_BUSY);
        ClearModem();
        break;
    case STRM_LINE_ANSWERED:
    case STRM_LINE_CONNECT:
        ProcessLineConnect();
        break;
    case STRM_LINE_RING:
        ProcessRingDetected();
        break;
    case STRM_LINE_LOST:
        PutExtendedResultCodeCRLF(RC_ERROR);
        ClearModem();
        break;
    case STRM_LINE_NO_DIALTONE:
        PutExtendedResultCodeCRLF(RC_NO_DIALTONE);
        ClearModem();
        break;
    case STRM_LINE_DIAL_CONTINUES:
        // The call goes on, so neither the state nor the line is touched.
        PutExtendedResultCodeCRLF(RC_OK);
        break;
    case STRM_LINE_NO_ANSWER:
        PutExtendedResultCodeCRLF(RC_NO_ANSWER);
        ClearModem();
        break;
    default:
        break;
    }
    SetModemStatusReg(code);
    return 0;
}

// Picks the side from the sub-state the dial or answer command left, and the new sub-state from
// the class register. For example, MDM_SUB_ANSWERING in the data class becomes
// MDM_SUB_DATA_ANSWER.
void clModem::ProcessLineConnect()
{
    int side = -1;
    if (subState_ == MDM_SUB_ORIGINATING)
        side = STRM_SIDE_ORIGINATE;
    else if (subState_ == MDM_SUB_ANSWERING)
        side = STRM_SIDE_ANSWER;
    else if (subState_ == MDM_SUB_VOICE_DIAL)
        side = 0;
    bool ok = side >= 0;
    if (ok) {
        switch (sregs_.get(SREG_CLASS)) {
        case CLASS_DATA:
            subState_ = side == STRM_SIDE_ANSWER ? MDM_SUB_DATA_ANSWER : MDM_SUB_DATA_ORIGINATE;
            break;
        case CLASS_FAX:
            sregs_.set(SREG_MODULATION, PUMP_FAX);
            subState_ = MDM_SUB_FAX;
            break;
        case CLASS_VOICE:
            sregs_.set(SREG_MODULATION, PUMP_VOICE);
            subState_ = MDM_SUB_VOICE;
            break;
        default:
            ok = false;
            break;
        }
    }
    if (!ok) {
        // After an aborted voice call the user already has NO CARRIER, so a late connect is
        // dropped silently. Other mismatches hang up and give ERROR.
        if (subState_ != MDM_SUB_VOICE_ENDED) {
            ClearModem();
            PutExtendedResultCodeCRLF(RC_ERROR);
        }
        return;
    }
    // Enabled before the start, because ClearModem1 had switched these notifications off and the
    // start's outcome arrives through them.
    QRBSTRM_CommCallEnable(modemId_, STRM_MASK_STREAM_NOTIFY);
    QRBSTRM_CommStart(modemId_, (uint32_t)side);
    // Limits the wait for a carrier; the next stream notification cancels it.
    if (carrierTimer_)
        carrierTimer_->SetTimeOuttSec(sregs_.get(SREG_CARRIER_WAIT));
}

void clModem::ProcessRingDetected()
{
    PutExtendedResultCodeCRLF(RC_RING);
    if (port_)
        port_->CallEventCallback(COMX_STATUS_RING);
    if (autoAnswerTimer_)
        autoAnswerTimer_->SetTimeOuttSec(sregs_.get(SREG_RING_RESET_TIME));
    // The count is still 0 only on the first ring, so caller ID reception is started once per
    // series of rings.
    if (sregs_.get(SREG_RING_COUNT) == 0 && sregs_.get(SREG_CALLER_ID) != 0)
        QRBSTRM_CommStart(modemId_, STRM_SIDE_CALLER_ID);
    sregs_.set_internal(SREG_RING_COUNT, sregs_.get(SREG_RING_COUNT) + 1u);
    // With S0 = 2 the first ring makes the count 1 and nothing happens; the second makes it 2 and
    // runs the answer command. S0 = 0 switches automatic answer off.
    if (sregs_.get(SREG_AUTO_ANSWER_RINGS) != 0 &&
        sregs_.get(SREG_RING_COUNT) >= sregs_.get(SREG_AUTO_ANSWER_RINGS))
        RunCommandLine("A");
}

void clModem::SetModemStatusReg(unsigned event)
{
    unsigned bits = 0;
    // Handled before the bits are worked out, so that they describe the state after the call was
    // dropped, and before the port test, so that it works without a port.
    if ((state_ == MDM_STATE_ONLINE || state_ == MDM_STATE_ONLINE_COMMAND) &&
        event == kStatusEventDrop && sregs_.get(SREG_DTR_OPTION) != 1) {
        RecordHookOnTime();
        ClearModem1();
    }
    if (state_ == MDM_STATE_COMMAND) {
        bits = COMX_STATUS_CTS | COMX_STATUS_DSR;
        if (sregs_.get(SREG_CLASS) == CLASS_FAX && carrier_code(lastStreamCode_))
            bits |= COMX_STATUS_CD;
    } else if (state_ == MDM_STATE_ONLINE || state_ == MDM_STATE_ONLINE_COMMAND) {
        bits = COMX_STATUS_DSR;
        if (carrier_code(lastStreamCode_)) {
            bits |= COMX_STATUS_CD;
            // CTS acts as flow control: it goes off when the out queue is full and comes back once
            // GetQData has made room.
            if (port_ && port_->GetQOutCount() < port_->GetQOutSize())
                bits |= COMX_STATUS_CTS;
        }
    }
    // A register value of 0 forces the signal on in each state, also without a carrier.
    if (sregs_.get(SREG_CARRIER_DETECT) == 0)
        bits |= COMX_STATUS_CD;
    if (sregs_.get(SREG_DSR_OPTION) == 0)
        bits |= COMX_STATUS_DSR;
    if (port_ == 0)
        return;
    unsigned before = port_->GetShadowStatus();
    // Stored before the callback, so that a listener who reads the status finds the new bits.
    port_->SetShadowStatus(bits);
    // Only differences are reported: going from CTS and DSR to DSR and CD reports CTS and CD. A
    // ring has no stored bit, so it is added by event.
    unsigned changed = (before ^ bits) & (COMX_STATUS_CTS | COMX_STATUS_DSR | COMX_STATUS_CD);
    if (event == kStatusEventRingA || event == kStatusEventRingB)
        changed |= COMX_STATUS_RING;
    if (changed)
        port_->CallEventCallback(changed);
}
