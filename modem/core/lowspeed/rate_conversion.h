// Sample-rate conversion by a windowed-sinc polyphase interpolator, with
// two parameter tables: the modem table (selector 1: only its own pairs,
// exact block ratios) and the audio table (selector 0: any pair).  The
// vector-unit entries are not provided: their create and init answer 0.
//
// Callers: the hardware layer's conversion filters and voice mode, inside a
// float section; create, init and end in process context, the conversion on
// the sample path.
#ifndef MEROVIA_MODEM_CORE_LOWSPEED_RATE_CONVERSION_H
#define MEROVIA_MODEM_CORE_LOWSPEED_RATE_CONVERSION_H

#include <stdint.h>

struct RateConverter {
    float inRate;
    float outRate;
    int32_t phases;
    int32_t taps;
    float cutoff;   // fraction of the lower Nyquist frequency
    float *coef;    // phases x taps, each phase's taps reversed
    float *history; // taps + maxBlock
    int32_t maxBlock;
    float step;       // input rate x phases / output rate
    float phase;      // fractional position in phases
    int32_t position; // integer position in the history
    int32_t lastCount;
    int32_t selector; // 1 modem, 0 audio
    int32_t block;    // input samples per call, set by init
    int32_t outBlock; // most outputs one call may give
};

#ifdef __cplusplus
extern "C" {
#endif

// 0 when the pair can be converted, 1 for a modem pair outside its table.
int rate_conversion_check_combination(int selector, uint32_t inRate, uint32_t outRate);
// The converter with its history and coefficients, or null (no memory, a
// refused pair, a rate or block of 0).
RateConverter *rate_conversion_create(int selector, uint32_t inRate, uint32_t outRate,
                                      int32_t maxBlock);
// 1, with the most outputs per block in *outBlock, or 0: a block of 0 or
// above the converter's maximum, rates other than the converter's, or (modem
// table) a block that does not give a whole number of outputs.
int rate_conversion_init(RateConverter *c, int32_t block, uint32_t inRate, uint32_t outRate,
                         int selector, int32_t *outBlock);
// Converts one block of init's length; the output holds init's *outBlock
// floats.  Answers the outputs written, also in *count.
int32_t rate_conversion(const float *in, float *out, RateConverter *c, int32_t *count);
void rate_conversion_end(RateConverter *c);

RateConverter *mmx_rate_conversion_create(int selector, uint32_t inRate, uint32_t outRate,
                                          int32_t maxBlock);
int mmx_rate_conversion_init(RateConverter *c, int32_t block, uint32_t inRate, uint32_t outRate,
                             int selector, int32_t *outBlock);
int32_t mmx_rate_conversion(const float *in, float *out, RateConverter *c, int32_t *count);
void mmx_rate_conversion_end(RateConverter *c);

// The table row for a pair: phases, taps and cutoff; 0 for a refused pair.
int rate_conversion_parameters(int selector, uint32_t inRate, uint32_t outRate, int32_t *phases,
                               int32_t *taps, float *cutoff);

#ifdef __cplusplus
}
#endif

#endif
