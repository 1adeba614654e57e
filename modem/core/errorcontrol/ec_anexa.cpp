// V.42 Annex A: the LR exchange that sets the link up (initiator and
// responder), the start-stop framing with its 16-bit check and the
// bit-oriented frames through the HDLC framer, the data phase of numbered
// LT frames acknowledged by LA with credit, go-back retransmission and a
// growing information field, receive flow control, breaks by LN and LNA,
// and the LD that ends the link.  Every field of a received frame is read
// inside the frame; a frame too short for its type is an incorrect frame.
#include "errorcontrol/ec_engine.h"

#include "controller/os/sysdep.h"

namespace
{

// A start-stop frame opens with SYN DLE STX and closes with DLE ETX and two check bytes. A DLE
// inside the frame is doubled so that it cannot be taken for the closing pair.
const uint8_t kSyn = 0x16, kDle = 0x10, kStx = 0x02, kEtx = 0x03;
// The timer values here are counts of TIM_10MS, so 400 is four seconds.
const uint32_t kSetupT401 = 400;
const uint32_t kDeadlineFallback = 500;
const uint32_t kDeadline = 2000;
const uint32_t kT404Fast = 300, kT404Slow = 700;
const uint16_t kFirstN401 = 64;
const uint16_t kN401Step = 64;
const uint16_t kMaxN401 = 256;
const uint16_t kFirstThreshold = 16;
const uint16_t kStatisticsLimit = 4095;
const uint32_t kFramesPerPass = 32;
const uint32_t kSetupRounds = 8;
const uint8_t kDetectedFlags = 5;
const uint8_t kLrFixed[] = {1, 6, 1, 0, 0, 0, 0, 255};

EcMnp &mnp(EcEngine *e)
{
    return e->mnp;
}

// Outgoing headers are built at the start of this buffer while the start-stop receiver collects
// its frame from MNP_RX_FRAME_AT. A header must stay below that offset, since acknowledgements are
// sent while a received frame is still being read.
uint8_t *scratch(EcEngine *e)
{
    return e->lapm.srej_buffer;
}

uint8_t speed_code(const EcEngine *e)
{
    return e->OISregisters[7] & 0x1F;
}

bool compression_allowed(const EcEngine *e)
{
    return e->OISregisters[2] & 0x80;
}

bool v42bis_chosen(const EcEngine *e)
{
    return e->BMRregisters[EC_BMR_MODE] & EC_MODE_V42BIS_IN_MNP;
}

// Timers.

void start_t401(EcEngine *e)
{
    // One timer serves LR, LT and LN alike, so starting it for one of them also moves the expiry
    // of the others.
    mnp(e).t401 = e->TIM_10MS;
    mnp(e).t401_off = 0;
}

void stop_t401(EcEngine *e)
{
    mnp(e).t401_off = 1;
}

bool t401_expired(const EcEngine *e)
{
    const EcMnp &m = e->mnp;
    return !m.t401_off && e->TIM_10MS - m.t401 >= m.host_t401;
}

bool t402_expired(const EcEngine *e)
{
    const EcMnp &m = e->mnp;
    return !m.t402_off && e->TIM_10MS - m.t402 >= m.host_t402;
}

bool t404_expired(const EcEngine *e)
{
    // T404 has no off flag. It restarts when an LA goes out, and so makes the data phase send one
    // even on a quiet link.
    return e->TIM_10MS - e->mnp.t404 >= e->mnp.host_t404;
}

// Sending.

uint16_t tm_pos(const EcMnp &m, uint32_t x)
{
    // Needs tm_lnt set, which data_phase_initialisation does. Frames sent earlier, during set-up,
    // carry no ring bytes and do not come here.
    return static_cast<uint16_t>(x % m.tm_lnt);
}

uint32_t header_length(const uint8_t *h)
{
    // The first byte of a header gives its length without itself: a fixed LT header has 2 there
    // and takes 3 bytes.
    return h[0] + 1u;
}

// One frame onto the line: the header and `count` information bytes of
// the transmit ring from `from`; false when the DCE has no room for it.
bool put_frame(EcEngine *e, const uint8_t *h, uint32_t from, uint32_t count)
{
    EcMnp &m = e->mnp;
    uint8_t frame[MNP_RX_FRAME_MAX];
    uint32_t hl = header_length(h);
    // The frame is put together in a local copy first, because the ring part may wrap round its
    // end and the start-stop path has to scan the bytes for DLE.
    if (hl + count > sizeof frame)
        return false;
    sysdep_memcpy(frame, h, hl);
    for (uint32_t i = 0; i < count; ++i)
        frame[hl + i] = m.tm[tm_pos(m, from + i)];
    uint32_t n = hl + count;
    uint8_t *dst;
    uint32_t room = dce_set_tx_data(e, &dst);
    // Bit-oriented frames are handed over as they are, with no DLE doubling and no check bytes
    // added here.
    if (m.bit_oriented_mode) {
        if (room < n)
            return false;
        sysdep_memcpy(dst, frame, n);
        dce_tx_data_done(e, n);
        return true;
    }
    // transparency_tx does not look at the room, so the exact length with doubled DLEs is worked
    // out before it writes.
    if (room < mnp_async_length(frame, n))
        return false;
    dce_tx_data_done(e, transparency_tx(frame, n, dst));
    return true;
}

bool send_header(EcEngine *e, const uint8_t *h)
{
    return put_frame(e, h, 0, 0);
}

void count_frame(uint16_t *counter)
{
    if (*counter < kStatisticsLimit)
        ++*counter;
}

uint16_t packet_size(const EcMnp &m, uint16_t n401)
{
    // The extra bytes are the LT header, 3 in the fixed form and 5 in the variable one: an
    // information field of 64 gives a packet of 67 or 69.
    return static_cast<uint16_t>(n401 + (m.fixed_field_lt_la ? 3 : 5));
}

void set_packet_size(EcEngine *e)
{
    e->lapm.tx_max_packet_size = packet_size(e->mnp, e->mnp.n401);
}

// Received frames.

void mark_incorrect(EcEngine *e)
{
    // The flag is more than a statistic: in the data phase it makes sending_of_an_la_frame answer,
    // and during set-up it makes the LR go out again.
    mnp(e).incorrect_frame = 1;
    ++e->number_of_frame_error;
}

const uint8_t *rx_frame(EcEngine *e)
{
    return scratch(e) + MNP_RX_FRAME_AT;
}

// The next received character: during establishment only those the
// detection handed over, later the DCE's blocks one after the other.
bool next_char(EcEngine *e, uint8_t *c)
{
    EcMnp &m = e->mnp;
    if (m.protocol_establishment_phase) {
        EcEstab &s = e->estab;
        if (!s.async_in_cntr_bak || !s.async_in_pntr_bak)
            return false;
        *c = *s.async_in_pntr_bak++;
        --s.async_in_cntr_bak;
        return true;
    }
    // The characters are read in place from the DCE's block, so the block is given back when its
    // last character has been taken and the next one is wanted.
    if (m.in_cntr == 0) {
        if (m.in_held)
            dce_rx_data_done(e);
        m.in_held = 0;
        uint8_t *data;
        uint32_t n;
        dce_get_rx_data(e, &data, &n);
        if (n == 0)
            return false;
        m.in_pntr = data;
        m.in_cntr = n;
        m.in_held = 1;
    }
    *c = *m.in_pntr++;
    --m.in_cntr;
    return true;
}

void store_char(EcEngine *e, uint8_t c)
{
    EcMnp &m = e->mnp;
    // The length is checked by the caller before it comes here. The check value runs over the
    // bytes without their doubled DLEs, just as transparency_tx computes it.
    scratch(e)[MNP_RX_FRAME_AT + m.rx_length++] = c;
    m.rx_crc = mnp_crc(m.rx_crc, &c, 1);
}

// Takes characters until one good frame is complete or the input runs dry. The state is kept in
// EcMnp, so a frame may be spread over several calls. States 0 to 2 look for SYN DLE STX, 3
// collects the body, 4 and 5 take the check bytes. A bad frame is marked and the search goes on.
void unformat_async_frame(EcEngine *e)
{
    EcMnp &m = e->mnp;
    uint8_t c;
    while (next_char(e, &c)) {
        switch (m.rx_state) {
        case 0:
            if (c == kSyn)
                m.rx_state = 1;
            break;
        case 1:
            // Further SYNs keep the state, so a run of them before the DLE is accepted.
            if (c == kDle)
                m.rx_state = 2;
            else if (c != kSyn)
                m.rx_state = 0;
            break;
        case 2:
            m.rx_crc = 0;
            if (c == kStx) {
                m.rx_state = 3;
                m.rx_length = 0;
                m.rx_dle = 0;
                // Set as soon as an opening sequence is seen, before the frame has passed its
                // check.
                bmr(e, EC_BMR_MODE) |= EC_MODE_MNP_FRAME_SEEN;
            } else {
                m.rx_state = 0;
            }
            break;
        case 3:
            // Tested before the character is looked at, so store_char cannot write past the frame
            // area.
            if (m.rx_length >= MNP_RX_FRAME_MAX) {
                mark_incorrect(e);
                m.rx_state = 0;
                break;
            }
            // The first DLE is just remembered and the next character decides: 10 10 stores one
            // 10, and 10 03 closes the frame.
            if (c == kDle) {
                if (m.rx_dle) {
                    m.rx_dle = 0;
                    store_char(e, c);
                } else {
                    m.rx_dle = 1;
                }
            } else if (c == kEtx && m.rx_dle) {
                m.rx_dle = 0;
                // The closing ETX is part of the check and the DLE before it is not; the sender
                // follows the same rule.
                m.rx_crc = mnp_crc(m.rx_crc, &kEtx, 1);
                m.rx_state = 4;
            } else {
                m.rx_dle = 0; // a lone DLE before it is dropped
                store_char(e, c);
            }
            break;
        case 4:
            m.rx_check = c;
            m.rx_state = 5;
            break;
        default:
            // The low byte of the check comes first. A frame with a matching check but no content
            // is still incorrect.
            m.rx_check = static_cast<uint16_t>(m.rx_check | (c << 8));
            m.rx_state = 0;
            if (m.rx_check == m.rx_crc && m.rx_length) {
                // The pointer leads into the scratch area, so the frame must be used before the
                // next one is collected. That is why the loop stops after one good frame.
                m.dce_in_pntr = rx_frame(e);
                m.dce_in_cntr = m.rx_length;
                ++e->number_of_frame_ok;
                return;
            }
            mark_incorrect(e);
            break;
        }
    }
}

// Bit-oriented: the next frame of the DCE buffer, held until the pass
// releases it.
void take_dce_frame(EcEngine *e)
{
    EcMnp &m = e->mnp;
    if (m.frame_held) {
        dce_rx_data_done(e);
        m.frame_held = 0;
    }
    uint8_t *data;
    uint32_t n;
    dce_get_rx_data(e, &data, &n);
    if (!data || n == 0) {
        if (data) // an empty frame: skip it
            dce_rx_data_done(e);
        return;
    }
    m.frame_held = 1;
    // The frame stays held while dce_in_cntr stays 0. data_phase_procedures knows an overlong
    // frame by this pair, drops it and goes on to the next one.
    if (n > MNP_RX_FRAME_MAX) {
        mark_incorrect(e);
        return;
    }
    m.dce_in_pntr = data;
    m.dce_in_cntr = static_cast<uint16_t>(n);
}

void receive_frame(EcEngine *e)
{
    if (mnp(e).bit_oriented_mode)
        take_dce_frame(e);
    else
        unformat_async_frame(e);
}

void disconnect_phase_setup(EcEngine *e, uint8_t reason)
{
    EcMnp &m = e->mnp;
    // Just records the decision; the LD goes out from disconnect_phase_procedure. During set-up
    // that is still in the same call of v42anexa, from the data phase it is the next call.
    m.reason_code = reason;
    m.user_code = reason;
    m.disconnect_phase = 1;
    m.protocol_establishment_phase = 0;
    m.data_phase = 0;
}

// LA.

void send_la(EcEngine *e)
{
    EcMnp &m = e->mnp;
    // Outside the data phase N(R) is 0 and the credit is the agreed window. In the data phase N(R)
    // names the last frame accepted, so vr = 5 sends 4, and a credit of 0 holds the peer off while
    // flow_on is set.
    uint8_t nr = 0, nk = m.k;
    if (m.data_phase) {
        nr = static_cast<uint8_t>(m.vr - 1);
        nk = m.flow_on ? 0 : m.k;
    }
    uint8_t *h = scratch(e);
    if (m.fixed_field_lt_la) {
        const uint8_t f[] = {3, MNP_LA, nr, nk};
        sysdep_memcpy(h, f, sizeof f);
    } else {
        const uint8_t f[] = {7, MNP_LA, 1, 1, nr, 2, 1, nk};
        sysdep_memcpy(h, f, sizeof f);
    }
    // Set before the attempt, so that even an LA without room keeps other frames out of this pass.
    // The timers and the incorrect flag are cleared after success alone, which keeps the reason
    // for sending alive.
    m.frame_sent = 1;
    if (!send_header(e, h))
        return; // no room on the line: asked again on the next pass
    if (m.data_phase)
        m.rk = m.k;
    m.t402_off = 1;
    m.t404 = e->TIM_10MS;
    m.incorrect_frame = 0;
}

void send_ln(EcEngine *e)
{
    EcMnp &m = e->mnp;
    const uint8_t f[] = {7, MNP_LN, 1, 1, m.nsa, 2, 1, m.break_type};
    // The result of the send is not looked at here: while the LN is outstanding, T401 brings it
    // out again.
    sysdep_memcpy(scratch(e), f, sizeof f);
    send_header(e, scratch(e));
    m.frame_sent = 1;
}

void send_lna(EcEngine *e, uint8_t nr)
{
    const uint8_t f[] = {4, MNP_LNA, 1, 1, nr};
    sysdep_memcpy(scratch(e), f, sizeof f);
    send_header(e, scratch(e));
    mnp(e).frame_sent = 1;
}

void send_ld(EcEngine *e)
{
    EcMnp &m = e->mnp;
    const uint8_t f[] = {7, MNP_LD, 1, 1, m.reason_code, 2, 1, m.user_code};
    sysdep_memcpy(scratch(e), f, sizeof f);
    send_header(e, scratch(e));
}

// Data phase: the transmit side.

uint32_t unframed(const EcEngine *e)
{
    // TM_CNT counts the bytes in the ring, and tm_cnt_temp those already cut into numbered frames
    // and not yet acknowledged. With 200 and 128 there are 72 left for new frames.
    uint32_t framed = e->lapm.tm_cnt_temp;
    return e->TM_CNT > framed ? e->TM_CNT - framed : 0;
}

void free_up_tm_buffer(EcEngine *e, uint8_t from, uint8_t to)
{
    EcMnp &m = e->mnp;
    EcLapm &l = e->lapm;
    // Frees the numbers after `from` up to and including `to`, wrapping at 256: from 254 to 1
    // frees 255, 0 and 1. Equal arguments would walk through all 256 numbers, so la_received calls
    // this when N(R) has moved.
    for (uint8_t s = static_cast<uint8_t>(from + 1);; ++s) {
        uint16_t n = m.tm_frame_length[s];
        if (n) {
            // These counters fall together, since unframed and pass_dte_to_ring depend on their
            // agreement.
            l.tm_cnt_temp = l.tm_cnt_temp > n ? l.tm_cnt_temp - n : 0;
            e->TM_CNT = e->TM_CNT > n ? e->TM_CNT - n : 0;
            l.tm_cnt_shadow = l.tm_cnt_shadow > n ? l.tm_cnt_shadow - n : 0;
            l.TM_READ = tm_pos(m, m.tm_frame_address[s] + n);
            m.tm_frame_length[s] = 0;
            // During a go-back the peer may acknowledge the very frame that was to be sent again.
            // The send position then moves past it, to the next stored frame or to the first byte
            // after the freed ones.
            if (s == m.vs) {
                m.lt_unacknowledged_tx = 0;
                m.vs = static_cast<uint8_t>(s + 1);
                l.tm_read_temp = m.tm_frame_length[m.vs] ? m.tm_frame_address[m.vs] : l.TM_READ;
            }
        }
        if (s == to)
            break;
    }
}

// Called for each new LT, not for repeated ones. With a limit of 256 the field goes from 64 to 128
// after 16 frames, to 192 after 32 more and to 256 after another 64.
void grow_information_field(EcEngine *e)
{
    EcMnp &m = e->mnp;
    if (!m.max_info_field)
        return;
    ++m.lt_good_transmission_count;
    if (m.lt_good_transmission_count >= m.threshold_to_increase_lt_size && m.n401 < m.host_n401) {
        m.threshold_to_increase_lt_size =
            static_cast<uint16_t>(m.threshold_to_increase_lt_size * 2);
        m.n401 = static_cast<uint16_t>(m.n401 + kN401Step);
        if (m.n401 > m.host_n401)
            m.n401 = m.host_n401;
        set_packet_size(e);
        m.lt_good_transmission_count = 0;
    }
}

void stepdown_information_field_len(EcEngine *e)
{
    EcMnp &m = e->mnp;
    // A step down needs non-zero credit in the last two LAs, so a peer that has closed its window
    // does not shrink the field. The field does not go below 64.
    if (!m.max_info_field || !m.nk_rx || !m.last_nk_rx || m.n401 <= kFirstN401)
        return;
    if (m.threshold_to_increase_lt_size > 1)
        m.threshold_to_increase_lt_size =
            static_cast<uint16_t>(m.threshold_to_increase_lt_size / 2);
    // Undoes one step of growth: a field of 192 with a threshold of 64 becomes 128 with 32.
    m.n401 = static_cast<uint16_t>(m.n401 - kN401Step);
    if (m.n401 < kFirstN401)
        m.n401 = kFirstN401;
    set_packet_size(e);
    m.lt_good_transmission_count = 0;
}

// The LT of N(S) `vs`: the stored frame again, or the next bytes of the
// ring up to the packet size; false when the line has no room.
bool send_lt(EcEngine *e)
{
    EcMnp &m = e->mnp;
    EcLapm &l = e->lapm;
    uint8_t *h = scratch(e);
    if (m.fixed_field_lt_la) {
        const uint8_t f[] = {2, MNP_LT, m.vs};
        sysdep_memcpy(h, f, sizeof f);
    } else {
        const uint8_t f[] = {4, MNP_LT, 1, 1, m.vs};
        sysdep_memcpy(h, f, sizeof f);
    }
    // A non-zero length marks a frame already sent under this number. It goes out again with the
    // same bytes, whatever the packet size has become since.
    bool resend = m.tm_frame_length[m.vs] != 0;
    uint32_t from, count;
    if (resend) {
        from = m.tm_frame_address[m.vs];
        count = m.tm_frame_length[m.vs];
    } else {
        from = l.tm_read_temp;
        uint32_t left = unframed(e);
        uint32_t size = header_length(h);
        count = 0;
        while (count < left) {
            // In start-stop mode the size is counted as sent, with a DLE taking two. A packet size
            // of 67 with a 3-byte header holds 64 plain bytes, but 63 when one of them is a DLE.
            uint32_t add = (!m.bit_oriented_mode && m.tm[tm_pos(m, from + count)] == kDle) ? 2 : 1;
            if (size + add > l.tx_max_packet_size)
                break;
            size += add;
            ++count;
        }
        if (count == 0)
            return false;
    }
    if (!put_frame(e, h, from, count))
        return false;
    m.ns = m.vs;
    l.tm_read_temp = tm_pos(m, from + count);
    if (resend) {
        // An LA already on its way may still carry the old N(R). Ignoring one such repeat keeps it
        // from starting another go-back.
        m.ignore_next_nack = 1;
        count_frame(&e->retransmitted_frames);
        return true;
    }
    // Stored after the frame has gone out. When the line has no room nothing is recorded, and the
    // next pass cuts the frame afresh.
    m.tm_frame_address[m.vs] = static_cast<uint16_t>(from);
    m.tm_frame_length[m.vs] = static_cast<uint16_t>(count);
    l.tm_cnt_temp += count;
    count_frame(&e->transmitted_frames);
    grow_information_field(e);
    return true;
}

void sending_of_an_lt_frame(EcEngine *e)
{
    EcMnp &m = e->mnp;
    // Sending needs open credit, a stored or a new frame, and fewer than two frames waiting at the
    // DCE. Credit may have gone below zero after an LA with a smaller window.
    if (m.sk <= 0 || (!m.tm_frame_length[m.vs] && unframed(e) == 0) ||
        dce_get_amount_of_frames(e) >= 2)
        return;
    if (m.k == 1) {
        if (!send_lt(e))
            return;
        if (m.t401_off)
            start_t401(e);
    } else {
        if (m.t401_off) {
            start_t401(e);
            m.ignore_next_nack = 1;
        }
        if (!send_lt(e))
            return;
    }
    // Credit and number move on after a successful send alone, so a failed one is tried again
    // under the same N(S).
    --m.sk;
    ++m.vs;
}

bool link_failure(EcEngine *e, uint8_t *count)
{
    EcMnp &m = e->mnp;
    // The counter stops at 255 instead of wrapping to 0. With a limit of 3 the third failure ends
    // the link; a limit of 0 means no limit.
    if (*count < 255)
        ++*count;
    if (m.n400 && *count >= m.n400) {
        disconnect_phase_setup(e, MNP_REASON_RETRANSMISSION);
        return true;
    }
    return false;
}

void retransmission_of_lt_frames(EcEngine *e)
{
    EcMnp &m = e->mnp;
    // The go-back sends again from N(R) + 1, where the peer's whole credit
    // N(K) is open: it needs that credit, not what is left of the window
    // (with the window used up, a lost frame would wait for ever).
    if (m.nk_rx == 0 || !(m.nack_received || t401_expired(e)))
        return;
    // Just moves the send position back and sends nothing itself. The stored lengths stay, so
    // send_lt repeats the same frames one by one in this and later passes.
    m.vs = m.first_lt_sent ? 1 : static_cast<uint8_t>(m.nr_rx + 1);
    m.nack_received = 0;
    m.lt_unacknowledged_tx = 0;
    m.sk = static_cast<int8_t>(m.nk_rx);
    stop_t401(e);
    e->lapm.tm_read_temp = e->lapm.TM_READ;
    if (link_failure(e, &m.lt_retransmission_count))
        return;
    stepdown_information_field_len(e);
}

void sending_of_an_la_frame(EcEngine *e)
{
    EcMnp &m = e->mnp;
    // With a window of one each LT needs its own answer. Otherwise LAs are saved up: with k = 8
    // one goes out once the remaining credit is down to 4, and sooner when a timer expires, a
    // frame was incorrect or there is nothing of our own to send.
    if (m.k == 1) {
        if (m.lt_receive || m.incorrect_frame)
            send_la(e);
        return;
    }
    bool nothing_to_send = !m.tm_frame_length[m.vs] && unframed(e) == 0;
    if (m.incorrect_frame || t404_expired(e) || (nothing_to_send && m.rk != m.k) ||
        m.rk <= m.k / 2 || t402_expired(e))
        send_la(e);
}

void pass_dte_to_ring(EcEngine *e)
{
    EcMnp &m = e->mnp;
    EcLapm &l = e->lapm;
    for (int chunk = 0; chunk < 2; ++chunk) {
        uint8_t *src;
        uint32_t n;
        if (!dte_get_rx_data(e, &src, &n))
            break;
        // A block is taken whole or left with the DTE. Requiring the sum to stay below tm_lnt
        // keeps at least one byte free, so a ring filled here does not have equal read and write
        // positions.
        if (e->TM_CNT + n >= m.tm_lnt)
            break;
        for (uint32_t i = 0; i < n; ++i) {
            m.tm[l.TM_WRITE] = src[i];
            l.TM_WRITE = tm_pos(m, l.TM_WRITE + 1u);
        }
        l.tm_cnt_shadow += n;
        e->TM_CNT = l.tm_cnt_shadow;
        dte_rx_data_done(e);
        e->DTE_INAC_TIM = 0;
    }
}

// Data phase: received frames.

void dce_info_to_dte(EcEngine *e, const uint8_t *info, uint32_t n)
{
    EcMnp &m = e->mnp;
    EcLapm &l = e->lapm;
    // Without room neither vr nor the credit moves, so the LA repeats the old N(R) and the peer
    // sends the frame again.
    if (l.RR_CNT + n > MNP_RR_BYTES) {
        send_la(e); // asks for it again
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        l.RR_BUFFER[e->RR_WRITE] = info[i];
        e->RR_WRITE = static_cast<uint16_t>((e->RR_WRITE + 1u) % MNP_RR_BYTES);
    }
    l.RR_CNT = static_cast<uint16_t>(l.RR_CNT + n);
    e->DCE_INAC_TIM = 0;
    if (m.rk)
        --m.rk;
    ++m.vr;
    // flow_on has to be set before the LA is built, because send_la takes the credit of 0 from it.
    if (l.RR_CNT > MNP_FLOW_OFF_ABOVE) {
        m.flow_on = 1;
        send_la(e);
    }
}

void lt_received(EcEngine *e, const uint8_t *f, uint32_t n)
{
    EcMnp &m = e->mnp;
    uint32_t start = header_length(f);
    // N(S) follows length and type directly in the fixed header, and two parameter bytes later in
    // the variable one.
    uint32_t at = m.fixed_field_lt_la ? 2 : 4;
    if (start <= at) {
        mark_incorrect(e);
        return;
    }
    m.lt_receive = 1;
    m.ns_rx = f[at];
    // The credit we gave is used up, so the frame is not accepted; the LA tells the peer where it
    // stands.
    if (m.rk == 0) {
        send_la(e);
        return;
    }
    // T402 runs from the first LT after an LA. Later ones do not restart it, so steady traffic
    // cannot put off the acknowledgement.
    if (m.t402_off) {
        m.t402 = e->TIM_10MS;
        m.t402_off = 0;
    }
    if (m.ns_rx == m.vr) {
        dce_info_to_dte(e, f + start, n - start);
        return;
    }
    // Tells a gap from an old frame across the wrap at 256. With vr = 254 and rk = 4, N(S) 1
    // counts as 257, lies below 258 and gets an LA, since a frame is missing. N(S) 250 counts as
    // 506 and is ignored as a repeat.
    uint32_t ns = m.ns_rx + (m.ns_rx < m.vr ? 256u : 0u);
    if (ns < static_cast<uint32_t>(m.vr) + m.rk)
        send_la(e);
}

void la_received(EcEngine *e, const uint8_t *f)
{
    EcMnp &m = e->mnp;
    bool variable = f[0] == 7;
    if (!variable && f[0] < 3) {
        mark_incorrect(e);
        return;
    }
    m.la_receive = 1;
    // During set-up it is enough that an LA came: the responder takes it as the answer to its LR.
    if (!m.data_phase)
        return;
    m.last_nr_rx = m.nr_rx;
    m.last_nk_rx = m.nk_rx;
    m.nr_rx = variable ? f[4] : f[2];
    m.nk_rx = variable ? f[7] : f[3];
    // A repeated N(R) with frames outstanding means a loss. It is not counted while a go-back is
    // under way, when a stored frame still waits at vs.
    if (m.nr_rx == m.last_nr_rx) {
        if (!m.tm_frame_length[m.vs] && m.lt_unacknowledged_tx && !m.ignore_next_nack)
            m.nack_received = 1;
    } else {
        m.first_lt_sent = 0;
        // The difference wraps at 256: ns = 2 and N(R) = 255 leave 3 frames. This must come before
        // the buffer is freed, since free_up_tm_buffer may set the count to 0.
        m.lt_unacknowledged_tx = static_cast<uint8_t>(m.ns - m.nr_rx);
        free_up_tm_buffer(e, m.last_nr_rx, m.nr_rx);
        if (m.lt_unacknowledged_tx)
            start_t401(e);
        else
            stop_t401(e);
        m.nack_received = 0;
        m.lt_retransmission_count = 0;
    }
    m.ignore_next_nack = 0;
    // The peer's credit counts from N(R), so frames still on their way are taken off: 8 with 3
    // outstanding leaves 5.
    m.sk = static_cast<int8_t>(m.nk_rx - m.lt_unacknowledged_tx);
}

void restart_data_phase(EcEngine *e)
{
    EcMnp &m = e->mnp;
    // The initialisation would set the break numbers back to their start, and the LN and LNA
    // exchange in progress would no longer match. They are carried across.
    uint8_t vsa = m.vsa, nsa = m.nsa, vra = m.vra, nra = m.nra;
    data_phase_initialisation(e);
    m.vsa = vsa;
    m.nsa = nsa;
    m.vra = vra;
    m.nra = nra;
}

void ln_received(EcEngine *e, const uint8_t *f)
{
    EcMnp &m = e->mnp;
    m.ln_receive = 1;
    m.nsa_rx = f[4];
    uint8_t type = f[7];
    // A repeat of the break handled last: with vra = 3 and nra = 2 an LN numbered 2 gets its LNA
    // again.
    if (m.nsa_rx == static_cast<uint8_t>(m.vra - 1) && m.nra == m.nsa_rx) {
        send_lna(e, m.nra); // our acknowledgement was lost: again, no new break
        return;
    }
    if (m.nsa_rx != m.vra)
        return;
    send_lna(e, m.vra);
    m.nra = m.vra;
    ++m.vra;
    // Type 1 throws away the data in progress and passes the break on, type 2 passes it on at once
    // and keeps the data, and type 3 goes through buff_rx_EC_brk instead.
    switch (type) {
    case 1:
        restart_data_phase(e);
        dte_tx_brk(e);
        break;
    case 2:
        dte_tx_brk(e);
        break;
    case 3:
        buff_rx_EC_brk(e, MNP_BREAK_LENGTH);
        break;
    default:
        break;
    }
}

void lna_received(EcEngine *e, const uint8_t *f)
{
    EcMnp &m = e->mnp;
    m.lna_receive = 1;
    m.nra_rx = f[4];
    if (!m.outstanding_ln)
        return;
    // An LNA for another number does not finish the break. The LN is repeated, and this counts
    // towards the retransmission limit.
    if (m.nra_rx != m.nsa) {
        start_t401(e);
        send_ln(e);
        link_failure(e, &m.ln_retransmission_count);
        return;
    }
    stop_t401(e);
    ++m.vsa;
    m.outstanding_ln = 0;
    m.ln_retransmission_count = 0;
    // These bits are zero for the break sent as type 1. The peer restarts its data phase on such
    // an LN, so this side must do the same to keep the numbers in step, and drops the DTE data and
    // compressor input with it.
    if ((e->OISregisters[1] & 0x06) == 0) {
        restart_data_phase(e);
        dte_clr_rx_buff(e);
        dte_clr_tx_buff(e);
        e->cl5.in_pntr = nullptr;
        e->cl5.in_cntr = 0;
        e->bis.comp_in_pntr_bak = nullptr;
        e->bis.comp_in_cntr_bak = e->bis.comp_in_cntr = 0;
    }
}

// The bytes a frame of each type needs (LI, type and the fields read).
uint32_t type_minimum(uint8_t type)
{
    switch (type) {
    case MNP_LR:
        // parameter_negotiation reads up to byte 20, so an LR needs 21 bytes.
        return 21;
    case MNP_LD:
        return 5;
    case MNP_LT:
        return 3;
    case MNP_LA:
        return 4;
    case MNP_LN:
        return 8;
    case MNP_LNA:
        return 5;
    default:
        // Zero stands for an unknown type, which decode_receive treats as an incorrect frame.
        return 0;
    }
}

void decode_receive(EcEngine *e)
{
    EcMnp &m = e->mnp;
    const uint8_t *f = m.dce_in_pntr;
    uint32_t n = m.dce_in_cntr;
    m.protocol_frame_received = 1;
    m.incorrect_frame = 0;
    // The type is read when at least two bytes are there. The stated header must then fit inside
    // the frame and also cover the fields of its type; the handlers below rely on this and check
    // little themselves.
    uint32_t need = n >= 2 ? type_minimum(f[1]) : 0;
    if (n < 2 || need == 0 || n < header_length(f) || header_length(f) < need ||
        (f[1] == MNP_LA && f[0] == 7 && n < 8)) {
        mark_incorrect(e);
        return;
    }
    switch (f[1]) {
    case MNP_LR:
        m.lr_receive = 1;
        break;
    case MNP_LD:
        // ld_receive keeps disconnect_phase_procedure from answering an LD with another LD.
        m.ld_receive = 1;
        m.disconnect_reason = f[4];
        e->reasonCode = f[4];
        disconnect_phase_setup(e, f[4]);
        break;
    case MNP_LT:
        if (m.data_phase)
            lt_received(e, f, n);
        else
            m.lt_receive = 1;
        break;
    case MNP_LA:
        la_received(e, f);
        break;
    case MNP_LN:
        if (m.data_phase)
            ln_received(e, f);
        break;
    case MNP_LNA:
        if (m.data_phase)
            lna_received(e, f);
        break;
    default:
        break;
    }
}

void check_receive(EcEngine *e)
{
    EcMnp &m = e->mnp;
    // The flags describe one frame, so data_phase_procedures has to collect what it needs over its
    // loop.
    m.lr_receive = m.lt_receive = m.la_receive = m.ln_receive = m.lna_receive = 0;
    if (m.dce_in_cntr)
        decode_receive(e);
}

// Set-up.

// T401 and the deadline of the set-up.
void calculate_setup_t401(EcEngine *e)
{
    EcMnp &m = e->mnp;
    m.host_t401 = kSetupT401;
    uint32_t bits = e->OISregisters[3] >> 3;
    if (bits) {
        uint32_t least = (e->REQ_LINK & EC_REQ_FALLBACK) ? kDeadlineFallback : kDeadline;
        uint32_t ticks = 5 * bits < least ? least : 5 * bits;
        m.success_timer = e->TIM_10MS + ticks;
        // Zero means that there is no deadline, so a deadline that falls on 0 is moved to 1.
        if (m.success_timer == 0)
            m.success_timer = 1;
    } else {
        m.success_timer = 0;
    }
}

void calculate_data_t401(EcEngine *e)
{
    EcMnp &m = e->mnp;
    static const uint16_t kRate[] = {3,   3,   12,  24,  48,  72,  96,  120,
                                     144, 168, 192, 216, 240, 264, 288, 320};
    uint8_t code = speed_code(e);
    switch (e->OISregisters[10] & 3) {
    case 0:
        m.host_t401 = code == 1 ? 2100 : code == 2 ? 600 : 400;
        break;
    case 1: {
        uint32_t a = m.bit_oriented_mode ? 8 : 10;
        uint32_t c = m.bit_oriented_mode ? 4 : 7;
        uint32_t h = m.fixed_field_lt_la ? 3 : 5;
        uint32_t l = m.fixed_field_lt_la ? 4 : 8;
        // When the field may grow, the time allows for its largest size from the start.
        uint32_t el = m.max_info_field ? m.host_n401 : m.n401;
        uint32_t r = kRate[code < 16 ? code : 15];
        // An example: k = 8, start-stop frames, fixed headers, a field of 64 and speed code 5 give
        // (8 * 10 * 74 + 2 * 10 * 11) / 72 + 200 = 285 ticks.
        m.host_t401 = (m.k * a * (h + c + el) + 2 * a * (c + l)) / r + 200;
        break;
    }
    default:
        m.host_t401 = 400 + 10u * (e->OISregisters[8] & 0x3F);
        break;
    }
}

void send_lr(EcEngine *e)
{
    uint32_t n = mnp_build_lr(e, scratch(e));
    (void)n;
    send_header(e, scratch(e));
    if (mnp(e).lr_count < 255)
        ++mnp(e).lr_count;
}

bool too_many_lr(const EcEngine *e)
{
    const EcMnp &m = e->mnp;
    // With no set-up deadline the number of LRs is not limited either. With a limit of 2, a third
    // LR may go out and the next expiry gives up.
    return m.success_timer && m.lr_count > m.max_retransmit_lr;
}

bool negotiate(EcEngine *e)
{
    return parameter_negotiation(e, e->mnp.dce_in_pntr, e->mnp.dce_in_cntr);
}

void initiator_procedure(EcEngine *e)
{
    EcMnp &m = e->mnp;
    if (m.mnp_phase == 0) {
        send_lr(e);
        start_t401(e);
        m.mnp_phase = 1;
        return;
    }
    check_receive(e);
    // The frame just read may have been an LD, which has already ended the set-up.
    if (!m.protocol_establishment_phase)
        return;
    if (m.lr_receive) {
        if (negotiate(e)) {
            // The LA must leave before the initialisation, which may switch to bit-oriented frames
            // while the peer still reads start-stop ones.
            send_la(e);
            data_phase_initialisation(e);
        } else {
            disconnect_phase_setup(e, MNP_REASON_NEGOTIATION);
        }
    } else if (m.incorrect_frame || t401_expired(e)) {
        m.incorrect_frame = 0;
        start_t401(e);
        if (too_many_lr(e))
            disconnect_phase_setup(e, MNP_REASON_SETUP);
        else
            send_lr(e);
    }
}

void responder_procedure(EcEngine *e)
{
    EcMnp &m = e->mnp;
    if (m.mnp_phase == 0) {
        m.mnp_phase = 1;
        return;
    }
    check_receive(e);
    if (!m.protocol_establishment_phase)
        return;
    if (m.mnp_phase == 1) {
        // While the first LR is awaited, incorrect frames are passed over without an answer.
        m.incorrect_frame = 0;
        if (!m.lr_receive)
            return;
        if (!negotiate(e)) {
            disconnect_phase_setup(e, MNP_REASON_NEGOTIATION);
            return;
        }
        send_lr(e);
        start_t401(e);
        m.mnp_phase = 2;
        return;
    }
    // Our LR was received: the peer has sent its LA, or the detection has set char_detected to
    // this value.
    if (m.la_receive || e->estab.char_detected == kDetectedFlags) {
        data_phase_initialisation(e);
        return;
    }
    if (!(m.incorrect_frame || t401_expired(e) || m.lr_receive))
        return;
    m.incorrect_frame = 0;
    start_t401(e);
    if (too_many_lr(e)) {
        disconnect_phase_setup(e, MNP_REASON_SETUP);
        return;
    }
    // A repeated LR is negotiated again, so our answer reflects what the peer sent last.
    if (m.lr_receive && !negotiate(e)) {
        disconnect_phase_setup(e, MNP_REASON_NEGOTIATION);
        return;
    }
    send_lr(e);
}

void protocol_establish_procedure(EcEngine *e)
{
    EcMnp &m = e->mnp;
    if (m.success_timer && e->TIM_10MS >= m.success_timer) {
        disconnect_phase_setup(e, MNP_REASON_SETUP);
        return;
    }
    // Set-up uses start-stop framing throughout, so this does not go through receive_frame.
    unformat_async_frame(e);
    if (m.ans_org)
        initiator_procedure(e);
    else
        responder_procedure(e);
}

void disconnect_phase_procedure(EcEngine *e)
{
    EcMnp &m = e->mnp;
    // An LD goes out when some frame has come in from the peer, so a line where nobody answered
    // stays quiet.
    if (m.protocol_frame_received && !m.ld_receive)
        send_ld(e);
    m.disconnect_phase = 1;
    m.data_phase = 0;
    m.protocol_establishment_phase = 0;
    // With this cleared, a further call of v42anexa begins a new set-up.
    m.v42a_established = 0;
    bmr(e, EC_BMR_LINK) |= EC_LINK_DOWN;
    if (m.reason_code == MNP_REASON_RETRANSMISSION)
        e->STATUS_BITS |= EC_ST_EC_FAILED;
}

// Data phase.

void flow_contrl(EcEngine *e)
{
    EcMnp &m = e->mnp;
    // The level for opening the window differs from the one that closed it in dce_info_to_dte, and
    // the LA goes out at once, as the peer has no credit to send with.
    if (m.flow_on && e->lapm.RR_CNT <= MNP_FLOW_ON_AT) {
        m.flow_on = 0;
        send_la(e);
    }
}

void break_signalling_procedure(EcEngine *e)
{
    EcMnp &m = e->mnp;
    if (m.outstanding_ln || !(bmr(e, EC_BMR_BREAK) & EC_BREAK_TO_SEND))
        return;
    uint8_t kind = e->OISregisters[1] & 0x06;
    // The bits 0, 2 and 4 become break types 1, 2 and 3. Type 3 waits for an empty ring, and
    // data_phase_procedures stops filling the ring while a break is pending, so it does drain.
    if (kind == 4 && e->TM_CNT != 0)
        return; // after the data already queued
    TCI_get_dte_brk(e);
    // vsa moves on when the LNA arrives, so repeats of this LN carry the same number. One break is
    // outstanding at a time.
    m.nsa = m.vsa;
    m.break_type = static_cast<uint8_t>((kind >> 1) + 1);
    send_ln(e);
    m.outstanding_ln = 1;
    start_t401(e);
}

void retransmission_of_ln_frames(EcEngine *e)
{
    EcMnp &m = e->mnp;
    if (!m.outstanding_ln || !t401_expired(e))
        return;
    start_t401(e);
    send_ln(e);
    link_failure(e, &m.ln_retransmission_count);
}

void release_frame(EcEngine *e)
{
    EcMnp &m = e->mnp;
    if (m.frame_held) {
        dce_rx_data_done(e);
        m.frame_held = 0;
    }
    m.dce_in_cntr = 0;
}

// One pass: move data between DTE and buffers, take in received frames, then send. The sending
// steps stand in order of rank, and frame_sent lets a step run when nothing has gone out before
// it.
void data_phase_procedures(EcEngine *e)
{
    EcMnp &m = e->mnp;
    m.frame_sent = 0;
    // With compression on, this direct path between the DTE and the ring is not used.
    if (!(bmr(e, EC_BMR_MODE) & EC_MODE_COMPRESSION)) {
        pass_RR_to_dte(e);
        if (!(bmr(e, EC_BMR_BREAK) & EC_BREAK_TO_SEND))
            pass_dte_to_ring(e);
    }
    if (e->STATUS_BITS & EC_ST_DISCONNECT) {
        disconnect_phase_setup(e, e->reasonCode);
        m.user_code = e->userCode;
        return;
    }
    bool incorrect = false, lt = false;
    for (uint32_t i = 0; i < kFramesPerPass; ++i) {
        m.dce_in_cntr = 0;
        receive_frame(e);
        incorrect |= m.incorrect_frame != 0;
        if (!m.dce_in_cntr) {
            bool skipped = m.frame_held; // a bit-oriented frame too long to use
            release_frame(e);
            if (skipped)
                continue;
            break;
        }
        check_receive(e);
        incorrect |= m.incorrect_frame != 0;
        lt |= m.lt_receive != 0;
        release_frame(e);
        if (!m.data_phase)
            return; // an LD or a failure ended the link
    }
    // Puts back what any frame of the loop reported, because sending_of_an_la_frame reads these
    // flags and the last frame alone would hide the earlier ones.
    m.lt_receive = lt;
    m.incorrect_frame = incorrect;
    flow_contrl(e);
    break_signalling_procedure(e);
    retransmission_of_ln_frames(e);
    if (!m.data_phase)
        return;
    if (!m.frame_sent)
        sending_of_an_la_frame(e);
    // This sets no frame_sent, so the first repeated LT can follow below in the same pass.
    if (!m.frame_sent)
        retransmission_of_lt_frames(e);
    if (!m.data_phase)
        return;
    if (!m.frame_sent)
        sending_of_an_lt_frame(e);
}

void fill_link_params(EcEngine *e)
{
    EcMnp &m = e->mnp;
    EcLinkParams &l = e->link;
    l.mnpBitOriented = m.bit_oriented_mode_nego;
    uint16_t block = m.max_info_field ? m.host_n401 : m.n401;
    // Steps of 64 as a two-bit code: 64 gives 0 and 256 gives 3.
    l.mnpBlock = static_cast<uint8_t>((block / kN401Step - 1) & 3);
    l.mnpWindow = m.k;
    l.mnpClass5 = m.class_5 ? 1 : 0;
    l.mnpFixedField = m.fixed_field_lt_la;
    l.mnpMaxInfo = m.max_info_field;
}

} // namespace

// The caller passes the running value, 0 at the start, so the check can be built up over several
// pieces.
uint16_t mnp_crc(uint16_t crc, const uint8_t *p, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        crc = static_cast<uint16_t>(crc ^ p[i]);
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

uint32_t mnp_async_length(const uint8_t *frame, uint32_t n)
{
    // Seven bytes are added to a frame: SYN DLE STX, DLE ETX and two check bytes. Three bytes with
    // one DLE among them make 11.
    uint32_t length = n + 7;
    for (uint32_t i = 0; i < n; ++i)
        length += frame[i] == kDle;
    return length;
}

// `dst` must have room for mnp_async_length bytes, as nothing is checked here. The check covers
// the frame before its DLEs are doubled.
uint32_t transparency_tx(const uint8_t *frame, uint32_t n, uint8_t *dst)
{
    uint32_t p = 0;
    uint16_t crc = 0;
    dst[p++] = kSyn;
    dst[p++] = kDle;
    dst[p++] = kStx;
    for (uint32_t i = 0; i < n; ++i) {
        dst[p++] = frame[i];
        if (frame[i] == kDle)
            dst[p++] = kDle;
    }
    crc = mnp_crc(crc, frame, n);
    dst[p++] = kDle;
    dst[p++] = kEtx;
    crc = mnp_crc(crc, &kEtx, 1);
    dst[p++] = static_cast<uint8_t>(crc);
    dst[p++] = static_cast<uint8_t>(crc >> 8);
    return p;
}

// The fixed part puts the mode at byte 13, k at 16 and N401 at 19 and 20, where
// parameter_negotiation reads them without searching. Moving a field here means changing both.
uint32_t mnp_build_lr(EcEngine *e, uint8_t *h)
{
    EcMnp &m = e->mnp;
    uint32_t p = 1;
    h[p++] = MNP_LR;
    h[p++] = 2;
    for (uint8_t b : kLrFixed)
        h[p++] = b;
    const uint8_t fixed[] = {2,
                             1,
                             m.mode_nego,
                             3,
                             1,
                             m.k,
                             4,
                             2,
                             static_cast<uint8_t>(m.n401),
                             static_cast<uint8_t>(m.n401 >> 8)};
    for (uint8_t b : fixed)
        h[p++] = b;
    if (m.facilities) {
        h[p++] = 8;
        h[p++] = 1;
        h[p++] = m.facilities;
    }
    // The initiator offers compression whenever it is allowed. The responder names it after the
    // peer's offer was accepted, unless the type 14 parameter was used.
    if ((!m.send_param_14 && m.class_5) || (m.ans_org && compression_allowed(e))) {
        h[p++] = 9;
        h[p++] = 1;
        h[p++] = m.param_9_to_send;
    }
    // Written last, when the optional parameters are known: 20 without them, 3 more for each.
    h[0] = static_cast<uint8_t>(p - 1);
    return p;
}

// Takes the lower of the two sides' values and stores the result in EcMnp, where the responder's
// own LR picks it up. False means no common ground, and the callers end the link on it.
bool parameter_negotiation(EcEngine *e, const uint8_t *f, uint32_t n)
{
    EcMnp &m = e->mnp;
    if (n < 21 || n < header_length(f) || f[0] < 20 || f[2] != 2)
        return false;
    uint32_t end = header_length(f); // the header's bytes
    m.mode_nego = f[13] < m.host_mode ? f[13] : m.host_mode;
    m.bit_oriented_mode_nego = m.mode_nego > 2;
    m.k = f[16] < m.host_k ? f[16] : m.host_k;
    if (m.k == 0 || m.k >= 32)
        return false;
    m.rx_n401 = static_cast<uint16_t>(f[19] | (f[20] << 8));
    m.n401 = m.rx_n401 < m.host_n401 ? m.rx_n401 : m.host_n401;
    if (m.n401 < kFirstN401 || m.n401 > kMaxN401 || m.rx_n401 > kMaxN401)
        return false;
    uint32_t at = 21;
    if (end >= 24 && f[21] == 8 && f[22] == 1) {
        // A facility stays when both sides have it. Bit 0 allows the growing information field,
        // bit 1 the short LT and LA headers.
        m.facilities &= f[23];
        m.max_info_field = m.facilities & 1;
        m.fixed_field_lt_la = (m.facilities >> 1) & 1;
        at = 24;
    } else {
        m.facilities = 0;
    }
    m.send_param_14 = 0;
    while (at + 2 <= end) {
        uint8_t type = f[at];
        uint32_t len = f[at + 1];
        uint32_t value = at + 2;
        // A parameter that claims more bytes than the header has ends the scan; what was read
        // before it still counts. Unknown types are stepped over by their length.
        if (value + len > end)
            break; // runs past the header
        at = value + len;
        if (type == 9) {
            if (len != 1)
                return false;
            if (!compression_allowed(e))
                continue;
            uint8_t v = f[value];
            m.class_5 = v & 0x1D;
            if (m.class_5)
                m.param_9_to_send = 1;
            if (v & 0x1C) {
                m.p0 = 3;
                m.p2 = 32;
                bmr(e, EC_BMR_MODE) |= EC_MODE_V42BIS_IN_MNP;
                // The largest size offered wins: 0x1D selects 2048 and sends 16 back, while 0x09
                // selects 1024 and sends 8.
                m.p1 = (v & 0x10) ? 2048 : (v & 0x08) ? 1024 : 512;
                m.param_9_to_send = (v & 0x10) ? 16 : (v & 0x08) ? 8 : 4;
                e->bis.p0 = 3;
                raz(e, 3, m.p1, m.p2);
            }
        } else if (type == 14) {
            if (len != 4)
                return false;
            if (!compression_allowed(e))
                continue;
            uint8_t p0 = f[value] & 3;
            // The high byte comes first here, unlike in N401. Values above our limits are cut
            // down: 4096 with 64 becomes 2048 with 32.
            uint16_t p1 = static_cast<uint16_t>((f[value + 1] << 8) | f[value + 2]);
            uint8_t p2 = f[value + 3];
            if (p1 < 512 || p2 < 6 || p2 > 250)
                return false;
            // Anything but both directions is passed over without refusing the link.
            if (p0 != 3)
                continue;
            m.p0 = 3;
            m.p1 = p1 > 2048 ? 2048 : p1;
            m.p2 = p2 > 32 ? 32 : p2;
            m.class_5 = 1;
            m.send_param_14 = 1;
            bmr(e, EC_BMR_MODE) |= EC_MODE_V42BIS_IN_MNP;
            e->bis.p0 = 3;
            raz(e, 3, m.p1, m.p2);
        }
    }
    return true;
}

void setup_for_connection(EcEngine *e)
{
    // The host fields hold our limits from the registers. The working fields start from them and
    // are lowered by parameter_negotiation.
    EcMnp &m = e->mnp;
    const uint8_t *o = e->OISregisters;
    m.host_mode = ((o[10] & 0x04) || speed_code(e) <= 1) ? 2 : 3;
    m.host_k = o[9] & 0x1F;
    m.host_n400 = o[0] >> 4;
    m.host_n401 = static_cast<uint16_t>(64 * ((o[1] >> 4) & 3) + 64);
    m.host_facilities = 3;
    calculate_setup_t401(e);
    m.host_t402 = m.host_t401 / 2;
    m.host_t404 = speed_code(e) > 2 ? kT404Fast : kT404Slow;
    m.mode_nego = m.host_mode;
    m.bit_oriented_mode_nego = m.host_mode > 2;
    m.bit_oriented_mode = 0;
    m.k = m.host_k;
    m.n400 = m.host_n400;
    m.max_retransmit_lr = 2;
    m.param_9_to_send = 17;
    m.p0 = 3;
    m.p1 = 2048;
    m.p2 = 32;
    m.send_param_14 = 1;
    if (!(o[10] & 0x30)) {
        m.param_9_to_send = 1;
        m.send_param_14 = 0;
    }
    m.reason_code = MNP_REASON_NONE;
    m.user_code = 0;
    m.n401 = kFirstN401;
    m.facilities = m.host_facilities;
    m.class_5 = 0;
    m.rx_state = 0;
    m.mnp_phase = 0;
    m.lr_count = 0;
    m.protocol_frame_received = 0;
    m.ld_receive = 0;
    m.incorrect_frame = 0;
    m.t401_off = m.t402_off = 1;
    m.t404 = e->TIM_10MS;
}

// Used when set-up ends and again when a break restarts the data phase, so it empties both buffers
// and resets the numbering. Negotiation must be finished, as the window, field size, framing and
// compression are read from its results.
void data_phase_initialisation(EcEngine *e)
{
    EcMnp &m = e->mnp;
    EcLapm &l = e->lapm;
    m.data_phase = 1;
    m.protocol_establishment_phase = 0;
    m.disconnect_phase = 0;
    m.vs = m.vr = m.vsa = m.vra = 1;
    m.nsa = m.nra = 0;
    m.rk = m.k;
    m.sk = static_cast<int8_t>(m.k);
    m.first_lt_sent = 1;
    m.last_nr_rx = m.nr_rx = 0;
    m.nk_rx = m.last_nk_rx = m.k;
    m.ns = 0;
    m.lt_unacknowledged_tx = 0;
    m.nack_received = m.ignore_next_nack = 0;
    m.lt_retransmission_count = m.ln_retransmission_count = 0;
    m.outstanding_ln = 0;
    l.RR_CNT = 0;
    l.RR_READ = 0;
    e->RR_WRITE = 0;
    m.tm_lnt = MNP_TM_BYTES;
    m.tm = v42bis_chosen(e) ? l.TM_BUFFER_ARRAY : e->common_buffer + MNP_TM_IN_COMMON;
    l.TM_WRITE = l.TM_READ = l.tm_read_temp = 0;
    l.tm_cnt_shadow = l.tm_cnt_temp = 0;
    e->TM_CNT = 0;
    // A length left over would make send_lt take a new number for a frame to be repeated.
    sysdep_memset(m.tm_frame_length, 0, sizeof m.tm_frame_length);
    sysdep_memset(m.tm_frame_address, 0, sizeof m.tm_frame_address);
    m.threshold_to_increase_lt_size = kFirstThreshold;
    m.lt_good_transmission_count = 0;
    m.flow_on = 0;
    // The held frame belongs to the old framing and is given back before the mode changes.
    if (m.bit_oriented_mode && m.frame_held) {
        dce_rx_data_done(e);
        m.frame_held = 0;
    }
    m.bit_oriented_mode = m.bit_oriented_mode_nego;
    set_packet_size(e);
    // Comes after the new framing mode is in place, because the frame overhead in the calculation
    // depends on it.
    calculate_data_t401(e);
    m.host_t402 = m.host_t401 / 2;
    m.t401_off = m.t402_off = 1;
    m.t404 = e->TIM_10MS;
    bmr(e, EC_BMR_MODE) |= EC_MODE_MNP;
    if (m.bit_oriented_mode)
        bmr(e, EC_BMR_MODE) |= EC_MODE_LINE_HDLC;
    if (m.class_5)
        bmr(e, EC_BMR_MODE) |= EC_MODE_COMPRESSION;
    if (v42bis_chosen(e)) {
        e->bis.p0 = 3;
        raz(e, m.p0, m.p1, m.p2);
    } else {
        init_mnp5(e);
    }
    e->transmitted_frames = e->retransmitted_frames = 0;
    fill_link_params(e);
}

void v42anexa(EcEngine *e)
{
    EcMnp &m = e->mnp;
    // First call for a link: the role is fixed from REQ_LINK and the working values are reset.
    // Later calls go straight to the current phase.
    if (!m.v42a_established) {
        m.ans_org = (e->REQ_LINK & EC_REQ_ORIGINATE) ? 1 : 0;
        m.protocol_establishment_phase = 1;
        m.data_phase = 0;
        m.disconnect_phase = 0;
        m.v42a_established = 1;
        setup_for_connection(e);
    }
    if (m.data_phase) {
        data_phase_procedures(e);
    } else if (m.protocol_establishment_phase) {
        // Every frame the detection handed over, not only the first.
        for (uint32_t i = 0; i < kSetupRounds; ++i) {
            m.dce_in_cntr = 0;
            protocol_establish_procedure(e);
            // Another round follows while detected characters are left over; the upper limit keeps
            // one call short.
            if (!m.protocol_establishment_phase || !e->estab.async_in_cntr_bak)
                break;
        }
        // A failed set-up is closed down in this same call.
        if (m.disconnect_phase)
            disconnect_phase_procedure(e);
    } else if (m.disconnect_phase) {
        disconnect_phase_procedure(e);
    }
    if (m.bit_oriented_mode && m.frame_held) {
        dce_rx_data_done(e);
        m.frame_held = 0;
    }
    m.dce_in_cntr = 0;
}
