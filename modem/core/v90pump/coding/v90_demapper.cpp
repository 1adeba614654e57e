/*
 * Slices PCM samples to the nearest permitted level and turns each six decisions back into a frame
 * of bits. A reset checks the mapping and builds level tables for the six frame positions;
 * hardDecision then stores a level index and a sign for each sample, and process decodes whole
 * frames from those two arrays and moves any remainder to the front. Decisions and decoding share
 * the held count and the frame size b, and a b of zero, as before the first successful reset or
 * after a refused one, stops both.
 */
#include "v90pump/coding/v90_demapper.h"

#include "v90pump/pcm/pcm_laws.h"

namespace
{

int32_t distanceOf(int32_t a, int32_t b)
{
    return a > b ? a - b : b - a;
}

const RbsTypes kVariantKind[V90_DEMAPPER_VARIANTS] = {
    RBS_NONE, RBS_UNKNOWN_BEFORE_PAD, RBS_UNKNOWN_AFTER_PAD, RBS_UNKNOWN_BEFORE_AND_AFTER_PAD};

} // namespace

// The capacity becomes zero if either array could not be allocated, so hardDecision refuses each
// sample before it touches a null pointer. This relies on both arrays being declared ahead of
// capacity in the class, since members are initialised in declaration order.
V90Demapper::V90Demapper(uint32_t capacity_, const V90Parameters *parameters_)
    : parameters(parameters_), ringIndices(dsp_detail::allocateArray<uint32_t>(int(capacity_))),
      signs(dsp_detail::allocateArray<uint8_t>(int(capacity_))),
      capacity(ringIndices && signs ? capacity_ : 0)
{
}

V90Demapper::~V90Demapper()
{
    dsp_detail::freeArray(ringIndices);
    dsp_detail::freeArray(signs);
}

// Only the low seven bits select the level, so a sign bit in the code has no effect. It reads
// impairments, which load must have set first.
int32_t V90Demapper::level(uint8_t ucode) const
{
    return ucodeToLinear(uint8_t(ucode & 0x7F), impairments->getModulatorPcmType());
}

// The parameter wins only when it names no coding or beta coding; with other values the type held
// by the impairments decides.
int32_t V90Demapper::codecCoding() const
{
    const int32_t key = parameters->integer(V90Key::CODEC_CODING_TYPE);
    if (key == CODEC_CODING_NONE || key == CODEC_CODING_BETA)
        return key;
    return impairments->getCodecCodingType();
}

// Shared by both resets, which differ in s: -1 from reset, the present S from resetNoSpectral. The
// impairments are kept by pointer and read again later, so they must outlive their use here.
V90MappingCheck V90Demapper::load(const V90MappingParams *params,
                                  const V90DigitalImpairments *impairments_, int32_t s)
{
    const V90MappingCheck check = v90_check_mapping(params, s);
    if (check != V90_MAPPING_OK || !impairments_) {
        // Zeroing b blocks hardDecision and process, and zero sizes make getDmin return 0, so no
        // half-loaded constellation is used.
        b = 0;
        for (int32_t &size : sizes)
            size = 0;
        return check != V90_MAPPING_OK ? check : V90_MAPPING_EMPTY_LIST;
    }
    impairments = impairments_;
    b = params->dataBitRate;
    for (int k = 0; k < V90_FRAME_SYMBOLS; ++k)
        sizes[k] = params->constellationSize[k];
    for (bool(&flags)[V90_FRAME_SYMBOLS] : variant)
        for (bool &flag : flags)
            flag = false;
    impairments->getRbsBeforePad(rbsBeforePad);
    impairments->getRbsAfterPad(rbsAfterPad);
    for (int k = 0; k < V90_FRAME_SYMBOLS; ++k) {
        // Clearing first keeps levels of an earlier, longer list from staying behind the new
        // entries.
        for (auto &table : tables)
            for (int16_t &entry : table[k])
                entry = 0;
        alternate[k] = impairments->getRbsType(unsigned(k)) != RBS_TYPE_FIXED_WHERE_KNOWN;
        // A fixed position is built from the codec's list, or from the sent list when there is
        // none; an alternate position starts from the sent list and applies the impairments
        // itself.
        const uint8_t *codecList = params->codecConstellation[k] ? params->codecConstellation[k]
                                                                 : params->constellation[k];
        if (alternate[k])
            buildConstellationForAlternateRbs(k, params->constellation[k], sizes[k]);
        else
            buildConstellationForFixedRbs(k, codecList, sizes[k]);
    }
    return V90_MAPPING_OK;
}

V90MappingCheck V90Demapper::reset(const V90MappingParams *params,
                                   const V90DigitalImpairments *impairments_)
{
    const V90MappingCheck check = load(params, impairments_, -1);
    if (check != V90_MAPPING_OK)
        return check;
    // The signs carry S bits and the modulus coder the other K. For b = 42 and Sr = 2 this gives S
    // = 4, K = 38 and spans of n = 3 signs.
    Sr = params->Sr;
    S = V90_FRAME_SYMBOLS - Sr;
    K = b - S;
    // Sr may be zero, which would divide by zero; process does not use n in that case.
    if (Sr > 0)
        n = V90_FRAME_SYMBOLS / Sr;
    for (int j = 0; j < V90_FRAME_SYMBOLS; ++j)
        decoder.M[j] = uint32_t(sizes[j]);
    decoder.K = uint32_t(K);
    serial = SerialDifferentialDecoder<uint8_t>();
    extractor.reset(Sr, 0);
    decided = readPos = 0;
    position = 0;
    return V90_MAPPING_OK;
}

// The new list is checked against the S already in force, so a successful reset must have come
// before. Decisions still held are decoded later with the new sizes and K.
V90MappingCheck V90Demapper::resetNoSpectral(const V90MappingParams *params,
                                             const V90DigitalImpairments *impairments_)
{
    const V90MappingCheck check = load(params, impairments_, S);
    if (check != V90_MAPPING_OK)
        return check;
    K = b - S;
    for (int j = 0; j < V90_FRAME_SYMBOLS; ++j)
        decoder.M[j] = uint32_t(sizes[j]);
    decoder.K = uint32_t(K);
    serial = SerialDifferentialDecoder<uint8_t>();
    return V90_MAPPING_OK;
}

void V90Demapper::buildConstellationForAlternateRbs(int32_t k, const uint8_t *list, int32_t size)
{
    const bool beta = codecCoding() == CODEC_CODING_BETA;
    const PcmType afterPad = impairments->getPcmTypeAfterPad();
    const bool before = rbsBeforePad[k] != 0;
    const bool after = rbsAfterPad[k] != 0;
    // With beta coding the robbed-bit effect is folded into table 0 below, so the separate before
    // and after tables are switched off.
    variant[1][k] = before && !beta;
    variant[2][k] = after && !beta;
    variant[3][k] = before && after;
    for (int32_t i = 0; i < size && i < V90_UCODES; ++i) {
        const int32_t x = level(list[i]);
        int32_t v0 = impairments->applyDigitalImpairment(x, RBS_NONE);
        if (before && beta)
            v0 = applyBetaCodecCodingToLinearSample(v0, afterPad);
        if (after && beta)
            v0 = applyBetaCodecCodingToLinearSample(v0, afterPad);
        tables[0][k][i] = int16_t(v0);
        for (int v = 1; v < V90_DEMAPPER_VARIANTS; ++v)
            if (variant[v][k])
                tables[v][k][i] = int16_t(impairments->applyDigitalImpairment(x, kVariantKind[v]));
    }
}

void V90Demapper::buildConstellationForFixedRbs(int32_t k, const uint8_t *list, int32_t size)
{
    const bool before = rbsBeforePad[k] != 0;
    const bool after = rbsAfterPad[k] != 0;
    const bool beta = codecCoding() == CODEC_CODING_BETA && (before || after);
    const PcmType afterPad = impairments->getPcmTypeAfterPad();
    // These flags record the robbing, but only table 0 is filled here. That suffices because
    // hardDecision looks at the variants of alternate positions only.
    variant[1][k] = before && !after;
    variant[2][k] = after && !before;
    variant[3][k] = before && after;
    for (int32_t i = 0; i < size && i < V90_UCODES; ++i) {
        const int32_t x = level(list[i]);
        tables[0][k][i] = int16_t(beta ? applyBetaCodecCodingToLinearSample(x, afterPad) : x);
    }
}

// Needs levels in descending order. The walk stops at the first level below m or at the last
// entry, steps back one, and compares the two neighbours. For levels 100, 60, 20 and m = 70 it
// stops at 60, steps back to 100 at distance 30, then takes 60 at distance 10. On a tie, such as m
// = 80, the larger level stays.
int32_t V90Demapper::search(int32_t v, int32_t p, int32_t m, int32_t *distance) const
{
    const int16_t *t = tables[v][p];
    const int32_t size = sizes[p];
    int32_t j = 0;
    while (j < size - 1 && t[j] >= m)
        ++j;
    if (j > 0)
        --j;
    int32_t d = distanceOf(t[j], m);
    if (j + 1 < size) {
        const int32_t next = distanceOf(t[j + 1], m);
        if (next < d) {
            ++j;
            d = next;
        }
    }
    *distance = d;
    return j;
}

int16_t V90Demapper::hardDecision(int16_t x)
{
    // A refused sample leaves the frame position unchanged as well.
    if (decided >= capacity || b == 0)
        return 0;
    const uint8_t sign = x >= 0 ? 1 : 0;
    // Widening before the negation lets -32768 become 32768, which an int16_t cannot hold.
    const int32_t m = x >= 0 ? x : -int32_t(x);
    const int32_t p = position;
    int32_t best;
    int32_t index = search(0, p, m, &best);
    int32_t chosen = tables[0][p][index];
    if (alternate[p])
        for (int v = 1; v < V90_DEMAPPER_VARIANTS; ++v) {
            if (!variant[v][p])
                continue;
            int32_t d;
            const int32_t j = search(v, p, m, &d);
            // The strict comparison lets the earlier table win a tie. Entry i of each table comes
            // from the same list entry, so the index means the same code whichever variant
            // matched.
            if (d < best) {
                best = d;
                index = j;
                chosen = tables[v][p][j];
            }
        }
    ringIndices[decided] = uint32_t(index);
    signs[decided] = sign;
    ++decided;
    position = (position + 1) % V90_FRAME_SYMBOLS;
    return int16_t(sign ? chosen : -chosen);
}

int V90Demapper::process(uint8_t *bits, uint32_t room, uint32_t *count)
{
    *count = 0;
    if (decided < V90_FRAME_SYMBOLS || b == 0)
        return 0;
    uint32_t written = 0;
    int result = 0;
    // A frame is decoded only if all its b bits fit: with b = 42 and room for 100, two frames go
    // out and a third stays held for the next call.
    while (readPos + V90_FRAME_SYMBOLS <= decided && written + uint32_t(b) <= room) {
        // Each frame's output has S sign bits first and the modulus bits after them.
        decoder.progress(bits + written + S, ringIndices + readPos);
        if (Sr == 0) {
            for (int i = 0; i < V90_FRAME_SYMBOLS; ++i)
                bits[written + i] = serial.process(signs[readPos + i]);
        } else {
            // Each span of n signs fills n - 1 bits; with Sr = 3 and n = 2 that makes three bits,
            // equal to S.
            for (int u = 0; u < Sr; ++u)
                extractor.process(signs + readPos + u * n, bits + written + u * (n - 1));
        }
        readPos += V90_FRAME_SYMBOLS;
        written += uint32_t(b);
        result = 1;
    }
    // Copying upwards is right for the overlap, since the target never lies beyond the source.
    // With 14 held and 12 read, entries 12 and 13 move to 0 and 1.
    for (uint32_t i = readPos; i < decided; ++i) {
        ringIndices[i - readPos] = ringIndices[i];
        signs[i - readPos] = signs[i];
    }
    decided -= readPos;
    readPos = 0;
    *count = written;
    return result;
}

// Shifts the table position without storing a decision, so the held count stays as it is.
void V90Demapper::incrementRBSFramePosition()
{
    position = (position + 1) % V90_FRAME_SYMBOLS;
}

namespace
{

int32_t dminOf(const int32_t *levels, int32_t size)
{
    if (size <= 0)
        return 0;
    // Starts from the gap between the smallest level and its negative, twice that level. Levels
    // 100, 60, 30 start at 60 and end at 30. Comparing only neighbours relies on sorted levels.
    int32_t best = 2 * levels[size - 1];
    for (int32_t j = 0; j + 1 < size; ++j) {
        const int32_t d = distanceOf(levels[j], levels[j + 1]);
        if (d < best)
            best = d;
    }
    return best;
}

} // namespace

// Measures table 0 alone; variant levels do not count.
int32_t V90Demapper::getDmin(int32_t p) const
{
    if (p < 0 || p >= V90_FRAME_SYMBOLS)
        return 0;
    int32_t levels[V90_UCODES];
    for (int32_t i = 0; i < sizes[p]; ++i)
        levels[i] = tables[0][p][i];
    return dminOf(levels, sizes[p]);
}

// One position with an empty list brings the whole result to 0.
int32_t V90Demapper::getDmin() const
{
    int32_t best = getDmin(0);
    for (int32_t p = 1; p < V90_FRAME_SYMBOLS; ++p)
        if (getDmin(p) < best)
            best = getDmin(p);
    return best;
}

int32_t V90Demapper::getDmin(const V90MappingParams *params, int32_t p) const
{
    if (p < 0 || p >= V90_FRAME_SYMBOLS || !params->constellation[p])
        return 0;
    // The cap keeps the copy inside the local array, as these parameters have not passed through
    // load.
    const int32_t size =
        params->constellationSize[p] > V90_UCODES ? V90_UCODES : params->constellationSize[p];
    // Usable before a reset, when mu-law is assumed.
    const PcmType law = impairments ? impairments->getPcmTypeAfterPad() : PCM_MU_LAW;
    int32_t levels[V90_UCODES];
    for (int32_t i = 0; i < size; ++i)
        levels[i] = ucodeToLinear(uint8_t(params->constellation[p][i] & 0x7F), law);
    return dminOf(levels, size);
}

int32_t V90Demapper::getDmin(const V90MappingParams *params) const
{
    int32_t best = getDmin(params, 0);
    for (int32_t p = 1; p < V90_FRAME_SYMBOLS; ++p)
        if (getDmin(params, p) < best)
            best = getDmin(params, p);
    return best;
}
