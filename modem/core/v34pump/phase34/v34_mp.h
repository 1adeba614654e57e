// The V.34 modulation-parameter sequences MP and MP' of phase 4: their bit
// layout, the transmitter's templates and field writers, the CRC, and the
// receiver's detector that finds the far end's MP and recognises E.
//
// An MP is an array of bits, one per 32-bit word, index = bit number, bit 0
// sent first; numbers are sent least significant bit first.  Type 1 (the
// long form, with the precoder coefficients) has 188 bits, type 0 88.
//
// Callers: the phase-3/4 transmitter and receiver and the V.90 pump's
// phases 3 and 4, on the sample path inside the float section.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_PHASE34_V34_MP_H
#define MEROVIA_MODEM_CORE_V34PUMP_PHASE34_V34_MP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define V34_MP_BITS 188 // type 1
#define V34_MP0_BITS 88 // type 0
// The arrays a transmitter sends from: the K56flex caller's MP' runs 192
// words, the last four a fill of 0 behind the sequence.
#define V34_MP_ARRAY_WORDS 192
#define V34_MP_RATES 14 // 2400 to 33600 bit/s
#define V34_MP_COEFS 6  // real h1, h2, h3, imaginary h1, h2, h3

// Bit positions.
enum V34MpBit {
    V34_MP_SYNC = 0, // 17 ones
    V34_MP_TYPE = 18,
    V34_MP_CALL_TO_ANSWER_RATE = 20, // 4 bits, units of 2400 bit/s
    V34_MP_ANSWER_TO_CALL_RATE = 24,
    V34_MP_AUX_CHANNEL = 28,
    V34_MP_TRELLIS = 29, // 2 bits: 16, 32 or 64 states
    V34_MP_NON_LINEAR = 31,
    V34_MP_SHAPING = 32,
    V34_MP_ACKNOWLEDGE = 33,
    V34_MP_RATES_SUPPORTED = 35, // bit 35 + k: (k + 1) x 2400 bit/s
    V34_MP_ASYMMETRIC = 50,
    V34_MP_H1_REAL = 52,
    V34_MP_H1_IMAG = 69,
    V34_MP_H2_REAL = 86,
    V34_MP_H2_IMAG = 103,
    V34_MP_H3_REAL = 120,
    V34_MP_H3_IMAG = 137,
    V34_MP_CRC = 171, // type 1
    V34_MP0_CRC = 69, // type 0
};

// Results of the detector.
enum V34MpResult {
    V34_MP_NOTHING = 0,
    V34_MP_E_SEEN = 1,
    V34_MP_PRIME_DONE = 2, // an MP' (acknowledge 1)
    V34_MP_DONE = 3,       // an MP (acknowledge 0)
};

// The MP and MP' that a transmitter sends.
typedef struct mp_templates_t {
    uint32_t mp[V34_MP_ARRAY_WORDS];
    uint32_t mp_prime[V34_MP_ARRAY_WORDS];
} mp_templates_t;

typedef struct mp_detector_obj_t {
    uint32_t bits[V34_MP_BITS]; // positions 18 onward filled
    uint32_t ones_run;
    uint32_t state; // 0 hunting, 1 sync seen, 2 type, 3 type 0, 4 type 1, 5 complete
    uint32_t position;
    uint32_t mp_seen; // 1 after the first complete MP: E can be seen
    uint32_t last_bit;
    // The fields of the last MP received whole and sound.
    uint32_t call_to_answer_code;
    uint32_t answer_to_call_code;
    uint32_t aux_channel;
    uint32_t trellis;
    uint32_t non_linear;
    uint32_t shaping;
    uint32_t acknowledge;
    uint32_t rates_supported[V34_MP_RATES];
    uint32_t asymmetric;
    uint32_t type;
    uint32_t coef_words[V34_MP_COEFS];
    float coefficients[V34_MP_COEFS];
} mp_detector_obj_t;

// The templates (the same for caller and answerer): type 1, both rates
// 33600, trellis 16 states, shaping on, every rate supported, asymmetric
// rates allowed, no coefficients; acknowledge 0 in the MP, 1 in the MP'.
void init_mp_templates(mp_templates_t *tx);

// Role 0 (caller) writes its transmit rate into the call-to-answer field,
// role 1 into the answer-to-call field; the receive rate the other way.
// A field that holds 0 (cleardown) is not written again.
void put_tx_rate_to_mp(mp_templates_t *tx, uint32_t role, uint32_t rate);
void put_rx_rate_to_mp(mp_templates_t *tx, uint32_t role, uint32_t rate);
// Six coefficients, quantised in place to multiples of 2^-14; a value
// above 1.99, below -2 or not a number becomes 0.
void put_precoder_coefs_to_mp(mp_templates_t *tx, uint32_t ignored, float coefs[V34_MP_COEFS]);
void put_non_linear_to_mp(mp_templates_t *tx, uint32_t flag);

// The CRC of an MP (type from its bit 18): x^16 + x^12 + x^5 + 1 from all
// ones over the covered bits.  v34_mp_put_crc writes it, the register's
// most significant bit first.
uint16_t v34_mp_crc(const uint32_t *bits);
void v34_mp_put_crc(uint32_t *bits);
// The same with the type given (1 long, 0 short) instead of read.
uint16_t v34_mp_crc_as(const uint32_t *bits, uint32_t type);
void v34_mp_put_crc_as(uint32_t *bits, uint32_t type);

void init_MP_E_detector_new(mp_detector_obj_t *detector);
// Feeds `count` bits of `bits` (2 or 4; at most 32), least significant
// first; answers a V34MpResult (of several, the last).
uint32_t MP_E_detector_new(mp_detector_obj_t *detector, uint32_t bits, uint32_t count);

// A 16-bit coefficient word as a number: word / 16384, two's complement.
float convert_precoder_coefs(uint32_t word);

#ifdef __cplusplus
}
#endif

#endif
