// The V.34 pump's self-synchronising scramblers and the data mode's
// differential coder of the quadrants.  The caller sends with taps 18 and
// 23 (1 + x^-18 + x^-23), the answerer with 5 and 23 (1 + x^-5 + x^-23); a
// receiver descrambles with the far end's taps.  The phase-3/4 pair works
// on groups of 2 or 4 bits held in a number, the data pair on bits held
// one per 32-bit word.
//
// Callers: the phase-3/4 transmitter and receiver, the data-mode framing
// and the V.90 pump (through its back-thunk), on the sample path; plain
// integer code, no float section needed.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_CODING_V34_SCRAMBLERS_H
#define MEROVIA_MODEM_CORE_V34PUMP_CODING_V34_SCRAMBLERS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define V34_SCRAMBLER_HISTORY 32
// Bits of one mapping frame at most (b is 79 at 33600 bit/s and 3429 baud).
#define V34_DATA_SCRAMBLER_BITS 80

// The delays of the two polynomials.
#define V34_CALLER_TAP1 18
#define V34_ANSWERER_TAP1 5
#define V34_SCRAMBLER_TAP2 23

typedef struct descram_t {
    uint32_t write_index; // each index in 0 to 31
    uint32_t tap1_index;
    uint32_t tap2_index;
    uint32_t history[V34_SCRAMBLER_HISTORY]; // one bit each
} descram_t;

// The data mode's scrambler or descrambler with the frame it produced.
typedef struct data_scrambler_t {
    descram_t s;
    uint32_t frame[V34_DATA_SCRAMBLER_BITS]; // one bit per word
    uint32_t frame_bits;                     // bits of the last call
} data_scrambler_t;

// Delays (d0, d1, d2): the taps read the bits written d1 and d2 steps
// before the one written now (d0 is 0 in every use).  With `clear` 1 the
// history becomes all 0.
void set_scrambler(descram_t *s, uint32_t d0, uint32_t d1, uint32_t d2, uint32_t clear);
// Scrambles the `count` (2 or 4; at most 32) low bits of `value`, least
// significant first: *out_value the result as a number (bit i at i) and,
// unless null, out_bits the same bits one per word.
void scrambler(descram_t *s, uint32_t count, uint32_t value, uint32_t *out_value,
               uint32_t *out_bits);
// Sets the delays and clears the history.
void init_descram(descram_t *s, uint32_t d0, uint32_t d1, uint32_t d2);
void descrambler(descram_t *s, uint32_t value, uint32_t count, uint32_t *out_value);

void init_data_scrambler(data_scrambler_t *s, uint32_t d0, uint32_t d1, uint32_t d2,
                         uint32_t clear);
// Scrambles `count` bits (one per word) into s->frame; a count beyond the
// frame is cut to it.  Answers the bits scrambled.
uint32_t data_scrambler(data_scrambler_t *s, uint32_t count, const uint32_t *bits);
void init_data_descrambler(data_scrambler_t *s, uint32_t d0, uint32_t d1, uint32_t d2);
uint32_t data_descrambler(data_scrambler_t *s, const uint32_t *bits, uint32_t count);

// One 4D symbol of a mapping frame: three I bits and the two Q values.
typedef struct v34_4d_record_t {
    uint32_t i0, i1, i2;
    uint32_t Qa, Qb;
} v34_4d_record_t;

#define V34_4D_PER_FRAME 4

typedef struct diff_encoder_t {
    uint32_t last;                        // the quadrant sent last, 0 to 3
    uint32_t quadrants[V34_4D_PER_FRAME]; // of the last frame
} diff_encoder_t;

typedef struct diff_decoder_t {
    uint32_t last; // the quadrant received last
} diff_decoder_t;

void init_differential_encoder(diff_encoder_t *e);
// Z(j) = (Z(j-1) + i1 + 2 i2) mod 4 over the frame's four records.
void differential_encoder(diff_encoder_t *e, const v34_4d_record_t records[V34_4D_PER_FRAME]);
void init_differential_decoder(diff_decoder_t *d);
// Writes i1 and i2 of each record from the quadrant differences.
void differential_decoder(diff_decoder_t *d, v34_4d_record_t records[V34_4D_PER_FRAME],
                          const uint32_t quadrants[V34_4D_PER_FRAME]);

#ifdef __cplusplus
}
#endif

#endif
