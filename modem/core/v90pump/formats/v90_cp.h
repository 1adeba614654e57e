// CP: the analogue modem's constellation parameters for the downstream
// data mode, sent upstream in phase 4 as the training CP, the data CP and
// the acknowledging CP: the fields of a V90MappingParams and of a
// tagV90AdditionalCPinfo, six constellation masks and optionally six codec
// masks.
//
// Contexts: as v90_framing.h.
#ifndef MEROVIA_MODEM_CORE_V90PUMP_FORMATS_V90_CP_H
#define MEROVIA_MODEM_CORE_V90PUMP_FORMATS_V90_CP_H

#include <stdint.h>

#include "v90pump/formats/v90_mapping_params.h"
#include "v90pump/pcm/pcm_type.h"

// 136 + 136 x 6 masks x 2 + 20.
#define V90_CP_MAX_BITS 1788

struct tagV90AdditionalCPinfo {
    int32_t acknowledge;
    int32_t dataCP; // 0 training CP, 1 data CP
    float gainRatio;
    int32_t pcmType; // PcmType of the far codec after the pads
    int32_t rrnSilence;
    uint16_t upstreamRateMask; // 13 bits
};

// What the reader answers for its bits.
enum V90CPResult {
    V90_CP_NOTHING = 0,
    V90_CP_TRAINING = 1, // dataCP 0
    V90_CP_DATA = 2,     // dataCP 1, acknowledge 0
    V90_CP_DATA_ACK = 3, // dataCP 1, acknowledge 1
    V90_CP_E = 4,        // 20 ones (when E is looked for)
};

// The CP reader's state.
struct tagV90CPUnPacker {
    uint32_t onesCount;
    uint32_t state;
    uint32_t bitIndex; // data bits taken from bit 18 on
    uint32_t intAccumulator;
    float floatAccumulator;
    int32_t drn;
    int32_t Sr;
    int32_t ld;
    float a1, a2, b1, b2;
    int32_t codecFlag;
    int32_t constellationIndex[V90_FRAME_POSITIONS];
    int32_t largestIndex;
    uint32_t position; // bit position in the sequence
    uint16_t masks[V90_FRAME_POSITIONS][V90_MASK_WORDS];
    uint32_t maskCount, wordCount;
    uint16_t codecMasks[V90_FRAME_POSITIONS][V90_MASK_WORDS];
    // Filled when a CP is taken (may be null).
    tagV90AdditionalCPinfo *info;
    uint16_t crc;
    // The CP being read, and the result repeated once one is taken.
    tagV90AdditionalCPinfo received;
    uint32_t result;
};

// Writes the CP one bit per word into `out` (V90_CP_MAX_BITS words); answers
// its length.  `clearDown` nonzero sends drn 0.
uint32_t V90CPPacker(V90MappingParams *params, const tagV90AdditionalCPinfo *info, uint32_t *out,
                     int clearDown);
// Takes `count` bits (1 to 8, least significant first); answers a
// V90CPResult.
uint32_t V90CPUnPacker(tagV90CPUnPacker *reader, uint32_t bits, uint32_t count, int eEnabled);
void V90CPUnPackerReset(tagV90CPUnPacker *reader, int clearOnes);

#endif
