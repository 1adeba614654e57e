// Entry points of the low-speed data pumps (V.21, V.22/V.22bis, V.23,
// V.32/V.32bis, Bell 103) as the stream layer's pump adapters call them.
// Every pump works on single-precision samples at 8000 Hz on the 16-bit
// scale, one call per block; bits and symbols pass one per 32-bit word.
// Objects, configuration and status records are the pumps' own: the
// adapters hold them as opaque pointers.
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

// V.22 and V.22bis: a null object allocates, an object is re-initialised;
// a null configuration means the built-in one.
void *V22_create(void *object, const void *configuration);
int32_t V22_modem(void *object, const uint32_t *txSymbols, float *txSamples, const float *rxSamples,
                  uint32_t *rxSymbols, uint32_t *txCount, uint32_t *rxCount);
void V22_status(void *object, void *status);
void V22_delete(void *object);

// V.32 and V.32bis; the parameter text may carry equaliser step sizes.
void *V32_create(void *object, const void *configuration, const char *parameters);
int32_t V32_modem(void *object, const uint32_t *txSymbols, float *txSamples, const float *rxSamples,
                  uint32_t *rxSymbols, uint32_t *txCount, uint32_t *rxCount);
void V32_status(void *object, void *status);
void V32_control(void *object, const void *control);
void V32_delete(void *object);

// V.23: configuration word 0 asks for the answer tone first, word 1 is the
// sample rate (single precision).
void *CreateV23Modem(void *object, uint32_t side, const uint32_t *configuration);
int32_t V23ModemMain(void *object, const uint32_t *txBits, uint32_t *txBitsUsed, float *txSamples,
                     uint32_t txCount, const float *rxSamples, uint32_t rxCount, uint32_t *rxBits,
                     uint32_t *rxBitCount);
void DeleteV23Modem(void *object);

// Bell 103.
void *B103_create(void *object, const void *configuration);
int32_t B103_modem(void *object, const uint32_t *txBits, float *txSamples, const float *rxSamples,
                   uint32_t *rxBits, uint32_t *txCount, uint32_t *rxCount);
void B103_delete(void *object);

// V.21: 0 nothing yet, 1 running, 2 failed.
void *V21_create(float sampleRate, uint32_t side);
int32_t V21_progress(void *object, const float *rxSamples, float *txSamples, uint32_t *rxBits,
                     const uint32_t *txBits, uint32_t rxCount, uint32_t txCount,
                     uint32_t *rxBitCount, uint32_t *txBitCount);
void V21_delete(void *object);

#ifdef __cplusplus
}
#endif

#endif
