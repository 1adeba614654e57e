// DIL descriptor writer, reader, built-in descriptors and length.
#include "v90pump/formats/dil_descriptor.h"

#include "controller/os/sysdep.h"
#include "v90pump/formats/v90_framing.h"

namespace
{

const uint32_t kValueBits = 7;   // a value of H, REF or TO
const uint32_t kSecondValue = 8; // the second value of a word starts here
const uint32_t kLengthWord = 2;  // word 2 holds Lsp - 1 and Ltp - 1
const uint32_t kTableWords = 4;  // H and REF, two values a word
// Words 1 and 2 plus four words each for H and REF make 10; the patterns and TO come on top.
const uint32_t kFixedWords = 2 + 2 * kTableWords;

enum DilState : uint32_t {
    DIL_HUNTING = 0,
    DIL_WORDS = 1, // data words
    DIL_CRC = 2,   // the CRC word
    DIL_CHECK = 3, // the bit after it
    DIL_TAKEN = 4,
};

uint32_t wordsFor(uint32_t bits)
{
    return (bits + V90_WORD_DATA_BITS - 1) / V90_WORD_DATA_BITS;
}

// Leaves out the sync and the CRC word. The least is 12 words (n 0, each pattern in one word), the
// most 10 + 8 + 8 + 128 = 154 for n 255.
uint32_t dataWords(uint32_t n, uint32_t lsp, uint32_t ltp)
{
    return kFixedWords + wordsFor(lsp) + wordsFor(ltp) + (n + 1) / 2;
}

template <typename Writer> void putPattern(Writer &w, const uint8_t *pattern, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        w.bit(pattern[i]);
    // A pattern fills whole words, so the next field starts on a word boundary, where takeWord
    // looks for it.
    w.padWord();
}

template <typename Writer> void putPairs(Writer &w, const uint8_t *values, uint32_t count)
{
    for (uint32_t i = 0; i < count; i += 2) {
        w.bits(values[i], kValueBits);
        w.bit(0);
        w.bits(i + 1 < count ? values[i + 1] : 0, kValueBits);
        w.bit(0);
    }
}

void restart(tagDILUnPacker *r)
{
    // onesCount is left alone, so a one that broke a frame still counts towards the next sync.
    r->state = DIL_HUNTING;
    r->position = 0;
    r->dataBits = 0;
}

void beginDescriptor(tagDILUnPacker *r)
{
    sysdep_memset(&r->received, 0, sizeof(r->received));
    r->state = DIL_WORDS;
    // The 0 that ended the sync was the start bit at position 17, so the next bit is the first
    // data bit of word 1.
    r->position = V90_SYNC_BITS + 1;
    r->dataBits = 0;
    r->words = kLengthWord; // until word 2 tells
    r->value = 0;
    r->crc = V90_CRC_PRESET;
}

// The end of data word `w` (from 1) with its 16 bits in `value`.
void takeWord(tagDILUnPacker *r, uint32_t w, uint32_t value)
{
    tagV90DILdescriptor &d = r->received;
    const uint32_t low = value & ((1u << kValueBits) - 1);
    const uint32_t high = value >> kSecondValue & ((1u << kValueBits) - 1);
    if (w == 1) {
        d.N = static_cast<uint8_t>(value);
        return;
    }
    if (w == kLengthWord) {
        // Seven bits plus 1 give 1 to 128, so a received length fits the pattern arrays.
        d.Lsp = static_cast<uint8_t>(low + 1);
        d.Ltp = static_cast<uint8_t>(high + 1);
        // Set before takeBit compares w with words; the new count is at least 12, so the
        // descriptor cannot end at word 2.
        r->words = dataWords(d.N, d.Lsp, d.Ltp);
        return;
    }
    const uint32_t sp = wordsFor(d.Lsp), tp = wordsFor(d.Ltp);
    // The offset after word 2, reduced by each field passed. With Lsp 20 and Ltp 5 (sp 2, tp 1),
    // word 14 gives 11, then 9, 8 and 4, which is past REF and lands on TO[0].
    uint32_t i = w - kLengthWord - 1;
    uint8_t *pattern = nullptr;
    if (i < sp)
        pattern = &d.SP[i * V90_WORD_DATA_BITS];
    else if ((i -= sp) < tp)
        pattern = &d.TP[i * V90_WORD_DATA_BITS];
    if (pattern) {
        for (uint32_t j = 0; j < V90_WORD_DATA_BITS; ++j)
            pattern[j] = static_cast<uint8_t>(value >> j & 1);
        return;
    }
    i -= tp;
    uint8_t *pair;
    if (i < kTableWords)
        pair = &d.H[2 * i];
    else if ((i -= kTableWords) < kTableWords)
        pair = &d.REF[2 * i];
    else
        pair = &d.TO[2 * (i - kTableWords)];
    pair[0] = static_cast<uint8_t>(low);
    pair[1] = static_cast<uint8_t>(high);
}

int takeBit(tagDILUnPacker *r, uint32_t b)
{
    const uint32_t onesBefore = r->onesCount;
    r->onesCount = b ? r->onesCount + 1 : 0;
    switch (r->state) {
    case DIL_HUNTING:
        if (!b && onesBefore >= V90_SYNC_BITS)
            beginDescriptor(r);
        return 0;
    case DIL_WORDS:
    case DIL_CRC:
        // Start bits move position on but not dataBits, and stay out of the CRC.
        if (v90_is_start_position(r->position++)) {
            if (b)
                restart(r);
            return 0;
        }
        {
            const uint32_t j = r->dataBits % V90_WORD_DATA_BITS;
            const uint32_t w = r->dataBits / V90_WORD_DATA_BITS + 1;
            ++r->dataBits;
            if (j == 0)
                r->value = 0;
            r->value |= b << j;
            if (r->state == DIL_WORDS) {
                r->crc = v90_crc_bit(r->crc, b);
                if (j == V90_WORD_DATA_BITS - 1) {
                    takeWord(r, w, r->value);
                    if (w == r->words) {
                        r->state = DIL_CRC;
                        // The sum moves here because crc becomes the mismatch flag that DIL_CHECK
                        // reads.
                        r->crcCheck = r->crc;
                        r->crc = 0; // from here: 1 once a CRC bit differs
                    }
                }
                return 0;
            }
            if (b != v90_crc_line_bit(r->crcCheck, j))
                r->crc = 1;
            if (j == V90_WORD_DATA_BITS - 1)
                r->state = DIL_CHECK;
            return 0;
        }
    case DIL_CHECK:
        if (r->crc != 0) {
            restart(r);
            return 0;
        }
        r->state = DIL_TAKEN;
        // Copied only after the CRC agreed, so a broken descriptor leaves the caller's record as
        // it was.
        if (r->descriptor)
            *r->descriptor = r->received;
        return 1;
    case DIL_TAKEN:
        return 1;
    default:
        restart(r);
        return 0;
    }
}

} // namespace

void DILdescriptorPacker(const tagV90DILdescriptor *d, uint32_t *out, uint32_t *length)
{
    *length = 0;
    // Each length less 1 must fit seven bits, and putPattern must stay inside SP and TP.
    if (d->Lsp < 1 || d->Lsp > V90_DIL_PATTERN_BITS || d->Ltp < 1 || d->Ltp > V90_DIL_PATTERN_BITS)
        return;
    V90SequenceWriter<uint32_t> w(out, V90_DIL_MAX_BITS);
    w.sync();
    w.bits(d->N, 8);
    w.padWord();
    w.bits(d->Lsp - 1u, kValueBits);
    w.bit(0);
    w.bits(d->Ltp - 1u, kValueBits);
    w.bit(0);
    putPattern(w, d->SP, d->Lsp);
    putPattern(w, d->TP, d->Ltp);
    putPairs(w, d->H, V90_DIL_SEGMENTS);
    putPairs(w, d->REF, V90_DIL_SEGMENTS);
    putPairs(w, d->TO, d->N);
    const uint32_t p = w.length();
    w.crcWord();
    // Makes the total even, to suit a reader fed two bits per call. The CRC word adds 17 to p: 221
    // gives 238 + 2 = 240, 238 gives 255 + 1 = 256. The longest descriptor ends at 2635 + 17 + 2 =
    // 2654, exactly V90_DIL_MAX_BITS.
    w.fillTo(w.length() + (p % 2 == 0 ? 1 : 2));
    *length = w.length();
}

int DILdescriptorUnPacker(tagDILUnPacker *reader, uint32_t bits, uint32_t count)
{
    int done = 0;
    // A shift by 32 or more is undefined, so further bits are dropped. The last bit's answer is
    // returned; it stays 1 once the reader is in DIL_TAKEN.
    for (uint32_t i = 0; i < count && i < 32; ++i)
        done = takeBit(reader, bits >> i & 1);
    return done;
}

void DILUnPackerReset(tagDILUnPacker *reader, int clearOnes)
{
    // The only way out of DIL_TAKEN. The descriptor pointer and the received record are kept.
    restart(reader);
    if (clearOnes)
        reader->onesCount = 0;
}
