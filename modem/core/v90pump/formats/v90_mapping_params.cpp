// Mapping parameters: lists, masks and the hand-over from a received CP.
#include "v90pump/formats/v90_mapping_params.h"

#include "controller/os/sysdep.h"
#include "v90pump/formats/v90_cp.h"

namespace
{

uint8_t *newList()
{
    // One byte for each ucode, so a list can hold a full constellation; null when the allocation
    // fails.
    uint8_t *list = static_cast<uint8_t *>(sysdep_malloc(V90_UCODES));
    if (list)
        sysdep_memset(list, 0, V90_UCODES);
    return list;
}

// Ucode p becomes bit p % 16 of word p / 16, the order V90CPPacker sends: 35 is bit 3 of word 2. A
// null list or a count of 0 gives an empty mask, and a repeated ucode sets its bit just once.
void maskOf(const uint8_t *list, int32_t count, uint16_t mask[V90_MASK_WORDS])
{
    for (uint32_t w = 0; w < V90_MASK_WORDS; ++w)
        mask[w] = 0;
    if (!list)
        return;
    if (count > V90_UCODES)
        count = V90_UCODES;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = list[i] & (V90_UCODES - 1);
        mask[p / 16] = static_cast<uint16_t>(mask[p / 16] | 1u << (p % 16));
    }
}

// Expects the CP reader's bit order, in which bit 15 stands for a word's lowest ucode: bit 12 of
// word 2 gives 2 x 16 + 15 - 12 = 35. This mirrors maskOf, so a mask from there cannot be passed
// straight in. Going from the last word down and from bit 0 up lists the ucodes in falling order.
int32_t listOf(const uint16_t mask[V90_MASK_WORDS], uint8_t *list)
{
    int32_t count = 0;
    for (int32_t w = V90_MASK_WORDS - 1; w >= 0; --w)
        for (int32_t b = 0; b < 16; ++b)
            if (mask[w] >> b & 1) {
                // A null list just counts the points, as v90_mask_points needs.
                if (list)
                    list[count] = static_cast<uint8_t>(w * 16 + 15 - b);
                ++count;
            }
    return count;
}

int32_t usedIndex(const V90MappingParams *params, int32_t position)
{
    const int32_t index = params->constellationIndex[position];
    // An index out of range falls back to list 0; position itself must have been checked by the
    // caller.
    return index >= 0 && index < V90_FRAME_POSITIONS ? index : 0;
}

bool validPosition(int32_t position)
{
    return position >= 0 && position < V90_FRAME_POSITIONS;
}

} // namespace

uint32_t v90_mask_points(const uint16_t mask[V90_MASK_WORDS])
{
    return static_cast<uint32_t>(listOf(mask, nullptr));
}

int createConstellations(V90MappingParams *params)
{
    // Goes on after a failed allocation, so an answer of 0 can leave some lists in place;
    // deleteConstellations frees those and skips the null ones. Pointers already in params are
    // overwritten without being freed.
    int complete = 1;
    for (uint32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
        params->constellation[i] = newList();
        params->codecConstellation[i] = newList();
        if (!params->constellation[i] || !params->codecConstellation[i])
            complete = 0;
    }
    return complete;
}

void deleteConstellations(V90MappingParams *params)
{
    for (uint32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
        if (params->constellation[i])
            sysdep_free(params->constellation[i]);
        if (params->codecConstellation[i])
            sysdep_free(params->codecConstellation[i]);
        // With null here a second call does nothing, and the mask setters return early.
        params->constellation[i] = nullptr;
        params->codecConstellation[i] = nullptr;
    }
}

int32_t getConstellationsIndex(V90MappingParams *params, int32_t index[V90_FRAME_POSITIONS])
{
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
        // Drops the mapping stored in params, so that each position uses its own list.
        params->constellationIndex[i] = i;
        index[i] = i;
    }
    return V90_FRAME_POSITIONS;
}

void setDataBitRate(int32_t *dataBitRate, int32_t dataCP, int32_t drn)
{
    *dataBitRate = drn + (dataCP ? V90_DATA_CP_DRN_OFFSET : V90_TRAINING_CP_DRN_OFFSET);
}

int32_t getDataBitRate(const V90MappingParams *params, int32_t dataCP)
{
    // The inverse of setDataBitRate, provided dataCP is the same in both.
    return params->dataBitRate - (dataCP ? V90_DATA_CP_DRN_OFFSET : V90_TRAINING_CP_DRN_OFFSET);
}

void getConstellationMask(const V90MappingParams *params, int32_t position,
                          uint16_t mask[V90_MASK_WORDS])
{
    const int32_t index = validPosition(position) ? usedIndex(params, position) : 0;
    maskOf(params->constellation[index], params->constellationSize[index], mask);
}

void getCodecConstellationMask(const V90MappingParams *params, int32_t position,
                               uint16_t mask[V90_MASK_WORDS])
{
    const int32_t index = validPosition(position) ? usedIndex(params, position) : 0;
    // The codec list has no size of its own and shares constellationSize.
    maskOf(params->codecConstellation[index], params->constellationSize[index], mask);
}

void setConstellationMask(V90MappingParams *params, int32_t position,
                          const uint16_t mask[V90_MASK_WORDS])
{
    if (!validPosition(position) || !params->constellation[position])
        return;
    params->constellationSize[position] = listOf(mask, params->constellation[position]);
}

void setCodecConstellationMask(V90MappingParams *params, int32_t position,
                               const uint16_t mask[V90_MASK_WORDS])
{
    if (!validPosition(position) || !params->codecConstellation[position])
        return;
    // Writes the same size as setConstellationMask, so both masks of a position need equal numbers
    // of points.
    params->constellationSize[position] = listOf(mask, params->codecConstellation[position]);
}

int setParamsInfoFromCPUnPck(V90MappingParams *params, const tagV90CPUnPacker *cp)
{
    const bool codec = cp->codecFlag != 0;
    // Everything is checked before the first write, so an answer of 0 leaves params unchanged. The
    // reader's state is not looked at: call this once a CP has been taken.
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
        const int32_t index = cp->constellationIndex[i];
        if (index < 0 || index > cp->largestIndex || index >= V90_FRAME_POSITIONS)
            return 0;
        if (!params->constellation[i] || !params->codecConstellation[i])
            return 0;
        const uint32_t points = v90_mask_points(cp->masks[index]);
        if (points == 0)
            return 0;
        // A single size serves both lists, so the later setter would otherwise give the first a
        // wrong count.
        if (codec && v90_mask_points(cp->codecMasks[index]) != points)
            return 0;
    }
    params->Sr = cp->Sr;
    params->ld = cp->ld;
    params->a1 = cp->a1;
    params->a2 = cp->a2;
    params->b1 = cp->b1;
    params->b2 = cp->b2;
    params->codecConstellationsPresent = codec ? 1 : 0;
    for (int32_t i = 0; i < V90_FRAME_POSITIONS; ++i) {
        const int32_t index = cp->constellationIndex[i];
        params->constellationIndex[i] = index;
        setConstellationMask(params, i, cp->masks[index]);
        // Without codec masks the codec list becomes a copy of the constellation, so it is filled
        // either way.
        setCodecConstellationMask(params, i, codec ? cp->codecMasks[index] : cp->masks[index]);
    }
    // dataCP picks the offset, so it has to come from the same CP as drn.
    setDataBitRate(&params->dataBitRate, cp->received.dataCP, cp->drn);
    return 1;
}

void displaySpectralParams(const V90MappingParams *) {}
