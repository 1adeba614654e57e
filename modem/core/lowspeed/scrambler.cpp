/*
 * Scrambles and descrambles k-bit words in place with a two-tap shift register, and encodes words
 * as symbol indices or rotated points in a circular buffer. The scrambler shifts its own output
 * into the register and the descrambler the received word, so a descrambler with a wrong start
 * recovers by itself. SDM_init and SMC_init come before the first word; the state then carries
 * over between calls.
 */
#include "lowspeed/scrambler.h"

extern "C" {

const SDM_CONFIG SDM_CFG = {4, 5, 23};
const SDM_CONFIG SDMv22_CFG = {4, 14, 17};

int SDM_init(SDM *s, const SDM_CONFIG *c)
{
    const int k = c->bits, a = c->tapA, b = c->tapB;
    // k may not exceed either tap, so a word needs only bits of earlier words and the shifts below
    // stay non-negative; (4, 5, 23) gives shifts of 1 and 19.
    if (k < 1 || k > 16 || k > a || k > b || a > 31 || b > 31)
        return 0;
    s->bits = static_cast<int16_t>(k);
    s->tapA = static_cast<int16_t>(a);
    s->tapB = static_cast<int16_t>(b);
    s->wordMask = (1u << k) - 1;
    s->registerMask = ~s->wordMask;
    s->shiftRegister = 0;
    s->shiftA = static_cast<int16_t>(a - k);
    s->shiftB = static_cast<int16_t>(b - k);
    return k;
}

uint16_t SDM_scrambler(SDM *s, uint16_t *words, int n)
{
    uint32_t r = s->shiftRegister, y = 0;
    for (int i = 0; i < n; ++i) {
        // From a zero register with shifts 1 and 19, the words F, 0 become F, 7; the descrambler
        // turns these back into F, 0.
        y = ((r >> s->shiftA) ^ words[i] ^ (r >> s->shiftB)) & s->wordMask;
        r = ((r << s->bits) & s->registerMask) | y;
        words[i] = static_cast<uint16_t>(y);
    }
    s->shiftRegister = r;
    return static_cast<uint16_t>(y);
}

uint16_t SDM_descrambler(SDM *s, uint16_t *words, int n)
{
    uint32_t r = s->shiftRegister, y = 0;
    for (int i = 0; i < n; ++i) {
        const uint32_t x = words[i] & s->wordMask;
        y = ((r >> s->shiftA) ^ x ^ (r >> s->shiftB)) & s->wordMask;
        r = ((r << s->bits) & s->registerMask) | x;
        words[i] = static_cast<uint16_t>(y);
    }
    s->shiftRegister = r;
    return static_cast<uint16_t>(y);
}

void SMC_init(SMC *e, const SMC_CONFIG *c)
{
    // The copy still points to the caller's tables, which must outlive the encoder.
    e->cfg = *c;
    e->phase = 0;
    e->rotation = 0;
}

void SMC_encoder(SMC *e, SMC_BUFFER *b, const uint16_t *words, int n)
{
    const SMC_CONFIG &c = e->cfg;
    if (c.modulus <= 0 || b->length <= 0)
        return;
    if (b->position < 0 || b->position >= b->length)
        b->position = 0;
    int32_t rotation = e->rotation % c.modulus;
    if (rotation < 0)
        rotation += c.modulus;
    int32_t step = c.rotationStep % c.modulus;
    // A remainder keeps the sign of a negative value, but rotation indexes the tables below: a
    // step of -1 with modulus 8 becomes 7.
    if (step < 0)
        step += c.modulus;
    for (int i = 0; i < n; ++i) {
        const uint32_t x = words[i];
        uint32_t v;
        if (!c.bypass) {
            const uint32_t quadrant = (x >> c.quadrantShift) & c.quadrantMask;
            e->phase = (e->phase + static_cast<uint32_t>(c.phaseChange[quadrant])) & c.phaseMask;
            v = (x & c.passMask) | e->phase;
        } else {
            // Keeping the sent quadrant bits here lets differential coding go on from them if
            // bypass is later cleared.
            e->phase = x & c.quadrantMask;
            v = x & (c.quadrantMask | c.passMask);
        }
        const int32_t pos = b->position;
        if (c.writeIndices) {
            b->index[pos] = static_cast<int32_t>((v + static_cast<uint32_t>(rotation)) %
                                                 static_cast<uint32_t>(c.modulus));
        } else {
            float cr = 1, sr = 0;
            if (c.rotationCos && c.rotationSin) {
                cr = c.rotationCos[rotation];
                sr = c.rotationSin[rotation];
            }
            b->inPhase[pos] = cr * c.inPhase[v] - sr * c.quadrature[v];
            b->quadrature[pos] = cr * c.quadrature[v] + sr * c.inPhase[v];
        }
        rotation = (rotation + step) % c.modulus;
        b->position = pos + 1 >= b->length ? 0 : pos + 1;
    }
    e->rotation = rotation;
}

} // extern "C"
