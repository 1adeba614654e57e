// The segments of the phase-3/4 start-up signals: constellations, bit
// patterns and the chain of segment descriptors that the transmitter walks
// (silence, S, S-bar, PP, TRN, J, J', MP, MP', E for each role, the 16-point
// chains, the renegotiation chains and the V.90 pump's segments), with the
// parameter sets that edit them for V.34, K56flex and V.90 and the lengths
// that follow from the round-trip delay.
//
// The descriptor table is a record of its own (one module instance, or one
// per context); `ph34_restore_tables` rebuilds it from the constant
// initial values, undoing every edit.
//
// Callers: the pump frame and the V.90 pump at call set-up, the phase-3/4
// transmitter per symbol; inside the float section.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_PHASE34_V34_PH34TABLES_H
#define MEROVIA_MODEM_CORE_V34PUMP_PHASE34_V34_PH34TABLES_H

#include <stdint.h>

#include "v34pump/coding/v34_trellis.h"
#include "v34pump/params/v34_params.h"

#ifdef __cplusplus
extern "C" {
#endif

// Segment identifiers that the receiver and the engine test.
enum Ph34PhaseId {
    PH34_ID_NONE = 0,
    PH34_ID_ANS_J = 1,
    PH34_ID_ORG_J = 2,
    PH34_ID_ORG_S = 3,
    PH34_ID_ORG_S_NOT = 4,
    PH34_ID_ORG_PP = 5,
    PH34_ID_ANS_PP = 6,
    PH34_ID_ORG_FIRST_TRN = 7,
    PH34_ID_ANS_FIRST_TRN = 8,
    PH34_ID_ORG_SECOND_TRN = 9,
    PH34_ID_ANS_SECOND_TRN = 10,
    PH34_ID_ORG_MP = 11,
    PH34_ID_ANS_MP = 12,
    PH34_ID_ORG_MP_PRIME = 13,
    PH34_ID_ANS_MP_PRIME = 14,
    PH34_ID_V90_JA = 15,
    PH34_ID_V90_PHASE3_SCR = 101,
    PH34_ID_V90_PHASE4_SCR = 102,
    PH34_ID_V90_CPT = 107,
    PH34_ID_V90_CP = 108,
    PH34_ID_V90_CP_PRIME = 109,
    PH34_ID_V90_SILENCE_RRN = 110,
    PH34_ID_ANS_SILENCE = 401,
    PH34_ID_ANS_THIRD_S = 402,
    PH34_ID_ANS_THIRD_S_NOT = 403,
    PH34_ID_ANS_SILENCE_16 = 1601,
    PH34_ID_ANS_THIRD_S_16 = 1602,
    PH34_ID_ANS_THIRD_S_NOT_16 = 1603,
};

// The descriptors, in the table's order.
enum Ph34Segment {
    PH34_ORG_INITIAL_SILENCE,
    PH34_ORG_S,
    PH34_ORG_S_NOT,
    PH34_ORG_PP,
    PH34_ORG_FIRST_TRN,
    PH34_ORG_J,
    PH34_ORG_J_PRIME,
    PH34_ORG_SECOND_TRN,
    PH34_ORG_MP,
    PH34_ORG_MP_PRIME,
    PH34_ORG_E,
    PH34_ORG_J_16,
    PH34_ORG_J_PRIME_16,
    PH34_ORG_SECOND_TRN_16,
    PH34_ORG_MP_16,
    PH34_ORG_MP_PRIME_16,
    PH34_ORG_E_16,
    PH34_ORG_RENEG_S,
    PH34_ORG_RENEG_S_NOT,
    PH34_ANS_INITIAL_SILENCE,
    PH34_ANS_S,
    PH34_ANS_S_NOT,
    PH34_ANS_PP,
    PH34_ANS_FIRST_TRN,
    PH34_ANS_J,
    PH34_ANS_SILENCE,
    PH34_ANS_THIRD_S,
    PH34_ANS_THIRD_S_NOT,
    PH34_ANS_SECOND_TRN,
    PH34_ANS_MP,
    PH34_ANS_MP_PRIME,
    PH34_ANS_E,
    PH34_ANS_J_16,
    PH34_ANS_SILENCE_16,
    PH34_ANS_THIRD_S_16,
    PH34_ANS_THIRD_S_NOT_16,
    PH34_ANS_SECOND_TRN_16,
    PH34_ANS_MP_16,
    PH34_ANS_MP_PRIME_16,
    PH34_ANS_E_16,
    PH34_ANS_RENEG_S,
    PH34_ANS_RENEG_S_NOT,
    PH34_V90_PHASE3_SCR,
    PH34_V90_PHASE4_SCR,
    PH34_V90_FOURTH_S,
    PH34_V90_FOURTH_S_NOT,
    PH34_V90_SILENCE_RRN,
    PH34_SEGMENTS
};

// Constellations (mean energy 2) and their sizes.
enum Ph34Constellation {
    PH34_POINTS_SILENCE,
    PH34_POINTS_S,
    PH34_POINTS_S_NOT,
    PH34_POINTS_PP,
    PH34_POINTS_4,
    PH34_POINTS_16,
    PH34_CONSTELLATIONS
};
#define PH34_PP_POINTS 12
#define PH34_PP_PATTERN 48
#define PH34_J_BITS 24 // J (16 bits) and the JA byte
#define PH34_J_WORD 0x8990u
#define PH34_J_PRIME_WORD 0x899Fu

// Bit patterns (one bit or point index per 32-bit word).
enum Ph34Pattern {
    PH34_PATTERN_SILENCE,
    PH34_PATTERN_ALTERNATING,
    PH34_PATTERN_PP,
    PH34_PATTERN_ONES,
    PH34_PATTERN_J,
    PH34_PATTERN_J_16,
    PH34_PATTERN_J_PRIME,
    PH34_PATTERN_MP, // the transmitter's own MP array stands in
    PH34_PATTERN_MP_PRIME,
    PH34_PATTERNS
};

typedef struct trn_phase_t {
    int32_t phase_id; // Ph34PhaseId
    const uint32_t *bits;
    const float_complex *points;
    int32_t pattern_length;
    int32_t bits_per_symbol; // 1: the word is the point index; 2 or 4: scrambled
    int32_t min_symbols;
    int32_t max_symbols;
    int32_t event_index; // flag that lets the segment end (0 always set)
    struct trn_phase_t *next;
    int32_t scrambler_delay0;
    int32_t scrambler_tap1;
    int32_t scrambler_tap2;
    int32_t reset_scrambler;
    int32_t differential;
} trn_phase_t;

typedef struct ph34_tables_t {
    trn_phase_t segments[PH34_SEGMENTS];
    uint32_t j_pattern[PH34_J_BITS];   // J, JA byte at bits 16 to 23
    uint32_t j16_pattern[PH34_J_BITS]; // the same bits for the 16-point chain
    int32_t second_trn_size;           // the caller's second TRN under "LONG_TRN"
    int32_t ja_follows_first_trn;      // V.90: the answerer's first TRN leads to Ja
    int32_t mp_type0;                  // 1: the caller sends the short MP (K56flex)
    int32_t rate_for_56;               // the K56flex transmit rate that the short MP carries
} ph34_tables_t;

const float_complex *ph34_points(int constellation);
const uint32_t *ph34_pattern(const ph34_tables_t *t, int pattern);

// The module's instance (restored once on first use).
ph34_tables_t *ph34_module_tables(void);
// Every descriptor, pattern and link back to the constant initial values.
void ph34_restore_tables(ph34_tables_t *t);
trn_phase_t *ph34_segment(ph34_tables_t *t, int segment);

// Parameter sets: plain V.34 (clears "J_16_POINTS") and K56flex (sets it).
void Ph34_dat_set_ph34_params_for_v34(void);
void Ph34_dat_set_ph34_params_for_v34_ctx(V34Context *ctx, ph34_tables_t *t);
void k56_set_ph34_params(void);
void k56_set_ph34_params_ctx(V34Context *ctx, ph34_tables_t *t);
// Bits 16 to 23 of both J patterns = bits 0 to 7 of `ja`.
void Ph34_dat_setJA(unsigned int ja);
void Ph34_dat_setJA_ctx(ph34_tables_t *t, unsigned int ja);

// Segment lengths from the round-trip delay `rtd` in symbols and "LONG_TRN".
void set_phases_length_due_to_RTD(int rtd);
void set_phases_length_due_to_RTD_ctx(V34Context *ctx, ph34_tables_t *t, int rtd);

// Role 0 (caller) or 1 (answerer): the first TRN leads to the 4-point or
// the 16-point J chain; the answerer's E and V.90 segments take the
// matching constellation.
void set_local_4_point_trn(int role);
void set_local_16_point_trn(int role);
void set_local_4_point_trn_ctx(ph34_tables_t *t, int role);
void set_local_16_point_trn_ctx(ph34_tables_t *t, int role);

// V.90: the phase-3 scrambled segment silent, or all ones on 4 or 16 points.
void setLocalPhase3SCR(unsigned char silent, unsigned char sixteen);
void setLocalPhase3SCR_ctx(ph34_tables_t *t, unsigned char silent, unsigned char sixteen);
void v90_set_ph34_params_for_ORG(void);

#ifdef __cplusplus
}
#endif

#endif
