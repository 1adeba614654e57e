// G.711 companding on 16-bit linear samples (full scale +-32767) and codes
// in their transmitted form (A-law with the even bits inverted, u-law
// complemented), and conversion between the two laws.
//
// Callers: voice mode and the V.90 pump, in any context; no state, no
// float.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_G711_H
#define MEROVIA_MODEM_CORE_LOWSPEED_G711_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint8_t linear2alaw(int16_t sample);
int16_t alaw2linear(uint8_t code);
uint8_t linear2ulaw(int16_t sample);
int16_t ulaw2linear(uint8_t code);
uint8_t alaw2ulaw(uint8_t code);
uint8_t ulaw2alaw(uint8_t code);

#ifdef __cplusplus
}
#endif

#endif
