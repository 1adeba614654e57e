// Entry points of the low-speed data pumps (V.21, V.22/V.22bis, V.23,
// V.32/V.32bis, Bell 103) as the stream layer's pump adapters call them.
// Every pump works on single-precision samples at 8000 Hz on the 16-bit
// scale, one call per block; bits and symbols pass one per 32-bit word.
// Objects, configuration and status records are the pumps' own: the
// adapters hold them as pointers to types each pump defines.
//
// Contexts: create and delete in the pump manager (inside a float section
// when the protocol record asks for one); the per-block calls on the sample
// path inside the period's float section.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_LOWSPEED_PUMPS_H
#define MEROVIA_MODEM_CORE_LOWSPEED_LOWSPEED_PUMPS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct V22Modem V22Modem;
typedef struct V22Config V22Config;
typedef struct V22Status V22Status;
typedef struct V32Modem V32Modem;
typedef struct V32Config V32Config;
typedef struct V32Status V32Status;
typedef struct V32Control V32Control;
typedef struct V23Modem V23Modem;
typedef struct B103Modem B103Modem;
typedef struct B103Config B103Config;
typedef struct V21Modem V21Modem;

// V.22 and V.22bis: a null object allocates, an object is re-initialised;
// a null configuration means the built-in one.
V22Modem *V22_create(V22Modem *object, const V22Config *configuration);
int32_t V22_modem(V22Modem *object, const uint32_t *txSymbols, float *txSamples,
                  const float *rxSamples, uint32_t *rxSymbols, uint32_t *txCount,
                  uint32_t *rxCount);
void V22_status(V22Modem *object, V22Status *status);
void V22_delete(V22Modem *object);

// V.32 and V.32bis; the parameter text may carry equaliser step sizes.
V32Modem *V32_create(V32Modem *object, const V32Config *configuration, const char *parameters);
int32_t V32_modem(V32Modem *object, const uint32_t *txSymbols, float *txSamples,
                  const float *rxSamples, uint32_t *rxSymbols, uint32_t *txCount,
                  uint32_t *rxCount);
void V32_status(V32Modem *object, V32Status *status);
void V32_control(V32Modem *object, const V32Control *control);
void V32_delete(V32Modem *object);

// V.23: configuration word 0 asks for the answer tone first, word 1 is the
// sample rate (single precision).
V23Modem *CreateV23Modem(V23Modem *object, uint32_t side, const uint32_t *configuration);
int32_t V23ModemMain(V23Modem *object, const uint32_t *txBits, uint32_t *txBitsUsed,
                     float *txSamples, uint32_t txCount, const float *rxSamples, uint32_t rxCount,
                     uint32_t *rxBits, uint32_t *rxBitCount);
void DeleteV23Modem(V23Modem *object);

// Bell 103.
B103Modem *B103_create(B103Modem *object, const B103Config *configuration);
int32_t B103_modem(B103Modem *object, const uint32_t *txBits, float *txSamples,
                   const float *rxSamples, uint32_t *rxBits, uint32_t *txCount, uint32_t *rxCount);
void B103_delete(B103Modem *object);

// V.21: 0 nothing yet, 1 running, 2 failed.
V21Modem *V21_create(float sampleRate, uint32_t side);
int32_t V21_progress(V21Modem *object, const float *rxSamples, float *txSamples, uint32_t *rxBits,
                     const uint32_t *txBits, uint32_t rxCount, uint32_t txCount,
                     uint32_t *rxBitCount, uint32_t *txBitCount);
void V21_delete(V21Modem *object);

#ifdef __cplusplus
}
#endif

#endif
