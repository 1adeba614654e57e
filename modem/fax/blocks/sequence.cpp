// Training-sequence generator and detector of the high-speed fax modems,
// and the 16-bit FIFO between the Class 1 engine and the modems.
#include "blocks/block_memory.h"
#include "blocks/fax_dsp.h"

namespace faxdsp
{

namespace
{

// Generates training words from a short bit pattern or a stored sequence, finds them again in
// received words, and queues 16-bit words in a ring. The sequence detector slides its reference
// over a history that survives between calls and accepts the position with the smallest bit
// distance if it is within a limit; the pattern detector instead shifts single bits through a
// register. Generators and detectors share one SGD record but keep separate positions, and their
// findings gather in results until SGD_status collects them. Both SGD and FIFO records must come
// from their create functions, which check the configuration and provide the storage.
int set_bits(int16_t v)
{
    const uint16_t u = static_cast<uint16_t>(v);
    return QRK_xor_table[u & 0xff] + QRK_xor_table[u >> 8];
}

// A full block plus the reference - 1 words before it, so a match may end on any new word:
// reference 4 and block 8 need 11.
int history_length(int16_t reference, int16_t block)
{
    return reference + block - 1;
}

void restart_generator(SGD *s)
{
    s->position = 0;
    // The pattern is sent from its highest symbol down to position 0.
    s->patternPosition = static_cast<int16_t>(s->cfg.generator.patternLength - 1);
    s->results.repeats = 0;
}

void restart_detector(SGD *s)
{
    const SGD_CONFIG &c = s->cfg;
    s->used = static_cast<int16_t>(history_length(c.detector.referenceLength, c.maxBlock));
    for (int i = 0; i < s->capacity; ++i)
        s->history[i] = 0;
    s->results.found = 0;
    s->results.match = nullptr;
    s->results.quality = 0.0f;
    s->results.patternFound = 0;
    s->results.captured = 0;
    // tolerance is the share of bits that must agree: 0.9 with 10 words of 4 bits allows about 4
    // wrong bits out of 40.
    s->limit = (1.0f - c.detector.tolerance) * static_cast<float>(c.bits) *
               static_cast<float>(c.detector.referenceLength);
    s->shift = 0;
}

bool detector_fits(const SGD_CONFIG &c, const SGD_DETECTOR &d)
{
    // maxReference sized the history, so a longer reference would not fit. Length 0 means no
    // detector and needs no pointer.
    return d.referenceLength >= 0 && d.referenceLength <= c.maxReference &&
           (d.referenceLength == 0 || d.reference);
}

// One piece of at most the block length.
int detect_piece(SGD *s, const int16_t *in, int n)
{
    const SGD_CONFIG &c = s->cfg;
    const int B = c.maxBlock, R = c.detector.referenceLength;
    if (R == 0)
        return -1; // no reference: nothing to keep or compare
    int16_t *h = s->history;
    // Moves the history left by n, so the newest words always sit at the end whatever the piece
    // size.
    for (int i = 0; i + n < s->used; ++i)
        h[i] = h[i + n];
    for (int i = 0; i < n; ++i)
        h[s->used - n + i] = in[i];
    int best = -1, bestDistance = 0;
    for (int o = 0; o < n; ++o) {
        int distance = 0;
        // Window o ends on new word o. With B = 8, R = 4 and n = 3 the new words are at 8 to 10,
        // and window 0 covers 5 to 8.
        const int16_t *at = h + B - n + o;
        for (int k = 0; k < R; ++k)
            distance += set_bits(static_cast<int16_t>(at[k] ^ c.detector.reference[k]));
        // The strict comparison keeps the earliest of equally good positions.
        if (best < 0 || distance < bestDistance) {
            best = o;
            bestDistance = distance;
            if (distance == 0)
                break;
        }
    }
    if (static_cast<float>(bestDistance) > s->limit)
        return -1;
    s->results.found = 1;
    // Points into the history itself, so the words behind it move with the next piece.
    s->results.match = h + B - n + best;
    s->results.quality = 1.0f - static_cast<float>(bestDistance) / (c.bits * R);
    return best;
}

} // namespace

const SGD_CONFIG SGD_CFG = {8, 50, 1, {nullptr, 0, 0, 0, 0, 0}, {nullptr, 0, 1.0f, 0, 0, 0}};

SGD *SGD_create(SGD *record, const SGD_CONFIG *config)
{
    const SGD_CONFIG &c = config ? *config : SGD_CFG;
    if (c.bits < 1 || c.bits > 16 || c.maxBlock < 1 || c.maxReference < 0 ||
        !detector_fits(c, c.detector) || c.generator.length < 0 ||
        (c.generator.length > 0 && !c.generator.sequence))
        return nullptr;
    const int entries = history_length(c.maxReference, c.maxBlock);
    SGD *s = record_for(record);
    if (!s)
        return nullptr;
    // A record that already owns a history is reused if it is large enough; a smaller one is
    // refused, not reallocated.
    if (s->capacity < entries) {
        if (s->capacity > 0)
            return create_failed(s, record);
        s->history = take_zeroed<int16_t>(entries);
        if (!s->history)
            return create_failed(s, record);
        s->capacity = static_cast<int16_t>(entries);
    }
    s->cfg = c;
    restart_generator(s);
    restart_detector(s);
    return s;
}

void SGD_delete(SGD *s)
{
    if (!s)
        return;
    release(s->history);
    // Capacity 0 marks the record as having no history, which lets SGD_create allocate again.
    s->capacity = 0;
    release_record(s);
}

void SGD_status(SGD *s, SGD_STATUS *status)
{
    *status = s->results;
    // Reading clears the results, so each finding is reported once and the repeat count starts
    // over.
    s->results = SGD_STATUS();
}

int SGD_control(SGD *s, const SGD_CONTROL *control)
{
    // Checked before anything is changed, so a refused call leaves the generator as it was too.
    if (control->detector && !detector_fits(s->cfg, *control->detector))
        return 0;
    if (control->generator) {
        s->cfg.generator = *control->generator;
        restart_generator(s);
    }
    if (control->detector) {
        s->cfg.detector = *control->detector;
        restart_detector(s);
    }
    return 1;
}

// Cuts the pattern into symbols of bits width, highest first, and starts over after position 0:
// 0b100111 with 2 bits and length 3 gives 2, 1, 3. Returns how many symbols of the current pass
// are out, 0 at a pass boundary.
int SGD_symbol_gen(SGD *s, int16_t *out, int n)
{
    const SGD_GENERATOR &g = s->cfg.generator;
    const int bits = s->cfg.bits;
    const uint32_t mask = (1u << bits) - 1;
    for (int i = 0; i < n; ++i) {
        const int shift = bits * s->patternPosition;
        // Positions beyond 16 bits give 0, as does an empty pattern, whose position stays at -1.
        out[i] = shift >= 16 || shift < 0 ? 0 : static_cast<int16_t>((g.pattern >> shift) & mask);
        if (--s->patternPosition < 0)
            s->patternPosition = static_cast<int16_t>(g.patternLength - 1);
    }
    return g.patternLength - 1 - s->patternPosition;
}

// Returns the words left in the current pass. The wrap happens when the next word is wanted, so
// repeats rises as a new pass begins, not as the old one ends.
int SGD_sequence_gen(SGD *s, int16_t *out, int n)
{
    const SGD_GENERATOR &g = s->cfg.generator;
    for (int i = 0; i < n; ++i) {
        if (s->position >= g.length) {
            if (g.repeat && g.length > 0) {
                s->position = 0;
                ++s->results.repeats;
            } else {
                // Without repetition this flags that the sequence has run out; it is set with the
                // first fill word, not with the last sequence word.
                s->results.repeats = 1;
                out[i] = g.fill;
                continue;
            }
        }
        out[i] = g.sequence[s->position++];
    }
    return g.length - s->position;
}

// Returns the index in the input of the word that ends the first match, or -1. With blocks of 8,
// offset 2 in the second piece gives 10.
int SGD_sequence_det(SGD *s, const int16_t *in, int n)
{
    const int B = s->cfg.maxBlock;
    int result = -1;
    for (int done = 0; done < n; done += B) {
        const int piece = n - done < B ? n - done : B;
        const int o = detect_piece(s, in + done, piece);
        // Later pieces are still processed to keep the history continuous, so results describes
        // the last match while the return value gives the first.
        if (o >= 0 && result < 0)
            result = done + o;
    }
    return result;
}

// Bits enter highest first and the register persists, so a pattern may straddle words and calls.
// Words after the returned index have not been consumed.
int SGD_pattern_det(SGD *s, const int16_t *in, int n)
{
    const SGD_DETECTOR &d = s->cfg.detector;
    const int bits = s->cfg.bits;
    for (int i = 0; i < n; ++i) {
        for (int b = bits - 1; b >= 0; --b) {
            s->shift = (s->shift << 1) | ((static_cast<uint16_t>(in[i]) >> b) & 1u);
            if ((s->shift & d.patternMask) == d.patternValue) {
                s->results.patternFound = 1;
                s->results.captured = s->shift & d.captureMask;
                // The rest of the word is shifted in without a test, so the next call can start at
                // the following word with no gap in the bits.
                for (--b; b >= 0; --b)
                    s->shift = (s->shift << 1) | ((static_cast<uint16_t>(in[i]) >> b) & 1u);
                return i;
            }
        }
    }
    return -1;
}

// 1 for equal words, 0 when every bit differs: one wrong bit in 4 words of 2 bits gives 0.875.
float SGD_correlate(int16_t bits, const int16_t *a, const int16_t *b, int n)
{
    if (n <= 0 || bits <= 0)
        return 0.0f; // nothing compared
    int distance = 0;
    for (int i = 0; i < n; ++i)
        distance += set_bits(static_cast<int16_t>(a[i] ^ b[i]));
    return 1.0f - static_cast<float>(distance) / (static_cast<float>(n) * bits);
}

// ---- FIFO ----------------------------------------------------------------------------

const FIFO_CONFIG FIFO_CFG = {0, 100, 0};

FIFO *FIFO_create(FIFO *record, const FIFO_CONFIG *config)
{
    const FIFO_CONFIG &c = config ? *config : FIFO_CFG;
    if (c.size < 1)
        return nullptr;
    FIFO *f = record_for(record);
    if (!f)
        return nullptr;
    if (f->capacity < c.size) {
        if (f->capacity > 0)
            return create_failed(f, record);
        f->buffer = take_zeroed<int16_t>(c.size);
        if (!f->buffer)
            return create_failed(f, record);
        f->capacity = c.size;
    }
    f->cfg = c;
    // count distinguishes full from empty, since read and write are equal in both cases.
    f->count = f->read = f->write = 0;
    for (int i = 0; i < f->capacity; ++i)
        f->buffer[i] = 0;
    return f;
}

void FIFO_delete(FIFO *f)
{
    if (!f)
        return;
    release(f->buffer);
    f->capacity = 0;
    release_record(f);
}

// Always fills n words: with 3 queued and 5 wanted, the last two are the fill value and the result
// is 3.
int FIFO_read(FIFO *f, int16_t *out, int n)
{
    if (n < 0)
        n = 0;
    const int taken = n < f->count ? n : f->count;
    for (int i = 0; i < taken; ++i) {
        out[i] = f->buffer[f->read];
        // The wrap is at the configured size, not the capacity, because a reused buffer may be
        // larger.
        if (++f->read >= f->cfg.size)
            f->read = 0;
    }
    for (int i = taken; i < n; ++i)
        out[i] = f->cfg.fill;
    f->count = static_cast<int16_t>(f->count - taken);
    return taken;
}

// Words that do not fit are left out and queued ones are never overwritten; a result below n tells
// the caller how many went in.
int FIFO_write(FIFO *f, const int16_t *in, int n)
{
    if (n < 0)
        n = 0;
    const int room = f->cfg.size - f->count;
    const int put = n < room ? n : room;
    for (int i = 0; i < put; ++i) {
        f->buffer[f->write] = in[i];
        if (++f->write >= f->cfg.size)
            f->write = 0;
    }
    f->count = static_cast<int16_t>(f->count + put);
    return put;
}

} // namespace faxdsp
