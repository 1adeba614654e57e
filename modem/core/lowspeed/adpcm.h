// ADPCM voice compression of voice mode: the 2-, 3- and 4-bit adaptive
// predictive coder of the compressed voice format, packed into 16-bit
// words, the first sample in the lowest bits.  A word equal to the silence
// marker of the chosen width, followed by a count word, stands for that
// many zero samples.
//
// Encoder and decoder share one state for the module: only one direction
// runs at a time, each started by its init call.
//
// Callers: voice mode, in the sample path (integer code: no float
// section needed).
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_ADPCM_H
#define MEROVIA_MODEM_CORE_LOWSPEED_ADPCM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The silence marker words of 2, 3 and 4 bits per sample.
#define ADPCM_SILENCE_2BIT 5100u
#define ADPCM_SILENCE_3BIT 9182u
#define ADPCM_SILENCE_4BIT 0xC11Cu

// Start a new stream of `bits` (2, 3 or 4; anything else means 4) bits
// per sample.  The encoder keeps its last input sample across streams.
void init_pcm2rockwell(int bits);
void init_rockwell2pcm(int bits);

// Encodes `count` samples; answers the words written ((count + k - 1) / k
// of them, k = 16 / bits codes a word, a partial last word included).
// The fifth argument is not used.
int pcm2rockwell(int bits, const int16_t *samples, int count, uint16_t *words, int unused);

// Decodes `wordCount` words into at most `limit` samples; answers the
// samples written.  Every word given is consumed, even where the limit
// leaves some of its codes undecoded.
int rockwell2pcm(int bits, const uint16_t *words, int wordCount, int16_t *samples, int limit);

#ifdef __cplusplus
}
#endif

#endif
