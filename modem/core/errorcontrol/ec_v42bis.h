// V.42bis data compression inside the error-control engine: an encoder
// from the DTE's bytes into the link's transmit ring and a decoder from the
// link's receive ring to the DTE, each with its dictionary tree, both in
// the engine's compressor block (the decoder's left-sibling links apart).
// The engine's scheduler runs one step of both directions per pass through
// its compression slot, right before the link procedure.
//
// Contexts: only inside the engine's scheduler passes.  No allocation and
// no floating point; every index into a tree or the string stack is
// bounded by its size, whatever the peer sends.
#ifndef MEROVIA_MODEM_CORE_ERRORCONTROL_EC_V42BIS_H
#define MEROVIA_MODEM_CORE_ERRORCONTROL_EC_V42BIS_H

#include <stdint.h>

struct EcEngine;

enum : uint32_t {
    V42BIS_ENTRIES = 2048, // the largest dictionary
    V42BIS_MIN_ENTRIES = 512,
    V42BIS_N5 = 259, // first entry of a string of two or more bytes
    V42BIS_N6 = 3,   // control codewords
    V42BIS_MIN_STRING = 6,
    V42BIS_MAX_STRING = 126,
    V42BIS_STACK = 256,
    V42BIS_DTE_ROOM = 128,  // DTE room the decoder needs to run
    V42BIS_TM_MARGIN = 300, // transmit ring room the encoder needs to run
    V42BIS_WINDOW = 1024,   // input bytes of one compression-statistic window
};

// Control codewords (compressed mode) and command codes after the escape
// character (transparent mode).
enum V42bisControl : uint8_t {
    V42BIS_ETM = 0,
    V42BIS_FLUSH = 1,
    V42BIS_STEPUP = 2,
};
enum V42bisCommand : uint8_t {
    V42BIS_ECM = 0,
    V42BIS_EID = 1,
    V42BIS_RESET = 2,
};

// Both trees, laid over the engine's 32768-byte compressor block.
struct EcV42bisTrees {
    uint16_t c_parent[V42BIS_ENTRIES];
    uint16_t c_dependant[V42BIS_ENTRIES];
    uint16_t c_rbrother[V42BIS_ENTRIES];
    uint16_t c_lbrother[V42BIS_ENTRIES];
    uint16_t d_parent[V42BIS_ENTRIES];
    uint16_t d_dependant[V42BIS_ENTRIES];
    uint16_t d_rbrother[V42BIS_ENTRIES];
    uint8_t c_symbol[V42BIS_ENTRIES];
    uint8_t d_symbol[V42BIS_ENTRIES];
};

struct EcV42bis {
    uint16_t p0; // bit 0 the encoder runs, bit 1 the decoder
    // Negotiated parameters.
    uint16_t N1, N2, N2_moins1, N5, N6, N7, decomp_out_max;

    // Encoder.
    uint16_t CC1, CC2, CC3;
    uint16_t nptr, current_string_length, cw_ready, last_node_created;
    uint8_t end_of_string, update_cdic, flush_fl, flushing_coder_data;
    uint8_t c_transparent, c_esc_char;
    uint32_t tm_byte_temp;
    uint8_t c_bit_ptr;
    uint32_t n_byte_in, n_codeword_out, stat_delay, n_of_bytes_in, n_of_bytes_out;
    uint32_t tm_cnt_temp_temp;
    const uint8_t *comp_in_pntr_bak;
    uint32_t comp_in_cntr_bak, comp_in_cntr;

    // Decoder.
    uint16_t DC1, DC2, DC2_mask;
    uint16_t d_nptr, d_current_string_length, d_last_node_created;
    uint8_t d_symbol_to_add, d_transparent, d_esc_char, d_escape_mode;
    uint8_t entering_decoder_tr_mode;
    uint8_t d_wrapped; // every entry has been filled once
    uint32_t rr_word_temp;
    uint8_t d_bit_ptr;
    uint32_t rr_cnt_shadow, rr_cnt_temp;
    uint8_t *decomp_out_pntr_bak;
    uint32_t decomp_out_cntr;
    uint16_t d_lbrother[V42BIS_ENTRIES];
    uint8_t list[V42BIS_STACK];
};

// Starts both directions with dictionary size `n2` (512 to 2048) and
// string length `n7` (6 to 126); the direction is the record's p0.
void raz(EcEngine *e, uint16_t p0, uint16_t n2, uint16_t n7);
void init_coder(EcEngine *e);
void init_decoder(EcEngine *e);
// One step of both directions; the transmit ring's count.
uint32_t v42bis(EcEngine *e);
// The decoder's half of a step: the receive ring toward the DTE, also
// once the link is released.
void v42bis_rx(EcEngine *e);
// Sends what the encoder holds of its current string, then FLUSH.
void flush_v42bis_coder(EcEngine *e);

#endif
