/*
 * Scrambles and descrambles bits through a 32-slot ring of past bits, and turns bit pairs into
 * quadrant steps and back. Both directions keep the scrambled bit in the ring, so the two ends
 * come to hold the same history. The number-based and the word-based calls run the same single-bit
 * steps, the latter leaving their result in the state's frame. An init or set call must come
 * first; later calls carry on from the state the last one left.
 */
#include "v34pump/coding/v34_scramblers.h"

namespace
{

// Masking wraps an index just because the history length is a power of two.
constexpr uint32_t kIndexMask = V34_SCRAMBLER_HISTORY - 1;

// The slot d steps behind slot 0: d 18 gives 14 and d 23 gives 9, so after 18 steps the first tap
// reads the bit written first.
uint32_t behind(uint32_t d)
{
    return (0u - d) & kIndexMask;
}

void advance(descram_t *s)
{
    // The three indices move together, which keeps the tap distances fixed.
    s->write_index = (s->write_index + 1) & kIndexMask;
    s->tap1_index = (s->tap1_index + 1) & kIndexMask;
    s->tap2_index = (s->tap2_index + 1) & kIndexMask;
}

uint32_t taps(const descram_t *s)
{
    return s->history[s->tap1_index] ^ s->history[s->tap2_index];
}

// y(n) = x(n) ^ y(n - d1) ^ y(n - d2)
uint32_t scrambleBit(descram_t *s, uint32_t x)
{
    const uint32_t y = (x & 1) ^ taps(s);
    s->history[s->write_index] = y;
    advance(s);
    return y;
}

// x(n) = y(n) ^ y(n - d1) ^ y(n - d2)
uint32_t descrambleBit(descram_t *s, uint32_t y)
{
    const uint32_t x = (y & 1) ^ taps(s);
    // The received bit is stored, not the result, so a wrong bit spoils only three outputs: its
    // own and those d1 and d2 later. The mask keeps the higher bits of a shifted value out of the
    // history.
    s->history[s->write_index] = y & 1;
    advance(s);
    return x;
}

uint32_t groupSize(uint32_t count)
{
    // Shifts by 32 or more would be undefined.
    return count > 32 ? 32 : count;
}

} // namespace

extern "C" {

void set_scrambler(descram_t *s, uint32_t d0, uint32_t d1, uint32_t d2, uint32_t clear)
{
    s->write_index = behind(d0);
    s->tap1_index = behind(d1);
    s->tap2_index = behind(d2);
    if (clear)
        for (uint32_t &h : s->history)
            h = 0;
}

void scrambler(descram_t *s, uint32_t count, uint32_t value, uint32_t *out_value,
               uint32_t *out_bits)
{
    count = groupSize(count);
    uint32_t out = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t y = scrambleBit(s, value >> i);
        out |= y << i;
        if (out_bits)
            out_bits[i] = y;
    }
    *out_value = out;
}

void init_descram(descram_t *s, uint32_t d0, uint32_t d1, uint32_t d2)
{
    set_scrambler(s, d0, d1, d2, 1);
}

// `value` comes before `count` here, the reverse of scrambler(), and the compiler accepts them
// swapped.
void descrambler(descram_t *s, uint32_t value, uint32_t count, uint32_t *out_value)
{
    count = groupSize(count);
    uint32_t out = 0;
    for (uint32_t i = 0; i < count; ++i)
        out |= descrambleBit(s, value >> i) << i;
    *out_value = out;
}

void init_data_scrambler(data_scrambler_t *s, uint32_t d0, uint32_t d1, uint32_t d2, uint32_t clear)
{
    set_scrambler(&s->s, d0, d1, d2, clear);
    s->frame_bits = 0;
}

uint32_t data_scrambler(data_scrambler_t *s, uint32_t count, const uint32_t *bits)
{
    // Bits past the limit are not read, so the caller must go by the count answered.
    if (count > V34_DATA_SCRAMBLER_BITS)
        count = V34_DATA_SCRAMBLER_BITS;
    for (uint32_t i = 0; i < count; ++i)
        s->frame[i] = scrambleBit(&s->s, bits[i]);
    s->frame_bits = count;
    return count;
}

void init_data_descrambler(data_scrambler_t *s, uint32_t d0, uint32_t d1, uint32_t d2)
{
    init_data_scrambler(s, d0, d1, d2, 1);
}

uint32_t data_descrambler(data_scrambler_t *s, const uint32_t *bits, uint32_t count)
{
    if (count > V34_DATA_SCRAMBLER_BITS)
        count = V34_DATA_SCRAMBLER_BITS;
    for (uint32_t i = 0; i < count; ++i)
        s->frame[i] = descrambleBit(&s->s, bits[i]);
    s->frame_bits = count;
    return count;
}

void init_differential_encoder(diff_encoder_t *e)
{
    e->last = 0;
    for (uint32_t &q : e->quadrants)
        q = 0;
}

void differential_encoder(diff_encoder_t *e, const v34_4d_record_t records[V34_4D_PER_FRAME])
{
    uint32_t z = e->last;
    for (uint32_t j = 0; j < V34_4D_PER_FRAME; ++j) {
        // From quadrant 3, i1 = i2 = 1 gives (3 + 1 + 2) & 3 = 2.
        z = (z + (records[j].i1 & 1) + 2 * (records[j].i2 & 1)) & 3;
        e->quadrants[j] = z;
    }
    e->last = z;
}

void init_differential_decoder(diff_decoder_t *d)
{
    d->last = 0;
}

void differential_decoder(diff_decoder_t *d, v34_4d_record_t records[V34_4D_PER_FRAME],
                          const uint32_t quadrants[V34_4D_PER_FRAME])
{
    uint32_t previous = d->last;
    for (uint32_t j = 0; j < V34_4D_PER_FRAME; ++j) {
        const uint32_t z = quadrants[j] & 3;
        // Unsigned wrap and the mask give the step mod 4: 2 after 3 gives 3, so i1 = i2 = 1. A
        // constant rotation of all quadrants cancels out.
        const uint32_t difference = (z - previous) & 3;
        records[j].i1 = difference & 1;
        records[j].i2 = (difference >> 1) & 1;
        previous = z;
    }
    // Kept for the next frame, whose first step is taken from this quadrant.
    d->last = previous;
}

} // extern "C"
