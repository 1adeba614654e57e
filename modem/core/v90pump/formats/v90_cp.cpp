// CP writer and reader.
#include "v90pump/formats/v90_cp.h"

#include "controller/os/sysdep.h"
#include "v90pump/formats/v90_framing.h"
#include "v90pump/formats/v90_sequence_fields.h"

namespace
{

// Data bits (counted from bit 18) of the fields.
enum CpDataBit : uint32_t {
    // Data bit 0 is sent as 0 and passed over by the reader, so the fields start at 1. These
    // numbers leave out the start bits.
    CP_DATA_CP = 1,
    CP_DRN = 2,
    CP_RRN_SILENCE = 12,
    CP_SR = 13,
    CP_ACKNOWLEDGE = 15,
    CP_PCM_TYPE = 16,
    CP_RATE_MASK = 17,
    CP_LD = 30,
    CP_GAIN = 32,
    CP_A1 = 48,
    CP_A2 = 56,
    CP_B1 = 64,
    CP_B2 = 72,
    CP_INDICES = 80,
    CP_CODEC_FLAG = 104,
    // The fields fill seven words, data bits 0 to 111; those after the codec flag are padding, so
    // that the masks start on a word boundary.
    CP_MASKS = 112,
};
const uint32_t kDrnBits = 5, kSrBits = 2, kRateMaskBits = 13, kLdBits = 2, kIndexBits = 4;
const uint32_t kCoefBits = 8;
const uint32_t kMaskBits = V90_MASK_WORDS * V90_WORD_DATA_BITS;
// Twenty ones are E.
const uint32_t kEOnes = 20;

enum CpState : uint32_t {
    CP_HUNTING = 0,
    CP_FIELDS = 1,
    CP_CRC = 2,
    CP_CHECK = 3,
    CP_TAKEN = 4,
};

uint32_t fieldBits(uint32_t value, uint32_t count)
{
    return value & ((1u << count) - 1);
}

void restart(tagV90CPUnPacker *r)
{
    // The fields gathered so far stay; beginFrame clears them at the next sync.
    r->state = CP_HUNTING;
    r->bitIndex = 0;
    r->position = 0;
}

void beginFrame(tagV90CPUnPacker *r)
{
    // takeField ORs bits into drn, Sr, ld, the indices and the masks, so everything must start at
    // zero. The caller's info pointer has to outlive the clearing, or a taken CP would not reach
    // the caller.
    const uint32_t ones = r->onesCount;
    tagV90AdditionalCPinfo *info = r->info;
    sysdep_memset(r, 0, sizeof(*r));
    r->onesCount = ones;
    r->info = info;
    r->state = CP_FIELDS;
    r->position = V90_SYNC_BITS + 1;
    r->crc = V90_CRC_PRESET;
}

uint32_t maskDataBits(const tagV90CPUnPacker *r)
{
    // Holds only once the indices and codecFlag are in, that is from CP_MASKS on. Largest index 5
    // with codec masks gives 6 x 128 x 2 = 1536 data bits.
    const uint32_t m = static_cast<uint32_t>(r->largestIndex) + 1;
    return m * kMaskBits * (r->codecFlag ? 2 : 1);
}

// One data bit of the fields and masks; false when the CP cannot be one.
bool takeField(tagV90CPUnPacker *r, uint32_t k, uint32_t b)
{
    tagV90AdditionalCPinfo &in = r->received;
    if (k == CP_DATA_CP)
        in.dataCP = static_cast<int32_t>(b);
    else if (k >= CP_DRN && k < CP_DRN + kDrnBits)
        r->drn |= static_cast<int32_t>(b << (k - CP_DRN));
    else if (k == CP_RRN_SILENCE)
        in.rrnSilence = static_cast<int32_t>(b);
    else if (k >= CP_SR && k < CP_SR + kSrBits)
        r->Sr |= static_cast<int32_t>(b << (k - CP_SR));
    else if (k == CP_ACKNOWLEDGE)
        in.acknowledge = static_cast<int32_t>(b);
    else if (k == CP_PCM_TYPE)
        in.pcmType = static_cast<int32_t>(b);
    else if (k >= CP_RATE_MASK && k < CP_RATE_MASK + kRateMaskBits)
        in.upstreamRateMask = static_cast<uint16_t>(in.upstreamRateMask | b << (k - CP_RATE_MASK));
    else if (k >= CP_LD && k < CP_LD + kLdBits)
        r->ld |= static_cast<int32_t>(b << (k - CP_LD));
    else if (k >= CP_GAIN && k < CP_A1) {
        // Relies on the zero left by beginFrame; the coefficients below reuse the accumulator and
        // clear it at their own first bit.
        r->intAccumulator |= b << (k - CP_GAIN);
        if (k == CP_A1 - 1)
            in.gainRatio = v90_fixed_to_gain(static_cast<uint16_t>(r->intAccumulator));
    } else if (k >= CP_A1 && k < CP_INDICES) {
        const uint32_t j = (k - CP_A1) % kCoefBits;
        if (j == 0)
            r->intAccumulator = 0;
        r->intAccumulator |= b << j;
        if (j == kCoefBits - 1) {
            // The byte's place picks the target: data bit 63 ends the second byte, (63 - 48) / 8 =
            // 1, which is a2.
            float *coefs[] = {&r->a1, &r->a2, &r->b1, &r->b2};
            *coefs[(k - CP_A1) / kCoefBits] =
                v90_coef_from_byte(static_cast<uint8_t>(r->intAccumulator));
        }
    } else if (k >= CP_INDICES && k < CP_CODEC_FLAG) {
        const uint32_t i = (k - CP_INDICES) / kIndexBits;
        r->constellationIndex[i] |= static_cast<int32_t>(b << ((k - CP_INDICES) % kIndexBits));
        if ((k - CP_INDICES) % kIndexBits == kIndexBits - 1) {
            // Four bits can also hold 6 to 15, which would reach past the mask arrays, so such a
            // CP is dropped at once.
            if (r->constellationIndex[i] >= V90_FRAME_POSITIONS)
                return false;
            // The sender gives one mask for each index from 0 to the largest, so this fixes the
            // length of the rest of the CP.
            if (r->constellationIndex[i] > r->largestIndex)
                r->largestIndex = r->constellationIndex[i];
        }
    } else if (k == CP_CODEC_FLAG)
        r->codecFlag = static_cast<int32_t>(b);
    else if (k >= CP_MASKS) {
        const uint32_t j = k - CP_MASKS;
        const uint32_t m = static_cast<uint32_t>(r->largestIndex) + 1;
        const uint32_t mask = j / kMaskBits;
        const uint32_t word = j % kMaskBits / V90_WORD_DATA_BITS;
        // The first bit on the line goes to bit 15, the mirror of the writer's order, and listOf
        // reads it that way. Ucode 35 leaves the writer as bit 3 of word 2 and is stored here as
        // bit 12.
        const uint32_t bit = V90_WORD_DATA_BITS - 1 - j % V90_WORD_DATA_BITS;
        // The first m masks are the constellations, the next m the codec ones. takeBit moves on
        // after maskDataBits, which keeps both indices in range.
        uint16_t *w = mask < m ? &r->masks[mask][word] : &r->codecMasks[mask - m][word];
        *w = static_cast<uint16_t>(*w | b << bit);
        r->maskCount = mask;
        r->wordCount = word;
    }
    return true;
}

uint32_t answer(const tagV90AdditionalCPinfo &in)
{
    // The acknowledge bit makes no difference to a training CP's answer.
    if (!in.dataCP)
        return V90_CP_TRAINING;
    return in.acknowledge ? V90_CP_DATA_ACK : V90_CP_DATA;
}

uint32_t takeBit(tagV90CPUnPacker *r, uint32_t b)
{
    const uint32_t onesBefore = r->onesCount;
    r->onesCount = b ? r->onesCount + 1 : 0;
    switch (r->state) {
    case CP_HUNTING:
        // At least 17, not exactly, so extra ones ahead of the sync do no harm.
        if (!b && onesBefore >= V90_SYNC_BITS)
            beginFrame(r);
        return V90_CP_NOTHING;
    case CP_FIELDS:
    case CP_CRC:
        if (v90_is_start_position(r->position++)) {
            // This one is already in onesCount, so a run that began inside the broken frame can
            // still become the next sync.
            if (b)
                restart(r);
            return V90_CP_NOTHING;
        }
        if (r->state == CP_FIELDS) {
            const uint32_t k = r->bitIndex++;
            r->crc = v90_crc_bit(r->crc, b);
            if (!takeField(r, k, b)) {
                restart(r);
                return V90_CP_NOTHING;
            }
            // The masks end on a word boundary, so the next bit is the CRC word's start bit. From
            // here intAccumulator is the mismatch flag and wordCount the CRC bit index, and both
            // must lose what takeField left in them.
            if (k >= CP_MASKS && k + 1 == CP_MASKS + maskDataBits(r)) {
                r->state = CP_CRC;
                r->intAccumulator = 0;
                r->wordCount = 0;
            }
            return V90_CP_NOTHING;
        }
        if (b != v90_crc_line_bit(r->crc, r->wordCount))
            r->intAccumulator = 1; // a CRC bit differs
        if (++r->wordCount == V90_CRC_BITS)
            r->state = CP_CHECK;
        return V90_CP_NOTHING;
    case CP_CHECK:
        // The verdict waits for one bit after the CRC, whatever its value; the writer's fill
        // supplies it.
        if (r->intAccumulator) {
            restart(r);
            return V90_CP_NOTHING;
        }
        r->state = CP_TAKEN;
        r->result = answer(r->received);
        if (r->info)
            *r->info = r->received;
        return r->result;
    case CP_TAKEN:
        // Later bits are ignored and the answer repeated until V90CPUnPackerReset.
        return r->result;
    default:
        restart(r);
        return V90_CP_NOTHING;
    }
}

} // namespace

uint32_t V90CPPacker(V90MappingParams *params, const tagV90AdditionalCPinfo *info, uint32_t *out,
                     int clearDown)
{
    int32_t index[V90_FRAME_POSITIONS];
    // Also sets each position in params to its own list, which the mask calls below depend on; all
    // six masks are sent, even equal ones.
    const int32_t m = getConstellationsIndex(params, index);
    const uint32_t drn =
        clearDown ? 0 : static_cast<uint32_t>(getDataBitRate(params, info->dataCP));

    V90SequenceWriter<uint32_t> w(out, V90_CP_MAX_BITS);
    w.sync();
    w.bit(0);
    w.bit(info->dataCP ? 1 : 0);
    w.bits(fieldBits(drn, kDrnBits), kDrnBits);
    // Zeros for data bits 7 to 11, which takeField passes over.
    w.bits(0, CP_RRN_SILENCE - (CP_DRN + kDrnBits));
    w.bit(info->rrnSilence ? 1 : 0);
    w.bits(fieldBits(static_cast<uint32_t>(params->Sr), kSrBits), kSrBits);
    w.bit(info->acknowledge ? 1 : 0);
    w.bit(info->pcmType ? 1 : 0);
    w.bits(fieldBits(info->upstreamRateMask, kRateMaskBits), kRateMaskBits);
    w.bits(fieldBits(static_cast<uint32_t>(params->ld), kLdBits), kLdBits);
    w.bits(v90_gain_to_fixed(info->gainRatio), V90_WORD_DATA_BITS);
    w.bits(v90_coef_to_byte(params->a1), kCoefBits);
    w.bits(v90_coef_to_byte(params->a2), kCoefBits);
    w.bits(v90_coef_to_byte(params->b1), kCoefBits);
    w.bits(v90_coef_to_byte(params->b2), kCoefBits);
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i)
        w.bits(static_cast<uint32_t>(index[i]), kIndexBits);
    const bool codec = params->codecConstellationsPresent != 0;
    w.bit(codec ? 1 : 0);
    w.padWord();
    uint16_t mask[V90_MASK_WORDS];
    for (int32_t i = 0; i < m; ++i) {
        getConstellationMask(params, i, mask);
        for (uint16_t word : mask)
            w.bits(word, V90_WORD_DATA_BITS);
    }
    for (int32_t i = 0; codec && i < m; ++i) {
        getCodecConstellationMask(params, i, mask);
        for (uint16_t word : mask)
            w.bits(word, V90_WORD_DATA_BITS);
    }
    w.crcWord();
    // Without codec masks the length is 136 + 816 + 17 + 3 = 972; with them it is 1788, exactly
    // V90_CP_MAX_BITS.
    w.fillTo(w.length() + 3);
    return w.length();
}

uint32_t V90CPUnPacker(tagV90CPUnPacker *reader, uint32_t bits, uint32_t count, int eEnabled)
{
    uint32_t result = V90_CP_NOTHING;
    for (uint32_t i = 0; i < count && i < 32; ++i) {
        const uint32_t r = takeBit(reader, bits >> i & 1);
        if (r != V90_CP_NOTHING)
            result = r;
        // The 0 at the start of each word keeps a CP from holding 20 ones in a row. Testing for
        // equality makes a longer run match once, at its twentieth one.
        if (eEnabled && reader->onesCount == kEOnes)
            result = V90_CP_E;
    }
    return result;
}

void V90CPUnPackerReset(tagV90CPUnPacker *reader, int clearOnes)
{
    // The received fields and masks are not cleared here, so they stay readable until the next
    // sync.
    reader->state = CP_HUNTING;
    reader->bitIndex = 0;
    reader->position = 0;
    reader->result = V90_CP_NOTHING;
    if (clearOnes)
        reader->onesCount = 0;
}
