// LAPM, the error-correcting link of V.42: its state variables, the
// transmit and receive rings, the frame tables and the small overflow ring
// for control frames that found no room on the line, and the parameters the
// XID exchange agrees.  One record per engine (ec_engine.h holds it).
//
// Contexts: only inside the engine's scheduler passes.  Every buffer here
// is of fixed size and every index into one is bounded by it.
#ifndef MEROVIA_MODEM_CORE_ERRORCONTROL_EC_LAPM_H
#define MEROVIA_MODEM_CORE_ERRORCONTROL_EC_LAPM_H

#include <stdint.h>

struct EcEngine;

enum : uint32_t {
    LAPM_TM_BYTES = 8448,
    LAPM_RR_BYTES = 7680,
    LAPM_OVERFLOW_BYTES = 28,
    LAPM_SEQUENCE = 128,
    LAPM_MAX_N401 = 256,
    LAPM_BUSY_ABOVE = 7423,
    LAPM_BUSY_END_BELOW = 3840,
    LAPM_TO_DTE_PER_PASS = 128,
    LAPM_SREJ_BYTES = 7770,
    LAPM_SREJ_ENTRY = 3,     // N(S), then the payload length, high octet first
    LAPM_XID_BYTES = 25,     // with the address
    LAPM_XID_BIS_BYTES = 43, // with the V.42bis group
};

// Frame codes.
enum LapmFrame : uint8_t {
    LAPM_NONE = 0,
    LAPM_I = 1,
    LAPM_RR = 2,
    LAPM_RNR = 3,
    LAPM_REJ = 4,
    LAPM_SREJ = 5,
    LAPM_SABME = 6,
    LAPM_DM = 7,
    LAPM_UI = 8,
    LAPM_DISC = 9,
    LAPM_UA = 10,
    LAPM_FRMR = 11,
    LAPM_XID = 12,
    LAPM_TEST = 13,
};

struct EcLapm {
    uint8_t started;
    // Sequence state (modulo 128).
    uint8_t vs, va, vr, previous_va;
    uint8_t ns_rx, nr_rx, nr_changed, pf_rx, cr_rx;
    uint8_t vsb, vrb; // break sequence bits
    // The frame to send next; the control octet and address of the last
    // one sent.
    uint8_t tx_frame_number, tx_code_number, cr_tx, pf_tx, tx_address;
    uint8_t txInfo[LAPM_MAX_N401 + 4];
    uint16_t txInfoLength;
    // Flags.
    uint8_t own_busy, remote_busy, reject_condition, recover_with_rej;
    uint8_t timer_recovery_condition, valid_tx, tr_full, destructive;
    uint8_t xid_sent, xid_rec, sabme_sent, disc_sent, break_or_sabme_sent;
    uint8_t breakDestructive; // the break awaiting its acknowledgement
    uint8_t enter_disconnect, no_connect_possible, lapm_established, test_sent;
    uint8_t skipHandler; // the frame's N(R) started a re-establishment
    // Timers (ticks of TIM_10MS).
    uint8_t t401On, t403On;
    uint32_t t401Start, t403Start, testStart;
    uint32_t timer_t401_max;
    uint8_t n400;
    uint8_t retransmissions;
    // Offered and agreed parameters.
    uint8_t s_rej, s_rejOffer, V42crc, V42crcOffer, loopb, loopbOffer;
    uint16_t n401_tx, n401_txOffer, n401_rx, n401_rxOffer, tx_max_packet_size, testSize;
    uint8_t k_tx, k_txOffer, k_rx, k_rxOffer;
    // V.42bis: offered, agreed (P0 in this side's view: bit 0 its
    // transmit direction), and whether the exchange agreed compression.
    uint8_t p0Offer, p2Offer, p0, p2;
    uint16_t p1Offer, p1;
    uint8_t bis_accept;
    // Transmit ring and its frame tables, by N(S).
    uint8_t TM_BUFFER_ARRAY[LAPM_TM_BYTES];
    uint16_t TM_WRITE, TM_READ, tm_read_temp;
    uint32_t tm_cnt_temp, tm_cnt_shadow;
    uint16_t tm_frame_address[LAPM_SEQUENCE];
    uint16_t tm_frame_length[LAPM_SEQUENCE];
    // Receive ring (its write position is the engine's RR_WRITE).
    uint8_t RR_BUFFER[LAPM_RR_BYTES];
    uint16_t RR_READ, RR_CNT;
    // Overflow ring: a length byte, then the frame.
    uint8_t overflow[LAPM_OVERFLOW_BYTES];
    uint8_t overflow_cnt, overflowRead, overflowWrite;
    // Out-of-sequence I frames kept while selective reject fills the gap:
    // a ring of entries, each N(S), its length and its payload.
    uint8_t srej_buffer[LAPM_SREJ_BYTES];
    uint16_t srejRead, srejWrite, srej_buff_cntr;
    uint8_t srej_condition;        // a gap is being filled
    uint8_t srej_to_send, vs_srej; // a retransmission the peer asked for
    // The last break sent, for a repeat when its acknowledgement is lost.
    uint8_t breakInfo[3];
};

// The parameters offered, the empty rings and tables (establishment start).
void init_v42_hand_shake(EcEngine *e);
// One pass of the link procedure.
void v42(EcEngine *e);

// Received frames and the XID exchange, for the pass and for tests.
void setup_for_originate(EcEngine *e);
void reset(EcEngine *e);
void transmit_frame(EcEngine *e);
uint32_t tx_xid(EcEngine *e, uint8_t *frame); // the frame's length with the address
void xid(EcEngine *e, const uint8_t *frame, uint32_t length);
void v42_empty_rx(EcEngine *e);
// Received data toward the DTE in ring order, breaks at their positions, at
// most 128 bytes a call; also used once the link is released.
void pass_RR_to_dte(EcEngine *e);
// One received frame (address first) through decode, N(R) check and its
// handler, as the pass does for every frame in the DCE buffer.
void lapm_receive_frame(EcEngine *e, const uint8_t *frame, uint32_t length);
// Empties the selective-reject buffer and ends its recovery.
void scrap_srej_buff(EcEngine *e);
uint8_t lapm_address(const EcEngine *e, uint8_t command);

#endif
