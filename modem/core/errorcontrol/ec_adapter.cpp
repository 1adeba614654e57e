// The error-control adapter: the one entry through which the stream layer
// drives the engine.  It turns the stream layer's events into engine
// commands, runs the scheduler a fixed number of passes per call, watches
// the engine's responses for the link going up or down, and reports the
// link through S122 to S127, S132 and S133.
#include "errorcontrol/ec_engine.h"

#include "controller/os/sysdep.h"

namespace
{

// V42VMI_create picks this set for submode 1 and kSyncFraming for submode 2. Both name async
// framing; submode 2 goes over to HDLC afterwards, through reconfigure.
const VmiConfig kEngineFraming = {VMI_FRAMING_ASYNC, 1, 520, 262, 1024, {0, 0}};
const VmiConfig kSyncFraming = {VMI_FRAMING_ASYNC, 1, 1024, 1024, 1024, {0, 0}};
const uint32_t kRatioCalls = 50;
// Counted in steps of TIM_10MS, so 1000 of them make ten seconds when TCI_timer_10ms runs every 10
// ms.
const uint32_t kBadByteTicks = 1000;
const uint32_t kBadByteFloor = 512;
const uint32_t kSyncRoom = 1024;
const char kVersionText[] = "Corvane.V42VMI.";
const uint32_t kVersionRoom = 31;

VmiInstance *line(EcEngine *e)
{
    return e->ec->aVMIHandles[0].instance;
}

// Without a host callback the answer is -1, which equals none of the values V42VMI_create looks
// for and becomes 255 once V42ReadSRegData narrows it to a byte.
int sreg(EcEngine *e, unsigned reg)
{
    const EcHost *h = e->ec->host;
    return h && h->getSRegister ? h->getSRegister(h->context, reg) : -1;
}

void put_sreg(EcEngine *e, unsigned reg, int value)
{
    const EcHost *h = e->ec->host;
    if (h && h->putSRegister)
        h->putSRegister(h->context, reg, value);
}

// Changes the framing of a live instance and clears its FIFO with it, so data still queued there
// is lost. With no instance it does nothing, which lets callers skip the check.
void reconfigure(EcEngine *e, uint32_t framing)
{
    VmiInstance *inst = line(e);
    if (!inst)
        return;
    VmiControl c = {};
    c.clearFifo = 1;
    c.reinitialise = 1;
    c.framing = framing;
    c.dense = 1;
    VMI_control(e->ec, inst, &c);
}

// A failed status query counts as no room, so the loop in V42VMI_v80_submode_main ends instead of
// pushing data blindly.
uint32_t free_words(EcEngine *e)
{
    VmiStatus s = {};
    if (VMI_status(e->ec, line(e), &s) < 0)
        return 0;
    return s.freeWords;
}

void report_link(EcEngine *e, const uint8_t *block)
{
    V42WriteSRegData(e, 122, block, 6);
}

// Takes S100 to S119 as the first 20 default bytes and zeroes the rest, because set_ois copies the
// whole array into the command buffer.
void read_defult_ois(EcEngine *e)
{
    V42ReadSRegData(e, 100, e->cmd_parameter_buffer_defult, 20);
    for (uint32_t i = 20; i < EC_DEFAULT_PARAMETERS; ++i)
        e->cmd_parameter_buffer_defult[i] = 0;
}

// A response looked at: 6 ends the link.
bool released(EcEngine *e)
{
    // The code is read before the flag is dropped. Whatever the response was, it counts as
    // consumed afterwards.
    bool ended = e->V42VMI_response[0] == EC_RSP_RESET;
    e->responsePending = 0;
    return ended;
}

void common_end_reports(EcEngine *e)
{
    // One sample of 0 to 100 is added per call of V42VMI_main, so the S132 report is paced by
    // calls and not by the clock.
    e->iAccumulatedCompRatioValue += V42VMI_GetCompressionRatio(e);
    if (static_cast<uint32_t>(e->iCyclesWithoutCompRatioReport) < kRatioCalls) {
        ++e->iCyclesWithoutCompRatioReport;
    } else {
        put_sreg(e, 132, e->iAccumulatedCompRatioValue / static_cast<int32_t>(kRatioCalls));
        e->iCyclesWithoutCompRatioReport = 0;
        e->iAccumulatedCompRatioValue = 0;
    }
    if (e->TIM_10MS >= e->lastBadByteReport + kBadByteTicks) {
        EcCounters &c = e->ec->counters;
        uint32_t all = c.number_of_OK_bytes + c.number_of_thrown_bytes;
        // A percentage in whole numbers: 30 thrown bytes out of 600 give 30 * 100 / 600 = 5. At
        // 512 bytes or fewer the report is 0, which also keeps the division away from a zero
        // total.
        put_sreg(e, 133,
                 all > kBadByteFloor ? static_cast<int>(c.number_of_thrown_bytes * 100u / all) : 0);
        e->lastBadByteReport = e->TIM_10MS;
        // Clearing here makes the next S133 value cover just the period since this report. The
        // iTotal counters are left alone, since CollectV42Statistics reads them as running totals.
        c.number_of_OK_bytes = 0;
        c.number_of_thrown_bytes = 0;
        e->number_of_frame_ok = 0;
        e->number_of_frame_error = 0;
        c.txDataBytes = 0;
        c.rxFlags = 0;
    }
}

// A reset is carried out first and then falls into the switch in idle mode, so the same call still
// runs the scheduler passes at the end. Link state moves from idle through establishing to link
// up, and from there to data and back.
void main_engine(EcEngine *e, uint32_t type)
{
    if (type == V42VMI_EV_RESET) {
        // This byte is the argument of cmd_HALT. It has to be set before the call, and set_ois
        // must come after, because set_ois overwrites the whole buffer with the defaults.
        e->cmd_parameter_buffer[0] = 2;
        cmd_HALT(e);
        set_ois(e);
        e->fhud_failed = 0;
        TCI_sw_reset(e);
        e->V42VMI_mode = V42VMI_MODE_IDLE;
        reconfigure(e, VMI_FRAMING_ASYNC);
    }
    // Without a framing instance no link can be made: report it down.
    if (!line(e)) {
        e->V42VMI_mode = V42VMI_MODE_IDLE;
        return;
    }
    switch (e->V42VMI_mode) {
    case V42VMI_MODE_IDLE:
        if (type == V42VMI_EV_START_LINK) {
            // The parameters are rebuilt just before the command, so that a halt code left in byte
            // 0 by an earlier disconnect does not go out with the link request.
            set_ois(e);
            e->responsePending = 0; // the reset from creation is no answer
            cmd_MAKE_LINK(e);
            e->V42VMI_mode = V42VMI_MODE_ESTABLISHING;
        }
        break;
    case V42VMI_MODE_LINK_UP:
        // A waiting response comes before the event: when one is pending, the event of this call
        // is not acted on.
        if (e->responsePending) {
            if (released(e))
                e->V42VMI_mode = V42VMI_MODE_IDLE;
        } else if (type == V42VMI_EV_DISCONNECT) {
            // The mode stays at link up after the halt and falls to idle when the engine answers
            // with EC_RSP_RESET. In data mode the stop command sets idle at once instead.
            e->cmd_parameter_buffer[0] = 3;
            cmd_HALT(e);
        } else if (type == V42VMI_EV_START_DATA) {
            cmd_START_DATA(e);
            e->V42VMI_mode = V42VMI_MODE_DATA;
        }
        break;
    case V42VMI_MODE_DATA:
        if (e->responsePending) {
            if (released(e))
                e->V42VMI_mode = V42VMI_MODE_IDLE;
        } else if (type == V42VMI_EV_DISCONNECT) {
            cmd_STOP_LINK(e);
            e->V42VMI_mode = V42VMI_MODE_IDLE;
        } else if (type == V42VMI_EV_STOP_DATA) {
            cmd_STOP_DATA(e);
            e->V42VMI_mode = V42VMI_MODE_LINK_UP;
        }
        break;
    case V42VMI_MODE_ESTABLISHING:
        if (type == V42VMI_EV_DISCONNECT) {
            cmd_STOP_LINK(e);
            e->V42VMI_mode = V42VMI_MODE_IDLE;
        }
        if (e->responsePending) {
            if (e->V42VMI_response[0] == EC_RSP_LINK_STATUS) {
                report_link(e, e->V42VMI_response);
                e->V42VMI_mode = V42VMI_MODE_LINK_UP;
            } else if (e->V42VMI_response[0] == EC_RSP_RESET) {
                e->V42VMI_mode = V42VMI_MODE_IDLE; // the link could not be made
            }
            e->responsePending = 0;
        }
        // These passes come on top of the EC_PASSES below, so set-up gets more scheduler time per
        // call than the other modes.
        for (uint32_t i = 0; i < EC_SETUP_PASSES; ++i)
            scm_main(e);
        break;
    default:
        break;
    }
    for (uint32_t i = 0; i < EC_PASSES; ++i)
        scm_main(e);
}

// Runs submode 2, where no engine command is issued and no response awaited. A start request leads
// to establishing, and the next call moves on to link up whatever its event; from then on each
// call without a disconnect feeds frames to the framer.
void main_sync(EcEngine *e, uint32_t type)
{
    if (type == V42VMI_EV_RESET) {
        e->V42VMI_mode = V42VMI_MODE_IDLE;
        report_link(e, e->cmd_response_buffer);
        reconfigure(e, VMI_FRAMING_ASYNC);
    }
    switch (e->V42VMI_mode) {
    case V42VMI_MODE_IDLE:
        if (type == V42VMI_EV_START_LINK) {
            reconfigure(e, VMI_FRAMING_HDLC);
            e->V42VMI_mode = V42VMI_MODE_ESTABLISHING;
        }
        break;
    case V42VMI_MODE_ESTABLISHING:
        reconfigure(e, VMI_FRAMING_HDLC);
        e->V42VMI_mode = V42VMI_MODE_LINK_UP;
        break;
    case V42VMI_MODE_LINK_UP:
        if (type == V42VMI_EV_DISCONNECT) {
            e->V42VMI_mode = V42VMI_MODE_IDLE;
            break;
        }
        V42VMI_v80_submode_main(e);
        break;
    default:
        break;
    }
}

} // namespace

// There is a single response slot: a second response before main_engine has looked at the first
// replaces it.
void TCI_tx_response(EcEngine *e, const uint8_t *block)
{
    for (uint32_t i = 0; i < EC_RESPONSE_BYTES; ++i)
        e->V42VMI_response[i] = block[i];
    e->responsePending = 1;
}

void set_ois(EcEngine *e)
{
    for (uint32_t i = 0; i < EC_DEFAULT_PARAMETERS; ++i)
        e->cmd_parameter_buffer[i] = e->cmd_parameter_buffer_defult[i];
    // Byte 7 is built from the configuration, replacing its default: the top bit is set when
    // config word 2 is zero, and the low byte of word 0 is merged in. Word 0 = 5 with word 2 = 0
    // gives 0x85.
    e->cmd_parameter_buffer[7] = e->v42vmi_config[2] == 0 ? 0x80 : 0;
    e->cmd_parameter_buffer[7] |= static_cast<uint8_t>(e->v42vmi_config[0]);
    // Has to stay last, as the sum covers the byte 7 just written.
    cmd_Checksum(e);
}

void cmd_Checksum(EcEngine *e)
{
    uint8_t sum = 0;
    for (uint32_t i = 0; i < EC_DEFAULT_PARAMETERS; ++i)
        sum = static_cast<uint8_t>(sum + e->cmd_parameter_buffer[i]);
    // The stored byte cancels the sum modulo 256: a sum of 0xF0 stores 0x10.
    e->cmd_parameter_buffer[25] = static_cast<uint8_t>(-sum);
}

// Returns 1 even when no framing instance could be made; the handle is then marked free and
// main_engine holds the mode at idle. The S-registers must already hold their values, since both
// the submode and the defaults are read from them here.
uint32_t V42VMI_create(EcEngine *e, uint32_t speed, uint32_t bits, uint32_t answerer,
                       uint32_t v44Config, uint32_t v44Period, uint32_t v44Threshold)
{
    EcModule *ec = e->ec;
    EcCounters &c = ec->counters;
    c.iTotalGoodBytes = c.iTotalBadBytes = c.iTotalGoodFrames = c.iTotalBadFrames = 0;
    uint32_t words[6] = {speed, bits, answerer, v44Config, v44Period, v44Threshold};
    for (int i = 0; i < 6; ++i)
        e->v42vmi_config[i] = words[i];
    ec->v42vmi_submode = 1;
    // All three registers must match to select submode 2. Without a host sreg gives -1 and submode
    // 1 stays.
    if (sreg(e, 129) == 6 && sreg(e, 130) == 0 && sreg(e, 131) == 8)
        ec->v42vmi_submode = 2;

    VmiHandle &h = ec->aVMIHandles[0];
    h.instance =
        VMI_create(ec, h.instance, ec->v42vmi_submode == 2 ? &kSyncFraming : &kEngineFraming);
    if (h.instance) {
        h.instance->fcs = ec->v42vmi_submode == 1;
        h.state = VMI_HANDLE_BOTH;
        h.bits = bits;
    } else {
        h.state = VMI_HANDLE_FREE;
        h.bits = 0;
    }

    // The order matters: set_ois copies the defaults that this call has just read.
    read_defult_ois(e);
    set_ois(e);
    e->fhud_failed = 0;
    TCI_sw_reset(e);
    e->V42VMI_mode = V42VMI_MODE_IDLE;
    if (ec->v42vmi_submode == 2)
        reconfigure(e, VMI_FRAMING_HDLC);
    InitV42CompressFunction(e, v44Config, v44Period, v44Threshold);
    return 1;
}

// Runs one step of the adapter and returns the mode, or V42VMI_RES_RENEGOTIATE in its place. A
// null config keeps the words from before.
uint32_t V42VMI_main(EcEngine *e, uint32_t type, const uint32_t *config)
{
    // The hang-up from the controller's task waits for the next call.
    if (type == V42VMI_EV_DISCONNECT && !e->hangupRequested) {
        e->hangupRequested = 1;
        return e->V42VMI_mode;
    }
    // The stored request replaces the event of this call. A disconnect followed by a start-data
    // event returns the unchanged mode the first time and runs as a disconnect the second time.
    if (e->hangupRequested) {
        e->hangupRequested = 0;
        type = V42VMI_EV_DISCONNECT;
    }
    EcModule *ec = e->ec;
    if (config) {
        for (int i = 0; i < 6; ++i)
            e->v42vmi_config[i] = config[i];
        // New words reach a running link through cmd_OIS. In the other modes the refreshed buffer
        // is enough, because main_engine calls set_ois again before it asks for a link.
        if (ec->v42vmi_submode == 1) {
            ec->aVMIHandles[0].bits = config[1];
            set_ois(e);
            if (e->V42VMI_mode == V42VMI_MODE_LINK_UP || e->V42VMI_mode == V42VMI_MODE_DATA)
                cmd_OIS(e);
        }
    }
    if (ec->v42vmi_submode == 1)
        main_engine(e, type);
    else
        main_sync(e, type);
    common_end_reports(e);
    // Asked for in link-up mode alone, so not during data. Just the return value changes; the
    // stored mode remains link up.
    if (ec->v42vmi_submode == 1 && e->V42VMI_mode == V42VMI_MODE_LINK_UP &&
        EAMustDecreaseRate(&ec->oErrorAnalyser)) {
        EAIgnoreErrors(&ec->oErrorAnalyser);
        return V42VMI_RES_RENEGOTIATE;
    }
    return e->V42VMI_mode;
}

void V42VMI_v80_submode_main(EcEngine *e)
{
    uint8_t frame[V80_DESCRIPTOR_BYTES];
    // Room is asked for again before each frame, because the frame pushed before may have used it
    // up.
    while (line(e) && free_words(e) > kSyncRoom) {
        uint32_t length = 0;
        if (!V80_V42VMI_bDTEDataAvailable(e->ec, frame, &length))
            break;
        if (length > sizeof frame)
            break;
        // A frame of length zero is skipped and the loop goes on to the next one.
        if (length)
            VMI_data_in(e->ec, line(e), frame, length);
    }
}

uint32_t V42VMI_getbits(EcEngine *e, uint32_t *symbols, uint32_t count, uint32_t handle)
{
    // A count equal to EC_MAX_TX_SYMBOLS is accepted here, while V42VMI_putbits needs a count
    // below EC_MAX_RX_SYMBOLS. A refused call returns 0.
    if (handle >= VMI_HANDLE_COUNT || count > EC_MAX_TX_SYMBOLS || !symbols)
        return 0;
    const VmiHandle &h = e->ec->aVMIHandles[handle];
    if (!h.instance)
        return 0;
    return VMI_symbols_pack(e->ec, h.instance, symbols, count, h.bits);
}

uint32_t V42VMI_putbits(EcEngine *e, const uint32_t *symbols, uint32_t count, uint32_t handle)
{
    if (handle >= VMI_HANDLE_COUNT || count >= EC_MAX_RX_SYMBOLS || !symbols)
        return 0;
    const VmiHandle &h = e->ec->aVMIHandles[handle];
    if (!h.instance)
        return 0;
    e->rxSymbols += count;
    return VMI_symbols_unpack(e->ec, h.instance, symbols, count, h.bits);
}

uint32_t V42VMI_delete(EcEngine *e)
{
    VmiHandle &h = e->ec->aVMIHandles[0];
    // Clearing the pointer makes a second call skip VMI_delete, and makes getbits and putbits
    // return 0.
    if (h.instance) {
        VMI_delete(e->ec, h.instance);
        h.instance = nullptr;
        h.state = VMI_HANDLE_FREE;
        h.bits = 0;
    }
    ClearV42CompressFunction(e);
    return 1;
}

void TCI_timer_10ms(EcEngine *e)
{
    ++e->TIM_10MS;
    // One hundred ticks make a second, so the inactivity counters run in seconds and the limits in
    // minutes: a limit of 5 is reached at 300. A limit of 0 turns that check off.
    if (++e->prescaler >= 100) {
        e->prescaler = 0;
        // While data is stopped the DTE counter is held at zero, so silence asked for by the
        // engine is not taken for inactivity.
        if (e->STATUS_BITS & EC_ST_DATA_STOPPED) {
            e->DTE_INAC_TIM = 0;
        } else {
            ++e->DTE_INAC_TIM;
            uint32_t limit = e->OISregisters[4] & 0x7F;
            if (limit && e->DTE_INAC_TIM >= 60 * limit)
                e->STATUS_BITS |= EC_ST_INACTIVITY;
        }
        ++e->DCE_INAC_TIM;
        uint32_t limit = e->OISregisters[3] & 0x07;
        if (limit && e->DCE_INAC_TIM >= 60 * limit)
            e->STATUS_BITS |= EC_ST_INACTIVITY;
    }
    EARegister10MSPeriod(&e->ec->oErrorAnalyser);
}

void CollectV42Statistics(EcEngine *e, uint32_t *record)
{
    if (!record)
        return;
    const uint8_t *b = e->cmd_response_buffer;
    record[EC_DIAG_CLEARED_1] = 0;
    record[EC_DIAG_CLEARED_2] = 0;
    uint32_t kind = (b[2] >> 4) & 7;
    uint32_t protocol = kind == 5 ? 1 : (kind == 3 || kind == 4) ? 2 : 0;
    record[EC_DIAG_PROTOCOL] = protocol;
    // Bits 5 and 6 give the size in steps of 64: a field of 2 means 192.
    record[EC_DIAG_MAX_INFO] = 64 * (((b[1] >> 5) & 3) + 1);
    if ((b[4] & 0xC0) == 0) {
        record[EC_DIAG_COMPRESSION] = 0;
    } else {
        record[EC_DIAG_COMPRESSION] = protocol == 2 ? 80 : 1;
        uint32_t code = (b[4] >> 3) & 7;
        // Code 2 gives 512 << 2 = 2048. Codes 6 and 7, and a link without compression, leave this
        // entry of the record as the caller had it.
        if (code <= 5)
            record[EC_DIAG_DICTIONARY] = 512u << code;
    }
    const EcCounters &c = e->ec->counters;
    record[EC_DIAG_GOOD_BYTES] = c.iTotalGoodBytes;
    record[EC_DIAG_BAD_BYTES] = c.iTotalBadBytes;
    record[EC_DIAG_FRAMES] = c.iTotalGoodFrames + c.iTotalBadFrames;
    record[EC_DIAG_BAD_FRAMES] = c.iTotalBadFrames;
}

uint32_t V42VMI_Get_Version(void)
{
    return EC_VERSION;
}

uint32_t V42VMIGetDetailedAsciiVersion(char *buffer, uint32_t size)
{
    if (!buffer || size < kVersionRoom)
        return 255;
    uint32_t n = 0;
    for (; kVersionText[n]; ++n)
        buffer[n] = kVersionText[n];
    // Two digits with a leading zero, so a version of 7 would read 07. The digits are right for
    // values below 100.
    buffer[n++] = static_cast<char>('0' + EC_VERSION / 10);
    buffer[n++] = static_cast<char>('0' + EC_VERSION % 10);
    buffer[n] = 0;
    return 0;
}

int32_t V42VMI_GetCompressionRatio(EcEngine *e)
{
    if (e->last_nb_out == 0)
        return 0;
    // Savings in percent against 1024 bytes: an output of 512 gives 50. Output larger than 1024
    // would be negative and is reported as 0.
    int32_t gain = (1024 - static_cast<int32_t>(e->last_nb_out)) * 100 / 1024;
    return gain < 0 ? 0 : gain;
}

// Reading clears the count, so each value covers the time since the last read and two readers
// would take frames from each other. The three getters after this one work the same way.
uint32_t V42VMI_GetTransmittedNumber(EcEngine *e)
{
    uint32_t n = e->transmitted_frames;
    e->transmitted_frames = 0;
    return n;
}

uint32_t V42VMI_GetRetransmittedNumber(EcEngine *e)
{
    uint32_t n = e->retransmitted_frames;
    e->retransmitted_frames = 0;
    return n;
}

uint32_t V42VMI_GetTxIdleFlagsNumber(EcEngine *e)
{
    uint32_t n = e->ec->counters.txIdleFlags;
    e->ec->counters.txIdleFlags = 0;
    return n;
}

uint32_t V42VMI_GetRxV14nonMark(EcEngine *e)
{
    uint32_t n = e->ec->counters.rxV14NonMark;
    e->ec->counters.rxV14NonMark = 0;
    return n;
}

// Returns the last byte read, or 0 when count is 0, so a caller that wants one register can use
// the result directly.
uint8_t V42ReadSRegData(EcEngine *e, uint32_t first, uint8_t *bytes, uint32_t count)
{
    uint8_t last = 0;
    for (uint32_t i = 0; i < count; ++i) {
        last = static_cast<uint8_t>(sreg(e, first + i));
        bytes[i] = last;
    }
    return last;
}

void V42WriteSRegData(EcEngine *e, uint32_t first, const uint8_t *bytes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        put_sreg(e, first + i, bytes[i]);
}
