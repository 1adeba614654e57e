// The V.32/V.32bis pump's signal blocks: the self-synchronising
// scramblers (V.32's polynomials), the signal-mapping encoders (start-up,
// differential, trellis) that turn symbols into point words for the
// modulator's ring, the slicers the equaliser calls for each received
// point (start-up A/B, C/D, TRN, second training, 4, 16, 16 trellis, 32,
// 64 and 128 points) with the retrain monitor, and the pump's small
// helpers (silent symbols, clamped receive data, the turnaround delay).
//
// A symbol word carries the constellation selector in its high byte and
// the point index in its low byte; V32_SILENCE is the point (0, 0).
//
// Callers: the V.32/V.32bis pump on the sample path, inside its float
// section.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_V32_SIGNAL_H
#define MEROVIA_MODEM_CORE_LOWSPEED_V32_SIGNAL_H

#include "lowspeed/equaliser.h"
#include "lowspeed/scrambler.h"
#include "lowspeed/vtb_decoder.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define V32_SILENCE 16

// Constellation selectors of the symbol words.
enum {
    V32_SEL_2BIT = 0,  // 16-point map, 2 bits per symbol
    V32_SEL_4BIT = 1,  // 16-point map, 4 bits per symbol
    V32_SEL_7200 = 2,  // trellis points of VTBv32_IMAP16 (turned by 45°)
    V32_SEL_9600T = 3, // VTBv32_IMAP32
    V32_SEL_12000 = 4, // VTBv32_IMAP64 (turned by 45°), / 2.049
    V32_SEL_14400 = 5, // VTBv32_IMAP128, / 2.025
    V32_SELECTORS = 6
};

// Roles by which the scrambler taps are chosen.
enum { V32_ROLE_CALLING = 0, V32_ROLE_ANSWERING = 1, V32_ROLE_LOOP = 2, V32_ROLE_OTHER = 3 };

// ---- scrambler ---------------------------------------------------------------

typedef struct SDMv32_CONFIG {
    int16_t bits; // per symbol; 6 is run as two groups of 3
    int16_t tap1;
    int16_t tap2;
} SDMv32_CONFIG;

typedef struct SDMv32 {
    int16_t bits, tap1, tap2;
    int16_t group; // bits per register step: bits, or 3 for 6
    uint32_t mask; // 2^group - 1
    uint32_t notMask;
    uint32_t shiftRegister; // newest bit at bit 0
    int16_t shift1, shift2; // tap - group
} SDMv32;

extern const SDMv32_CONFIG SDMv32_CFG; // 4, 5, 23
// First taps by role: transmit (scrambler) and receive (descrambler).
extern const int16_t SDMv32_GPC[4];
extern const int16_t SDMv32_GPA[4];

// Answers 1, or 0 (record unchanged) for bits outside 1 … 6 or a tap not
// above the group or beyond 31.
int SDMv32_init(SDMv32 *scrambler, const SDMv32_CONFIG *config);
// Sets the bits per symbol (the receive mode's), keeping the register.
int SDMv32_set_bits(SDMv32 *scrambler, int bits);
void SDMv32_scrambler(SDMv32 *scrambler, uint16_t *symbols, int count);
void SDMv32_descrambler(SDMv32 *scrambler, uint16_t *symbols, int count);

// ---- encoders ----------------------------------------------------------------

// The modulator's ring of symbol words and their points.
enum { V32_RING = 64 };
typedef struct V32_RING_T {
    int32_t words[V32_RING];
    float inPhase[V32_RING];
    float quadrature[V32_RING];
    int32_t write; // next slot written
} V32_RING_T;

typedef struct SMCv32 {
    int16_t selector; // nonzero: 4 bits per symbol, quadrant dibit in bits 3, 2
    int16_t shift;    // of the quadrant dibit: 2 or 0
    int16_t counter;  // carrier rotation, 0 … 3
    int16_t quadrant; // the differential encoder's previous quadrant value
    int16_t uncoded;  // trellis: k
    int16_t state;    // trellis state 0 … 7
    int16_t dibit;    // previous differentially coded dibit
    int16_t tcmSelector;
} SMCv32;

extern const float SMCv32_IMAP16[17]; // index 16: silence
extern const float SMCv32_QMAP16[17];
extern const uint8_t SMCv32_PMAP16[4];
extern const uint8_t SMCv32_PMAP_ABS16[4];
extern const uint8_t SMCv32_MOD[8][4];
extern const uint8_t enc_dif[16];
extern const uint8_t transition[32];

void SMCv32_init(SMCv32 *encoder, int selector);
// Sets the trellis encoder's constellation (V32_SEL_7200 … 14400).
void SMCv32_set_trellis(SMCv32 *encoder, int selector);
void SMCv32_encoder_abs(SMCv32 *encoder, const uint16_t *symbols, int count, V32_RING_T *ring);
void SMCv32_encoder_dif(SMCv32 *encoder, const uint16_t *symbols, int count, V32_RING_T *ring);
void SMCv32_encoder_tcm(SMCv32 *encoder, const uint16_t *symbols, int count, V32_RING_T *ring);
// count silent words while the carrier rotation keeps turning.
void SMCv32_silence(SMCv32 *encoder, int count, V32_RING_T *ring);
// The transmitted point of a word (silence for anything unknown).
void V32_word_point(int32_t word, float *i, float *q);

// ---- slicers -----------------------------------------------------------------

typedef struct DECv32 {
    int16_t quadrant; // previous decided quadrant
    int16_t counter;  // symbols in the current training segment
    int16_t reversal; // S to S-bar found
    int16_t segment;  // TRN begun
    int16_t trained;  // 4-point decisions reached
    int16_t descramblerShift;
    uint32_t training; // TRN reference register
    float magnitudeA, magnitudeB;
    float lastAngle;
    float historyI[4], historyQ[4]; // newest first
    float tapEnergy;
    // retrain monitor
    float retrainI[3], retrainQ[3];
    float retrainMetric;
    int16_t retrainCounter;
    int16_t retrain; // 0, 1 (long steady), 2 (jump)
    int16_t decoderOn;
    int16_t decoded; // bits from the trellis decoder of the last point
    VTB vtb;
} DECv32;

// The equaliser as the first member of the receiver, the slicers' state
// beside it.
typedef struct V32_SLICING {
    FSE fse;
    DECv32 dec;
} V32_SLICING;

void DECv32_init(DECv32 *decoder, int descramblerShift);
// Starts the trellis decoder of a rate (bit/s).
void DECv32_trellis(DECv32 *decoder, int bitRate);

int16_t FSE_decision_AB(FSE *equaliser, float *phase, float *magnitude);
int16_t FSE_decision_CD(FSE *equaliser, float *phase, float *magnitude);
int16_t FSE_decision_trn(FSE *equaliser, float *phase, float *magnitude);
int16_t FSE_decision_2nd_trn(FSE *equaliser, float *phase, float *magnitude);
int16_t FSE_decision_4pt(FSE *equaliser, float *phase, float *magnitude);
int16_t FSE_decision_16pt(FSE *equaliser, float *phase, float *magnitude);
int16_t FSE_decision_16Tpt(FSE *equaliser, float *phase, float *magnitude);
int16_t FSE_decision_32pt(FSE *equaliser, float *phase, float *magnitude);
int16_t FSE_decision_64pt(FSE *equaliser, float *phase, float *magnitude);
int16_t FSE_decision_128pt(FSE *equaliser, float *phase, float *magnitude);
// The nearest of the four start-up points, for tests of ties.
int DECv32_nearest4(float i, float q);

extern const float DECv32_IMAP4[4];
extern const float DECv32_QMAP4[4];
extern const float DECv32_IMAP16[16];
extern const float DECv32_QMAP16[16];
extern const uint8_t DECv32_MAP_TRN[4];

// Run by the data slicers on each received point.
void retrain_detect(DECv32 *decoder, float i, float q);

// ---- helpers -----------------------------------------------------------------

// count marks (255) into the received data.
void RxClampV32(uint32_t *rxData, int count);
// The round trip less the three delays, rounded, never below 0.
int32_t CalcTurnAroundDelay(int32_t roundTrip, float delay1, float delay2, float delay3);

#ifdef __cplusplus
}
#endif

#endif
