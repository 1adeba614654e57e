// The toolkit's self-synchronising scrambler and descrambler with the
// polynomial 1 + x^-a + x^-b, k bits per word (the earliest bit the most
// significant), and its symbol encoder with differential quadrant coding
// and an optional rotating phase.
//
// Callers: the V.22/V.22bis pump on the sample path, inside its float
// section (the encoder writes float points).
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_SCRAMBLER_H
#define MEROVIA_MODEM_CORE_LOWSPEED_SCRAMBLER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Bits per call k, first tap a, second tap b (1 <= k <= a, b <= 31).
typedef struct SDM_CONFIG {
    int16_t bits;
    int16_t tapA;
    int16_t tapB;
} SDM_CONFIG;

typedef struct SDM {
    int16_t bits, tapA, tapB;
    uint32_t wordMask;      // 2^k - 1
    uint32_t registerMask;  // -2^k
    uint32_t shiftRegister; // the newest k bits lowest
    int16_t shiftA, shiftB; // a - k, b - k
} SDM;

extern const SDM_CONFIG SDM_CFG;    // (4, 5, 23)
extern const SDM_CONFIG SDMv22_CFG; // (4, 14, 17)

// Answers k, or 0 for a configuration it cannot run (the state unchanged).
int SDM_init(SDM *state, const SDM_CONFIG *config);
// Each word's low k bits are replaced in place; answers the last output.
uint16_t SDM_scrambler(SDM *state, uint16_t *words, int n);
uint16_t SDM_descrambler(SDM *state, uint16_t *words, int n);

typedef struct SMC_CONFIG {
    int32_t writeIndices;  // 1: symbol indices, 0: complex points
    int32_t bypass;        // no differential coding
    int32_t rotationStep;  // positions per symbol
    int32_t modulus;       // phase positions c
    int32_t quadrantShift; // s
    uint32_t quadrantMask;
    uint32_t passMask; // bits passed through
    uint32_t phaseMask;
    const int32_t *phaseChange; // by quadrant bits
    const float *inPhase;       // by symbol
    const float *quadrature;    // by symbol
    const float *rotationCos;   // by rotation position
    const float *rotationSin;
} SMC_CONFIG;

typedef struct SMC {
    SMC_CONFIG cfg;
    uint32_t phase;
    int32_t rotation;
} SMC;

// The pump's symbol buffer; the position wraps at the length.
typedef struct SMC_BUFFER {
    float *inPhase;
    float *quadrature;
    int32_t *index;
    int32_t position;
    int32_t length;
} SMC_BUFFER;

void SMC_init(SMC *encoder, const SMC_CONFIG *config);
// Encodes n words into the buffer (nothing for a modulus or length of 0).
void SMC_encoder(SMC *encoder, SMC_BUFFER *buffer, const uint16_t *words, int n);

#ifdef __cplusplus
}
#endif

#endif
