// V.42 Annex A, the alternative error-control link of V.42 (LR, LD, LT,
// LA, LN and LNA frames in start-stop or bit-oriented framing), and MNP
// class 5 compression over it.  One record each per engine (ec_engine.h
// holds them).  The link shares LAPM's receive ring and transmit ring
// positions; its transmit ring is LAPM's array with V.42bis and the
// compressor block past MNP class 5's tables otherwise.
//
// Contexts: only inside the engine's scheduler passes.  Every index into a
// table or ring here is bounded by its size, whatever the peer sends.
#ifndef MEROVIA_MODEM_CORE_ERRORCONTROL_EC_MNP_H
#define MEROVIA_MODEM_CORE_ERRORCONTROL_EC_MNP_H

#include <stdint.h>

struct EcEngine;

enum : uint32_t {
    MNP_SEQUENCE = 256,
    MNP_RX_FRAME_AT = 50, // a received frame's place in the scratch array
    MNP_RX_FRAME_MAX = 279,
    MNP_TM_BYTES = 8448,
    MNP_RR_BYTES = 7680,
    MNP_TM_IN_COMMON = 1280, // the ring's start in the compressor block
    MNP_FLOW_OFF_ABOVE = 3840,
    MNP_FLOW_ON_AT = 255,
    MNP_BREAK_LENGTH = 30,
    MNP5_TABLE = 256,
    MNP5_OUT_STEP = 110,
    MNP5_DTE_ROOM = 128,
    MNP5_TM_MARGIN = 300,
    MNP5_WINDOW = 1024,
    MNP5_NONE = 1000, // no previous byte
};

// Frame types.
enum MnpFrame : uint8_t {
    MNP_LR = 1,
    MNP_LD = 2,
    MNP_LT = 4,
    MNP_LA = 5,
    MNP_LN = 6,
    MNP_LNA = 7,
};

// Disconnect reasons.
enum : uint8_t {
    MNP_REASON_SETUP = 1,
    MNP_REASON_NEGOTIATION = 3,
    MNP_REASON_RETRANSMISSION = 4,
    MNP_REASON_NONE = 255,
};

struct EcMnp {
    // Phases.
    uint8_t protocol_establishment_phase, data_phase, disconnect_phase;
    uint8_t v42a_established, mnp_phase, ans_org;

    // Local proposals.
    uint8_t host_mode, host_k, host_n400, host_facilities;
    uint16_t host_n401;
    uint32_t host_t401, host_t402, host_t404;

    // Negotiated values.
    uint8_t mode_nego, bit_oriented_mode_nego, bit_oriented_mode;
    uint8_t k, facilities, max_info_field, fixed_field_lt_la, n400, class_5;
    uint16_t n401, rx_n401;
    uint8_t p0, p2;
    uint16_t p1;
    uint8_t param_9_to_send, send_param_14, max_retransmit_lr;
    uint8_t reason_code, user_code, disconnect_reason;

    // Timers: start stamps in ticks; T401 and T402 may be stopped.
    uint32_t t401, t402, t404;
    uint8_t t401_off, t402_off;
    uint32_t success_timer; // absolute deadline, 0 none
    uint8_t lr_count;

    // Start-stop receiver: its state, the check, the held DCE block.
    uint8_t rx_state, rx_dle;
    uint16_t rx_length, rx_crc, rx_check;
    const uint8_t *in_pntr;
    uint32_t in_cntr;
    uint8_t in_held;
    // The current received frame (count 0: none).
    const uint8_t *dce_in_pntr;
    uint16_t dce_in_cntr;
    uint8_t frame_held; // bit-oriented: a DCE frame is held

    // Received-frame marks.
    uint8_t lr_receive, ld_receive, lt_receive, la_receive, ln_receive, lna_receive;
    uint8_t protocol_frame_received, incorrect_frame;

    // Data phase: send side.
    uint8_t vs, ns, nr_rx, nk_rx, last_nr_rx, last_nk_rx, lt_unacknowledged_tx;
    int8_t sk;
    uint8_t first_lt_sent, nack_received, ignore_next_nack, lt_retransmission_count;
    // Receive side.
    uint8_t vr, rk, ns_rx, flow_on;
    // Attention.
    uint8_t vsa, nsa, vra, nra, nsa_rx, nra_rx, break_type, outstanding_ln;
    uint8_t ln_retransmission_count;
    // Transmitted frames by N(S).
    uint16_t tm_frame_address[MNP_SEQUENCE];
    uint16_t tm_frame_length[MNP_SEQUENCE];
    uint16_t threshold_to_increase_lt_size, lt_good_transmission_count;
    uint16_t tm_lnt;
    uint8_t *tm; // the transmit ring
    uint8_t frame_sent;
};

// MNP class 5: both directions.  The five 256-byte tables sit at the start
// of the engine's compressor block.
struct EcMnp5 {
    // Encoder.
    uint16_t c_previous_ch, c_repetition_cnt;
    uint16_t c_cumul_cw;
    uint8_t c_n_bit_free;
    const uint8_t *in_pntr;
    uint32_t in_cntr;
    uint32_t unframed; // written but not framed, during a step
    // Decoder.
    uint16_t d_cumul_cw;
    uint8_t d_n_bit_available, mc_status, d_n_bit_ready, d_header;
    uint16_t d_body, d_otf;
    uint16_t d_previous_byte_out, d_repetition_cnt;
    uint16_t repetition_left; // bytes of an unfinished repeat
    uint8_t repetition_cnt_flag;
    uint8_t d_byte;
    uint8_t *out_pntr;
    uint32_t out_cntr;
    uint16_t decomp_out_max;
    // Statistic.
    uint32_t n_of_bytes_in, n_of_bytes_out;
};

// The Annex A step (establishment, data phase or disconnection).
void v42anexa(EcEngine *e);
// One MNP class 5 step of both directions.
void v42cl5(EcEngine *e);
void init_mnp5(EcEngine *e);
// The decoder's half of a step, also once the link is released.
void mnp5_rx(EcEngine *e);

// For tests and the fuzz target.
// The check of start-stop frames over `n` bytes, from `crc`.
uint16_t mnp_crc(uint16_t crc, const uint8_t *p, uint32_t n);
// Start-stop framing of a frame (header and information, `n` bytes):
// SYN DLE STX, the bytes with every DLE doubled, DLE ETX and the check;
// the line bytes written to `dst` (mnp_async_length of them).
uint32_t mnp_async_length(const uint8_t *frame, uint32_t n);
uint32_t transparency_tx(const uint8_t *frame, uint32_t n, uint8_t *dst);
// Builds the first LR of the current proposals into `header` (at least 32
// bytes); its length.
uint32_t mnp_build_lr(EcEngine *e, uint8_t *header);
// Negotiates a received LR (frame bytes from LI on); true when accepted.
bool parameter_negotiation(EcEngine *e, const uint8_t *frame, uint32_t length);
void setup_for_connection(EcEngine *e);
void data_phase_initialisation(EcEngine *e);
void mnp5_code_byte(EcEngine *e, uint8_t b);
void flush_mnp5_coder(EcEngine *e);
// The decoder over the receive ring toward the DTE.
void mnp5_decoder(EcEngine *e);

#endif
