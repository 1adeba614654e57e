// LAPM frames and link procedures: one pass moves DTE data into the
// transmit ring and received data to the DTE, handles the frames the line
// delivered, keeps the busy state, breaks, timers and loop test, and cuts
// I frames from the transmit ring within the window.
#include "errorcontrol/ec_engine.h"

#include "controller/os/sysdep.h"

namespace
{

const uint8_t kRR = 0x01, kRNR = 0x05, kREJ = 0x09, kSREJ = 0x0D;
const uint8_t kSABME = 0x6F, kDM = 0x0F, kUI = 0x03, kDISC = 0x43, kUA = 0x63, kFRMR = 0x87,
              kXID = 0xAF, kTEST = 0xE3;
const uint8_t kPF = 0x10;
const uint8_t kDuplicateSpan = 9;
const uint32_t kBusyFifoBytes = 384;
const uint32_t kFifoFrames = 3;
const uint8_t kSupervisoryRoom = 24; // overflow bytes used before one may go in
const uint8_t kUnnumberedRoom = 25;
const uint16_t kDefaultBreak = 30;

uint8_t seq(uint32_t x)
{
    return static_cast<uint8_t>(x & (LAPM_SEQUENCE - 1));
}

uint16_t tm_pos(uint32_t x)
{
    return static_cast<uint16_t>(x % LAPM_TM_BYTES);
}

uint16_t rr_pos(uint32_t x)
{
    return static_cast<uint16_t>(x % LAPM_RR_BYTES);
}

void start_t401(EcEngine *e)
{
    e->lapm.t401On = 1;
    e->lapm.t401Start = e->TIM_10MS;
}

void stop_t401(EcEngine *e)
{
    e->lapm.t401On = 0;
}

bool t401_out(const EcEngine *e)
{
    return e->lapm.t401On && e->TIM_10MS - e->lapm.t401Start > e->lapm.timer_t401_max;
}

void error_mark(EcEngine *e)
{
    bmr(e, EC_BMR_RX_BREAK) |= EC_RXBRK_RECOVERY;
}

void link_down(EcEngine *e)
{
    bmr(e, EC_BMR_LINK) |= EC_LINK_DOWN;
}

void build(EcEngine *e, uint8_t frame, uint8_t command, uint8_t pf)
{
    EcLapm &l = e->lapm;
    l.tx_frame_number = frame;
    l.cr_tx = command;
    l.pf_tx = pf;
}

// RR, or RNR while this side is busy.
void build_rr(EcEngine *e, uint8_t command, uint8_t pf)
{
    build(e, e->lapm.own_busy ? LAPM_RNR : LAPM_RR, command, pf);
}

uint32_t unsent(const EcEngine *e)
{
    return e->TM_CNT - e->lapm.tm_cnt_temp;
}

// A frame onto the line; short control frames that find no room wait in
// the overflow ring, everything else is not sent (timers recover it).
void send_bytes(EcEngine *e, const uint8_t *frame, uint32_t n)
{
    EcLapm &l = e->lapm;
    if (l.overflow_cnt == 0) {
        uint8_t *dst;
        uint32_t room = dce_set_tx_data(e, &dst);
        if (room >= n) {
            sysdep_memcpy(dst, frame, n);
            dce_tx_data_done(e, n);
            return;
        }
    }
    uint8_t limit = n == 3 ? kSupervisoryRoom : n == 2 ? kUnnumberedRoom : 0;
    if (!limit || l.overflow_cnt > limit)
        return;
    uint8_t bytes[4] = {static_cast<uint8_t>(n), frame[0], frame[1],
                        static_cast<uint8_t>(n == 3 ? frame[2] : 0)};
    for (uint32_t i = 0; i <= n; ++i) {
        l.overflow[l.overflowWrite] = bytes[i];
        l.overflowWrite = static_cast<uint8_t>((l.overflowWrite + 1) % LAPM_OVERFLOW_BYTES);
    }
    l.overflow_cnt = static_cast<uint8_t>(l.overflow_cnt + n + 1);
}

void tm_copy_out(const EcLapm &l, uint32_t from, uint8_t *dst, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        dst[i] = l.TM_BUFFER_ARRAY[tm_pos(from + i)];
}

// Re-establishment with SABME, unless one or a break is already pending.
void establishment_procedure(EcEngine *e)
{
    EcLapm &l = e->lapm;
    if (l.sabme_sent || l.break_or_sabme_sent)
        return;
    build(e, LAPM_SABME, 1, 1);
    start_t401(e);
    l.destructive = 1;
    l.sabme_sent = 1;
}

void remote_error_recovery(EcEngine *e)
{
    establishment_procedure(e);
    error_mark(e);
    remote_err(e);
}

// After N(R) moved (and not remote busy): T401 runs only while frames
// remain unacknowledged.
void nr_timers(EcEngine *e)
{
    EcLapm &l = e->lapm;
    if (l.remote_busy || !l.nr_changed)
        return;
    stop_t401(e);
    l.timer_recovery_condition = 0;
    if (l.vs != l.va)
        start_t401(e);
}

void rr_append(EcEngine *e, const uint8_t *data, uint32_t n)
{
    EcLapm &l = e->lapm;
    for (uint32_t i = 0; i < n; ++i) {
        l.RR_BUFFER[e->RR_WRITE] = data[i];
        e->RR_WRITE = rr_pos(e->RR_WRITE + 1u);
    }
    l.RR_CNT = static_cast<uint16_t>(l.RR_CNT + n);
}

// Selective reject: the receive side's buffer of frames behind a gap.

uint16_t srej_pos(uint32_t x)
{
    return static_cast<uint16_t>(x % LAPM_SREJ_BYTES);
}

// A frame that would take the buffer past its room is dropped (T401
// polling recovers it).
void store_in_srej_buff(EcEngine *e, const uint8_t *data, uint32_t n)
{
    EcLapm &l = e->lapm;
    if (l.srej_buff_cntr + n > LAPM_SREJ_BYTES - LAPM_SREJ_ENTRY)
        return;
    uint8_t head[LAPM_SREJ_ENTRY] = {l.ns_rx, static_cast<uint8_t>(n >> 8),
                                     static_cast<uint8_t>(n)};
    for (uint32_t i = 0; i < LAPM_SREJ_ENTRY + n; ++i) {
        l.srej_buffer[l.srejWrite] = i < LAPM_SREJ_ENTRY ? head[i] : data[i - LAPM_SREJ_ENTRY];
        l.srejWrite = srej_pos(l.srejWrite + 1u);
    }
    l.srej_buff_cntr = static_cast<uint16_t>(l.srej_buff_cntr + LAPM_SREJ_ENTRY + n);
}

// Delivers the stored frames that follow V(R) without a gap; stops at the
// first one still missing a frame before it, which is asked for.
void pass_srej_buffer(EcEngine *e, uint8_t poll)
{
    EcLapm &l = e->lapm;
    bool gap = false;
    l.srej_condition = 0;
    while (l.srej_buff_cntr && l.RR_CNT <= LAPM_BUSY_ABOVE) {
        uint8_t ns = l.srej_buffer[l.srejRead];
        uint32_t n = static_cast<uint32_t>(l.srej_buffer[srej_pos(l.srejRead + 1u)]) << 8 |
                     l.srej_buffer[srej_pos(l.srejRead + 2u)];
        if (ns != l.vr && seq(ns - l.vr) < l.k_rx) {
            gap = true;
            break;
        }
        uint32_t from = srej_pos(l.srejRead + LAPM_SREJ_ENTRY);
        if (ns == l.vr) {
            if (n > LAPM_RR_BYTES - l.RR_CNT)
                break;
            for (uint32_t i = 0; i < n; ++i) {
                l.RR_BUFFER[e->RR_WRITE] = l.srej_buffer[srej_pos(from + i)];
                e->RR_WRITE = rr_pos(e->RR_WRITE + 1u);
            }
            l.RR_CNT = static_cast<uint16_t>(l.RR_CNT + n);
            l.vr = seq(l.vr + 1u);
        }
        l.srejRead = srej_pos(from + n);
        l.srej_buff_cntr = static_cast<uint16_t>(l.srej_buff_cntr - LAPM_SREJ_ENTRY - n);
    }
    if (gap) {
        l.srej_condition = 1;
        l.own_busy = 0;
        error_mark(e);
        remote_err(e);
        build(e, LAPM_SREJ, 1, 0);
        return;
    }
    if (l.own_busy)
        return;
    if (l.RR_CNT > LAPM_BUSY_ABOVE) {
        l.own_busy = 1;
        build(e, LAPM_RNR, 0, 0);
    } else if (poll) {
        build(e, LAPM_RR, 0, 1);
    } else if (!(unsent(e) && !l.remote_busy && seq(l.vs - l.va) < l.k_tx)) {
        build(e, LAPM_RR, 0, 0);
    }
}

// Handlers.

void info(EcEngine *e, const uint8_t *data, uint32_t n)
{
    EcLapm &l = e->lapm;
    if (l.destructive)
        return;
    uint8_t poll = l.cr_rx && l.pf_rx;
    if (l.own_busy) {
        if (l.s_rej)
            store_in_srej_buff(e, data, n);
        else
            l.recover_with_rej = 1;
        if (poll)
            build(e, LAPM_RNR, 0, 1);
    } else if (l.ns_rx == l.vr) {
        if (n > LAPM_RR_BYTES - l.RR_CNT)
            return; // no room: the peer sends it again
        l.vr = seq(l.vr + 1u);
        l.reject_condition = 0;
        rr_append(e, data, n);
        e->DCE_INAC_TIM = 0;
        if (l.RR_CNT > LAPM_BUSY_ABOVE) {
            l.own_busy = 1;
            build(e, LAPM_RNR, 0, l.pf_rx);
        } else if (l.srej_condition) {
            pass_srej_buffer(e, poll);
        } else if (poll) {
            build(e, LAPM_RR, 0, 1);
        } else if (unsent(e) == 0 || l.remote_busy) {
            build(e, LAPM_RR, 0, 0);
        }
    } else if (l.ns_rx < l.vr && l.vr - l.ns_rx <= kDuplicateSpan) {
        return; // a duplicate
    } else {
        remote_err(e);
        error_mark(e);
        if (l.reject_condition) {
            if (poll)
                build(e, LAPM_RR, 0, 1);
        } else if (l.s_rej) {
            if (l.srej_buff_cntr == 0) {
                l.srej_condition = 1;
                build(e, LAPM_SREJ, 1, 0);
            }
            store_in_srej_buff(e, data, n);
        } else {
            build(e, LAPM_REJ, poll ? 0 : 1, poll ? 1 : 0);
            l.reject_condition = 1;
        }
    }
    nr_timers(e);
}

// A poll scraps what selective reject kept: the answer's N(R) makes the
// peer send everything from V(R) again.
void answer_poll(EcEngine *e)
{
    EcLapm &l = e->lapm;
    if (l.cr_rx && l.pf_rx) {
        scrap_srej_buff(e);
        build_rr(e, 0, 1);
    }
}

// What RR and RNR share once remote busy is set: the answer to a poll,
// the end of timer recovery and the T401 handling.
void poll_and_recovery(EcEngine *e)
{
    EcLapm &l = e->lapm;
    answer_poll(e);
    if (!l.cr_rx && l.pf_rx && l.timer_recovery_condition) {
        l.vs = l.nr_rx;
        l.timer_recovery_condition = 0;
        stop_t401(e);
        if (l.vs != l.va && !l.remote_busy)
            start_t401(e);
        return;
    }
    if (!l.timer_recovery_condition)
        nr_timers(e);
}

void rr(EcEngine *e)
{
    e->lapm.remote_busy = 0;
    poll_and_recovery(e);
}

// Not while this side's destructive break waits for its acknowledgement.
void rnr(EcEngine *e)
{
    EcLapm &l = e->lapm;
    if (!(l.break_or_sabme_sent && l.breakDestructive))
        l.remote_busy = 1;
    poll_and_recovery(e);
}

void rej(EcEngine *e)
{
    EcLapm &l = e->lapm;
    if (!l.remote_busy) {
        error_mark(e);
        local_err(e);
    }
    l.remote_busy = 0;
    if (l.timer_recovery_condition) {
        if (!l.cr_rx && l.pf_rx) {
            l.vs = l.va = l.nr_rx;
            l.timer_recovery_condition = 0;
            stop_t401(e);
        } else {
            l.va = l.nr_rx;
        }
    } else {
        l.vs = l.va = l.nr_rx;
        stop_t401(e);
    }
    answer_poll(e);
}

// The peer asks for one frame again; the next I-frame slot sends it.
void srej(EcEngine *e)
{
    EcLapm &l = e->lapm;
    if (l.pf_rx || l.timer_recovery_condition)
        return;
    l.remote_busy = 0;
    l.vs_srej = l.nr_rx;
    l.srej_to_send = 1;
    start_t401(e);
}

void sabme(EcEngine *e)
{
    EcLapm &l = e->lapm;
    build(e, LAPM_UA, 0, l.pf_rx);
    reset(e);
    l.remote_busy = 0;
    l.lapm_established = 1;
    bmr(e, EC_BMR_LINK) |= EC_LINK_ESTABLISHED;
}

void ua(EcEngine *e)
{
    EcLapm &l = e->lapm;
    bool answer = !l.cr_rx && l.pf_rx;
    if (l.disc_sent && answer) {
        l.enter_disconnect = 1;
        stop_t401(e);
        link_down(e);
        return;
    }
    if (!l.sabme_sent && !(l.break_or_sabme_sent && l.breakDestructive))
        return; // nothing of ours it answers
    reset(e);
    l.lapm_established = 1;
    bmr(e, EC_BMR_LINK) |= EC_LINK_ESTABLISHED;
}

void dm(EcEngine *e)
{
    EcLapm &l = e->lapm;
    bool answer = !l.cr_rx && l.pf_rx;
    if (answer && l.sabme_sent) {
        l.enter_disconnect = 1;
        l.no_connect_possible = 1;
        stop_t401(e);
        link_down(e);
    } else if (answer && l.disc_sent) {
        l.enter_disconnect = 1;
        stop_t401(e);
        link_down(e);
    } else if (!l.pf_rx && !l.sabme_sent && !l.break_or_sabme_sent) {
        build(e, LAPM_SABME, 1, 1);
        start_t401(e);
        l.destructive = 1;
        l.sabme_sent = 1;
    }
}

void disc(EcEngine *e)
{
    EcLapm &l = e->lapm;
    build(e, LAPM_UA, 0, l.pf_rx);
    l.enter_disconnect = 1;
    stop_t401(e);
    link_down(e);
}

void frmr(EcEngine *e)
{
    build(e, LAPM_SABME, 1, 0);
    start_t401(e);
    e->lapm.sabme_sent = 1;
}

void ui(EcEngine *e, const uint8_t *data, uint32_t n)
{
    EcLapm &l = e->lapm;
    if (n < 1)
        return;
    uint8_t bit = data[0] >> 7;
    if (!(data[0] & 0x20)) {
        if (n < 3)
            return;
        if (bit == l.vrb) {
            l.vrb ^= 1;
            if (data[1] & 0x80) {
                l.destructive = 1;
                reset(e);
            }
            cmd_resp_to_host(e, EC_RSP_LINE_BREAK);
            if (data[1] & 0x40)
                dte_tx_brk(e);
            else
                buff_rx_EC_brk(e, data[2] ? data[2] : kDefaultBreak);
        }
        // A repeat (its acknowledgement was lost) is acknowledged again.
        l.txInfo[0] = static_cast<uint8_t>(0x60 + l.vrb * 128);
        l.txInfoLength = 1;
        build(e, LAPM_UI, 0, l.pf_rx);
        return;
    }
    if (l.break_or_sabme_sent && bit == ((l.vsb + 1) & 1)) {
        l.vsb = bit;
        l.break_or_sabme_sent = 0;
        stop_t401(e);
        if (l.vs != l.va)
            start_t401(e);
        if (l.breakDestructive) {
            l.breakDestructive = 0;
            reset(e);
        }
        l.destructive = 0;
    }
}

void test(EcEngine *e, const uint8_t *data, uint32_t n)
{
    EcLapm &l = e->lapm;
    if (l.cr_rx) {
        if (n > LAPM_MAX_N401)
            return;
        sysdep_memcpy(l.txInfo, data, n);
        l.txInfoLength = static_cast<uint16_t>(n);
        build(e, LAPM_TEST, 0, l.pf_rx);
        return;
    }
    if (!l.test_sent)
        return;
    l.test_sent = 0;
    bool good = n == l.testSize;
    for (uint32_t i = 0; good && i < n; ++i)
        good = data[i] == static_cast<uint8_t>(i + 1);
    if (good)
        test_good(e);
    else
        test_bad(e, 3);
}

// Frames of no known kind, and those not agreed, are ignored.
void unid(EcEngine *) {}

uint8_t decode_command(EcEngine *e, const uint8_t *f, uint32_t n)
{
    EcLapm &l = e->lapm;
    uint8_t c = f[1];
    if (!(c & 1)) {
        if (n < 3)
            return LAPM_NONE;
        l.ns_rx = c >> 1;
        l.nr_rx = f[2] >> 1;
        l.pf_rx = f[2] & 1;
        return LAPM_I;
    }
    if ((c & 3) == 1) {
        if (n < 3)
            return LAPM_NONE;
        l.nr_rx = f[2] >> 1;
        l.pf_rx = f[2] & 1;
        switch (c) {
        case kRR:
            return LAPM_RR;
        case kRNR:
            return LAPM_RNR;
        case kREJ:
            return LAPM_REJ;
        case kSREJ:
            return LAPM_SREJ;
        default:
            return LAPM_NONE;
        }
    }
    l.pf_rx = (c & kPF) ? 1 : 0;
    switch (c & ~kPF) {
    case kSABME:
        return LAPM_SABME;
    case kDM:
        return LAPM_DM;
    case kUI:
        return LAPM_UI;
    case kDISC:
        return LAPM_DISC;
    case kUA:
        return LAPM_UA;
    case kFRMR:
        return LAPM_FRMR;
    case kXID:
        return LAPM_XID;
    case kTEST:
        return LAPM_TEST;
    default:
        return LAPM_NONE;
    }
}

// N(R) of I and supervisory frames: valid from V(A) to V(S).
void fn_manager(EcEngine *e, uint8_t code)
{
    EcLapm &l = e->lapm;
    l.t403On = 0;
    l.nr_changed = 0;
    l.skipHandler = 0;
    if (code < LAPM_I || code > LAPM_SREJ)
        return;
    uint32_t span = seq(l.vs - l.va);
    uint32_t at = seq(l.nr_rx - l.va);
    bool valid = at <= span && !(code == LAPM_SREJ && l.nr_rx == l.vs);
    if (!valid) {
        l.skipHandler = 1;
        remote_error_recovery(e);
        return;
    }
    if (code == LAPM_SREJ)
        return;
    l.nr_changed = l.nr_rx != l.va;
    l.va = l.nr_rx;
}

void v42_execute_command(EcEngine *e, uint8_t code, const uint8_t *f, uint32_t n)
{
    EcLapm &l = e->lapm;
    const uint8_t *data = f + 3;
    uint32_t dataLength = n >= 3 ? n - 3 : 0;
    switch (code) {
    case LAPM_I:
        info(e, data, dataLength);
        break;
    case LAPM_RR:
        rr(e);
        break;
    case LAPM_RNR:
        rnr(e);
        break;
    case LAPM_REJ:
        rej(e);
        break;
    case LAPM_SABME:
        sabme(e);
        break;
    case LAPM_DM:
        dm(e);
        break;
    case LAPM_UI:
        ui(e, f + 2, n - 2);
        break;
    case LAPM_DISC:
        disc(e);
        break;
    case LAPM_UA:
        ua(e);
        break;
    case LAPM_FRMR:
        frmr(e);
        break;
    case LAPM_XID:
        // A response only answers an XID of ours still waiting for one.
        if (l.cr_rx || l.xid_sent)
            xid(e, f + 1, n - 1);
        break;
    case LAPM_SREJ:
        if (l.s_rej)
            srej(e);
        else
            unid(e);
        break;
    case LAPM_TEST:
        test(e, f + 2, n - 2);
        break;
    default:
        unid(e);
        break;
    }
}

void pass_dte_to_TM(EcEngine *e)
{
    EcLapm &l = e->lapm;
    for (int chunk = 0; chunk < 2; ++chunk) {
        uint8_t *src;
        uint32_t n;
        if (!dte_get_rx_data(e, &src, &n))
            break;
        if (e->TM_CNT + n >= LAPM_TM_BYTES)
            break;
        for (uint32_t i = 0; i < n; ++i) {
            l.TM_BUFFER_ARRAY[l.TM_WRITE] = src[i];
            l.TM_WRITE = tm_pos(l.TM_WRITE + 1u);
        }
        l.tm_cnt_shadow += n;
        e->TM_CNT = l.tm_cnt_shadow;
        dte_rx_data_done(e);
        e->DTE_INAC_TIM = 0;
    }
}

void signal_break(EcEngine *e)
{
    get_EC_brk_length(e, nullptr);
    dte_tx_brk(e);
}

} // namespace

void pass_RR_to_dte(EcEngine *e)
{
    EcLapm &l = e->lapm;
    bool breakWaiting = bmr(e, EC_BMR_RX_BREAK) & EC_RXBRK_WAITING;
    if (breakWaiting && e->RxBreakPointer[0] == l.RR_READ) {
        signal_break(e);
        return;
    }
    if (l.RR_CNT == 0)
        return;
    uint8_t *dst;
    uint32_t n = dte_set_tx_data(e, &dst);
    if (n > l.RR_CNT)
        n = l.RR_CNT;
    if (n > LAPM_TO_DTE_PER_PASS)
        n = LAPM_TO_DTE_PER_PASS;
    if (breakWaiting) {
        uint32_t toBreak = rr_pos(e->RxBreakPointer[0] + LAPM_RR_BYTES - l.RR_READ);
        if (n > toBreak)
            n = toBreak;
    }
    if (n == 0)
        return;
    for (uint32_t i = 0; i < n; ++i) {
        dst[i] = l.RR_BUFFER[l.RR_READ];
        l.RR_READ = rr_pos(l.RR_READ + 1u);
    }
    l.RR_CNT = static_cast<uint16_t>(l.RR_CNT - n);
    dte_tx_data_done(e, n);
    if (breakWaiting && e->RxBreakPointer[0] == l.RR_READ)
        signal_break(e);
}

namespace
{

void rx_flow_control(EcEngine *e)
{
    EcLapm &l = e->lapm;
    l.tx_frame_number = LAPM_NONE;
    l.tr_full = 0;
    if (!l.own_busy || l.srej_condition || l.RR_CNT >= LAPM_BUSY_END_BELOW)
        return;
    if (l.srej_buff_cntr) {
        pass_srej_buffer(e, 0);
        return;
    }
    l.own_busy = 0;
    if (l.recover_with_rej && !l.reject_condition) {
        l.recover_with_rej = 0;
        scrap_srej_buff(e);
        l.reject_condition = 1;
        build(e, LAPM_REJ, 1, 0);
    } else {
        l.recover_with_rej = 0;
        build(e, LAPM_RR, 1, 0);
    }
}

void send_break(EcEngine *e)
{
    EcLapm &l = e->lapm;
    for (uint32_t i = 0; i < 3; ++i)
        l.txInfo[i] = l.breakInfo[i];
    l.txInfoLength = 3;
    build(e, LAPM_UI, 1, 0);
}

void break_control(EcEngine *e)
{
    EcLapm &l = e->lapm;
    if (!(bmr(e, EC_BMR_BREAK) & EC_BREAK_TO_SEND) || l.sabme_sent || l.break_or_sabme_sent)
        return;
    uint8_t kind = e->OISregisters[1] & 0x06;
    if (kind == 4 && e->TM_CNT)
        return; // after the data already queued
    uint8_t *dst;
    if (dce_set_tx_data(e, &dst) < 5)
        return;
    uint16_t length = TCI_get_dte_brk(e);
    l.breakInfo[0] = static_cast<uint8_t>(0x40 + l.vsb * 128);
    l.breakInfo[1] = kind == 0 ? 0xC0 : kind == 2 ? 0x40 : 0x00;
    l.breakInfo[2] = static_cast<uint8_t>(length > 255 ? 255 : length);
    l.break_or_sabme_sent = 1;
    l.breakDestructive = kind == 0;
    send_break(e);
    if (kind == 0) {
        l.destructive = 1;
        l.tr_full = 1;
    }
    start_t401(e); // a lost acknowledgement is asked for again
}

// Counts a T401 expiry: the first one enters timer recovery.  True when
// the retransmission limit is reached.
bool count_expiry(EcEngine *e)
{
    EcLapm &l = e->lapm;
    if (!l.timer_recovery_condition) {
        l.timer_recovery_condition = 1;
        l.retransmissions = 0;
    } else if (l.retransmissions < 255) {
        ++l.retransmissions;
    }
    return l.n400 && l.retransmissions >= l.n400;
}

void manager(EcEngine *e)
{
    EcLapm &l = e->lapm;
    while (l.previous_va != l.va) {
        uint16_t n = l.tm_frame_length[l.previous_va];
        e->TM_CNT -= n;
        l.tm_cnt_temp -= n;
        l.tm_cnt_shadow -= n;
        l.TM_READ = tm_pos(l.TM_READ + n);
        l.tm_frame_length[l.previous_va] = 0;
        l.previous_va = seq(l.previous_va + 1u);
    }
    l.valid_tx = seq(l.vs - l.va) < l.k_tx;

    if (l.xid_sent || l.sabme_sent || l.disc_sent || l.break_or_sabme_sent) {
        if (!l.t401On)
            start_t401(e); // acknowledgements of I frames stopped it
        if (!t401_out(e))
            return;
        start_t401(e);
        if (count_expiry(e)) {
            link_down(e);
            e->STATUS_BITS |= EC_ST_EC_FAILED;
            return;
        }
        if (l.disc_sent)
            build(e, LAPM_DISC, 1, 1);
        else if (l.sabme_sent)
            build(e, LAPM_SABME, 1, 1);
        else if (l.xid_sent)
            build(e, LAPM_XID, 1, 1);
        else
            send_break(e);
    } else if (l.t401On) {
        l.t403On = 0;
        if (!t401_out(e))
            return;
        if (!l.timer_recovery_condition)
            l.srej_to_send = 0;
        if (count_expiry(e)) {
            remote_error_recovery(e);
            return;
        }
        start_t401(e);
        build_rr(e, 1, 1);
    } else if (l.xid_rec) {
        if (!l.t403On) {
            l.t403On = 1;
            l.t403Start = e->TIM_10MS;
        } else if (e->TIM_10MS - l.t403Start > l.timer_t401_max) {
            l.t403On = 0;
            l.timer_recovery_condition = 1;
            l.retransmissions = 0;
            start_t401(e);
            build_rr(e, 1, 1);
        }
    }
    if ((e->STATUS_BITS & EC_ST_DISCONNECT) && !l.disc_sent && l.tx_frame_number == LAPM_NONE) {
        build(e, LAPM_DISC, 1, 1);
        start_t401(e);
    }
}

void test_manager(EcEngine *e)
{
    EcLapm &l = e->lapm;
    if (l.test_sent && e->TIM_10MS - l.testStart > l.timer_t401_max) {
        l.test_sent = 0;
        test_bad(e, 2);
    }
    if (!(bmr(e, EC_BMR_LINK) & EC_LINK_LOOP_TEST))
        return;
    if (!l.loopb) {
        bmr(e, EC_BMR_LINK) &= static_cast<uint8_t>(~EC_LINK_LOOP_TEST);
        test_bad(e, 1);
        return;
    }
    uint8_t *dst;
    if (dce_set_tx_data(e, &dst) < l.testSize + 2u)
        return;
    bmr(e, EC_BMR_LINK) &= static_cast<uint8_t>(~EC_LINK_LOOP_TEST);
    for (uint32_t i = 0; i < l.testSize; ++i)
        l.txInfo[i] = static_cast<uint8_t>(i + 1);
    l.txInfoLength = l.testSize;
    build(e, LAPM_TEST, 1, 0);
    l.test_sent = 1;
    l.testStart = e->TIM_10MS;
    l.tr_full = 1;
}

void tx_flow_control(EcEngine *e)
{
    EcLapm &l = e->lapm;
    while (l.overflow_cnt) {
        uint8_t n = l.overflow[l.overflowRead];
        uint8_t *dst;
        if (dce_set_tx_data(e, &dst) < n)
            break;
        for (uint32_t i = 0; i < n; ++i)
            dst[i] = l.overflow[(l.overflowRead + 1 + i) % LAPM_OVERFLOW_BYTES];
        dce_tx_data_done(e, n);
        l.overflowRead = static_cast<uint8_t>((l.overflowRead + n + 1) % LAPM_OVERFLOW_BYTES);
        l.overflow_cnt = static_cast<uint8_t>(l.overflow_cnt - n - 1);
    }
    uint32_t frames = dce_get_amount_of_frames(e);
    if (l.overflow_cnt || l.destructive || (frames && l.RR_CNT >= kBusyFifoBytes) ||
        frames > kFifoFrames)
        l.tr_full = 1;
}

void count_retransmission(EcEngine *e)
{
    if (e->transmitted_frames < 4095 && e->retransmitted_frames < 4095)
        ++e->retransmitted_frames;
}

// The frame the peer asked for by SREJ, once, from the transmit ring.
void re_transmit_srej(EcEngine *e)
{
    EcLapm &l = e->lapm;
    uint16_t n = l.tm_frame_length[l.vs_srej];
    uint8_t *dst;
    if (n && dce_set_tx_data(e, &dst) < n + 3u)
        return; // no room yet: a later pass
    l.srej_to_send = 0;
    if (!n)
        return; // acknowledged meanwhile
    dst[0] = lapm_address(e, 1);
    dst[1] = static_cast<uint8_t>(l.vs_srej << 1);
    dst[2] = static_cast<uint8_t>(l.vr << 1);
    tm_copy_out(l, l.tm_frame_address[l.vs_srej], dst + 3, n);
    dce_tx_data_done(e, n + 3u);
    count_retransmission(e);
}

void tx_information(EcEngine *e)
{
    EcLapm &l = e->lapm;
    if (!l.xid_rec || l.sabme_sent || l.break_or_sabme_sent || l.destructive || l.tr_full)
        return;
    if (l.srej_to_send) {
        re_transmit_srej(e);
        return;
    }
    if (seq(l.vs - l.va) >= l.k_tx || l.timer_recovery_condition || l.remote_busy)
        return;
    uint8_t *dst;
    uint32_t room = dce_set_tx_data(e, &dst);
    if (room < 3)
        return;
    uint32_t from, n;
    if (l.tm_frame_length[l.vs]) {
        from = l.tm_frame_address[l.vs];
        n = l.tm_frame_length[l.vs];
        if (room < n + 3)
            return;
        count_retransmission(e);
    } else {
        uint32_t left = unsent(e);
        if (left == 0)
            return;
        if (left < l.n401_tx + 3u) {
            // More may come: the DTE's data (unless a waiting break holds
            // them back) or a later pass while the line still has frames.
            uint8_t *p;
            uint32_t offered;
            bool dteMore =
                !(bmr(e, EC_BMR_BREAK) & EC_BREAK_TO_SEND) && dte_get_rx_data(e, &p, &offered);
            if (dteMore || dce_get_amount_of_frames(e))
                return;
        }
        n = left < l.n401_tx ? left : l.n401_tx;
        if (n + 3 > room)
            n = room - 3;
        if (n == 0)
            return;
        from = l.tm_read_temp;
        l.tm_frame_address[l.vs] = l.tm_read_temp;
        l.tm_frame_length[l.vs] = static_cast<uint16_t>(n);
        l.tm_read_temp = tm_pos(l.tm_read_temp + n);
        l.tm_cnt_temp += n;
        if (e->transmitted_frames < 4095 && e->retransmitted_frames < 4095)
            ++e->transmitted_frames;
    }
    dst[0] = lapm_address(e, 1);
    dst[1] = static_cast<uint8_t>(l.vs << 1);
    dst[2] = static_cast<uint8_t>(l.vr << 1);
    tm_copy_out(l, from, dst + 3, n);
    dce_tx_data_done(e, n + 3);
    if (!l.t401On)
        start_t401(e);
    l.vs = seq(l.vs + 1u);
}

// The frame to send next, after its address octet in `f`; each answers
// the frame's length.
uint32_t tx_supervisory(EcEngine *e, uint8_t *f, uint8_t pf)
{
    EcLapm &l = e->lapm;
    static const uint8_t kControl[] = {kRR, kRNR, kREJ, kSREJ};
    f[1] = kControl[l.tx_frame_number - LAPM_RR];
    f[2] = static_cast<uint8_t>((l.vr << 1) | pf);
    return 3;
}

uint32_t tx_unnumbered(EcEngine *e, uint8_t *f, uint8_t pf)
{
    EcLapm &l = e->lapm;
    static const uint8_t kControl[] = {kSABME, kDM, 0, kDISC, kUA, kFRMR};
    f[1] = static_cast<uint8_t>(kControl[l.tx_frame_number - LAPM_SABME] | (pf << 4));
    if (l.tx_frame_number == LAPM_SABME)
        l.sabme_sent = 1;
    if (l.tx_frame_number == LAPM_DISC)
        l.disc_sent = 1;
    return 2;
}

// UI and TEST carry the information field built for them.
uint32_t with_info(EcEngine *e, uint8_t *f, uint8_t control)
{
    EcLapm &l = e->lapm;
    f[1] = control;
    sysdep_memcpy(f + 2, l.txInfo, l.txInfoLength);
    return 2u + l.txInfoLength;
}

uint32_t tx_ui(EcEngine *e, uint8_t *f, uint8_t pf)
{
    return with_info(e, f, static_cast<uint8_t>(kUI | (pf << 4)));
}

uint32_t tx_test(EcEngine *e, uint8_t *f, uint8_t pf)
{
    return with_info(e, f, static_cast<uint8_t>(kTEST | (pf << 4)));
}

} // namespace

uint8_t lapm_address(const EcEngine *e, uint8_t command)
{
    bool originator = e->estab.ans_org != 0;
    return (command != 0) == originator ? 0x03 : 0x01;
}

void transmit_frame(EcEngine *e)
{
    EcLapm &l = e->lapm;
    uint8_t f[LAPM_MAX_N401 + 8];
    l.tx_address = lapm_address(e, l.cr_tx);
    f[0] = l.tx_address;
    uint8_t pf = l.pf_tx ? 1 : 0;
    uint32_t n = 0;
    switch (l.tx_frame_number) {
    case LAPM_RR:
    case LAPM_RNR:
    case LAPM_REJ:
    case LAPM_SREJ:
        n = tx_supervisory(e, f, pf);
        break;
    case LAPM_SABME:
    case LAPM_DM:
    case LAPM_DISC:
    case LAPM_UA:
    case LAPM_FRMR:
        n = tx_unnumbered(e, f, pf);
        break;
    case LAPM_UI:
        n = tx_ui(e, f, pf);
        break;
    case LAPM_TEST:
        n = tx_test(e, f, pf);
        break;
    case LAPM_XID:
        n = tx_xid(e, f);
        break;
    default:
        break;
    }
    // The control octet that went out with the frame.
    l.tx_code_number = n >= 2 ? f[1] : 0;
    if (n)
        send_bytes(e, f, n);
    if (l.tx_frame_number == LAPM_XID && l.xid_rec && l.V42crc)
        change_to_32_crc(e);
    l.tx_frame_number = LAPM_NONE;
}

void scrap_srej_buff(EcEngine *e)
{
    EcLapm &l = e->lapm;
    l.srejRead = l.srejWrite = l.srej_buff_cntr = 0;
    l.srej_condition = 0;
}

void setup_for_originate(EcEngine *e)
{
    EcLapm &l = e->lapm;
    build(e, LAPM_XID, 1, 1);
    l.xid_sent = 1;
    start_t401(e);
}

void reset(EcEngine *e)
{
    EcLapm &l = e->lapm;
    if (l.destructive) {
        dte_clr_rx_buff(e);
        dte_clr_tx_buff(e);
    }
    l.TM_WRITE = l.TM_READ = l.tm_read_temp = 0;
    l.tm_cnt_temp = l.tm_cnt_shadow = 0;
    e->TM_CNT = 0;
    sysdep_memset(l.tm_frame_length, 0, sizeof l.tm_frame_length);
    sysdep_memset(l.tm_frame_address, 0, sizeof l.tm_frame_address);
    l.RR_READ = l.RR_CNT = 0;
    e->RR_WRITE = 0;
    sysdep_memset(e->RxBreakLength, 0, sizeof e->RxBreakLength);
    sysdep_memset(e->RxBreakPointer, 0, sizeof e->RxBreakPointer);
    bmr(e, EC_BMR_RX_BREAK) &= static_cast<uint8_t>(~EC_RXBRK_WAITING);
    l.vs = l.va = l.vr = l.previous_va = 0;
    l.own_busy = l.remote_busy = l.reject_condition = l.recover_with_rej = 0;
    l.timer_recovery_condition = l.test_sent = 0;
    l.retransmissions = 0;
    l.sabme_sent = l.break_or_sabme_sent = l.breakDestructive = 0;
    l.destructive = 0;
    l.t401On = l.t403On = 0;
    e->transmitted_frames = e->retransmitted_frames = 0;
    l.overflow_cnt = l.overflowRead = l.overflowWrite = 0;
    scrap_srej_buff(e);
    l.srej_to_send = 0;
    if (e->v44.info.active)
        V44_Create(e);
    else if (l.bis_accept)
        raz(e, l.p0, l.p1, l.p2);
}

void lapm_receive_frame(EcEngine *e, const uint8_t *f, uint32_t n)
{
    EcLapm &l = e->lapm;
    if (n < 2 || !(f[0] & 1))
        return; // short, or a two-octet address
    l.cr_rx = ((f[0] >> 1) & 1) ^ (e->estab.ans_org ? 1 : 0);
    uint8_t code = decode_command(e, f, n);
    if (code == LAPM_NONE || (!l.xid_rec && code != LAPM_XID))
        return;
    fn_manager(e, code);
    transmit_frame(e);
    if (l.skipHandler)
        return;
    v42_execute_command(e, code, f, n);
    transmit_frame(e);
}

void v42_empty_rx(EcEngine *e)
{
    EcLapm &l = e->lapm;
    while (!l.enter_disconnect) {
        uint8_t *f;
        uint32_t n;
        uint32_t empty = dce_get_rx_data(e, &f, &n);
        if (!f)
            break;
        if (!empty)
            lapm_receive_frame(e, f, n);
        dce_rx_data_done(e);
    }
}

void v42(EcEngine *e)
{
    EcLapm &l = e->lapm;
    if (!l.started) {
        l.started = 1;
        if (e->estab.ans_org) {
            setup_for_originate(e);
            transmit_frame(e);
        }
        return;
    }
    if (l.lapm_established) {
        // A compressed direction is moved by the compressor.
        uint8_t compressed = compressed_directions(e);
        if (!(compressed & 2))
            pass_RR_to_dte(e);
        if (!(compressed & 1) && !(bmr(e, EC_BMR_BREAK) & EC_BREAK_TO_SEND))
            pass_dte_to_TM(e);
    }
    v42_empty_rx(e);
    rx_flow_control(e);
    transmit_frame(e);
    break_control(e);
    transmit_frame(e);
    manager(e);
    transmit_frame(e);
    test_manager(e);
    transmit_frame(e);
    tx_flow_control(e);
    tx_information(e);
}
