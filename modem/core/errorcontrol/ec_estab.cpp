// Establishment of an error-controlled link: the detection phase with its
// asynchronous patterns, the choice between LAPM, Annex A and a link
// without error control, the switch of the line to HDLC, and the data
// received during detection, kept for the DTE.
#include "errorcontrol/ec_engine.h"

#include "controller/os/sysdep.h"

namespace
{

enum EstabPhase : uint8_t {
    ES_START = 0,
    ES_SHORT_WAIT = 1,
    ES_DETECTION = 2,
    ES_WAIT_FLAGS = 3,
    ES_SEND_FLAGS = 4,
    ES_LAPM_SETUP = 5,
    ES_MNP_START = 6,
    ES_MNP_SETUP = 7,
    ES_MNP_DRAIN = 8,
    ES_MNP_FINAL = 9,
};

enum Detected : uint8_t {
    DET_NONE = 0,
    DET_ODP = 1,
    DET_ADP_LAPM = 2,
    DET_ADP_NO_EC = 3,
    DET_MNP = 4,
    DET_FLAGS = 5,
};

const uint8_t kDc1 = 0x11;
const uint8_t kDc1Odd = 0x91;
const uint32_t kNoLimit = 0xFFFFFFFFu;
const int32_t kLapmSetupTicks = 1200;
const int32_t kFlagTicks = 20;
const int32_t kShortWaitTicks = 10;
const int32_t kAnswerWaitTicks = 100;
const int32_t kAnswerDetectionTicks = 500;
const int32_t kMnpSetupTicks = 12000;
const int32_t kMnpDrainTicks = 50;
const uint8_t kAdpCharacters = 21; // more than this ends the answer
const uint8_t kMnpPatternCharacters = 10;
const uint16_t kKeepLimitShort = 129;
const uint16_t kKeepLimitLong = 4000;
const uint32_t kPatternAhead = 40; // characters of 18 bits: 720 bits

uint16_t kept_count(const EcEngine *e)
{
    return static_cast<uint16_t>(e->common_buffer[0] | (e->common_buffer[1] << 8));
}

void set_kept_count(EcEngine *e, uint16_t n)
{
    e->common_buffer[0] = static_cast<uint8_t>(n);
    e->common_buffer[1] = static_cast<uint8_t>(n >> 8);
}

uint32_t detection_ticks(const EcEngine *e)
{
    return static_cast<uint32_t>(e->OISregisters[3] >> 3) * 5;
}

void set_timer(EcEngine *e, int32_t ticks)
{
    setup_timer(e, &e->connect_timer, ticks);
}

bool expired(const EcEngine *e)
{
    return timer_expired(e, e->connect_timer);
}

void lapm_mode(EcEngine *e)
{
    bmr(e, EC_BMR_LINK) =
        static_cast<uint8_t>((bmr(e, EC_BMR_LINK) & ~EC_LINK_DETECTION) | EC_LINK_LAPM);
}

void to_lapm_setup(EcEngine *e)
{
    lapm_mode(e);
    set_timer(e, kLapmSetupTicks);
    set_dce_in_hdlc_mode(e);
    e->estab.ec_estab_phase = ES_LAPM_SETUP;
}

void to_mnp_start(EcEngine *e)
{
    bmr(e, EC_BMR_LINK) = 0;
    set_timer(e, 0);
    e->estab.ec_estab_phase = ES_MNP_START;
}

bool mnp_frame_seen(const EcEngine *e)
{
    return e->BMRregisters[EC_BMR_MODE] & EC_MODE_MNP_FRAME_SEEN;
}

// Sends one character while fewer than a block's worth at the highest
// line rate are queued, so the pattern's characters follow each other
// with only their eight marks between them.
bool send_char(EcEngine *e, uint8_t c)
{
    uint8_t *dst;
    uint32_t room = dce_set_tx_data(e, &dst);
    if (room == 0 || e->interface_data.emptyWords - room >= kPatternAhead)
        return false;
    dst[0] = c;
    dce_tx_data_done(e, 1);
    return true;
}

// The answer pattern: "E" "C" with error control requested (after the MNP
// pattern when option 10 bit 4 asks for it), else "E" NUL.
void send_adp(EcEngine *e)
{
    EcEstab &s = e->estab;
    if (!(e->REQ_LINK & EC_REQ_EC)) {
        tx_v42_detection_char(e, 0x00, 'E');
        return;
    }
    if ((e->OISregisters[10] & 0x10) && !s.mdp_sent) {
        if (send_char(e, (s.mdp_cnt & 1) ? 'M' : 'E') && ++s.mdp_cnt >= kMnpPatternCharacters)
            s.mdp_sent = 1;
        return;
    }
    tx_v42_detection_char(e, 'C', 'E');
}

// The transmitter has sent everything written to it: it found the FIFO
// empty since the last write.
bool line_sent(EcEngine *e)
{
    VmiStatus st = {};
    VmiInstance *inst = e->ec->aVMIHandles[0].instance;
    return !inst || (VMI_status(e->ec, inst, &st) > 0 && st.txDry);
}

// Keeps what the line delivered during detection and no pass has read
// yet (the chunk being read and those behind it), before the line's new
// setting clears the receive buffer; DC1 is left out until the fallback
// condition was seen.
void keep_unread_data(EcEngine *e, bool dropDc1)
{
    EcEstab &s = e->estab;
    if (e->interface_data.code != EC_IF_CHARACTERS || mnp_frame_seen(e))
        return;
    for (uint32_t chunks = 0; chunks < 4; ++chunks) {
        uint8_t *data = s.async_in_pntr;
        uint32_t n = s.async_in_cntr;
        if (!s.chunkHeld)
            dce_get_rx_data(e, &data, &n);
        if (n == 0)
            break;
        for (uint32_t i = 0; i < n; ++i)
            if (!dropDc1 || (data[i] & 0x7F) != kDc1)
                user_send_buff_data(e, data + i, 1);
        dce_rx_data_done(e);
        s.chunkHeld = 0;
    }
}

} // namespace

void user_send_buff_data(EcEngine *e, const uint8_t *bytes, uint32_t count)
{
    uint16_t n = kept_count(e);
    for (uint32_t i = 0; i < count && n < EC_COMMON_BUFFER_BYTES - 2; ++i)
        e->common_buffer[2 + n++] = bytes[i];
    set_kept_count(e, n);
}

// The scan for the fallback condition ends at the byte that sets it; the
// bytes after it in the same chunk are kept too (DC1 as well: they are
// the peer's data), so the DTE gets them in order after the fallback.
void fb_char_buff_data(EcEngine *e)
{
    EcEstab &s = e->estab;
    uint8_t o1 = e->OISregisters[1];
    if (mnp_frame_seen(e) || !(o1 & 0xC0) || (bmr(e, EC_BMR_BREAK) & EC_BREAK_FALLBACK_SEEN) ||
        !(e->REQ_LINK & EC_REQ_FALLBACK))
        return;
    uint16_t limit = (o1 & 0x40) ? kKeepLimitShort : kKeepLimitLong;
    uint8_t fb = e->OISregisters[2] & 0x7F;
    bool seen = false;
    for (uint32_t i = 0; i < s.async_in_cntr; ++i) {
        uint8_t c = s.async_in_pntr[i];
        if (!seen && (c & 0x7F) == kDc1)
            continue;
        user_send_buff_data(e, &c, 1);
        if (!seen && (((o1 & 0x80) && (c & 0x7F) == fb) || kept_count(e) > limit)) {
            bmr(e, EC_BMR_BREAK) |= EC_BREAK_FALLBACK_SEEN;
            seen = true;
        }
    }
}

void analyse_rx_data(EcEngine *e)
{
    fb_char_buff_data(e);
}

// As much of the kept data as the DTE has room for; the rest stays, in
// order, and the data passes send it before anything the line delivers
// later.
void send_buffered_data(EcEngine *e)
{
    uint16_t n = kept_count(e);
    uint16_t sent = 0;
    while (sent < n) {
        uint8_t *dst;
        uint32_t room = dte_set_tx_data(e, &dst);
        if (room == 0)
            break;
        uint32_t m = static_cast<uint32_t>(n - sent) < room ? n - sent : room;
        sysdep_memcpy(dst, e->common_buffer + 2 + sent, m);
        dte_tx_data_done(e, m);
        sent = static_cast<uint16_t>(sent + m);
    }
    uint16_t left = static_cast<uint16_t>(n - sent);
    for (uint16_t i = 0; i < left; ++i) // forward: the regions may overlap
        e->common_buffer[2 + i] = e->common_buffer[2 + sent + i];
    set_kept_count(e, left);
    e->estab.keptPending = left != 0;
}

void rec_odp_adp(EcEngine *e, uint8_t c)
{
    EcEstab &s = e->estab;
    uint8_t p = s.previous_char;
    uint8_t before = s.detect_cnt;
    bool hit = false;
    uint8_t found = DET_NONE;
    if (c == kDc1Odd && p == kDc1) {
        hit = true;
        if (before >= 4)
            found = DET_ODP;
    } else if (c == kDc1 && p == kDc1Odd) {
        hit = true;
    } else if (c == 'C' && p == 'E') {
        hit = true;
        if (before >= 2)
            found = DET_ADP_LAPM;
    } else if (c == 0x00 && p == 'E') {
        hit = true;
        if (before >= 4)
            found = DET_ADP_NO_EC;
    } else if (c == 'M' && p == 'E' && (e->OISregisters[10] & 0x30)) {
        hit = true;
        if (before >= 2)
            found = DET_MNP;
    } else if (c == 'E' && (p == 0x00 || p == 'C' || p == 'M')) {
        hit = true;
    } else if (c == 0x7E && p == 0x3F) {
        hit = true;
        if (before > 15)
            found = DET_FLAGS;
    } else if (c == 0x3F && p == 0x7E) {
        hit = true;
    }
    s.detect_cnt = hit ? static_cast<uint8_t>(before < 255 ? before + 1 : 255) : 0;
    s.previous_char = c;
    if (found != DET_NONE)
        s.char_detected = found;
}

void rx_v42_detection_char(EcEngine *e)
{
    EcEstab &s = e->estab;
    if (!s.chunkHeld) {
        uint8_t *data;
        uint32_t n;
        dce_get_rx_data(e, &data, &n);
        if (n == 0)
            return;
        s.chunkHeld = 1;
        s.async_in_pntr = s.async_in_pntr_bak = data;
        s.async_in_cntr = s.async_in_cntr_bak = static_cast<uint16_t>(n);
        return;
    }
    rec_odp_adp(e, *s.async_in_pntr_bak++);
    if (--s.async_in_cntr_bak)
        return;
    analyse_rx_data(e);
    if ((!s.ans_org && (e->REQ_LINK & EC_REQ_MNP)) || s.ec_estab_phase == ES_MNP_SETUP) {
        s.async_in_pntr_bak = s.async_in_pntr;
        s.async_in_cntr_bak = s.async_in_cntr;
        v42anexa(e);
    }
    dce_rx_data_done(e);
    s.chunkHeld = 0;
}

void tx_v42_detection_char(EcEngine *e, uint8_t odd, uint8_t even)
{
    EcEstab &s = e->estab;
    if (send_char(e, (s.countx & 1) ? odd : even))
        ++s.countx;
}

void set_dce_in_hdlc_mode(EcEngine *e)
{
    bmr(e, EC_BMR_MODE) |= EC_MODE_LINE_HDLC;
    configure_dce(e, EC_IF_HDLC);
    dce_clr_rx_buff(e);
    dce_clr_tx_buff(e);
    e->estab.chunkHeld = 0;
}

// The switch clears the FIFO and restarts the framers, so it waits for
// the frames already queued: while it is due the DCE side takes no new
// frame, and every establishment or data pass tries again; it is made on
// the first pass that finds the FIFO empty and the transmitter past the
// last frame (sending the flag that closes it, which the reconfiguration
// lets finish).  From then on frames go out and are checked with the
// 32-bit FCS.
void change_to_32_crc(EcEngine *e)
{
    EcEstab &s = e->estab;
    if (e->interface_data.code == EC_IF_HDLC_FCS32) {
        s.crc32Due = 0;
        return;
    }
    if (!dce_tx_buff_empty(e) || !line_sent(e)) {
        s.crc32Due = 1;
        return;
    }
    configure_dce(e, EC_IF_HDLC_FCS32);
    s.crc32Due = 0;
}

void send_hdlc_flags(EcEngine *e)
{
    if (expired(e)) {
        set_timer(e, kLapmSetupTicks);
        e->estab.ec_estab_phase = ES_LAPM_SETUP;
    }
}

void init_ec_estab(EcEngine *e)
{
    EcEstab &s = e->estab;
    bmr(e, EC_BMR_RX_BREAK) = 0;
    bmr(e, EC_BMR_BREAK) = 0;
    bmr(e, EC_BMR_LINK) = 0;
    bmr(e, EC_BMR_DIRECT) = 0;
    bmr(e, EC_BMR_MODE) = EC_MODE_FIRST_ATTEMPT;
    clear_EC_ram(e);
    sysdep_memset(&s, 0, sizeof s);
    s.option7 = e->OISregisters[7];
    s.ans_org = (e->REQ_LINK & EC_REQ_ORIGINATE) ? 1 : 0;
    set_kept_count(e, 0);

    if ((e->REQ_LINK & EC_REQ_EC) && !(e->REQ_LINK & EC_REQ_LAPM)) {
        if (e->REQ_LINK & EC_REQ_MNP) {
            set_timer(e, s.ans_org ? static_cast<int32_t>(detection_ticks(e)) : 0);
            s.ec_estab_phase = ES_MNP_START;
        }
        return;
    }
    init_v42_hand_shake(e);
    if (s.ans_org && !(e->REQ_LINK & (EC_REQ_MNP | EC_REQ_FALLBACK)) &&
        !(e->OISregisters[9] & 0x40)) {
        s.v42_call_no_ODP = 1;
        lapm_mode(e);
        set_dce_in_hdlc_mode(e);
        set_timer(e, kFlagTicks);
        s.ec_estab_phase = ES_SEND_FLAGS;
        return;
    }
    configure_dce(e, 100);
    bmr(e, EC_BMR_LINK) |= EC_LINK_DETECTION;
    if (detection_ticks(e) == 0)
        e->connect_timer = kNoLimit;
    else if (!s.ans_org && (e->REQ_LINK & EC_REQ_EC))
        set_timer(e, kAnswerDetectionTicks);
    else
        set_timer(e, static_cast<int32_t>(detection_ticks(e)));
    s.ec_estab_phase = ES_DETECTION;
}

void v42_detection_phase(EcEngine *e)
{
    EcEstab &s = e->estab;
    if (s.ans_org) {
        tx_v42_detection_char(e, kDc1Odd, kDc1);
        rx_v42_detection_char(e);
        switch (s.char_detected) {
        case DET_MNP:
            to_mnp_start(e);
            return;
        case DET_ADP_LAPM:
        case DET_FLAGS:
            lapm_mode(e);
            set_timer(e, kFlagTicks);
            set_dce_in_hdlc_mode(e);
            s.ec_estab_phase = ES_SEND_FLAGS;
            return;
        case DET_ADP_NO_EC:
            bmr(e, EC_BMR_LINK) |= EC_LINK_PEER_REFUSED;
            fallback(e);
            return;
        default:
            break;
        }
    } else {
        rx_v42_detection_char(e);
        if (mnp_frame_seen(e)) {
            to_mnp_start(e);
            return;
        }
        if (s.char_detected == DET_ODP)
            s.answering = 1;
        if (s.answering) {
            if (s.countx <= kAdpCharacters)
                send_adp(e);
            if (s.char_detected == DET_FLAGS ||
                (s.countx > kAdpCharacters && dce_tx_buff_empty(e))) {
                if (!(e->REQ_LINK & EC_REQ_EC)) {
                    fallback(e);
                } else if (s.char_detected == DET_FLAGS) {
                    to_lapm_setup(e);
                } else {
                    set_timer(e, kAnswerWaitTicks);
                    s.ec_estab_phase = ES_WAIT_FLAGS;
                }
                return;
            }
        }
    }
    if (!expired(e))
        return;
    if (e->REQ_LINK & EC_REQ_MNP) {
        if (s.ans_org)
            to_mnp_start(e);
        else
            fallback(e);
    } else if (e->REQ_LINK & (EC_REQ_FALLBACK | EC_REQ_DIRECT)) {
        fallback(e);
    } else {
        to_lapm_setup(e);
    }
}

void v42_establishment_phase(EcEngine *e)
{
    v42(e);
    if (e->scm_main_phase != EC_PH_ESTABLISHING)
        return;
    if (bmr(e, EC_BMR_LINK) & EC_LINK_DOWN) {
        bmr(e, EC_BMR_LINK) = 0;
        drop_the_link(e);
        return;
    }
    if (bmr(e, EC_BMR_LINK) & EC_LINK_ESTABLISHED) {
        link_made(e);
        return;
    }
    if (!(e->REQ_LINK & EC_REQ_ANSWER) && expired(e))
        drop_the_link(e);
}

void fallback(EcEngine *e)
{
    bool conditionSeen = bmr(e, EC_BMR_BREAK) & EC_BREAK_FALLBACK_SEEN;
    if (link_up(e))
        e->REQ_LINK |= EC_REQ_FALLBACK;
    bmr(e, EC_BMR_LINK) &= EC_LINK_PEER_REFUSED;
    bmr(e, EC_BMR_MODE) = 0;
    bmr(e, EC_BMR_BREAK) &= static_cast<uint8_t>(~EC_BREAK_FALLBACK_SEEN);
    if (!(e->REQ_LINK & (EC_REQ_FALLBACK | EC_REQ_DIRECT))) {
        e->scm_main_phase = EC_PH_RESET;
        return;
    }
    if (e->REQ_LINK & EC_REQ_DIRECT) {
        bmr(e, EC_BMR_DIRECT) |=
            (e->OISregisters[6] & 0x40) ? EC_DIRECT_VARIANT_A : EC_DIRECT_VARIANT_B;
    } else if (e->OISregisters[1] & 0x40) {
        keep_unread_data(e, !conditionSeen);
        send_buffered_data(e);
    }
    link_made(e);
}

void drop_the_link(EcEngine *e)
{
    if (link_up(e)) {
        fallback(e);
        return;
    }
    bmr(e, EC_BMR_LINK) &= EC_LINK_PEER_REFUSED;
    bmr(e, EC_BMR_MODE) = 0;
    bmr(e, EC_BMR_BREAK) &= static_cast<uint8_t>(~EC_BREAK_FALLBACK_SEEN);
    e->scm_main_phase = EC_PH_RESET;
}

void ec_estab(EcEngine *e)
{
    EcEstab &s = e->estab;
    if (e->STATUS_BITS & EC_ST_DISCONNECT) {
        e->STATUS_BITS &= static_cast<uint8_t>(~EC_ST_DISCONNECT);
        drop_the_link(e);
        return;
    }
    if (e->OISregisters[7] != s.option7) {
        s.option7 = e->OISregisters[7];
        s.ec_estab_phase = ES_START;
    }
    if (s.crc32Due)
        change_to_32_crc(e);
    switch (s.ec_estab_phase) {
    case ES_START:
        if ((e->REQ_LINK & (EC_REQ_ORIGINATE | EC_REQ_LAPM)) == (EC_REQ_ORIGINATE | EC_REQ_LAPM)) {
            set_timer(e, kShortWaitTicks);
            s.ec_estab_phase = ES_SHORT_WAIT;
        } else {
            init_ec_estab(e);
        }
        break;
    case ES_SHORT_WAIT:
        if (expired(e))
            init_ec_estab(e);
        break;
    case ES_DETECTION:
        v42_detection_phase(e);
        break;
    case ES_WAIT_FLAGS:
        rx_v42_detection_char(e);
        if (mnp_frame_seen(e)) {
            to_mnp_start(e);
        } else if (s.char_detected == DET_FLAGS || expired(e)) {
            to_lapm_setup(e);
        } else {
            tx_v42_detection_char(e, 'C', 'E');
        }
        break;
    case ES_SEND_FLAGS:
        send_hdlc_flags(e);
        break;
    case ES_LAPM_SETUP:
        v42_establishment_phase(e);
        break;
    case ES_MNP_START:
        if (!expired(e))
            break;
        dce_clr_tx_buff(e);
        configure_dce(e, 100);
        s.chunkHeld = 0;
        if (e->OISregisters[3] < 8)
            e->connect_timer = 0;
        else
            set_timer(e, kMnpSetupTicks);
        if (s.ans_org && !(e->REQ_LINK & EC_REQ_LAPM))
            dce_clr_rx_buff(e);
        s.chunkHeld = 0;
        s.ec_estab_phase = ES_MNP_SETUP;
        break;
    case ES_MNP_SETUP:
        rx_v42_detection_char(e);
        if (!s.chunkHeld)
            v42anexa(e);
        if (e->scm_main_phase != EC_PH_ESTABLISHING)
            return;
        if (!(bmr(e, EC_BMR_LINK) & EC_LINK_DOWN)) {
            if (ec_mnp_active(e))
                s.ec_estab_phase = ES_MNP_DRAIN;
            else if (expired(e) && !(e->REQ_LINK & EC_REQ_ANSWER))
                fallback(e);
        } else if (e->STATUS_BITS & EC_ST_EC_FAILED) {
            drop_the_link(e);
        } else {
            fallback(e);
        }
        break;
    case ES_MNP_DRAIN:
        if (dce_tx_buff_empty(e)) {
            set_timer(e, kMnpDrainTicks);
            s.ec_estab_phase = ES_MNP_FINAL;
        }
        break;
    case ES_MNP_FINAL:
        rx_v42_detection_char(e);
        if (expired(e) || !s.ans_org || s.char_detected == DET_FLAGS) {
            if (e->link.mnpBitOriented)
                set_dce_in_hdlc_mode(e);
            link_made(e);
        }
        break;
    default:
        s.ec_estab_phase = ES_START;
        break;
    }
    if (e->scm_main_phase == EC_PH_ESTABLISHING && (bmr(e, EC_BMR_BREAK) & EC_BREAK_FALLBACK_SEEN))
        fallback(e);
}
